/*
 * Builds the form for splitting, joining, encrypting and decrypting one file and runs those jobs
 * without freezing the window. Each tool has a button and a page; Start goes by the checked button
 * to the matching DO_ method. These check the input, show the working page through beginWork, hand
 * the engine call to runWork, return with endWork and then report the result in a message box. The
 * worker thread and the form share the byte count m_done and the global stop flag, which Abort
 * raises. A file named on the command line can fill in a page at first show.
 */
#include "drivetools/filemanager/FormFM.h"
#include "foundation/ShownText.h"
#include "drivetools/filemanager/FileCrypt.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "drivetools/filemanager/FileToolWorker.h"
#include "drivetools/filemanager/PathEdit.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_folderpicker.h"
#include "platform/HostFiles.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;
using namespace drivetools;

namespace {

// The fields name files the user chose: looked at as the user named them.
qint64 pickedSize(const QString& windowsPath) {
  // A path that cannot be examined gives 0, which DO_SPLIT and DO_CRYPT treat like an empty file:
  // they refuse before the working page appears.
  struct stat st;
  return platform::HostFiles::status(platform::WinPath::toHost(windowsPath), &st) ? qint64(st.st_size) : 0;
}
bool pickedExists(const QString& windowsPath) {
  struct stat st;
  return platform::HostFiles::status(platform::WinPath::toHost(windowsPath), &st);
}

void pumpFM() { QCoreApplication::processEvents(); }
void warning(const QString& text) { MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, text); }
void error(const QString& text) { MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, text); }
void information(const QString& text) { MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, text); }

QString crlf(QString text) { return text.replace(QStringLiteral("%CRLF"), QStringLiteral("\r\n")); }

bool askYesNo(const QString& text) {
  // Any answer but ResultYes counts as no, and the callers then leave the existing file as it is.
  return FormYesNo::AskYesNo(QPixmap::fromImage(stripe(64, 2)), text, global::ProductCaption, QString(), false, nullptr,
                             FormYesNo::ResultNo) == FormYesNo::ResultYes;
}

QLabel* caption(QWidget* parent, const char* name, const QString& text) {
  auto* l = named<QLabel>(parent, name, 1);
  l->setText(text);
  return l;
}

// Adds the next page to stack and points column at its text column. The page's index follows from
// the order of calls: the constructor fetches the pages back with widget(0), widget(1), widget(3)
// and widget(4), so a page put in between would shift those after it.
QWidget* page(QStackedWidget* stack, const char* name, QVBoxLayout*& column, int picture) {
  auto* w = named<QWidget>(stack, name);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(24, 16, 24, 8);
  row->setSpacing(20);
  auto* image = named<QLabel>(w, QByteArray(QByteArray(name) + "_Image").constData());
  image->setFixedSize(48, 48);
  image->setPixmap(QPixmap::fromImage(stripe(48, picture)));
  row->addWidget(image, 0, Qt::AlignTop);
  column = new QVBoxLayout;
  column->setSpacing(6);
  row->addLayout(column, 1);
  stack->addWidget(w);
  return w;
}

// The tool of each navigation button, and its picture.
constexpr int kToolPage[4] = {TForm_FM::PageSplit, TForm_FM::PageJoin, TForm_FM::PageCrypt, TForm_FM::PageDecrypt};
// Runs parallel to kToolPage and the navigation captions: position 0 is split, 1 join, 2 encrypt
// and 3 decrypt. Click handlers and ContextStart pass these positions, which are not the stack's
// page indexes.
constexpr int kToolPicture[4] = {107, 108, 109, 110};

} // namespace

