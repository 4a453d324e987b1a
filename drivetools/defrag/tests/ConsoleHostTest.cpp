// Hidden consoles of the layer: the screen buffer as another program reads it, the batch
// interpreter, and stopping a program by CTRL+C or termination.
#include "platform/ConsoleHost.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace CH = platform::ConsoleHost;

namespace {

// Attaches to the console of pid, copies the rows from the top to the cursor and detaches again.
// Rows come back trimmed and joined by line feeds. When the console cannot be attached, the
// placeholder text is returned and cursorY is left untouched, so polling loops simply see no
// match.
QString screenText(win::DWORD pid, int* cursorY = nullptr) {
  if (!CH::AttachConsole(pid))
    return QStringLiteral("<no attach>");
  const auto out = CH::GetStdHandle(CH::STD_OUTPUT_HANDLE);
  CH::ConsoleScreenBufferInfo info;
  CH::GetConsoleScreenBufferInfo(out, &info);
  // The console hands out its cells as one run without line breaks; the loop below cuts it into
  // rows of sizeX characters.
  QString text(info.sizeX * (info.cursorY + 1), u' ');
  win::DWORD read = 0;
  CH::ReadConsoleOutputCharacterW(out, text.data(), win::DWORD(text.size()), 0, 0, &read);
  // Only one console can be attached at a time, so staying attached would make the next call fail.
  CH::FreeConsole();
  if (cursorY)
    *cursorY = info.cursorY;
  QStringList rows;
  for (int r = 0; r <= info.cursorY; ++r)
    rows << text.mid(r * info.sizeX, info.sizeX).trimmed();
  return rows.join(u'\n');
}

// Waits for the process and then up to 4 seconds more (400 times 10 ms) for the host's running
// count to reach 0. A failed ASSERT leaves only this helper, not the calling test.
void waitEnded(const CH::ProcessInformation& pi) {
  ASSERT_EQ(CH::WaitForSingleObject(pi.hProcess, 20000), CH::WAIT_OBJECT_0);
  for (int i = 0; i < 400 && CH::RunningCount() > 0; ++i)
    QThread::msleep(10);
}

} // namespace

TEST(ScreenBuffer, RewrittenRowWrapAndScroll) {
  CH::ScreenBuffer b(10, 3);
  // A carriage return goes back to column 0 without clearing the row: " 40%" replaces " 10%" and
  // the old " ..." stays.
  b.write(QStringLiteral("\r 10% ...\r 40%"));
  EXPECT_EQ(b.read(0, 0, 10), QStringLiteral(" 40% ...  "));
  EXPECT_EQ(b.cursorY(), 0);
  b.write(QStringLiteral("\r\n0123456789AB"));  // wraps past column 10
  EXPECT_EQ(b.read(0, 1, 10), QStringLiteral("0123456789"));
  EXPECT_EQ(b.read(0, 2, 2), QStringLiteral("AB"));
  // The cursor is already on the last row, so the line feed scrolls the rows up and the cursor
  // stays at row 2.
  b.write(QStringLiteral("\r\nrow4"));
  // Three rows: the oldest scrolled away.
  EXPECT_EQ(b.read(0, 0, 10), QStringLiteral("0123456789"));
  EXPECT_EQ(b.read(0, 2, 10).trimmed(), QStringLiteral("row4"));
  EXPECT_EQ(b.cursorY(), 2);
}

class ConsoleHostTest : public ::testing::Test {
protected:
  void TearDown() override {
    CH::setConsoleTool(QStringLiteral("defrag.exe"), {});
  }
  QString batch(const QString& text) {
    m.writeFile(QStringLiteral("C:\\job.bat"), text.toLatin1());
    return QStringLiteral("C:\\job.bat");
  }
  testkit::TestMachine m;
};

TEST_F(ConsoleHostTest, BatchEchoesTheToolsExitCodeAndEnds) {
  // The tool gets its arguments without the program name, and the 7 it returns is what
  // %ERRORLEVEL% expands to in the batch.
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList& args, CH::ConsoleIo& io) {
    io.write(QStringLiteral("args=") + args.join(u',') + QStringLiteral("\r\n"));
    return 7;
  });
  CH::ProcessInformation pi;
  win::DWORD error = 0;
  // The timeout at the end holds the console open for 2 seconds after the marker, so that the
  // polling below can still read it. The pause prints its prompt but does not wait for a key.
  ASSERT_TRUE(CH::CreateProcessInNewConsole(
      batch(QStringLiteral("@echo off\r\nrem job\r\ndefrag.exe D: /A /H\r\necho ErrorLevel %ERRORLEVEL%\r\npause\r\n"
                           "echo ***END***\r\ntimeout 2 /nobreak\r\n")),
      QStringLiteral("C:\\"), &pi, &error));
  QString text;
  for (int i = 0; i < 200 && !text.contains(QStringLiteral("***END***")); ++i) {
    QThread::msleep(10);
    text = screenText(pi.dwProcessId);
  }
  // Only the first four rows are compared, as timeout may write below them.
  EXPECT_EQ(text.section(u'\n', 0, 3), QStringLiteral("args=D:,/A,/H\nErrorLevel 7\nPress any key to continue . . .\n***END***"))
      << text.toStdString();
  // An id no host process can have.
  QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
  pidMax.open(QIODevice::ReadOnly);
  EXPECT_GT(qint64(pi.dwProcessId), pidMax.readAll().trimmed().toLongLong());
  waitEnded(pi);
  win::DWORD code = 0;
  ASSERT_TRUE(CH::GetExitCodeProcess(pi.hProcess, &code));
  // The console is gone with its process: attach fails.
  EXPECT_FALSE(CH::AttachConsole(pi.dwProcessId));
  CH::CloseHandle(pi.hProcess);
  CH::CloseHandle(pi.hThread);
}

