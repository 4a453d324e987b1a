// The defrag job engine: batch files, reading the job's console, job ends and stops, the
// drive list's figures and texts.
#include "drivetools/defrag/nogui_Defrag.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "foundation/StepOutcome.h"
#include "platform/ConsoleHost.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace CH = platform::ConsoleHost;
namespace PM = ProjectMessages;

// Low priority drops /H, the switch for normal priority, from the runs that change the drive,
// while both analyses keep it. Only the short analysis goes without /V, so the other actions print
// the detailed report.
TEST(DefragBatch, SwitchesPerActionAndPriority) {
  struct Case {
    TDefragAction action;
    bool low;
    const char* first;
  } cases[] = {
      {TDefragAction::Defrag_Analyse, false, "defrag.exe D: /A /H /U"},
      {TDefragAction::Defrag_Analyse, true, "defrag.exe D: /A /H /U"},  // low priority leaves analyses alone
      {TDefragAction::Defrag_AnalyseFULL, true, "defrag.exe D: /A /H /U /V"},
      {TDefragAction::Defrag_Defrag, false, "defrag.exe D: /H /U /V"},
      {TDefragAction::Defrag_Defrag, true, "defrag.exe D: /U /V"},
      {TDefragAction::Defrag_DefragFreeSpace, false, "defrag.exe D: /X /H /U /V"},
      {TDefragAction::Defrag_DefragFreeSpace, true, "defrag.exe D: /X /U /V"},
      {TDefragAction::Defrag_Retrim, false, "defrag.exe D: /L /H /U /V"},
      {TDefragAction::Defrag_Retrim, true, "defrag.exe D: /L /U /V"},
  };
  for (const Case& c : cases) {
    const QStringList lines = TDefrag::BatchLines(QStringLiteral("D"), c.action, c.low, false);
    EXPECT_EQ(lines.value(0), QLatin1String(c.first));
    // These four lines are the same for each action. The exit code is echoed directly after the
    // tool, before another command can change it. The timeout keeps the finished console on screen
    // for 2 seconds, about four polls at the default interval of 500 ms, so the end marker is not
    // missed.
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("echo ErrorLevel %ERRORLEVEL%"),
                                         QStringLiteral("echo ***VNTDEFRAG DONE***"),
                                         QStringLiteral("echo ***VNTDEFRAG DONE***"),
                                         QStringLiteral("timeout 2 /nobreak")}));
  }
  // Debug mode puts the pause at index 2, after the exit code and ahead of the end markers, where
  // the first marker stands otherwise.
  EXPECT_EQ(TDefrag::BatchLines(QStringLiteral("D"), TDefragAction::Defrag_Analyse, false, true).value(2),
            QStringLiteral("pause"));
}

namespace {
QStringList fullReport(int linesAfterMarker, const QString& figure = QStringLiteral("12%")) {
  QStringList l{QStringLiteral("Invoking analysis on (D:)..."), QString(), QStringLiteral("Post Defragmentation Report:")};
  QStringList r;
  for (int i = 0; i < linesAfterMarker; ++i)
    r << QStringLiteral("Line %1 = v%1").arg(i);
  // Index 8 exists only from nine lines upward.
  if (linesAfterMarker > 8)
    r[8] = QStringLiteral("Total fragmented space = ") + figure;
  return l + r;
}
} // namespace