TForm_FM::TForm_FM(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_FM"));
  setWindowTitle(PM::MESSAGE_MODULNAME_FM);
  resize(878, 640);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* navi = named<QWidget>(this, "Panel_Navi");
  auto* naviRow = new QHBoxLayout(navi);
  naviRow->setContentsMargins(12, 8, 12, 8);
  const QString naviCaptions[4] = {PM::MESSAGE_FSJ_NAVI1_QX8, PM::MESSAGE_FSJ_NAVI2_QX8, PM::MESSAGE_FED_NAVI1_QX8,
                                   PM::MESSAGE_FED_NAVI2_QX8};
  for (int i = 0; i < 4; ++i) {
    auto* b = named<QToolButton>(navi, QByteArray("ZarnelMouseImage3State" + QByteArray::number(i + 1)).constData());
    b->setText(naviCaptions[i]);
    b->setIcon(QIcon(QPixmap::fromImage(stripe(32, kToolPicture[i]))));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setMinimumWidth(110);
    connect(b, &QToolButton::clicked, this, [this, i] { ZarnelMouseImage3State1Click(i); });
    ZarnelMouseImage3State[i] = b;
    naviRow->addWidget(b);
  }
  naviRow->addStretch(1);
  outer->addWidget(navi);

  PageControl1 = named<QStackedWidget>(this, "PageControl1");
  // page() points this at the column of the page just made, so the addWidget calls after each
  // page() fill that page; the radio lambda follows it too, as it captures by reference.
  QVBoxLayout* col = nullptr;

  // Split
  page(PageControl1, "TabSheet_Split", col, 107);
  auto* AdvFileNameEdit_Split_Label = caption(PageControl1->widget(0), "Label_Split_File", QStringLiteral("Datei, die aufgeteilt werden soll:"));
  col->addWidget(AdvFileNameEdit_Split_Label);
  AdvFileNameEdit_Split = new TPathEdit(TPathEdit::Kind::File, PageControl1->widget(0));
  QuibAccessibility::SetLabelledBy(AdvFileNameEdit_Split->Edit, AdvFileNameEdit_Split_Label);
  AdvFileNameEdit_Split->setObjectName(QStringLiteral("AdvFileNameEdit_Split"));
  col->addWidget(AdvFileNameEdit_Split);
  auto* AdvDirectoryEdit_Split_Label = caption(PageControl1->widget(0), "Label_Split_Folder", QStringLiteral("Zielordner (leer: neben der Datei):"));
  col->addWidget(AdvDirectoryEdit_Split_Label);
  AdvDirectoryEdit_Split = new TPathEdit(TPathEdit::Kind::Folder, PageControl1->widget(0));
  QuibAccessibility::SetLabelledBy(AdvDirectoryEdit_Split->Edit, AdvDirectoryEdit_Split_Label);
  AdvDirectoryEdit_Split->setObjectName(QStringLiteral("AdvDirectoryEdit_Split"));
  col->addWidget(AdvDirectoryEdit_Split);
  col->addSpacing(8);
  col->addWidget(caption(PageControl1->widget(0), "Label_Split_Size", QStringLiteral("Größe der Teile:")));
  const auto radio = [&](QRadioButton*& r, QWidget* p, const char* name, const QString& text) {
    r = named<QRadioButton>(p, name, 1);
    r->setText(text);
    col->addWidget(r);
  };
  QWidget* splitPage = PageControl1->widget(0);
  radio(RadioButton_SplitDISK, splitPage, "RadioButton_SplitDISK", QStringLiteral("Diskette (1,44 MB)"));
  radio(RadioButton_Split100, splitPage, "RadioButton_Split100", ShownText::Bytes(SplitSize100));
  radio(RadioButton_Split650, splitPage, "RadioButton_Split650", QStringLiteral("74 Minuten CD-ROM (650 MB)"));
  radio(RadioButton_Split700, splitPage, "RadioButton_Split700", QStringLiteral("80 Minuten CD-ROM (700 MB)"));
  auto* userRow = new QHBoxLayout;
  RadioButton_SplitUSER = named<QRadioButton>(splitPage, "RadioButton_SplitUSER", 1);
  RadioButton_SplitUSER->setText(QStringLiteral("Benutzerdefinierte Größe"));
  SpinEdit_KB = named<QSpinBox>(splitPage, "SpinEdit_KB");
  // The upper limit of 999999999 KB comes to 1023999998976 bytes, more than a 32-bit int holds,
  // which is why piece sizes are qint64 throughout.
  SpinEdit_KB->setRange(1, 999999999);
  SpinEdit_KB->setValue(1024);
  SpinEdit_KB->setMinimumWidth(120);
  userRow->addWidget(RadioButton_SplitUSER);
  userRow->addWidget(SpinEdit_KB);
  auto* kb = named<QLabel>(splitPage, "Label_KB");
  kb->setText(PM::MESSAGE_FSJ_SIZE_KB);
  userRow->addWidget(kb);
  userRow->addStretch(1);
  col->addLayout(userRow);
  // One button is checked from the start; PieceSize falls back on the same size when it finds none
  // of the others checked.
  RadioButton_SplitDISK->setChecked(true);
  col->addStretch(1);

  // Join
  page(PageControl1, "TabSheet_Join", col, 108);
  QWidget* joinPage = PageControl1->widget(1);
  auto* AdvFileNameEdit_Join_Label = caption(joinPage, "Label_Join_File", QStringLiteral("Ein Teil der Datei oder die Info-Datei (.partX):"));
  col->addWidget(AdvFileNameEdit_Join_Label);
  AdvFileNameEdit_Join = new TPathEdit(TPathEdit::Kind::File, joinPage);
  QuibAccessibility::SetLabelledBy(AdvFileNameEdit_Join->Edit, AdvFileNameEdit_Join_Label);
  AdvFileNameEdit_Join->setObjectName(QStringLiteral("AdvFileNameEdit_Join"));
  col->addWidget(AdvFileNameEdit_Join);
  auto* AdvDirectoryEdit_Join_Label = caption(joinPage, "Label_Join_Folder", QStringLiteral("Zielordner (leer: neben den Teilen):"));
  col->addWidget(AdvDirectoryEdit_Join_Label);
  AdvDirectoryEdit_Join = new TPathEdit(TPathEdit::Kind::Folder, joinPage);
  QuibAccessibility::SetLabelledBy(AdvDirectoryEdit_Join->Edit, AdvDirectoryEdit_Join_Label);
  AdvDirectoryEdit_Join->setObjectName(QStringLiteral("AdvDirectoryEdit_Join"));
  col->addWidget(AdvDirectoryEdit_Join);
  col->addSpacing(8);
  HTMLabel_Join_Info = named<QLabel>(joinPage, "HTMLabel_Join_Info");
  HTMLabel_Join_Info->setTextFormat(Qt::RichText);
  HTMLabel_Join_Info->setWordWrap(true);
  col->addWidget(HTMLabel_Join_Info);
  col->addStretch(1);

  // Working
  auto* working = named<QWidget>(PageControl1, "TabSheet_Working");
  auto* wcol = new QVBoxLayout(working);
  wcol->setContentsMargins(24, 24, 24, 24);
  wcol->addStretch(1);
  Image_Working = named<QLabel>(working, "Image_Working");
  Image_Working->setFixedSize(48, 48);
  HTMLabel_Working = named<QLabel>(working, "HTMLabel_Working");
  HTMLabel_Working->setTextFormat(Qt::RichText);
  HTMLabel_Working->setAlignment(Qt::AlignCenter);
  HTMLabel_Working->setText(PM::MESSAGE_FSJ_WORKING);
  ProgressBar1 = named<QProgressBar>(working, "ProgressBar1");
  // The bar counts in thousandths, because byte counts of large files do not fit its int range.
  ProgressBar1->setRange(0, 1000);
  ProgressBar1->setTextVisible(false);
  wcol->addWidget(Image_Working, 0, Qt::AlignHCenter);
  wcol->addWidget(HTMLabel_Working);
  wcol->addWidget(ProgressBar1);
  wcol->addStretch(1);
  // This call gives the working page index 2, which makes the crypt page 3 and the decrypt page 4.
  // No navigation button leads here; beginWork shows it.
  PageControl1->addWidget(working);

  // Crypt
  page(PageControl1, "TabSheet_Crypt", col, 109);
  QWidget* cryptPage = PageControl1->widget(3);
  auto* AdvFileNameEdit_Crypt_Label = caption(cryptPage, "Label_Crypt_File", QStringLiteral("Datei, die verschlüsselt werden soll:"));
  col->addWidget(AdvFileNameEdit_Crypt_Label);
  AdvFileNameEdit_Crypt = new TPathEdit(TPathEdit::Kind::File, cryptPage);
  QuibAccessibility::SetLabelledBy(AdvFileNameEdit_Crypt->Edit, AdvFileNameEdit_Crypt_Label);
  AdvFileNameEdit_Crypt->setObjectName(QStringLiteral("AdvFileNameEdit_Crypt"));
  col->addWidget(AdvFileNameEdit_Crypt);
  auto* pw = new QGridLayout;
  pw->addWidget(caption(cryptPage, "Label_Crypt_Passwort", QStringLiteral("Passwort (4 bis 16 Zeichen):")), 0, 0);
  Edit_Crypt_Passwort = named<QLineEdit>(cryptPage, "Edit_Crypt_Passwort");
  Edit_Crypt_Passwort->setEchoMode(QLineEdit::Password);
  pw->addWidget(Edit_Crypt_Passwort, 0, 1);
  pw->addWidget(caption(cryptPage, "Label_Crypt_Passwort2", QStringLiteral("Passwort wiederholen:")), 1, 0);
  Edit_Crypt_Passwort2 = named<QLineEdit>(cryptPage, "Edit_Crypt_Passwort2");
  Edit_Crypt_Passwort2->setEchoMode(QLineEdit::Password);
  pw->addWidget(Edit_Crypt_Passwort2, 1, 1);
  pw->setColumnStretch(1, 1);
  col->addLayout(pw);
  CheckBox_CreateEXE = named<QCheckBox>(cryptPage, "CheckBox_CreateEXE", 1);
  CheckBox_CreateEXE->setText(QStringLiteral("Selbstentschlüsselnde EXE-Datei erzeugen (dessen Benutzeroberfläche ist stets in englisch)"));
  col->addWidget(CheckBox_CreateEXE);
  Label_StubMissing = named<QLabel>(cryptPage, "Label_StubMissing");
  Label_StubMissing->setWordWrap(true);
  Label_StubMissing->setText(PM::MESSAGE_FED_STUB_NOTINSTALLED);
  col->addWidget(Label_StubMissing);
  CheckBox_DeleteOrginal = named<QCheckBox>(cryptPage, "CheckBox_DeleteOrginal", 1);
  CheckBox_DeleteOrginal->setText(QStringLiteral("Originaldatei löschen, wenn das Verschlüsseln erfolgreich war"));
  col->addWidget(CheckBox_DeleteOrginal);
  col->addStretch(1);

  // Decrypt
  page(PageControl1, "TabSheet_Decrypt", col, 110);
  QWidget* decryptPage = PageControl1->widget(4);
  auto* AdvFileNameEdit_Decrypt_Label = caption(decryptPage, "Label_Decrypt_File", QStringLiteral("Verschlüsselte Datei (.crypted):"));
  col->addWidget(AdvFileNameEdit_Decrypt_Label);
  AdvFileNameEdit_Decrypt = new TPathEdit(TPathEdit::Kind::File, decryptPage);
  QuibAccessibility::SetLabelledBy(AdvFileNameEdit_Decrypt->Edit, AdvFileNameEdit_Decrypt_Label);
  AdvFileNameEdit_Decrypt->setObjectName(QStringLiteral("AdvFileNameEdit_Decrypt"));
  col->addWidget(AdvFileNameEdit_Decrypt);
  auto* dpw = new QGridLayout;
  dpw->addWidget(caption(decryptPage, "Label_Decrypt_Passwort", QStringLiteral("Passwort:")), 0, 0);
  Edit_Decrypt = named<QLineEdit>(decryptPage, "Edit_Decrypt");
  Edit_Decrypt->setEchoMode(QLineEdit::Password);
  dpw->addWidget(Edit_Decrypt, 0, 1);
  dpw->setColumnStretch(1, 1);
  col->addLayout(dpw);
  col->addStretch(1);
  outer->addWidget(PageControl1, 1);

  auto* bottomPanel = named<QWidget>(this, "Panel_Unten");
  bottomPanel->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(bottomPanel);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(bottomPanel, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_Abort = named<TQuibButton>(bottomPanel, "QuibButton_Abort", 1);
  QuibButton_Abort->setCaption(QStringLiteral("Abbrechen"));
  QuibButton_Abort->setEnabled(false);
  QuibButton_Start = named<TQuibButton>(bottomPanel, "QuibButton_Start", 1);
  QuibButton_Start->setCaption(QStringLiteral("Start"));
  QuibButton_Start->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Abort);
  bottom->addWidget(QuibButton_Start);
  outer->addWidget(bottomPanel);

  QuibThreadTimer_ContextCheck = new TQuibThreadTimer(this);
  QuibThreadTimer_ContextCheck->setObjectName(QStringLiteral("QuibThreadTimer_ContextCheck"));
  QuibThreadTimer_ContextCheck->setInterval(150);
  QuibThreadTimer_ContextCheck->OnTimer = [this](QObject*) { QuibThreadTimer_ContextCheckTimer(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_Start->OnClick = [this](QObject*) { AdvGlowButton_StartClick(); };
  QuibButton_Abort->OnClick = [this](QObject*) { AdvGlowButton_AbortClick(); };
  // Keeps the JOIN_ fields and the info label in step with the path while the user types.
  connect(AdvFileNameEdit_Join, &TPathEdit::textChanged, this, [this] { AdvFileNameEdit_JoinChange(); });

  ProjectMessages::Translate_Form(this);
  FitBottomBar(bottomPanel, QuibButton_MainMenu, {QuibButton_Abort, QuibButton_Start});
  HTMLabel_Join_Info->setText(PM::MESSAGE_FSJ_JOIN_INFOBOXEMPTY);
  UpdateStubState();
  ZarnelMouseImage3State1Click(0);
}

// OnTimer holds this form's address, so the timer is stopped before the form is taken apart.
TForm_FM::~TForm_FM() { QuibThreadTimer_ContextCheck->setEnabled(false); }

void TForm_FM::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_FM"), [](QWidget* parent) { return new TForm_FM(parent); });
}

QString TForm_FM::StubPath() { return quib_apptools2::AppFolder + QStringLiteral("\\Kelvrix.exe"); }

// Looks for the stub file anew at each call: on construction, on show and before encrypting, as it
// may have come or gone in between. The box is also unchecked, since a disabled box that stays
// checked would still be read as chosen by DO_CRYPT.
void TForm_FM::UpdateStubState() {
  const bool installed = StubPresent(platform::WinPath::toHost(StubPath()));
  CheckBox_CreateEXE->setEnabled(installed);
  if (!installed)
    CheckBox_CreateEXE->setChecked(false);
  Label_StubMissing->setVisible(!installed);
}

void TForm_FM::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateStubState();
  // Enabled on the first show alone. Coming back to this page later must not put the command
  // line's file into a field again.
  if (!m_showDone) {
    m_showDone = true;
    QuibThreadTimer_ContextCheck->setEnabled(true);
  }
}

