// The service control manager of the layer through its sc.exe.
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "tests/testkit/TestMachine.h"

#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Gives each test a machine with one program on it, a runner that takes the services whose names
// start with "Tune", and a clock the test moves by hand. The two lists record the names in the
// order the runner was called, so a test can check whether a service was started and also which
// came first.
class ServiceManagerTest : public ::testing::Test {
protected:
  ServiceManagerTest() {
    machine.writeFile(QStringLiteral("C:\\Program Files\\Tune\\tuned.exe"), "MZ");
    // A runner is a name, a check for the services it serves, and a pair of calls for start and
    // stop. A start that returns 0 has succeeded.
    platform::ServiceManager::addRunner(
        QStringLiteral("test"), [](const platform::ServiceConfig& c) { return c.name.startsWith(u"Tune"); },
        {[this](const platform::ServiceConfig& c) { started << c.name; return win::DWORD(0); },
         [this](const platform::ServiceConfig& c) { stopped << c.name; }});
    // Pending states end when the test moves this clock on, never by the time a loaded machine takes.
    platform::ServiceManager::setClock([this] { return now.load(); });
  }
  // The runner, the delays and the clock are set through static functions and outlast the fixture
  // unless taken back. Two of them hold lambdas that capture this object, so leaving them would
  // let a later test call into a destroyed one.
  ~ServiceManagerTest() override {
    platform::ServiceManager::removeRunner(QStringLiteral("test"));
    platform::ServiceManager::setStartDelayMs(0);
    platform::ServiceManager::setStopDelayMs(0);
    platform::ServiceManager::setClock({});
  }
  // Takes a whole command line, so sc's own parsing of quotes and of "option= value" is tested
  // along with the service manager.
  platform::RunResult sc(const QString& arguments) {
    return platform::ProcessRunner::run(QStringLiteral("sc.exe ") + arguments, QString());
  }
  // No service state has the value 0 (SERVICE_STOPPED is 1), so 0 stands for a service whose
  // status can't be read and matches none of the expected states.
  win::DWORD state(const QString& name) {
    platform::ServiceStatus s;
    return platform::ServiceManager::status(name, &s) ? s.state : 0;
  }
  win::DWORD startValue(const QString& name) {
    platform::ServiceConfig c;
    platform::ServiceManager::config(name, &c);
    return c.startType;
  }

  testkit::TestMachine machine;
  QStringList started;
  QStringList stopped;
  // In milliseconds, like the delays. Atomic, so that a read of the clock from another thread
  // would be well defined.
  std::atomic<qint64> now{1'700'000'000'000};
};

