/*
 * Runs the main window: a navigation column on the left, a header with its buttons on top, and a
 * scrolling host in which one page window is docked at a time. A click in the column goes through
 * breadNaviSwitch, which ends running page work and frees kept windows before ChangeModule_Real
 * swaps the page. Other switches go through TMainMenuSwitcher, which calls the _Real methods back
 * once Perform_EveryThingAfterOnCreate has bound them. CurrentModuleForm, CurrentModuleClass and
 * the KeepFormsLoaded slots hold the page state. Since handlers may pump messages, a switch waits
 * until no page handler is left on the stack.
 */
#include "shell/FormQX7.h"

#include "foundation/LangChoice.h"
#include "foundation/LayoutReport.h"
#include "foundation/MachinePictures.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/ModuleCodes.h"
#include "foundation/FormYesNo.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nLang3.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/VTree_Kram.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/stripeskins.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "foundation/ModulePages.h"
#include "shell/TApplication.h"
#include "shell/TMainMenuSwitcher.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <sys/stat.h>

// Form_QX7 is set by the constructor, MainWindowRef only by Perform_EveryThingAfterOnCreate. The
// destructor clears each one only while it still points at the window being destroyed, so a window
// made later keeps its own entry.
TForm_QX7* Form_QX7 = nullptr;
TForm_QX7* MainWindowRef = nullptr;

namespace {

// Tells of a key that presses (Enter, Return, Space) or a mouse press, with its receiver.
class TPagePressWatch : public QObject {
public:
  TPagePressWatch(QObject* parent, std::function<void(QObject*)> pressed) : QObject(parent), m_pressed(std::move(pressed)) {}
  // Watches without consuming: the result is false for every event, so the receiver still gets its
  // key or click. One press can be reported more than once when a child passes it on to its
  // parent, so the callback must bear repeats; the one bound here only sets a flag.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress)
      m_pressed(watched);
    else if (e->type() == QEvent::KeyPress)
      switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        m_pressed(watched);
        break;
      default:
        break;
      }
    return false;
  }

private:
  std::function<void(QObject*)> m_pressed;
};

constexpr int kBreadNaviWidth = 228;
constexpr int kHeaderHeight = 40;
// One pixel less than the header's height, so the page host overlaps the header's last row and no
// gap can show between them.
constexpr int kHostTop = 39;
constexpr int kAntiFlickerHeight = 6;
// The size the window opens at; a smaller screen gets a smaller window, the pages shrink with it.
constexpr int kDesignWidth = 1122;
constexpr int kDesignHeight = 737;
// The narrowest room the pages are made for: what a screen 1024 pixels wide leaves beside the
// navigation. A narrower screen scrolls the page.
constexpr int kLeastPageWidth = 1024 - kBreadNaviWidth;
// The lowest room they are made for: what a screen 720 pixels high (1920x1080 at scale 1.5)
// leaves under the header. A lower screen scrolls the page.
constexpr int kLeastPageHeight = 720 - kHostTop;

// ---- skin access -------------------------------------------------------------------------

QString skinFile(const QString& name) {
  // The skin folder is kept as a Windows path, so the name is joined with a backslash and the
  // whole is converted to a host path. Without a skin folder the result is empty, and the callers
  // then fall back to drawn pictures.
  const QString folder = global::SkinFolder.get();
  if (folder.isEmpty())
    return {};
  return platform::WinPath::toHost(folder + QLatin1Char('\\') + name);
}

QImage skinPicture(const QString& name) {
  return MachinePictures::Picture(skinFile(name));
}

bool skinIniPresent() {
  const QString folder = global::SkinFolder.get();
  return !folder.isEmpty() && win::FileExists(nogui_skinSelector::Skin_IniFile());
}

// A skin without skin.ini gets the built-in colours; a skin.ini without the key reads black.
QColor skinColor(const char* section, const char* key, const QColor& builtIn) {
  if (!skinIniPresent())
    return builtIn;
  try {
    const quib_INI::TColor c = quib_INI::Ini_ReadColor(nogui_skinSelector::Skin_IniFile(),
                                                       QLatin1String(section), QLatin1String(key));
    // The colour value holds red in its lowest byte, then green, then blue, the reverse of the
    // usual RRGGBB notation. 0x00453424 therefore gives red 0x24, green 0x34 and blue 0x45.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  } catch (const quib_INI::IniError&) {
    return builtIn;
  }
}

// A label's text colour through its palette: a style sheet would give the label a style of its own.
void setTextColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// Tells a missing key from a colour that really is black, which skinColor alone cannot do: with a
// skin.ini present it reads black in both cases.
bool skinHasKey(const char* section, const char* key) {
  return skinIniPresent() && quib_INI::Ini_ValueExists(nogui_skinSelector::Skin_IniFile(),
                                                       QLatin1String(section), QLatin1String(key));
}

// ---- pictures drawn when the skin lacks one ------------------------------------------------

QImage drawnButton(const QString& glyph, bool hover) {
  // All glyphs are drawn on the same 32 by 32 grid, the size the header buttons have, so a drawn
  // picture can stand beside the skin's own ones. A glyph name that matches no branch leaves only
  // the hover background.
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (hover) {
    p.setPen(Qt::NoPen);
    // Hovering lays a red plate under the close glyph and a faint white one under the others; the
    // glyph is painted afterwards so that it stays on top.
    p.setBrush(glyph == QLatin1String("close") ? QColor(0xD9, 0x3F, 0x3F) : QColor(255, 255, 255, 48));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 4, 4);
  }
  QPen pen(hover ? Qt::white : QColor(0xDD, 0xE4, 0xEC), 1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (glyph == QLatin1String("close")) {
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
  } else if (glyph == QLatin1String("max")) {
    p.drawRect(QRectF(10.5, 10.5, 11, 11));
  } else if (glyph == QLatin1String("unmax")) {
    p.drawRect(QRectF(9.5, 12.5, 9, 9));
    // Only the visible edges of the rear window are drawn, as an open line that stops at the front
    // rectangle, because the picture is transparent and could not hide the covered part.
    p.drawPolyline(QPolygonF({QPointF(12.5, 12.5), QPointF(12.5, 9.5), QPointF(21.5, 9.5),
                              QPointF(21.5, 18.5), QPointF(18.5, 18.5)}));
  } else if (glyph == QLatin1String("min")) {
    p.drawLine(QPointF(10, 21), QPointF(22, 21));
  } else if (glyph == QLatin1String("help")) {
    p.drawEllipse(QRectF(7.5, 7.5, 17, 17));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(7.5, 7.5, 17, 17), Qt::AlignCenter, QStringLiteral("?"));
  } else if (glyph == QLatin1String("settings")) {
    p.drawEllipse(QRectF(12.5, 12.5, 7, 7));
    for (int i = 0; i < 8; ++i) {
      // Eight spokes, 45 degrees apart, run from radius 6 to radius 9 around the centre (16, 16).
      // For i = 2 the angle is 90 degrees and the spoke goes from (16, 22) to (16, 25), pointing
      // down because y grows downwards.
      const double a = i * M_PI / 4;
      p.drawLine(QPointF(16 + 6 * std::cos(a), 16 + 6 * std::sin(a)),
                 QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)));
    }
  } else if (glyph == QLatin1String("internet")) {
    p.drawEllipse(QRectF(7.5, 7.5, 17, 17));
    p.drawEllipse(QRectF(12.5, 7.5, 7, 17));
    p.drawLine(QPointF(7.5, 16), QPointF(24.5, 16));
  } else if (glyph == QLatin1String("feedback")) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(7.5, 8.5, 17, 12), 3, 3);
    bubble.moveTo(12, 20.5);
    bubble.lineTo(11, 25);
    bubble.lineTo(16, 20.5);
    p.drawPath(bubble);
  } else if (glyph == QLatin1String("back") || glyph == QLatin1String("back_disabled")) {
    if (glyph == QLatin1String("back_disabled")) {
      pen.setColor(QColor(255, 255, 255, 70));
      p.setPen(pen);
    }
    // The painter works on its own copy of the pen, so the changed pen has to be set again. The
    // faint colour chosen for back_disabled is kept, since only the width changes here.
    pen.setWidthF(2.2);
    p.setPen(pen);
    p.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(11, 16), QPointF(18, 23)}));
    p.drawLine(QPointF(11, 16), QPointF(24, 16));
  } else if (glyph == QLatin1String("grip")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0xA5, 0xB1));
    // The dots form a triangle in the lower right corner: row 0 gives (20, 20), row 1 gives (20,
    // 15) and (15, 20), row 2 gives (20, 10), (15, 15) and (10, 20). All of them lie right of and
    // below 8, so the crop to 24 by 24 made for the size grip loses none.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col <= row; ++col)
        p.drawEllipse(QRectF(20 - col * 5, 20 - (row - col) * 5, 2.5, 2.5));
  }
  return img;
}

// The choice is made for each picture by itself: a skin that brings only the normal picture of a
// button gets a drawn one for its hover state.
QImage skinButton(const QString& file, const QString& glyph, bool hover) {
  QImage img = skinPicture(file);
  return img.isNull() ? drawnButton(glyph, hover) : img;
}

QImage drawnTile() {
  // The height is only a starting size: Image_BreadNavi_Tile stretches its picture to the column's
  // real height. The width must equal the column's, or the dark line in the last pixel column
  // would be scaled and blurred.
  QImage img(kBreadNaviWidth, 720, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, img.height());
  g.setColorAt(0, QColor(0x26, 0x36, 0x47));
  g.setColorAt(1, QColor(0x17, 0x22, 0x2E));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(0x0F, 0x17, 0x20));
  p.drawLine(img.width() - 1, 0, img.width() - 1, img.height());
  return img;
}

