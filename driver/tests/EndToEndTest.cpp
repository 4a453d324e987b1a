// The driver host as a program: started, watched through its socket, fed by real processes.
#include "driver/tests/DeviceClient.h"
#include "driver/tests/DriverFixture.h"

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace drvtest;
namespace fs = std::filesystem;

namespace {

// Looks the program up on PATH and returns its pid, or -1 when it could not be started. The argv
// pointers refer to the strings in args, which need to live only until the call returns. The
// caller has to reap the child.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  return pid;
}

// Runs the real host program in a folder of its own for each test; the parameter is the value
// given to --source.
class HostProgram : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the string has to be writable and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "kinetra-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    socket_ = dir_ + "/.trevanto/Kinetra2PM.sock";
    host_ = spawn({KINETRA32_PATH, "--socket", socket_, "--source", GetParam()});
    ASSERT_GT(host_, 0);
  }

  void TearDown() override {
    // A test that has already reaped the host sets host_ to -1, so no signal goes to a pid the
    // system may have given to another process.
    if (host_ > 0) {
      ::kill(host_, SIGTERM);
      int status = 0;
      ::waitpid(host_, &status, 0);
      // WIFEXITED is false for a process killed by a signal, so this requires the host to catch
      // SIGTERM and exit with 0 by itself.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host status " << status;
      EXPECT_FALSE(fs::exists(socket_)) << "socket left behind";
    }
    std::error_code ec;
    // The error_code form doesn't throw, which matters because one of the tests has removed the
    // folder before this runs.
    fs::remove_all(dir_, ec);
  }

  std::string dir_;
  std::string socket_;
  pid_t host_ = -1;
};

TEST_P(HostProgram, ReportsSleepProcessesInOrder) {
  DeviceClient client;
  std::uint32_t opened = 1;
  ASSERT_TRUE(client.openWhenReady(socket_, &opened)) << "host did not listen";
  ASSERT_EQ(opened, 0u);
  ASSERT_EQ(client.control(IOCTL_PM_START).status, 0u);
  // Watches the test process itself. It outlives the whole exchange, so the watch cannot end
  // midway and stop the creations from being queued.
  const std::uint32_t self = static_cast<std::uint32_t>(getpid());
  ASSERT_EQ(client.control(IOCTL_PM_SET_WATCHED_PID, &self, sizeof self).status, 0u);

  // Each child lives until its start has been reported and the next starts only once its end has
  // been: whatever the source (events or a poller) and the machine's load, the order is one the
  // host can promise.
  std::vector<std::uint32_t> children;
  std::vector<PM_EVENT> mine;
  // One limit shared by all the waits below, not 60 seconds for each of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Reads events until the wanted one appears. Events of unrelated processes on the machine are
  // dropped, but those of the children go into mine, the wanted one included, so the final
  // comparison also catches a duplicate or an event out of turn.
  auto waitFor = [&](const PM_EVENT& wanted) {
    while (std::chrono::steady_clock::now() < deadline) {
      std::uint32_t status = 1;
      const PM_EVENT e = client.getEvent(&status);
      if (status != 0u) return false;
      if (e.ProcessId == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // nothing queued yet: ask again
        continue;
      }
      for (std::uint32_t pid : children)
        if (e.ProcessId == pid) mine.push_back(e);
      if (e == wanted) return true;
    }
    return false;
  };
  for (int i = 0; i < 3; ++i) {
    // 600 seconds is far beyond the 60-second limit, so the child ends only when it is killed
    // below.
    const pid_t child = spawn({"sleep", "600"});
    ASSERT_GT(child, 0);
    const auto pid = static_cast<std::uint32_t>(child);
    children.push_back(pid);
    // The result is kept, not asserted at once, so that a failure leaves no sleep process running.
    // Reaping is also part of the test: an unreaped child keeps its /proc entry, and a poller
    // would not see it end.
    const bool started = waitFor(Created(pid));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started) << "no start reported for " << pid;
    ASSERT_TRUE(waitFor(Ended(pid))) << "no end reported for " << pid;
  }
  EXPECT_EQ(mine, (std::vector<PM_EVENT>{Created(children[0]), Ended(children[0]), Created(children[1]),
                                         Ended(children[1]), Created(children[2]), Ended(children[2])}));

  ASSERT_EQ(client.control(IOCTL_PM_STOP).status, 0u);
  const pid_t late = spawn({"sleep", "0.05"});
  ::waitpid(late, nullptr, 0);
  // Gives the host time to report the late process wrongly before the list is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.getEvent(), (PM_EVENT{0, 0})) << "stopped: nothing queued";
}

TEST_P(HostProgram, EndsWhenItsMachineFolderGoesAway) {
  {
    DeviceClient client;
    std::uint32_t opened = 1;
    ASSERT_TRUE(client.openWhenReady(socket_, &opened)) << "host did not listen";
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
  int status = 0;
  pid_t ended = 0;
  // Up to 200 looks 50 ms apart, about 10 seconds. WNOHANG makes waitpid return 0 while the host
  // is still running.
  for (int i = 0; i < 200 && ended == 0; ++i) {
    ended = ::waitpid(host_, &status, WNOHANG);
    if (ended == 0) ::usleep(50 * 1000);
  }
  if (ended != host_) ADD_FAILURE() << "the host outlived its machine folder";
  else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host status " << status;
    // The host has been reaped here, so TearDown must neither signal nor wait for it.
    host_ = -1;
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, HostProgram, ::testing::Values("auto", "poll"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
