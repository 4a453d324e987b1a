// The disk doctor window: drives offered, cancel, "no" to the intensive check, a stop after 100
// files without a toast, the 30-minute limit on an injected clock; pictures.
#include "drivetools/defrag/FormDiskDoctor.h"

#include "foundation/DriveComboBoxEx.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineBounds.h"
#include "platform/VolumeDevice.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;

// Runs the window against a small drive of known content. The drive dialog, the questions, the
// clock and the toasts are hooks into members, so each test only sets the answers it needs and
// counts what came back.
class FormDiskDoctorTest : public ::testing::Test {
protected:
  // The registry text has to be in the options before the machine is made from them, and the
  // drives have to be linked before the window looks for them.
  void SetUp() override {
    // D: a CD drive, N: a network drive by Wine's drive settings; E: a plain folder.
    opts.systemReg = QStringLiteral("[Software\\\\Wine\\\\Drives] 0\n\"d:\"=\"cdrom\"\n\"n:\"=\"network\"\n");
    machine = std::make_unique<testkit::TestMachine>(opts);
    quib_apptools2::Detect();
    const QString dos = machine->prefix() + QStringLiteral("/dosdevices/");
    for (const char* l : {"d", "n", "e"}) {
      QDir().mkpath(machine->prefix() + QStringLiteral("/drive_") + QLatin1String(l));
      QFile::link(machine->prefix() + QStringLiteral("/drive_") + QLatin1String(l), dos + QLatin1String(l) + u':');
    }
    const QString root = machine->prefix() + QStringLiteral("/drive_e");
    // Three folders with 60 empty files each make 180 files; the expected report and the upper
    // bound in the time limit test both rest on these numbers.
    for (int f = 0; f < 3; ++f) {
      QDir().mkpath(root + QStringLiteral("/f%1").arg(f));
      for (int i = 0; i < 60; ++i)
        QFile(root + QStringLiteral("/f%1/x%2").arg(f).arg(i)).open(QIODevice::WriteOnly);
    }
    w = std::make_unique<TForm_DiskDoctor>();
    w->Arguments = {QStringLiteral("QX27"), QStringLiteral("-SAVE")};
    // Records the letters on offer before it chooses one, then fills in what a user would have
    // set. It returns true even for a cancelled dialog, since the cancel is carried by the OK
    // field.
    w->ShowDriveDialog = [this](TForm_DiskDoctor_Drive& d) {
      offered = d.DriveComboBoxEx1->Letters();
      d.DriveComboBoxEx1->SetDrive(letter);
      d.OK = dialogOk;
      d.deepscan = deep;
      return true;
    };
    w->AskYesOrNo = [this](const QString&) { ++questions; return answer; };
    w->ShowInfo = [this](const QString& t) { infos << t; };
    w->ShowToast = [this](const QString&, const QString&, qint64) { ++toasts; };
    // Each look at the clock moves it on by one millisecond, so time passes without waiting and
    // the same way in every run.
    w->Now = [this] { clock += 1; return clock; };
    w->resize(820, 500);
  }
  // These settings belong to the process and not to the window. An abort, a drive's answer or a
  // queued box answer left behind would change the next test.
  void TearDown() override {
    global::AbortRequested = false;
    platform::MachineBounds::forgetDriveAnswers();
    MessageBoxes::clearAnswers();
  }
  testkit::TestMachineOptions opts;
  std::unique_ptr<testkit::TestMachine> machine;
  std::unique_ptr<TForm_DiskDoctor> w;
  QString offered;
  QChar letter = u'E';
  bool dialogOk = true, deep = false;
  // 7 is "no" and 6 is "yes", as in a Windows message box.
  int answer = 7, questions = 0, toasts = 0;
  qint64 clock = 1000;
  QStringList infos;
};

// The stub takes down the offered letters even though the dialog is cancelled, so one click checks
// both the offer and the cancel.
TEST_F(FormDiskDoctorTest, CdAndNetworkDrivesAreNotOfferedAndCancelStartsNothing) {
  dialogOk = false;
  w->QuibButton_SelectDriveClick();
  EXPECT_TRUE(offered.contains(u'C'));
  EXPECT_TRUE(offered.contains(u'E'));
  EXPECT_FALSE(offered.contains(u'D'));
  EXPECT_FALSE(offered.contains(u'N'));
  EXPECT_TRUE(infos.isEmpty());
  // The status still asks for a drive, which shows that no check began.
  EXPECT_EQ(w->HTMLabel_Status->text(), PM::MESSAGEHTML_DISKDOCTOR_SELECTDRIVE_QX15);
}

// Exactly one question is asked, and the default answer "no" ends the run before anything is
// reported.
TEST_F(FormDiskDoctorTest, NoToTheIntensiveCheckStartsNothing) {
  deep = true;
  w->QuibButton_SelectDriveClick();
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(infos.isEmpty());
}

TEST_F(FormDiskDoctorTest, QuickCheckReportsWhatItRead) {
  w->QuibButton_SelectDriveClick();
  ASSERT_EQ(infos.size(), 1);
  // The inner call fills in the number of files, 180, and the outer one the second number, the 3
  // folders.
  const QString expected = PM::Counted(
      PM::Counted(PM::MESSAGEHTML_DISKDOCTOR_DONE_OK + QStringLiteral("<br>") + PM::MESSAGEHTML_DISKDOCTOR_DONE_ADDER, 180), 3, 2);
  EXPECT_EQ(infos.first(), expected);
  EXPECT_EQ(toasts, 1);
}

