/*
 * Builds the quick-access panel and the three header menus of the main window and routes their
 * clicks to the window's own methods. Attach creates the one shared object, which hooks itself
 * into the window at once but makes no widgets until EnsureBuilt runs on the first need. A fixed
 * table drives the panel: the same rows give the buttons their captions and places, tell a click
 * what to open and tell each opening which modules to dim. Opening and closing share the visible
 * flag and a picture of the page beneath, which the slide animation paints over the real panel.
 * The internet menu has its own path: the window's first show event initialises the library, and
 * the menu is then refilled at every opening.
 */
#include "shell/QuickAccessPanel.h"

#include "foundation/FormTranslation.h"
#include "foundation/LangChoice.h"
#include "foundation/MachinePictures.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/FormAbout.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "shell/vnt_inet2.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QVariantAnimation>
#include <QCoreApplication>
#include <QEvent>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// Set by Attach and cleared by the destructor. The object is a child of the window, so the pointer
// goes back to null when the window is destroyed.
TQuickAccess* g_instance = nullptr;

// One row of the panel: the button's name after "QuibUnicodeSTButton_", its column, whether it is
// a heading, its caption (module code, or a message), its icon, what it opens and whether it
// first turns WOW64 file-system redirection back on.
struct Row {
  // Also the key for lookups: clickButton, Button and ButtonClass find a row by this exact,
  // case-sensitive text, so names must stay unique.
  const char* name;
  // 1 or 2; buildPanel uses it directly as an index into its per-column arrays.
  int column;
  bool heading;
  const char* code;          // module code for the caption, or null
  const QString* message;    // caption message, or null
  // A negative value gives an empty picture; the headings use -1.
  int icon;
  const char* formClass;     // null: a special action
  // Handed on as the second argument of ChangeModule.
  bool startPage = false;
  bool wow = false;
  // The button is created but not shown and takes up no height. It can still be clicked from code,
  // as MenuItem_help_StatsClick does with Stats.
  bool hidden = false;
};

// The order of the rows is the order on screen within each column. Messages are held by address,
// not by text, so a caption is read when the buttons are built rather than when this list is first
// made.
const QList<Row>& rows() {
  static const QList<Row> r = {
      {"Header1", 1, true, nullptr, &PM::MESSAGE_MAINMENU_NAVI3, -1, nullptr},
      {"OCO", 1, false, "OCO", nullptr, 84, "TForm_OCO", true},
      {"DC", 1, false, "DC", nullptr, 85, "TForm_DC"},
      {"RC", 1, false, "RC", nullptr, 86, "TForm_RC"},
      {"IC", 1, false, "IC", nullptr, 87, "TForm_IC"},
      {"DEFRAG", 1, false, "DEFRAG", nullptr, 88, "TForm_DEFRAG"},
      {"REGDEFRAG", 1, false, "REGDEFRAG", nullptr, 196, "TForm_RegDefrag"},
      {"PTC", 1, false, "PTC", nullptr, 253, "TForm_PTC"},
      {"Header2", 1, true, nullptr, &PM::MESSAGE_MAINMENU_NAVI4, -1, nullptr},
      {"SM", 1, false, "SM", nullptr, 89, "TForm_SM"},
      {"BOOT", 1, false, "BOOT", nullptr, 90, "TForm_BOOT"},
      {"IT", 1, false, "IT", nullptr, 92, "TForm_IT"},
      {"PM", 1, false, "PM", nullptr, 91, "TForm_PM", false, true},
      {"UNINSTALL", 1, false, "UNINSTALL", nullptr, 100, "TForm_ZQ7_Uninstall"},
      {"SSD", 1, false, "SSD", nullptr, 222, "TForm_SSD_Assistent"},
      {"Header3", 1, true, nullptr, &PM::MESSAGE_MAINMENU_NAVI5, -1, nullptr},
      {"TW", 1, false, "TW", nullptr, 96, "TForm_TW"},
      {"PRIVACY", 1, false, "PRIVACY", nullptr, 221, "TForm_ASWin10"},
      {"FA", 1, false, "FA", nullptr, 99, "TForm_FA"},
      {"CM", 1, false, "CM", nullptr, 98, "TForm_CM"},
      {"Toolbars", 1, false, "TOOLBARS", nullptr, 223, "TForm_ZQ7Toolbars"},
      {"HOME", 1, false, nullptr, &PM::MESSAGE_MAINMENU_NAVI1_QX20, 75, nullptr, false, false, true},
      {"Stats", 1, false, "STATS", nullptr, 75, "TForm_MainNavi_Stats", false, false, true},
      {"Backups", 1, false, nullptr, &PM::MESSAGE_MAINMENU_NAVI9, 29, nullptr, false, false, true},
      {"Header4", 2, true, nullptr, &PM::MESSAGE_MAINMENU_NAVI6, -1, nullptr},
      {"SI", 2, false, "SI", nullptr, 102, "TForm_SI", false, true},
      {"DSP", 2, false, "DS", nullptr, 101, "TForm_DSP", false, true},
      {"BENCHMARK", 2, false, "BENCHMARK", nullptr, 218, "TForm_BenchmarkCenter"},
      {"SMART", 2, false, "SMART", nullptr, 197, "TForm_SMART"},
      {"DD", 2, false, "DD", nullptr, 104, "TForm_DiskDoctor"},
      {"CA", 2, false, "CA", nullptr, 104, "TForm_CA"},
      {"Header5", 2, true, nullptr, &PM::MESSAGE_MAINMENU_NAVI7, -1, nullptr},
      {"FW", 2, false, "FW", nullptr, 94, "TForm_FW"},
      {"UNDELETE", 2, false, "VEDIDAVUR", nullptr, 105, "TForm_UNDELETE"},
      {"FM", 2, false, "FM", nullptr, 219, "TForm_FM", false, true},
      {"LNKs", 2, false, "LNKS", nullptr, 205, "TForm_LNKs"},
      {"DF", 2, false, "DF", nullptr, 206, "TForm_DF"},
      {"ADS", 2, false, "ADS", nullptr, 249, "TForm_ADS"},
      {"Header6", 2, true, nullptr, &PM::MESSAGE_BROTNAVI_VERWALTUNG, -1, nullptr},
      {"ASS", 2, false, "ASS", nullptr, 254, "TForm_ASS"},
      {"RP", 2, false, "RP", nullptr, 204, "TForm_RestorePoints"},
      {"IS", 2, false, "IS", nullptr, 97, "TForm_IS"},
      {"RIGHTS", 2, false, "RIGHTS", nullptr, 52, "TForm_RIGHTS"},
      {"Energy", 2, false, "ENERGY", nullptr, 224, "TForm_Energy"},
      {"TASKPLANER", 2, false, "TASKPLANER", nullptr, 55, "TForm_TASKPLANER"},
      {"Options", 2, false, nullptr, &PM::MESSAGE_SETTINGS, 23, nullptr},
      {"Help", 2, false, nullptr, &PM::MESSAGE_HELP, 2, nullptr},
  };
  return r;
}

