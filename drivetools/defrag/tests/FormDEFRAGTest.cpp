// The defrag window: safety checks before jobs, the defrag service, the context-menu start,
// the shutdown after the last defragmentation, the information dialog; offscreen pictures.
#include "drivetools/defrag/FormDEFRAG.h"
#include "drivetools/defrag/FormDefragInfo.h"
#include "drivetools/defrag/TClusterMap.h"
#include "foundation/QuibButton.h"
#include <QLabel>

#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "platform/ConsoleHost.h"
#include "platform/VolumeDevice.h"
#include "platform/WinReg.h"
#include "foundation/MessageBoxes.h"
#include "platform/OsInfo.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace CH = platform::ConsoleHost;
namespace PM = ProjectMessages;

namespace {

// Reads the service's start type from the registry of the test machine. It stays 0 when the key
// cannot be opened or has no such value, so a comparison with 3 fails in that case too.
win::DWORD serviceStart() {
  win::HKEY key = 0;
  win::DWORD v = 0, type = 0, size = 4;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\defragsvc"), 0,
                         win::KEY_READ, &key) == win::ERROR_SUCCESS) {
    win::RegQueryValueExW(key, QStringLiteral("Start"), &type, reinterpret_cast<win::BYTE*>(&v), &size);
    win::RegCloseKey(key);
  }
  return v;
}

// Stands in for the window's job timer: it calls the timer's handler by hand every 50 ms until no
// job runs. It gives up silently after ms milliseconds of sleeping, 300 rounds by default, so a
// job that hangs shows up in the expectations that follow the call and not here.
void waitIdle(TForm_DEFRAG& w, int ms = 15000) {
  // The condition is tested before the first sleep, so an idle window costs no time.
  for (int t = 0; t < ms && w.DEFRAG->AnyJobRunning(); t += 50) {
    QThread::msleep(50);
    w.QuibThreadTimer_UpdateJobsTimer();
    QCoreApplication::processEvents();
  }
}

} // namespace

