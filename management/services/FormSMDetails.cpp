/*
 * Builds a fixed-size dialog with the texts of one service and two lists side by side. The
 * constructor creates and places the widgets, ties OK to accept and leaves the value labels, the
 * memo and the lists empty. Nothing here looks a service up, so the values have to be put into the
 * public members before ShowModal runs.
 */
#include "management/services/FormSMDetails.h"
#include "foundation/FormParts.h"

#include "foundation/FormTranslation.h"
#include "foundation/MessageBoxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using namespace FormParts;

// Only the position varies: each heading gets the same 200 by 20 box and a bold copy of the
// label's own font.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* l = named<QLabel>(parent, name, 1);
  l->setText(text);
  l->setGeometry(x, y, 200, 20);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

} // namespace

// Positions are absolute and fit the fixed width of 560: the lists start at 16 and 286 and are 258
// wide, so they end at 274 and 544.
TForm_SMDetails::TForm_SMDetails(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_SMDetails"));
  FormTranslation::SetTag(this, 1);
  setWindowTitle(QStringLiteral("Details"));
  setFixedSize(560, 520);
  caption(this, "Label_DESC_Name", QStringLiteral("Name:"), 16, 16);
  Label_DienstName = named<QLabel>(this, "Label_DienstName");
  Label_DienstName->setGeometry(150, 16, 390, 20);
  caption(this, "Label_DESC_ID", QStringLiteral("Dienstname:"), 16, 40);
  Label_DienstID = named<QLabel>(this, "Label_DienstID");
  Label_DienstID->setGeometry(150, 40, 390, 20);
  caption(this, "Label_DESC_EXE", QStringLiteral("Programm:"), 16, 64);
  Label_DienstEXE = named<QLabel>(this, "Label_DienstEXE");
  Label_DienstEXE->setGeometry(150, 64, 390, 20);
  Label_DienstEXE->setTextInteractionFlags(Qt::TextSelectableByMouse);
  caption(this, "Label_DESC_Beschreibung", QStringLiteral("Beschreibung:"), 16, 92);
  Memo1 = named<QPlainTextEdit>(this, "Memo1");
  Memo1->setReadOnly(true);
  Memo1->setGeometry(16, 114, 528, 100);
  caption(this, "Label_DESC_DependsOn", QStringLiteral("Dieser Dienst benötigt:"), 16, 224);
  ListBox1 = named<QListWidget>(this, "ListBox1");
  ListBox1->setGeometry(16, 246, 258, 210);
  caption(this, "Label_DESC_NeededBy", QStringLiteral("Benötigt von:"), 286, 224);
  ListBox2 = named<QListWidget>(this, "ListBox2");
  ListBox2->setGeometry(286, 246, 258, 210);
  Button_OK = named<QPushButton>(this, "Button_OK");
  Button_OK->setText(QStringLiteral("OK"));
  Button_OK->setGeometry(444, 472, 100, 32);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  // value(1) is empty when the program got no argument, so a plain start translates; with -SAVE in
  // any letter case the texts above stay as written.
  if (QCoreApplication::arguments().value(1).toUpper() != QLatin1String("-SAVE"))
    ProjectMessages::Translate_Form(this);
}

// The ID label is read at the time of the call, so it has to be filled before.
void TForm_SMDetails::ShowModal() {
  MessageBoxes::run(
      *this, {QStringLiteral("SMDetails"), windowTitle(), Label_DienstID->text()}, 1, [](int, bool) {},
      [] { return 1; });
}