// Each case is one reading of the whole screen. A figure of -1 means that none was read:
// percentages count only after the report marker, the first one wins, and text such as "n/a%" is
// passed over. The exit code decides about the error: "ErrorLevel 0" leaves it unset, "ErrorLevel
// 1" sets it and keeps the tool's last line before that one, not the markers that follow.
TEST(DefragConsole, FigureReportProgressMarkerAndExitCode) {
  struct Case {
    const char* name;
    QStringList lines;
    int figure;
    bool done;
    QString progress;
    bool error;
    QString lastError;
  } cases[] = {
      {"no marker: a percentage is only progress",
       {QStringLiteral("Analysis: 40% complete..."), QStringLiteral("x = 5%")}, -1, false, QStringLiteral("Analysis: 40%"), false, {}},
      {"figure after marker",
       fullReport(31), 12, false, {}, false, {}},
      {"first figure wins",
       fullReport(31) << QStringLiteral("Other = 50%"), 12, false, {}, false, {}},
      {"not a number",
       fullReport(31, QStringLiteral("n/a%")), -1, false, {}, false, {}},
      {"end marker clears progress",
       {QStringLiteral("Defragmentation: 99% complete..."), QStringLiteral("ErrorLevel 0"), QStringLiteral("***VNTDEFRAG DONE***")},
       -1, true, {}, false, {}},
      {"a failing tool is an error with its last line",
       {QStringLiteral("Invoking defragmentation on (D:)..."), QStringLiteral("The file system of D: (ext2) is not supported."),
        QStringLiteral("ErrorLevel 1"), QStringLiteral("***VNTDEFRAG DONE***"), QStringLiteral("***VNTDEFRAG DONE***")},
       -1, true, {}, true, QStringLiteral("The file system of D: (ext2) is not supported.")},
  };
  for (const Case& c : cases) {
    // A fresh node per case, because the parser updates the node in place and would carry results
    // over.
    TTreeData_DEFRAG node;
    TAnalyseFULL full;
    TDefrag::ParseConsoleLines(c.lines, node, &full);
    EXPECT_EQ(node.FragmentationPercentage, c.figure) << c.name;
    EXPECT_EQ(node.CurrentAction_DONESTRING_Found, c.done) << c.name;
    EXPECT_EQ(node.CurrentActionProgressString, c.progress) << c.name;
    EXPECT_EQ(node.Error, c.error) << c.name;
    EXPECT_EQ(node.Error_LastError, c.lastError) << c.name;
  }
}

TEST(DefragConsole, FullAnalysisNeedsThirtyOneReportLines) {
  TTreeData_DEFRAG node;
  TAnalyseFULL full;
  full.AnalyseFULL_Volume_Size = QStringLiteral("old");
  TDefrag::ParseConsoleLines(fullReport(30), node, &full);
  EXPECT_EQ(full.AnalyseFULL_Volume_Size, QStringLiteral("old"));
  TDefrag::ParseConsoleLines(fullReport(31), node, &full);
  EXPECT_EQ(full.AnalyseFULL_Volume_Size, QStringLiteral("v2"));
  EXPECT_EQ(full.AnalyseFULL_ClusterSize, QStringLiteral("v3"));
  EXPECT_EQ(full.AnalyseFULL_Volume_Used, QStringLiteral("v4"));
  EXPECT_EQ(full.AnalyseFULL_Volume_Free, QStringLiteral("v5"));
  EXPECT_EQ(full.AnalyseFULL_FreeSpace_Count, QStringLiteral("v24"));
  EXPECT_EQ(full.AnalyseFULL_FreeSpace_Largest, QStringLiteral("v26"));
  EXPECT_EQ(full.AnalyseFULL_MFT_Size, QStringLiteral("v29"));
  EXPECT_EQ(full.AnalyseFULL_MFT_Count, QStringLiteral("v30"));
}

// The node gathers states as the test goes on, and each one added outranks those before it:
// stopping comes before a running action, that before an error, and an error before the
// fragmentation figure.
TEST(DefragTexts, StatusAndColumns) {
  TDefrag d;
  TTreeData_DEFRAG n;
  n.FragmentationPercentage = 12;
  // A copy, since replace changes the string it is called on.
  QString expected = PM::MESSAGE_DEFRAG_STATUS_NO_EMPFEHLUNG;
  EXPECT_EQ(d.StatusText(n), expected.replace(QStringLiteral("%1"), QStringLiteral("12%")));
  // 15 is the default of Option_DefragEmpfehlung_Percent: the recommendation starts at the limit
  // itself, not above it.
  n.FragmentationPercentage = 15;
  expected = PM::MESSAGE_DEFRAG_STATUS_EMPFEHLUNG;
  EXPECT_EQ(d.StatusText(n), expected.replace(QStringLiteral("%1"), QStringLiteral("15%")));
  n.Error = true;
  n.Error_LastError = QStringLiteral("why");
  EXPECT_EQ(d.StatusText(n), PM::MESSAGE_DEFRAG_STATUS_ERROR + QStringLiteral(" (why)"));
  n.CurrentAction = TDefragAction::Defrag_Retrim;
  EXPECT_EQ(d.StatusText(n), PM::MESSAGE_DEFRAG_STATUS_RETRIM);
  n.StoppingNow = true;
  EXPECT_EQ(d.StatusText(n), PM::MESSAGE_DEFRAG_STATUS_STOPPING);

  // 500 of 1024 MB is 48.8 percent, rounded to 49.
  EXPECT_EQ(TDefrag::FreeText(500LL << 20, 1LL << 30), QStringLiteral("500 MB (49%)"));
  // A full drive says so; a drive without figures stays blank.
  EXPECT_EQ(TDefrag::FreeText(0, 1LL << 30), QStringLiteral("0 ") + PM::MESSAGE_BYTES + QStringLiteral(" (0%)"));
  EXPECT_EQ(TDefrag::FreeText(-1, 1LL << 30), QString());
  // 270553174016 / 2^30 = 251.97, shown as 252.
  EXPECT_EQ(TDefrag::SizeText(270553174016LL), QStringLiteral("252 GB"));
  EXPECT_EQ(TDefrag::MediaText(4), QStringLiteral("SSD"));
  EXPECT_EQ(TDefrag::MediaText(-1), QStringLiteral("HDD"));
}