// Gives a null image for a negative index or while no stripe is loaded; callers can pass it on
// without a check.
QImage stripe(int index, int size) {
  QImage img;
  if (MainStripe && index >= 0)
    MainStripe->CopyToPicture(size, img, index, false, 1.0f);
  return img;
}

// The panel's background: the skin's quick-access gradient.
class TGradient : public QWidget {
public:
  using QWidget::QWidget;
  // These colours stay in use when the skin's settings name no Color_Begin.
  QColor from{0x24, 0x34, 0x45}, to{0x16, 0x20, 0x2B};

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(rect(), g);
  }
};

// Draws the panel sliding over what lies under it; deletes itself when done.
class TSlideOverlay : public QWidget {
public:
  // Both pictures are copied in, so the overlay does not depend on the panel's later state. Mouse
  // events pass through it to the panel, which can be used while the slide is still running.
  TSlideOverlay(QWidget* parent, const QRect& geometry, const QImage& under, const QImage& content)
      : QWidget(parent), m_under(under), m_content(content) {
    setObjectName(u"QuickAccess_Slide"_s);
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setOffset(int x) {
    m_offset = x;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!m_under.isNull())
      p.drawImage(QPoint(0, 0), m_under);
    // Only the panel's picture moves. The part outside the overlay is clipped, which makes it seem
    // to come out of the right edge.
    p.drawImage(QPoint(m_offset, 0), m_content);
  }

private:
  QImage m_under;
  QImage m_content;
  int m_offset = 0;
};

void aboutDefault(QWidget* parent, const QString& caption) {
  TForm_About about(parent);
  about.setWindowTitle(caption);
  about.exec();
}

} // namespace

// Replaceable from outside; MenuItem_help_AboutClick does nothing when it is empty.
std::function<void(QWidget*, const QString&)> TQuickAccess::ShowAbout = aboutDefault;
// Zero or less turns the slide off, see animationWanted.
int TQuickAccess::SlideDurationMs = 200;

// Only the first call with a window creates the object. Later calls return that same object
// whatever window they pass, and a null window before that gives null.
TQuickAccess* TQuickAccess::Attach(TForm_QX7* window) {
  if (!g_instance && window)
    g_instance = new TQuickAccess(window, Build::OnDemand);
  return g_instance;
}

TQuickAccess* TQuickAccess::Instance() { return g_instance; }