// Passwords are wiped when the form leaves the screen, so they are not there when it is shown
// again.
void TForm_FM::hideEvent(QHideEvent* event) {
  ClearPasswords();
  QWidget::hideEvent(event);
}

void TForm_FM::ClearPasswords() {
  for (QLineEdit* edit : {Edit_Crypt_Passwort, Edit_Crypt_Passwort2, Edit_Decrypt})
    edit->clear();
}

// index is the button's position, not the page's; the page is looked up in kToolPage. A second
// click on the chosen button would uncheck it, as the buttons are checkable; setting the state of
// all four here puts it back and unchecks the others.
void TForm_FM::ZarnelMouseImage3State1Click(int index) {
  for (int i = 0; i < 4; ++i) {
    QuibAccessibility::SetChosen(ZarnelMouseImage3State[i], i == index);
    ZarnelMouseImage3State[i]->setChecked(i == index);
  }
  PageControl1->setCurrentIndex(kToolPage[index]);
}

// Goes by the checked button and not by the page on show, so it is not tied to whichever page the
// stack displays.
int TForm_FM::SelectedTool() const {
  for (int i = 0; i < 4; ++i)
    if (ZarnelMouseImage3State[i]->isChecked())
      return kToolPage[i];
  return PageSplit;
}

void TForm_FM::AdvGlowButton_StartClick() {
  switch (SelectedTool()) {
  case PageSplit: DO_SPLIT(); break;
  case PageJoin: DO_JOIN(); break;
  case PageCrypt: DO_CRYPT(); break;
  case PageDecrypt: DO_DECRYPT(); break;
  default: break;
  }
}

