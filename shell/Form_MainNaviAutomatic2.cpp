/*
 * Builds the three-column automatic page, keeps it in step with the background service and turns
 * clicks into new service settings. buildColumn creates the widgets, FormCreate translates,
 * colours and first fills them, and FormResize does the positioning that depends on the window
 * size. A timer tick reads status and counters over IPC, falls back to copies in the registry, and
 * repaints what differs from the last values held. Clicks read the service's status, change one
 * field and write it back; the switch pictures follow when a later tick sees the change. The
 * HelpContext of a control holds its shown state, so the click handlers depend on the paint
 * methods having run.
 */
#include "shell/Form_MainNaviAutomatic2.h"

#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/quib_strings.h"
#include "foundation/stripeskins.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "shell/FormQX7.h"
#include "shell/IPCClient.h"
#include "shell/Kinetra_Interface.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"
#include "shell/nogui_KinetraProtocol.h"
#include "shell/nogui_ProfileBooster.h"
#include <QFontMetrics>

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

// The predefined registry handle of HKEY_LOCAL_MACHINE; the stored status and counters are read
// below it when the service gives no answer over IPC.
constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);

// Tag 1 goes to fixed captions, tag 0 to labels whose text this page writes itself, such as states
// and counter values. The object name matters: buildColumn later finds many of these labels by it.
QLabel* label(QWidget* parent, const char* name, const QString& text, int tag = 1) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  FormTranslation::SetTag(l, tag);
  return l;
}

// Works for widget types that can be built from a parent alone. The Qt parent owns the result, so
// nothing here deletes it, and the name is what findChild and the suffix tests in FormCreate and
// FormResize look for.
template <class T>
T* namedMainNaviAutomatic2(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

// Lets a changed label be painted before a long call blocks the thread. Pending timer ticks and
// clicks run here too, inside the caller, which is why callers disable controls or set
// PB_CHANGING_PROFILE_NOW first.
void pumpMessages() { QCoreApplication::processEvents(); }

// Without a loaded stripe, or when the copy fails, the image keeps the picture it had. The size 24
// matches the 24 x 24 icons this page lays out.
void setStripeIcon(TImage* image, int index) {
  if (!MainStripe)
    return;
  QImage picture;
  if (MainStripe->CopyToPicture(24, picture, index, false, 1.0f))
    image->setPicture(picture);
}

// Changes one role in a copy of the widget's palette, so its other colours stay as they were.
void setFontColor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

// The Window role shows only on widgets that fill their own background; the page, the statistics
// boxes and the history boxes all switch that on when they are built.
void setFill(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

// The layout of a column: header, status and switch rows fill its first 236 pixels; the
// statistics box follows, the history box takes the rest.
constexpr int kUpperHeight = 236;
// Holds the heading and three counter rows: the last row starts at 36 + 2 * 22 = 80 and is 20
// high, so it ends at 100, inside the 104.
constexpr int kStatsHeight = 104;
// Four rows from here end at 130 + 4 * 26 = 234, just inside kUpperHeight. A fifth row or a larger
// step would run into the box below.
constexpr int kRowsTop = 130;
// Equal to the height of a switch, so switches stack without gap or overlap.
constexpr int kRowStep = 26;

// The skin's settings pictures are light glyphs made for dark title bars; on the light
// columns they stand on a small rounded plate in the dashboard's action colour.
class OptionsPlate : public QWidget {
public:
  // The plate is decoration, so it takes no mouse events of its own.
  explicit OptionsPlate(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  // The half-pixel inset keeps the smoothed edge inside the widget: a 40 x 30 plate is drawn from
  // 0.5 to 39.5 across and from 0.5 to 29.5 down, where the outer edge would otherwise be clipped.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A dashboard without a valid action colour falls back to a fixed blue, so the light glyph
    // still has a dark ground.
    const QColor c = nogui_Dashboards::DashboardColors().actionButton;
    p.setBrush(c.isValid() ? c : QColor(0x1E, 0x78, 0xD2));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

void showInfoBox(const QString& text) {
  MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, text);
}

} // namespace

// Draws along the top pixel row only. The page gives these widgets a height of 1, so the line is
// the whole widget and its length follows the width set in FormResize.
void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(m_pen, 1));
  p.drawLine(0, 0, width() - 1, 0);
}

// The order counts: the columns must exist before the click handlers are attached to their
// controls, and the timer before FormCreate, which starts it.
TForm_MainNavi_Automatic2::TForm_MainNavi_Automatic2(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_MainNavi_Automatic2"));
  setWindowTitle(QStringLiteral("Trevanto Automatic"));
  // Qt holds back the resize event of a widget that is not shown yet, so this does not run
  // FormResize before the columns exist.
  resize(888, 800);
  setAutoFillBackground(true);

  auto column = [this](const char* name) { return namedMainNaviAutomatic2<TAdvSmoothPanel>(this, name); };
  AdvSmoothPanel_Kinetra = column("AdvSmoothPanel_Kinetra");
  AdvSmoothPanel_AutoClean = column("AdvSmoothPanel_AutoClean");
  AdvSmoothPanel_Profile = column("AdvSmoothPanel_Profile");
  for (int i = 0; i < 3; ++i)
    buildColumn(i);

  QuibThreadTimer_KinetraUpdates = new TQuibThreadTimer(this);
  QuibThreadTimer_KinetraUpdates->setObjectName(QStringLiteral("QuibThreadTimer_KinetraUpdates"));
  QuibThreadTimer_KinetraUpdates->setInterval(1000);
  // Stays off until FormCreate has done one update by a direct call.
  QuibThreadTimer_KinetraUpdates->setEnabled(false);
  QuibThreadTimer_KinetraUpdates->OnTimer = [this](QObject*) { QuibThreadTimer_KinetraUpdatesTimer(); };

  ZarnelMouseImage3State_KN_Boost->OnClick = [this](QObject*) { ZarnelMouseImage3State_KN_BoostClick(); };
  ZarnelMouseImage3State_KN_Rules->OnClick = [this](QObject*) { ZarnelMouseImage3State_KN_RulesClick(); };
  ZarnelMouseImage3State_AutoClean_Temp->OnClick = [this](QObject*) { ZarnelMouseImage3State_AutoClean_TempClick(); };
  ZarnelMouseImage3State_AutoClean_Browser->OnClick = [this](QObject*) { ZarnelMouseImage3State_AutoClean_BrowserClick(); };
  ZarnelMouseImage3State_AutoClean_Custom->OnClick = [this](QObject*) { ZarnelMouseImage3State_AutoClean_CustomClick(); };
  ZarnelMouseImage3State_Radio_Off->OnClick = [this](QObject*) { ZarnelMouseImage3State_Radio_OffClick(); };
  ZarnelMouseImage3State_Radio_Gaming->OnClick = [this](QObject*) { ZarnelMouseImage3State_Radio_GamingClick(); };
  ZarnelMouseImage3State_Radio_Office->OnClick = [this](QObject*) { ZarnelMouseImage3State_Radio_OfficeClick(); };
  ZarnelMouseImage3State_Radio_Custom->OnClick = [this](QObject*) { ZarnelMouseImage3State_Radio_CustomClick(); };
  ZarnelMouseImage3State_options1->OnClick = [this](QObject*) { ZarnelMouseImage3State_options1Click(); };
  ZarnelMouseImage3State_Options2->OnClick = [this](QObject*) { ZarnelMouseImage3State_Options2Click(); };
  ZarnelMouseImage3State_Options3->OnClick = [this](QObject*) { ZarnelMouseImage3State_Options3Click(); };

  FormCreate();
}

// The timer is a child and is deleted by the base class destructor, after this class's own part is
// gone. Stopping it first keeps a tick from reaching a half-destroyed page.
TForm_MainNavi_Automatic2::~TForm_MainNavi_Automatic2() { QuibThreadTimer_KinetraUpdates->setEnabled(false); }

// Stores a factory under the class name; no page is built until that factory is called with a
// parent.
void TForm_MainNavi_Automatic2::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_MainNavi_Automatic2"), [](QWidget* parent) { return new TForm_MainNavi_Automatic2(parent); });
}

