/*
 * Lets the user edit the open command and the icon of one file extension. The constructor builds
 * and wires the widgets, ShowModal runs the dialog, and the result stays in the two edit fields,
 * with OK telling whether it was accepted. Nothing is written to the registry here. Both pickers
 * change the fields only after a successful choice, so cancelling one keeps the earlier text.
 */
#include "management/fileassoc/FormFA_Edit.h"
#include "foundation/FormParts.h"
#include "foundation/quib_folderpicker.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "management/fileassoc/FA_IconCache.h"
#include "management/fileassoc/PickIconDlg.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace FormParts;

QString defaultPickProgram(QWidget* parent) {
  // Without an interactive desktop no picker opens; the empty result reads as a cancelled choice
  // in Button_CommandClick.
  if (!MessageBoxes::interactiveDesktop())
    return {};
  return quib_folderpicker::PickFile(parent, quib_folderpicker::Purpose::Look, ProjectMessages::MESSAGE_EXECUTABLE_FILES + QStringLiteral(" (*.exe)"));
}

} // namespace

std::function<QString(QWidget* parent)> TForm_FA_Edit::PickProgram = defaultPickProgram;
// When set, runs in place of the modal loop and must set OK itself if the edit is to count as
// accepted.
std::function<void(TForm_FA_Edit& dialog)> TForm_FA_Edit::ShowModalHook;