void TForm_FM::AdvGlowButton_AbortClick() {
  // Abort does not end the work itself. It raises the flag that the progress callback in runWork
  // reads when the engine reports; the engine then gets false and winds up on the worker. The
  // button is disabled at once to show the click was taken.
  global::AbortRequested = true;
  QuibButton_Abort->setEnabled(false);
  pumpFM();
}

void TForm_FM::AdvGlowButton_MainmenuClick() {
  ClearPasswords();
  if (MainHost)
    MainHost->ShowMainmenu();
}

void TForm_FM::QuibThreadTimer_ContextCheckTimer() {
  QuibThreadTimer_ContextCheck->setEnabled(false);
  ContextStart(QCoreApplication::arguments());
}

void TForm_FM::ContextStart(const QStringList& args) {
  // The first entry is the program, so a switch and its file need three entries; with fewer there
  // is nothing to do.
  if (args.size() < 3)
    return;
  // Compared in upper case, so "-contextjoin" works as well. The file is filled in and its page
  // opened, but the user still has to press Start.
  const QString sw = args.at(1).toUpper();
  const QString file = args.at(2);
  if (sw == QStringLiteral("-CONTEXTSPLIT")) {
    AdvFileNameEdit_Split->setText(file);
    ZarnelMouseImage3State1Click(0);
  } else if (sw == QStringLiteral("-CONTEXTJOIN")) {
    AdvFileNameEdit_Join->setText(file);
    // Called directly as well, so the join info is up to date even if setText sends no change
    // signal.
    AdvFileNameEdit_JoinChange();
    ZarnelMouseImage3State1Click(1);
  } else if (sw == QStringLiteral("-CONTEXTENCRYPT")) {
    AdvFileNameEdit_Crypt->setText(file);
    ZarnelMouseImage3State1Click(2);
  } else if (sw == QStringLiteral("-CONTEXTDECRYPT")) {
    AdvFileNameEdit_Decrypt->setText(file);
    ZarnelMouseImage3State1Click(3);
  }
}