// One column: header, status, switches or profile choices, statistics and history.
void TForm_MainNavi_Automatic2::buildColumn(int index) {
  // Index 0 is Kinetra, 1 is Auto-Clean, and any other value falls to Profile. The same rule picks
  // the names below, while the tables are indexed directly, so the index must stay within 0 to 2.
  TAdvSmoothPanel* panel = index == 0 ? AdvSmoothPanel_Kinetra : index == 1 ? AdvSmoothPanel_AutoClean : AdvSmoothPanel_Profile;
  static const char* const headers[3][2] = {
      {"Label_HEADER_KN", "Kinetra"}, {"Label_HEADER_AutoClean", "Auto-Clean"}, {"Label_HEADER_Profile", "Profile-Booster"}};
  QLabel* header = label(panel, headers[index][0], QString::fromUtf8(headers[index][1]));
  header->setGeometry(16, 10, 180, 32);
  QFont big = header->font();
  big.setPointSize(14);
  big.setBold(true);
  header->setFont(big);

  auto* info = namedMainNaviAutomatic2<TImage>(panel, index == 0 ? "Image_Info1" : index == 1 ? "Image_Info2" : "Image_Info3");
  info->resize(24, 24);
  info->setCursor(Qt::WhatsThisCursor);
  // FormResize recognises these buttons by "ptions" in the name, which covers both the small and
  // the capital first letter used here. A renamed button would no longer be placed at the right
  // edge.
  auto* options = namedMainNaviAutomatic2<TZarnelMouseImage3State>(
      panel, index == 0 ? "ZarnelMouseImage3State_options1" : index == 1 ? "ZarnelMouseImage3State_Options2"
                                                                       : "ZarnelMouseImage3State_Options3");
  options->resize(40, 30);
  options->setCursor(Qt::PointingHandCursor);
  // Named after its button with "_Plate" added, which is how FormResize finds it and moves it
  // along. It is created later than the button and would cover it, hence the raise below.
  auto* plate = new OptionsPlate(panel);
  plate->setObjectName(options->objectName() + QStringLiteral("_Plate"));
  plate->resize(options->size());
  options->raise();
  // Made before the status icon so that it lies behind it. Both have the same centre: 4 + 92 / 2 =
  // 50 and 26 + 48 / 2 = 50 across, 52 + 72 / 2 = 88 and 64 + 48 / 2 = 88 down.
  auto* glow = namedMainNaviAutomatic2<TImage>(panel, index == 0 ? "Image_Glow1" : index == 1 ? "Image_Glow2" : "Image_Glow3");
  glow->setGeometry(4, 52, 92, 72);
  glow->setStretch(true);
  auto* statusIcon = namedMainNaviAutomatic2<TImage>(panel, index == 0 ? "Image_Status_KN" : index == 1 ? "Image_Status_AutoClean"
                                                                                      : "Image_Status_Profile");
  statusIcon->setGeometry(26, 64, 48, 48);
  QLabel* desc = label(panel, index == 0 ? "Label_StatusDesc1" : index == 1 ? "Label_StatusDesc2" : "Label_StatusDesc3",
                       QStringLiteral("Status"));
  // Close to the icon, so the state has room in the narrow columns of a 1024 screen.
  desc->setGeometry(86, 66, 180, 20);
  // Starts empty with tag 0, because Paint_Status and the waiting messages supply its text.
  QLabel* status = label(panel, index == 0 ? "Label_Status_KN" : index == 1 ? "Label_Status_AutoClean" : "Label_Status_Profile",
                         QString(), 0);
  status->setGeometry(86, 86, 180, 24);
  QFont statusFont = status->font();
  statusFont.setPointSize(10);
  statusFont.setBold(true);
  status->setFont(statusFont);
  // One line above the status block and one below it. The 1 or 2 at the end of the name decides in
  // FormCreate which of two skin colours the line gets.
  for (int s = 1; s <= 2; ++s) {
    const QString prefix = index == 0 ? QStringLiteral("Shape_KN_Status") : index == 1 ? QStringLiteral("Shape_AutoClean_Status")
                                                                                      : QStringLiteral("Shape_Profile_Status");
    auto* line = new TShape(panel);
    line->setObjectName(prefix + QString::number(s));
    line->setGeometry(16, s == 1 ? 48 : 122, 200, 1);
  }

  // One switch or profile choice: the name of the control, its icon's name and stripe index, and
  // its caption's name and text.
  struct Row { const char* control; const char* icon; int stripe; const char* captionName; const char* caption; };
  // The columns have two, three and four rows; a null control name marks the end of a shorter list
  // and stops the loop. The texts are read as UTF-8 because some hold umlauts.
  static const Row rows[3][4] = {
      {{"ZarnelMouseImage3State_KN_Boost", "Image_KN_Boost", 83, "Label_KN_Boost", "Starts beschleunigen"},
       {"ZarnelMouseImage3State_KN_Rules", "Image_KN_Rules", 98, "Label_KN_Rules", "Regeln anwenden"},
       {nullptr, nullptr, 0, nullptr, nullptr},
       {nullptr, nullptr, 0, nullptr, nullptr}},
      {{"ZarnelMouseImage3State_AutoClean_Temp", "Image_AutoClean_Temp", 125, "Label_AutoClean_Temp", "Temporäre Dateien"},
       {"ZarnelMouseImage3State_AutoClean_Browser", "Image_AutoClean_IC", 87, "Label_AutoClean_Browser", "Browser Spuren"},
       {"ZarnelMouseImage3State_AutoClean_Custom", "Image_AutoClean_Custom", 122, "Label_AutoClean_Custom", "Custom-Clean"},
       {nullptr, nullptr, 0, nullptr, nullptr}},
      {{"ZarnelMouseImage3State_Radio_Off", "Image_Profile_Off", 154, "Label_Profile_Off", "Standard"},
       {"ZarnelMouseImage3State_Radio_Gaming", "Image_Profile_Gaming", 260, "Label_Profile_Gaming", "Spiele"},
       {"ZarnelMouseImage3State_Radio_Office", "Image_Profile_Office", 144, "Label_Profile_Office", "Arbeit / Office"},
       {"ZarnelMouseImage3State_Radio_Custom", "Image_Profile_Custom", 57, "Label_Profile_Custom", "Benutzerdefiniert"}}};
  // The rows come to stand at 130, 156, 182 and 208.
  int y = kRowsTop;
  for (const Row& row : rows[index]) {
    if (!row.control)
      break;
    auto* icon = namedMainNaviAutomatic2<TImage>(panel, row.icon);
    icon->setGeometry(16, y + 1, 24, 24);
    setStripeIcon(icon, row.stripe);
    QLabel* caption = label(panel, row.captionName, QString::fromUtf8(row.caption));
    caption->setGeometry(48, y + 3, 160, 20);
    auto* control = namedMainNaviAutomatic2<TZarnelMouseImage3State>(panel, row.control);
    // Switches are 52 x 26, the round profile buttons 20 x 20 (centred under the switches).
    control->resize(index == 2 ? QSize(20, 20) : QSize(52, 26));
    // The control gets no position here, since its place depends on the column width. FormResize
    // reads this property back, and it also tells a row control from a settings button.
    control->setProperty("rowTop", y);
    control->setCursor(Qt::PointingHandCursor);
    // The switch shows no text: the caption beside it names it.
    QuibAccessibility::SetLabelledBy(control, caption);
    y += kRowStep;
  }

  // Statistics (hidden until the column is tall enough).
  QFrame* stats = namedMainNaviAutomatic2<QFrame>(panel, index == 0 ? "Panel_Stats_KN" : index == 1 ? "Panel_Stats_AutoClean" : "Panel_Stats_Profile");
  stats->setAutoFillBackground(true);
  stats->hide();
  label(stats, index == 0 ? "Label_StatDESC1" : index == 1 ? "Label_StatDESC2" : "Label_StatDESC3", QStringLiteral("Statistik"))
      ->setGeometry(8, 6, 200, 20);
  struct Counter { const char* name; const char* caption; };
  // One entry per counter row. The name given belongs to the value label, which Paint_Stats fills;
  // its caption gets the same name with "_Caption" added.
  static const Counter counters[3][3] = {
      {{"Label_Stats_KN_Boosted", "Neue Prozesse beschleunigt:"},
       {"Label_Stats_Rules_Applied", "Regeln angewendet:"},
       {"Label_Stats_Procs_Terminated", "Prozesse beendet:"}},
      {{"Label_Stats_AutoClean_Started", "Aktionen gestartet:"},
       {"Label_Stats_AutoClean_ObjsDeleted", "Objekte gelöscht:"},
       {"Label_Stats_AutoClean_Bytes", "Insgesamt gelöscht:"}},
      {{"Label_Stats_Profile_Changed", "Profile angewendet:"},
       {"Label_Stats_Profile_ProcsChanged", "Prozesse geändert:"},
       {"Label_Stats_Profile_ServicesChanged", "Dienste geändert:"}}};
  for (int c = 0; c < 3; ++c) {
    // The joined name is a temporary that lives until the end of this statement, long enough for
    // label() to copy it.
    QLabel* caption = label(stats, QByteArray(QByteArray(counters[index][c].name) + "_Caption").constData(),
                            QString::fromUtf8(counters[index][c].caption));
    caption->setGeometry(8, 36 + c * 22, 180, 20);
    QLabel* value = label(stats, counters[index][c].name, QStringLiteral("-"), 0);
    // The right alignment is also a mark: FormResize moves the right-aligned labels of a
    // statistics box to its right edge and leaves the captions where they are.
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setGeometry(150, 36 + c * 22, 100, 20);
  }
  // These lines stand above and below the heading, at 2 and 30. Their endings "_Stats1" and
  // "_Stats2" select the colour, as with the status lines.
  for (int s = 1; s <= 2; ++s) {
    const QString prefix = index == 0 ? QStringLiteral("Shape_KN_Stats") : index == 1 ? QStringLiteral("Shape_AutoClean_Stats")
                                                                                     : QStringLiteral("Shape_Profile_Stats");
    auto* line = new TShape(stats);
    line->setObjectName(prefix + QString::number(s));
    line->setGeometry(8, s == 1 ? 2 : 30, 200, 1);
  }

  QFrame* history = namedMainNaviAutomatic2<QFrame>(panel, index == 0 ? "Panel_History_KN" : index == 1 ? "Panel_History_AutoClean"
                                                                                     : "Panel_History_Profile");
  history->setAutoFillBackground(true);
  auto* historyIcon = namedMainNaviAutomatic2<TImage>(history, index == 0 ? "Image_History_KN" : index == 1 ? "Image_History_AutoClean"
                                                                                          : "Image_History_Profile");
  historyIcon->setGeometry(8, 8, 24, 24);
  QLabel* historyHeader = label(history, index == 0   ? "Label_KN_HistoryHeader"
                                         : index == 1 ? "Label_AutoClean_HistoryHeader"
                                                      : "Label_Profile_HistoryHeader",
                                QStringLiteral("Letzte Aktionen:"));
  historyHeader->setGeometry(40, 10, 220, 20);
  QFont bold = historyHeader->font();
  bold.setBold(true);
  historyHeader->setFont(bold);
  // Shows a placeholder sentence until paintRing has history text to set. It is not made by
  // label(), so its tag is set separately.
  auto* list = namedMainNaviAutomatic2<THTMLabel>(history, index == 0 ? "HTMLabel_History_KN" : index == 1 ? "HTMLabel_History_AutoClean"
                                                                                         : "HTMLabel_History_Profile");
  list->setHTMLText(QStringLiteral("bisher noch keine Aktionen durchgeführt"));
  FormTranslation::SetTag(list, 1);

  // Members by name.
  auto find = [this](auto*& member, const char* name) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
    // The member's own type decides which widget type is searched for. A name that matches nothing
    // gives a null pointer, which shows only when a later method uses the member, so the strings
    // must equal those in the tables above.
    member = findChild<T*>(QLatin1String(name));
  };
  // Each pass fills the members of one column only. FormCreate and FormResize loop over the
  // members of all three, so they may run only after the constructor has built every column.
  if (index == 0) {
    Label_HEADER_KN = header; Image_Info1 = info; ZarnelMouseImage3State_options1 = options; Image_Glow1 = glow;
    Image_Status_KN = statusIcon; Label_StatusDesc1 = desc; Label_Status_KN = status;
    Panel_Stats_KN = stats; Panel_History_KN = history; Image_History_KN = historyIcon; HTMLabel_History_KN = list;
    find(Label_StatDESC1, "Label_StatDESC1"); find(Label_KN_HistoryHeader, "Label_KN_HistoryHeader");
    find(ZarnelMouseImage3State_KN_Boost, "ZarnelMouseImage3State_KN_Boost");
    find(ZarnelMouseImage3State_KN_Rules, "ZarnelMouseImage3State_KN_Rules");
    find(Label_Stats_KN_Boosted, "Label_Stats_KN_Boosted"); find(Label_Stats_Rules_Applied, "Label_Stats_Rules_Applied");
    find(Label_Stats_Procs_Terminated, "Label_Stats_Procs_Terminated");
  } else if (index == 1) {
    Label_HEADER_AutoClean = header; Image_Info2 = info; ZarnelMouseImage3State_Options2 = options; Image_Glow2 = glow;
    Image_Status_AutoClean = statusIcon; Label_StatusDesc2 = desc; Label_Status_AutoClean = status;
    Panel_Stats_AutoClean = stats; Panel_History_AutoClean = history; Image_History_AutoClean = historyIcon;
    HTMLabel_History_AutoClean = list;
    find(Label_StatDESC2, "Label_StatDESC2"); find(Label_AutoClean_HistoryHeader, "Label_AutoClean_HistoryHeader");
    find(ZarnelMouseImage3State_AutoClean_Temp, "ZarnelMouseImage3State_AutoClean_Temp");
    find(ZarnelMouseImage3State_AutoClean_Browser, "ZarnelMouseImage3State_AutoClean_Browser");
    find(ZarnelMouseImage3State_AutoClean_Custom, "ZarnelMouseImage3State_AutoClean_Custom");
    find(Label_Stats_AutoClean_Started, "Label_Stats_AutoClean_Started");
    find(Label_Stats_AutoClean_ObjsDeleted, "Label_Stats_AutoClean_ObjsDeleted");
    find(Label_Stats_AutoClean_Bytes, "Label_Stats_AutoClean_Bytes");
  } else {
    Label_HEADER_Profile = header; Image_Info3 = info; ZarnelMouseImage3State_Options3 = options; Image_Glow3 = glow;
    Image_Status_Profile = statusIcon; Label_StatusDesc3 = desc; Label_Status_Profile = status;
    Panel_Stats_Profile = stats; Panel_History_Profile = history; Image_History_Profile = historyIcon;
    HTMLabel_History_Profile = list;
    find(Label_StatDESC3, "Label_StatDESC3"); find(Label_Profile_HistoryHeader, "Label_Profile_HistoryHeader");
    find(ZarnelMouseImage3State_Radio_Off, "ZarnelMouseImage3State_Radio_Off");
    find(ZarnelMouseImage3State_Radio_Gaming, "ZarnelMouseImage3State_Radio_Gaming");
    find(ZarnelMouseImage3State_Radio_Office, "ZarnelMouseImage3State_Radio_Office");
    find(ZarnelMouseImage3State_Radio_Custom, "ZarnelMouseImage3State_Radio_Custom");
    find(Label_Stats_Profile_Changed, "Label_Stats_Profile_Changed");
    find(Label_Stats_Profile_ProcsChanged, "Label_Stats_Profile_ProcsChanged");
    find(Label_Stats_Profile_ServicesChanged, "Label_Stats_Profile_ServicesChanged");
  }
}