// Each test gets its own machine and window. The window's questions, warnings, errors and shutdown
// go into members instead of onto the screen, and both console programs are replaced by scripted
// ones.
class FormDEFRAGTest : public ::testing::Test {
protected:
  // The order matters: the machine comes first because the registry calls and the window work on
  // it, and drive Z: has to be linked before the drives are read at the end of the window's setup.
  void SetUp() override {
    machine = std::make_unique<testkit::TestMachine>(opts);
    quib_apptools2::Detect();
    win::HKEY key = 0;
    win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\defragsvc"), 0,
                         win::KEY_ALL_ACCESS, &key, nullptr);
    // Starting from 4, disabled, lets a test see that the window itself changed the start type.
    const win::DWORD disabled = 4;
    win::RegSetValueExW(key, QStringLiteral("Start"), win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&disabled), 4);
    win::RegCloseKey(key);
    // The link to the host's root gives the machine a second drive, Z:, which the tests for two
    // drives and for error rows use.
    QFile::link(QStringLiteral("/"), machine->prefix() + QStringLiteral("/dosdevices/z:"));
    w = std::make_unique<TForm_DEFRAG>();
    w->Arguments = {QStringLiteral("QX27"), QStringLiteral("-SAVE")};
    // The answer is read when the question is asked, not when the hook is set, so a test can
    // change it between two starts.
    w->AskYesOrNo = [this](const QString& text) {
      asked << text;
      return answer;
    };
    w->ShowWarning = [this](const QString& text) { warnings << text; };
    w->ShowError = [this](const QString& text) { errors << text; };
    // Only counts, so a test can tell one shutdown from two and the machine running the tests
    // stays up.
    w->ShutdownWindows = [this] { ++shutdowns; };
    w->resize(900, 600);
    // Reads the drives now; the tests look up their row numbers in the list this fills.
    w->AdvToolBarButton_RefreshDrivesClick();
    // Scripted jobs: every analysis reports 20%, a defragmentation 2%.
    CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList& args, CH::ConsoleIo& io) {
      // The switch decides the figure in the report: 20 with it, 2 without it. A test can
      // therefore tell from the percentage which kind of run came last.
      const bool analyse = args.contains(QStringLiteral("/A"));
      io.write(QStringLiteral("Invoking...\r\n\r\n\tAnalysis: 100% complete...\r\n\r\nPost Defragmentation Report:\r\n"));
      for (int i = 0; i < 8; ++i)
        io.write(QStringLiteral("\t\tLine %1 = v%1\r\n").arg(i));
      io.write(QStringLiteral("\t\tTotal fragmented space = %1%\r\n").arg(analyse ? 20 : 2));
      for (int i = 9; i < 34; ++i)
        io.write(QStringLiteral("\t\tLine %1 = v%1\r\n").arg(i));
      return 0;
    });
    CH::setConsoleTool(QStringLiteral("timeout.exe"), [](const QStringList&, CH::ConsoleIo& io) {
      // Lasts at most 40 times 25 ms, one second, and ends earlier when a stop is requested, so a
      // test does not wait for a real pause.
      for (int i = 0; i < 40 && !io.stopRequested(); ++i)
        QThread::msleep(25);
      return 0;
    });
  }
  // The window goes first, while the members its hooks write to still exist. The scripted programs
  // are taken away only after the running ones had time to end.
  void TearDown() override {
    w.reset();
    // Waits at most 300 times 10 ms, three seconds, and then goes on even if something still runs.
    for (int i = 0; i < 300 && CH::RunningCount() > 0; ++i)
      QThread::msleep(10);
    CH::setConsoleTool(QStringLiteral("defrag.exe"), {});
    CH::setConsoleTool(QStringLiteral("timeout.exe"), {});
  }
  // Gives the row of a drive in the window's list, or -1 when the drive is not listed. Tests that
  // index with the result check it first or rely on C: being there.
  int indexOf(QChar letter) const {
    for (int i = 0; i < w->DEFRAG->Drives.size(); ++i)
      if (w->DEFRAG->Drives[i].DriveChar == QString(letter))
        return i;
    return -1;
  }
  testkit::TestMachineOptions opts;
  std::unique_ptr<testkit::TestMachine> machine;
  // Declared after the machine, so it is destroyed before it even if TearDown did not reset it.
  std::unique_ptr<TForm_DEFRAG> w;
  QStringList asked, warnings, errors;
  // 7 is the "no" of a Windows message box and 6 the "yes". With "no" as the default, a test has
  // to agree explicitly.
  int answer = 7;
  int shutdowns = 0;
};

// After reading the drives the list highlights a drive only where the map shows that drive: the
// machine's drive C: is a folder, whose map cannot be read, so nothing is highlighted while the
// map says no drive is chosen.
TEST_F(FormDEFRAGTest, TheListHighlightsOnlyTheDriveTheMapShows) {
  w->show();
  w->AdvToolBarButton_RefreshDrivesClick();
  ASSERT_FALSE(w->DEFRAG->Drives.isEmpty());
  const QChar mapped = w->CLUSTERMAP->driveChar();
  // Asks whether the map would show if the window did, which leaves out whether the window itself
  // is on the screen yet.
  if (!w->PaintBox_Clustermap->isVisibleTo(w.get())) {
    EXPECT_EQ(w->DEFRAG->Selected, QList<int>{0}) << "without a map the first drive is chosen";
  } else if (mapped.isNull()) {
    // The choice is held in three places: the job list's own selection, the selected rows of the
    // tree and its current item. All three have to be empty, or the row would still look chosen.
    EXPECT_TRUE(w->DEFRAG->Selected.isEmpty());
    EXPECT_TRUE(w->VirtualDrawTree_DefragQX18->selectedItems().isEmpty());
    EXPECT_EQ(w->VirtualDrawTree_DefragQX18->currentItem(), nullptr);
  } else {
    ASSERT_EQ(w->DEFRAG->Selected, QList<int>{0});
    EXPECT_EQ(QString(mapped), w->DEFRAG->Drives[0].DriveChar.left(1));
  }
}