void TForm_FM::AdvFileNameEdit_JoinChange() {
  HTMLabel_Join_Info->setText(PM::MESSAGE_FSJ_JOIN_INFOBOXEMPTY);
  // The three fields are cleared before any check, so each early return below leaves them empty.
  // DO_JOIN relies on this: an empty JOIN_ORGFILE is how it learns that the path names no piece.
  JOIN_ORGFILE.clear();
  JOIN_FILECOUNT = 0;
  JOIN_ORGSIZE = 0;
  const QString field = AdvFileNameEdit_Join->text().trimmed();
  if (field.isEmpty() || !platform::HostFiles::isFile(platform::WinPath::toHost(field)))
    return;
  const JoinInfo info = ReadJoinInfo(field);
  if (!info.isPiece) {
    HTMLabel_Join_Info->setText(PM::MESSAGE_FSJ_JOIN_INFOBOXNOFILE);
    return;
  }
  JOIN_ORGFILE = info.stem;
  JOIN_FILECOUNT = info.count;
  JOIN_ORGSIZE = info.orgSize;
  QString text = PM::MESSAGE_FSJ_JOIN_INFOBOXINFO;
  // The label shows rich text, so a "&" or "<" in a file name has to be escaped or it would be
  // read as markup.
  text.replace(QStringLiteral("%1"), info.stem.mid(info.stem.lastIndexOf(QLatin1Char('\\')) + 1).toHtmlEscaped());
  text = PM::Counted(text, info.count, 2);
  text.replace(QStringLiteral("%3"), ShownText::Bytes(info.orgSize));
  if (!info.missing.isEmpty())
    text += QString(PM::MESSAGE_FSJ_JOIN_INFOBOXMISSING).replace(QStringLiteral("%1"), quib_folderpicker::Shown(info.missing).toHtmlEscaped());
  HTMLabel_Join_Info->setText(text);
}