// A drive whose folder lies outside the prefix is read only after a Yes to the question naming
// where it leads; after a No the window says the drive was not read, not "0 files read".
TEST_F(FormDiskDoctorTest, ADriveLeadingOutIsAskedForOrSaidNotRead) {
  // Lies in the host's temporary folder, so the link O: made to it below leads out of the
  // machine's prefix.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  for (int i = 0; i < 5; ++i)
    QFile(outside.path() + QStringLiteral("/o%1").arg(i)).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(outside.path(), machine->prefix() + QStringLiteral("/dosdevices/o:")));
  letter = u'O';
  MessageBoxes::clearLog();
  // Queued before the click, since the box is answered as soon as it opens.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w->QuibButton_SelectDriveClick();
  // One box for the whole drive, not one for each of its five files.
  ASSERT_EQ(MessageBoxes::log().size(), 1);  // the drive's question
  ASSERT_EQ(infos.size(), 1);
  EXPECT_EQ(infos.first(), TForm_DiskDoctor::NotReadText(u'O', PM::MESSAGE_OUTSIDE_DRIVE_NOT_INCLUDED));
  EXPECT_FALSE(infos.first().contains(PM::MESSAGEHTML_DISKDOCTOR_DONE_OK));
  EXPECT_EQ(toasts, 0);

  // Agreed to this session: read like any drive.
  platform::MachineBounds::forgetDriveAnswers();
  infos.clear();
  // The answer "no" was forgotten above, so the question comes again and this time gets a "yes".
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->QuibButton_SelectDriveClick();
  ASSERT_EQ(infos.size(), 1);
  // The five files lie directly in the drive's root, so the second number is 0.
  EXPECT_EQ(infos.first(), PM::Counted(PM::Counted(PM::MESSAGEHTML_DISKDOCTOR_DONE_OK + QStringLiteral("<br>") +
                                                       PM::MESSAGEHTML_DISKDOCTOR_DONE_ADDER, 5), 0, 2));
}

// A drive whose own folder cannot be opened is said not read, with the machine's reason.
TEST_F(FormDiskDoctorTest, ADriveThatCannotBeOpenedIsSaidNotRead) {
  // Takes every right from the folder, so that opening it is refused. The mode is given back
  // before the checks, and the machine can then be removed as usual.
  const QByteArray folder = QFile::encodeName(machine->prefix() + QStringLiteral("/drive_e"));
  ASSERT_EQ(::chmod(folder.constData(), 0), 0);
  {
    // The block limits the reduced rights to the click; the mode below is restored with the usual
    // ones.
    const testkit::WithoutFileRights user;  // root reads any folder; a user meets the refusal
    ASSERT_TRUE(user.active());
    w->QuibButton_SelectDriveClick();
  }
  ::chmod(folder.constData(), 0755);
  ASSERT_EQ(infos.size(), 1);
  EXPECT_EQ(infos.first(), TForm_DiskDoctor::NotReadText(u'E', PM::MESSAGE_OUTCOME_REASON_ACCESS_DENIED));
  EXPECT_EQ(toasts, 0);
}

TEST_F(FormDiskDoctorTest, StopAfterAHundredFilesShowsNoToast) {
  // Called during the check with the running total, so the stop comes from inside the run. The
  // equality makes it click once, at the hundredth file.
  w->OnFile = [this] {
    if (w->fTotalFiles == 100)
      w->AdvToolBarButton_StopClick();
  };
  w->QuibButton_SelectDriveClick();
  ASSERT_EQ(infos.size(), 1);
  EXPECT_TRUE(infos.first().startsWith(PM::MESSAGE_ABORTED));
  // The number may follow a tag or a space. The characters on both sides keep 100 from being found
  // inside a longer number.
  EXPECT_TRUE(infos.first().contains(QStringLiteral(">100 ")) || infos.first().contains(QStringLiteral(" 100 ")))
      << infos.first().toStdString();
  EXPECT_EQ(toasts, 0);
  // The window has to take the abort back itself; left set, it would end the next check at once.
  EXPECT_FALSE(global::AbortRequested);
}

// Reaching the limit counts as a normal end: the report begins like a complete one and the toast
// appears. A total below 180 proves that the check did stop early.
TEST_F(FormDiskDoctorTest, ThirtyMinutesEndTheCheckNormally) {
  deep = true;
  answer = 6;
  // Three files are enough to move the clock by the 30 minutes, while the test itself does not
  // sleep.
  w->SleepMs = [this](int) { clock += 10 * 60 * 1000; };  // each file: ten minutes
  w->QuibButton_SelectDriveClick();
  ASSERT_EQ(infos.size(), 1);
  EXPECT_TRUE(infos.first().startsWith(PM::MESSAGEHTML_DISKDOCTOR_DONE_OK));
  EXPECT_EQ(toasts, 1);
  EXPECT_LT(w->fTotalFiles, 180);
}

TEST_F(FormDiskDoctorTest, Picture) {
  platform::VolumeDevice::setScriptedVolume(u'E', [](platform::VolumeDevice::Bitmap* b, win::DWORD*) {
    b->clusters = 500000;
    b->clusterSize = 4096;
    // 500,000 clusters at one bit each take 62,500 bytes.
    b->bits = QByteArray(62500, '\0');
    // The first 20,000 bytes are full, which marks 160,000 clusters, 32 % of the drive, as one
    // used block at the start.
    for (int i = 0; i < 20000; ++i)
      b->bits[i] = char(0xFF);
    return true;
  });
  w->show();
  w->QuibButton_SelectDriveClick();
  w->FormResize();
  EXPECT_TRUE(w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/diskdoctor.png")));
  TForm_DiskDoctor_Drive dialog;
  dialog.resize(460, 220);
  EXPECT_TRUE(dialog.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/diskdoctor_drive.png")));
  platform::VolumeDevice::clearScriptedVolumes();
}