// With Build::OnDemand only the callbacks and event filters are set here. Each handler that
// touches the panel or a menu must therefore call EnsureBuilt first.
TQuickAccess::TQuickAccess(TForm_QX7* window, Build build) : QObject(window), m_window(window) {
  setObjectName(u"QuickAccess"_s);
  if (build == Build::Now)
    EnsureBuilt();
  window->OnOpenQuickAccess = [this] { QuibLabelGDIP_CurrentModuleClick(); };
  window->OnHelp = [this] { MenuItem_help_HelpClick(); };
  window->ZarnelMouseImage3State_Help->OnClick = [this](QObject*) { ZarnelMouseImage3State_HelpClick(); };
  window->ZarnelMouseImage3State_IM->OnClick = [this](QObject*) { ZarnelMouseImage3State_IMClick(); };
  window->ZarnelMouseImage3State_Feedback->OnClick = [](QObject*) {
    vnt_inet2::vnet_OpenLinkTargetInBrowser(u"feedback"_s, LangChoice::ProductNumber, LangChoice::ProductVersion, 0,
                                            nLang3::LcidToLanguageCode(win::DWORD(global::LanguageId.load())), QString());
  };
  // This hook lies outside the window and captures this object, so the destructor has to take it
  // out again.
  ModuleCodes::Module_SetOpenHook([this](const QString& control, QObject*) { openByControl(control); });
  window->installEventFilter(this);
  window->Panel_Schnellzugriff->installEventFilter(this);
}

TQuickAccess::~TQuickAccess() {
  ModuleCodes::Module_SetOpenHook(nullptr);
  if (g_instance == this)
    g_instance = nullptr;
}

void TQuickAccess::EnsureBuilt() {
  if (m_built)
    return;
  // Set before the work starts, because buildPanel calls Button, which calls EnsureBuilt again;
  // with the flag still false that would recurse without end.
  m_built = true;
  buildPanel();
  buildMenus();
  // The panel and menus join the window after it translated itself: their design texts too,
  // under the window's section. Only they are translated, so texts the window set since stay.
  if (ProjectMessages::Ensure_Translation(LangChoice::TranslationFolder(), global::LanguageCode.get())) {
    for (QObject* part : {static_cast<QObject*>(m_window->Panel_Schnellzugriff), static_cast<QObject*>(AdvPopupMenu_Help),
                          static_cast<QObject*>(AdvPopupMenu_IM), static_cast<QObject*>(AdvPopupMenu_Options)})
      FormTranslation::Set_Components(*ProjectMessages::CurrentTranslation(), m_window->objectName(), part);
    ProjectMessages::Load_MessageStrings();
  }
  // The library was initialised before the menu existed, so the filling that eventFilter had to
  // leave out is made up for here.
  if (m_inetFilled)
    INIT_INTERNETMENU();
}

