/*
 * Builds a frameless modal question box and reports whether Yes was chosen. The constructor sizes
 * the window to its background picture and places three HTML labels and two buttons on it; callers
 * fill in the labels and the window title before Ask, which gathers them into a description for
 * MessageBoxes::run and returns OK. The button handlers set OK before they close the dialog, so
 * the result is ready when the modal run ends.
 */
#include "management/uninstall/FormWarning.h"

#include "foundation/MachinePictures.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"

#include <QPainter>
#include <QPushButton>

using namespace ProjectMessages;

TForm_Warning::TForm_Warning(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Warning"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  m_background = QPixmap::fromImage(
      MachinePictures::Picture(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\WARNING.bmp"))));
  // A picture that fails to load leaves a null pixmap; the box then falls back to 480 x 300 and
  // paintEvent fills it with a plain colour.
  setFixedSize(m_background.isNull() ? QSize(480, 300) : m_background.size());
  HTMLabel_oben = new THTMLabel(this);
  HTMLabel_oben->setObjectName(QStringLiteral("HTMLabel_oben"));
  HTMLabel_Mitte = new THTMLabel(this);
  HTMLabel_Mitte->setObjectName(QStringLiteral("HTMLabel_Mitte"));
  HTMLabel_unten = new THTMLabel(this);
  HTMLabel_unten->setObjectName(QStringLiteral("HTMLabel_unten"));
  Button_Yes = new QPushButton(MESSAGE_YES, this);
  Button_Yes->setObjectName(QStringLiteral("Button_Yes"));
  Button_No = new QPushButton(MESSAGE_NO, this);
  Button_No->setObjectName(QStringLiteral("Button_No"));
  for (QPushButton* b : {Button_Yes, Button_No})
    b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#2d7dd2;border:none;padding:4px;}"));
  // Positions are computed once, which is enough because the size is fixed. At 480 x 300 the
  // middle label spans y 76 to 176, the lower one 184 to 234, and the buttons start at y 248.
  const int w = width(), h = height();
  HTMLabel_oben->setGeometry(24, 20, w - 48, 50);
  HTMLabel_Mitte->setGeometry(24, 76, w - 48, h - 200);
  HTMLabel_unten->setGeometry(24, h - 116, w - 48, 50);
  Button_Yes->setGeometry(w - 260, h - 52, 110, 32);
  Button_No->setGeometry(w - 136, h - 52, 110, 32);
  connect(Button_Yes, &QPushButton::clicked, this, [this] { OK = true; accept(); });
  connect(Button_No, &QPushButton::clicked, this, [this] { OK = false; reject(); });
}

bool TForm_Warning::Ask() {
  MessageBoxes::Shown what;
  what.kind = QStringLiteral("Warning");
  what.caption = windowTitle();
  what.text = HTMLabel_oben->HTMLText() + u' ' + HTMLabel_Mitte->HTMLText() + u' ' + HTMLabel_unten->HTMLText();
  // The first callback takes an answer given without a click and stores it in OK; the second turns
  // OK back into a message-box result after a real run.
  MessageBoxes::run(
      *this, what, MessageBoxes::IDNO, [this](int answer, bool) { OK = answer == MessageBoxes::IDYES; },
      [this] { return OK ? MessageBoxes::IDYES : MessageBoxes::IDNO; });
  return OK;
}

void TForm_Warning::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (!m_background.isNull())
    p.drawPixmap(0, 0, m_background);
  else
    p.fillRect(rect(), QColor(250, 235, 200));
  QDialog::paintEvent(event);
}