// The icon cache is only borrowed: it must be non-null and outlive the dialog, since
// Button_IconClick dereferences it.
TForm_FA_Edit::TForm_FA_Edit(QWidget* parent, TFA_IconCache* icons) : QDialog(parent), m_icons(icons) {
  setObjectName(QStringLiteral("Form_FA_Edit"));
  setWindowTitle(global::ProductCaption);
  resize(560, 260);
  setAutoFillBackground(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setHorizontalSpacing(10);
  Image_Icon = named<TImage>(this, "Image_Icon");
  Image_Icon->setFixedSize(32, 32);
  grid->addWidget(Image_Icon, 0, 0, 2, 1, Qt::AlignTop);
  Label_Endung = named<QLabel>(this, "Label_Endung");
  QFont big = Label_Endung->font();
  big.setPointSize(12);
  big.setBold(true);
  Label_Endung->setFont(big);
  grid->addWidget(Label_Endung, 0, 1, 1, 2);
  Label_Format = named<QLabel>(this, "Label_Format");
  grid->addWidget(Label_Format, 1, 1, 1, 2);
  Label_CommandDESC = named<QLabel>(this, "Label_CommandDESC", 1);
  Label_CommandDESC->setText(QStringLiteral("Öffnen mit (Befehlszeile):"));
  grid->addWidget(Label_CommandDESC, 2, 1, 1, 2);
  Edit_Command = named<QLineEdit>(this, "Edit_Command");
  grid->addWidget(Edit_Command, 3, 1);
  Button_Command = named<QPushButton>(this, "Button_Command");
  Button_Command->setText(QStringLiteral(".."));
  Button_Command->setFixedWidth(32);
  grid->addWidget(Button_Command, 3, 2);
  HTMLabel_Icon_QX15 = named<THTMLabel>(this, "HTMLabel_Icon_QX15", 1);
  HTMLabel_Icon_QX15->setHTMLText(QStringLiteral("<b>Symbol</b> (Datei, Index):"));
  HTMLabel_Icon_QX15->setMinimumHeight(20);
  grid->addWidget(HTMLabel_Icon_QX15, 4, 1, 1, 2);
  Edit_IconFile = named<QLineEdit>(this, "Edit_IconFile");
  grid->addWidget(Edit_IconFile, 5, 1);
  Button_Icon = named<QPushButton>(this, "Button_Icon");
  Button_Icon->setText(QStringLiteral(".."));
  Button_Icon->setFixedWidth(32);
  grid->addWidget(Button_Icon, 5, 2);
  grid->setColumnStretch(1, 1);
  // The empty row 6 takes the spare height, which keeps the fields at the top and the buttons at
  // the bottom.
  grid->setRowStretch(6, 1);

  auto* panel = named<QWidget>(this, "Panel_Unten");
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  Button_Ok = named<TQuibButton>(panel, "Button_Ok", 1);
  Button_Ok->setCaption(QStringLiteral("OK"));
  Button_Cancel = named<TQuibButton>(panel, "Button_Cancel", 1);
  Button_Cancel->setCaption(QStringLiteral("Abbrechen"));
  row->addWidget(Button_Ok);
  row->addWidget(Button_Cancel);
  grid->addWidget(panel, 7, 0, 1, 3);

  Button_Ok->OnClick = [this](QObject*) { Button_OkClick(); };
  Button_Cancel->OnClick = [this](QObject*) { Button_CancelClick(); };
  connect(Button_Command, &QPushButton::clicked, this, [this] { Button_CommandClick(); });
  connect(Button_Icon, &QPushButton::clicked, this, [this] { Button_IconClick(); });
  FormCreate();
}

// Must run after the widgets exist. Translation comes before the sizing loop because the button
// widths depend on the final captions.
void TForm_FA_Edit::FormCreate() {
  OK = false;
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(findChild<QWidget*>(QStringLiteral("Panel_Unten")));
  for (TQuibButton* b : {Button_Ok, Button_Cancel}) {
    b->AutoWidth = false;
    // A measured width of 70 gives 86 and is raised to 100, while 110 gives 126.
    b->setFixedSize(qMax(100, b->AutoWidthFor() + 16), 32);
  }
}

void TForm_FA_Edit::Button_OkClick() {
  OK = true;
  done(QDialog::Accepted);
}

void TForm_FA_Edit::Button_CancelClick() {
  OK = false;
  done(QDialog::Rejected);
}

void TForm_FA_Edit::Button_CommandClick() {
  // PickProgram is replaceable and may be empty; calling an empty std::function would throw.
  const QString file = PickProgram ? PickProgram(this) : QString();
  // Picking C:\My Tools\a.exe yields "C:\My Tools\a.exe" "%1". The quotes hold paths with spaces
  // together, and the shell puts the opened file in place of %1.
  if (!file.isEmpty())
    Edit_Command->setText(u'"' + file + QStringLiteral("\" \"%1\""));
}

// Chooses the picker's starting file from the icon field, else from the command's program, else
// shell32.dll. An icon field naming a missing file goes straight to shell32.dll at index 0,
// without trying the command.
void TForm_FA_Edit::Button_IconClick() {
  QString file;
  int index = 0;
  if (!Edit_IconFile->text().isEmpty()) {
    // Variables are expanded in a copy, so the field keeps its original text if the picker is
    // cancelled.
    QString text = Edit_IconFile->text();
    quib_cmdline::Env_ExpandInPlace(text);
    QString path;
    int i = 0;
    quib_cmdline::CmdLine_SplitIconIndex(text, path, i);
    if (win::FileExists(path)) {
      file = path;
      index = i;
    }
  } else if (!Edit_Command->text().isEmpty()) {
    file = quib_cmdline::CmdLine_ExtractFile(Edit_Command->text(), true, false);
    // A command naming just notepad becomes notepad.exe; the upper-cased test also accepts .exe in
    // any case.
    if (!file.isEmpty() && !file.toUpper().contains(QLatin1String(".EXE")))
      file += QStringLiteral(".exe");
  }
  // Windows keeps the buffer to MAX_PATH.
  file.truncate(260);
  if (file.isEmpty())
    file = quib_apptools2::SystemFolder + QStringLiteral("\\shell32.dll");
  if (!PickIconDlg::Run(this, m_icons, file, index))
    return;
  // Stored as file,index, for example C:\a.dll,4, the form the next click splits again.
  Edit_IconFile->setText(file + u',' + QString::number(index));
  Image_Icon->setPicture(m_icons->FileIcon(file, index, 32));
}

void TForm_FA_Edit::ShowModal() {
  if (ShowModalHook) {
    ShowModalHook(*this);
    return;
  }
  MessageBoxes::Shown what;
  what.kind = QStringLiteral("FA_Edit");
  what.caption = windowTitle();
  what.text = Label_Endung->text();
  // The callbacks map between answers and OK: IDOK or IDYES sets it and any other answer clears
  // it, while in return true gives IDOK and false IDNO.
  MessageBoxes::run(
      *this, what, MessageBoxes::IDNO, [this](int answer, bool) { OK = answer == MessageBoxes::IDOK || answer == MessageBoxes::IDYES; },
      [this] { return OK ? MessageBoxes::IDOK : MessageBoxes::IDNO; });
}