void TQuickAccess::buildPanel() {
  QWidget* panel = m_window->Panel_Schnellzugriff;
  panel->setAutoFillBackground(true);
  panel->setPalette(QPalette(Qt::black));
  auto* gradient = new TGradient(panel);
  gradient->setObjectName(u"Gradient_QuickAccess"_s);
  // One pixel is left free at the left, right and bottom edges. fitColumns repeats the same sums
  // once the final width is known.
  gradient->setGeometry(1, 0, panel->width() - 2, panel->height() - 1);
  const QString ini = nogui_skinSelector::Skin_IniFile();
  // Only Color_Begin is tested; when it is there, both ends of the gradient are taken from the
  // skin.
  if (quib_INI::Ini_ValueExists(ini, u"QuickAccess"_s, u"Color_Begin"_s)) {
    gradient->from = WindowSkinning::Skin_Color(u"QuickAccess"_s, u"Color_Begin"_s);
    gradient->to = WindowSkinning::Skin_Color(u"QuickAccess"_s, u"Color_End"_s);
  }
  Gradient_QuickAccess = gradient;
  ImageBack = new TImage(panel);
  ImageBack->setObjectName(u"ImageBack"_s);
  ImageBack->setGeometry(panel->rect());
  // One frame serves all buttons and is moved to the one under the mouse. It is created before
  // them and so lies beneath them.
  Shape_QuickStart_Hover = new QWidget(panel);
  Shape_QuickStart_Hover->setObjectName(u"Shape_QuickStart_Hover"_s);
  Shape_QuickStart_Hover->resize(186, 23);
  Shape_QuickStart_Hover->setStyleSheet(u"border: 1px solid rgba(255,255,255,150); border-radius: 3px; background: transparent;"_s);
  Shape_QuickStart_Hover->hide();

  QFont font(u"Segoe UI"_s);
  font.setPixelSize(13);
  QFont bold = font;
  bold.setBold(true);
  // The buttons take the skin's content colours when it has them.
  const bool contentColors = quib_INI::Ini_ValueExists(ini, u"QuickAccess"_s, u"QuickAccessContent_FontColor"_s);
  const QColor normal = contentColors ? WindowSkinning::Skin_Color(u"QuickAccess"_s, u"QuickAccessContent_FontColor"_s)
                                      : QColor(0xE4, 0xEA, 0xF0);
  const QColor shadow = WindowSkinning::Skin_Color(u"QuickAccess"_s, u"QuickAccessContent_ShadowColor"_s);
  const QColor heading = QColor(0x8F, 0xC1, 0xF2);
  // Index 0 is unused, as columns count from 1. Example for column 1: the first heading sits at
  // 12, its seven entries at 34, 54 and so on to 154, which leaves y at 174; the next heading adds
  // 10 and sits at 184, and its first entry at 206.
  int y[3] = {0, 12, 12};
  bool first[3] = {true, true, true};
  for (const Row& r : rows()) {
    auto* b = new TQuibUnicodeSTButton(panel);
    b->setObjectName(u"QuibUnicodeSTButton_"_s + QLatin1String(r.name));
    b->AutoWidth = false;
    // A module code wins over a message; a row with neither gets an empty caption.
    b->Caption = r.code ? ModuleCodes::Module_Caption(QLatin1String(r.code)) : (r.message ? *r.message : QString());
    // Stats and CA replace the caption their module code gave with a fixed text.
    if (QLatin1String(r.name) == QLatin1String("Stats"))
      b->Caption = u"Statistik"_s;
    if (QLatin1String(r.name) == QLatin1String("CA"))
      b->Caption = u"Crash Analyzer"_s;
    if (QLatin1String(r.name) == QLatin1String("Stats") || QLatin1String(r.name) == QLatin1String("CA"))
      FormTranslation::SetTag(b, 1);
    // Provisional, like the widths below: fitColumns sets x and width anew after the loop, while y
    // and height stay as given here.
    const int x = r.column == 1 ? 8 : 204;
    if (r.heading) {
      // The gap of 10 separates groups, so the first heading of a column goes without it.
      if (!first[r.column])
        y[r.column] += 10;
      first[r.column] = false;
      b->setFont(bold);
      b->setFontHOT(bold);
      b->setFontColor(heading);
      b->setFontHOTColor(heading);
      b->setGeometry(x, y[r.column], 170, 18);
      y[r.column] += 22;
    } else {
      b->setFont(font);
      b->setFontHOT(font);
      b->setFontColor(normal);
      // The normal colour and shadow are kept on the button because opening the panel may dim it,
      // and a later opening must be able to bring them back.
      b->setProperty("NormalFontColor", normal);
      b->setFontHOTColor(contentColors ? normal : QColor(Qt::white));
      b->setProperty("NormalShadow", contentColors);
      if (contentColors) {
        b->setShadow(true);
        b->setShadowColor(shadow);
      }
      b->setGlyph(stripe(r.icon, 16));
      b->setCursor(Qt::PointingHandCursor);
      // Buttons are 25 high but only 20 apart, so neighbours overlap by 5 pixels.
      b->setGeometry(x, y[r.column], 190, 25);
      // Hidden rows do not move y, so HOME, Stats and Backups all sit at the same place below
      // Toolbars.
      if (!r.hidden)
        y[r.column] += 20;
      b->setVisible(!r.hidden);
      b->OnClick = [this, b](QObject*) { clickButton(b); };
      b->OnMouseEnter = [this, b](QObject*) {
        // The frame is 23 high in a button of 25, hence one pixel down to centre it. Raising the
        // button keeps its overlapping neighbours from covering it.
        Shape_QuickStart_Hover->move(b->x(), b->y() + 1);
        b->raise();
        Shape_QuickStart_Hover->show();
      };
      b->OnMouseLeave = [this](QObject*) { Shape_QuickStart_Hover->hide(); };
    }
    // fitColumns reads this back, since the button list no longer knows its rows.
    b->setProperty("Column", r.column);
    m_buttons << b;
  }
  // Hidden only after the layout, so the rows below keep their positions.
  if (quib_apptools2::IsWin11)
    Button(u"REGDEFRAG"_s)->hide();
  fitColumns();
}

void TQuickAccess::fitColumns() {
  // Both columns as wide as their longest caption needs, so no module name is cut.
  constexpr int kMargin = 8, kGap = 6, kMinimum = 190;
  // Worked example: at the minimum of 190 the second column starts at 8 + 190 + 6 = 204 and the
  // panel needs 2 * 198 + 6 = 402. A caption that needs 215 moves these to 229 and 452. Headings
  // and hidden buttons count in the measure too.
  int column = kMinimum;
  for (TQuibUnicodeSTButton* b : m_buttons)
    column = std::max(column, b->CaptionX() + QFontMetrics(b->Font()).horizontalAdvance(b->Caption) + kMargin);
  for (TQuibUnicodeSTButton* b : m_buttons) {
    const int x = b->property("Column").toInt() == 1 ? kMargin : kMargin + column + kGap;
    b->setGeometry(x, b->y(), column, b->height());
  }
  QWidget* panel = m_window->Panel_Schnellzugriff;
  // The panel only ever grows here; a wider design width is kept.
  panel->resize(std::max(panel->width(), 2 * (kMargin + column) + kGap), panel->height());
  // These children are not in a layout, so each must follow the new panel size by hand.
  Gradient_QuickAccess->setGeometry(1, 0, panel->width() - 2, panel->height() - 1);
  ImageBack->setGeometry(panel->rect());
  Shape_QuickStart_Hover->resize(column, Shape_QuickStart_Hover->height());
}