// Runs four starts on the same drive and compares, for each, the number of jobs started and of
// questions asked. The first case has to start nothing, so it also shows that a "no" leaves the
// drive free for the next case.
TEST_F(FormDEFRAGTest, FreeSpaceQuestionAndTheDefragService) {
  const int c = indexOf(u'C');
  ASSERT_GE(c, 0);
  w->SelectRows({c});
  struct Case {
    TDefragAction action;
    bool checkFree;
    int answer;
    int started;
    int questions;
  } cases[] = {
      {TDefragAction::Defrag_Defrag, true, 7, 0, 1},    // 12 % free: asked, "no" starts nothing
      {TDefragAction::Defrag_Retrim, true, 7, 1, 0},    // retrim never asks
      {TDefragAction::Defrag_Defrag, true, 6, 1, 1},    // "yes" starts it
      {TDefragAction::Defrag_Analyse, false, 7, 1, 0},
  };
  for (const Case& k : cases) {
    // Each finished run reads the drive's real space again, so every case sets the 12 % it needs.
    TTreeData_DEFRAG& node = w->DEFRAG->Drives[c];
    // The LL suffix makes the shift 64 bits wide; 100 shifted by 30 does not fit into an int. 12
    // of 100 gives the 12 % free space that the cases are built on.
    node.Size = 100LL << 30;
    node.Free = 12LL << 30;
    asked.clear();
    answer = k.answer;
    EXPECT_EQ(w->Start_DefragJobs(k.action, k.checkFree, true), k.started) << int(k.action);
    EXPECT_EQ(asked.size(), k.questions) << int(k.action);
    // The next case starts on the same drive, so this run has to be over first.
    waitIdle(*w);
  }
  EXPECT_EQ(serviceStart(), 3u);  // disabled became manual before the first job
  // 20 is the figure of an analysis, and the last case is one; the defragmentations before it
  // reported 2.
  EXPECT_EQ(w->DEFRAG->Drives[c].FragmentationPercentage, 20);
  EXPECT_TRUE(w->VirtualDrawTree_DefragQX18->topLevelItem(c)->text(5).contains(QStringLiteral("20%")));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// Gives the drive as a lower-case letter, so the test also covers that "c" finds the row of C:.
TEST_F(FormDEFRAGTest, ContextDefragSelectsTheDriveAndStartsWithoutTheHint) {
  w->Arguments = {QStringLiteral("QX27"), QStringLiteral("-CONTEXTDEFRAG"), QStringLiteral("c")};
  // Agrees in advance, in case the drive's real free space leads to the question.
  answer = 6;
  // Calls the start-up timer's handler directly, so the test does not depend on when the timer
  // would fire.
  w->QuibThreadTimer1Timer();
  const int c = indexOf(u'C');
  EXPECT_EQ(w->DEFRAG->Selected, QList<int>{c});
  // Checked before waiting, while the job that was just started is still the drive's current
  // action.
  EXPECT_EQ(w->DEFRAG->Drives[c].CurrentAction, TDefragAction::Defrag_Defrag);
  waitIdle(*w);
  EXPECT_TRUE(w->DEFRAG->Drives[c].Defrag_Done);
}

// Calls the shutdown check at three moments: after an analysis, during a defragmentation and after
// it. Only the last may raise the counter, and by exactly one.
TEST_F(FormDEFRAGTest, ShutdownAfterTheLastDefragmentationOnly) {
  const int c = indexOf(u'C');
  w->SelectRows({c});
  w->Menu_Defrag_ShutDownWhenComplete->setChecked(true);
  answer = 6;
  ASSERT_EQ(w->Start_DefragJobs(TDefragAction::Defrag_Analyse, false, true), 1);
  waitIdle(*w);
  w->QuibThreadTimer_CheckShutDownAfterDefragTimer();
  EXPECT_EQ(shutdowns, 0);  // analyses alone never shut down
  ASSERT_EQ(w->Start_DefragJobs(TDefragAction::Defrag_Defrag, true, true), 1);
  w->QuibThreadTimer_CheckShutDownAfterDefragTimer();
  EXPECT_EQ(shutdowns, 0);  // still running
  waitIdle(*w);
  w->QuibThreadTimer_CheckShutDownAfterDefragTimer();
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(FormDEFRAGTest, InformationStaysOffForTwoDrivesAndShowsTheFullAnalysis) {
  const int c = indexOf(u'C'), z = indexOf(u'Z');
  ASSERT_GE(z, 0);  // the host's root is listed
  w->SelectRows({c, z});
  EXPECT_FALSE(w->QuibButton_Info->isEnabled());
  EXPECT_TRUE(w->QuibButton_StartDefrag->isEnabled());
  w->SelectRows({c});
  EXPECT_TRUE(w->QuibButton_Info->isEnabled());
  bool shown = false;
  // Replaces the opening of the dialog. The hook builds the dialog itself, fills it from the
  // form's last full analysis and checks it without anyone having to close it.
  w->ShowInfoDialog = [&](TForm_DEFRAG* form) {
    shown = true;
    TForm_DefragInfo info(form);
    info.Fill(form->DEFRAG->LastAnalyseFULL);
    EXPECT_EQ(info.Label_Volume1->text(), QStringLiteral("v2"));
    EXPECT_EQ(info.Label_MFT2->text(), QStringLiteral("v30"));
    info.resize(420, 360);
    EXPECT_TRUE(info.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/defrag_info.png")));
  };
  w->QuibButton_InfoClick();
  // Without this check the test would pass when the hook is not called at all, because the
  // expectations inside it would not run.
  EXPECT_TRUE(shown);
}

TEST_F(FormDEFRAGTest, Pictures) {
  // A scripted map for C:, recommendation, running job and error rows.
  platform::VolumeDevice::setScriptedVolume(u'C', [](platform::VolumeDevice::Bitmap* b, win::DWORD*) {
    b->clusters = 2000000;
    b->clusterSize = 4096;
    // One bit per cluster: 2,000,000 clusters need 250,000 bytes.
    b->bits = QByteArray(250000, '\0');
    // Every seventh byte marks its four lower clusters as used: 35,715 bytes times 4 gives 142,860
    // used clusters, about 7 % spread over the whole map.
    for (int i = 0; i < 250000; i += 7)
      b->bits[i] = char(0x0F);
    return true;
  });
  const int c = indexOf(u'C'), z = indexOf(u'Z');
  w->show();
  // Selected after the volume was scripted, so the map that is drawn comes from the bits above.
  w->SelectRows({c});
  w->DEFRAG->Drives[c].FragmentationPercentage = 22;
  if (z >= 0) {
    w->DEFRAG->Drives[z].Error = true;
    w->DEFRAG->Drives[z].Error_LastError = QStringLiteral("Z: is the host's root folder and is not analysed.");
  }
  w->RepaintNode(-1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/defrag_window.png")));
  // A pixel of the map: used squares in blue.
  EXPECT_EQ(w->ClusterMapImage.pixel(11, 11), TClusterMap::ColourUsed);
  // Scripted volumes outlive the window. The checks above do not end the test when they fail, so
  // this line is reached and the next test starts without them.
  platform::VolumeDevice::clearScriptedVolumes();
}

// On a prefix made by Debian's wine 8, whose TEMP is C:\users\<user>\Temp (no AppData\Local\Temp):
// jobs start with the temporary folder the environment names, made when it is missing; a
// job that cannot start says why; the finished run shows as the last run; the start-up note
// is answered with OK.
TEST(FormDEFRAGRealPrefix, JobsStartWithTheEnvironmentsTemp) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix(testkit::PrefixVersion::Default);
  auto machine = prefix.open();
  quib_apptools2::Detect();
  const QString temp = platform::OsInfo::expandEnvironmentStrings(QStringLiteral("%TEMP%"));
  ASSERT_TRUE(platform::WinPath::isAbsolute(temp)) << temp.toStdString();
  const QString tempHost = platform::WinPath::toHost(temp);
  ASSERT_FALSE(tempHost.isEmpty());
  // Here the total is the first line of the report, while the other tests put eight lines before
  // it. The percentage therefore has to be found by its caption and not by its place.
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    io.write(QStringLiteral("Invoking...\r\n\r\nPost Defragmentation Report:\r\n\t\tTotal fragmented space = 3%\r\n"));
    return 0;
  });
  CH::setConsoleTool(QStringLiteral("timeout.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    for (int i = 0; i < 40 && !io.stopRequested(); ++i)
      QThread::msleep(25);
    return 0;
  });
  QStringList errors;
  {
    // The window lives in a block of its own, so it is gone before the scripted programs are
    // waited for and removed below.
    TForm_DEFRAG w;
    w.Arguments = {QStringLiteral("QX27")};
    w.ShowError = [&](const QString& text) { errors << text; };
    // Warnings go into the same list as errors, so the single entry expected below also rules out
    // an extra warning.
    w.ShowWarning = [&](const QString& text) { errors << text; };
    w.AskYesOrNo = [](const QString&) { return 6; };
    MessageBoxes::clearLog();
    // Queued before the handler runs, because the box takes its answer at the moment it opens.
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    w.QuibThreadTimer1Timer();  // reads the drives, shows the note
    ASSERT_FALSE(MessageBoxes::log().isEmpty());
    EXPECT_EQ(MessageBoxes::log().first().kind, QStringLiteral("Ok"));
    EXPECT_EQ(MessageBoxes::log().first().text, PM::MESSAGEHTML_DEFRAG_HINT_WINDOWSDEFRAG);
    int c = -1;
    for (int i = 0; i < w.DEFRAG->Drives.size(); ++i)
      if (w.DEFRAG->Drives[i].DriveChar == QStringLiteral("C"))
        c = i;
    ASSERT_GE(c, 0);
    w.SelectRows({c});

    // A file where the folder belongs: nothing starts, and the box says why.
    QDir(tempHost).removeRecursively();
    // An empty file takes the path of the temporary folder, so no folder can be made there.
    QFile blocker(tempHost);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(w.Start_DefragJobs(TDefragAction::Defrag_Analyse, false, false), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QString(PM::MESSAGE_DEFRAG_DEFRAGSTARTERROR_QX18).replace(QStringLiteral("%1"), QStringLiteral("C:"))));
    // The box shows HTML, so the path is looked for in its escaped form.
    EXPECT_TRUE(errors.first().contains(temp.toHtmlEscaped())) << errors.first().toStdString();
    errors.clear();

    // A missing folder is made.
    QFile::remove(tempHost);
    // The same start as before now succeeds, the only difference being that the blocking file is
    // gone.
    EXPECT_EQ(w.Start_DefragJobs(TDefragAction::Defrag_Analyse, false, false), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(tempHost).isDir());
    // Steps the job timer by hand in the same way as waitIdle, for at most 300 rounds.
    for (int t = 0; t < 15000 && w.DEFRAG->AnyJobRunning(); t += 50) {
      QThread::msleep(50);
      w.QuibThreadTimer_UpdateJobsTimer();
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(w.DEFRAG->AnyJobRunning());
    EXPECT_EQ(w.DEFRAG->Drives[c].FragmentationPercentage, 3);
    EXPECT_FALSE(w.VirtualDrawTree_DefragQX18->topLevelItem(c)->text(4).isEmpty()) << "the finished run is the last run";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  }
  for (int i = 0; i < 300 && CH::RunningCount() > 0; ++i)
    QThread::msleep(10);
  CH::setConsoleTool(QStringLiteral("defrag.exe"), {});
  CH::setConsoleTool(QStringLiteral("timeout.exe"), {});
}