TEST_F(ConsoleHostTest, ScreenIsReadWhileRunningAndCtrlCStopsAtTheNextStep) {
  // Atomic because the tool runs on a thread of the console host while the test reads the flag.
  std::atomic<bool> sawStop{false};
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [&](const QStringList&, CH::ConsoleIo& io) {
    for (int p = 0; p <= 100; p += 10) {
      io.write(QStringLiteral("\r\tDefragmentation: %1% complete...").arg(p));
      // Each step lasts about 500 ms, so a run left alone takes some 5.5 seconds, while a stop
      // request is noticed within about 10 ms.
      for (int i = 0; i < 50; ++i) {
        if (io.stopRequested()) {
          sawStop = true;
          return 1;
        }
        QThread::msleep(10);
      }
    }
    return 0;
  });
  CH::ProcessInformation pi;
  win::DWORD error = 0;
  ASSERT_TRUE(CH::CreateProcessInNewConsole(
      batch(QStringLiteral("echo start\r\ndefrag.exe D: /U\r\necho ErrorLevel %ERRORLEVEL%\r\n")),
      QStringLiteral("C:\\"), &pi, &error));
  // Read while it runs, until the tool has moved past its first steps (a loaded machine is slow
  // to start it).
  int cursorY = -1;
  QString text;
  const QRegularExpression later(QStringLiteral("Defragmentation: [2-9]0% complete\\.\\.\\."));
  for (int i = 0; i < 400 && !text.contains(later); ++i) {
    QThread::msleep(20);
    text = screenText(pi.dwProcessId, &cursorY);
  }
  EXPECT_TRUE(text.contains(later)) << text.toStdString();
  // Row 0 holds "start" and row 1 the progress: the commands themselves are not echoed and the
  // carriage return keeps the tool on its row.
  EXPECT_EQ(cursorY, 1) << text.toStdString();  // progress rewrites one row
  EXPECT_EQ(text.count(QStringLiteral("complete")), 1) << text.toStdString();

  // One attachment at a time.
  ASSERT_TRUE(CH::AttachConsole(pi.dwProcessId));
  EXPECT_FALSE(CH::AttachConsole(pi.dwProcessId));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ACCESS_DENIED));
  // The event reaches a console the caller shares, so it has to be sent between AttachConsole and
  // FreeConsole.
  ASSERT_TRUE(CH::GenerateConsoleCtrlEvent(CH::CTRL_C_EVENT, pi.dwProcessId));
  CH::FreeConsole();
  waitEnded(pi);
  EXPECT_TRUE(sawStop);
  CH::CloseHandle(pi.hProcess);
  CH::CloseHandle(pi.hThread);
}

TEST_F(ConsoleHostTest, TerminateEndsTimeoutAndMissingBatchFails) {
  CH::ProcessInformation pi;
  win::DWORD error = 0;
  ASSERT_TRUE(CH::CreateProcessInNewConsole(batch(QStringLiteral("timeout 30 /nobreak\r\n")),
                                            QStringLiteral("C:\\"), &pi, &error));
  // Still running after 100 ms, so what ends it is the termination. waitEnded allows 20 seconds,
  // less than the 30 the timeout would take by itself.
  EXPECT_EQ(CH::WaitForSingleObject(pi.hProcess, 100), CH::WAIT_TIMEOUT);
  ASSERT_TRUE(CH::TerminateProcess(pi.hProcess, 0));
  waitEnded(pi);
  EXPECT_EQ(CH::RunningCount(), 0);
  CH::CloseHandle(pi.hProcess);
  CH::CloseHandle(pi.hThread);

  EXPECT_FALSE(CH::CreateProcessInNewConsole(QStringLiteral("C:\\missing.bat"), QStringLiteral("C:\\"), &pi, &error));
  // The reason comes back through the error argument.
  EXPECT_EQ(error, win::DWORD(win::ERROR_FILE_NOT_FOUND));
}
