// The driver host's parts: command line, socket place, /proc polling and the device socket.
#include "driver/host/DeviceServer.h"
#include "driver/host/HostOptions.h"
#include "driver/host/ProcPoller.h"
#include "driver/host/ProcessConnector.h"
#include "driver/tests/DeviceClient.h"
#include "driver/tests/DriverFixture.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

using namespace drvtest;
namespace fs = std::filesystem;

namespace {

// Owns a new temporary folder and deletes it with everything in it. The path is empty when the
// folder could not be made.
class TempDir {
public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kinetra-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// ---- Command line ----

struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  bool ok;
  std::string socket;
  drvhost::SourceChoice source;
  int interval;
};

// Keeps test names readable in ctest listings.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class OptionsTable : public ::testing::TestWithParam<OptionsCase> {};

// For a row that should fail, only the result and a non-empty error text are checked; the other
// columns are not read.
TEST_P(OptionsTable, Parses) {
  const OptionsCase& c = GetParam();
  drvhost::HostOptions options;
  std::string error;
  ASSERT_EQ(drvhost::parseHostOptions(c.args, &options, &error), c.ok) << error;
  if (!c.ok) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(options.socketPath, c.socket);
  EXPECT_EQ(options.source, c.source);
  EXPECT_EQ(options.pollIntervalMs, c.interval);
}

using drvhost::SourceChoice;
// The first row fixes the defaults: no socket path, the Auto source and a 10 ms interval. The
// failing rows cover a missing value, an empty path, an unknown source, a zero interval and an
// unknown option.
INSTANTIATE_TEST_SUITE_P(
    Host, OptionsTable,
    ::testing::Values(OptionsCase{"None", {}, true, "", SourceChoice::Auto, 10},
                      OptionsCase{"All", {"--socket", "/x/s", "--source", "poll", "--poll-interval", "5"}, true,
                                  "/x/s", SourceChoice::Poll, 5},
                      OptionsCase{"Connector", {"--source", "connector"}, true, "", SourceChoice::Connector, 10},
                      OptionsCase{"MissingValue", {"--socket"}, false, "", SourceChoice::Auto, 0},
                      OptionsCase{"EmptySocket", {"--socket", ""}, false, "", SourceChoice::Auto, 0},
                      OptionsCase{"BadSource", {"--source", "magic"}, false, "", SourceChoice::Auto, 0},
                      OptionsCase{"BadInterval", {"--poll-interval", "0"}, false, "", SourceChoice::Auto, 0},
                      OptionsCase{"Unknown", {"--verbose"}, false, "", SourceChoice::Auto, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostSocketPath, FollowsTheMachine) {
  TempDir home;
  const std::string h = home.path();
  // WINEPREFIX wins over the home folder, and its trailing slash does not end up doubled in the
  // result.
  EXPECT_EQ(drvhost::defaultSocketPath({{"WINEPREFIX", "/m/pfx/"}, {"HOME", h}}), "/m/pfx/.trevanto/Kinetra2PM.sock");
  EXPECT_EQ(drvhost::defaultSocketPath({{"XDG_DATA_HOME", "/d"}, {"HOME", h}}),
            "/d/trevanto/machine/.trevanto/Kinetra2PM.sock");
  // A relative XDG_DATA_HOME is ignored, as if unset, and the place under the home folder is used.
  // These checks must run before ~/.wine is made below, because that folder changes the answer.
  EXPECT_EQ(drvhost::defaultSocketPath({{"XDG_DATA_HOME", "relative"}, {"HOME", h}}),
            h + "/.local/share/trevanto/machine/.trevanto/Kinetra2PM.sock");
  // A ~/.wine that holds a registry is the machine, as the platform layer decides.
  fs::create_directories(h + "/.wine");
  // With this file in place ~/.wine is chosen even though XDG_DATA_HOME is an absolute path, which
  // decided the result two checks earlier.
  std::ofstream(h + "/.wine/system.reg") << "WINE REGISTRY Version 2\n";
  EXPECT_EQ(drvhost::defaultSocketPath({{"XDG_DATA_HOME", "/d"}, {"HOME", h}}), h + "/.wine/.trevanto/Kinetra2PM.sock");
  // No home: no path at the root of the file system or below the working folder.
  EXPECT_EQ(drvhost::defaultSocketPath({}), "");
  EXPECT_EQ(drvhost::defaultSocketPath({{"HOME", ""}, {"XDG_DATA_HOME", "relative"}}), "");
  EXPECT_EQ(drvhost::defaultSocketPath({{"HOME", "relative"}}), "");
}

// ---- /proc polling over a folder laid out like /proc ----

class FakeProc : public ::testing::Test {
protected:
  // The defaulted comparison lets whole vectors of events be compared in one assertion.
  struct Event {
    std::uint32_t parent, pid;
    bool create;
    bool operator==(const Event&) const = default;
  };

  void addProcess(std::uint32_t pid, std::uint32_t parent, const std::string& command) {
    // Built aside and renamed into place, so the poller never sees a process without its stat.
    const std::string aside = root_.path() + "/new-" + std::to_string(pid);
    fs::create_directories(aside);
    // Follows the layout of /proc/<pid>/stat: pid, command in parentheses, state, parent pid. The
    // fields after the parent are filler.
    std::ofstream(aside + "/stat") << pid << " (" << command << ") S " << parent << " 1 1 0 -1\n";
    fs::rename(aside, root_.path() + "/" + std::to_string(pid));
  }
  void removeProcess(std::uint32_t pid) { fs::remove_all(root_.path() + "/" + std::to_string(pid)); }

  // count is the total since the poller started, not the number of new events. After 3 seconds it
  // returns whatever has arrived, so a missing event shows up as a failed comparison and not as a
  // hang.
  std::vector<Event> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(3), [&] { return events_.size() >= count; });
    return events_;
  }

  // The sink runs while the test waits in another thread, so the mutex guards events_. It captures
  // this, so the poller must not outlive the fixture.
  drvhost::ProcessEventSource::Sink sink() {
    return [this](std::uint32_t parent, std::uint32_t pid, bool create) {
      std::lock_guard lock(mutex_);
      events_.push_back({parent, pid, create});
      changed_.notify_all();
    };
  }

  TempDir root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

TEST_F(FakeProc, ReportsStartsAndEndsAfterTheBaseline) {
  // Exists before the poller starts and so belongs to the baseline: no start is reported for it,
  // which is why the first event expected below is for 200.
  addProcess(100, 1, "init");
  fs::create_directories(root_.path() + "/self");  // not a process
  drvhost::ProcPoller poller(2, root_.path());
  std::string error;
  ASSERT_TRUE(poller.start(sink(), &error)) << error;

  // The command contains a space and both parentheses, giving "200 (odd) name (x) S 100". Cutting
  // at the first closing parenthesis would misread the fields after it; the parent comes out as
  // 100 only when the last one is used.
  addProcess(200, 100, "odd) name (x");
  ASSERT_EQ(waitFor(1), (std::vector<Event>{{100, 200, true}}));
  // Once the folders are gone their stat files can't be read, so the parents in the end events
  // must come from what the poller remembered.
  removeProcess(100);
  removeProcess(200);
  const auto events = waitFor(3);
  poller.stop();
  ASSERT_EQ(events.size(), 3u);
  // The parent read at the start is kept for the end.
  EXPECT_EQ(events[1], (Event{1, 100, false}));
  EXPECT_EQ(events[2], (Event{100, 200, false}));
}

// The child lives until the poller has seen it start, so a slow look on a loaded machine
// cannot miss it.
TEST(ProcPoller, SeesARealChild) {
  std::mutex mutex;
  std::condition_variable changed;
  // Receives the events of every process on the machine that starts or ends meanwhile, so the
  // checks below pick out the child's.
  std::vector<std::pair<std::uint32_t, bool>> events;
  drvhost::ProcPoller poller(5);
  std::string error;
  ASSERT_TRUE(poller.start(
                  [&](std::uint32_t, std::uint32_t pid, bool create) {
                    std::lock_guard lock(mutex);
                    events.emplace_back(pid, create);
                    changed.notify_all();
                  },
                  &error))
      << error;
  // The pipe holds the child back: it blocks in read until the parent closes the write end.
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child has to close its own copy of the write end, or its read would never see the end of
    // the file.
    char c;
    ::close(release[1]);
    while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
    // _exit skips the exit handlers and buffered output inherited from the test program, which
    // would otherwise run or be written twice.
    _exit(0);
  }
  ::close(release[0]);
  ASSERT_GT(child, 0);
  // Reads events without locking, so the caller must hold the mutex; the wait predicates below run
  // with it held.
  auto mine = [&] {
    std::vector<bool> seen;
    for (const auto& [pid, create] : events)
      if (pid == static_cast<std::uint32_t>(child))
        seen.push_back(create);
    return seen;
  };
  {
    std::unique_lock lock(mutex);
    // The result of the wait is not checked. If no start was seen in 10 seconds the test goes on
    // to release and reap the child, and the last comparison reports the failure.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return !mine().empty(); });
  }
  ::close(release[1]);  // the child reads end-of-file and exits
  // Must come before the wait for the end event: an exited child keeps its /proc entry until it is
  // reaped, so the poller would go on seeing it.
  waitpid(child, nullptr, 0);
  std::vector<bool> seen;
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return mine().size() >= 2; });
    seen = mine();
  }
  poller.stop();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// ---- The kernel's process connector, fed datagrams as the kernel lays them out ----