// The relative path must begin with its own backslash, because it is joined to the skin folder as
// it is; the result is then converted for the host system. With no skin folder set, the picture is
// null.
QImage TForm_MainNavi_Automatic2::skinPicture(const QString& relative) const {
  const QString folder = global::SkinFolder.get();
  if (folder.isEmpty())
    return {};
  return MachinePictures::Picture(platform::WinPath::toHost(folder + relative));
}

void TForm_MainNavi_Automatic2::FormCreate() {
  // Paint_Status reads this flag and the history painters read the numbers below, so they need
  // defined values before the first update.
  PB_CHANGING_PROFILE_NOW = false;
  Protocol_KN_Last = Protocol_KN_LastHeight = Protocol_AC_Last = Protocol_AC_LastHeight = 0;
  Protocol_PB_Last = Protocol_PB_LastHeight = 0;

  ProjectMessages::Translate_Form(this);
  // The second and third column take over the texts of the first. This has to follow the
  // translation, or the untranslated captions would be copied.
  Label_StatusDesc2->setText(Label_StatusDesc1->text());
  Label_StatusDesc3->setText(Label_StatusDesc1->text());
  Label_StatDESC2->setText(Label_StatDESC1->text());
  Label_StatDESC3->setText(Label_StatDESC1->text());
  Label_AutoClean_HistoryHeader->setText(Label_KN_HistoryHeader->text());
  Label_Profile_HistoryHeader->setText(Label_KN_HistoryHeader->text());

  // The size grip is borrowed from the main window and may not be there; FormResize tests the
  // pointer for that reason.
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    Image_SizeGrip = WindowSkinning::Clone_ImageToFormCorner(this, Form_QX7->Image_SizeGrip);
  // Comes ahead of the individual colours, so that the ones set below win.
  nogui_Dashboards::ApplyDashboardColors(this);

  for (QLabel* h : {Label_HEADER_KN, Label_HEADER_AutoClean, Label_HEADER_Profile})
    setFontColor(h, Qt::white);
  for (QLabel* l : {Label_Status_KN, Label_Status_AutoClean, Label_Status_Profile})
    setFontColor(l, QColor(0xC0, 0xC0, 0xC0));
  for (TImage* i : {Image_Info1, Image_Info2, Image_Info3})
    setStripeIcon(i, 3);
  for (TImage* i : {Image_History_KN, Image_History_AutoClean, Image_History_Profile})
    setStripeIcon(i, 51);

  // These are the pictures for the inactive state, the names without "_active" that setStatusIcon
  // also uses. They change once Paint_Status finds a column active.
  Image_Status_KN->setPicture(skinPicture(QStringLiteral("\\auto\\automatic_icon_KN.png")));
  Image_Status_AutoClean->setPicture(skinPicture(QStringLiteral("\\auto\\automatic_icon_AC.png")));
  Image_Status_Profile->setPicture(skinPicture(QStringLiteral("\\auto\\automatic_icon_PB.png")));
  // Loaded once and given to all three columns.
  const QImage glow = skinPicture(QStringLiteral("\\auto\\automatic_glow_bg.bmp"));
  for (TImage* g : {Image_Glow1, Image_Glow2, Image_Glow3})
    g->setPicture(glow);
  for (TZarnelMouseImage3State* o : {ZarnelMouseImage3State_options1, ZarnelMouseImage3State_Options2, ZarnelMouseImage3State_Options3}) {
    o->setPicture_Normal(skinPicture(QStringLiteral("\\but_settings_normal.png")));
    o->setPicture_Highlight(skinPicture(QStringLiteral("\\but_settings_hover.png")));
    o->setPicture_Pressed(skinPicture(QStringLiteral("\\but_settings_normal.png")));
  }

  for (QFrame* s : {Panel_Stats_KN, Panel_Stats_AutoClean, Panel_Stats_Profile})
    setFill(s, AdvSmoothPanel_Kinetra->FillColor);

  // Colours of the skin.
  const QString skin = nogui_skinSelector::Skin_IniFile();
  // Taken from the general section, so the page background is set even for a skin that has no
  // section for this page.
  setFill(this, WindowSkinning::Skin_Color(QStringLiteral("MainPages"), QStringLiteral("BackgroundColor")));
  const QString section = QStringLiteral("AutomaticQX27");
  // A skin without this section keeps the colours set so far, for example the white column
  // headers.
  if (quib_INI::Ini_SectionExists(skin, section)) {
    auto colour = [&section](const char* key) { return WindowSkinning::Skin_Color(section, QLatin1String(key)); };
    const QColor top = colour("ShapeTop");
    const QColor down = colour("ShapeDown");
    // Searches all levels, so the lines inside the statistics boxes are found too. By the end of
    // the name, Shape_KN_Status1 and Shape_KN_Stats1 take the top colour, Shape_KN_Status2 and
    // Shape_KN_Stats2 the other.
    for (TShape* shape : findChildren<TShape*>()) {
      const QString name = shape->objectName();
      if (name.endsWith(QLatin1String("_Status1")) || name.endsWith(QLatin1String("_Stats1")))
        shape->setPenColor(top);
      else if (name.endsWith(QLatin1String("_Status2")) || name.endsWith(QLatin1String("_Stats2")))
        shape->setPenColor(down);
    }
    const QColor historyBox = colour("HistoryBox");
    for (QFrame* h : {Panel_History_KN, Panel_History_AutoClean, Panel_History_Profile})
      setFill(h, historyBox);
    const QColor statFont = colour("StatBoxFontColor");
    for (QFrame* s : {Panel_Stats_KN, Panel_Stats_AutoClean, Panel_Stats_Profile})
      WindowSkinning::Skin_LabelsColorOnPanel(s, statFont);
    const QColor historyHeader = colour("HistoryBoxHeader");
    for (QLabel* l : {Label_KN_HistoryHeader, Label_AutoClean_HistoryHeader, Label_Profile_HistoryHeader})
      setFontColor(l, historyHeader);
    const QColor listFont = colour("HistoryBoxFontColor");
    for (THTMLabel* l : {HTMLabel_History_KN, HTMLabel_History_AutoClean, HTMLabel_History_Profile})
      l->setFontColor(listFont);
    // A missing key reads as -1: no margin then.
    HistoryBox_Right = qMax(0, quib_INI::Ini_ReadInteger(skin, section, QStringLiteral("HistoryBox_Right")));
    const QColor headerFont = colour("HeaderFontColor");
    for (QLabel* h : {Label_HEADER_KN, Label_HEADER_AutoClean, Label_HEADER_Profile})
      setFontColor(h, headerFont);
    const QColor dashboard = colour("DashboardColor");
    // Both fill colours get the same value, which leaves no gradient. The update asks Qt to draw
    // the panel again with them.
    for (TAdvSmoothPanel* c : {AdvSmoothPanel_Kinetra, AdvSmoothPanel_AutoClean, AdvSmoothPanel_Profile}) {
      c->FillColor = dashboard;
      c->FillColorTo = dashboard;
      c->update();
    }
    for (QFrame* s : {Panel_Stats_KN, Panel_Stats_AutoClean, Panel_Stats_Profile})
      setFill(s, dashboard);
  }
  // Read after the skin's colours are in place, so the statistics headings match the status
  // captions as finally shown. It must also stay behind the pass that colours all labels on the
  // statistics boxes, which would otherwise win.
  const QColor descColour = Label_StatusDesc1->palette().color(QPalette::WindowText);
  for (QLabel* l : {Label_StatDESC1, Label_StatDESC2, Label_StatDESC3})
    setFontColor(l, descColour);

  // Registered after the translation, because the header texts become the titles of the tips.
  TToolTips& tips = TToolTips::Instance();
  tips.AddToList(Image_Info1, Label_HEADER_KN->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_KN);
  tips.AddToList(Image_Info2, Label_HEADER_AutoClean->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_AUTOCLEAN);
  tips.AddToList(Image_Info3, Label_HEADER_Profile->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_PROFILE);
  for (TZarnelMouseImage3State* o : {ZarnelMouseImage3State_options1, ZarnelMouseImage3State_Options2, ZarnelMouseImage3State_Options3})
    tips.AddToList(o, ProjectMessages::MESSAGE_OPTIONS, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_OPTIONS);
  // The explanations reach the keyboard too: Tab stops at each (i), Enter or Space shows its
  // text, and screen readers read the text as the picture's description.
  const std::tuple<TImage*, QLabel*, QString> explained[] = {
      {Image_Info1, Label_HEADER_KN, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_KN},
      {Image_Info2, Label_HEADER_AutoClean, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_AUTOCLEAN},
      {Image_Info3, Label_HEADER_Profile, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_PROFILE}};
  for (const auto& [info, header, text] : explained) {
    QuibAccessibility::SetLabelledBy(info, header);
    info->setAccessibleDescription(QuibAccessibility::PlainText(text));
    // The text is captured by copy, since the table it comes from ends with this method while the
    // click handler lives on.
    info->OnClick = [text](QObject*) { showInfoBox(text); };
  }

  // The layout has to come first: the history painters work out from the list's height how many
  // lines fit.
  FormResize();
  // Called directly so the page does not open empty and wait for the first interval.
  QuibThreadTimer_KinetraUpdatesTimer();
  QuibThreadTimer_KinetraUpdates->setEnabled(true);
  // The tick paints only when something differs from the values held. If the first answer equals
  // them, nothing has been drawn yet, so status and counters are painted here in any case. This
  // also shows a profile number the tick took from the registry.
  Paint_Status(LastKinetraStatus);
  Paint_Stats(LastKinetraStats);
  Paint_Protocol_KN();
  Paint_Protocol_AC();
  Paint_Protocol_PB();
  QuibThreadTimer_KinetraUpdates->setEnabled(true);
}

