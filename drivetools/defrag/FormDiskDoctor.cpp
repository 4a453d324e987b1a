/*
 * Lets the user pick a drive, walks its folders and reports how many files and folders were
 * covered, with a cluster map of the drive as the picture. The first timer tick opens the drive
 * dialog, whose answer leads through the checks in QuibButton_SelectDriveClick to Do_Chkdsk. The
 * walk runs inside that call and keeps the window alive by pumping events, so button clicks can
 * arrive in the middle of it. Stopping works through the shared flag global::AbortRequested, which
 * the walk polls. Dialogs, messages and the clock go through replaceable function members.
 */
#include "drivetools/defrag/FormDiskDoctor.h"

#include "drivetools/defrag/TClusterMap.h"
#include "drivetools/defrag/nogui_DiskDoctor.h"

#include "foundation/quib_folderpicker.h"
#include "foundation/BackupFiles.h"
#include "foundation/DriveComboBoxEx.h"
#include "foundation/FormParts.h"
#include "foundation/MachineBoundsAsk.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/StepOutcome.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_toast.h"
#include "platform/MachineBounds.h"
#include "platform/TickCount.h"
#include "platform/Volumes.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QThread>
#include <QVBoxLayout>

namespace PM = ProjectMessages;
using namespace FormParts;

namespace {
// Handles waiting events in the middle of a longer method. A click or timer handler may therefore
// run before this returns, which is why callers disable buttons and timers first.
void pumpDiskDoctor() { QCoreApplication::processEvents(); }

// Keeps no picture of its own: it draws the form's ClusterMapImage unscaled from the top left
// corner. FormResize keeps that image at the size of this widget.
class TDDPaintBox : public QWidget {
public:
  TDDPaintBox(QWidget* parent, TForm_DiskDoctor* owner) : QWidget(parent), m_owner(owner) {}
protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, m_owner->ClusterMapImage);
  }
private:
  TForm_DiskDoctor* m_owner;
};

// Replaces each occurrence of the key, ignoring case. Escaping makes the key literal and leaves no
// capture groups, so a backslash in the value, as in C:\, goes in unchanged.
QString replaceAll(QString text, const QString& key, const QString& value) {
  return text.replace(QRegularExpression(QRegularExpression::escape(key), QRegularExpression::CaseInsensitiveOption), value);
}
} // namespace