QImage drawnLogo() {
  QImage img(kBreadNaviWidth, 70, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient g(18, 18, 50, 50);
  g.setColorAt(0, QColor(0x4F, 0xC3, 0xF7));
  g.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(18, 18, 34, 34), 8, 8);
  QPen check(Qt::white, 3.2);
  check.setCapStyle(Qt::RoundCap);
  check.setJoinStyle(Qt::RoundJoin);
  p.setPen(check);
  p.drawPolyline(QPolygonF({QPointF(26, 35), QPointF(32, 41), QPointF(44, 28)}));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(21);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(62, 14, 160, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trevanto"));
  f.setPixelSize(11);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(0x8F, 0xD3, 0xFA));
  // Two releases are told apart here; anything that is not QX26 is labelled 27.
  p.drawText(QRectF(63, 38, 160, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Vantrelle \u00B7 Version ") +
                 (platform::CurrentRelease() == platform::Release::QX26 ? QStringLiteral("26") : QStringLiteral("27")));
  return img;
}

QImage drawnHighlight() {
  QImage img(kBreadNaviWidth, 54, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, img.width(), 0);
  g.setColorAt(0, QColor(0x1E, 0x88, 0xE5, 200));
  g.setColorAt(1, QColor(0x1E, 0x88, 0xE5, 40));
  // The picture is 54 high but the band fills only rows 2 to 51. BreadNavi_SetBig places the
  // picture 2 px above the label, so for a label at y = 79 the picture starts at 77 and the band
  // covers 79 to 128, exactly the label's 50 rows.
  p.fillRect(QRect(0, 2, img.width() - 1, 50), g);
  p.fillRect(QRect(0, 2, 4, 50), QColor(0x4F, 0xC3, 0xF7));
  return img;
}

// The row is the position in breadRows(), so these cases must be kept in the order of that table;
// a row moved there needs its drawing moved here.
QImage drawnBreadIcon(int row, bool chosen) {
  QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(chosen ? Qt::white : QColor(0xA9, 0xB8, 0xC8), 1.8);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  switch (row) {
  case 0:  // start page: a house
    p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(12, 4.5), QPointF(20, 12)}));
    p.drawPolyline(QPolygonF({QPointF(6.5, 10.5), QPointF(6.5, 20), QPointF(17.5, 20), QPointF(17.5, 10.5)}));
    break;
  case 1:  // extended analysis: a magnifier
    p.drawEllipse(QRectF(4.5, 4.5, 11, 11));
    p.drawLine(QPointF(14, 14), QPointF(20, 20));
    break;
  case 2:  // automatic: a cycle
    // Qt counts arc angles in sixteenths of a degree, hence the factor 16: the arc starts at 30
    // degrees and spans 300, leaving a gap of 60 degrees where the arrow head sits.
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({QPointF(19.5, 4.5), QPointF(19.5, 9.5), QPointF(14.5, 9.5)}));
    break;
  case 3:  // all modules: a grid
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c)
        p.drawRoundedRect(QRectF(4.5 + c * 8.5, 4.5 + r * 8.5, 6.5, 6.5), 1.5, 1.5);
    break;
  case 4:  // cleaning: a broom-like sweep
    p.drawLine(QPointF(16, 4), QPointF(10, 14));
    p.drawPolygon(QPolygonF({QPointF(6, 13), QPointF(14, 16), QPointF(11, 21), QPointF(4, 19)}));
    break;
  case 5:  // maintenance: a wrench
    p.drawEllipse(QRectF(12.5, 4.5, 7, 7));
    p.drawLine(QPointF(13.5, 10.5), QPointF(5, 19));
    break;
  case 6:  // system tools: a gauge
    p.drawArc(QRectF(4, 6, 16, 16), 0, 180 * 16);
    p.drawLine(QPointF(12, 14), QPointF(16.5, 9.5));
    break;
  default:  // backups: a shield
    p.drawPath([] {
      QPainterPath s;
      s.moveTo(12, 4);
      s.lineTo(19, 7);
      s.cubicTo(19, 14, 16, 18, 12, 20.5);
      s.cubicTo(8, 18, 5, 14, 5, 7);
      s.closeSubpath();
      return s;
    }());
    break;
  }
  return img;
}

// ---- the breadcrumb label ------------------------------------------------------------------

class TBreadNaviLabel : public TPressableLabel {
public:
  // The label paints icon and text itself at fixed places, so its look comes from the public
  // members below. They are plain fields: whoever changes them has to call update(), as
  // BreadNavi_SetBig does.
  explicit TBreadNaviLabel(QWidget* parent) : TPressableLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(15);
    setFont(f);
  }
  QImage icon;
  QColor color = Qt::white;
  int row = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!icon.isNull()) {
      // Centres the icon in the 50 px row: a 24 px icon gets (50 - 24) / 2 = 13 as its top. The
      // target is always 24 by 24, so an icon of another size is scaled.
      const int top = int(std::nearbyint((50 - icon.height()) / 2.0));
      p.drawImage(QRect(22, top, 24, 24), icon);
    }
    QColor c = color;
    if (!isEnabled())
      c.setAlpha(90);
    p.setPen(c);
    // The text starts at 58, right of the icon, and leaves 4 px free at the end: a label 228 wide
    // gives 166 px, so the text area ends at 224. BreadNavi_SetBig uses the same 58 when it
    // measures the highlight and must change along with it.
    p.drawText(QRect(58, 0, width() - 62, 50), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

// One line of the navigation column. The label is a pointer to a member, so the table can be
// shared and still reach the labels of a given window. Page and caption are pointers to strings
// held elsewhere, so a caption translated later is read in its new language; those strings must
// outlive the table.
struct BreadRow {
  QLabel* TForm_QX7::*label;
  const QString* page;
  int iconNormal;
  int iconChosen;
  int top;
  QString* caption;
};

// The order here is the order on screen, top to bottom in steps of 50 px from 79. The index is
// used well beyond this table: m_breadLabels, the label names and click handlers in buildControls,
// and the cases of drawnBreadIcon all rely on it, so a new or moved row has to be entered in each
// of them at the same position.
const QList<BreadRow>& breadRows() {
  static const QList<BreadRow> rows = {
      {&TForm_QX7::Label_BreadNavi_Big1, &ModulePages::StartPage, 227, 238, 79,
       &ProjectMessages::MESSAGE_MAINMENU_NAVI1_QX20},
      {&TForm_QX7::Label_BreadNavi_Big7, &ModulePages::OptionalPage, 233, 244, 129,
       &ProjectMessages::MESSAGE_MAINMENU_OPTIONAL},
      {&TForm_QX7::Label_BreadNavi_Big2, &ModulePages::AutomaticPage.get(), 228, 239, 179,
       &ProjectMessages::MESSAGE_MAINMENU_AUTOMATIC},
      {&TForm_QX7::Label_BreadNavi_Big3, &ModulePages::AllModulesPage, 229, 240, 229,
       &ProjectMessages::MESSAGE_MAINNAVI_MODULE_ALL},
      {&TForm_QX7::Label_BreadNavi_Big4, &ModulePages::OneClickWindow, 230, 241, 279,
       &ProjectMessages::MESSAGE_MAINMENU_NAVI1_QX18},
      {&TForm_QX7::Label_BreadNavi_Big5, &ModulePages::Dashboard2, 231, 242, 329,
       &ProjectMessages::MESSAGE_MAINMENU_NAVI2_QX18},
      {&TForm_QX7::Label_BreadNavi_Big6, &ModulePages::Dashboard3, 237, 248, 379,
       &ProjectMessages::MESSAGE_MAINMENU_NAVI3_QX18},
      {&TForm_QX7::Label_BreadNavi_Big10, &ModulePages::BackupsPage, 236, 247, 429,
       &ProjectMessages::MESSAGE_MAINMENU_NAVI9},
  };
  return rows;
}

// Handles pending events, user input included, so handlers of any window may run inside this call.
// Afterwards a page held by a raw pointer may be gone; callers that go on using one keep it in a
// QPointer.
void pump() {
  QCoreApplication::processEvents();
}

// Calls a handler the window may have (the activation and show handlers of a docked window).
void invokeIfPresent(QObject* o, const char* method) {
  // The method is looked up by name in the meta-object, so a page must declare it as a slot or
  // invokable without arguments to be called. A null object or a page without the method is passed
  // over. The direct connection runs it before this function returns.
  const QByteArray signature = QByteArray(method) + QByteArray("()");
  if (o && o->metaObject()->indexOfMethod(signature.constData()) >= 0)
    QMetaObject::invokeMethod(o, method, Qt::DirectConnection);
}

// Presses a page's button as its click handler would run.
// A window button's name in the interface's language (Form_QX7.AccessibleName_<what>); the
// English word where the language file has none.
QString windowButtonName(const char* what) {
  const QString english = QLatin1String(what);
  if (const TLang* lang = ProjectMessages::CurrentTranslation())
    if (const QString text = lang->Get_StringW(u"Form_QX7", QString(QStringLiteral("AccessibleName_") + english)); !text.isEmpty())
      return text;
  return english;
}

// A null button is fine: both casts then give null and nothing is pressed. Callers can therefore
// hand over the result of findChild without testing it.
void pressButton(QWidget* button) {
  if (auto* own = dynamic_cast<TQuibGraphicControl*>(button))
    own->Click();
  else if (auto* plain = qobject_cast<QAbstractButton*>(button))
    plain->click();
}

} // namespace

// ---- construction --------------------------------------------------------------------------

TForm_QX7::TForm_QX7(const nogui_Startup::StartArgs& args, QWidget* parent)
    : TModuleHost(parent, Qt::Window | Qt::FramelessWindowHint), m_args(args) {
  setObjectName(QStringLiteral("Form_QX7"));
  setWindowTitle(global::ProductCaption);
  resize(894, 712);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  // The switcher exists from here on but is started only at the end of
  // Perform_EveryThingAfterOnCreate, after its callbacks are bound.
  MainMenuSwitcher = new TMainMenuSwitcher(this);
  buildControls();
  // FormCreate
  fFirstOnShowDone = false;
  BreadNavi_Current_BigLabel = nullptr;
  global::AppClosing = false;
  Form_QX7 = this;
  MainHost = this;
  // Installed on the application, so it sees presses in page controls without each page having to
  // report them. Events of the native window pass here too and are dropped by the cast to QWidget.
  // Only presses inside the docked page set the flag, which the next navigation lock takes as the
  // sign that a person started the work.
  qApp->installEventFilter(new TPagePressWatch(this, [this](QObject* target) {
    if (auto* w = qobject_cast<QWidget*>(target); w && CurrentModuleForm && CurrentModuleForm->isAncestorOf(w))
      m_personActedOnPage = true;
  }));
}

TForm_QX7::~TForm_QX7() {
  // The switcher is stopped first so that no tick changes pages while windows are being freed. The
  // kept windows go while this object is still whole, because freeWindow and the slot handling use
  // its members.
  MainMenuSwitcher->stop();
  KeepFormLoaded_ClearAll();
  if (Form_QX7 == this)
    Form_QX7 = nullptr;
  if (MainHost == this)
    MainHost = nullptr;
  if (MainWindowRef == this)
    MainWindowRef = nullptr;
}

