// A Windows program started through Wine that hands its work to a program of its own and ends,
// as uninstallers do, against Debian's wine.
#include "platform/Machine.h"
#include "platform/ProcessRunner.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/WarningLines.h"
#include "tests/testkit/WineProgram.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Started bare it starts itself as "wizard" and ends; the wizard waits for that end, says it is
// open and stays until told to close.
const QByteArray kHandOffSource = R"(
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "wizard") == 0) {
    HANDLE starter = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)strtoul(argv[2], NULL, 10));
    if (starter) {
      WaitForSingleObject(starter, INFINITE);
      CloseHandle(starter);
    }
    HANDLE open = CreateFileA("C:\\handoff\\open", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (open == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(open);
    while (GetFileAttributesA("C:\\handoff\\close") == INVALID_FILE_ATTRIBUTES) Sleep(20);
    return 0;
  }
  char self[MAX_PATH], line[MAX_PATH + 32];
  if (!GetModuleFileNameA(NULL, self, MAX_PATH)) return 2;
  snprintf(line, sizeof line, "\"%s\" wizard %lu", self, (unsigned long)GetCurrentProcessId());
  STARTUPINFOA si;
  PROCESS_INFORMATION pi;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 2;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
)";

// The program ends at once, yet its wizard, open only once it has ended, keeps Wine's server
// running: the run waits for the server's end, and the caller's callback keeps being called all
// the while (the wizard is seen open from there and is closed from there). Afterwards no server runs on the prefix, and nothing
// warns of a process destroyed while it ran.
TEST(WineHandOffRealPrefix, TheWaitLastsUntilWineEndsAndCallsBackMeanwhile) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  QString why;
  const QString program = testkit::BuildWindowsProgram(prefix, u"handoff"_s, kHandOffSource, {}, &why);
  ASSERT_FALSE(program.isEmpty()) << why.toStdString();
  const auto machine = prefix.open();
  const QString opened = prefix.prefix() + u"/drive_c/handoff/open"_s;
  const QString closing = prefix.prefix() + u"/drive_c/handoff/close"_s;
  QFile::remove(opened);
  QFile::remove(closing);

  testkit::WarningLines warnings;
  int callsWhileOpen = 0;
  platform::RunOptions options;
  options.pollMs = 20;
  options.whileWaiting = [&] {
    if (!QFileInfo::exists(opened))
      return;
    ++callsWhileOpen;
    QFile close(closing);
    if (!close.exists() && close.open(QIODevice::WriteOnly))
      close.close();
  };
  const platform::RunResult result = platform::ProcessRunner::run(u'"' + program + u'"', u"C:\\handoff"_s, options);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(callsWhileOpen, 1) << "the wait ended before the wizard opened";
  EXPECT_TRUE(QFileInfo::exists(closing));
  EXPECT_FALSE(platform::Machine::wineServerRunning(prefix.prefix()));
  EXPECT_TRUE(warnings.with(u"Destroyed while process"_s).isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

} // namespace