// Asks for the drive and the kind of check. The answer is left in OK, deepscan and the drive box,
// which the caller reads after the dialog has closed and before it is destroyed.
TForm_DiskDoctor_Drive::TForm_DiskDoctor_Drive(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_DiskDoctor_Drive"));
  setWindowTitle(QStringLiteral("Bitte Laufwerk auswählen"));
  FormTranslation::SetTag(this, 1);
  auto* page = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Image1 = named<QLabel>(this, "Image1");
  Image1->setPixmap(QPixmap::fromImage(stripe(64, 47)));
  HTMLabel_SelectDrive = named<QLabel>(this, "HTMLabel_SelectDrive");
  HTMLabel_SelectDrive->setTextFormat(Qt::RichText);
  HTMLabel_SelectDrive->setWordWrap(true);
  HTMLabel_SelectDrive->setText(PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
  top->addWidget(Image1);
  top->addWidget(HTMLabel_SelectDrive, 1);
  page->addLayout(top);
  DriveComboBoxEx1 = named<TDriveComboBoxEx>(this, "DriveComboBoxEx1");
  page->addWidget(DriveComboBoxEx1);
  CheckBox_CorrectErrors = named<QCheckBox>(this, "CheckBox_CorrectErrors", 1);
  CheckBox_CorrectErrors->setText(QStringLiteral("Fehler korrigieren"));
  CheckBox_CorrectErrors->setVisible(false);  // its state is never read: nothing is corrected
  auto* buttons = new QHBoxLayout;
  QuibButton_FastCheck = named<TQuibButton>(this, "QuibButton_FastCheck", 1);
  QuibButton_FastCheck->setCaption(QStringLiteral("Jetzt prüfen"));
  QuibButton_DeepCheck = named<TQuibButton>(this, "QuibButton_DeepCheck", 1);
  QuibButton_DeepCheck->setCaption(QStringLiteral("Intensiv prüfen"));
  QuibButton_Abort = named<TQuibButton>(this, "QuibButton_Abort");
  QuibButton_Abort->setCaption(PM::MESSAGE_ABORT);
  for (TQuibButton* b : {QuibButton_FastCheck, QuibButton_DeepCheck, QuibButton_Abort}) {
    b->setFixedSize(130, 32);
    buttons->addWidget(b);
  }
  page->addLayout(buttons);
  // The flags are set before accept, so they are in place when exec returns to the caller.
  QuibButton_FastCheck->OnClick = [this](QObject*) { OK = true; deepscan = false; accept(); };
  QuibButton_DeepCheck->OnClick = [this](QObject*) { OK = true; deepscan = true; accept(); };
  QuibButton_Abort->OnClick = [this](QObject*) { OK = false; reject(); };
  ProjectMessages::Translate_Form(this);
}

TForm_DiskDoctor::TForm_DiskDoctor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_DiskDoctor"));
  setWindowTitle(QStringLiteral("Disk Doctor"));
  resize(878, 640);
  setAutoFillBackground(true);
  Arguments = QCoreApplication::arguments();
  LOGFile = quib_apptools2::AppFolder + QStringLiteral("\\Logfile_DiskDoctor.txt");
  ShowDriveDialog = [](TForm_DiskDoctor_Drive& d) { return d.exec() == QDialog::Accepted || d.OK; };
  // The answer 7 stands in when there is no main window. Only 6 counts as yes, so an intensive
  // check is not started without someone to confirm it.
  AskYesOrNo = [](const QString& text) { return MainHost ? MainHost->AskYesOrNo(text, 7) : 7; };
  ShowInfo = [](const QString& text) { if (MainHost) MainHost->Show_Info(text); };
  ShowToast = [](const QString& t, const QString& x, qint64 ms) { quib_toast::Notify_ShowToast(t, x, ms); };
  Now = [] { return qint64(platform::TickCount64()); };

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  AdvSmoothPanel_InfoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  auto* info = new QHBoxLayout(AdvSmoothPanel_InfoBar);
  Image_InfoBar = named<QLabel>(AdvSmoothPanel_InfoBar, "Image_InfoBar");
  Image_InfoBar->setFixedSize(32, 32);
  HTMLabel_Status = named<QLabel>(AdvSmoothPanel_InfoBar, "HTMLabel_Status");
  HTMLabel_Status->setTextFormat(Qt::RichText);
  HTMLabel_Status->setWordWrap(true);
  info->addWidget(Image_InfoBar);
  info->addWidget(HTMLabel_Status, 1);
  page->addWidget(AdvSmoothPanel_InfoBar);
  // The form is passed twice: as the Qt parent, which deletes the box, and as the owner of the
  // image to draw.
  PaintBox_Clustermap = new TDDPaintBox(this, this);
  PaintBox_Clustermap->setObjectName(QStringLiteral("PaintBox_Clustermap"));
  page->addWidget(PaintBox_Clustermap, 1);
  ProgressBar1 = named<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setVisible(false);
  page->addWidget(ProgressBar1);
  Panel_Anim = named<QWidget>(this, "Panel_Anim");
  auto* anim = new QVBoxLayout(Panel_Anim);
  Label_DD_Count = named<QLabel>(Panel_Anim, "Label_DD_Count");
  anim->addWidget(Label_DD_Count, 0, Qt::AlignCenter);
  page->addWidget(Panel_Anim);
  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->setFixedSize(40, 40);
  DriveComboBoxEx1 = named<TDriveComboBoxEx>(Panel_Unten, "DriveComboBoxEx1");
  // Stays hidden and serves as memory: it holds the drive chosen last, which the next dialog
  // offers again.
  DriveComboBoxEx1->setVisible(false);
  QuibButton_ShowLogFile = named<TQuibButton>(Panel_Unten, "QuibButton_ShowLogFile", 1);
  QuibButton_ShowLogFile->setCaption(QStringLiteral("Logdatei anzeigen"));
  QuibButton_Stop = named<TQuibButton>(Panel_Unten, "QuibButton_Stop", 1);
  QuibButton_Stop->setCaption(QStringLiteral("Stopp"));
  QuibButton_SelectDrive = named<TQuibButton>(Panel_Unten, "QuibButton_SelectDrive", 1);
  QuibButton_SelectDrive->setCaption(QStringLiteral("Laufwerk wählen"));
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addStretch(1);
  for (TQuibButton* b : {QuibButton_ShowLogFile, QuibButton_Stop, QuibButton_SelectDrive})
    bottom->addWidget(b);
  page->addWidget(Panel_Unten);
  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setInterval(150);
  // Runs once, because the handler turns the timer off. Starting by timer lets the constructor
  // return before the modal drive dialog opens.
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
  QuibThreadTimer_Working = new TQuibThreadTimer(this);
  QuibThreadTimer_Working->setInterval(333);
  // Refreshes the file count on screen; Do_Chkdsk turns this timer on only for the length of the
  // walk.
  QuibThreadTimer_Working->OnTimer = [this](QObject*) { QuibThreadTimer_WorkingTimer(); };
  QuibButton_SelectDrive->OnClick = [this](QObject*) { QuibButton_SelectDriveClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_ShowLogFile->OnClick = [this](QObject*) { AdvGlowButton_ShowLogfileClick(); };
  QuibButton_MainMenu->OnClick = [](QObject*) { if (MainHost) MainHost->ShowMainmenu(); };
  QuibButton_Stop->setEnabled(false);
  QuibButton_ShowLogFile->setEnabled(false);

  ProjectMessages::Translate_Form(this);
  FitBottomBar(Panel_Unten, QuibButton_MainMenu, {QuibButton_ShowLogFile, QuibButton_Stop, QuibButton_SelectDrive});
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 10)));
  HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_STARTED);
  // The map draws through a pointer to the member. FormResize may assign a new QImage to it, since
  // the member's address stays the same. FormResize uses ClusterMap without a null test, so it
  // must exist before the first resize event, which Qt holds back until the form is shown.
  ClusterMap = std::make_unique<TClusterMap>(&ClusterMapImage);
  QuibThreadTimer1->setEnabled(true);
}

