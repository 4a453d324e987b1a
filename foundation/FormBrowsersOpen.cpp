/*
 * Builds a frameless warning dialog with fixed positions and hidden browser rows. The caller
 * creates it, has ShowBrowsers fill and reveal the rows, and runs it through Exec. Both buttons
 * close the dialog with accept, so the choice is carried by REPEAT_CLICKED and not by the dialog's
 * result code. Exec returns that flag and also maps it to and from the message box answers, where
 * IDYES stands for "close and repeat".
 */
#include "foundation/FormBrowsersOpen.h"

#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

// A replaceable function, so the dialog can be answered without being shown. The first callback
// writes an answer into the dialog's state; the other two read the answer and the check box back
// out of it.
std::function<bool(TForm_BrowsersOpen&)> TForm_BrowsersOpen::Exec = [](TForm_BrowsersOpen& d) {
  MessageBoxes::Shown what;
  what.kind = u"Custom"_s;
  what.caption = d.windowTitle();
  what.text = d.HTMLabel_Top->HTMLText();
  MessageBoxes::run(
      d, what, MessageBoxes::IDOK,
      [&d](int answer, bool remember) {
        d.REPEAT_CLICKED = answer == MessageBoxes::IDYES;
        // isHidden tells whether the box itself was hidden; isVisible would also be false while
        // the dialog is not on screen. A box the caller does not use keeps its state.
        if (!d.CheckBox1->isHidden())
          d.CheckBox1->setChecked(remember);
      },
      [&d] { return d.REPEAT_CLICKED ? MessageBoxes::IDYES : MessageBoxes::IDOK; },
      [&d] { return !d.CheckBox1->isHidden() && d.CheckBox1->isChecked(); });
  return d.REPEAT_CLICKED;
};

namespace {
QPixmap stripe(int index, int size) {
  // Without a loaded stripe the picture labels just stay empty.
  return MainStripe ? QPixmap::fromImage(MainStripe->GetOnePngImage(size, index, false, 1.0f)) : QPixmap();
}
} // namespace

TForm_BrowsersOpen::TForm_BrowsersOpen(QWidget* parent) : QDialog(parent) {
  setObjectName(u"TForm_BrowsersOpen"_s);
  setWindowTitle(PM::MESSAGE_WARNING);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(640, 440);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The white ground shows when neither the current skin's bitmap nor the one in the application's
  // own skins folder can be loaded.
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  const QString skin = global::SkinFolder.get() + u"\\dialog_bg.bmp"_s;
  const QString fallback = quib_apptools2::AppFolder + u"\\skins\\dialog_bg.bmp"_s;
  m_background = MachinePictures::Picture(platform::WinPath::toHost(skin));
  if (m_background.isNull())
    m_background = MachinePictures::Picture(platform::WinPath::toHost(fallback));

  Label_Top = new QLabel(PM::MESSAGE_PI_BROWSERWARN_HEADER, this);
  Label_Top->setObjectName(u"Label_Top"_s);
  Label_Top->setGeometry(24, 16, 592, 32);
  QFont big = Label_Top->font();
  big.setPointSize(14);
  big.setBold(true);
  Label_Top->setFont(big);
  Image1 = new QLabel(this);
  Image1->setObjectName(u"Image1"_s);
  Image1->setGeometry(24, 64, 64, 64);
  Image1->setPixmap(stripe(95, 64));
  HTMLabel_Top = new THTMLabel(this);
  HTMLabel_Top->setObjectName(u"HTMLabel_Top"_s);
  HTMLabel_Top->setGeometry(104, 60, 512, 80);
  HTMLabel_Top->setHTMLText(PM::MESSAGEHTML_PI_BROWSERWARN_TOP);
  // The rows start at 150, 194, 238 and 282. The last one ends at 314, just above the Edge
  // Chromium note at 326, so a fifth row would run into it.
  for (int i = 0; i < 4; ++i) {
    auto* img = new QLabel(this);
    img->setObjectName(u"Image_Browser"_s + QString::number(i + 1));
    img->setGeometry(104, 150 + i * 44, 32, 32);
    img->hide();
    auto* label = new THTMLabel(this);
    label->setObjectName(u"HTMLabel_Browser"_s + QString::number(i + 1));
    label->setGeometry(146, 150 + i * 44, 470, 32);
    label->hide();
    Image_Browser << img;
    HTMLabel_Browser << label;
  }
  Image_ChromeEdge_Warn = new QLabel(this);
  Image_ChromeEdge_Warn->setObjectName(u"Image_ChromeEdge_Warn"_s);
  Image_ChromeEdge_Warn->setGeometry(24, 330, 32, 32);
  Image_ChromeEdge_Warn->setPixmap(stripe(25, 32));
  Image_ChromeEdge_Warn->hide();
  HTMLabel_ChromeEdge_Warn = new THTMLabel(this);
  HTMLabel_ChromeEdge_Warn->setObjectName(u"HTMLabel_ChromeEdge_Warn"_s);
  HTMLabel_ChromeEdge_Warn->setGeometry(66, 326, 550, 48);
  HTMLabel_ChromeEdge_Warn->setHTMLText(PM::MESSAGEHTML_PI_BROWSERWARN_EDGECHROME);
  HTMLabel_ChromeEdge_Warn->hide();
  Button_CloseAndRepeat = new QPushButton(PM::MESSAGE_PI_BROWSERWARN_CLOSEREPEAT, this);
  Button_CloseAndRepeat->setObjectName(u"Button_CloseAndRepeat"_s);
  Button_CloseAndRepeat->setGeometry(24, 388, 220, 36);
  Button_Ok = new QPushButton(PM::MESSAGE_OK, this);
  Button_Ok->setObjectName(u"Button_Ok"_s);
  Button_Ok->setGeometry(496, 388, 120, 36);
  Button_Ok->setDefault(true);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setObjectName(u"CheckBox1"_s);
  // The box starts at the same point as Button_CloseAndRepeat (24, 388), so a caller that shows it
  // needs to hide that button.
  CheckBox1->setGeometry(24, 388, 360, 36);
  CheckBox1->hide();
  // Closing the dialog by another way, such as Escape, runs neither handler and leaves
  // REPEAT_CLICKED as it was, which is false for a new dialog.
  connect(Button_Ok, &QPushButton::clicked, this, [this] {
    REPEAT_CLICKED = false;
    accept();
  });
  connect(Button_CloseAndRepeat, &QPushButton::clicked, this, [this] {
    REPEAT_CLICKED = true;
    accept();
  });
  if (MainHost && MainHost->Panel1) {
    // Centres on the main window's panel. mapToGlobal is needed because move takes screen
    // coordinates for a top-level window.
    const QPoint c = MainHost->Panel1->mapToGlobal(MainHost->Panel1->rect().center());
    move(c.x() - width() / 2, c.y() - height() / 2);
  }
}