// Appends one connector message holding Event to Datagram, as the kernel sends it: the event
// stands 36 bytes after the message start, off its timestamp's 8-byte alignment.
void appendProcEvent(std::vector<unsigned char>& datagram, const proc_event& event) {
  // Header, connector message and event together: 16 + 20 + 40 = 76 bytes with a 40-byte
  // proc_event. The header records this length, while the datagram grows by the aligned one, so
  // that a following message starts where NLMSG_NEXT looks for it.
  const std::size_t length = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event));
  const std::size_t at = datagram.size();
  datagram.resize(at + NLMSG_ALIGN(length));
  // The headers are filled in as locals and copied in as bytes, because their place inside the
  // datagram need not be aligned for their types.
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(length);
  header.nlmsg_type = NLMSG_DONE;
  std::memcpy(datagram.data() + at, &header, sizeof header);
  cn_msg message{};
  message.id.idx = CN_IDX_PROC;
  message.id.val = CN_VAL_PROC;
  message.len = sizeof(proc_event);
  // Taken after the resize, which may move the buffer and would leave an earlier pointer dangling.
  unsigned char* payload = datagram.data() + at + NLMSG_HDRLEN;
  std::memcpy(payload, &message, sizeof message);
  // data is the flexible array at the end of cn_msg, outside its sizeof, so the event is placed by
  // offset: 16 + 20 gives the 36 bytes named above.
  std::memcpy(payload + offsetof(cn_msg, data), &event, sizeof event);
}