// The timers are child objects and are deleted only after the form's own members. Turning them off
// here keeps a late tick from reaching members that are already gone.
TForm_DiskDoctor::~TForm_DiskDoctor() {
  QuibThreadTimer1->setEnabled(false);
  QuibThreadTimer_Working->setEnabled(false);
}

void TForm_DiskDoctor::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_DiskDoctor"), [](QWidget* parent) { return new TForm_DiskDoctor(parent); });
}

// Prepares the hidden drive box once. Both the start timer and the select button come through
// here, and the guard keeps a later call from resetting the remembered drive to the first entry.
void TForm_DiskDoctor::FormShow() {
  if (ONSHOW_DONE)
    return;
  DriveComboBoxEx1->RemoveTypes({win::DRIVE_NO_ROOT_DIR, win::DRIVE_REMOTE, win::DRIVE_CDROM, win::DRIVE_RAMDISK});
  // Index -1 means no selection, for a list left empty after the types above are removed.
  DriveComboBoxEx1->setCurrentIndex(DriveComboBoxEx1->count() ? 0 : -1);
  ONSHOW_DONE = true;
}

void TForm_DiskDoctor::QuibThreadTimer1Timer() {
  // Off before the first pump: that pump and the modal dialog both process events, and another
  // tick would open a second dialog.
  QuibThreadTimer1->setEnabled(false);
  pumpDiskDoctor();
  // Entry 0 is the program itself, so 1 is the first real argument. QStringList::value gives an
  // empty string when there is none. With -SAVE the drive dialog does not open by itself.
  if (Arguments.value(1).compare(u"-SAVE", Qt::CaseInsensitive) == 0)
    return;
  FormShow();
  pumpDiskDoctor();
  QuibButton_SelectDriveClick();
}

void TForm_DiskDoctor::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