void TQuickAccess::buildMenus() {
  // Item icons are positions in the main window's 16-px menu list.
  auto action = [this](QMenu* menu, const char* name, const QString& caption, int position) {
    const TPngImageList& list = m_window->PngImageList_16;
    // A position outside the list gives an entry without an icon instead of a failed access.
    const QImage icon = list.isValidIndex(position) ? list.image(position) : QImage();
    QAction* a = menu->addAction(QIcon(QPixmap::fromImage(icon)), caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  // The menus belong to the window, not to this object, and are destroyed with it.
  AdvPopupMenu_Help = new QMenu(m_window);
  AdvPopupMenu_Help->setObjectName(u"AdvPopupMenu_Help"_s);
  MenuItem_help_Help = action(AdvPopupMenu_Help, "MenuItem_help_Help", PM::MESSAGE_HELP, 4);
  MenuItem_help_Stats = action(AdvPopupMenu_Help, "MenuItem_help_Stats", PM::MESSAGE_MODULNAME_STATS, 9);
  MenuItem_help_BetaReport = action(AdvPopupMenu_Help, "MenuItem_help_BetaReport", u"Problembericht senden..."_s, 7);
  MenuItem_help_BetaReport->setVisible(false);
  FormTranslation::SetTag(MenuItem_help_BetaReport, 1);
  AdvPopupMenu_Help->addSeparator();
  MenuItem_help_About = action(AdvPopupMenu_Help, "MenuItem_help_About", u"Ü&ber Trevanto..."_s, 5);
  FormTranslation::SetTag(MenuItem_help_About, 1);
  connect(MenuItem_help_Help, &QAction::triggered, this, [this] { MenuItem_help_HelpClick(); });
  connect(MenuItem_help_Stats, &QAction::triggered, this, [this] { MenuItem_help_StatsClick(); });
  connect(MenuItem_help_About, &QAction::triggered, this, [this] { MenuItem_help_AboutClick(); });
  connect(MenuItem_help_BetaReport, &QAction::triggered, this, [this] { vnt_inet2::vnet_ProblemReportSend(m_window); });
  // Checked at each opening, because whether the window may navigate changes while it runs.
  connect(AdvPopupMenu_Help, &QMenu::aboutToShow, this,
          [this] { MenuItem_help_Stats->setEnabled(m_window->NavigationAllowed()); });

  AdvPopupMenu_IM = new QMenu(m_window);
  AdvPopupMenu_IM->setObjectName(u"AdvPopupMenu_IM"_s);
  // Refilled each time just before it shows, so it reflects the library's current entries.
  connect(AdvPopupMenu_IM, &QMenu::aboutToShow, this, [this] { INIT_INTERNETMENU(); });

  AdvPopupMenu_Options = new QMenu(m_window);
  AdvPopupMenu_Options->setObjectName(u"AdvPopupMenu_Options"_s);
  MenuItem_Options = action(AdvPopupMenu_Options, "MenuItem_Options", PM::MESSAGE_SETTINGS, 1);
  MenuItems_vntinetStatistics = action(AdvPopupMenu_Options, "MenuItems_vntinetStatistics", u"Nutzungsstatistik..."_s, 8);
  MenuItems_vntinetStatistics->setVisible(false);
  FormTranslation::SetTag(MenuItems_vntinetStatistics, 1);
  AdvPopupMenu_Options->addSeparator();
  MenuItem_Taskplaner = action(AdvPopupMenu_Options, "MenuItem_Taskplaner",
                               ModuleCodes::Module_Caption(u"TASKPLANER"_s), 6);
  connect(MenuItem_Options, &QAction::triggered, this, [this] { m_window->ZarnelMouseImage3State_OptionsClick(); });
  connect(MenuItems_vntinetStatistics, &QAction::triggered, this,
          [this] { vnt_inet2::vnet_StartAnalyticsConfig(m_window); });
  connect(MenuItem_Taskplaner, &QAction::triggered, this, [this] { m_window->ZarnelMouseImage3State_TaskplanerClick(); });
}

QList<TQuibUnicodeSTButton*> TQuickAccess::Buttons() {
  EnsureBuilt();
  return m_buttons;
}

// Takes the name without the common prefix, as in the table. Builds the panel if needed and gives
// null for an unknown name.
TQuibUnicodeSTButton* TQuickAccess::Button(const QString& name) {
  EnsureBuilt();
  for (TQuibUnicodeSTButton* b : m_buttons)
    if (b->objectName() == u"QuibUnicodeSTButton_"_s + name)
      return b;
  return nullptr;
}

// Empty for headings, special actions such as HOME or Options, and unknown names. It reads only
// the table, so nothing gets built.
QString TQuickAccess::ButtonClass(const QString& name) {
  for (const Row& r : rows())
    if (QLatin1String(r.name) == name && r.formClass)
      return QLatin1String(r.formClass);
  return {};
}

// Both must agree: the flag says the panel was opened here, and isHidden says that it has not been
// explicitly hidden since.
bool TQuickAccess::PanelVisible() const { return m_panelVisible && !m_window->Panel_Schnellzugriff->isHidden(); }

// ---- the panel -----------------------------------------------------------------------------

QImage TQuickAccess::BlurBitmap(const QImage& source, int radius) {
  // A box blur: each output pixel is the plain average of the square around it, cut off at the
  // borders. With radius 2 an inner pixel averages 25 pixels and a corner only 9, which is why n
  // is counted. The radius must not be negative, or n would stay 0 and the division fail. The time
  // grows with the square of the radius.
  const QImage src = source.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.size(), QImage::Format_ARGB32);
  const int w = src.width(), h = src.height();
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
        for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
          r += qRed(s[xx]);
          g += qGreen(s[xx]);
          b += qBlue(s[xx]);
          ++n;
        }
      }
      // Alpha is fixed at 32 of 255, so the result is a faint layer whatever the source's alpha
      // was.
      line[x] = qRgba(r / n, g / n, b / n, 32);
    }
  }
  return out;
}