// Reveals rows but never hides any, so it expects a dialog that has not been filled before.
void TForm_BrowsersOpen::ShowBrowsers(TBrowserSet Browsers) {
  if (Browsers.contains(browser_EdgeChrome)) {
    Image_ChromeEdge_Warn->show();
    HTMLabel_ChromeEdge_Warn->show();
  }
  struct Row {
    TBrowser b;
    const QString* text;
    int icon;
  };
  // The legacy Edge gets the fourth row when all others are taken by fewer browsers.
  const Row order[] = {{browser_Chrome, &PM::MESSAGE_IC_FILTER_BROWSER4, 115},
                       {browser_FireFox, &PM::MESSAGE_IC_FILTER_BROWSER2, 112},
                       {browser_Opera, &PM::MESSAGE_IC_FILTER_BROWSER3, 113},
                       {browser_EdgeChrome, &PM::MESSAGE_IC_FILTER_BROWSER7, 250},
                       {browser_Edge, &PM::MESSAGE_IC_FILTER_BROWSER6, 220}};
  int next = 0;
  // Rows are handed out in table order without gaps. With all five browsers the first four fill
  // them and the legacy Edge is left out; without Opera, Edge Chromium moves up to the third row
  // and the legacy Edge takes the fourth.
  for (const Row& r : order) {
    if (!Browsers.contains(r.b) || next >= Image_Browser.size())
      continue;
    // The name is escaped because the label reads its text as HTML.
    HTMLabel_Browser[next]->setHTMLText(u"<b>"_s + r.text->toHtmlEscaped() + u"</b>"_s);
    Image_Browser[next]->setPixmap(stripe(r.icon, 32));
    Image_Browser[next]->show();
    HTMLabel_Browser[next]->show();
    ++next;
  }
}

// The picture goes first so that the grey frame lies over its edge. The frame rectangle is one
// pixel smaller each way, 639 by 439, because a one-pixel outline is drawn on the far side of it
// and would otherwise be clipped.
void TForm_BrowsersOpen::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  if (!m_background.isNull())
    p.drawImage(rect(), m_background);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// windowHandle is null until the native window exists, hence the check before the move is started.
void TForm_BrowsersOpen::mousePressEvent(QMouseEvent* e) {
  // The window has no caption bar: the ground moves it.
  if (e->button() == Qt::LeftButton && windowHandle())
    windowHandle()->startSystemMove();
  QDialog::mousePressEvent(e);
}