qint64 TForm_FM::PieceSize() const {
  if (RadioButton_Split100->isChecked()) return SplitSize100;
  if (RadioButton_Split650->isChecked()) return SplitSize650;
  if (RadioButton_Split700->isChecked()) return SplitSize700;
  // With the box at 1024 this is 1048576 bytes. The disk size below covers its own button and the
  // case of none being checked.
  if (RadioButton_SplitUSER->isChecked()) return SplitSizeUser(SpinEdit_KB->value());
  return SplitSizeDisk;
}

void TForm_FM::beginWork(int picture) {
  // Cleared before Abort can be clicked; a stop left over from an earlier run would otherwise end
  // this one at its first progress call.
  global::AbortRequested = false;
  Image_Working->setPixmap(QPixmap::fromImage(stripe(48, picture)));
  ProgressBar1->setValue(0);
  PageControl1->setCurrentIndex(PageWorking);
  QuibButton_Abort->setEnabled(true);
  // The form goes on handling events during the work, so Start, the tool buttons and the change of
  // module are locked; otherwise a click could begin a second run inside the first.
  QuibButton_Start->setEnabled(false);
  for (auto* b : ZarnelMouseImage3State) b->setEnabled(false);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  pumpFM();
}

// Counterpart of beginWork. The DO_ methods call it before they show the result, so the box
// appears over the tool's own page with Start available again.
void TForm_FM::endWork(int page) {
  PageControl1->setCurrentIndex(page);
  QuibButton_Abort->setEnabled(false);
  QuibButton_Start->setEnabled(true);
  for (int i = 0; i < 4; ++i) ZarnelMouseImage3State[i]->setEnabled(kToolPage[i] != page);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
}

// Runs the work on a worker; the bar follows the bytes done of Total. True when it was stopped.
bool TForm_FM::runWork(const std::function<void(const std::function<bool(qint64)>&)>& work, qint64 total) {
  m_done = 0;
  // Called on the worker thread, so it just stores the count and reads the flag; widgets belong to
  // the GUI thread. A return of false tells the engine to stop.
  const std::function<bool(qint64)> progress = [this](qint64 done) {
    m_done = done;
    return !global::AbortRequested.load();
  };
  RunFileWork([&] { work(progress); }, [this, total] {
    // For 1433600 of 3000000 bytes the bar goes to 477 of 1000. The product is formed in 64 bits,
    // a total of 0 is kept away from the division, and the cap holds the bar at its end if more
    // bytes are reported than total.
    ProgressBar1->setValue(total > 0 ? int(std::min<qint64>(1000, m_done.load() * 1000 / total)) : 0);
  });
  // May be true although the work finished, when Abort was clicked after the last progress call.
  // The callers here go by the engine's own result instead.
  return global::AbortRequested.load();
}