void TForm_QX7::buildControls() {
  // Returns the plain QWidget pointer, which is why the image controls are cast back to their own
  // type at the calls below.
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };

  Panel_BreadNavi = named(new QWidget(this), "Panel_BreadNavi");
  Image_BreadNavi_Tile = static_cast<TImage*>(named(new TImage(Panel_BreadNavi), "Image_BreadNavi_Tile"));
  Image_BreadNavi_Tile->setStretch(true);
  Image_BreadNavi_Logo = static_cast<TImage*>(named(new TImage(Panel_BreadNavi), "Image_BreadNavi_Logo"));
  Image_BreadNavi_Logo->setAutoSize(true);
  Image_BreadNavi_Down = static_cast<TImage*>(named(new TImage(Panel_BreadNavi), "Image_BreadNavi_Down"));
  Image_BreadNavi_Down->setAutoSize(true);
  Image_BreadNavi_Down->hide();
  Image_BreadNavi_Bottom = static_cast<TImage*>(named(new TImage(Panel_BreadNavi), "Image_BreadNavi_Bottom"));
  Image_BreadNavi_Bottom->setAutoSize(true);
  // A left press on these surfaces moves the window, see eventFilter; a frameless window has no
  // title bar to drag.
  for (QWidget* w : {static_cast<QWidget*>(Image_BreadNavi_Tile), static_cast<QWidget*>(Image_BreadNavi_Logo),
                     static_cast<QWidget*>(Panel_BreadNavi)})
    w->installEventFilter(this);

  const char* labelNames[] = {"Label_BreadNavi_Big1", "Label_BreadNavi_Big7", "Label_BreadNavi_Big2",
                              "Label_BreadNavi_Big3", "Label_BreadNavi_Big4", "Label_BreadNavi_Big5",
                              "Label_BreadNavi_Big6", "Label_BreadNavi_Big10"};
  // Names and handlers follow the order of breadRows(), not the numbers in the names: the second
  // entry is Big7 and the last is Big10. A pair out of step would open another page than its
  // caption says.
  const std::function<void()> clicks[] = {
      [this] { Label_BreadNavi_Big1Click(); }, [this] { Label_BreadNavi_Big7Click(); },
      [this] { Label_BreadNavi_Big2Click(); }, [this] { Label_BreadNavi_Big3Click(); },
      [this] { Label_BreadNavi_Big4Click(); }, [this] { Label_BreadNavi_Big5Click(); },
      [this] { Label_BreadNavi_Big6Click(); }, [this] { Label_BreadNavi_Big10Click(); }};
  for (int i = 0; i < breadRows().size(); ++i) {
    auto* label = new TBreadNaviLabel(Panel_BreadNavi);
    label->setObjectName(QLatin1String(labelNames[i]));
    label->row = i;
    label->onClick = clicks[i];
    // Writes the new label into the member the table names, so row 1 fills Label_BreadNavi_Big7.
    // The same label goes to m_breadLabels under the same index, and both ways of reaching it must
    // stay in step.
    this->*(breadRows().at(i).label) = label;
    m_breadLabels.append(label);
  }

  Shape_Header = named(new QWidget(this), "Shape_Header");
  Shape_Header->setAutoFillBackground(true);
  Shape_Header->installEventFilter(this);
  Shape_AntiFlicker1 = named(new QWidget(this), "Shape_AntiFlicker1");
  Shape_AntiFlicker2 = named(new QWidget(this), "Shape_AntiFlicker2");
  for (QWidget* w : {Shape_AntiFlicker1, Shape_AntiFlicker2}) {
    w->setAutoFillBackground(true);
    w->installEventFilter(this);
  }

  auto headerButton = [this](const char* name, std::function<void()> onClick) {
    auto* b = new TZarnelMouseImage3State(this);
    b->setObjectName(QLatin1String(name));
    b->resize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->OnClick = [onClick](QObject*) { onClick(); };
    return b;
  };
  ZarnelMouseImage3State_Close = headerButton("ZarnelMouseImage3State_Close", [this] { ZarnelMouseImage3State_CloseClick(); });
  ZarnelMouseImage3State_Maximize = headerButton("ZarnelMouseImage3State_Maximize", [this] { ZarnelMouseImage3State_MaximizeClick(); });
  ZarnelMouseImage3State_Minimize = headerButton("ZarnelMouseImage3State_Minimize", [this] { ZarnelMouseImage3State_MinimizeClick(); });
  // OnHelp is tested at the click and not here, so the owner may set it at any time after
  // construction.
  ZarnelMouseImage3State_Help = headerButton("ZarnelMouseImage3State_Help", [this] { if (OnHelp) OnHelp(); });
  ZarnelMouseImage3State_options = headerButton("ZarnelMouseImage3State_options", [this] { ZarnelMouseImage3State_OptionsClick(); });
  ZarnelMouseImage3State_IM = headerButton("ZarnelMouseImage3State_IM", [] {});
  ZarnelMouseImage3State_Feedback = headerButton("ZarnelMouseImage3State_Feedback", [] {});

  QuibNaviImage_Back = new TQuibNaviImage(this);
  QuibNaviImage_Back->setObjectName(QStringLiteral("QuibNaviImage_Back"));
  QuibNaviImage_Back->resize(32, 32);
  QuibNaviImage_Back->setCursor(Qt::PointingHandCursor);
  QuibNaviImage_Back->OnClick = [this](QObject*) { QuibNaviImage_BackClick(); };
  QuibNaviImage_Back->hide();
  // The page's caption opens the quick access: by click, Enter or Space, and Tab reaches it.
  auto* caption = new TPressableLabel(this);
  caption->AccessibleRole = QAccessible::Button;
  // Two separate conditions hold the quick access back: the navigation lock and a cleaning in
  // progress. The handler also does nothing until OnOpenQuickAccess has been set.
  caption->onClick = [this] {
    if (NavigationAllowed() && !global::CleaningInProgress && OnOpenQuickAccess)
      OnOpenQuickAccess();
  };
  QuibLabelGDIP_CurrentModule = caption;
  QuibLabelGDIP_CurrentModule->setObjectName(QStringLiteral("QuibLabelGDIP_CurrentModule"));
  QFont lf(QStringLiteral("Segoe UI Semibold"));
  lf.setPixelSize(17);
  lf.setBold(true);
  QuibLabelGDIP_CurrentModule->setFont(lf);
  QuibLabelGDIP_CurrentModule->setCursor(Qt::PointingHandCursor);
  QuibLabelGDIP_CurrentModule->hide();

  m_pageScroller = new QScrollArea(this);
  m_pageScroller->setObjectName(QStringLiteral("ScrollBox_Pages"));
  m_pageScroller->setFrameShape(QFrame::NoFrame);
  // Panel1 follows the size of the viewport as long as that is not below its minimum size; below
  // it the panel stays at the minimum and scroll bars appear. This makes the minimum size set by
  // fitPageSize the one value that decides when a page scrolls.
  m_pageScroller->setWidgetResizable(true);
  m_pageScroller->setFocusPolicy(Qt::NoFocus);  // Tab goes to the page's controls and scrolls to them
  m_pageScroller->viewport()->setAutoFillBackground(true);
  m_pageScroller->viewport()->setPalette(QPalette(Qt::white));
  Panel1 = named(new QWidget(this), "Panel1");
  Panel1->setAutoFillBackground(true);
  Panel1->installEventFilter(this);
  Panel1->setMinimumSize(kLeastPageWidth, kLeastPageHeight);
  m_pageScroller->setWidget(Panel1);

  Panel_Schnellzugriff = named(new QWidget(this), "Panel_Schnellzugriff");
  Panel_Schnellzugriff->resize(400, 560);
  Panel_Schnellzugriff->hide();

  Image_SizeGrip = static_cast<TImage*>(named(new TImage(this), "Image_SizeGrip"));
  Image_SizeGrip->resize(24, 24);
  Image_SizeGrip->setCursor(Qt::SizeFDiagCursor);
  Image_SizeGrip->hide();

  // This hidden widget is the navigation lock: its enabled state is written by
  // EnableDisable_Modulwechsel and read by NavigationAllowed. It is never shown here, but removing
  // it or enabling it elsewhere would change when pages may be switched.
  Image_Schnellzugriff = named(new QWidget(this), "Image_Schnellzugriff");
  Image_Schnellzugriff->hide();
}

// ---- set-up ----------------------------------------------------------------------------------

void TForm_QX7::Perform_EveryThingAfterOnCreate() {
  // To be called once, after construction and before any navigation. The version is appended to
  // the title the window has at that moment, so another call would append it again. The steps
  // build on one another: the icon stripe is loaded before the lists and the navigation that take
  // pictures from it, and the switcher starts last.
  CurrentModuleForm = nullptr;
  CurrentModuleForm_OnOptionsChanged = nullptr;
  LastHelpKeyword.clear();

  setWindowTitle(windowTitle() + QStringLiteral(" (Version ") + LangChoice::ProductVersion.get() + QStringLiteral(")"));
  ProjectMessages::Translate_Form(this);

  QImage grip = skinPicture(QStringLiteral("grip.png"));
  // The drawn grip is 32 by 32 while the control is 24 by 24. Cutting from (8, 8) keeps the lower
  // right part with all the dots, so they stay in the window's corner.
  Image_SizeGrip->setPicture(grip.isNull() ? drawnButton(QStringLiteral("grip"), false).copy(8, 8, 24, 24) : grip);
  // Bound as the grip's own handler, so the copies pages put into their corners resize too.
  Image_SizeGrip->OnMouseDown = [this](QObject*, Qt::MouseButton button, QPoint) {
    Image_Sizegrip_OnMouseDown(button);
  };

  MainWindowRef = this;
  // The stripe is a global shared with other users, so one that already exists is kept and loaded
  // anew instead of being replaced.
  if (!MainStripe)
    MainStripe = new TStripeSkinner();
  const QString stripe = skinFile(QStringLiteral("stripe.png"));
  struct stat st {};
  // The skin's own stripe comes first, then the one in the application's skins folder. If neither
  // file exists nothing is loaded at this point, and users of stripeIcon have to cope with an
  // empty picture, as the navigation does with its drawn icons.
  if (platform::MachineFiles::statHost(stripe, &st)) {
    MainStripe->LoadFromStripeFile(stripe);
  } else {
    const QString fallback = platform::WinPath::toHost(platform::Machine::appFolderWindowsPath() +
                                                       QStringLiteral("\\skins\\stripe.png"));
    if (platform::MachineFiles::statHost(fallback, &st))
      MainStripe->LoadFromStripeFile(fallback);
  }
  MainStripe->ErrorIndex = 1;
  fillImageLists();

  APPLY_Translation_and_Skin();
  applyBreadNaviSkin();
  ApplyConstraintsAndLayout();

  // These functions lead from the switcher back into the window. They have to be in place before
  // start(), since a tick may ask for a page from then on. IsBusy lets the switcher see that a
  // page's handler is still on the stack.
  MainMenuSwitcher->ShowMainmenu_Real = [this] { ShowMainmenu_Real(); };
  MainMenuSwitcher->ChangeModule_Real = [this](const QString& c, bool s) { ChangeModule_Real(c, s); };
  MainMenuSwitcher->IsBusy = [] { return HandlerOnStack(); };
  MainMenuSwitcher->OnTick = nullptr;
  MainMenuSwitcher->start();
}

