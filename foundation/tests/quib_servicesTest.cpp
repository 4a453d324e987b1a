/*
 * Drives the service start, stop and query calls against a test machine's service manager, with
 * time under the test's control. The fixture installs one service through sc.exe. The poll pause
 * adds its milliseconds to the same clock that ends pending states, so a start delay is measured
 * against the pauses taken, not against real time. Runner, delays, clock and pause hook are set
 * through static or free functions and outlive a test, so the destructor has to put them back.
 */
#include "foundation/quib_services.h"

#include "foundation/quib_apptools2.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "tests/testkit/TestMachine.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace quib_services;

namespace {

class ServicesTest : public ::testing::Test {
protected:
  ServicesTest() {
    // The machine member is built before this body runs, so detection already finds the test
    // machine.
    quib_apptools2::Detect();
    // The polls' pauses move the service manager's clock on: a pending state ends after the
    // pauses it takes, whatever time a loaded machine spends between them.
    platform::ServiceManager::setClock([this] { return now.load(); });
    Service_SetPollPause([this](int ms) { now += ms; });
    machine.writeFile(QStringLiteral("C:\\Tune\\tuned.exe"), "MZ");
    // The runner picks its services by image path, so the path given to sc.exe below has to
    // contain "tuned"; the name is only the handle for removing the runner again.
    platform::ServiceManager::addRunner(
        QStringLiteral("quib_services"), [](const platform::ServiceConfig& c) { return c.imagePath.contains(u"tuned"); },
        {[](const platform::ServiceConfig&) { return win::DWORD(0); }, {}});
    const auto r = platform::ProcessRunner::run(
        QStringLiteral("sc.exe create \"Tune Svc\" binPath= C:\\Tune\\tuned.exe DisplayName= \"Tune Service\""), QString());
    EXPECT_EQ(r.exitCode, 0) << r.console.toStdString();
  }
  ~ServicesTest() override {
    platform::ServiceManager::removeRunner(QStringLiteral("quib_services"));
    platform::ServiceManager::setStartDelayMs(0);
    platform::ServiceManager::setStopDelayMs(0);
    // Clock and pause hook capture this and must be gone before the now member is destroyed.
    platform::ServiceManager::setClock({});
    Service_SetPollPause({});
  }
  std::atomic<qint64> now{1'700'000'000'000};
  testkit::TestMachine machine;
};

TEST_F(ServicesTest, StartWithinThePollWindowOnly) {
  // The name has a blank: it must reach sc.exe as one argument.
  EXPECT_EQ(Service_CommandLine(QStringLiteral("start"), QStringLiteral("Tune Svc")),
            QStringLiteral("sc.exe start \"Tune Svc\""));
  EXPECT_EQ(Service_GetState(QStringLiteral("Tune Svc")), win::SERVICE_STOPPED);
  // 250 ms end within the pauses Service_Start is ready to take, so it sees the service running.
  platform::ServiceManager::setStartDelayMs(250);
  EXPECT_TRUE(Service_Start(QStringLiteral("Tune Svc")));
  EXPECT_EQ(Service_LastExitCode.load(), 0);
  EXPECT_TRUE(Service_IsRunning(QStringLiteral("Tune Svc")));

  // A pending stop already counts: the service no longer runs.
  platform::ServiceManager::setStopDelayMs(1000);
  EXPECT_TRUE(Service_Stop(QStringLiteral("Tune Svc")));
  EXPECT_EQ(Service_GetState(QStringLiteral("Tune Svc")), win::SERVICE_STOP_PENDING);
  platform::ServiceManager::setStopDelayMs(0);
}

TEST_F(ServicesTest, SlowStartReportsFalseMissingServiceReportsItsCode) {
  // 1000 ms outlast the polling: sc.exe accepted the start, hence exit code 0, but the call
  // returns false and the service is left pending.
  platform::ServiceManager::setStartDelayMs(1000);
  EXPECT_FALSE(Service_Start(QStringLiteral("Tune Svc")));
  EXPECT_EQ(Service_LastExitCode.load(), 0);
  EXPECT_EQ(Service_GetState(QStringLiteral("Tune Svc")), win::SERVICE_START_PENDING);

  EXPECT_FALSE(Service_Start(QStringLiteral("NoSuchService")));
  // 1060 is the Windows error for a service that does not exist, passed on as the exit code of
  // sc.exe.
  EXPECT_EQ(Service_LastExitCode.load(), 1060);
  EXPECT_EQ(Service_GetState(QStringLiteral("NoSuchService")), 0u);
  EXPECT_FALSE(Service_IsInstalled(QStringLiteral("NoSuchService")));
  // 0 is also the Windows value for a boot start, so only Service_IsInstalled tells a missing
  // service apart.
  EXPECT_EQ(Service_GetStartMode(QStringLiteral("NoSuchService")), 0);
  EXPECT_TRUE(Service_GetDisplayName(QStringLiteral("NoSuchService")).isEmpty());

  EXPECT_TRUE(Service_IsInstalled(QStringLiteral("Tune Svc")));
  // The sc.exe line names no start type, which gives 3, start on demand.
  EXPECT_EQ(Service_GetStartMode(QStringLiteral("Tune Svc")), 3);
  // The lookup ignores case: "tune svc" finds "Tune Svc".
  EXPECT_EQ(Service_GetDisplayName(QStringLiteral("tune svc")), QStringLiteral("Tune Service"));
}

} // namespace
