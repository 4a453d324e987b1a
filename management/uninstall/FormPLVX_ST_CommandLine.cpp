/*
 * Lays out a fixed-size dialog around one edit field and runs it modally, leaving the answer in
 * OK. The caller fills the picture, the explanation and Edit1 before Ask and reads Edit1
 * afterwards. The buttons and the message-box runner write the same flag, so a click and a queued
 * answer end in the same result.
 */
#include "management/uninstall/FormPLVX_ST_CommandLine.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_PLVX_ST_CommandLine::TForm_PLVX_ST_CommandLine(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_PLVX_ST_CommandLine"));
  setWindowTitle(QStringLiteral("Kommandozeile"));
  setFixedSize(560, 220);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(16, 16, 48, 48);
  HTMLabel_ST_ChangeCommandline = new THTMLabel(this);
  HTMLabel_ST_ChangeCommandline->setObjectName(QStringLiteral("HTMLabel_ST_ChangeCommandline"));
  HTMLabel_ST_ChangeCommandline->setGeometry(80, 16, 464, 70);
  Label1 = new QLabel(QStringLiteral("Kommandozeile:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(16, 100, 528, 20);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(16, 124, 528, 28);
  Button_Ok = new QPushButton(QStringLiteral("OK"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setGeometry(330, 172, 100, 32);
  Button_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Cancel->setGeometry(444, 172, 100, 32);
  // The title, the field's caption and Cancel come from the language file.
  for (QObject* o : std::initializer_list<QObject*>{this, Label1, Button_Cancel})
    FormTranslation::SetTag(o, 1);
  // The flag is set before accept, because closing the dialog hands control back to code that
  // reads it.
  connect(Button_Ok, &QPushButton::clicked, this, [this] { OK = true; accept(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { OK = false; reject(); });
  ProjectMessages::Translate_Form(this);
}

std::function<void(TForm_PLVX_ST_CommandLine&)> TForm_PLVX_ST_CommandLine::BeforeAsk;

bool TForm_PLVX_ST_CommandLine::Ask() {
  // The hook runs before the text is copied below, so what it types into Edit1 is also in the
  // record of the shown box.
  if (BeforeAsk)
    BeforeAsk(*this);
  MessageBoxes::Shown what;
  what.kind = QStringLiteral("CommandLine");
  what.caption = windowTitle();
  what.text = Edit1->text();
  // The first function turns an answer into the flag, the second turns the flag back into an
  // answer. IDOK and IDYES both count as consent; another code, such as IDNO, leaves OK false.
  MessageBoxes::run(
      *this, what, MessageBoxes::IDNO, [this](int answer, bool) { OK = answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES; },
      [this] { return OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  return OK;
}