void TForm_QX7::APPLY_Translation_and_Skin() {
  ProjectMessages::Translate_Form(this);
  Shape_Header->setPalette(QPalette(skinColor("Header", "Color", QColor(0x24, 0x34, 0x45))));
  // Header, buttons and caption are siblings, so their stacking matters: the coloured strip goes
  // to the bottom and the caption is raised, or the strip would cover what lies on it.
  Shape_Header->lower();
  setTextColor(QuibLabelGDIP_CurrentModule, skinColor("QuickAccess", "QuickAccess_FontColor", Qt::white));
  QuibLabelGDIP_CurrentModule->raise();
  Panel1->setPalette(QPalette(Qt::white));

  struct Pic {
    TZarnelMouseImage3State* button;
    const char* normal;
    const char* hover;
    const char* glyph;
  };
  const Pic pics[] = {
      {ZarnelMouseImage3State_Close, "but_close.png", "but_close_hover.png", "close"},
      {ZarnelMouseImage3State_Maximize, "but_maximize.png", "but_maximize_hover.png", "max"},
      {ZarnelMouseImage3State_Minimize, "but_minimize.png", "but_minimize_hover.png", "min"},
      {ZarnelMouseImage3State_Help, "but_help_normal.png", "but_help_hover.png", "help"},
      {ZarnelMouseImage3State_options, "but_settings_normal.png", "but_settings_hover.png", "settings"},
      {ZarnelMouseImage3State_IM, "but_internet_normal.png", "but_internet_hover.png", "internet"},
      {ZarnelMouseImage3State_Feedback, "but_feedback_normal.png", "but_feedback_hover.png", "feedback"},
  };
  for (const Pic& p : pics) {
    const QImage normal = skinButton(QLatin1String(p.normal), QLatin1String(p.glyph), false);
    p.button->setPicture_Normal(normal);
    p.button->setPicture_Highlight(skinButton(QLatin1String(p.hover), QLatin1String(p.glyph), true));
    p.button->setPicture_Pressed(normal);
  }
  // The loop above has just given the maximize button its pictures for a normal window. Forgetting
  // the remembered key makes the next Update_MaximizeButtons_and_Sizegrip load the pair that fits
  // the real state, even when skin folder and state are the same as before.
  m_maximizePictures.clear();
  // Names for screen readers in the interface's language; the others as their tooltips call them.
  ZarnelMouseImage3State_Close->setAccessibleName(windowButtonName("Close"));
  ZarnelMouseImage3State_Minimize->setAccessibleName(windowButtonName("Minimize"));
  QuibNaviImage_Back->setAccessibleName(windowButtonName("Back"));
  ZarnelMouseImage3State_Help->setAccessibleName(ProjectMessages::MESSAGE_HELP);
  ZarnelMouseImage3State_options->setAccessibleName(ProjectMessages::MESSAGE_OPTIONS);
  ZarnelMouseImage3State_IM->setAccessibleName(ProjectMessages::MESSAGE_TOOLTIPS_HEADER_IM);
  ZarnelMouseImage3State_Feedback->setAccessibleName(ProjectMessages::MESSAGE_TOOLTIPS_HEADER_FEEDBACK);
  QuibNaviImage_Back->setPicture_Normal(skinButton(QStringLiteral("but_back_normal.png"), QStringLiteral("back"), false));
  QuibNaviImage_Back->setPicture_Hover(skinButton(QStringLiteral("but_back_hover.png"), QStringLiteral("back"), true));
  QuibNaviImage_Back->setPicture_Down(QuibNaviImage_Back->Picture_Normal());
  QuibNaviImage_Back->setPicture_Disabled(
      skinButton(QStringLiteral("but_back_disabled.png"), QStringLiteral("back_disabled"), false));
  layoutHeader();
}

void TForm_QX7::applyBreadNaviSkin() {
  QImage tile = skinPicture(QStringLiteral("breadnavi_tile.bmp"));
  Image_BreadNavi_Tile->setPicture(tile.isNull() ? drawnTile() : tile);
  // The previous release shows its own logo where the skin has one.
  QImage logo = platform::CurrentRelease() == platform::Release::QX26 ? skinPicture(QStringLiteral("breadnavi_logo26.bmp"))
                                                                      : QImage();
  if (logo.isNull())
    logo = skinPicture(QStringLiteral("breadnavi_logo.bmp"));
  Image_BreadNavi_Logo->setPicture(logo.isNull() ? drawnLogo() : logo);
  QImage down = skinPicture(QStringLiteral("breadnavi_down.bmp"));
  Image_BreadNavi_Down->setPicture(down.isNull() ? drawnHighlight() : down);
  Image_BreadNavi_Bottom->setPicture(skinPicture(QStringLiteral("breadnavi_bottom.png")));
  Image_BreadNavi_Tile->lower();
  // The first label was created before the others and lies lowest among them, so going under it
  // puts logo and highlight beneath the whole column of labels. The tile was sent to the very
  // bottom before this, so both still lie above it.
  Image_BreadNavi_Logo->stackUnder(m_breadLabels.first());
  Image_BreadNavi_Down->stackUnder(m_breadLabels.first());
  const QColor headerColor = skinColor("Header", "Color", QColor(0x24, 0x34, 0x45));
  Shape_AntiFlicker1->setPalette(QPalette(headerColor));
  Shape_AntiFlicker2->setPalette(QPalette(headerColor));
  for (int i = 0; i < breadRows().size(); ++i)
    m_breadLabels.at(i)->setText(*breadRows().at(i).caption);
  // Has to follow the captions set above, because the width of the highlight is measured from the
  // label's text. Calling it with the current label also reloads icons and colours from the new
  // skin.
  BreadNavi_SetBig(BreadNavi_Current_BigLabel);
  if (!BreadNavi_Current_BigLabel)
    Image_BreadNavi_Down->hide();
  updateBreadNaviEnabled();
}

void TForm_QX7::updateBreadNaviEnabled() {
  // A page whose window is not built is not offered.
  for (int i = 0; i < breadRows().size(); ++i)
    m_breadLabels.at(i)->setEnabled(ModulePages::IsRegistered(*breadRows().at(i).page));
}

void TForm_QX7::Image_Sizegrip_OnMouseDown(Qt::MouseButton button) {
  // The window system does the resizing once it is started. A maximized window has no free corner
  // to pull, and windowHandle() is null until the native window exists.
  if (button == Qt::LeftButton && !isMaximized() && windowHandle())
    windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
}

void TForm_QX7::hideToolTip() {
  TToolTips::Instance().OnCustomOnMouseLeave(nullptr);
}

void TForm_QX7::fillImageLists() {
  static const int menuIcons[] = {26, 23, 24, 57, 2, 3, 55, 37, 76, 61};
  static const int moduleIcons[] = {75,  84,  85,  86,  87,  88,  89,  90,  92,  91,  100, 96,  93,  99,
                                    98,  97,  102, 101, 103, 104, 94,  105, 95,  106, 29,  23,  2,   40,
                                    196, 197, 203, 204, 205, 206, 52,  218, 219, 221, 222, 223, 224};
  // Each list is filled as one batch: users keep positions, so a refill starts empty.
  PngImageList_16.clear();
  PngImageList16_Module.clear();
  if (!MainStripe)
    return;
  // The icons are for menus and pages shown later: each is resampled when first asked for.
  const auto lazyIcon = [](TPngImageList& list, int index) {
    // Only the index is captured; the stripe is looked up when the icon is first needed. A stripe
    // that no longer exists by then gives an empty image instead of a dangling pointer.
    list.addLazy([index] { return MainStripe ? MainStripe->GetOnePngImage(16, index, false, 1.0f) : QImage(); });
  };
  for (int index : menuIcons)
    lazyIcon(PngImageList_16, index);
  for (int index : moduleIcons)
    lazyIcon(PngImageList16_Module, index);
  // These four follow the 41 fixed entries, which take positions 0 to 40, so they land on 41 to 44
  // in this order. Their stripe index comes from the module code. Since users keep positions, new
  // icons belong after them.
  for (const char* code : {"ADS", "TASKPLANER", "PTC", "ASS"})
    lazyIcon(PngImageList16_Module, ModuleCodes::Module_StripeIndex(QLatin1String(code)));
}

// A null pixmap stands for every failure: no stripe, an empty stripe, or an index that cannot be
// copied. BreadNavi_SetBig tests for it and draws the icon itself.
QPixmap TForm_QX7::stripeIcon(int index, int size) const {
  QImage img;
  if (MainStripe && MainStripe->Count() > 0 && MainStripe->CopyToPicture(size, img, index, false, 1.0f))
    return QPixmap::fromImage(img);
  return {};
}

// Marks one label as chosen and resets all others, so there is no separate step to unmark the old
// one. Null is allowed and leaves every row in its normal look; the highlight is then not touched,
// which is why applyBreadNaviSkin hides it itself.
void TForm_QX7::BreadNavi_SetBig(QLabel* theLabel) {
  BreadNavi_Current_BigLabel = theLabel;
  const QColor normal = skinColor("BrotNavi", "FontColorNormal", QColor(0xC8, 0xD3, 0xDE));
  const QColor down = skinColor("BrotNavi", "FontColorDown", Qt::white);
  for (int i = 0; i < breadRows().size(); ++i) {
    auto* label = static_cast<TBreadNaviLabel*>(m_breadLabels.at(i));
    const bool chosen = label == theLabel;
    const BreadRow& row = breadRows().at(i);
    const QPixmap icon = stripeIcon(chosen ? row.iconChosen : row.iconNormal, 24);
    label->icon = icon.isNull() ? drawnBreadIcon(i, chosen) : icon.toImage();
    label->color = chosen ? down : normal;
    label->setGeometry(0, row.top, kBreadNaviWidth, 50);
    // Read as the selected section, not as an unavailable one.
    QuibAccessibility::SetChosen(label, chosen, false);
    label->update();
  }
  if (theLabel) {
    // The highlight reaches past the longest caption (the German ones are wider than the skin's
    // picture); the picture is stretched to that width.
    const QImage picture = Image_BreadNavi_Down->Picture();
    // Text start 58, the width of the caption and 16 px of air, capped at the column's 228. A
    // caption 120 px wide needs 194: a skin picture of 180 px is stretched to 194, while one of
    // 228 px keeps its own width, because the larger of the two is used.
    const int need = qMin(kBreadNaviWidth, 58 + QFontMetrics(theLabel->font()).horizontalAdvance(theLabel->text()) + 16);
    Image_BreadNavi_Down->setAutoSize(false);
    Image_BreadNavi_Down->setStretch(need > picture.width());
    Image_BreadNavi_Down->setGeometry(0, theLabel->y() - 2, qMax(picture.width(), need), picture.height());
    Image_BreadNavi_Down->show();
  }
}

// ---- layout ------------------------------------------------------------------------------------

void TForm_QX7::layoutHeader() {
  const int w = width();
  // Starts one pixel inside the column so that no gap shows at the seam. In a window 1122 wide it
  // runs from 227 over 895 px, which ends exactly at the right edge.
  Shape_Header->setGeometry(kBreadNaviWidth - 1, 0, w - kBreadNaviWidth + 1, kHeaderHeight);
  TZarnelMouseImage3State* order[] = {ZarnelMouseImage3State_Close, ZarnelMouseImage3State_Maximize,
                                      ZarnelMouseImage3State_Minimize, ZarnelMouseImage3State_Help,
                                      ZarnelMouseImage3State_options, ZarnelMouseImage3State_IM,
                                      ZarnelMouseImage3State_Feedback};
  // The array goes from right to left in steps of 36 px. With a width of 1122, Close stands at
  // 1086 and Feedback, the seventh, at 870.
  for (int i = 0; i < 7; ++i) {
    order[i]->move(w - 36 * (i + 1), 2);
    order[i]->raise();
  }
  QuibNaviImage_Back->move(kBreadNaviWidth + 6, 4);
  QuibNaviImage_Back->raise();
  // The width is what remains between the back arrow and the seven buttons, less 8 px. At 1122
  // this is 1122 - 228 - 44 - 252 - 8 = 590, so the caption runs from 272 to 862 and ends 8 px
  // before the leftmost button. The lower limit of 100 keeps the width from going negative in a
  // very narrow window.
  QuibLabelGDIP_CurrentModule->setGeometry(kBreadNaviWidth + 44, 2, qMax(100, w - kBreadNaviWidth - 44 - 7 * 36 - 8), 36);
  QuibLabelGDIP_CurrentModule->raise();
}

