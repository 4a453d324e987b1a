#include "platform/HostProcess.h"

#include "tests/testkit/PipeGate.h"
#include "tests/testkit/WarningLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Waits for the program to write Text; false when it ended first or never did.
bool waitForText(platform::HostProcess& p, const QByteArray& text) {
  QByteArray out;
  for (int i = 0; i < 400 && !out.contains(text); ++i) {
    if (p.waitForEnd(50))
      return QByteArray(out + p.readAll()).contains(text);
    out += p.readAll();
  }
  return out.contains(text);
}

bool gone(qint64 pid) { return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH; }

// A program still running when its object goes is ended with it, whether it ends on request or
// ignores the request and has to be killed: it is reaped (not even a zombie is left), and nothing
// warns of a process destroyed while it ran.
TEST(HostProcess, EndsAndReapsWhatStillRunsWhenItsObjectGoes) {
  const struct {
    const char* what;
    QString script;
  } cases[] = {
      {"ends on request", u"echo ready; read line"_s},
      {"ignores the request", u"trap '' TERM; echo ready; read line"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WarningLines warnings;
    qint64 pid = 0;
    {
      platform::HostProcess p;
      p.setProgram(u"/bin/sh"_s, {u"-c"_s, c.script});
      ASSERT_TRUE(p.start());
      pid = p.processId();
      ASSERT_TRUE(waitForText(p, "ready"));
      EXPECT_FALSE(p.waitForEnd(20));  // a limit that passes gives up waiting, nothing more
      EXPECT_TRUE(p.running());
    }
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(warnings.with(u"Destroyed while process"_s).isEmpty()) << warnings.lines().join(u'\n').toStdString();
  }
}

// The wait calls its caller back while the program runs, and returns once it ended with its
// exit code and output.
TEST(HostProcess, WaitCallsBackUntilTheProgramEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const testkit::PipeGate gate(dir.filePath(u"gate"_s));
  ASSERT_TRUE(gate.made());
  platform::HostProcess p;
  p.setProgram(u"/bin/sh"_s, {u"-c"_s, u"read line < '"_s + gate.path() + u"'; echo \"got $line\"; exit 7"_s});
  ASSERT_TRUE(p.start());
  int calls = 0;
  bool released = false;
  // Let through once it waits at the gate.
  EXPECT_TRUE(p.waitForEnd(-1, [&] {
    ++calls;
    released = released || gate.release("open\n");
  }, 5));
  EXPECT_TRUE(released);
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(p.running());
  EXPECT_FALSE(p.crashed());
  EXPECT_EQ(p.exitCode(), 7);
  EXPECT_EQ(p.readAll(), QByteArray("got open\n"));
}

} // namespace