namespace {

// The box of a split or join outcome (after the run).
void showOutcome(const FM_Outcome& o, const QString& success) {
  switch (o.result) {
  case FM_Result::Ok: information(success); break;
  case FM_Result::Aborted: warning(PM::MESSAGE_FSJ_ABORTED); break;
  case FM_Result::NoFile: warning(PM::MESSAGE_FSJ_SPLITNOFILE); break;
  case FM_Result::FileMissing: error(PM::MESSAGE_FSJ_SPLITFILEEXISTS); break;
  case FM_Result::SizeZero: error(PM::MESSAGE_FSJ_SPLITSIZEZERO); break;
  case FM_Result::NotEnoughSpace: error(PM::MESSAGE_NOTENOUGH_FREEDISKSPACE); break;
  case FM_Result::FileTooSmall: warning(PM::MESSAGE_FSJ_SPLITFILETOSMALL); break;
  case FM_Result::SourceError: error(PM::MESSAGE_FSJ_SPLITFILEERROR); break;
  // crlf runs before the path is put in, so a path that happens to hold "%CRLF" is left alone.
  case FM_Result::PieceError: error(crlf(PM::MESSAGE_FSJ_SPLITNEWFILEERROR).replace(QStringLiteral("%1"), quib_folderpicker::Shown(o.detail))); break;
  case FM_Result::ReadError:
  case FM_Result::WriteError: error(PM::MESSAGE_FSJ_READWRITEERROR); break;
  case FM_Result::TargetError: error(PM::MESSAGE_FSJ_JOIN_FILEERROR); break;
  case FM_Result::MissingPiece: error(crlf(PM::MESSAGE_FSJ_JOIN_MISSINGFILE).replace(QStringLiteral("%1"), quib_folderpicker::Shown(o.detail))); break;
  case FM_Result::SizeMismatch: error(PM::MESSAGE_FSJ_JOIN_SIZEMISMATCH); break;
  }
}

} // namespace

void TForm_FM::DO_SPLIT() {
  global::AbortRequested = false;
  const QString source = AdvFileNameEdit_Split->text().trimmed();
  const QString folder = AdvDirectoryEdit_Split->text().trimmed();
  const qint64 pieceSize = PieceSize();
  const qint64 size = pickedSize(source);
  FM_Outcome outcome;
  // Refusals come before the working page; the engine checks the same again.
  if (source.isEmpty() || !source.contains(QLatin1Char('\\')) || !platform::HostFiles::isFile(platform::WinPath::toHost(source)) ||
      size <= 0 || pieceSize >= size) {
    // Called without a progress callback and on the GUI thread: the engine finds the same ground
    // for refusal and returns before copying, and its result picks the box. The drivetools::
    // prefix is needed because the plain name means this method.
    outcome = drivetools::DO_SPLIT(source, folder, pieceSize);
    showOutcome(outcome, PM::MESSAGE_FSJ_SPLITSUCCESS);
    return;
  }
  beginWork(107);
  // The lambda may hold references to these locals, because runWork returns after the thread has
  // ended; outcome is complete by then.
  runWork([&](const std::function<bool(qint64)>& progress) { outcome = drivetools::DO_SPLIT(source, folder, pieceSize, progress); }, size);
  endWork(PageSplit);
  showOutcome(outcome, PM::MESSAGE_FSJ_SPLITSUCCESS);
  // The flag is global, so a stop is not left standing for other code that reads it.
  global::AbortRequested = false;
}

void TForm_FM::DO_JOIN() {
  global::AbortRequested = false;
  // Files may have come or gone since the path was entered, so the set is read again before
  // anything is decided.
  AdvFileNameEdit_JoinChange();
  const QString stem = JOIN_ORGFILE.trimmed();
  if (stem.isEmpty() || !stem.contains(QLatin1Char('\\'))) {
    warning(PM::MESSAGE_FSJ_JOIN_NOFILE);
    return;
  }
  const JoinInfo info = ReadJoinInfo(AdvFileNameEdit_Join->text().trimmed());
  const QString folder = AdvDirectoryEdit_Join->text().trimmed();
  const QString target = JoinTarget(info, folder);
  if (pickedExists(target)) {
    if (!askYesNo(PM::MESSAGE_FSJ_JOIN_FILEEXISTS))
      return;
  }
  if (!info.missing.isEmpty()) {
    showOutcome({FM_Result::MissingPiece, info.missing, {}}, QString());
    return;
  }
  FM_Outcome outcome;
  beginWork(108);
  runWork([&](const std::function<bool(qint64)>& progress) { outcome = drivetools::DO_JOIN(info, folder, progress); }, info.orgSize);
  endWork(PageJoin);
  showOutcome(outcome, PM::MESSAGE_FSJ_JOIN_SUCCESS);
  global::AbortRequested = false;
}

