#include "tests/testkit/LeftoverProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace leftover {

// A test process that crashes, or is told to stop, takes the children it started with it: the
// end of the run, where the rest are ended, never comes.
TEST(LeftoverProcesses, ACrashingTestEndsTheChildrenItStarted) {
  for (const int sig : {SIGSEGV, SIGABRT, SIGTERM}) {
    SCOPED_TRACE(sig);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
      ::close(pipeFds[0]);
      ::signal(sig, SIG_DFL);  // as a test process starts, before the test main's set-up
      testkit::EndChildrenOnCrash();
      const pid_t sleeper = ::fork();
      if (sleeper == 0) {
        ::execlp("sleep", "sleep", "infinity", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      (void)!::write(pipeFds[1], &sleeper, sizeof sleeper);
      ::close(pipeFds[1]);
      ::raise(sig);
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t sleeper = 0;
    ASSERT_EQ(::read(pipeFds[0], &sleeper, sizeof sleeper), ssize_t(sizeof sleeper));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The test main adopts orphans, so the ended sleeper comes to this process to be reaped. The
    // ceiling only stops a sleeper that was left running (then ended here, and the test fails).
    pid_t reaped = 0;
    for (int tries = 0; tries < 6000 && reaped == 0; ++tries) {
      reaped = ::waitpid(sleeper, &status, WNOHANG);
      if (reaped == 0)
        ::usleep(10000);
    }
    if (reaped == 0) {
      ::kill(sleeper, SIGKILL);
      ::waitpid(sleeper, nullptr, 0);
    }
    ASSERT_EQ(reaped, sleeper) << "the crashed test left its child running";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
}

} // namespace leftover