// Brings the image to the size of the paint box and redraws the whole map. Do_Chkdsk also calls it
// after reading a drive, when the size is unchanged but the content is new.
void TForm_DiskDoctor::FormResize() {
  // Skips the work while the form counts as shown but its paint box is not visible. A form that is
  // itself hidden, such as one not shown yet, still draws.
  if (!PaintBox_Clustermap->isVisible() && !isHidden())
    return;
  // Keeps both sides at 1 or more, since a QImage with a zero side is null and cannot be painted
  // on: 0 x 300 becomes 1 x 300.
  const QSize size = PaintBox_Clustermap->size().expandedTo(QSize(1, 1));
  if (ClusterMapImage.size() != size)
    ClusterMapImage = QImage(size, QImage::Format_ARGB32);
  // A newly made QImage holds undefined pixels and a reused one the old map, so the image is
  // cleared in both cases.
  ClusterMapImage.fill(Qt::black);
  ClusterMap->PaintBackGround();
  ClusterMap->PaintLegend();
  ClusterMap->PaintClusterMap();
  PaintBox_Clustermap->update();
}

// Leads from the drive dialog to the scan. A cancelled dialog, a drive that may not be used or a
// declined intensive check each end the run before Do_Chkdsk, with the status line back at the
// request to select a drive.
void TForm_DiskDoctor::QuibButton_SelectDriveClick() {
  FormShow();
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 10)));
  HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_STARTED);
  TForm_DiskDoctor_Drive dialog(this);
  dialog.DriveComboBoxEx1->RemoveTypes({win::DRIVE_NO_ROOT_DIR, win::DRIVE_REMOTE, win::DRIVE_CDROM, win::DRIVE_RAMDISK});
  if (!DriveComboBoxEx1->Drive().isNull())
    dialog.DriveComboBoxEx1->SetDrive(DriveComboBoxEx1->Drive());
  const bool closed = ShowDriveDialog(dialog);
  // Both are needed: the dialog must report that it closed normally and one of the two check
  // buttons must have set OK.
  const bool ok = closed && dialog.OK;
  const bool deep = dialog.deepscan;
  const QChar drive = dialog.DriveComboBoxEx1->Drive();
  if (!ok || drive.isNull()) {
    Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 104)));
    HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
    QuibButton_SelectDrive->setEnabled(true);
    return;
  }
  // Remembered before the permission check below, so a refused drive is still preselected next
  // time.
  DriveComboBoxEx1->SetDrive(drive);
  QuibButton_SelectDrive->setEnabled(true);
  QuibButton_ShowLogFile->setEnabled(BackupFiles::isFile(LOGFile));
  // The drive the user chose: one leading out of the machine is read once he agreed to where
  // it leads; without that it is not read, and said so.
  const QString root = QString(drive) + QStringLiteral(":\\");
  quib_folderpicker::Chosen(root, quib_folderpicker::Purpose::Look, this);
  if (!MachineBoundsAsk::MayUseDrive(root)) {
    Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 104)));
    HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
    ShowInfo(NotReadText(drive, PM::MESSAGE_OUTSIDE_DRIVE_NOT_INCLUDED));
    return;
  }
  pumpDiskDoctor();
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 104)));
  HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
  // Clears a stop request left from earlier work; otherwise the walk would find it at its first
  // poll. Do_Chkdsk does not do this itself, so another caller has to.
  global::AbortRequested = false;
  if (deep) {
    if (AskYesOrNo(PM::MESSAGEHTML_DISKDOCTOR_ASK_FULLSCAN_SURE) == 6)
      Do_Chkdsk(drive, true);
  } else {
    Do_Chkdsk(drive, false);
  }
}