// Runs real jobs of the engine on the console layer's batch interpreter, with scripted programs in
// place of the Windows tools. Time for the job timeouts comes from tick and moves only when a test
// adds to it, so no timeout can fire by itself on a slow machine.
class DefragJobs : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(m.hostPath(QStringLiteral("C:\\jobs")));
    TDefrag::setBatchFolderForTests(QStringLiteral("C:\\jobs"));
    TDefrag::setTickSourceForTests([this] { return tick.load(); });
    d.Drives.append(TTreeData_DEFRAG{});
    d.Drives[0].DriveChar = QStringLiteral("D");
    d.Selected = {0};
  }
  void TearDown() override {
    // Jobs are stopped and their consoles have ended before the tool, folder and clock are reset,
    // since a running job depends on them. The clock function holds a pointer to this fixture and
    // must be taken out before the fixture is destroyed.
    d.Stop_all();
    waitUntil([] { return CH::RunningCount() == 0; });
    CH::setConsoleTool(QStringLiteral("defrag.exe"), {});
    TDefrag::setBatchFolderForTests({});
    TDefrag::setTickSourceForTests({});
  }
  // Waits until Done says so, asking again and again: for what the console tool's thread does,
  // however long a loaded machine takes. The bound is only for a run that never gets there.
  static bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > 120000)
        return false;
      QThread::msleep(10);
    }
    return true;
  }
  // Polls like the window's timer until the drive is idle.
  bool pollUntilIdle() {
    return waitUntil([this] {
      // Reading the console and finishing the job both happen inside this call, so a drive would
      // stay busy for as long as nobody polls it.
      d.Update_CurrentJob(d.Drives[0]);
      return d.Drives[0].CurrentAction == TDefragAction::Defrag_Nothing;
    });
  }
  // Members are destroyed in reverse order, so the engine goes while the test machine still
  // exists.
  testkit::TestMachine m;
  TDefrag d;
  std::atomic<qint64> tick{100000};
};

TEST_F(DefragJobs, DefragRunsToItsEndAndMarksTheDriveDone) {
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    for (int p = 0; p <= 100; p += 50) {
      io.write(QStringLiteral("\r\tDefragmentation: %1% complete...").arg(p));
      QThread::msleep(100);
    }
    // The leading line breaks end the progress row, so the report marker gets a row of its own.
    // The 3% after it is the figure expected below.
    io.write(QStringLiteral("\r\n\r\nPost Defragmentation Report:\r\n\r\n\t\tTotal fragmented space = 3%\r\n"));
    return 0;
  });
  int mapUpdates = 0;
  d.OnUpdateClusterMap = [&] { ++mapUpdates; };
  ASSERT_TRUE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Defrag));
  // Refused because the drive already has an action; the running job goes on undisturbed, as the
  // results below show.
  EXPECT_FALSE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Analyse));  // one job per drive
  const QString bat = m.hostPath(QStringLiteral("C:\\jobs\\temp_VNTDEFRAG_D.bat"));
  EXPECT_TRUE(QFile::exists(bat));
  ASSERT_TRUE(pollUntilIdle());
  EXPECT_TRUE(d.Drives[0].Defrag_Done);
  EXPECT_FALSE(d.Drives[0].Error);
  EXPECT_EQ(d.Drives[0].FragmentationPercentage, 3);
  // Once for the whole job, however many polls it took to see the end.
  EXPECT_EQ(mapUpdates, 1);
  EXPECT_FALSE(QFile::exists(bat));
}

