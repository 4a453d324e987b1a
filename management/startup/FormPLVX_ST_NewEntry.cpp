/*
 * Builds and runs the modal dialog that asks for a new start-up entry. The constructor creates the
 * controls in code, gives the translatable ones a tag and translates the form last. The OK button
 * and the answers handed to Ask both end in Button_OkClick, the one place that checks the texts
 * and sets OK. Nothing is written to the system here: the caller reads the edits and the check box
 * after Ask has returned true.
 */
#include "management/startup/FormPLVX_ST_NewEntry.h"

#include "foundation/FormTranslation.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Makes a child with its object name set. Controls without a text to translate, such as the edits
// and the OK button, leave the tag out.
template <class T>
T* namedPLVXSTNewEntry(QWidget* parent, const char* name, bool translated = false) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  if (translated)
    FormTranslation::SetTag(w, 1);
  return w;
}

} // namespace

std::function<void(TForm_PLVX_ST_NewEntry&)> TForm_PLVX_ST_NewEntry::BeforeAsk;
// The default picker offers .exe files only. It can be replaced or emptied, which is why
// Button1Click tests it before the call.
std::function<QString(QWidget*)> TForm_PLVX_ST_NewEntry::PickFile = [](QWidget* owner) {
  return quib_folderpicker::PickFile(owner, quib_folderpicker::Purpose::Look, ProjectMessages::MESSAGE_EXECUTABLE_FILES + QStringLiteral(" (*.exe)"));
};

TForm_PLVX_ST_NewEntry::TForm_PLVX_ST_NewEntry(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_PLVX_ST_NewEntry"));
  setWindowTitle(QStringLiteral("Neuer Autostart-Eintrag"));
  FormTranslation::SetTag(this, 1);
  setFixedSize(560, 300);
  Image1 = namedPLVXSTNewEntry<QLabel>(this, "Image1");
  Image1->setGeometry(16, 16, 48, 48);
  HTMLabel_Options_Tab5 = namedPLVXSTNewEntry<THTMLabel>(this, "HTMLabel_Options_Tab5", true);
  HTMLabel_Options_Tab5->setGeometry(80, 16, 464, 60);
  HTMLabel_Options_Tab5->setHTMLText(QStringLiteral("Geben Sie die Befehlszeile des Programms und einen Namen für den "
                                                    "<b>neuen Autostart-Eintrag</b> ein."));
  Label1 = namedPLVXSTNewEntry<QLabel>(this, "Label1", true);
  Label1->setText(QStringLiteral("Befehlszeile:"));
  Label1->setGeometry(16, 88, 528, 20);
  Edit_CommandLine = namedPLVXSTNewEntry<QLineEdit>(this, "Edit_CommandLine");
  Edit_CommandLine->setGeometry(16, 110, 420, 28);
  Button1 = namedPLVXSTNewEntry<QPushButton>(this, "Button1", true);
  Button1->setText(QStringLiteral("Durchsuchen..."));
  Button1->setGeometry(444, 108, 100, 32);
  Label2 = namedPLVXSTNewEntry<QLabel>(this, "Label2", true);
  Label2->setText(QStringLiteral("Name:"));
  Label2->setGeometry(16, 148, 528, 20);
  Edit_Name = namedPLVXSTNewEntry<QLineEdit>(this, "Edit_Name");
  Edit_Name->setGeometry(16, 170, 528, 28);
  CheckBox_AllUsers = namedPLVXSTNewEntry<QCheckBox>(this, "CheckBox_AllUsers", true);
  CheckBox_AllUsers->setText(QStringLiteral("Für alle Benutzer"));
  CheckBox_AllUsers->setGeometry(16, 210, 528, 24);
  Button_Ok = namedPLVXSTNewEntry<QPushButton>(this, "Button_Ok");
  Button_Ok->setText(QStringLiteral("OK"));
  Button_Ok->setGeometry(330, 252, 100, 32);
  Button_Cancel = namedPLVXSTNewEntry<QPushButton>(this, "Button_Cancel", true);
  Button_Cancel->setText(QStringLiteral("Abbrechen"));
  Button_Cancel->setGeometry(444, 252, 100, 32);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button_Ok, &QPushButton::clicked, this, [this] { Button_OkClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] {
    OK = false;
    reject();
  });
  // Has to stay after the last control, since it works on the texts and tags set above.
  ProjectMessages::Translate_Form(this);
}

void TForm_PLVX_ST_NewEntry::Button1Click() {
  // A cancelled picker gives an empty name, and then a command line typed earlier stays in the
  // edit.
  const QString file = PickFile ? PickFile(this) : QString();
  if (!file.isEmpty())
    Edit_CommandLine->setText(file);
}

void TForm_PLVX_ST_NewEntry::Button_OkClick() {
  // Blanks alone count as empty, but the edits keep their text untrimmed, so whoever reads them
  // gets any outer blanks too.
  if (!Edit_CommandLine->text().trimmed().isEmpty() && !Edit_Name->text().trimmed().isEmpty()) {
    OK = true;
    accept();
    return;
  }
  MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption,
                          ProjectMessages::MESSAGE_ST_COMMAND_OR_NAME_EMPTY);
}

bool TForm_PLVX_ST_NewEntry::Ask() {
  if (BeforeAsk)
    BeforeAsk(*this);
  MessageBoxes::Shown what;
  what.kind = QStringLiteral("NewEntry");
  what.caption = windowTitle();
  what.text = Edit_CommandLine->text();
  MessageBoxes::run(
      *this, what, MessageBoxes::IDNO,
      [this](int answer, bool) {
        // Cleared first, so an earlier acceptance of the same dialog cannot pass for this one. A
        // positive answer still goes through the check for empty texts and can end as IDNO.
        OK = false;
        if (answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES)
          Button_OkClick();
      },
      [this] { return OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
  return OK;
}
