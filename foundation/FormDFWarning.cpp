/*
 * Shows a yes/no warning whose title and three texts the caller fills in before calling Ask. The
 * outcome lives in OK: Ask clears it, the button handlers set it, and Ask returns it after
 * MessageBoxes::run. Each way of dismissing the dialog through reject is led to Button_NoClick, so
 * only an explicit yes gives true.
 */
#include "foundation/FormDFWarning.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 300;
}

TForm_DF_Warning::TForm_DF_Warning(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_DF_Warning"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);

  // Created first, so the labels and buttons made later lie on top of it.
  Image_Background = new QLabel(this);
  Image_Background->setObjectName(QStringLiteral("Image_Background"));
  Image_Background->setGeometry(rect());
  Image_Background->setScaledContents(true);
  const QString bmp =
      platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\DuplicateFinder_WARNING.bmp"));
  const QPixmap background = MachinePictures::Pixmap(bmp);
  if (!background.isNull()) {
    Image_Background->setPixmap(background);
  } else {
    // With no bitmap the background label has nothing to draw, and the dialog's own pale fill
    // shows through it.
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(0xFF, 0xF4, 0xE5)));
  }

  Image_Warning = new QLabel(this);
  Image_Warning->setObjectName(QStringLiteral("Image_Warning"));
  Image_Warning->setGeometry(24, 24, 64, 64);
  if (MainStripe)
    Image_Warning->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 4, false, 1.0f)));

  // Each text starts at 108, right of the 64-pixel icon, and is 520 - 108 - 24 = 388 wide. The
  // three end at 64, 210 and 242, clear of the buttons that begin at 246.
  auto label = [this](THTMLabel*& l, const char* name, int top, int height) {
    l = new THTMLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(108, top, kWidth - 108 - 24, height);
    l->setFontColor(QColor(0x20, 0x20, 0x20));
  };
  label(HTMLabel_oben, "HTMLabel_oben", 24, 40);
  label(HTMLabel_Mitte, "HTMLabel_Mitte", 70, 140);
  label(HTMLabel_unten, "HTMLabel_unten", 212, 30);

  Button_Yes = new QPushButton(ProjectMessages::MESSAGE_YES, this);
  Button_Yes->setObjectName(QStringLiteral("Button_Yes"));
  Button_No = new QPushButton(ProjectMessages::MESSAGE_NO, this);
  Button_No->setObjectName(QStringLiteral("Button_No"));
  // Buttons grow with their translated captions but are never narrower than 100 pixels.
  for (QPushButton* b : {Button_Yes, Button_No})
    b->setFixedSize(std::max(100, b->sizeHint().width() + 16), 30);
  // Laid out from the right edge: "No" ends at 520 - 24 = 496, and "Yes" ends 12 pixels before it.
  // "No" has to be moved first because the position of "Yes" is taken from it.
  Button_No->move(kWidth - 24 - Button_No->width(), kHeight - 24 - 30);
  Button_Yes->move(Button_No->x() - 12 - Button_Yes->width(), kHeight - 24 - 30);
  setTabOrder(Button_Yes, Button_No);
  Button_Yes->setDefault(true);
  Button_Yes->setFocus();
  connect(Button_Yes, &QPushButton::clicked, this, [this] { Button_YesClick(); });
  connect(Button_No, &QPushButton::clicked, this, [this] { Button_NoClick(); });

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm_DF_Warning::Button_YesClick() {
  OK = true;
  accept();
}

// Calls the base class by name, since the override of reject leads back here and a plain reject()
// would recurse without end.
void TForm_DF_Warning::Button_NoClick() {
  OK = false;
  QDialog::reject();
}

// QDialog calls reject for the Escape key, which thereby counts as "No".
void TForm_DF_Warning::reject() { Button_NoClick(); }

// Clears an answer left from an earlier call, so the same dialog can be asked again. The message
// passed on joins the upper and middle texts; the bottom one is not part of it. IDNO is the value
// given for the default, and the two callbacks translate between OK and the message box answers.
bool TForm_DF_Warning::Ask() {
  OK = false;
  MessageBoxes::run(
      *this, {QStringLiteral("YesNo"), windowTitle(), HTMLabel_oben->HTMLText() + QStringLiteral(" ") + HTMLabel_Mitte->HTMLText()},
      MessageBoxes::IDNO, [this](int answer, bool) { OK = answer == MessageBoxes::IDYES; },
      [this] { return OK ? MessageBoxes::IDYES : MessageBoxes::IDNO; });
  return OK;
}