void TQuickAccess::QuibLabelGDIP_CurrentModuleClick() {
  // The panel leads to other modules, so it stays shut while the window may not navigate, in a
  // scheduled run and during cleaning.
  if (!m_window->NavigationAllowed() || m_window->startArgs().isTask() || global::CleaningInProgress)
    return;
  EnsureBuilt();
  Shape_QuickStart_Hover->hide();
  QWidget* panel = m_window->Panel_Schnellzugriff;
  // A click on the label while the panel is open closes it.
  if (PanelVisible()) {
    Close_SchnellzugriffPanel();
    return;
  }
  panel->move(m_window->QuibLabelGDIP_CurrentModule->x(), 39);
  const QColor open = WindowSkinning::Skin_Color(u"QuickAccess"_s, u"QuickAccess_OpenFontColor"_s);
  m_window->QuibLabelGDIP_CurrentModule->setStyleSheet(u"color: %1;"_s.arg(open.name()));
  Gradient_QuickAccess->show();
  ImageBack->setGeometry(panel->rect());
  // What lies under the panel is kept for the slide only: the panel is opaque, a faint copy
  // of the page behind its list made the entries hard to read.
  const QImage under = m_window->grab(QRect(panel->pos(), panel->size())).toImage();
  ImageBack->hide();
  // The grab above must come before panel->show(), or the panel itself would be in the picture. It
  // is kept in a member because closing uses it again.
  m_under = under;
  for (TQuibUnicodeSTButton* b : m_buttons) {
    // 20 is the length of "QuibUnicodeSTButton_"; what remains is the row's name.
    const QString cls = ButtonClass(b->objectName().mid(20));
    // Headings and special actions need no page, so they keep their look and stay enabled.
    if (cls.isEmpty())
      continue;
    // A module this build does not have is listed dimmed and not offered.
    const bool available = ModulePages::IsRegistered(cls);
    // Decided at every opening, so a page registered after the build is picked up. Both branches
    // restore or dim every property, since the button may have been in the other state last time.
    b->setEnabled(available);
    b->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    b->setFontColor(available ? b->property("NormalFontColor").value<QColor>() : QColor(0x6B, 0x77, 0x85));
    b->setShadow(available && b->property("NormalShadow").toBool());
  }
  panel->raise();
  panel->show();
  m_panelVisible = true;
  // The real panel is already in place by now; the slide only covers it for a moment.
  if (animationWanted())
    slide(true, panel->grab().toImage());
}

bool TQuickAccess::animationWanted() const {
  // Made on demand: the options window may not be built yet early in a start.
  TForm_Options* o = FormOptions::Ensure(Form_QX7);
  // Options can come back null; the panel then opens and closes without a slide.
  return o && o->CheckBox_Animation_QuickAccess->isChecked() && SlideDurationMs > 0;
}