namespace {

// decrypt chooses the wording for results that have a text for each direction, such as Ok, NoFile,
// PasswordLength and Error; the other results have one text.
void showCrypt(FC_Result r, bool decrypt) {
  switch (r) {
  case FC_Result::Ok: information(decrypt ? PM::MESSAGE_FED_DECRYPT_SUCCESS : PM::MESSAGE_FED_CRYPT_SUCCESS); break;
  case FC_Result::Aborted: warning(PM::MESSAGE_ABORTED); break;
  case FC_Result::NoFile: warning(decrypt ? PM::MESSAGE_FED_DECRYPT_NOFILE : PM::MESSAGE_FED_CRYPT_NOFILE); break;
  case FC_Result::FileMissing: error(PM::MESSAGE_FED_CRYPT_FILENOTFOUND); break;
  case FC_Result::FileEmpty: error(PM::MESSAGE_FED_CRYPT_FILEEMPTY); break;
  case FC_Result::PasswordLength: warning(decrypt ? PM::MESSAGE_FED_DECRYPT_PASSWORDERROR : PM::MESSAGE_FED_CRYPT_PASSWORTLENGTH); break;
  case FC_Result::PasswordsDiffer: warning(PM::MESSAGE_FED_CRYPT_PASSWORDSNOTSAME); break;
  case FC_Result::NotEnoughSpace: error(PM::MESSAGE_NOTENOUGH_FREEDISKSPACE); break;
  case FC_Result::ExeTooBig: error(PM::MESSAGE_FED_CRYPT_EXETOOBIG); break;
  case FC_Result::WrongFile: warning(PM::MESSAGE_FED_DECRYPT_WRONGFILE); break;
  case FC_Result::BadHeader: error(PM::MESSAGE_FED_DECRYPT_BADHEADER); break;
  case FC_Result::WrongPasswordOrDamaged: error(PM::MESSAGE_FED_DECRYPT_WRONGPASSWORD); break;
  case FC_Result::StubMissing: error(PM::MESSAGE_FED_CRYPT_STUBMISSING); break;
  case FC_Result::Error: error(decrypt ? PM::MESSAGE_FED_DECRYPT_ERROR : PM::MESSAGE_FED_CRYPT_ERROR); break;
  }
}

} // namespace

void TForm_FM::DO_CRYPT() {
  global::AbortRequested = false;
  // Has to come before CheckBox_CreateEXE is read: if the stub has gone since the form was shown,
  // the box is unchecked first.
  UpdateStubState();
  const QString file = AdvFileNameEdit_Crypt->text().trimmed();
  CryptOptions o;
  // Unlike the path, the passwords are not trimmed, so spaces at either end count.
  o.password = Edit_Crypt_Passwort->text();
  o.password2 = Edit_Crypt_Passwort2->text();
  o.createExe = CheckBox_CreateEXE->isChecked();
  o.deleteOriginal = CheckBox_DeleteOrginal->isChecked();
  o.stubHostPath = platform::WinPath::toHost(StubPath());
  const qint64 size = pickedSize(file);
  FC_Result r = FC_Result::Error;
  // The checks without writing anything first: refusals never show the working page.
  if (file.isEmpty() || !file.contains(QLatin1Char('\\')) || size <= 0 || !PasswordLengthOk(o.password) ||
      o.password != o.password2 || (o.createExe && size > FC_ExeLimit)) {
    // The passwords stay in their fields after a refusal, so the user can correct the input and
    // press Start again.
    showCrypt(drivetools::DO_CRYPT(file, o), false);
    return;
  }
  // The options already hold copies, so the fields can be emptied before the window starts
  // handling events again.
  ClearPasswords();
  beginWork(109);
  runWork([&](const std::function<bool(qint64)>& progress) { r = drivetools::DO_CRYPT(file, o, progress); }, size);
  endWork(PageCrypt);
  showCrypt(r, false);
  global::AbortRequested = false;
}

void TForm_FM::DO_DECRYPT() {
  global::AbortRequested = false;
  const QString file = AdvFileNameEdit_Decrypt->text().trimmed();
  const QString password = Edit_Decrypt->text();
  if (file.isEmpty() || !file.contains(QLatin1Char('\\'))) {
    showCrypt(FC_Result::NoFile, true);
    return;
  }
  // ".crypted" has 8 characters, compared without regard to case; the length test demands at least
  // one more in front of them.
  if (!file.right(8).toUpper().endsWith(QStringLiteral(".CRYPTED")) || file.size() < 9) {
    showCrypt(FC_Result::WrongFile, true);
    return;
  }
  if (!PasswordLengthOk(password)) {
    showCrypt(FC_Result::PasswordLength, true);
    return;
  }
  // Takes the ending off again: "C:\a\film.avi.crypted" becomes "C:\a\film.avi".
  const QString output = file.left(file.size() - 8);
  if (pickedExists(output)) {
    if (!askYesNo(PM::MESSAGE_FED_DECRYPT_FILEEXISTS)) {
      // A refusal to overwrite also wipes the password, unlike the input errors above, which leave
      // it for another try.
      ClearPasswords();
      return;
    }
    // Replaced only when the decryption succeeds.
  }
  const qint64 size = pickedSize(file);
  // Starts as Error, so a run that sets no result is not reported as a success.
  FC_Result r = FC_Result::Error;
  ClearPasswords();
  beginWork(110);
  runWork([&](const std::function<bool(qint64)>& progress) { r = drivetools::DO_DECRYPT(file, password, progress); }, size);
  endWork(PageDecrypt);
  showCrypt(r, true);
  global::AbortRequested = false;
}