// Runs one scan from start to closing message and returns only when the walk is over. It locks the
// controls, reads the map, walks the folders, unlocks the controls and then reports one of three
// results: drive not readable, stopped, or done.
void TForm_DiskDoctor::Do_Chkdsk(QChar drive, bool deep) {
  // Taken before the cluster map is read, so the elapsed time includes that reading.
  const qint64 start = Now();
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 15)));
  HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_WORKING);
  fTotalFiles = 0;
  Label_DD_Count->clear();
  Label_DD_Count->setVisible(true);
  // The previous log goes first, so that the file test after the walk does not find an old one and
  // enable the button for it.
  BackupFiles::remove(LOGFile);
  // The walk pumps events, so an enabled select button could start a second scan inside this one.
  // Stop is the reverse and is needed only now.
  QuibButton_SelectDrive->setEnabled(false);
  QuibButton_ShowLogFile->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  pumpDiskDoctor();
  ClusterMap->ReadClusterMap(drive);
  FormResize();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  pumpDiskDoctor();
  QuibThreadTimer_Working->setEnabled(true);
  TDiskDoctorWalk walk;
  walk.startTick = start;
  walk.deep = deep;
  walk.now = Now;
  walk.sleepMs = SleepMs;
  // Reads the flag anew at each poll, so a click on Stop handled by the pump is seen by the
  // running walk.
  walk.aborted = [] { return global::AbortRequested.load(); };
  int lastFiles = 0;
  // Captures walk and lastFiles by reference, which holds because the scan ends before this method
  // returns. OnFile runs only when the count has changed: pumps at 0, 0, 1 and 1 files call it
  // once, at 1.
  walk.pump = [&] {
    if (walk.files != lastFiles) {
      lastFiles = walk.files;
      fTotalFiles = walk.files;
      if (OnFile)
        OnFile();
    }
    pumpDiskDoctor();
  };
  DiskDoctor_ScanFolder(QString(drive) + QStringLiteral(":\\"), walk);
  // Takes the final count, since files may have been added after the last pump.
  fTotalFiles = walk.files;
  QuibThreadTimer_Working->setEnabled(false);
  Label_DD_Count->setVisible(false);
  // When the program is closing, the controls are left as they are and no message box is opened.
  if (global::AppClosing)
    return;
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  pumpDiskDoctor();
  ProgressBar1->setVisible(false);
  QuibButton_SelectDrive->setEnabled(true);
  QuibButton_Stop->setEnabled(false);
  QuibButton_ShowLogFile->setEnabled(BackupFiles::isFile(LOGFile));
  pumpDiskDoctor();
  Image_InfoBar->setPixmap(QPixmap::fromImage(stripe(32, 104)));
  HTMLabel_Status->setText(PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
  // Kept in a local because the branches below reset the shared flag while the result still
  // depends on it.
  const bool stopped = global::AbortRequested;
  // The walk began but the drive could not be read, so the reason is shown in place of a count
  // that would look like a finished check.
  if (walk.begun && !walk.read) {
    global::AbortRequested = false;
    ShowInfo(NotReadText(drive, StepOutcome::shownReason(walk.error)));
    return;
  }
  const qint64 elapsed = Now() - start;
  // Announces only a scan that ran to its end and took measurable time. With a start at 1000 and
  // an end at 6000, the toast gets 5000; equal ticks give no toast.
  if (!stopped && elapsed > 0)
    ShowToast(ModuleCodes::Module_Caption(QStringLiteral("DD")),
              replaceAll(PM::MESSAGE_NC_DISKDOCTOR_DONE, QStringLiteral("%1"), QString(drive) + QStringLiteral(":\\")), elapsed);
  QString text = stopped ? PM::MESSAGE_ABORTED : PM::MESSAGEHTML_DISKDOCTOR_DONE_OK;
  text += QStringLiteral("<br>") + PM::MESSAGEHTML_DISKDOCTOR_DONE_ADDER;
  // The inner call deals with the number of files, the outer one, with number 2, with the number
  // of folders.
  text = PM::Counted(PM::Counted(text, qint64(walk.files)), qint64(walk.folders), 2);
  if (stopped)
    global::AbortRequested = false;
  ShowInfo(text);
}

// The message is HTML, so the reason is escaped; a < in it would otherwise be taken as the start
// of a tag. The drive appears as C: without a backslash.
QString TForm_DiskDoctor::NotReadText(QChar drive, const QString& reason) {
  return PM::MESSAGEHTML_DISKDOCTOR_NOT_READ.arg(QString(drive) + u':', reason.toHtmlEscaped());
}

// Reads fTotalFiles, not the walk itself, which is local to Do_Chkdsk; the pump there copies the
// count over.
void TForm_DiskDoctor::QuibThreadTimer_WorkingTimer() {
  Label_DD_Count->setText(PM::MESSAGE_DISKDOCTOR_PROGRESS + QStringLiteral("\r\n") + QString::number(fTotalFiles));
}

// Only requests the stop. The walk ends when it next polls the flag, and Do_Chkdsk then restores
// the controls and reports. The button goes off at once, so the request is made once per scan.
void TForm_DiskDoctor::AdvToolBarButton_StopClick() {
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
  pumpDiskDoctor();
}

void TForm_DiskDoctor::AdvGlowButton_ShowLogfileClick() {
  QuibButton_ShowLogFile->setEnabled(BackupFiles::isFile(LOGFile));
}
