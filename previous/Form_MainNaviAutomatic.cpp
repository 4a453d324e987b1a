/*
 * Builds and runs a page with three background features, each a tile with a switch, beside a
 * history list and a row of totals. The constructor creates the controls, FormCreate applies the
 * skin and starts a one-second timer, and each tick reads statistics, protocol file and service
 * state and repaints what no longer matches. The ON or OFF keyword stored on a switch records what
 * the page shows; clicks and ticks compare it with the service. The page can be destroyed during
 * calls to the service or to dialogs, so the longer methods watch themselves through a QPointer
 * and return once it is null.
 */
#include "previous/Form_MainNaviAutomatic.h"

#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/MachinePictures.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/MachineFiles.h"
#include "platform/ProcessLookup.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "previous/Kinetra_Options.h"
#include "previous/Ludrix_FirstActivation.h"
#include "previous/Ludrix_Interface.h"
#include "shell/FormQX7.h"
#include "shell/Kinetra_Interface.h"
#include "foundation/ModulePages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <cstring>
#include <sys/stat.h>

namespace PM = ProjectMessages;

// A line in its pen colour across the control.
class TShape26 : public QWidget {
public:
  explicit TShape26(QWidget* parent) : QWidget(parent) {}
  // Used until FormCreate finds a valid Trenner colour in the skin.
  QColor Pen{0xD8, 0xDE, 0xE6};

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Pen);
    // Only the top pixel row is painted, so a height of 1 is enough for the control; width() - 1
    // is its last column.
    p.drawLine(0, 0, width() - 1, 0);
  }
};

namespace {

constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);
constexpr win::WORD SW_SHOWNORMAL = 1;
// Dynamic properties that carry page state. The keyword is ON or OFF for what a switch shows; the
// help context is 1 or 0 for whether the history buttons are enabled.
const char* const kKeyword = "HelpKeyword";
const char* const kHelpContext = "HelpContext";
constexpr int kRowHeight = 36;

QString protocolFile() { return quib_apptools2::AppFolder + QStringLiteral("\\automatic_protocol.txt"); }

bool machineFileExists(const QString& windowsPath) {
  struct stat st {};
  return platform::MachineFiles::statHost(platform::WinPath::toHost(windowsPath), &st);
}

// The object name is more than a label: the constructor and FormCreate look tiles up by it with
// findChild. The parent owns the new widget.
template <class T>
T* named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int tag = 1) {
  auto* l = named<QLabel>(parent, name);
  l->setText(text);
  FormTranslation::SetTag(l, tag);
  return l;
}

THTMLabel* htmlLabel(QWidget* parent, const char* name, int tag = 0) {
  auto* l = named<THTMLabel>(parent, name);
  FormTranslation::SetTag(l, tag);
  return l;
}

// An invalid colour leaves the widget as it is, so callers can pass on the result of a skin lookup
// without testing it.
void setFontColor(QWidget* w, const QColor& c) {
  if (!c.isValid())
    return;
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}

// Plain widgets fill with Window and item views with Base, so both are set. Without the auto-fill
// flag a child widget would let its parent show through.
void setFill(QWidget* w, const QColor& c) {
  if (!c.isValid())
    return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Handles waiting events at once, so that a changed control is painted before a slow step. Other
// handlers can run inside this call, so callers must test afterwards that the page still exists.
void pumpMessages() { QCoreApplication::processEvents(); }

// nint with halves to even.
std::uint64_t roundedDiv(std::uint64_t value, std::uint64_t divisor) {
  // Twice the remainder is compared with the divisor, which avoids fractions. With divisor 60000,
  // 330000 gives 5 and a tie, and as 5 is odd the result is 6; 390000 gives 6 and a tie, and stays
  // 6.
  std::uint64_t q = value / divisor;
  const std::uint64_t r2 = (value % divisor) * 2;
  if (r2 > divisor || (r2 == divisor && (q & 1)))
    ++q;
  return q;
}

bool word(const TKinetra2ServiceStatus& s, int index) { return s.dw_Words[index] != 0; }

QString processText(const TKinetra2HistoryEntry& e) {
  int n = 0;
  while (n < kinetra2::kProcessNameChars && e.ws_Process[n])
    ++n;
  QString text = QString::fromUtf16(e.ws_Process, n);
  const qsizetype slash = text.lastIndexOf(u'\\');
  if (slash >= 0)
    text = text.mid(slash + 1);
  return text;
}

// A zeroed or out-of-range time gives an invalid QDateTime, which HistoryRowText takes as the sign
// to leave out the time.
QDateTime entryTime(const TKinetra2SystemTime& t) {
  const QDate date(t.wYear, t.wMonth, t.wDay);
  const QTime time(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  if (!date.isValid() || !time.isValid())
    return {};
  return QDateTime(date, time);
}

// The date and time formats of the user's locale: date separator, long and short time.
struct TimeFormats {
  QString dayMonth;
  QString longTime;
  QString shortTime;
};

TimeFormats timeFormats() {
  // Day and month with the locale's date separator; times as hours, minutes (and seconds).
  const QString date = QLocale::system().dateFormat(QLocale::ShortFormat);
  // Kept if the locale's format holds letters only; otherwise the first character that is not a
  // letter replaces it. M/d/yy gives a slash, and the day still comes first, as dd/MM.
  QChar separator = u'.';
  for (const QChar c : date)
    if (!c.isLetter()) {
      separator = c;
      break;
    }
  TimeFormats f;
  f.dayMonth = QStringLiteral("dd") + separator + QStringLiteral("MM");
  f.longTime = QStringLiteral("hh:mm:ss");
  f.shortTime = QStringLiteral("hh:mm");
  return f;
}

// Rows in the tree font colour, word-wrapped into the cell.
class HistoryDelegate : public QStyledItemDelegate {
public:
  explicit HistoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  // Set by FormCreate from the skin. While it is invalid, paint uses the palette's text colour.
  QColor Font;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setPen(Font.isValid() ? Font : option.palette.color(QPalette::Text));
    p->setFont(option.font);
    p->drawText(option.rect.adjusted(4, 2, -4, -2), Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignLeft,
                index.data(Qt::DisplayRole).toString());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The same height for every row, as the tree is set to uniform row heights and does not
    // measure rows one by one.
    return QSize(option.rect.width(), kRowHeight);
  }
};

// A click on a tile's caption works as one on its switch (while the switch is shown).
class LabelClick : public QObject {
public:
  // The filter becomes a child of the label and is deleted with it, so the creator need not keep
  // the pointer.
  LabelClick(QLabel* label, std::function<void()> click) : QObject(label), m_click(std::move(click)) {
    label->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // The left button's release is swallowed here; other events go on to the label.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      m_click();
      return true;
    }
    return false;
  }

private:
  std::function<void()> m_click;
};