bool TQuickAccess::slide(bool in, const QImage& content) {
  // A slide still running is dropped at once. Its animation is a child of the overlay and goes
  // with it, so quick clicks do not stack overlays.
  delete m_slide;
  m_slide = nullptr;
  QWidget* panel = m_window->Panel_Schnellzugriff;
  if (content.isNull() || !panel->parentWidget())
    return false;
  auto* overlay = new TSlideOverlay(panel->parentWidget(), panel->geometry(), m_under, content);
  const int w = panel->width();
  // Opening runs from the panel's width down to 0, closing from 0 up to the width. The start
  // offset is set before show() so that the first paint is already right.
  overlay->setOffset(in ? w : 0);
  overlay->show();
  overlay->raise();
  m_slide = overlay;
  auto* anim = new QVariantAnimation(overlay);
  anim->setDuration(SlideDurationMs);
  anim->setStartValue(in ? w : 0);
  anim->setEndValue(in ? 0 : w);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim, &QVariantAnimation::valueChanged, overlay, [overlay](const QVariant& v) { overlay->setOffset(v.toInt()); });
  connect(anim, &QVariantAnimation::finished, this, [this, overlay] {
    // By the time this runs the member may point to a newer slide, which must not be forgotten.
    if (m_slide == overlay)
      m_slide = nullptr;
    overlay->deleteLater();
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

void TQuickAccess::Close_SchnellzugriffPanel() {
  // A second call does nothing, so handlers can call this without asking whether the panel is
  // open.
  if (!m_panelVisible)
    return;
  Shape_QuickStart_Hover->hide();
  // A black result is replaced by white for the label.
  const QColor normal = WindowSkinning::Skin_Color(u"QuickAccess"_s, u"QuickAccess_FontColor"_s);
  m_window->QuibLabelGDIP_CurrentModule->setStyleSheet(
      u"color: %1;"_s.arg(normal == QColor(Qt::black) ? u"white"_s : normal.name()));
  // Grabbed while the panel is still visible, since the next step closes it. A null image stands
  // for no slide.
  const QImage content = animationWanted() ? m_window->Panel_Schnellzugriff->grab().toImage() : QImage();
  // The window's own method of the same name, not a recursion.
  m_window->Close_SchnellzugriffPanel();
  m_panelVisible = false;
  if (!content.isNull())
    slide(false, content);
}

// Opens what a button stands for by finding its row again. Rows with a form class go to
// ChangeModule; the others are told apart by name, and headings fall through without effect.
void TQuickAccess::clickButton(TQuibUnicodeSTButton* b) {
  const QString name = b->objectName().mid(20);
  for (const Row& r : rows()) {
    if (QLatin1String(r.name) != name)
      continue;
    if (r.formClass) {
      // The redirection call is made only in a process that runs under WOW64, and before the
      // module opens.
      if (r.wow && quib_apptools2::RunningUnderWow64)
        quib_apptools2::Wow64_EnableRedirection();
      m_window->ChangeModule(QLatin1String(r.formClass), r.startPage);
    } else if (name == u"HOME"_s) {
      m_window->ShowMainmenu();
    } else if (name == u"Backups"_s) {
      m_window->Label_BreadNavi_Big10Click();
    } else if (name == u"Options"_s) {
      // The panel is closed before the settings open, so it does not remain over the page.
      Close_SchnellzugriffPanel();
      m_window->ZarnelMouseImage3State_OptionsClick();
    } else if (name == u"Help"_s) {
      MenuItem_help_HelpClick();
    }
    return;
  }
}

void TQuickAccess::openByControl(const QString& controlName) {
  EnsureBuilt();
  // Expects full object names. Menu items are tried first, then buttons with their prefix; an
  // unknown name does nothing. Hidden buttons are found too, so Backups can be opened this way.
  for (QAction* a : {MenuItem_Options, MenuItem_Taskplaner, MenuItem_help_Stats, MenuItem_help_About})
    if (a->objectName() == controlName) {
      a->trigger();
      return;
    }
  for (TQuibUnicodeSTButton* b : m_buttons)
    if (b->objectName() == controlName) {
      clickButton(b);
      return;
    }
}

// ---- header menus --------------------------------------------------------------------------

void TQuickAccess::ZarnelMouseImage3State_HelpClick() {
  EnsureBuilt();
  Close_SchnellzugriffPanel();
  QWidget* img = m_window->ZarnelMouseImage3State_Help;
  // The menu opens 32 pixels below the top of the picture, at its left edge, in screen
  // coordinates.
  AdvPopupMenu_Help->popup(m_window->mapToGlobal(QPoint(img->x(), img->y() + 32)));
}

void TQuickAccess::ZarnelMouseImage3State_IMClick() {
  EnsureBuilt();
  Close_SchnellzugriffPanel();
  QWidget* img = m_window->ZarnelMouseImage3State_IM;
  AdvPopupMenu_IM->popup(m_window->mapToGlobal(QPoint(img->x(), img->y() + 32)));
}

void TQuickAccess::MenuItem_help_HelpClick() {
  Close_SchnellzugriffPanel();
  // The last keyword counts only while a module is open; otherwise, or with no keyword, the start
  // topic is used.
  const QString topic = !m_window->LastHelpKeyword.isEmpty() && m_window->CurrentModuleForm
                            ? QString::fromLatin1(m_window->LastHelpKeyword.toLatin1())
                            : u"main"_s;
  Help_OpenOnline(topic);
}

void TQuickAccess::MenuItem_help_StatsClick() {
  if (!m_window->NavigationAllowed())
    return;
  m_window->Label_BreadNavi_Big3Click();
  // A short wait and one round of events let the work queued by the click above run before the
  // module is opened.
  QThread::msleep(25);
  QCoreApplication::processEvents();
  clickButton(Button(u"Stats"_s));
}

void TQuickAccess::MenuItem_help_AboutClick() {
  EnsureBuilt();
  // The caption serves as the window title, so its shortcut mark is taken out: "Ü&ber" becomes
  // "Über".
  if (ShowAbout)
    ShowAbout(m_window, MenuItem_help_About->text().remove(u'&'));
}

void TQuickAccess::INIT_INTERNETMENU() {
  // A -SAVE run does not get this menu; eventFilter does not initialise the library for it either.
  if (m_window->startArgs().P1 == u"-SAVE"_s)
    return;
  if (!m_built) {
    // When the library is already initialised, EnsureBuilt calls this method itself with m_built
    // set, so going on would only fill the menu a second time.
    EnsureBuilt();
    if (m_inetFilled)
      return;  // filled by the build
  }
  // Clearing deletes the old actions that the menu owns, and their connections with them. This is
  // why a rebuild must not run from inside such an action's own click.
  AdvPopupMenu_IM->clear();
  ImageList_IM.clear();
  const int count = vnt_inet2::vnet_GetMenuItemsCount(vnt_inet2::MenuInternet);
  for (int i = 0; i < count; ++i) {
    const int id = vnt_inet2::vnet_GetMenuItemsID(vnt_inet2::MenuInternet, i);
    const QString* caption = vnt_inet2::vnet_GetMenuItemsText(vnt_inet2::MenuInternet, i);
    // An entry without text becomes a separator, which keeps its id like the others.
    if (!caption || caption->isEmpty()) {
      AdvPopupMenu_IM->addSeparator()->setData(id);
      continue;
    }
    QAction* a = AdvPopupMenu_IM->addAction(*caption);
    const quintptr handle = vnt_inet2::vnet_GetMenuItemsImage(vnt_inet2::MenuInternet, i);
    const QImage icon = handle ? MachinePictures::Picture(vnt_inet2::vnet_IconFile(handle)) : QImage();
    if (!icon.isNull()) {
      // Holds only the pictures that loaded, so its positions do not match those of the menu
      // entries.
      ImageList_IM << icon;
      a->setIcon(QIcon(QPixmap::fromImage(icon)));
    }
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, a] { MenuItem_IM_DummyClick(a); });
  }
}