void TForm_QX7::layoutBreadNavi() {
  const int h = height();
  Panel_BreadNavi->setGeometry(0, 0, kBreadNaviWidth, h);
  Image_BreadNavi_Tile->setGeometry(0, 0, kBreadNaviWidth, h);
  Image_BreadNavi_Logo->move(0, 0);
  Image_BreadNavi_Bottom->move(0, h - Image_BreadNavi_Bottom->height());
  // The column keeps 5 px free at top and bottom; these strips of the header colour fill them.
  Shape_AntiFlicker1->setGeometry(0, 0, kBreadNaviWidth, kAntiFlickerHeight);
  Shape_AntiFlicker2->setGeometry(0, h - kAntiFlickerHeight, kBreadNaviWidth, kAntiFlickerHeight);
  Shape_AntiFlicker1->raise();
  Shape_AntiFlicker2->raise();
}

void TForm_QX7::ApplyConstraintsAndLayout() {
  // Below the design size (a small or scaled screen) the window fits the screen's free area; the
  // page shrinks with it to its least size (fitPageSize) and scrolls only below that.
  QSize floor(kDesignWidth, kDesignHeight);
  if (QScreen* screen = this->screen()) {
    const QRect free = screen->availableGeometry();
    // The minimum becomes the smaller of design size and free area, taken for each direction by
    // itself. On a free area of 1024 by 728 the window's minimum is 1024 by 728, on a larger
    // screen it is 1122 by 737.
    floor = floor.boundedTo(free.size());
    // The height may go 12 px past the free area but stays a pixel below the whole screen. A
    // screen 768 high with 728 free gives min(740, 767) = 740. With 720 and 680 free it gives 692,
    // which the next step raises to the design height of 737.
    const int maxHeight = qMin(free.height() + 12, screen->geometry().height() - 1);
    // Asked for in so many words (resize), the design size is still given.
    setMaximumHeight(qMax(maxHeight, kDesignHeight));
  }
  setMaximumWidth(QWIDGETSIZE_MAX);
  setMinimumSize(floor);
  // It opens inside the screen's free area; a window on screen stays where the person put it.
  if (!isVisible())
    fitIntoScreen();
  layoutBreadNavi();
  layoutHeader();
  placePageHost();
  for (QObject* o : Panel1->children())
    if (auto* w = qobject_cast<QWidget*>(o))
      w->setGeometry(Panel1->rect());
  Update_MaximizeButtons_and_Sizegrip();
}

void TForm_QX7::fitPageSize() {
  // The page takes the room beside the navigation down to the least size the pages are made
  // for, or its own layout's least size where that is more; only below that does it scroll.
  QSize least(kLeastPageWidth, kLeastPageHeight);
  // Each direction takes the largest of three sizes: the general least size of 796 by 681, the
  // page's set minimum and the minimum its layout asks for. A page whose layout needs 850 by 600
  // gets 850 by 681.
  if (CurrentModuleForm)
    least = least.expandedTo(CurrentModuleForm->minimumSize()).expandedTo(CurrentModuleForm->minimumSizeHint());
  // Setting a minimum size triggers a new layout, and this method is itself called on layout
  // requests, so an unchanged size is not set again.
  if (Panel1->minimumSize() != least)
    Panel1->setMinimumSize(least);
}

void TForm_QX7::placePageHost() {
  fitPageSize();
  m_pageScroller->setGeometry(kBreadNaviWidth, kHostTop, width() - kBreadNaviWidth, height() - kHostTop);
}

void TForm_QX7::fitIntoScreen() {
  QScreen* screen = this->screen();
  if (!screen)
    return;
  const QRect free = screen->availableGeometry();
  QRect g = geometry();
  // The size is cut first: once the window is no larger than the free area, moving it is enough to
  // bring all four edges inside. With 1280 px free from 0, a window 1122 wide at x = 400 has its
  // right edge at 1521; it is moved back to 1279, which puts its left edge at 158.
  g.setSize(g.size().boundedTo(free.size()));
  if (g.right() > free.right())
    g.moveRight(free.right());
  if (g.bottom() > free.bottom())
    g.moveBottom(free.bottom());
  if (g.left() < free.left())
    g.moveLeft(free.left());
  if (g.top() < free.top())
    g.moveTop(free.top());
  if (g != geometry())
    setGeometry(g);
}

void TForm_QX7::Update_MaximizeButtons_and_Sizegrip() {
  // m_fillsScreen counts as maximized as well: it is set when the window was given the free area
  // by hand, a state Qt may not report.
  const bool maximized = isMaximized() || m_fillsScreen;
  Image_SizeGrip->move(width() - Image_SizeGrip->width() - 2, height() - Image_SizeGrip->height() - 2);
  Image_SizeGrip->setVisible(!maximized);
  Image_SizeGrip->raise();
  if (CurrentModuleForm) {
    // The docked window's own grip follows the main one.
    const auto images = CurrentModuleForm->findChildren<QWidget*>();
    // The page's grip is recognised by its cursor alone: the first child that has its own diagonal
    // resize cursor is taken, and the search stops there. A page control with that cursor placed
    // before the grip would be shown and hidden in its place.
    for (QWidget* w : images)
      if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::SizeFDiagCursor) {
        w->setVisible(!maximized);
        break;
      }
  }
  // Called at every resize: the pictures are read again only when the state or the skin changed.
  const QString pictures = global::SkinFolder.get() + (maximized ? QStringLiteral("|unmax") : QStringLiteral("|max"));
  if (pictures != m_maximizePictures) {
    m_maximizePictures = pictures;
    const QString normal = maximized ? QStringLiteral("but_unmax_normal.png") : QStringLiteral("but_maximize.png");
    const QString hover = maximized ? QStringLiteral("but_unmax_hover.png") : QStringLiteral("but_maximize_hover.png");
    const QString glyph = maximized ? QStringLiteral("unmax") : QStringLiteral("max");
    const QImage normalPicture = skinButton(normal, glyph, false);
    ZarnelMouseImage3State_Maximize->setPicture_Normal(normalPicture);
    ZarnelMouseImage3State_Maximize->setPicture_Highlight(skinButton(hover, glyph, true));
    ZarnelMouseImage3State_Maximize->setPicture_Pressed(normalPicture);
  }
  ZarnelMouseImage3State_Maximize->setAccessibleName(maximized ? windowButtonName("Restore")
                                                               : windowButtonName("Maximize"));
  ZarnelMouseImage3State_Maximize->setEnabled(true);
}

// ---- message boxes ---------------------------------------------------------------------------

int TForm_QX7::AskYesOrNo(const QString& text, int defaultButton) {
  FormYesNo::LoadAskerBackground();
  return FormYesNo::AskYesNo(stripeIcon(2, 64), text, global::ProductCaption, QString(), false,
                             nullptr, defaultButton);
}

int TForm_QX7::AskYesOrNo_Custom(const QString& text, const QString& checkBoxText, int stripeIndex,
                                 int defaultButton, bool showCheckBox, bool& checkresult) {
  FormYesNo::LoadAskerBackground();
  // The address of checkresult is passed on so that the state of the check box can come back to
  // the caller next to the answer. AskYesOrNo shows no check box and passes null there.
  return FormYesNo::AskYesNo(stripeIcon(stripeIndex, 64), text, global::ProductCaption,
                             checkBoxText, showCheckBox, &checkresult, defaultButton);
}

void TForm_QX7::Show_Info(const QString& text) {
  Show_CustomMessage(text, 3);
}

void TForm_QX7::Show_Warning(const QString& text) {
  Show_CustomMessage(text, 4);
}

void TForm_QX7::Tell_SkippedRegistryCompactions() {
  using Why = platform::HiveReplacement::Skipped::Why;
  // One warning is shown for each skipped file, worded by the reason. Only the last part of the
  // path goes into the text, so a file at /data/config/SOFTWARE is named SOFTWARE.
  for (const platform::HiveReplacement::Skipped& s : platform::HiveReplacement::takeSkipped())
    Show_Warning(QString(s.why == Why::HiveChanged ? ProjectMessages::MESSAGEHTML_REGDEFRAG_SKIPPED_HIVECHANGED
                                                   : ProjectMessages::MESSAGEHTML_REGDEFRAG_SKIPPED_COPYUNUSABLE)
                     .replace(QStringLiteral("%1"), s.hiveFile.section(u'/', -1)));
}

void TForm_QX7::Show_Error(const QString& text) {
  Show_CustomMessage(text, 5);
}

// Info, warning and error boxes all end here and differ only in the stripe index of their picture:
// 3, 4 and 5. The background is loaded before the box is made, as for the question boxes.
void TForm_QX7::Show_CustomMessage(const QString& text, int stripeIndex) {
  FormYesNo::LoadAskerBackground();
  FormYesNo::ShowOk(stripeIcon(stripeIndex, 64), text, global::ProductCaption, QString(), false, nullptr);
}

void TForm_QX7::Show_Reboot_Hinweis() {
  FormYesNo::LoadAskerBackground();
  ShowRebootHint(stripeIcon(3, 64));
}

// ---- navigation ------------------------------------------------------------------------------

bool TForm_QX7::HandlerOnStack() {
  // The switch itself runs from one handler (a timer tick or a click on this window); any
  // deeper nesting means some window's handler pumps messages further up the stack.
  return TApplication::handlerDepth() > 1;
}

// Runs f at once when no page handler is below it, otherwise looks again after each TickMs. So f
// may run before this call returns or much later, and whatever it captures has to be guarded
// against being gone by then. If the window is destroyed while waiting, f is dropped.
void TForm_QX7::RunWhenIdle(std::function<void()> f) {
  if (!HandlerOnStack()) {
    f();
    return;
  }
  QPointer<TForm_QX7> self(this);
  QTimer::singleShot(TMainMenuSwitcher::TickMs, this, [self, f] {
    if (self)
      self->RunWhenIdle(f);
  });
}

// Does not switch by itself: the switcher gets the request and reaches ChangeModule_Real through
// the function bound at set-up. Callers must not count on the new page being docked when this
// returns.
void TForm_QX7::ChangeModule(const QString& formClass, bool isStartPage) {
  MainMenuSwitcher->ChangeModule(formClass, isStartPage);
}

void TForm_QX7::ShowMainmenu() {
  hideToolTip();
  MainMenuSwitcher->ShowMainmenu();
  MainMenuSwitcher->start();
}