void TForm_MainNavi_Automatic2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Lays out everything from the page size, with sizes clamped at zero for very small windows.
// Example at 888 x 800: the columns are 280 wide and 752 high and start at 16, 304 and 592. The
// inner width is 272, which the examples below use.
void TForm_MainNavi_Automatic2::FormResize() {
  const int top = 16;
  const int columnHeight = qMax(0, height() - top - 32);
  // The 48 is the two outer margins of 16 and the two gaps of 8. For 888 this gives 840 / 3 = 280,
  // and the last column ends at 872, 16 before the edge.
  const int columnWidth = qMax(0, int(std::lround((width() - 48) / 3.0)));
  // With 48 pixels taken off above and below, the statistics appear from a page height of 829; at
  // 800 they stay hidden and the history moves up.
  const bool showStats = columnHeight > 780;
  int left = 16;
  for (TAdvSmoothPanel* c : {AdvSmoothPanel_Kinetra, AdvSmoothPanel_AutoClean, AdvSmoothPanel_Profile}) {
    c->setGeometry(left, top, columnWidth, columnHeight);
    left += columnWidth + 8;
  }
  // The box's shadow takes a few pixels at its right and bottom edges.
  const int inner = columnWidth - 8;
  for (TAdvSmoothPanel* c : {AdvSmoothPanel_Kinetra, AdvSmoothPanel_AutoClean, AdvSmoothPanel_Profile}) {
    // Settings buttons go to the top right: x = 272 - 12 - 40 = 220. Row controls are centred in a
    // 52 x 26 field at x = 272 - 16 - 52 = 204, so a switch stands at 204, while a 20 x 20 profile
    // button stands at 220 and 3 pixels below its row top.
    for (TZarnelMouseImage3State* o : c->findChildren<TZarnelMouseImage3State*>(Qt::FindDirectChildrenOnly)) {
      if (o->objectName().contains(QLatin1String("ptions"))) {
        o->move(inner - 12 - o->width(), 10);
        if (QWidget* plate = c->findChild<QWidget*>(o->objectName() + QStringLiteral("_Plate")))
          plate->move(o->pos());
      }
      else if (o->property("rowTop").isValid())
        o->move(inner - 16 - 52 + (52 - o->width()) / 2, o->property("rowTop").toInt() + (26 - o->height()) / 2);
    }
    // Left of the settings button: 272 - 12 - 40 - 30 = 190.
    for (TImage* i : {Image_Info1, Image_Info2, Image_Info3})
      if (i->parentWidget() == c)
        i->move(inner - 12 - 40 - 30, 11);
    // The lines start at 16 and keep the same 16 at the right, so they are 240 wide here. Direct
    // children only: the lines inside the statistics boxes are sized further down.
    for (TShape* shape : c->findChildren<TShape*>(Qt::FindDirectChildrenOnly))
      shape->resize(qMax(0, inner - 32), 1);
    // A caption or header ends before the switch or button on its row, however narrow the column.
    const auto buttons = c->findChildren<TZarnelMouseImage3State*>(Qt::FindDirectChildrenOnly);
    for (QLabel* l : c->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      // Remembers the width the label was built with. Without it, a label narrowed once would
      // start from the narrow width on the next pass and never grow back.
      if (!l->property("designWidth").isValid())
        l->setProperty("designWidth", l->width());
      int w = l->property("designWidth").toInt();
      // Considers only buttons that start to the right of the label and overlap it in height. A
      // row caption at x = 48 with a switch at 204 gets at most 204 - 4 - 48 = 152 of its 160
      // pixels.
      for (const TZarnelMouseImage3State* b : buttons)
        if (b->x() > l->x() && b->y() < l->y() + l->height() && l->y() < b->y() + b->height())
          w = qMin(w, b->x() - 4 - l->x());
      l->resize(qMax(0, w), l->height());
    }
    // The column's name ends before its info button; a long name takes a smaller font rather than being cut.
    for (QLabel* h : {Label_HEADER_KN, Label_HEADER_AutoClean, Label_HEADER_Profile}) {
      if (h->parentWidget() != c)
        continue;
      // Narrows the header further, from the width the loop above allowed: with the info picture
      // at 190 and the header at 16, 170 pixels remain.
      for (TImage* i : {Image_Info1, Image_Info2, Image_Info3})
        if (i->parentWidget() == c)
          h->resize(qMax(0, qMin(h->width(), i->x() - 4 - h->x())), h->height());
      QFont f = h->font();
      // Starts at 14 points on each layout, so the font grows again when the column widens. If not
      // even 10 points fit, the loop ends at 10 and the text is cut.
      for (int pt = 14; pt >= 10; --pt) {
        f.setPointSize(pt);
        if (QFontMetrics(f).horizontalAdvance(h->text()) <= h->width())
          break;
      }
      h->setFont(f);
    }
    // No button shares a row with these labels, so they use the column's full width instead of
    // their built width: 272 - 86 - 8 = 178.
    for (QLabel* l : {Label_StatusDesc1, Label_StatusDesc2, Label_StatusDesc3, Label_Status_KN, Label_Status_AutoClean,
                      Label_Status_Profile})
      if (l->parentWidget() == c)
        l->resize(qMax(0, inner - l->x() - 8), l->height());
  }
  const struct { QFrame* stats; QFrame* history; THTMLabel* list; } parts[3] = {
      {Panel_Stats_KN, Panel_History_KN, HTMLabel_History_KN},
      {Panel_Stats_AutoClean, Panel_History_AutoClean, HTMLabel_History_AutoClean},
      {Panel_Stats_Profile, Panel_History_Profile, HTMLabel_History_Profile}};
  for (const auto& p : parts) {
    p.stats->setVisible(showStats);
    // Set even while the box is hidden, since its position and height are read below when it is
    // shown.
    p.stats->setGeometry(8, kUpperHeight, qMax(0, inner - 16), kStatsHeight);
    for (TShape* shape : p.stats->findChildren<TShape*>(Qt::FindDirectChildrenOnly))
      shape->resize(qMax(0, p.stats->width() - 16), 1);
    // Finds the counter values by their alignment. In a box 256 wide, a value 100 wide moves to
    // 256 - 8 - 100 = 148.
    for (QLabel* l : p.stats->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->alignment() & Qt::AlignRight)
        l->move(p.stats->width() - 8 - l->width(), l->y());
    // Below the statistics (top margin 0), or where they would stand (top margin 236).
    const int historyTop = showStats ? p.stats->y() + p.stats->height() : kUpperHeight;
    // The skin can ask for extra room at the right. Without it the box is 272 - 8 = 264 wide.
    const int historyWidth = qMax(0, inner - 8 - HistoryBox_Right);
    // Takes the height left in the column, less 12 at the bottom: without statistics 752 - 12 -
    // 236 = 504, with them 104 less.
    p.history->setGeometry(8, historyTop, historyWidth, qMax(0, columnHeight - 12 - historyTop));
    // Reads the box's new height, so it must follow the line above. The list starts below the
    // heading and is 504 - 44 = 460 high in the example.
    p.list->setGeometry(12, 38, qMax(0, historyWidth - 20), qMax(0, p.history->height() - 44));
    // The heading keeps to the box, however narrow the window.
    for (QLabel* l : {Label_KN_HistoryHeader, Label_AutoClean_HistoryHeader, Label_Profile_HistoryHeader})
      if (l->parentWidget() == p.history)
        l->resize(qMax(0, historyWidth - l->x() - 8), l->height());
  }
  // The columns are siblings of the grip and would cover it where they meet.
  if (Image_SizeGrip)
    Image_SizeGrip->raise();
}