// The switch's off position, drawn by the switch itself: an empty switch would be a control
// showing nothing over the picture behind it.
QImage offSwitchPicture() {
  const QImage off =
      MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\switch_off.png")));
  // A picture that could not be loaded is passed on as a null image, since scaling one only makes
  // Qt print a warning.
  return off.isNull() ? off : off.scaled(52, 26, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The off position behind a switch is shown and hidden with the switch (a hidden switch is one
// whose state is changing: neither position is shown then).
class FollowVisibility : public QObject {
public:
  // The filter belongs to the leader but only points to the follower, so the follower must live as
  // long as the leader gets show and hide events. Here both are children of the same panel.
  FollowVisibility(QWidget* leader, QWidget* follower) : QObject(leader), m_follower(follower) {
    leader->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // The ToParent events come from show and hide calls on the leader itself, even while the page
    // is not on screen, so the follower is already right when the page appears.
    if (e->type() == QEvent::ShowToParent)
      m_follower->setVisible(true);
    else if (e->type() == QEvent::HideToParent)
      m_follower->setVisible(false);
    return false;
  }

private:
  QWidget* m_follower;
};

} // namespace

TForm_MainNavi_Automatic::TForm_MainNavi_Automatic(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_MainNavi_Automatic"));
  setWindowTitle(QStringLiteral("MainNavi_Automatic"));
  resize(1000, 640);

  Label_BigHeader = label(this, "Label_BigHeader", QStringLiteral("Automatik"), 0);
  Label_BigHeader->setGeometry(24, 10, 600, 40);
  QFont big = Label_BigHeader->font();
  big.setPixelSize(26);
  Label_BigHeader->setFont(big);
  Shape2 = new TShape26(this);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->setGeometry(24, 54, 952, 1);

  Panel_Content = named<QFrame>(this, "Panel_Content");
  Panel_Content->setGeometry(50, 64, 900, 430);
  Image_Background = named<TImage>(Panel_Content, "Image_Background");
  Image_Background->setGeometry(0, 0, 900, 430);

  struct Tile {
    const char* caption;
    const char* captionText;
    const char* switchName;
    const char* status;
    const char* noHistory;
    const char* noHistoryText;
  };
  // The control names in this table are looked up again with findChild after the loop, so both
  // places must change together.
  static const Tile tiles[3] = {
      {"Label_AC", "Auto-Clean", "Image_Automatik_Schalter", "HTMLabel_Status_Automatic", "HTMLabel_NoHistory_AC_QX15",
       "Räumt temporäre Dateien und Browser-Spuren im Hintergrund auf."},
      {"Label_KN", "Kinetra", "Image_Kinetra_Schalter", "HTMLabel_Status_KN", "HTMLabel_NoHistory_KN_QX15",
       "Beschleunigt Programme im Hintergrund."},
      {"Label_LX", "Ludrix", "Image_Ludrix_Schalter", "HTMLabel_Status_LX", "HTMLabel_NoHistory_LX_QX15",
       "Hält beim Spielen an, was nicht gebraucht wird."}};
  for (int i = 0; i < 3; ++i) {
    const int left = 24;
    // Tiles stand 125 pixels apart, with their tops at 40, 165 and 290; the last text line ends at
    // 390, inside the panel's 430.
    const int top = 40 + i * 125;
    QLabel* caption = label(Panel_Content, tiles[i].caption, QString::fromUtf8(tiles[i].captionText));
    caption->setGeometry(left, top, 240, 30);
    QFont f = caption->font();
    f.setPixelSize(20);
    f.setBold(true);
    caption->setFont(f);
    caption->setCursor(Qt::PointingHandCursor);
    // The off position sits behind the switch; the "on" picture covers it.
    const QByteArray offName = QByteArray(tiles[i].switchName).append("_Off");
    // Created before the switch, so that it is stacked below it. FormCreate finds it by the
    // switch's name with _Off added.
    auto* off = named<TImage>(Panel_Content, offName.constData());
    off->setGeometry(left + 300, top + 2, 52, 26);
    auto* sw = named<TImage>(Panel_Content, tiles[i].switchName);
    sw->setGeometry(left + 300, top + 2, 52, 26);
    sw->setCursor(Qt::PointingHandCursor);
    sw->setProperty(kKeyword, QStringLiteral("OFF"));
    sw->setPicture(offSwitchPicture());
    new FollowVisibility(sw, off);
    // The switch shows no text: the tile's caption names it.
    QuibAccessibility::SetLabelledBy(sw, caption);
    THTMLabel* status = htmlLabel(Panel_Content, tiles[i].status);
    status->setGeometry(left, top + 34, 540, 24);
    THTMLabel* text = htmlLabel(Panel_Content, tiles[i].noHistory, 1);
    text->setHTMLText(QString::fromUtf8(tiles[i].noHistoryText));
    text->setGeometry(left, top + 60, 540, 40);
  }
  Label_AC = Panel_Content->findChild<QLabel*>(QStringLiteral("Label_AC"));
  Label_KN = Panel_Content->findChild<QLabel*>(QStringLiteral("Label_KN"));
  Label_LX = Panel_Content->findChild<QLabel*>(QStringLiteral("Label_LX"));
  Image_Automatik_Schalter = Panel_Content->findChild<TImage*>(QStringLiteral("Image_Automatik_Schalter"));
  Image_Kinetra_Schalter = Panel_Content->findChild<TImage*>(QStringLiteral("Image_Kinetra_Schalter"));
  Image_Ludrix_Schalter = Panel_Content->findChild<TImage*>(QStringLiteral("Image_Ludrix_Schalter"));
  HTMLabel_Status_Automatic = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Status_Automatic"));
  HTMLabel_Status_KN = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Status_KN"));
  HTMLabel_Status_LX = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Status_LX"));
  HTMLabel_NoHistory_AC_QX15 = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_NoHistory_AC_QX15"));
  HTMLabel_NoHistory_KN_QX15 = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_NoHistory_KN_QX15"));
  HTMLabel_NoHistory_LX_QX15 = Panel_Content->findChild<THTMLabel*>(QStringLiteral("HTMLabel_NoHistory_LX_QX15"));

  Label_Verlauf = label(Panel_Content, "Label_Verlauf", QStringLiteral("Verlauf"));
  Label_Verlauf->setGeometry(623, 10, 200, 26);
  QFont vf = Label_Verlauf->font();
  vf.setPixelSize(16);
  vf.setBold(true);
  Label_Verlauf->setFont(vf);
  VirtualDrawTree_History = named<TVirtualTree>(Panel_Content, "VirtualDrawTree_History");
  VirtualDrawTree_History->setGeometry(600, 42, 280, 360);
  VirtualDrawTree_History->setHeaderHidden(true);
  VirtualDrawTree_History->setRootIsDecorated(false);
  VirtualDrawTree_History->setUniformRowHeights(true);
  VirtualDrawTree_History->setFrameShape(QFrame::NoFrame);
  VirtualDrawTree_History->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  VirtualDrawTree_History->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  VirtualDrawTree_History->setSelectionMode(QAbstractItemView::NoSelection);
  VirtualDrawTree_History->setFocusPolicy(Qt::NoFocus);
  // FormCreate casts the tree's delegate back to HistoryDelegate to set its colour, so no other
  // delegate type may be installed here.
  VirtualDrawTree_History->setItemDelegate(new HistoryDelegate(VirtualDrawTree_History));
  VirtualDrawTree_History->Model()->SetHeader({QString()});
  // The text is worked out whenever the view asks for it, so a row that showed only a time gains
  // its date once the day has changed, without a rebuild.
  VirtualDrawTree_History->Model()->OnGetData = [](const TVirtualNode* node, int, int role) -> QVariant {
    if (role != Qt::DisplayRole)
      return {};
    const auto* entry = node->Data<TKinetra2HistoryEntry>();
    return entry ? HistoryRowText(*entry, QDateTime::currentDateTime()) : QString();
  };
  Image_History_Empty = named<TImage>(Panel_Content, "Image_History_Empty");
  Image_History_Empty->setGeometry(708, 120, 64, 64);
  HTMLabel_History_Empty_QX15 = htmlLabel(Panel_Content, "HTMLabel_History_Empty_QX15", 1);
  HTMLabel_History_Empty_QX15->setHTMLText(QStringLiteral("Bisher wurden keine automatischen Aktionen ausgeführt."));
  HTMLabel_History_Empty_QX15->setGeometry(620, 196, 240, 60);
  Image_Clear = named<TImage>(Panel_Content, "Image_Clear");
  Image_Clear->setGeometry(806, 404, 24, 24);
  Image_Clear->setCursor(Qt::PointingHandCursor);
  Image_Export = named<TImage>(Panel_Content, "Image_Export");
  Image_Export->setGeometry(838, 404, 24, 24);
  Image_Export->setCursor(Qt::PointingHandCursor);

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  Panel_Unten->setGeometry(0, 510, 1000, 130);
  Shape1 = new TShape26(Panel_Unten);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setGeometry(24, 4, 952, 1);
  static const char* const descriptions[6] = {"Reinigung gestartet (Auto-Clean):", "Prozesse angepasst (Kinetra):",
                                              "Ludrix aktiviert:", "Objekte gelöscht:", "Insgesamt gelöscht:",
                                              "Laufzeit Automatiken insgesamt:"};
  for (int i = 0; i < 6; ++i) {
    const QByteArray value = QByteArray("QuibLabelGDIP_Stats").append(QByteArray::number(i + 1));
    const QByteArray description = QByteArray(value).append("_DESC");
    QuibLabelGDIP_Stats_DESC[i] = label(Panel_Unten, description.constData(), QString::fromUtf8(descriptions[i]));
    QuibLabelGDIP_Stats_DESC[i]->adjustSize();
    // i % 3 is the row, so descriptions 0 to 2 and 3 to 5 form two columns with the same heights:
    // 20, 48 and 76. FormResize sets the horizontal positions later.
    QuibLabelGDIP_Stats_DESC[i]->move(0, 20 + (i % 3) * 28);
    QuibLabelGDIP_Stats[i] = label(Panel_Unten, value.constData(), QStringLiteral("-"), 0);
    QuibLabelGDIP_Stats[i]->resize(200, QuibLabelGDIP_Stats_DESC[i]->height());
    QFont b = QuibLabelGDIP_Stats[i]->font();
    b.setBold(true);
    QuibLabelGDIP_Stats[i]->setFont(b);
  }

  QuibThreadTimer_KinetraUpdates = new TQuibThreadTimer(this);
  QuibThreadTimer_KinetraUpdates->setObjectName(QStringLiteral("QuibThreadTimer_KinetraUpdates"));
  QuibThreadTimer_KinetraUpdates->setInterval(1000);
  // Stays off during construction. FormCreate runs the first tick itself and enables the timer
  // afterwards.
  QuibThreadTimer_KinetraUpdates->setEnabled(false);
  QuibThreadTimer_KinetraUpdates->OnTimer = [this](QObject*) { QuibThreadTimer_KinetraUpdatesTimer(); };

  Image_Automatik_Schalter->OnClick = [this](QObject*) { Image_Automatik_Schalter2Click(); };
  Image_Kinetra_Schalter->OnClick = [this](QObject*) { Image_Kinetra_Schalter2Click(); };
  Image_Ludrix_Schalter->OnClick = [this](QObject*) { Image_Ludrix_Schalter2Click(); };
  new LabelClick(Label_AC, [this] { Image_Automatik_Schalter2Click(); });
  new LabelClick(Label_KN, [this] { Image_Kinetra_Schalter2Click(); });
  new LabelClick(Label_LX, [this] { Image_Ludrix_Schalter2Click(); });
  Image_Clear->OnClick = [this](QObject*) {
    if (Image_Clear->isEnabled())
      ZarnelMouseImage4State_ClearClick();
  };
  Image_Export->OnClick = [this](QObject*) {
    if (Image_Export->isEnabled())
      ZarnelMouseImage4State_ExportClick();
  };

  // Must come last: it uses the controls made above and ends with a full timer tick, which needs
  // the labels, switches, list and timer to exist.
  FormCreate();
}

// Stops further ticks before the controls they write to are torn down.
TForm_MainNavi_Automatic::~TForm_MainNavi_Automatic() { QuibThreadTimer_KinetraUpdates->setEnabled(false); }

void TForm_MainNavi_Automatic::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_MainNavi_Automatic"),
                        [](QWidget* parent) { return new TForm_MainNavi_Automatic(parent); });
}

