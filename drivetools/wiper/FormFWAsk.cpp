/*
 * Asks the user to confirm a wipe and to pick one of four methods before anything is destroyed.
 * The constructor builds the controls once, with the third method checked and "No" as the default.
 * Ask clears OK, lets the BeforeAsk hook adjust the dialog, runs it modally and returns OK, which
 * the Yes and No handlers set. Callers then read the choice in one of two numberings, MethodValue
 * or EngineMethod, which must not be mixed up.
 */
#include "drivetools/wiper/FormFWAsk.h"

#include "foundation/FormParts.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using FormParts::named;

std::function<void(TForm_FW_Ask&)> TForm_FW_Ask::BeforeAsk;

TForm_FW_Ask::TForm_FW_Ask(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_FW_Ask"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(PM::MESSAGE_MODULNAME_FW);
  setMinimumWidth(600);

  // Kept out of the layouts below, so it can lie behind the other controls; resizeEvent gives it
  // its size.
  Image_Background = named<QLabel>(this, "Image_Background");
  Image_Background->setScaledContents(true);
  const QPixmap background = MachinePictures::Pixmap(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\FileWiper_WARNING.bmp")));
  // A bitmap that cannot be loaded gives a null pixmap; the dialog then gets a plain light fill
  // instead.
  if (!background.isNull()) {
    Image_Background->setPixmap(background);
  } else {
    Image_Background->hide();
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(0xFF, 0xF4, 0xE5)));
  }

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(24, 24, 24, 20);
  page->setSpacing(16);
  Image_Warning = named<QLabel>(this, "Image_Warning");
  Image_Warning->setFixedSize(64, 64);
  Image_Warning->setPixmap(QPixmap::fromImage(FormParts::stripe(64, 4)));
  page->addWidget(Image_Warning, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  page->addLayout(column, 1);

  HTMLabel_Header = named<QLabel>(this, "HTMLabel_Header");
  HTMLabel_Header->setTextFormat(Qt::RichText);
  HTMLabel_Header->setText(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_OBEN);
  HTMLabel_Text = named<QLabel>(this, "HTMLabel_Text");
  HTMLabel_Text->setTextFormat(Qt::RichText);
  HTMLabel_Text->setWordWrap(true);
  HTMLabel_Text->setText(PM::MESSAGE_FW_SURETOWIPE);
  Label_Method = named<QLabel>(this, "Label_Method");
  Label_Method->setTextFormat(Qt::RichText);
  Label_Method->setText(QStringLiteral("<b>") + PM::MESSAGE_FW_SUREDIALOG_HEADER1 + QStringLiteral("</b>"));
  column->addWidget(HTMLabel_Header);
  column->addWidget(HTMLabel_Text);
  column->addSpacing(6);
  column->addWidget(Label_Method);
  // Takes the member pointer by reference and fills it in. Radio buttons with the same parent
  // exclude each other in Qt, so no button group is needed.
  const auto radio = [&](QRadioButton*& r, const char* name, const QString& caption) {
    r = named<QRadioButton>(this, name);
    r->setText(caption);
    column->addWidget(r);
  };
  radio(RadioButton_FW_Methode0, "RadioButton_FW_Methode0", PM::MESSAGE_FW_SUREDIALOG_METHOD0);
  radio(RadioButton_FW_Methode1, "RadioButton_FW_Methode1", PM::MESSAGE_FW_SUREDIALOG_METHOD1);
  radio(RadioButton_FW_Methode2, "RadioButton_FW_Methode2", PM::MESSAGE_FW_SUREDIALOG_METHOD2);
  radio(RadioButton_FW_Methode3, "RadioButton_FW_Methode3", PM::MESSAGE_FW_SUREDIALOG_METHOD3);
  // Makes the starting choice 3 in MethodValue and 2 in EngineMethod.
  RadioButton_FW_Methode2->setChecked(true);
  HTMLabel_Copies = named<QLabel>(this, "HTMLabel_Copies");
  HTMLabel_Copies->setTextFormat(Qt::RichText);
  HTMLabel_Copies->setWordWrap(true);
  HTMLabel_Copies->setText(PM::MESSAGEHTML_FW_MAYLEAVECOPIES);
  // A hidden widget takes no room in the layout, so the first size is worked out without this
  // text.
  HTMLabel_Copies->setVisible(false);
  column->addWidget(HTMLabel_Copies);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_Yes = named<QPushButton>(this, "Button_Yes");
  Button_Yes->setText(PM::MESSAGE_YES);
  Button_No = named<QPushButton>(this, "Button_No");
  Button_No->setText(PM::MESSAGE_NO);
  for (QPushButton* b : {Button_Yes, Button_No}) {
    b->setMinimumSize(100, 30);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  // "No" first: a stray Enter never starts a wipe.
  setTabOrder(Button_No, Button_Yes);
  Button_No->setDefault(true);
  Button_No->setFocus();
  connect(Button_Yes, &QPushButton::clicked, this, [this] { Button_YesClick(); });
  connect(Button_No, &QPushButton::clicked, this, [this] { Button_NoClick(); });
  // adjustSize would cap the width at a share of the screen and cut the method captions.
  resize(sizeHint().expandedTo(QSize(600, 0)));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Showing or hiding the text changes the size hint, so the dialog is fitted again, never narrower
// than 600.
void TForm_FW_Ask::ShowCopiesWarning(bool show) {
  HTMLabel_Copies->setVisible(show);
  resize(sizeHint().expandedTo(QSize(600, 0)));
}

void TForm_FW_Ask::Button_YesClick() {
  OK = true;
  accept();
}

void TForm_FW_Ask::Button_NoClick() {
  OK = false;
  // Calls the base class directly: the override of reject() leads back here, and calling it would
  // recurse without end.
  QDialog::reject();
}

// Escape and the window's close button reach QDialog through reject(), so they count as "No" and
// clear OK too.
void TForm_FW_Ask::reject() { Button_NoClick(); }

void TForm_FW_Ask::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Stretches the picture over the whole client area and puts it below its siblings, so it cannot
  // cover the controls.
  Image_Background->setGeometry(rect());
  Image_Background->lower();
}

int TForm_FW_Ask::MethodValue() const {
  if (RadioButton_FW_Methode3->isChecked()) return 4;
  if (RadioButton_FW_Methode2->isChecked()) return 3;
  if (RadioButton_FW_Methode1->isChecked()) return 2;
  if (RadioButton_FW_Methode0->isChecked()) return 1;
  return 3;
}

// A value outside 1 to 4 leaves the current choice as it is.
void TForm_FW_Ask::SetMethodValue(int value) {
  switch (value) {
  case 1: RadioButton_FW_Methode0->setChecked(true); break;
  case 2: RadioButton_FW_Methode1->setChecked(true); break;
  case 3: RadioButton_FW_Methode2->setChecked(true); break;
  case 4: RadioButton_FW_Methode3->setChecked(true); break;
  default: break;
  }
}

// Not the order of the buttons: Methode0 gives 1 and Methode1 gives 0. By the cases of
// WipeMethodPasses, Methode0 to Methode3 stand for 1, 3, 7 and 35 passes.
int TForm_FW_Ask::EngineMethod() const {
  if (RadioButton_FW_Methode0->isChecked()) return 1;
  if (RadioButton_FW_Methode2->isChecked()) return 2;
  if (RadioButton_FW_Methode3->isChecked()) return 3;
  return 0;
}

QString TForm_FW_Ask::MethodCaption() const {
  if (RadioButton_FW_Methode0->isChecked()) return RadioButton_FW_Methode0->text();
  if (RadioButton_FW_Methode2->isChecked()) return RadioButton_FW_Methode2->text();
  if (RadioButton_FW_Methode3->isChecked()) return RadioButton_FW_Methode3->text();
  return RadioButton_FW_Methode1->text();
}

bool TForm_FW_Ask::Ask() {
  // Cleared first, so a Yes from an earlier run of the same dialog cannot carry over.
  OK = false;
  if (BeforeAsk)
    BeforeAsk(*this);
  // The first lambda turns an answer given from outside into OK; the second turns the OK left by
  // the buttons into an answer.
  MessageBoxes::run(
      *this, {QStringLiteral("YesNo"), windowTitle(), HTMLabel_Text->text()}, MessageBoxes::IDNO,
      [this](int answer, bool) { OK = answer == MessageBoxes::IDYES; },
      [this] { return OK ? MessageBoxes::IDYES : MessageBoxes::IDNO; });
  return OK;
}