// Builds a fork event. what tells the reader which union member is valid. For a new process pid
// equals tgid; for a new thread tgid is the id of the process it belongs to.
proc_event forkEvent(int parent, int pid, int tgid) {
  proc_event e{};
  e.what = proc_event::PROC_EVENT_FORK;
  e.timestamp_ns = 123456789;
  e.event_data.fork.parent_pid = parent;
  e.event_data.fork.parent_tgid = parent;
  e.event_data.fork.child_pid = pid;
  e.event_data.fork.child_tgid = tgid;
  return e;
}

// The matching exit event, with the same meaning of pid and tgid: an exit where they differ is the
// end of a thread, not of the process.
proc_event exitEvent(int parent, int pid, int tgid) {
  proc_event e{};
  e.what = proc_event::PROC_EVENT_EXIT;
  e.timestamp_ns = 987654321;
  e.event_data.exit.process_pid = pid;
  e.event_data.exit.process_tgid = tgid;
  e.event_data.exit.parent_pid = parent;
  e.event_data.exit.parent_tgid = parent;
  return e;
}

// Process starts and ends come through, threads' do not; under the sanitizers no event is
// read in place.
TEST(ProcessConnector, ReadsStartsAndEndsOfProcessesNotThreads) {
  std::vector<unsigned char> datagram;
  appendProcEvent(datagram, forkEvent(1, 300, 300));
  appendProcEvent(datagram, forkEvent(300, 301, 300));  // a thread of 300
  appendProcEvent(datagram, exitEvent(300, 301, 300));
  appendProcEvent(datagram, exitEvent(1, 300, 300));
  // The kernel's buffer is aligned for its headers; so is this one.
  std::vector<nlmsghdr> aligned(datagram.size() / sizeof(nlmsghdr) + 1);
  // Four messages of 76 bytes make 304, and 304 / 16 + 1 gives 20 headers, or 320 bytes. The extra
  // element covers a size that doesn't divide evenly, so the copy fits.
  std::memcpy(aligned.data(), datagram.data(), datagram.size());
  std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> seen;
  const std::uint32_t started = drvhost::ProcessConnector::Read(
      reinterpret_cast<const unsigned char*>(aligned.data()), datagram.size(),
      [&](std::uint32_t parent, std::uint32_t pid, bool create) { seen.emplace_back(parent, pid, create); });
  // The id of the one process whose start is in the datagram. The fork of thread 301 comes later
  // and must not replace it.
  EXPECT_EQ(started, 300u);
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> expected = {{1, 300, true}, {1, 300, false}};
  EXPECT_EQ(seen, expected);
  // A message cut short is passed over.
  EXPECT_EQ(drvhost::ProcessConnector::Read(reinterpret_cast<const unsigned char*>(aligned.data()), 40, {}), 0u);
}