// Reads from the chosen skin's folder and gives a null picture if none is set. The off position
// comes from the program's own skins folder instead, so it does not depend on the skin.
QImage TForm_MainNavi_Automatic::skinPicture(const QString& name) const {
  const QString folder = global::SkinFolder.get();
  if (folder.isEmpty())
    return {};
  return MachinePictures::Picture(platform::WinPath::toHost(folder + u'\\' + name));
}

void TForm_MainNavi_Automatic::FormCreate() {
  // Start value for the comparison in the timer: the list is first filled when the last history
  // slot carries a different index.
  Last_Kinetra_TimeIndex = 0;
  ProjectMessages::Translate_Form(this);
  // Set after Translate_Form, so that the translation pass cannot replace it.
  Label_BigHeader->setText(PM::MESSAGE_MAINMENU_AUTOMATIC);
  if (MainStripe) {
    QImage empty;
    if (MainStripe->CopyToPicture(64, empty, 25, false, 0.5f))
      Image_History_Empty->setPicture(empty);
  }
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  Image_Background->setPicture(skinPicture(QStringLiteral("bgautomatik.bmp")));
  Image_Background->setStretch(true);
  // Keeps the picture under its siblings in the panel; on top it would cover the tiles and the
  // list.
  Image_Background->lower();
  const QImage off =
      MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\switch_off.png")));
  for (TImage* sw : {Image_Automatik_Schalter, Image_Kinetra_Schalter, Image_Ludrix_Schalter})
    if (auto* o = Panel_Content->findChild<TImage*>(sw->objectName() + QStringLiteral("_Off")))
      o->setPicture(off.scaled(52, 26, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  // The buttons start disabled. The first tick, at the end of this method, enables them if the
  // protocol file exists.
  setClearEnabled(false);
  Image_Clear->setProperty(kHelpContext, 0);
  if (MainStripe) {
    QImage clear, exportPic;
    if (MainStripe->CopyToPicture(24, clear, 21, false, 1.0f))
      Image_Clear->setPicture(clear);
    if (MainStripe->CopyToPicture(24, exportPic, 51, false, 1.0f))
      Image_Export->setPicture(exportPic);
  }

  // Colours of the skin.
  const QString skin = nogui_skinSelector::Skin_IniFile();
  auto colour = [](const char* section, const char* key) {
    return WindowSkinning::Skin_Color(QLatin1String(section), QLatin1String(key));
  };
  setFontColor(Label_Verlauf, colour("AutomatikPage", "FontColor_VerlaufHeader"));
  const QColor descriptions = colour("AutomatikPage", "FontColor_Descriptions");
  for (THTMLabel* l : {HTMLabel_NoHistory_AC_QX15, HTMLabel_NoHistory_KN_QX15, HTMLabel_NoHistory_LX_QX15,
                       HTMLabel_History_Empty_QX15})
    if (descriptions.isValid())
      l->setFontColor(descriptions);
  static_cast<HistoryDelegate*>(VirtualDrawTree_History->itemDelegate())->Font = descriptions;
  for (QLabel* l : {Label_AC, Label_KN, Label_LX})
    setFontColor(l, colour("AutomatikPage", "FontColor_KachelnBig"));
  // An optional part of a skin. Without this section the header and the totals keep the colours
  // they have.
  if (quib_INI::Ini_SectionExists(skin, QStringLiteral("Optional_QX15_FontColors"))) {
    setFontColor(Label_BigHeader, colour("Optional_QX15_FontColors", "FontColor_BIGHeaders"));
    const QColor bottom = colour("Optional_QX15_FontColors", "FontColor_AutomatikPage_Unten");
    for (int i = 0; i < 6; ++i) {
      setFontColor(QuibLabelGDIP_Stats_DESC[i], bottom);
      setFontColor(QuibLabelGDIP_Stats[i], bottom);
    }
  }
  const QColor background = colour("MainPages", "BackgroundColor");
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel_Unten), static_cast<QWidget*>(Panel_Content)})
    setFill(w, background);
  if (const QColor trenner = colour("MainPages", "Trenner"); trenner.isValid()) {
    Shape2->Pen = trenner;
    Shape1->Pen = trenner;
  }
  // The tree stands on the part of the background picture under it.
  const QImage bg = Image_Background->Picture();
  if (!bg.isNull()) {
    // The picture is scaled to the panel first because it is shown stretched, and then the piece
    // under the tree is cut out in panel coordinates: 280 by 360 pixels from 600, 42. It is cut
    // only once, so moving or resizing the tree within the panel would need a new piece.
    const QImage under = bg.scaled(Panel_Content->size()).copy(VirtualDrawTree_History->geometry());
    QPalette p = VirtualDrawTree_History->palette();
    p.setBrush(QPalette::Base, QBrush(under));
    VirtualDrawTree_History->setPalette(p);
    VirtualDrawTree_History->viewport()->setAutoFillBackground(true);
  }

  TToolTips::Instance().AddToList(Image_Clear, PM::MESSAGE_AUTOMATIC_BUTTON_CLEAR, PM::MESSAGEHTML_TOOLTIPS_AUTOMATIK_DELETE);
  TToolTips::Instance().AddToList(Image_Export, PM::MESSAGE_AUTOMATIC_BUTTON_EXPORT,
                                  PM::MESSAGEHTML_TOOLTIPS_AUTOMATIK_EXPORT);

  // Text, picture and keyword of each tile are brought to a common off state first; the tick below
  // then corrects them from the service.
  Automatik_PaintStatus(false);
  Kinetra_PaintStatus(false);
  Ludrix_PaintStatus(false);
  FormResize();
  // Called directly so that the page opens with current values and does not wait a second for the
  // first tick.
  QuibThreadTimer_KinetraUpdatesTimer();
  QuibThreadTimer_KinetraUpdates->setEnabled(true);
}