void TForm_QX7::ShowMainmenu_Real() {
  QLabel* target = Label_BreadNavi_Big1;
  // The options may ask for the all-modules page as the first page.
  if (Form_Options ? Form_Options->RadioButton_Start2 && Form_Options->RadioButton_Start2->isChecked()
                   : VTree_Kram::ReadRadioGroupFromReg(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                                       {QStringLiteral("RadioButton_Start1"), QStringLiteral("RadioButton_Start2")},
                                                       QStringLiteral("RadioButton_Start1")) == QLatin1String("RadioButton_Start2"))
    target = Label_BreadNavi_Big3;
  // A section already marked in the column comes before the option for the first page. This is
  // what makes the back arrow return to the section a person came from, since it ends up here too.
  if (BreadNavi_Current_BigLabel)
    target = BreadNavi_Current_BigLabel;
  if (m_args.isTask() && m_args.P2 == QLatin1String("-STARTPAGE"))
    target = Label_BreadNavi_Big1;
  // A page that is not built yet is not offered: the first one that is takes its place.
  if (!target->isEnabled())
    for (QLabel* l : m_breadLabels)
      if (l->isEnabled()) {
        target = l;
        break;
      }
  // The page is opened by running the label's own click handler, so this way obeys the same checks
  // and the same clean-up as a real click.
  if (auto* label = dynamic_cast<TBreadNaviLabel*>(target); label && label->isEnabled() && label->onClick)
    label->onClick();
}

void TForm_QX7::Close_SchnellzugriffPanel() {
  Panel_Schnellzugriff->hide();
}

void TForm_QX7::dock(QWidget* form) {
  // The order counts: changing parent or window flags hides a widget, so show() has to come after
  // both. A kept page already sits in Panel1 and skips the new parent. Installing the filter again
  // on such a page does no harm, because Qt moves an installed filter instead of adding it twice.
  if (form->parentWidget() != Panel1)
    form->setParent(Panel1);
  form->setWindowFlags(Qt::Widget);
  form->installEventFilter(this);
  form->setGeometry(Panel1->rect());
  form->show();
  form->raise();
  // Each page opens at its top left, wherever Tab had scrolled the page before it.
  m_pageScroller->horizontalScrollBar()->setValue(0);
  m_pageScroller->verticalScrollBar()->setValue(0);
}

namespace {
bool takesTab(const QWidget* w) {
  // Visibility is asked relative to the window, so the test also works before the window itself is
  // on screen. A widget with a focus proxy is left out because its proxy takes the focus in its
  // place.
  return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled() &&
         !w->focusProxy();
}

// The page's controls that take Tab, in the order Tab goes through them (reading order).
QList<QWidget*> tabStopsOf(QWidget* page) {
  QList<QWidget*> out;
  // The reading order is asked for the whole window and then narrowed to the page, so the page's
  // controls keep the same order Tab uses. Controls of the header and the navigation fall out
  // here.
  for (QWidget* w : QuibAccessibility::ReadingOrder(page->window()))
    if (page->isAncestorOf(w) && takesTab(w))
      out << w;
  return out;
}

// The page's highlighted button: the step the page offers next.
QWidget* actionButtonOf(const QList<QWidget*>& stops) {
  for (QWidget* w : stops) {
    if (auto* b = qobject_cast<TQuibButton*>(w); b && b->ActionButton())
      return w;
    if (auto* b = qobject_cast<TQuibButton2*>(w); b && b->ActionButton())
      return w;
  }
  return nullptr;
}

bool typesText(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}
} // namespace

void TForm_QX7::focusNextStep(QWidget* page, bool afterWork, bool byPerson) {
  if (!page)
    return;
  // When a page opens, a focus already on one of its usable controls stays, and otherwise the
  // first Tab stop gets it. After work, only a text field keeps the focus. Then the highlighted
  // button gets it if a person started the work; for work that started by itself, or without such
  // a button, it is the first Tab stop.
  QWidget* now = focusWidget();
  const bool onPage = now && takesTab(now) && now->isVisible() && page->isAncestorOf(now);
  // Where the page's work left the focus is where Qt dropped it when the controls locked; only
  // a field the person types into keeps it.
  if (onPage && (!afterWork || typesText(now)))
    return;
  const QList<QWidget*> stops = tabStopsOf(page);
  QWidget* next = afterWork && byPerson ? actionButtonOf(stops) : nullptr;
  if (!next && !stops.isEmpty())
    next = stops.first();
  if (next && next != now)
    next->setFocus(Qt::OtherFocusReason);
}

void TForm_QX7::freeWindow(QWidget* form) {
  if (!form)
    return;
  // Closing runs the page's own handlers, which may already destroy it. The guard turns null in
  // that case and the delete at the end does nothing. After close() the raw pointer is only
  // compared, never followed.
  QPointer<QWidget> guard(form);
  form->close();
  // The options callback must not outlive the page it calls into. If an owner was recorded, that
  // window decides; without one the callback counts as belonging to the current page. Freeing some
  // other window leaves it in place.
  const bool owner = CurrentModuleForm_OnOptionsChangedOwner
                         ? CurrentModuleForm_OnOptionsChangedOwner == form
                         : form == CurrentModuleForm;
  if (owner) {
    CurrentModuleForm_OnOptionsChanged = nullptr;
    CurrentModuleForm_OnOptionsChangedOwner = nullptr;
  }
  delete guard.data();
}