// One update: status, then counters, then the three histories. It does nothing once the program is
// closing. It also runs inside pumpMessages, so it can come in the middle of a click handler.
void TForm_MainNavi_Automatic2::QuibThreadTimer_KinetraUpdatesTimer() {
  if (global::AppClosing)
    return;
  // Zeroed as raw memory because the whole structure is compared by bytes below; leftover bytes
  // would look like a change and cause a repaint.
  TKinetra3Status status;
  std::memset(&status, 0, sizeof status);
  // When the service does not answer, the last stored status is tried. A stored value whose size
  // differs from the structure is ignored.
  if (!IPCClient::GetStatus(status)) {
    TKinetra3Status stored;
    if (quib_REG::Reg_ReadBinaryTo(HKLM, global::ProductKey + QStringLiteral("\\Options\\Kinetra3"), QStringLiteral("KN3status"),
                                   int(sizeof stored), &stored) == int(sizeof stored)) {
      LastKinetraStatus.dw_Active_Profile = stored.dw_Active_Profile;
      std::memset(&status, 0, sizeof status);
      // Only the profile number is taken from the stored copy. The other fields stay zero, so the
      // switches show as off while nothing is there to act on them.
      status.dw_Active_Profile = stored.dw_Active_Profile;
    }
  }
  // Painting reloads the pictures of all nine controls from the skin, so it is done only after a
  // change.
  if (std::memcmp(&status, &LastKinetraStatus, sizeof status) != 0) {
    LastKinetraStatus = status;
    Paint_Status(status);
  }
  TKinetra3Stats stats;
  std::memset(&stats, 0, sizeof stats);
  // Unlike the status, all stored counters are used. If the read does not give the full size, the
  // structure is cleared again, so a partial read cannot show up as numbers.
  if (!IPCClient::GetStats(stats)) {
    if (quib_REG::Reg_ReadBinaryTo(HKLM, global::ProductKey + QStringLiteral("\\Stats\\Kinetra3"), QStringLiteral("KN3Stats"),
                                   int(sizeof stats), &stats) != int(sizeof stats))
      std::memset(&stats, 0, sizeof stats);
  }
  if (std::memcmp(&stats, &LastKinetraStats, sizeof stats) != 0) {
    LastKinetraStats = stats;
    Paint_Stats(stats);
  }
  // Called on each tick; whether a list gets new text is decided in paintRing.
  Paint_Protocol_KN();
  Paint_Protocol_AC();
  Paint_Protocol_PB();
}