void TForm_MainNavi_Automatic::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TForm_MainNavi_Automatic::FormResize() {
  const int w = width();
  Shape2->resize(qMax(0, w - 48), 1);
  // The panel keeps its size and is centred: at width 1200 its left edge is (1200 - 900) / 2 =
  // 150. In a window narrower than the panel it stays at 0.
  Panel_Content->move(qMax(0, (w - Panel_Content->width()) / 2), Panel_Content->y());
  // The strip clings to the lower edge but does not rise over the content. The content's bottom is
  // 493, so the strip starts at 501 or lower; at height 640 it starts at 640 - 130 = 510.
  Panel_Unten->setGeometry(0, qMax(Panel_Content->geometry().bottom() + 8, height() - 130), w, 130);
  Shape1->resize(qMax(0, w - 48), 1);
  const int m = w / 2;
  // Each column's descriptions share the widest one's width, so its values line up.
  for (int group = 0; group < 2; ++group) {
    int widest = 0;
    for (int i = group * 3; i < group * 3 + 3; ++i)
      widest = qMax(widest, QuibLabelGDIP_Stats_DESC[i]->sizeHint().width());
    for (int i = group * 3; i < group * 3 + 3; ++i)
      QuibLabelGDIP_Stats_DESC[i]->resize(widest, QuibLabelGDIP_Stats_DESC[i]->height());
  }
  for (int i = 0; i < 3; ++i) {
    QuibLabelGDIP_Stats_DESC[i]->move(m - 328, QuibLabelGDIP_Stats_DESC[i]->y());
    QuibLabelGDIP_Stats_DESC[i + 3]->move(m + 40, QuibLabelGDIP_Stats_DESC[i + 3]->y());
  }
  // right() is the last pixel inside, hence the + 1, and 8 is the gap. At width 1000 the columns
  // begin at 172 and 540; with a widest left description of 220 pixels the left values start at
  // 172 + 220 + 8 = 400 and get 540 - 8 - 400 = 132 pixels.
  const int left = QuibLabelGDIP_Stats_DESC[0]->geometry().right() + 1 + 8;
  const int right = QuibLabelGDIP_Stats_DESC[3]->geometry().right() + 1 + 8;
  // A left value ends before the right column's descriptions begin.
  const int leftWidth = qBound(0, QuibLabelGDIP_Stats_DESC[3]->x() - 8 - left, 200);
  for (int i = 0; i < 3; ++i) {
    QuibLabelGDIP_Stats[i]->setGeometry(left, QuibLabelGDIP_Stats_DESC[i]->y(), leftWidth, QuibLabelGDIP_Stats[i]->height());
    QuibLabelGDIP_Stats[i + 3]->move(right, QuibLabelGDIP_Stats_DESC[i + 3]->y());
  }
}