// After a run the list shows the drive's space as it is now, not as it was before the run.
TEST_F(DefragJobs, AFinishedRunReadsTheDrivesSpaceAgain) {
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    io.write(QStringLiteral("\r\n\r\nPost Defragmentation Report:\r\n\r\n\t\tTotal fragmented space = 0%\r\n"));
    return 0;
  });
  TTreeData_DEFRAG& c = d.Drives[0];
  // The test machine has a drive C: whose space can be read, but no D:, so the node is switched
  // over.
  c.DriveChar = QStringLiteral("C");
  c.Size = 1;
  c.Free = 1;  // what an earlier reading said
  ASSERT_TRUE(d.StartJob(c, TDefragAction::Defrag_Defrag));
  ASSERT_TRUE(pollUntilIdle());
  TTreeData_DEFRAG now;
  now.DriveChar = QStringLiteral("C");
  ASSERT_TRUE(TDefrag::ReadSpace(now));
  // The size must match exactly, while the free space may differ between the two readings and only
  // has to have moved away from the planted 1.
  EXPECT_EQ(c.Size, now.Size);
  EXPECT_GT(c.Free, 1);
}

TEST_F(DefragJobs, FailingToolIsAnErrorNotADefragmentation) {
  // No tool is scripted here, so the console layer's own defrag.exe answers, and its exit code and
  // message make the error.
  ASSERT_TRUE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Defrag));  // no drive D: on this machine
  ASSERT_TRUE(pollUntilIdle());
  EXPECT_FALSE(d.Drives[0].Defrag_Done);
  EXPECT_TRUE(d.Drives[0].Error);
  EXPECT_EQ(d.Drives[0].Error_LastError, QStringLiteral("The volume D: was not found."));
}

// Covers both ways of stopping. Before the end marker the tool is still working and gets a CTRL+C
// so that it can end by itself; after the marker only the batch's closing timeout is left, and the
// console is terminated.
TEST_F(DefragJobs, StopSendsCtrlCOnlyBeforeTheEndMarker) {
  std::atomic<bool> stopped{false};
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [&](const QStringList&, CH::ConsoleIo& io) {
    io.write(QStringLiteral("Invoking defragmentation on (D:)...\r\n\r\n\tDefragmentation: 1% complete..."));
    for (int i = 0; i < 1000; ++i) {
      if (io.stopRequested()) {
        stopped = true;
        return 1;
      }
      QThread::msleep(10);
    }
    return 0;
  });
  ASSERT_TRUE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Defrag));
  // Waits until the progress has been read from the screen, so the stop surely meets a tool at
  // work.
  EXPECT_TRUE(waitUntil([this] {
    d.Update_CurrentJob(d.Drives[0]);
    return d.Drives[0].CurrentActionProgressString == QStringLiteral("Defragmentation: 1%");
  }));
  d.Stop_Selected();
  // Checked without waiting: by the time Stop_Selected returns, the tool has seen the request and
  // answered it.
  EXPECT_TRUE(stopped);
  EXPECT_EQ(d.Drives[0].CurrentAction, TDefragAction::Defrag_Nothing);
  EXPECT_FALSE(d.Drives[0].Defrag_Done);
  // The drive's line says the run was stopped, not what it said before the run.
  EXPECT_EQ(d.StatusText(d.Drives[0]), PM::MESSAGE_DEFRAG_STATUS_STOPPED);

  // With the marker seen, stopping only tidies up: the console gets no CTRL+C.
  std::atomic<int> ending{0};  // 1 CTRL+C, 2 terminated
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    io.write(QStringLiteral("done\r\n"));
    return 0;
  });
  // Takes the place of the batch's closing timeout. It holds the console open after the end marker
  // until it is stopped, and records which way that happened.
  CH::setConsoleTool(QStringLiteral("timeout.exe"), [&](const QStringList&, CH::ConsoleIo& io) {
    while (!io.stopRequested())
      QThread::msleep(5);
    ending = io.ctrlCReceived() ? 1 : 2;
    return 1;
  });
  ASSERT_TRUE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Analyse));
  ASSERT_TRUE(waitUntil([this] {
    // Read_Console only takes in the screen. Update_CurrentJob could also finish the job on seeing
    // the marker, which would leave nothing for StopJob to stop.
    d.Read_Console(d.Drives[0]);
    return d.Drives[0].CurrentAction_DONESTRING_Found;
  }));
  d.StopJob(d.Drives[0]);
  // Unlike above this needs a wait, as the tool's thread may notice the termination only after
  // StopJob has returned.
  EXPECT_TRUE(waitUntil([&] { return ending != 0; }));
  EXPECT_EQ(ending, 2);
  EXPECT_EQ(d.Drives[0].CurrentAction, TDefragAction::Defrag_Nothing);
  EXPECT_NE(d.StatusText(d.Drives[0]), PM::MESSAGE_DEFRAG_STATUS_STOPPED) << "a run that ended was not stopped";
  // TearDown puts back defrag.exe only, so this tool is reset here.
  CH::setConsoleTool(QStringLiteral("timeout.exe"), {});
}