// HelpContext remembers which of the two pictures is loaded, so repeated calls with the same state
// do not load it again. A null picture is the exception: it is tried again on each call.
void TForm_MainNavi_Automatic2::setStatusIcon(TImage* icon, bool active, const QString& baseName) {
  const int want = active ? 1 : 0;
  if (icon->HelpContext == want && !icon->Picture().isNull())
    return;
  icon->HelpContext = want;
  icon->setPicture(skinPicture(QStringLiteral("\\auto\\") + baseName + (active ? QStringLiteral("_active.png") : QStringLiteral(".png"))));
}

// Brings switches, profile buttons, state texts and icons in line with one status. A switch counts
// as on only for the value 1. The profile numbers 0 to 3 select one button each, and a number
// above that selects none.
void TForm_MainNavi_Automatic2::Paint_Status(const TKinetra3Status& s) {
  SetSwitchImage(ZarnelMouseImage3State_KN_Boost, s.dw_Active_Kinetra == 1);
  SetSwitchImage(ZarnelMouseImage3State_KN_Rules, s.dw_Active_Rules == 1);
  SetSwitchImage(ZarnelMouseImage3State_AutoClean_Temp, s.dw_Active_AutoClean_Temp == 1);
  SetSwitchImage(ZarnelMouseImage3State_AutoClean_Browser, s.dw_Active_AutoClean_Browser == 1);
  SetSwitchImage(ZarnelMouseImage3State_AutoClean_Custom, s.dw_Active_CustomClean == 1);
  SetRadioImage(ZarnelMouseImage3State_Radio_Off, s.dw_Active_Profile == 0);
  SetRadioImage(ZarnelMouseImage3State_Radio_Gaming, s.dw_Active_Profile == 1);
  SetRadioImage(ZarnelMouseImage3State_Radio_Office, s.dw_Active_Profile == 2);
  SetRadioImage(ZarnelMouseImage3State_Radio_Custom, s.dw_Active_Profile == 3);

  // Counts the switches that are on: 0 is inactive, 1 partly active, 2 active.
  const int kn = (s.dw_Active_Kinetra == 1) + (s.dw_Active_Rules == 1);
  Label_Status_KN->setText(kn == 0   ? ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE
                           : kn == 1 ? ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE_PARTIAL
                                     : ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE);
  setStatusIcon(Image_Status_KN, kn > 0, QStringLiteral("automatic_icon_KN"));

  // The same count over three switches, so both 1 and 2 mean partly active.
  const int ac = (s.dw_Active_AutoClean_Temp == 1) + (s.dw_Active_AutoClean_Browser == 1) + (s.dw_Active_CustomClean == 1);
  Label_Status_AutoClean->setText(ac == 0   ? ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE
                                  : ac < 3 ? ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE_PARTIAL
                                           : ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE);
  setStatusIcon(Image_Status_AutoClean, ac > 0, QStringLiteral("automatic_icon_AC"));

  // During a profile change the label shows the waiting text. A tick that runs while events are
  // pumped would otherwise replace it.
  if (PB_CHANGING_PROFILE_NOW)
    return;
  // This check writes its own text into all three state labels, so it has to come after the two
  // texts set above.
  if (serviceProgramMissing())
    return;
  Label_Status_Profile->setText(s.dw_Active_Profile != 0 ? ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE
                                                         : ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE);
  setStatusIcon(Image_Status_Profile, s.dw_Active_Profile != 0, QStringLiteral("automatic_icon_PB"));
}

// More than a test: it also sets the state texts and tooltips to the reason when the service
// program is not there. When it is present, only the tooltips are cleared, and Paint_Status
// supplies the texts.
bool TForm_MainNavi_Automatic2::serviceProgramMissing() {
  const bool missing = !Kinetra_Interface::ServiceProgramPresent();
  for (QLabel* l : {Label_Status_KN, Label_Status_AutoClean, Label_Status_Profile}) {
    if (missing)
      l->setText(ProjectMessages::MESSAGE_AUTOPAGE_STATUS_UNAVAILABLE);
    l->setToolTip(missing ? Kinetra_Interface::ServiceProgramMissingText() : QString());
  }
  for (QLabel* l : {Label_StatusDesc1, Label_StatusDesc2, Label_StatusDesc3})
    l->setToolTip(missing ? Kinetra_Interface::ServiceProgramMissingText() : QString());
  return missing;
}

// Returns true when the click has to be dropped, after telling the user why. Callers put it last
// in their conditions, so the box does not appear for a click that is ignored anyway.
bool TForm_MainNavi_Automatic2::refusedWithoutServiceProgram() {
  if (!serviceProgramMissing())
    return false;
  MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Kinetra_Interface::ServiceProgramMissingText());
  return true;
}

void TForm_MainNavi_Automatic2::Paint_Stats(const TKinetra3Stats& s) {
  Label_Stats_KN_Boosted->setText(QString::number(s.dw_Stats_KN_Boosted));
  Label_Stats_Rules_Applied->setText(QString::number(s.dw_Stats_Rules_Applied));
  Label_Stats_Procs_Terminated->setText(QString::number(s.dw_Stats_Rules_ProcsTerminated));
  Label_Stats_AutoClean_Started->setText(QString::number(s.dw_Stats_AutoClean_Started));
  Label_Stats_AutoClean_ObjsDeleted->setText(QString::number(s.dw_Stats_AutoClean_ObjsDeleted));
  // Zero bytes are shown as a dash, the same text the label starts with; other values are
  // formatted as a size.
  Label_Stats_AutoClean_Bytes->setText(
      s.u64_Stats_AutoClean_Bytes == 0
          ? QStringLiteral("-")
          : ShownText::Bytes(qint64(s.u64_Stats_AutoClean_Bytes)));
  Label_Stats_Profile_Changed->setText(QString::number(s.dw_Stats_Profile_Changed));
  Label_Stats_Profile_ProcsChanged->setText(QString::number(s.dw_Stats_Profile_ProcsChanged));
  Label_Stats_Profile_ServicesChanged->setText(QString::number(s.dw_Stats_Profile_ServicesChanged));
}