TEST_F(ServiceManagerTest, CreateStartQueryStopDelete) {
  // The escaped inner quotes belong to the value: the stored image path keeps them around the
  // program, which has a space in its path, and -service follows outside them.
  auto r = sc(QStringLiteral("create TuneSvc binPath= \"\\\"C:\\Program Files\\Tune\\tuned.exe\\\" -service\" "
                             "start= demand DisplayName= \"Tune Service\""));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, QStringLiteral("[SC] CreateService SUCCESS\r\n"));
  platform::ServiceConfig c;
  // The lookup ignores case, but the name is kept as it was written at creation.
  ASSERT_TRUE(platform::ServiceManager::config(QStringLiteral("tunesvc"), &c));
  EXPECT_EQ(c.name, QStringLiteral("TuneSvc"));
  EXPECT_EQ(c.displayName, QStringLiteral("Tune Service"));
  EXPECT_EQ(c.imagePath, QStringLiteral("\"C:\\Program Files\\Tune\\tuned.exe\" -service"));
  // The command named no account, so this is the default.
  EXPECT_EQ(c.objectName, QStringLiteral("LocalSystem"));

  // A start with a delay returns at once and leaves the service pending until the clock has moved
  // on by the full delay: at 299 ms it is still pending, at 300 ms it runs.
  platform::ServiceManager::setStartDelayMs(300);
  r = sc(QStringLiteral("start TuneSvc"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.console.contains(QStringLiteral("STATE              : 2  START_PENDING")));
  // The runner is called during the start command itself, not when the pending state ends.
  EXPECT_EQ(started, QStringList{QStringLiteral("TuneSvc")});
  EXPECT_EQ(state(QStringLiteral("TuneSvc")), win::SERVICE_START_PENDING);
  now += 299;
  EXPECT_EQ(state(QStringLiteral("TuneSvc")), win::SERVICE_START_PENDING);
  now += 1;
  EXPECT_EQ(state(QStringLiteral("TuneSvc")), win::SERVICE_RUNNING);
  r = sc(QStringLiteral("query TuneSvc"));
  EXPECT_TRUE(r.console.contains(QStringLiteral("SERVICE_NAME: TuneSvc\r\n")));
  EXPECT_TRUE(r.console.contains(QStringLiteral("STATE              : 4  RUNNING")));
  r = sc(QStringLiteral("start TuneSvc"));
  EXPECT_EQ(r.exitCode, 1056);
  EXPECT_TRUE(r.console.startsWith(QStringLiteral("[SC] StartService FAILED 1056:\r\n\r\nAn instance of the service is already running.")));

  platform::ServiceManager::setStopDelayMs(200);
  r = sc(QStringLiteral("stop TuneSvc"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(state(QStringLiteral("TuneSvc")), win::SERVICE_STOP_PENDING);
  now += 200;
  EXPECT_EQ(state(QStringLiteral("TuneSvc")), win::SERVICE_STOPPED);
  EXPECT_EQ(stopped, QStringList{QStringLiteral("TuneSvc")});
  r = sc(QStringLiteral("stop TuneSvc"));
  // Stopping a service that isn't running fails with 1062, and the runner isn't needed for that
  // answer.
  EXPECT_EQ(r.exitCode, 1062);

  r = sc(QStringLiteral("delete TuneSvc"));
  EXPECT_EQ(r.console, QStringLiteral("[SC] DeleteService SUCCESS\r\n"));
  // The service was already stopped, so the delete takes effect at once.
  EXPECT_FALSE(platform::ServiceManager::exists(QStringLiteral("TuneSvc")));
}

TEST_F(ServiceManagerTest, StartTypesAsWritten) {
  ASSERT_EQ(sc(QStringLiteral("create TuneA binPath= C:\\x.exe")).exitCode, 0);
  struct Case { const char* option; win::DWORD start; bool delayed; };
  const Case cases[] = {{"auto", 2, false}, {"demand", 3, false}, {"disabled", 4, false},
                        {"delayed-auto", 2, true}, {"boot", 0, false}, {"system", 1, false}};
  // All rows change the same service in turn, so their order counts: delayed-auto is start type 2
  // plus a flag, and the boot row after it shows that the flag is cleared again.
  for (const Case& c : cases) {
    const auto r = sc(QStringLiteral("config TuneA start= ") + QLatin1String(c.option));
    EXPECT_EQ(r.console, QStringLiteral("[SC] ChangeServiceConfig SUCCESS\r\n")) << c.option;
    platform::ServiceConfig config;
    ASSERT_TRUE(platform::ServiceManager::config(QStringLiteral("TuneA"), &config));
    EXPECT_EQ(config.startType, c.start) << c.option;
    EXPECT_EQ(config.delayedAutoStart, c.delayed) << c.option;
  }
  EXPECT_EQ(sc(QStringLiteral("config TuneA start= sometimes")).exitCode, 87);
  // The refused word changed nothing: 1 is still the value from the last row, "system".
  EXPECT_EQ(startValue(QStringLiteral("TuneA")), 1u);
}

TEST_F(ServiceManagerTest, FailuresAsWindowsReportsThem) {
  auto r = sc(QStringLiteral("start NoSuchService"));
  EXPECT_EQ(r.exitCode, 1060);
  EXPECT_EQ(r.console, QStringLiteral("[SC] OpenService FAILED 1060:\r\n\r\n"
                                      "The specified service does not exist as an installed service.\r\n\r\n"));
  EXPECT_EQ(sc(QStringLiteral("query NoSuchService")).exitCode, 1060);
  EXPECT_EQ(sc(QStringLiteral("delete NoSuchService")).exitCode, 1060);

  // A missing program: 2; a program the layer cannot run: no answer (1053); disabled: 1058.
  ASSERT_EQ(sc(QStringLiteral("create TuneGone binPath= C:\\Gone\\gone.exe")).exitCode, 0);
  // The create succeeded without the program being there; the missing file comes up only at the
  // start.
  EXPECT_EQ(sc(QStringLiteral("start TuneGone")).exitCode, 2);
  machine.writeFile(QStringLiteral("C:\\Other\\other.exe"), "MZ");
  ASSERT_EQ(sc(QStringLiteral("create Other binPath= C:\\Other\\other.exe")).exitCode, 0);
  // The file exists, but "Other" doesn't start with "Tune", so no runner accepts the service.
  EXPECT_EQ(sc(QStringLiteral("start Other")).exitCode, 1053);
  EXPECT_EQ(state(QStringLiteral("Other")), win::SERVICE_STOPPED);
  ASSERT_EQ(sc(QStringLiteral("create TuneOff binPath= \"C:\\Program Files\\Tune\\tuned.exe\" start= disabled")).exitCode, 0);
  EXPECT_EQ(sc(QStringLiteral("start TuneOff")).exitCode, 1058);
  // The name is taken, so the create fails whatever program it gives.
  EXPECT_EQ(sc(QStringLiteral("create TuneOff binPath= C:\\x.exe")).exitCode, 1073);
  // TuneGone and TuneOff do match the fixture's runner, so this shows that their starts failed
  // before it was called.
  EXPECT_TRUE(started.isEmpty());
}

TEST_F(ServiceManagerTest, DependenciesStartFirstAndHoldTheStop) {
  ASSERT_EQ(sc(QStringLiteral("create TuneBase binPath= \"C:\\Program Files\\Tune\\tuned.exe\"")).exitCode, 0);
  ASSERT_EQ(sc(QStringLiteral("create TuneTop binPath= \"C:\\Program Files\\Tune\\tuned.exe\" depend= TuneBase")).exitCode, 0);
  EXPECT_EQ(sc(QStringLiteral("start TuneTop")).exitCode, 0);
  EXPECT_EQ(started, (QStringList{QStringLiteral("TuneBase"), QStringLiteral("TuneTop")}));
  // TuneTop still runs and depends on TuneBase, which therefore can't stop: 1051.
  EXPECT_EQ(sc(QStringLiteral("stop TuneBase")).exitCode, 1051);
  // Deleting a running service waits for its stop.
  EXPECT_EQ(sc(QStringLiteral("delete TuneTop")).exitCode, 0);
  EXPECT_TRUE(platform::ServiceManager::exists(QStringLiteral("TuneTop")));
  // Between the delete and the stop the service still exists but is marked for deletion, and a new
  // start is refused with 1072.
  EXPECT_EQ(sc(QStringLiteral("start TuneTop")).exitCode, 1072);
  EXPECT_EQ(sc(QStringLiteral("stop TuneTop")).exitCode, 0);
  // No stop delay is set here, so the stop completes at once and the waiting delete with it.
  EXPECT_FALSE(platform::ServiceManager::exists(QStringLiteral("TuneTop")));
  EXPECT_EQ(sc(QStringLiteral("stop TuneBase")).exitCode, 0);
}

// A run state left behind by a process that has ended (the program closed while a service it
// served ran) does not make the service running: only a living host does.
TEST_F(ServiceManagerTest, RunningOnlyWhileItsHostLives) {
  // "HostedSvc" doesn't start with "Tune", so the fixture's runner leaves it to the one added
  // below, while TuneSelf goes to the fixture's.
  ASSERT_EQ(sc(QStringLiteral("create HostedSvc binPath= \"C:\\Program Files\\Tune\\tuned.exe\"")).exitCode, 0);
  ASSERT_EQ(sc(QStringLiteral("create TuneSelf binPath= \"C:\\Program Files\\Tune\\tuned.exe\"")).exitCode, 0);
  QProcess host;
  // A real process with a real id is needed, and 600 seconds is far longer than the test takes; it
  // is killed below.
  host.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(host.waitForStarted());
  const qint64 hostPid = host.processId();
  // The third call names the process that hosts the service, here the sleep process instead of the
  // test itself.
  platform::ServiceManager::addRunner(
      QStringLiteral("hosted"), [](const platform::ServiceConfig& c) { return c.name == u"HostedSvc"; },
      {[](const platform::ServiceConfig&) { return win::DWORD(0); }, [](const platform::ServiceConfig&) {},
       [hostPid] { return hostPid; }});
  EXPECT_EQ(platform::ServiceManager::start(QStringLiteral("HostedSvc")), 0u);
  EXPECT_EQ(platform::ServiceManager::start(QStringLiteral("TuneSelf")), 0u);
  EXPECT_EQ(state(QStringLiteral("HostedSvc")), win::SERVICE_RUNNING);

  host.kill();
  // A killed child keeps its process id until its parent has collected it, so without this wait
  // the host could still look alive.
  ASSERT_TRUE(host.waitForFinished());
  // The runner goes as it would with a closed program, and nobody calls stop: all that remains is
  // the recorded run state, which has to be judged by the dead host.
  platform::ServiceManager::removeRunner(QStringLiteral("hosted"));
  EXPECT_EQ(state(QStringLiteral("HostedSvc")), win::SERVICE_STOPPED);
  EXPECT_TRUE(sc(QStringLiteral("query HostedSvc")).console.contains(QStringLiteral("STOPPED")));
  EXPECT_EQ(platform::ServiceManager::runState(QStringLiteral("HostedSvc")), win::SERVICE_STOPPED);
  // The service this process serves runs on.
  EXPECT_EQ(state(QStringLiteral("TuneSelf")), win::SERVICE_RUNNING);
}

} // namespace