// The tool prints nothing and ends only on request, so it is the engine that must stop it. From
// the start at tick 100000, a poll at 104999 leaves the job running and one at 105000 stops it:
// the limit of 5000 ms counts as reached when it is met exactly.
TEST_F(DefragJobs, RetrimWithoutProgressIsStoppedAfterFiveSeconds) {
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [&](const QStringList&, CH::ConsoleIo& io) {
    while (!io.stopRequested())
      QThread::msleep(10);
    return 1;
  });
  ASSERT_TRUE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Retrim));
  tick += 4999;
  d.Update_CurrentJob(d.Drives[0]);
  EXPECT_EQ(d.Drives[0].CurrentAction, TDefragAction::Defrag_Retrim);
  tick += 1;
  d.Update_CurrentJob(d.Drives[0]);
  EXPECT_EQ(d.Drives[0].CurrentAction, TDefragAction::Defrag_Nothing);
}

// A missing folder is made; one that cannot be made (a file in its way), or a batch file that
// cannot be written (a folder in its way), is the drive's error, in the interface's language
// (the built-in German here).
TEST_F(DefragJobs, UnwritableBatchFolderSetsTheDrivesError) {
  struct Case {
    const char* name;
    const char* folder;
    const char* blocker;  // a file, or a folder when it ends in a backslash
    QString shown;
  };
  const Case cases[] = {
      {"folder", "C:\\no\\such\\folder", "C:\\no",
       QStringLiteral("Der angegebene Pfad wurde nicht gefunden. C:\\no\\such\\folder")},
      {"batch file", "C:\\jobs", "C:\\jobs\\temp_VNTDEFRAG_D.bat\\",
       QStringLiteral("Das System kann nicht auf das angegebene Gerät schreiben. C:\\jobs\\temp_VNTDEFRAG_D.bat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString blocker = QString::fromLatin1(c.blocker);
    if (blocker.endsWith(u'\\')) {
      // Qt gets the path without its trailing backslash. The file put inside makes the folder
      // non-empty, so a plain removal of that name cannot clear it out of the way.
      ASSERT_TRUE(QDir().mkpath(m.hostPath(blocker.chopped(1))));
      m.writeFile(blocker + QStringLiteral("inside.txt"), "keeps the folder");
    } else {
      m.writeFile(blocker, "a file where a folder would go");
    }
    TDefrag::setBatchFolderForTests(QString::fromLatin1(c.folder));
    EXPECT_FALSE(d.StartJob(d.Drives[0], TDefragAction::Defrag_Analyse));
    EXPECT_TRUE(d.Drives[0].Error);
    // The text is the system's message followed by the path concerned. It differs between the
    // cases, so an error left on the node by the first cannot pass for the second's.
    EXPECT_EQ(d.Drives[0].Error_LastError, c.shown);
    // A failed start leaves the drive idle, so another job can be started on it.
    EXPECT_EQ(d.Drives[0].CurrentAction, TDefragAction::Defrag_Nothing);
  }
}

TEST_F(DefragJobs, LastRunTimeOfTheVolume) {
  // The registry key is named after the volume in this form, without the "\\?\" prefix or a
  // trailing backslash.
  d.Drives[0].DeviceID = QStringLiteral("Volume{0f0e0d0c-0b0a-0908-0706-050403020100}");
  win::HKEY key = 0;
  // Written to the 64-bit view, as a 32-bit program would otherwise be redirected to a different
  // branch.
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                                 QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\Statistics\\") + d.Drives[0].DeviceID, 0,
                                 win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr),
            win::ERROR_SUCCESS);
  // The eight words of a SYSTEMTIME: year, month, day of the week, day, hour, minute, second,
  // milliseconds. The 2 is therefore Tuesday and the 15 the day of the month. The 999 milliseconds
  // are dropped, since the time expected below ends at the full second.
  const win::WORD st[8] = {2026, 12, 2, 15, 1, 2, 3, 999};
  win::RegSetValueExW(key, QStringLiteral("LastRunTime"), win::REG_BINARY, reinterpret_cast<const win::BYTE*>(st), 16);
  win::RegCloseKey(key);
  d.Update_LastDateTimes();
  EXPECT_EQ(d.Drives[0].LastDefragDateTime, QDateTime(QDate(2026, 12, 15), QTime(1, 2, 3)));
}