void TQuickAccess::MenuItem_IM_DummyClick(QAction* item) {
  // A null item is passed to the library as id 0.
  const int id = item ? item->data().toInt() : 0;
  const int result = vnt_inet2::vnet_ProcessMenuItem(m_window, id);
  qDebug().noquote() << "vnet_ProcessMenuItem RETURNED = " << result;
  // Both results close the main window, so the menu is not rebuilt after them.
  if (result == vnt_inet2::ResultClose || result == vnt_inet2::ResultCloseForUpdate) {
    m_window->ZarnelMouseImage3State_CloseClick();
    return;
  }
  // Rebuilt on a later turn: the clicked item belongs to the menu being rebuilt.
  QMetaObject::invokeMethod(this, [this] { INIT_INTERNETMENU(); }, Qt::QueuedConnection);
}

bool TQuickAccess::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Show && !m_inetInitDone) {
    // Set even when the start mode below skips the library, so the decision is made once, at the
    // first show.
    m_inetInitDone = true;
    const QString p1 = m_window->startArgs().P1;
    // Saving, scheduled and -OCO starts do without the internet library.
    if (p1 != u"-SAVE"_s && p1 != u"-TASK"_s && p1 != u"-OCO"_s) {
      vnt_inet2::vnet_Init({LangChoice::ProductNumber, global::ProductCaption, LangChoice::ProductVersion,
                            global::LanguageCode.get(), platform::Machine::appFolderWindowsPath(),
                            global::ProductKey + u"\\vnt_inet"_s});
      // Tells EnsureBuilt that there is something to fill, in case the panel and menus are built
      // later.
      m_inetFilled = true;
      // Before the build the menu is filled by it.
      if (m_built)
        INIT_INTERNETMENU();
    }
  }
  // Keeps the flag right when other code hides the panel without going through
  // Close_SchnellzugriffPanel.
  if (watched == m_window->Panel_Schnellzugriff && event->type() == QEvent::Hide)
    m_panelVisible = false;
  // The events are only watched, not consumed; the window and the panel still get them.
  return QObject::eventFilter(watched, event);
}