QString TForm_MainNavi_Automatic::Keyword(const QWidget* control) {
  return control->property(kKeyword).toString();
}

int TForm_MainNavi_Automatic::ClearHelpContext() const { return Image_Clear->property(kHelpContext).toInt(); }

QList<TKinetra2HistoryEntry> TForm_MainNavi_Automatic::HistoryRows() const { return m_rows; }

// switchFeature calls this with AutoClean or ProcessTuning; whatever is not AutoClean paints the
// Kinetra tile. Ludrix is painted by its own method.
void TForm_MainNavi_Automatic::paintTile(Feature feature, bool isOn) {
  if (feature == Feature::AutoClean)
    Automatik_PaintStatus(isOn);
  else
    Kinetra_PaintStatus(isOn);
}

// Changes only the display, not the service. Text, keyword and picture are set together, because
// later comparisons trust the keyword to match what is seen. Showing the switch also ends the
// changing state that switchFeature begins by hiding it. The two methods below work the same way.
void TForm_MainNavi_Automatic::Automatik_PaintStatus(bool isOn) {
  HTMLabel_Status_Automatic->setHTMLText(isOn ? PM::MESSAGEHTML_AUTOCLEAN_SHORTSTATUS_ON : PM::MESSAGEHTML_AUTOCLEAN_SHORTSTATUS_OFF);
  Image_Automatik_Schalter->setProperty(kKeyword, isOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
  Image_Automatik_Schalter->setPicture(isOn ? skinPicture(QStringLiteral("automatik_ac_on.bmp")) : offSwitchPicture());
  Image_Automatik_Schalter->setVisible(true);
  Image_Automatik_Schalter->setEnabled(true);
}

void TForm_MainNavi_Automatic::Kinetra_PaintStatus(bool isOn) {
  HTMLabel_Status_KN->setHTMLText(isOn ? PM::MESSAGE_KINETRA_QX14_SHORTSTATUS_ON : PM::MESSAGE_KINETRA_QX14_SHORTSTATUS_OFF);
  Image_Kinetra_Schalter->setProperty(kKeyword, isOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
  Image_Kinetra_Schalter->setPicture(isOn ? skinPicture(QStringLiteral("automatik_kn_on.bmp")) : offSwitchPicture());
  Image_Kinetra_Schalter->setVisible(true);
}

void TForm_MainNavi_Automatic::Ludrix_PaintStatus(bool isOn) {
  HTMLabel_Status_LX->setHTMLText(isOn ? PM::MESSAGE_LUDRIX_QX14_SHORTSTATUS_ON : PM::MESSAGE_LUDRIX_QX14_SHORTSTATUS_OFF);
  Image_Ludrix_Schalter->setProperty(kKeyword, isOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
  Image_Ludrix_Schalter->setPicture(isOn ? skinPicture(QStringLiteral("automatik_lx_on.bmp")) : offSwitchPicture());
  Image_Ludrix_Schalter->setVisible(true);
}

// The unit grows with the value: 9999 gives "9999 ms", 90000 gives 90 seconds and 300000 gives 5
// minutes. Zero is shown as never.
QString TForm_MainNavi_Automatic::RunningTimeText(std::uint64_t ms) {
  if (ms == 0)
    return PM::MESSAGE_NEVER;
  if (ms >= 300000)
    return PM::Counted(PM::MESSAGE_COUNT_MINUTES, qint64(roundedDiv(ms, 60000)));
  if (ms >= 10000)
    return PM::Counted(PM::MESSAGE_COUNT_SECONDS, qint64(roundedDiv(ms, 1000)));
  return QString::number(ms) + QStringLiteral(" ms");
}

// Picks a text by action code, fills in its placeholders and puts the time in front. A code not
// listed here gives an empty string without a time. The caller passes now, which decides between
// the short and the long form of the time.
QString TForm_MainNavi_Automatic::HistoryRowText(const TKinetra2HistoryEntry& e, const QDateTime& now) {
  QString text;
  const std::uint32_t code = e.dw_Action;
  if (code == 1) {
    switch (e.dw_Kind) {
    case 1: text = PM::MESSAGE_KINETRA2_TREE_ACTION1; break;
    case 3: text = PM::MESSAGE_KINETRA2_TREE_ACTION3; break;
    case 4: text = PM::MESSAGE_KINETRA2_TREE_ACTION4; break;
    case 5: text = PM::MESSAGE_KINETRA2_TREE_ACTION5; break;
    default: break;
    }
    // An unknown dw_Kind leaves text empty, and replacing within an empty text changes nothing, so
    // such a row stays blank.
    text.replace(QStringLiteral("%1"), processText(e));
  } else if (code == 10) {
    text = PM::MESSAGE_KINETRA2_TREE_ACTION10;
  } else if (code == 11) {
    text = PM::MESSAGE_KINETRA2_TREE_ACTION11;
  } else if (code >= 20 && code <= 26) {
    text = PM::MESSAGE_KINETRA2_TREE_ACTION20;
  } else if (code >= 30 && code <= 33) {
    text = PM::MESSAGE_KINETRA2_TREE_ACTION30;
  } else if (code == 34) {
    text = PM::MESSAGE_KINETRA2_TREE_ACTION40;
  } else if (code == 40) {
    // This text has no place for a size of its own, so one is added for the replacement below to
    // fill.
    text = PM::MESSAGEHTML_KN2_AUTOACTION_TYP_QUICKCLEAN_HEADER + QStringLiteral(" (%4)");
  }
  if (code > 19)
    text.replace(QStringLiteral("%4"), ModuleCodes::Format_Size(qint64(e.u64_Bytes)));
  if (text.isEmpty())
    return text;
  const QDateTime at = entryTime(e.st_Time);
  if (!at.isValid())
    return text;
  const TimeFormats f = timeFormats();
  const QLocale locale = QLocale::system();
  // An entry of today shows hours, minutes and seconds, as in [14:05:09]. On any other day the day
  // and month come first and the seconds are dropped.
  const QString when = at.date() == now.date()
                           ? locale.toString(at.time(), f.longTime)
                           : locale.toString(at.date(), f.dayMonth) + u' ' + locale.toString(at.time(), f.shortTime);
  return u'[' + when + QStringLiteral("] ") + text;
}

void TForm_MainNavi_Automatic::setClearEnabled(bool on) {
  Image_Clear->setEnabled(on);
  Image_Export->setEnabled(on);
  // Kept equal to the enabled state. The timer compares it with the presence of the protocol file
  // and calls this method only when the two disagree.
  Image_Clear->setProperty(kHelpContext, on ? 1 : 0);
}

// The list and the notice share one area, so one is shown exactly when the other is hidden.
void TForm_MainNavi_Automatic::showHistoryEmpty(bool empty) {
  VirtualDrawTree_History->setVisible(!empty);
  Image_History_Empty->setVisible(empty);
  HTMLabel_History_Empty_QX15->setVisible(empty);
}

void TForm_MainNavi_Automatic::rebuildHistory() {
  ++m_rebuilds;
  m_rows.clear();
  const TKinetra2StatusBlock& block = Kinetra_Options::StatusBlock();
  // Runs from the last slot to the first, so the last slot becomes the top row; the timer watches
  // that same slot for new entries. Slots with action 0 hold nothing and are skipped.
  for (int i = kinetra2::kHistorySlots - 1; i >= 0; --i)
    if (block.Entries[i].dw_Action != 0)
      m_rows.append(block.Entries[i]);
  // Painting is held back while the model is emptied and refilled, so the empty list in between is
  // not seen.
  VirtualDrawTree_History->setUpdatesEnabled(false);
  TVirtualTreeModel* model = VirtualDrawTree_History->Model();
  model->Clear();
  std::vector<std::any> data;
  // Each node receives its own copy of the entry, so the rows do not depend on the status block or
  // on m_rows afterwards.
  for (const TKinetra2HistoryEntry& e : m_rows)
    data.emplace_back(e);
  model->AddChildren(nullptr, std::move(data));
  VirtualDrawTree_History->setUpdatesEnabled(true);
}

// Replaces only the three status texts and leaves switches and keywords alone. Painting a tile
// writes its status text again, so this has to follow any painting.
void TForm_MainNavi_Automatic::showServiceMissing() {
  const QString text = Kinetra_Interface::ServiceProgramMissingText();
  for (THTMLabel* l : {HTMLabel_Status_Automatic, HTMLabel_Status_KN, HTMLabel_Status_LX})
    l->setHTMLText(text);
}

// Brings the page in line with the registry, the protocol file and the service. A tile is
// repainted only when the service and its keyword differ, so an unchanged page is not redrawn
// every second.
void TForm_MainNavi_Automatic::QuibThreadTimer_KinetraUpdatesTimer() {
  if (global::AppClosing)
    return;
  // The page may be gone when a status read returns. This pointer is null then, and no member may
  // be used before it has been tested.
  QPointer<QWidget> alive(this);
  // 1. Statistics.
  std::uint8_t stats[40] = {};
  // The lambdas below read 32-bit counters at offsets 0, 4 and 8 and 64-bit values at 16, 24 and
  // 32. Bytes 12 to 15 are not used, and 32 + 8 makes the full 40 bytes.
  quib_REG::Reg_ReadBinaryTo(HKLM, global::ProductKey + QStringLiteral("\\Stats\\Kinetra2"), QStringLiteral("KN2stats"),
                             int(sizeof stats), stats);
  auto u32 = [&stats](int at) {
    std::uint32_t v;
    // Copied byte by byte because the buffer is a plain byte array with no promised alignment for
    // wider integers.
    std::memcpy(&v, stats + at, 4);
    return v;
  };
  auto u64 = [&stats](int at) {
    std::uint64_t v;
    std::memcpy(&v, stats + at, 8);
    return v;
  };
  for (int i = 0; i < 3; ++i)
    QuibLabelGDIP_Stats[i]->setText(PM::Counted(PM::MESSAGE_COUNTS, u32(i * 4)));
  QuibLabelGDIP_Stats[3]->setText(QString::number(u64(16)));
  QuibLabelGDIP_Stats[4]->setText(ModuleCodes::Format_Size(qint64(u64(24))));
  QuibLabelGDIP_Stats[5]->setText(RunningTimeText(u64(32)));

  // 2. History buttons.
  const bool file = machineFileExists(protocolFile());
  if (file && ClearHelpContext() == 0)
    setClearEnabled(true);
  else if (!file && ClearHelpContext() == 1)
    setClearEnabled(false);

  // 3. Service state.
  TKinetra2ServiceStatus status;
  const bool read = Ludrix_Interface::ReadServiceStatus(status);
  if (!alive)
    return;
  if (read) {
    const bool service = word(status, kinetra2::WORD_SERVICE_ACTIVE);
    // A feature counts as on only while the service itself is active; a feature word left set by
    // an inactive service is shown as off. Auto-Clean follows the same rule below.
    const bool tuning = service && word(status, kinetra2::WORD_PROCESS_TUNING);
    if (tuning != (Keyword(Image_Kinetra_Schalter).toUpper() == QLatin1String("ON")))
      Kinetra_PaintStatus(tuning);
    const bool cleaning = service && word(status, kinetra2::WORD_AUTO_CLEANING);
    if (cleaning != (Keyword(Image_Automatik_Schalter).toUpper() == QLatin1String("ON")))
      Automatik_PaintStatus(cleaning);
    if (word(status, kinetra2::WORD_GAMEMODE_BUSY)) {
      // isVisibleTo asks for the switch's own state even when the whole page is hidden. The
      // waiting text is therefore set once, when the change begins, and not on each tick.
      if (Image_Ludrix_Schalter->isVisibleTo(Panel_Content)) {
        Image_Ludrix_Schalter->setVisible(false);
        HTMLabel_Status_LX->setHTMLText(PM::MESSAGEHTML_LUDRIX_STATUSTEXT_WAIT);
      }
    } else {
      const bool game = word(status, kinetra2::WORD_GAMEMODE_ACTIVE);
      if (game != (Keyword(Image_Ludrix_Schalter).toUpper() == QLatin1String("ON"))) {
        Image_Ludrix_Schalter->setVisible(true);
        Ludrix_PaintStatus(game);
      }
    }
    // Must come before StatusBlock is used, both here and in rebuildHistory, since that block
    // holds the history this call reads.
    const bool history = Kinetra_Options::ReadServiceStatus();
    if (!alive)
      return;
    if (history) {
      const std::uint32_t index = Kinetra_Options::StatusBlock().Entries[kinetra2::kHistorySlots - 1].dw_TimeIndex;
      // Any difference triggers a rebuild, not only a higher index, so a count that starts again
      // from a low number is noticed too.
      if (index != Last_Kinetra_TimeIndex) {
        Last_Kinetra_TimeIndex = index;
        rebuildHistory();
      }
    }
    // Asks the list and not the block, because the clear button empties the list on its own
    // between two reads.
    showHistoryEmpty(VirtualDrawTree_History->Model()->RootNodeCount() == 0);
  } else {
    // Without a readable service all three tiles fall back to off. Those already off are left
    // alone, so a status text set by a click is not replaced on each tick.
    if (Keyword(Image_Automatik_Schalter) != QLatin1String("OFF"))
      Automatik_PaintStatus(false);
    if (Keyword(Image_Kinetra_Schalter) != QLatin1String("OFF"))
      Kinetra_PaintStatus(false);
    if (Keyword(Image_Ludrix_Schalter) != QLatin1String("OFF"))
      Ludrix_PaintStatus(false);
    // Comes after the repaints above, which would otherwise write the ordinary off text over this
    // message.
    if (!Kinetra_Interface::ServiceProgramPresent())
      showServiceMissing();
    showHistoryEmpty(true);
  }
}

// Undoes the stop made in switchFeature. Each path there that goes on with a living page after
// that stop must come through here, or the page would no longer update.
void TForm_MainNavi_Automatic::restartTimer() { QuibThreadTimer_KinetraUpdates->setEnabled(true); }

// Turns one feature to the opposite of what its tile shows. The service is started if it cannot be
// read, the feature's option is rewritten, the tray program is started when switching on, and the
// service is stopped again once nothing needs it. Several calls can outlive the page, so alive is
// tested after each of them before a member is used.
void TForm_MainNavi_Automatic::switchFeature(Feature feature) {
  TImage* sw = feature == Feature::AutoClean ? Image_Automatik_Schalter : Image_Kinetra_Schalter;
  THTMLabel* statusLabel = feature == Feature::AutoClean ? HTMLabel_Status_Automatic : HTMLabel_Status_KN;
  const int serviceWord = feature == Feature::AutoClean ? kinetra2::WORD_AUTO_CLEANING : kinetra2::WORD_PROCESS_TUNING;
  const bool shownOn = Keyword(sw) == QLatin1String("ON");
  const bool turnOn = !shownOn;
  QPointer<QWidget> alive(this);

  // Without the service program nothing is registered or started: the page only says so.
  if (!Kinetra_Interface::ServiceProgramPresent()) {
    statusLabel->setHTMLText(Kinetra_Interface::ServiceProgramMissingText());
    return;
  }
  // 1. A stale tile does nothing; the timer repaints it.
  TKinetra2ServiceStatus status;
  const bool read = Ludrix_Interface::ReadServiceStatus(status);
  if (!alive)
    return;
  // A failed read counts as off. An off tile can therefore still be switched on while the service
  // is not running, and step 3 starts it.
  const bool serviceOn = read && word(status, kinetra2::WORD_SERVICE_ACTIVE) && word(status, serviceWord);
  if (shownOn != serviceOn)
    return;
  // 2.
  sw->setVisible(false);
  statusLabel->setHTMLText(PM::MESSAGEHTML_AUTOMATIK_SHORTSTATUS_CHANGING);
  // Lets the hidden switch and the changing text appear before the slower calls that follow.
  pumpMessages();
  if (!alive)
    return;
  // A tick in the middle of the change would compare a half-changed service with the tile and
  // repaint it.
  QuibThreadTimer_KinetraUpdates->setEnabled(false);
  const bool trayPresent = machineFileExists(Kinetra_Interface::TrayProgram());
  // 3.
  if (!read) {
    // Reached only when switching on: an unread status means serviceOn is false, and step 1 let
    // the click pass only because the tile showed off as well.
    QString error;
    const bool started = Kinetra_Interface::StartBackgroundTuning(error, true, true, trayPresent);
    if (!alive)
      return;
    if (started) {
      Kinetra_Interface::Pause(250);
      if (!alive)
        return;
    } else {
      MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, error);
      if (!alive)
        return;
      restartTimer();
      sw->setVisible(true);
      return;
    }
  }
  // 4.
  TKinetra2Options options;
  const bool haveOptions = Kinetra_Options::ReadOptions(options);
  if (!alive)
    return;
  if (!haveOptions) {
    restartTimer();
    sw->setVisible(true);
    // Shows the state from before the click again, which also replaces the changing text.
    paintTile(feature, shownOn);
    return;
  }
  // 5.
  (feature == Feature::AutoClean ? options.dw_AutoCleaning : options.dw_ProcessTuning) = turnOn ? 1 : 0;
  // The whole structure is written back. It was read just before, so only the field of the
  // switched feature can differ and the other settings survive.
  Kinetra_Options::WriteOptions(options);
  if (!alive)
    return;
  // 6.
  if (turnOn) {
    if (trayPresent) {
      Kinetra_Interface::SetTrayAutostart(true);
      // Skips the start when a tray program is already running, so a second one is not launched.
      if (!platform::ProcessLookup::existsByExeName(Kinetra_Interface::TrayExe)) {
        // The quotes keep a path with spaces together as one program name.
        quib_apptools2::Run_NoWait(u'"' + Kinetra_Interface::TrayProgram() + u'"', quib_apptools2::AppFolder, SW_SHOWNORMAL);
        Kinetra_Interface::Pause(250);
        if (!alive)
          return;
      }
    } else {
      // A missing tray program does not stop the change, as the option has already been written;
      // the tile only reports it.
      statusLabel->setHTMLText(PM::MESSAGEHTML_KN2_TRAYPROGRAM_MISSING);
    }
  }
  // 7.
  TKinetra2ServiceStatus now;
  Ludrix_Interface::ReadServiceStatus(now);
  if (!alive)
    return;
  // The service stays up while either option or the game mode needs it; switching Auto-Clean off
  // with Kinetra still on ends here. The switch is left hidden with its changing text. Once the
  // service reports the new state, a tick finds it different from the keyword and repaints the
  // tile, which shows the switch again.
  if (options.dw_ProcessTuning || options.dw_AutoCleaning || word(now, kinetra2::WORD_GAMEMODE_ACTIVE)) {
    restartTimer();
    return;
  }
  // Runs only when switching off, since switching on leaves at least one option set and returns
  // above.
  QString error;
  const bool stopped = Kinetra_Interface::StopBackgroundTuning(error);
  if (!alive)
    return;
  if (stopped)
    paintTile(feature, false);
  else
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, error);
  if (!alive)
    return;
  restartTimer();
  // Needed above all after a failed stop, where paintTile has not run and the switch would stay
  // hidden.
  sw->setVisible(true);
}

void TForm_MainNavi_Automatic::Image_Automatik_Schalter2Click() { switchFeature(Feature::AutoClean); }

void TForm_MainNavi_Automatic::Image_Kinetra_Schalter2Click() { switchFeature(Feature::ProcessTuning); }

void TForm_MainNavi_Automatic::Image_Ludrix_Schalter2Click() {
  // The wish is taken from what the tile shows, so it can be out of date; the comparison with the
  // service below catches that.
  const bool turnOn = Keyword(Image_Ludrix_Schalter) != QLatin1String("ON");
  QPointer<QWidget> alive(this);
  if (!Kinetra_Interface::ServiceProgramPresent()) {
    HTMLabel_Status_LX->setHTMLText(Kinetra_Interface::ServiceProgramMissingText());
    return;
  }
  const bool active = Ludrix_Interface::IsGameModeActive();
  // If the game mode is already in the wanted state, the tile was stale. Nothing is sent then, and
  // the timer corrects the picture.
  if (!alive || turnOn == active)
    return;
  // Asked before anything is changed, so a refusal leaves the switch visible and the service as it
  // was.
  if (turnOn && !Ludrix_Interface::ConfirmFirstActivation())
    return;
  if (!alive)
    return;
  // From here neither position is shown. The timer brings the switch back when the reported game
  // mode differs from its keyword.
  Image_Ludrix_Schalter->setVisible(false);
  if (turnOn) {
    TKinetra2ServiceStatus status;
    Ludrix_Interface::ReadServiceStatus(status);
    if (!alive)
      return;
    if (!word(status, kinetra2::WORD_SERVICE_ACTIVE)) {
      // The game mode needs the active service, so this goes through the Kinetra switch as if it
      // had been clicked. That starts the service and also leaves process tuning switched on.
      Image_Kinetra_Schalter2Click();
      if (!alive)
        return;
      // At most 100 reads 100 ms apart, and about ten seconds in all also when reads time out.
      QElapsedTimer clock;
      clock.start();
      for (int i = 0; i < 100 && clock.elapsed() < 10000; ++i) {
        const bool ok = Ludrix_Interface::ReadServiceStatus(status);
        if (!alive)
          return;
        // Both tests are needed: a read can succeed while the service is still starting and not
        // yet active.
        if (ok && word(status, kinetra2::WORD_SERVICE_ACTIVE))
          break;
        Kinetra_Interface::Pause(100);
        if (!alive)
          return;
      }
    }
    // Also reached when the wait above ran out, in which case the request is made without an
    // active service having been seen.
    Ludrix_Interface::SwitchGameMode(true);
  } else {
    Ludrix_Interface::SwitchGameMode(false);
  }
}

void TForm_MainNavi_Automatic::ZarnelMouseImage4State_ClearClick() {
  QPointer<QWidget> alive(this);
  // Without the main window the question is asked through FormYesNo directly, with the same text
  // and the same default of 6.
  const int answer = Form_QX7 ? Form_QX7->AskYesOrNo(PM::MESSAGEHTML_AUTO_ASKER_SURETOCLEARPROTOKOLL, 6)
                              : FormYesNo::AskYesNo({}, PM::MESSAGEHTML_AUTO_ASKER_SURETOCLEARPROTOKOLL,
                                                    global::ProductCaption, QString(), false, nullptr, 6);
  // Only the answer 6 goes ahead; any other leaves the history, the list and the file untouched.
  if (!alive || answer != 6)
    return;
  Kinetra_Options::ClearHistory();
  if (!alive)
    return;
  // The list is emptied at once, without waiting for new data. The next tick then finds no rows
  // and shows the notice, and with the file gone it disables both buttons.
  VirtualDrawTree_History->Model()->Clear();
  m_rows.clear();
  const QString file = protocolFile();
  if (machineFileExists(file))
    platform::MachineFiles::removeHostEntry(platform::WinPath::toHost(file));
}

// Opens a copy from the temporary folder and not the protocol itself. If making the copy fails, by
// a false result or an ESystemError, copied stays false and the original is opened instead.
void TForm_MainNavi_Automatic::ZarnelMouseImage4State_ExportClick() {
  QString copy;
  bool copied = false;
  try {
    copy = quib_apptools2::Temp_FilePath(QStringLiteral("automatic_protocol.txt"));
    // The false lets the copy replace one left by an earlier export.
    copied = win::CopyFileW(protocolFile(), copy, false);
  } catch (const quib_apptools2::ESystemError& e) {
    qDebug().noquote() << "Automatic: no copy of the protocol:" << e.logWords();
  }
  platform::Shell::execute(QStringLiteral("open"), copied ? copy : protocolFile(), QString(), quib_apptools2::AppFolder);
}