void TForm_QX7::ChangeModule_Real(const QString& formClass, bool isStartPage) {
  hideToolTip();
  QElapsedTimer clock;
  clock.start();

  // The index is used again further down, after the old page was freed. Removing or forgetting a
  // kept window empties its slot without moving the others, so the index still means the same
  // slot; if its window is gone by then, a new one is created.
  const int cached = KeepFormLoaded_isKeepFormClass(formClass);
  if (cached < 0 && !ModulePages::IsRegistered(formClass)) {
    // Not built: the current page stays.
    qDebug().noquote() << "*** ChangeModule: no window class" << formClass;
    return;
  }

  if (formClass.toUpper().contains(QLatin1String("FORM_TW"))) {
    FormYesNo::LoadAskerBackground();
    m_waitBox = new TForm_YesNo(this);
    m_waitBox->setBackground(FormYesNo::AskerBackground());
    m_waitBox->setIcon(stripeIcon(71, 48));
    m_waitBox->Button_Ja->hide();
    m_waitBox->Button_Nein->hide();
    m_waitBox->CheckBox_Remember->hide();
    m_waitBox->Button_Ok->hide();
    m_waitBox->HTMLabel1->setText(ProjectMessages::MESSAGE_PLEASEWAIT);
    m_waitBox->setWindowTitle(QStringLiteral("Tweaking"));
    m_waitBox->show();
    // Lets the box paint itself before the page is built, which blocks the event loop. User input
    // is held back, so no click can start a second switch from inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  if (Panel_Schnellzugriff->isVisible())
    Close_SchnellzugriffPanel();
  // Enter on a tile of the page that goes leads into the page that comes; a focus on the
  // navigation or the header stays there (Qt moves a focus off a page as it goes).
  QWidget* focusBefore = focusWidget();
  // Has to be worked out before the old page is closed or hidden, as that moves the focus and the
  // answer would be lost.
  const bool focusWithPage = !focusBefore || !focusBefore->isVisible() || m_pageScroller->isAncestorOf(focusBefore);

  if (CurrentModuleForm) {
    // A page that is not in a slot belongs to nobody else and is freed here, together with the
    // options callback. A kept page only leaves the screen and its slot goes on holding it.
    if (KeepFormLoaded_isKeepForm(CurrentModuleForm) < 0) {
      qDebug().noquote() << "Close:" << CurrentModuleClass;
      freeWindow(CurrentModuleForm);
      CurrentModuleForm_OnOptionsChanged = nullptr;
      CurrentModuleForm_OnOptionsChangedOwner = nullptr;
    } else {
      qDebug().noquote() << "DO NOT Close:" << CurrentModuleClass;
      // Kept, but no longer shown: the next page must not lie over a page still showing.
      CurrentModuleForm->hide();
    }
  }
  // From here until the new page exists there is no current page, so nothing that runs meanwhile
  // can reach the old one. If creating the new page fails, it stays that way.
  CurrentModuleForm = nullptr;

  CurrentModuleForm_isStartPage = isStartPage;

  QWidget* form = cached >= 0 ? KeepFormsLoaded.at(cached).Form.data() : nullptr;
  if (form) {
    qDebug().noquote() << "KeepForm found:" << formClass << "; FormName=" << form->objectName();
  } else {
    form = ModulePages::Create(formClass, Panel1);
    if (!form) {
      qDebug().noquote() << "*** ChangeModule: creating" << formClass << "failed";
      return;
    }
    qDebug().noquote() << "Created:" << formClass << "; FormName=" << form->objectName();
  }
  CurrentModuleForm = form;
  CurrentModuleClass = formClass;
  // A press on the page that led here must not count as starting work on the page that comes.
  m_personActedOnPage = false;
  dock(form);
  // The header names the page before the page gets to run anything: a page whose starter opens
  // a dialog or a box during the events below shows under its own name and back arrow.
  bool showBack = !ModulePages::IsTopLevelPage(formClass);
  // The one-click window can serve as a dashboard of the navigation column or as an ordinary
  // module. It tells which through this property, and as a dashboard it gets neither back arrow
  // nor caption.
  if (formClass == ModulePages::OneClickWindow && form->property("FLAG_IS_CLEANING_DASHBOARD").toBool())
    showBack = false;
  QuibNaviImage_Back->setEnabled(showBack);
  QuibNaviImage_Back->setVisible(showBack);
  QuibLabelGDIP_CurrentModule->setVisible(showBack);
  const QString caption = ModulePages::CaptionOfClass(formClass);
  QuibLabelGDIP_CurrentModule->setText(caption);
  // A label's new text sends no name change: a screen reader would go on reading the first page.
  QuibLabelGDIP_CurrentModule->setAccessibleName(caption);
  // The scroll box that holds the page is read by the page's name.
  m_pageScroller->setAccessibleName(caption);
  update();
  // FormActivate runs before the events below, FormShow only after them and only if the page is
  // still the current one. A page can therefore lead elsewhere from its activation without being
  // started any further.
  invokeIfPresent(form, "FormActivate");

  Update_MaximizeButtons_and_Sizegrip();
  // The new page can have a larger least size than the old one, so host and constraints are worked
  // out again with it in place.
  ApplyConstraintsAndLayout();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The page may have gone to another meanwhile (its dialog's Cancel leads to the main menu).
  if (!CurrentModuleForm || CurrentModuleForm != form)
    return;

  invokeIfPresent(form, "FormShow");
  if (focusWithPage)
    focusNextStep(form, false);

  if (m_waitBox) {
    m_waitBox->RESULT = FormYesNo::ResultOk;
    m_waitBox->hide();
    delete m_waitBox;
    m_waitBox = nullptr;
  }
  qDebug().noquote() << "ms for Creating new Module =" << clock.elapsed();
}

bool TForm_QX7::NavigationAllowed() const {
  // The result is also false while the whole main window is disabled, because Qt treats the
  // children of a disabled widget as disabled.
  return Image_Schnellzugriff->isEnabled();
}

void TForm_QX7::EnableDisable_Modulwechsel(bool enableordisable) {
  hideToolTip();
  // Unlocking is refused as long as a cleaning runs, while locking is accepted at any time. A page
  // that unlocks out of turn thus cannot open the way to a switch during the cleaning.
  if (global::CleaningInProgress && enableordisable)
    return;
  // The lock is no control a person sees: the layout report reads it from this property.
  setProperty(LayoutReport::NavigationLockedProperty, !enableordisable);
  if (enableordisable) {
    Image_Schnellzugriff->setEnabled(true);
    // Of several unlocks in a row only the first after a lock finds the flag set and moves the
    // focus. Likewise only the first of several locks takes over who started the work, so nested
    // calls do not change the answer.
    if (std::exchange(m_pageAtWork, false)) {
      // Once the page's handler is done: it still sets its buttons after unlocking (Delete
      // stays off when nothing was found), and each change moves a focus Qt had to drop.
      QPointer<QWidget> page(CurrentModuleForm);
      const bool byPerson = m_workByPerson;
      // The page may have been replaced or locked again before the focus is moved, so both are
      // checked once more at that time. The start by a person is copied beforehand, because a new
      // piece of work may overwrite the member.
      QTimer::singleShot(0, this, [this, page, byPerson] {
        RunWhenIdle([this, page, byPerson] {
          if (page && page == CurrentModuleForm && NavigationAllowed())
            focusNextStep(page, true, byPerson);
        });
      });
    }
    setTextColor(QuibLabelGDIP_CurrentModule, skinColor("QuickAccess", "QuickAccess_FontColor", Qt::white));
    QuibLabelGDIP_CurrentModule->setCursor(Qt::PointingHandCursor);
  } else {
    // A press counts for the one work it started.
    if (!std::exchange(m_pageAtWork, true))
      m_workByPerson = std::exchange(m_personActedOnPage, false);
    Image_Schnellzugriff->setEnabled(false);
    // The key is looked for first because skinColor would answer black for a skin.ini without it.
    // The caption stays white in that case.
    const QColor c = skinHasKey("QuickAccess", "QuickAccess_DisabledFontColor")
                         ? skinColor("QuickAccess", "QuickAccess_DisabledFontColor", Qt::white)
                         : QColor(Qt::white);
    setTextColor(QuibLabelGDIP_CurrentModule, c);
    QuibLabelGDIP_CurrentModule->setCursor(Qt::ArrowCursor);
  }
  pump();
}

QWidget* TForm_QX7::shellHeld(const QString& formClass) const {
  // The docked page is asked first, as it need not be in a slot. After it come the kept pages,
  // which may be hidden and still have work running.
  if (CurrentModuleForm && CurrentModuleClass == formClass)
    return CurrentModuleForm;
  const int i = KeepFormLoaded_isKeepFormClass(formClass);
  return i >= 0 ? KeepFormsLoaded.at(i).Form.data() : nullptr;
}

bool TForm_QX7::workRunning(QWidget* form, const QString& formClass) const {
  if (!form)
    return false;
  if (formClass == ModulePages::OneClickWindow || formClass == ModulePages::StartPage) {
    // Pages show running work in two ways. The one-click window and the start page do it through
    // an enabled stop button, the others through a DONE_ALL property that reads false. A page with
    // neither sign counts as idle, so nobody waits for it.
    auto* stop = form->findChild<QWidget*>(QStringLiteral("QuibButton_Stop"));
    return stop && stop->isEnabled();
  }
  const QVariant done = form->property("DONE_ALL");
  return done.isValid() && !done.toBool();
}

void TForm_QX7::StopRunningPageWork() {
  // The waiting time is one budget for all pages together: what the first uses up is missing for
  // the next. When it is spent, a later page still gets the stop flag and one round of events.
  // Only the pauses are counted, not the time spent inside handlers.
  int spent = 0;
  for (const QString& cls : {ModulePages::OneClickWindow, ModulePages::StartPage, ModulePages::Dashboard2, ModulePages::Dashboard3}) {
    // Pumping can destroy the page, for example when its work ends by closing it, so it is held
    // guarded and tested again after each round.
    QPointer<QWidget> form = shellHeld(cls);
    if (!form)
      continue;
    global::AbortRequested = true;
    pump();
    while (spent < StopWorkBudgetMs) {
      pump();
      if (!form || !workRunning(form, cls))
        break;
      QThread::msleep(ulong(StopWorkStepMs));
      spent += StopWorkStepMs;
    }
  }
  // The flag is global: left set, it would also stop the first work of the page that comes next.
  global::AbortRequested = false;
}

void TForm_QX7::breadNaviSwitch(QLabel* label, const QString& formClass, bool isStartPage,
                                const QString& helpKeyword, const QString* caption, bool keepIfCached,
                                bool stopWhenDocked, bool markBefore) {
  // An empty helpKeyword leaves the last one standing, and a null caption leaves the label's text
  // alone. keepIfCached spares the kept windows if the wanted page is among them. stopWhenDocked
  // is looked at only together with markBefore: the two leave a page that is already open as it is
  // instead of building it again.
  if (!NavigationAllowed() || m_args.isTask())
    return;
  if (!label->isEnabled())
    return;
  if (HandlerOnStack()) {
    // Clicked while a page's handler pumps messages: the page must not go under it.
    QPointer<TForm_QX7> self(this);
    // Everything is captured by value, so the strings behind the reference parameters are copied
    // and still valid when the timer fires. The caption stays a bare pointer and must point at a
    // string that lives on. The new call goes through every check again, since a lock may have
    // come in the meantime.
    QTimer::singleShot(TMainMenuSwitcher::TickMs, this, [=] {
      if (self)
        self->breadNaviSwitch(label, formClass, isStartPage, helpKeyword, caption, keepIfCached,
                              stopWhenDocked, markBefore);
    });
    return;
  }
  // The work is stopped before any window is freed, because a running loop would otherwise go on
  // in a page that no longer exists.
  StopRunningPageWork();
  // Either all kept windows stay or all go. Clearing can also free the docked page, and
  // CurrentModuleForm is then null in the steps below.
  if (!(keepIfCached && KeepFormLoaded_isKeepFormClass(formClass) >= 0))
    KeepFormLoaded_ClearAll();
  if (formClass == ModulePages::StartPage && OnFreeStartPageWindows)
    OnFreeStartPageWindows();
  if (markBefore) {
    BreadNavi_SetBig(label);
    if (stopWhenDocked && CurrentModuleForm && CurrentModuleClass == formClass)
      return;
  }
  // Only a one-click window made now becomes the dashboard; a cached one already is.
  if (formClass == ModulePages::OneClickWindow && KeepFormLoaded_isKeepFormClass(formClass) < 0)
    OCO_CleaningDashboardRequest = 1;
  BreadNavi_SetBig(label);
  // Called directly and not through the switcher, so the page is in place when the next steps run.
  // The test for a handler on the stack above is what allows this.
  ChangeModule_Real(formClass, isStartPage);
  if (!helpKeyword.isEmpty())
    LastHelpKeyword = helpKeyword;
  EnableDisable_Modulwechsel(true);
  if (caption)
    label->setText(*caption);
}

void TForm_QX7::Label_BreadNavi_Big1Click() {
  breadNaviSwitch(Label_BreadNavi_Big1, ModulePages::StartPage, true, QString(), nullptr, false, false, false);
}

void TForm_QX7::Label_BreadNavi_Big2Click() {
  breadNaviSwitch(Label_BreadNavi_Big2, ModulePages::AutomaticPage, true, QStringLiteral("auto"),
                  &ProjectMessages::MESSAGE_MAINMENU_AUTOMATIC, false, false, false);
}

void TForm_QX7::Label_BreadNavi_Big3Click() {
  breadNaviSwitch(Label_BreadNavi_Big3, ModulePages::AllModulesPage, true, QStringLiteral("module"),
                  &ProjectMessages::MESSAGE_MAINNAVI_MODULE_ALL, false, true, true);
}

// This page and the two dashboards after it pass keepIfCached, so moving between them finds
// windows that are still loaded. The other rows clear the kept windows at each click.
void TForm_QX7::Label_BreadNavi_Big4Click() {
  breadNaviSwitch(Label_BreadNavi_Big4, ModulePages::OneClickWindow, true, QStringLiteral("dashboards"),
                  nullptr, true, false, true);
}

void TForm_QX7::Label_BreadNavi_Big5Click() {
  breadNaviSwitch(Label_BreadNavi_Big5, ModulePages::Dashboard2, true, QStringLiteral("dashboards"),
                  nullptr, true, false, false);
}

void TForm_QX7::Label_BreadNavi_Big6Click() {
  breadNaviSwitch(Label_BreadNavi_Big6, ModulePages::Dashboard3, true, QStringLiteral("dashboards"),
                  nullptr, true, false, false);
}

void TForm_QX7::Label_BreadNavi_Big7Click() {
  breadNaviSwitch(Label_BreadNavi_Big7, ModulePages::OptionalPage, true, QStringLiteral("optional"),
                  &ProjectMessages::MESSAGE_MAINMENU_OPTIONAL, false, true, true);
}

void TForm_QX7::Label_BreadNavi_Big10Click() {
  breadNaviSwitch(Label_BreadNavi_Big10, ModulePages::BackupsPage, false, QStringLiteral("backups"),
                  nullptr, false, false, false);
}

void TForm_QX7::QuibNaviImage_BackClick() {
  if (!NavigationAllowed() || m_args.isTask())
    return;
  ShowMainmenu();
}

// ---- keep-loaded cache -----------------------------------------------------------------------

void TForm_QX7::KeepFormLoaded_Add(const QString& formClass, QWidget* form) {
  // Searches from the end for a slot whose window is gone and appends only if there is none: with
  // slots A, empty, C, empty the new window goes to index 3. Filled slots never move, so an index
  // held elsewhere stays good. The slot does not own the window, it only watches it.
  int slot = -1;
  for (int i = KeepFormsLoaded.size() - 1; i >= 0; --i)
    if (!KeepFormsLoaded.at(i).Form) {
      slot = i;
      break;
    }
  if (slot < 0) {
    KeepFormsLoaded.append(TKeepForm{});
    slot = KeepFormsLoaded.size() - 1;
  }
  KeepFormsLoaded[slot] = {formClass, form};
  qDebug().noquote() << "KeepFormLoaded_Add ; Form=" << (form ? form->objectName() : QString());
}

void TForm_QX7::KeepFormLoaded_Remove(QWidget* form) {
  const int i = KeepFormLoaded_isKeepForm(form);
  if (i < 0)
    return;
  QPointer<QWidget> w = KeepFormsLoaded.at(i).Form;
  // The slot is emptied before the window is closed. If the closing window asks for its own
  // removal, it is no longer found and is not freed a second time.
  KeepFormsLoaded[i].Form = nullptr;
  if (CurrentModuleForm == w)
    CurrentModuleForm = nullptr;
  freeWindow(w);
}

// Only lets go of the window and does not close it; the caller or the window's parent is
// responsible for it from here on.
void TForm_QX7::KeepFormLoaded_Forget(QWidget* form) {
  const int i = KeepFormLoaded_isKeepForm(form);
  if (i >= 0)
    KeepFormsLoaded[i].Form = nullptr;
}

void TForm_QX7::KeepFormLoaded_ClearAll() {
  qDebug().noquote() << "KeepFormLoaded_ClearAll";
  // Dashboards first: closing one removes the hidden windows it made, and a window already
  // gone is never freed twice (the slots hold guarded pointers).
  auto takeNext = [this]() -> int {
    for (int i = 0; i < KeepFormsLoaded.size(); ++i) {
      const QString& c = KeepFormsLoaded.at(i).FormClass;
      if (KeepFormsLoaded.at(i).Form && (c == ModulePages::Dashboard2 || c == ModulePages::Dashboard3))
        return i;
    }
    for (int i = KeepFormsLoaded.size() - 1; i >= 0; --i)
      if (KeepFormsLoaded.at(i).Form)
        return i;
    return -1;
  };
  // The search starts over after each window, because closing one can empty further slots. With
  // slots X, Dashboard2 and Y the order is 1, 2, 0: dashboards from the front, then the rest from
  // the back. Each round empties its slot before the window closes.
  for (int i = takeNext(); i >= 0; i = takeNext()) {
    QPointer<QWidget> w = KeepFormsLoaded.at(i).Form;
    KeepFormsLoaded[i].Form = nullptr;
    qDebug().noquote() << "KeepFormLoaded_ClearAll ; Close=" << w->objectName();
    if (CurrentModuleForm == w) {
      qDebug().noquote() << "KeepFormLoaded_ClearAll ; this is the current MainForm ; clear currentmainform";
      CurrentModuleForm = nullptr;
    }
    freeWindow(w);
  }
  KeepFormsLoaded.clear();
}

int TForm_QX7::KeepFormLoaded_isKeepForm(QWidget* form) const {
  // A slot whose window is gone never matches, which also means that null gives -1 instead of
  // finding an empty slot. The lookup by class below follows the same rule, so a class name left
  // in an empty slot does not count as loaded.
  for (int i = 0; i < KeepFormsLoaded.size(); ++i)
    if (KeepFormsLoaded.at(i).Form && KeepFormsLoaded.at(i).Form == form)
      return i;
  return -1;
}

int TForm_QX7::KeepFormLoaded_isKeepFormClass(const QString& formClass) const {
  for (int i = 0; i < KeepFormsLoaded.size(); ++i)
    if (KeepFormsLoaded.at(i).Form && KeepFormsLoaded.at(i).FormClass == formClass)
      return i;
  return -1;
}

// ---- header buttons and window handling ----------------------------------------------------

void TForm_QX7::ZarnelMouseImage3State_CloseClick() {
  close();
}

void TForm_QX7::ZarnelMouseImage3State_MaximizeClick() {
  // The free area is filled by hand too: without a window manager (or with one that ignores a
  // frameless window's request) the state alone changes nothing on screen.
  if (isMaximized() || m_fillsScreen) {
    m_fillsScreen = false;
    showNormal();
    // The geometry noted at maximizing is put back by hand, because the free area was filled by
    // hand as well. It is not valid before the first maximizing, for example when the window
    // system maximized the window by itself.
    if (m_normalGeometry.isValid())
      setGeometry(m_normalGeometry);
  } else {
    m_normalGeometry = geometry();
    showMaximized();
    if (QScreen* screen = this->screen())
      setGeometry(screen->availableGeometry());
    // Set only after the size has been changed: resizeEvent clears the flag when the window
    // differs from the free area, and a size on the way there could do that.
    m_fillsScreen = true;
  }
  pump();
  Update_MaximizeButtons_and_Sizegrip();
}

void TForm_QX7::ZarnelMouseImage3State_MinimizeClick() {
  showMinimized();
}

void TForm_QX7::ZarnelMouseImage3State_OptionsClick() {
  Close_SchnellzugriffPanel();
  if (!ModulePages::IsRegistered(ModulePages::OptionsDialog))
    return;
  const QString languageBefore = global::LanguageCode.get();
  // The skin is stored by the name of its folder, so only the last part of the path is compared:
  // C:\App\skins\Blue gives Blue.
  const QString skinBefore = global::SkinFolder.get().section(QLatin1Char('\\'), -1);
  std::unique_ptr<QWidget> dialog(ModulePages::Create(ModulePages::OptionsDialog, this));
  if (!dialog)
    return;
  dialog->setWindowModality(Qt::ApplicationModal);
  if (auto* d = qobject_cast<QDialog*>(dialog.get()))
    d->exec();
  const QString useSkin = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"));
  const QString lcid = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("ForceLanguage_LCID"));
  // The saved choices are compared with what the program is using now, not with what was saved
  // before the dialog. An empty value means that nothing was chosen and causes no message.
  if ((!useSkin.isEmpty() && useSkin != skinBefore) || (!lcid.isEmpty() && lcid != languageBefore))
    Show_Info(ProjectMessages::MESSAGEHTML_OPTIONS_SKINORLANG_CHANGED);
  // Tested only after the dialog has closed, as the docked page may have set or lost its callback
  // while it was open.
  if (CurrentModuleForm_OnOptionsChanged)
    CurrentModuleForm_OnOptionsChanged();
}

void TForm_QX7::ZarnelMouseImage3State_TaskplanerClick() {
  ChangeModule(ModulePages::TaskPlanner, false);
}

void TForm_QX7::RestoreAndRaise() {
  qDebug().noquote() << "MainForm -> Restore";
  // showNormal() is limited to a minimized window because it would also undo a maximized state.
  if (isMinimized())
    showNormal();
  show();
  raise();
  activateWindow();
}

void TForm_QX7::closeEvent(QCloseEvent* event) {
  // The clean-up below runs once. A later close finds the flag and is accepted straight away.
  if (m_closeDone) {
    event->accept();
    return;
  }
  qDebug().noquote() << "QX16: FormCloseQuery";
  // Both flags are set before the test for nested handlers, so a page's loop sees the stop request
  // even if this close is put off. They are not reset here: once asked for, the close goes on by
  // itself as soon as the work has returned.
  global::AppClosing = true;
  global::AbortRequested = true;
  // A close reaches this window through its native window: the handler that asked for it, the
  // native window and this window make three levels. A deeper one is a page's handler that
  // pumps messages further up the stack.
  if (TApplication::handlerDepth() > 3) {
    // A page's work pumps messages under this close: the stop flag ends it; the window goes
    // once that work has returned.
    event->ignore();
    QPointer<TForm_QX7> self(this);
    RunWhenIdle([self] {
      if (self)
        self->close();
    });
    return;
  }
  QThread::msleep(50);
  if (CurrentModuleForm) {
    const QString cls = CurrentModuleClass;
    if (cls == QLatin1String("TForm_SM")) {
      pressButton(CurrentModuleForm->findChild<QWidget*>(QStringLiteral("QuibButton_AbortDownload")));
    } else if (cls == QLatin1String("TForm_UNDELETE")) {
      pressButton(CurrentModuleForm->findChild<QWidget*>(QStringLiteral("QuibButton_Stop")));
      QThread::msleep(100);
    } else if (cls == ModulePages::OneClickWindow) {
      qDebug().noquote() << "QX16: FormCloseQuery Form_OCO";
      QPointer<QWidget> oco = CurrentModuleForm;
      // The slot is emptied before the window is freed, so KeepFormLoaded_ClearAll does not meet
      // it again. CurrentModuleForm is cleared only afterwards, because freeWindow uses it to see
      // whether the options callback belongs to this window.
      const int slot = KeepFormLoaded_isKeepForm(oco);
      if (slot >= 0)
        KeepFormsLoaded[slot].Form = nullptr;
      freeWindow(oco);
      CurrentModuleForm = nullptr;
    }
  }
  KeepFormLoaded_ClearAll();
  qDebug().noquote() << "QX16: FormCloseQuery DONE";
  MainMenuSwitcher->stop();
  m_closeDone = true;
  qDebug().noquote() << "QX16: FormClose";
  event->accept();
  qDebug().noquote() << "QX16: FormClose DONE";
}

void TForm_QX7::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window is shown again after being minimized or hidden, while the steps below belong to the
  // first time only. A window that is already closing skips them too.
  if (fFirstOnShowDone || global::AppClosing)
    return;
  fFirstOnShowDone = true;
  raise();
  qDebug().noquote() << "MainForm -> OnShow Done";
  // A scheduled run has no one to tell: the layer wrote the log line when it kept the file.
  if (!m_args.isTask())
    QTimer::singleShot(0, this, [this] { Tell_SkippedRegistryCompactions(); });
  if (m_args.isTask()) {
    ZarnelMouseImage3State_Feedback->hide();
    ZarnelMouseImage3State_IM->hide();
    for (QLabel* l : m_breadLabels)
      l->hide();
  }
}