namespace {

// Shared by the three histories. The caller's two numbers carry what the last walk remembered from
// one tick to the next, so each history needs a pair of its own.
void paintRing(nogui_KinetraProtocol::Ring ring, THTMLabel* list, std::int32_t& last, std::int32_t& lines) {
  nogui_KinetraProtocol::Remembered remembered{last, lines};
  QString text;
  // Passes on how many lines fit, at 14 pixels each: a list 460 high gives 32. The list is set
  // only when the walk reports true, which leaves the shown text alone on the other ticks.
  if (nogui_KinetraProtocol::Walk(ring, nogui_KinetraProtocol::RegistrySource(ring), list->height() / 14, remembered,
                                  &text))
    list->setHTMLText(text);
  // Copied back whether or not the list was set, so the next call starts from the latest values.
  last = remembered.last;
  lines = remembered.lines;
}

} // namespace

void TForm_MainNavi_Automatic2::Paint_Protocol_KN() {
  paintRing(nogui_KinetraProtocol::Ring::KN, HTMLabel_History_KN, Protocol_KN_Last, Protocol_KN_LastHeight);
}
void TForm_MainNavi_Automatic2::Paint_Protocol_AC() {
  paintRing(nogui_KinetraProtocol::Ring::AC, HTMLabel_History_AutoClean, Protocol_AC_Last, Protocol_AC_LastHeight);
}
void TForm_MainNavi_Automatic2::Paint_Protocol_PB() {
  paintRing(nogui_KinetraProtocol::Ring::PB, HTMLabel_History_Profile, Protocol_PB_Last, Protocol_PB_LastHeight);
}

// With true it shows the waiting text and has it painted at once. With false it writes nothing and
// only lets events run, so callers clear PB_CHANGING_PROFILE_NOW beforehand; a Paint_Status in
// those events may then write the real state.
void TForm_MainNavi_Automatic2::Paint_PB_Waiting(bool waiting) {
  if (waiting)
    Label_Status_Profile->setText(ProjectMessages::MESSAGE_PLEASEWAIT);
  pumpMessages();
}

// HelpContext is set along with the pictures and is what switchClick later reads to decide between
// switching on and off. Hover and pressed share one picture.
void TForm_MainNavi_Automatic2::SetSwitchImage(TZarnelMouseImage3State* control, bool on) {
  const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
  control->setPicture_Highlight(skinPicture(QStringLiteral("\\switch_") + state + QStringLiteral("_hover.png")));
  control->setPicture_Pressed(skinPicture(QStringLiteral("\\switch_") + state + QStringLiteral("_hover.png")));
  control->HelpContext = on ? 1 : 0;
  control->setPicture_Normal(skinPicture(QStringLiteral("\\switch_") + state + QStringLiteral("_normal.png")));
}

// Here the pressed picture is that of the opposite state: an active button shows the normal one,
// an inactive button the active one. HelpContext 1 makes the click handlers ignore the profile
// already chosen.
void TForm_MainNavi_Automatic2::SetRadioImage(TZarnelMouseImage3State* control, bool on) {
  if (on) {
    control->setPicture_Highlight(skinPicture(QStringLiteral("\\auto\\radio_button_active_hover.png")));
    control->setPicture_Pressed(skinPicture(QStringLiteral("\\auto\\radio_button_normal.png")));
    control->HelpContext = 1;
    control->setPicture_Normal(skinPicture(QStringLiteral("\\auto\\radio_button_active.png")));
  } else {
    control->setPicture_Highlight(skinPicture(QStringLiteral("\\auto\\radio_button_hover.png")));
    control->setPicture_Pressed(skinPicture(QStringLiteral("\\auto\\radio_button_active.png")));
    control->HelpContext = 0;
    control->setPicture_Normal(skinPicture(QStringLiteral("\\auto\\radio_button_normal.png")));
  }
}