// ---- The device socket, served in this process ----

class SocketServer : public LoadedDriver {
protected:
  // The driver has to be loaded first, because the server opens its device by name for the clients
  // that connect.
  void SetUp() override {
    LoadedDriver::SetUp();
    // The run and .trevanto folders don't exist yet; starting the server has to make them.
    socketPath_ = dir_.path() + "/run/.trevanto/Kinetra2PM.sock";
    server_ = std::make_unique<drvhost::DeviceServer>(socketPath_, pmwire::kDeviceName);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }
  void TearDown() override {
    // Stopped before the base class unloads the driver, so no client request can reach a device
    // that is going away.
    server_->stop();
    LoadedDriver::TearDown();
  }

  // Declared before server_ and so destroyed after it: the folder stays in place until the server
  // object is gone.
  TempDir dir_;
  std::string socketPath_;
  std::unique_ptr<drvhost::DeviceServer> server_;
};

TEST_F(SocketServer, CarriesControlsBothWays) {
  struct stat st {};
  ASSERT_EQ(::stat(socketPath_.c_str(), &st), 0);
  // Made under a private file-creation mask: no one else may connect.
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(::stat((dir_.path() + "/run/.trevanto").c_str(), &st), 0);
  // The folder is made private too: its owner alone may list it or reach the socket inside.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  DeviceClient client;
  std::uint32_t opened = 1;
  ASSERT_TRUE(client.open(socketPath_, &opened));
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(client.control(IOCTL_PM_START).status, 0u);
  // The watch is also what makes the creation of 500 further down count, since without one a
  // creation is not queued.
  const std::uint32_t pid = 4242;
  const Reply set = client.control(IOCTL_PM_SET_WATCHED_PID, &pid, sizeof pid);
  EXPECT_TRUE(set.ok);
  EXPECT_EQ(set.status, 0u);
  EXPECT_EQ(ProcessNotify_WatchedPid(), 4242u);

  created(500);
  const Reply got = client.control(IOCTL_PM_GET_EVENT, nullptr, 0, 64);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.status, 0u);
  EXPECT_EQ(got.information, 8u);
  // Kind 0 for a created process, then 500 = 0x01F4 in little-endian order. The client offered 64
  // bytes, but the reply carries just the 8 that were written.
  EXPECT_EQ(got.data, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xF4, 0x01, 0, 0}));

  ended(501);
  // Four bytes cannot hold an event, so the call fails with no data and the event stays queued;
  // the next getEvent still returns 501.
  const Reply small = client.control(IOCTL_PM_GET_EVENT, nullptr, 0, 4);
  EXPECT_EQ(small.status, static_cast<std::uint32_t>(STATUS_BUFFER_TOO_SMALL));
  EXPECT_TRUE(small.data.empty());
  EXPECT_EQ(client.getEvent(), Ended(501));

  const std::uint8_t two[2] = {1, 2};
  EXPECT_EQ(client.control(IOCTL_PM_SET_WATCHED_PID, two, 2).status,
            static_cast<std::uint32_t>(STATUS_INVALID_PARAMETER));
}