void TForm_QX7::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Close_SchnellzugriffPanel();
  layoutBreadNavi();
  layoutHeader();
  // The new size of the host resizes Panel1, and the event filter then passes it on to the pages.
  // The grips are placed last, when the page has its new size.
  placePageHost();
  // The window left the free area in some other way, for example through the size grip. It then no
  // longer counts as maximized, and the button offers to maximize it again.
  if (m_fillsScreen && screen() && geometry() != screen()->availableGeometry() && !isMaximized())
    m_fillsScreen = false;
  Update_MaximizeButtons_and_Sizegrip();
}

void TForm_QX7::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange)
    Update_MaximizeButtons_and_Sizegrip();
}

void TForm_QX7::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && OnHelp) {
    OnHelp();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm_QX7::eventFilter(QObject* watched, QEvent* event) {
  // The page's least size changes with what it shows (a long text, a translation).
  if (event->type() == QEvent::LayoutRequest && watched == CurrentModuleForm) {
    fitPageSize();
    return false;
  }
  if (event->type() == QEvent::Resize && watched == Panel1) {
    // All pages in the panel get the size, hidden ones included, so a kept page already fits when
    // it is shown again.
    for (QObject* o : Panel1->children())
      if (auto* w = qobject_cast<QWidget*>(o))
        w->setGeometry(Panel1->rect());
    return false;
  }
  if (event->type() != QEvent::MouseButtonPress)
    return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton)
    return QWidget::eventFilter(watched, event);
  if (watched == Shape_Header || watched == Shape_AntiFlicker1 || watched == Shape_AntiFlicker2 ||
      watched == Panel_BreadNavi || watched == Image_BreadNavi_Tile || watched == Image_BreadNavi_Logo) {
    // The window system takes over the dragging from here. The press is consumed even without a
    // native window, so the surface below does not react to it; other buttons and other widgets go
    // on to the normal handling.
    if (windowHandle())
      windowHandle()->startSystemMove();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