// Covers the five switches and four profile buttons. The settings buttons and the info pictures
// are not in the list and stay usable.
void TForm_MainNavi_Automatic2::SetControlsEnabled(bool enabled) {
  for (TZarnelMouseImage3State* c :
       {ZarnelMouseImage3State_KN_Boost, ZarnelMouseImage3State_KN_Rules, ZarnelMouseImage3State_AutoClean_Temp,
        ZarnelMouseImage3State_AutoClean_Browser, ZarnelMouseImage3State_AutoClean_Custom, ZarnelMouseImage3State_Radio_Off,
        ZarnelMouseImage3State_Radio_Gaming, ZarnelMouseImage3State_Radio_Office, ZarnelMouseImage3State_Radio_Custom}) {
    c->setEnabled(enabled);
    c->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

// Returns true at once when background tuning is already active. Otherwise the waiting text is set
// and painted before the start call, since the page cannot repaint while that call runs. The
// labels are not restored here; that is left to Paint_Status.
bool TForm_MainNavi_Automatic2::Activate_if_needed() {
  if (Kinetra_Interface::IsActive())
    return true;
  ZarnelMouseImage3State_KN_Boost->setEnabled(false);
  ZarnelMouseImage3State_KN_Rules->setEnabled(false);
  for (QLabel* l : {Label_Status_KN, Label_Status_AutoClean, Label_Status_Profile})
    l->setText(ProjectMessages::MESSAGE_PLEASEWAIT);
  pumpMessages();
  QString error;
  const bool ok = Kinetra_Interface::StartBackgroundTuning(error, true, true, true);
  ZarnelMouseImage3State_KN_Boost->setEnabled(true);
  ZarnelMouseImage3State_KN_Rules->setEnabled(true);
  pumpMessages();
  return ok;
}

// Stops background tuning when the given status has none of the five switches on; a chosen profile
// does not count. It uses the caller's copy and does not ask the service again. False can mean
// that a switch is still on or that the stop failed, and an error text goes to the debug output
// only.
bool TForm_MainNavi_Automatic2::Deactivate_if_needed(const TKinetra3Status& s) {
  if (s.dw_Active_Kinetra == 1 || s.dw_Active_Rules == 1 || s.dw_Active_AutoClean_Temp == 1 ||
      s.dw_Active_AutoClean_Browser == 1 || s.dw_Active_CustomClean == 1)
    return false;
  SetControlsEnabled(false);
  QString error;
  const bool ok = Kinetra_Interface::StopBackgroundTuning(error);
  SetControlsEnabled(true);
  if (!error.isEmpty())
    qDebug().noquote() << QStringLiteral("***Deactivate_if_needed failed. Error=") + error;
  return ok;
}

// Tests whether the service is running, where Activate_if_needed tests for active tuning, and
// starts it with other arguments. It reports no result, so the callers carry on in either case.
void TForm_MainNavi_Automatic2::Start_Service_if_needed() {
  if (quib_services::Service_IsRunning(Kinetra_Interface::ServiceName))
    return;
  ZarnelMouseImage3State_KN_Boost->setEnabled(false);
  ZarnelMouseImage3State_KN_Rules->setEnabled(false);
  for (QLabel* l : {Label_Status_KN, Label_Status_AutoClean, Label_Status_Profile})
    l->setText(ProjectMessages::MESSAGE_PLEASEWAIT);
  pumpMessages();
  QString error;
  Kinetra_Interface::StartBackgroundTuning(error, true, false, false);
  ZarnelMouseImage3State_KN_Boost->setEnabled(true);
  ZarnelMouseImage3State_KN_Rules->setEnabled(true);
  pumpMessages();
}

// Common path of the five switches; the member pointer names the status field a switch stands for.
// Example: if temporary files is the only switch on, a click sets its field to 0, the status is
// written, and Deactivate_if_needed then finds all five off and stops the tuning. Switching on
// leaves the field at 1, so nothing is stopped. The picture is not changed here but by a later
// tick.
void TForm_MainNavi_Automatic2::switchClick(TZarnelMouseImage3State* control, std::uint32_t TKinetra3Status::*field) {
  if (!control->isEnabled() || refusedWithoutServiceProgram())
    return;
  TKinetra3Status local;
  std::memset(&local, 0, sizeof local);
  // After a failed read there is no current status: nothing is stopped on its account.
  bool haveStatus = false;
  // Goes by the state shown on the page, not by a fresh query.
  if (control->HelpContext == 1) {
    SetControlsEnabled(false);
    if (IPCClient::GetStatus(local)) {
      haveStatus = true;
      // Only this field changes. The rest of the status was just read and goes back as it was,
      // which is why nothing is written after a failed read.
      local.*field = 0;
      IPCClient::SetStatus(local);
    }
    SetControlsEnabled(true);
  } else {
    SetControlsEnabled(false);
    // Has to come before the status is read, so that there is a service to answer. Its result is
    // not used, because the read itself shows whether there is one.
    Activate_if_needed();
    if (IPCClient::GetStatus(local)) {
      haveStatus = true;
      local.*field = 1;
      IPCClient::SetStatus(local);
    }
    SetControlsEnabled(true);
  }
  if (haveStatus)
    Deactivate_if_needed(local);
}

void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_KN_BoostClick() {
  switchClick(ZarnelMouseImage3State_KN_Boost, &TKinetra3Status::dw_Active_Kinetra);
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_KN_RulesClick() {
  switchClick(ZarnelMouseImage3State_KN_Rules, &TKinetra3Status::dw_Active_Rules);
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_AutoClean_TempClick() {
  switchClick(ZarnelMouseImage3State_AutoClean_Temp, &TKinetra3Status::dw_Active_AutoClean_Temp);
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_AutoClean_BrowserClick() {
  switchClick(ZarnelMouseImage3State_AutoClean_Browser, &TKinetra3Status::dw_Active_AutoClean_Browser);
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_AutoClean_CustomClick() {
  if (!ZarnelMouseImage3State_AutoClean_Custom->isEnabled() || refusedWithoutServiceProgram())
    return;
  // Checked only when switching on, as switching off needs no filters. The conditions at the top
  // repeat those of switchClick, so that a refused click does not get as far as this message.
  if (ZarnelMouseImage3State_AutoClean_Custom->HelpContext == 0) {
    const QString list = nogui_ProfileBooster::ChooseProfileFile(
        quib_apptools2::AppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"),
        quib_apptools2::AppFolder + QStringLiteral("\\data\\KN3_CustomClean_default.ini"));
    // An empty path skips the count and goes on to the switch. With a path, zero checked filters
    // ends the click with an explanation.
    if (!list.isEmpty() && nogui_ProfileBooster::CountCheckedFilters(list) == 0) {
      showInfoBox(ProjectMessages::MESSAGE_KN3_CUSTOMCLEAN_NO_FILTERS + u' ' +
                  ProjectMessages::MESSAGE_KN3_CUSTOMCLEAN_NO_FILTERS_ADD_MAINEXE);
      return;
    }
  }
  switchClick(ZarnelMouseImage3State_AutoClean_Custom, &TKinetra3Status::dw_Active_CustomClean);
}

// Applies profile 1, 2 or 3 from its entry list. Clicks are ignored while the buttons are
// disabled, while another change is running, and on the profile already active, which has a
// HelpContext other than 0.
void TForm_MainNavi_Automatic2::profileClick(TZarnelMouseImage3State* control, std::uint32_t profile,
                                             const QString& fileName) {
  if (!control->isEnabled() || PB_CHANGING_PROFILE_NOW || control->HelpContext != 0 || refusedWithoutServiceProgram())
    return;
  const QString file = quib_apptools2::AppFolder + QStringLiteral("\\data\\") + fileName + QStringLiteral(".ini");
  const QString defaultFile = quib_apptools2::AppFolder + QStringLiteral("\\data\\") + fileName + QStringLiteral("_default.ini");
  // Checked before anything is started or disabled, so a profile without active entries leaves the
  // page as it was. The custom profile gets its own explanation; the others use the main window's
  // message when that window exists, and a message box when not.
  if (!nogui_ProfileBooster::ProfileBooster_HasActiveEntries(file, defaultFile)) {
    if (profile == 3) {
      showInfoBox(ProjectMessages::MESSAGE_KN3_CUSTOMPROFILE_NO_FILTERS + u' ' +
                  ProjectMessages::MESSAGE_KN3_CUSTOMPROFILE_NO_FILTERS_ADD_MAINEXE);
    } else if (Form_QX7) {
      Form_QX7->Show_Info(ProjectMessages::MESSAGE_KN3_PB_ZERO_CHECKED);
    } else {
      showInfoBox(ProjectMessages::MESSAGE_KN3_PB_ZERO_CHECKED);
    }
    return;
  }
  SetControlsEnabled(false);
  Start_Service_if_needed();
  // Set before the waiting text is shown: that call pumps events, and a tick among them would
  // otherwise write the old state over the text.
  PB_CHANGING_PROFILE_NOW = true;
  Paint_PB_Waiting(true);
  std::uint32_t procs = 0;
  std::uint32_t services = 0;
  // The controls stay disabled and the flag stays set throughout, so a click arriving meanwhile
  // cannot start a second change.
  nogui_ProfileBooster::ProfileBooster_Apply(profile, file, defaultFile, procs, services);
  PB_CHANGING_PROFILE_NOW = false;
  Paint_PB_Waiting(false);
  SetControlsEnabled(true);
}

// Returns to the standard state. It has the same guards and the same waiting steps as profileClick
// but no entry list: it restores the services, adds a history entry with the number restored, and
// then clears the profile in the status itself.
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Radio_OffClick() {
  TZarnelMouseImage3State* control = ZarnelMouseImage3State_Radio_Off;
  if (!control->isEnabled() || PB_CHANGING_PROFILE_NOW || control->HelpContext != 0 || refusedWithoutServiceProgram())
    return;
  SetControlsEnabled(false);
  Start_Service_if_needed();
  PB_CHANGING_PROFILE_NOW = true;
  Paint_PB_Waiting(true);
  std::uint32_t restored = 0;
  nogui_ProfileBooster::ProfileBooster_RestoreServices(restored);
  nogui_ProfileBooster::PB_Protocol_Add(nogui_ProfileBooster::ProtocolLimit(), 0, 0, restored);
  TKinetra3Status status{};
  // Reads first and changes the profile field alone, so the switches keep their values. Without an
  // answer from the service, nothing is written.
  if (IPCClient::GetStatus(status)) {
    status.dw_Active_Profile = 0;
    IPCClient::SetStatus(status);
  }
  PB_CHANGING_PROFILE_NOW = false;
  Paint_PB_Waiting(false);
  SetControlsEnabled(true);
}

// The numbers 1 to 3 are the ones Paint_Status compares to light a button. The names become two
// paths, here data\PB_Game.ini and data\PB_Game_default.ini.
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Radio_GamingClick() {
  profileClick(ZarnelMouseImage3State_Radio_Gaming, 1, QStringLiteral("PB_Game"));
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Radio_OfficeClick() {
  profileClick(ZarnelMouseImage3State_Radio_Office, 2, QStringLiteral("PB_Office"));
}
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Radio_CustomClick() {
  profileClick(ZarnelMouseImage3State_Radio_Custom, 3, QStringLiteral("PB_Custom"));
}

void TForm_MainNavi_Automatic2::optionsClick(const QString& argument) {
  // Without the service program there is nothing to start; the tray program still opens, or
  // the system says why it cannot.
  if (!serviceProgramMissing())
    Start_Service_if_needed();
  // Start_Service_if_needed may have left the waiting text in the state labels, and the tick would
  // not repaint an unchanged status, so the last known one is painted again here.
  Paint_Status(LastKinetraStatus);
  try {
    quib_apptools2::Shell_Open(this, quib_apptools2::AppFolder + QStringLiteral("\\Kinetra3.exe"), argument);
  } catch (const quib_apptools2::ESystemError& e) {
    // The system's reason is what the user sees when the tray program is missing.
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, e.shown());
  }
}

// The three buttons open the same program and differ only in the argument passed to it.
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_options1Click() { optionsClick(QStringLiteral("-OPTIONS_KN")); }
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Options2Click() { optionsClick(QStringLiteral("-OPTIONS_AC")); }
void TForm_MainNavi_Automatic2::ZarnelMouseImage3State_Options3Click() { optionsClick(QStringLiteral("-OPTIONS_PB")); }