TEST_F(SocketServer, OversizedRequestEndsTheConnection) {
  DeviceClient client;
  std::uint32_t opened = 1;
  ASSERT_TRUE(client.open(socketPath_, &opened));
  // Written by hand to send a header with no input after it. The fields are input length, output
  // length and control code, and the input length is one byte over the limit, so the server has to
  // refuse on the header alone and not wait for the data.
  std::uint8_t header[12];
  pmwire::putU32(header, pmwire::kMaxBufferLength + 1);
  pmwire::putU32(header + 4, 8);
  pmwire::putU32(header + 8, IOCTL_PM_GET_EVENT);
  ASSERT_TRUE(client.sendRaw(header, sizeof header));
  EXPECT_TRUE(client.closedByPeer());

  // Others are not affected.
  DeviceClient next;
  ASSERT_TRUE(next.open(socketPath_, &opened));
  // A second client is served normally, so the refusal ended one connection and not the server.
  EXPECT_EQ(next.control(IOCTL_PM_STOP).status, 0u);
}

// The fixture's server is still listening on this path, so the second one must not take the socket
// over. The test looks for part of the error text, so rewording that message means changing it
// here too.
TEST_F(SocketServer, SecondServerOnTheSamePathIsRefused) {
  drvhost::DeviceServer second(socketPath_, pmwire::kDeviceName);
  std::string error;
  EXPECT_FALSE(second.start(&error));
  EXPECT_NE(error.find("another driver host"), std::string::npos) << error;
}

TEST(DeviceServerPath, ReplacesAStaleSocketButNoOtherFile) {
  TempDir dir;
  const std::string path = dir.path() + "/Kinetra2PM.sock";
  {
    drvhost::DeviceServer first(path, pmwire::kDeviceName);
    std::string error;
    ASSERT_TRUE(first.start(&error)) << error;
    // Leave the socket file behind, as a crashed host would.
    const std::string kept = dir.path() + "/kept.sock";
    // A hard link keeps the socket file under a second name, out of reach of stop, which removes
    // the first. Renaming it back leaves a socket at the path with no server behind it.
    ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);
    first.stop();
    ASSERT_EQ(::rename(kept.c_str(), path.c_str()), 0);
  }
  drvhost::DeviceServer second(path, pmwire::kDeviceName);
  std::string error;
  // Nobody answers on the leftover socket, so the server may replace it; a live one is refused, as
  // the test above shows.
  EXPECT_TRUE(second.start(&error)) << error;
  second.stop();

  // second.stop has removed its socket, so this creates an ordinary file at the path. A server
  // must fail to start there and leave the contents as they were.
  std::ofstream(path) << "precious";
  drvhost::DeviceServer third(path, pmwire::kDeviceName);
  EXPECT_FALSE(third.start(&error));
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");
}

TEST_F(SocketServer, OtherAccountsAreTurnedAway) {
  // Only root can switch to another user id, so for other accounts the test is skipped instead of
  // failing.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to connect as another account";
  // Open the file modes wide, so only the host's own check stands in the way.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // Connecting needs search permission on each folder of the path and write permission on the
  // socket itself, so all of them are opened.
  ASSERT_EQ(::chmod((dir_.path() + "/run").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_.path() + "/run/.trevanto").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socketPath_.c_str(), 0666), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once the user id is no longer root's, setgid would be
    // refused. The exit codes tell the failures apart: 3 for the switch of account, 4 for no
    // status received, 5 for a wrong status or a connection left open.
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(3);
    DeviceClient client;
    std::uint32_t opened = 0;
    if (!client.open(socketPath_, &opened))
      _exit(4);
    // The refusal has two parts: the client is told STATUS_ACCESS_DENIED and then the connection
    // is closed, so it gets a reason and not just a dropped line.
    _exit(opened == static_cast<std::uint32_t>(STATUS_ACCESS_DENIED) && client.closedByPeer() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that died from a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
