/*
 * Tests how background tuning is installed, started, repaired and stopped, by running the control
 * code on a temporary machine and then reading back the registry, the service states and the
 * sc.exe command lines. The KinetraControl fixture builds the machine first and then adds the
 * driver host and an empty process list; its teardown undoes this before the machine goes.
 * ScRecorder and FakeWine catch the programs that would be run, while KinetraServiceStandIn takes
 * the place of the service where a test needs it to run. The last tests work without the fixture
 * and therefore do their own set-up and cleaning.
 */
#include "driver/PmInterface.h"
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_services.h"
#include "platform/DeviceIo.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/ProductRelease.h"
#include "platform/ProcessLookup.h"
#include "platform/ProcessRunner.h"
#include "platform/WinFile.h"
#include "platform/ServiceManager.h"
#include "platform/tools/ScExe.h"
#include "shell/IPCClient.h"
#include "shell/Kinetra_Interface.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace kintest;
using testkit::KinetraServiceStandIn;

namespace {

// All three paths are read below HKEY_LOCAL_MACHINE.
const QString kServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
const QString kDriverKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Kinetra2PM");
const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

// Records every sc.exe command line and passes it on to the layer's tool.
class ScRecorder {
public:
  // The tool callback holds this pointer, so the recorder must live as long as sc.exe is replaced;
  // the destructor puts the normal tool back.
  ScRecorder() {
    platform::ProcessRunner::setTool(QStringLiteral("sc.exe"), [this](platform::ToolInvocation& t) {
      lines.append(t.argumentText);
      // The layer's tool really runs, so services get created and started, and the tests can check
      // the registry as well as the command text.
      const auto r = platform::tools::ScExe_Run(t.arguments);
      t.console += r.console;
      return r.exitCode;
    });
  }
  ~ScRecorder() { platform::ProcessRunner::resetTool(QStringLiteral("sc.exe")); }
  QStringList lines;
};

// A host "wine" that writes the program it was asked to start into a file.
class FakeWine {
public:
  FakeWine() {
    script = dir.path() + QStringLiteral("/wine");
    record = dir.path() + QStringLiteral("/started.txt");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    // Appends its arguments as one line, and the closing newline is what started() waits for.
    f.write("#!/bin/sh\necho \"$@\" >> '" + record.toUtf8() + "'\n");
    f.close();
    // Without the execute permission the script could not be started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::ProcessRunner::setWineProgram(script);
  }
  ~FakeWine() { platform::ProcessRunner::setWineProgram(QString()); }
  // The program is started in a separate process, so the record may appear late. Looks every 20 ms
  // until the time is up and then returns an empty text, which makes the calling check fail.
  QString started(int waitMs = 3000) const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
      QFile f(record);
      if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.readAll();
        // A text without its final newline may still be half written and is read again on the next
        // round.
        if (text.endsWith('\n'))
          return QString::fromUtf8(text).trimmed();
      }
      QThread::msleep(20);
    }
    return {};
  }
  QTemporaryDir dir;
  QString script, record;
};

// Common ground of the control tests. The Environment member is built before SetUp() and destroyed
// after TearDown(), so both can use the temporary machine.
class KinetraControl : public ::testing::Test {
protected:
  explicit KinetraControl(bool win64 = true) : env(win64) {}
  explicit KinetraControl(const testkit::TestMachineOptions& options) : env(options) {}
  void SetUp() override {
    // The exit code is shared state, and one left by an earlier test would spoil the checks of
    // Setup_KN2.
    UnattendedRun::Reset();
    platform::DriverHost::registerRunner();
    // Without a driver host program no driver test can mean anything, so the test stops here with
    // a clear failure.
    ASSERT_FALSE(platform::DriverHost::defaultHostProgram().isEmpty());
    platform::DriverHost::installDriverFiles(kAppFolder);
    // An empty list means that no process is running, whatever runs on the host. TearDown() passes
    // nullopt instead, which ends the faking.
    platform::ProcessLookup::setFakeProcesses(QStringList());
  }
  void TearDown() override {
    // The driver is stopped while its runner is still registered; the host and the runner follow.
    platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
    platform::DriverHost::stopHost();
    platform::DriverHost::unregisterRunner();
    platform::ProcessLookup::setFakeProcesses(std::nullopt);
    KinetraServiceStandIn::unregisterService();
  }
  quib_REG::HKEY hklm() const { return quib_REG::HKEY(HKLM); }
  qint32 dword(const QString& key, const QString& name) const { return quib_REG::Reg_ReadInteger(hklm(), key, name); }
  // Gives 0 for a service that cannot be queried. This differs from SERVICE_STOPPED, which is 1,
  // so a missing service cannot pass for a stopped one.
  win::DWORD state(const QString& service) const {
    platform::ServiceStatus s;
    return platform::ServiceManager::status(service, &s) ? s.state : 0;
  }
  Environment env;
};

// Same set-up on a 32-bit Windows, where the driver file has another name.
class KinetraControl32 : public KinetraControl {
protected:
  KinetraControl32() : KinetraControl(false) {}
};

// Same set-up on Windows XP, version 5.1, for behaviour that depends on the Windows version.
class KinetraControlXP : public KinetraControl {
protected:
  KinetraControlXP() : KinetraControl(Environment::windowsXP()) {}
};

} // namespace

TEST_F(KinetraControl, SetupKN2InstallsDriverAndRegistersService) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\KinetraService.exe"), "svc");
  ScRecorder sc;
  // Cleared first, so that the check after the call shows that Setup_KN2 sets it.
  global::InetLibShutDown = false;
  Kinetra_Interface::Setup_KN2();
  EXPECT_TRUE(global::InetLibShutDown);
  // Three commands and not four: the driver is created and started, but the service is only
  // created.
  ASSERT_EQ(sc.lines.size(), 3);
  EXPECT_EQ(sc.lines[0], QStringLiteral("create Kinetra2PM type= kernel start= auto binPath= \"") + kAppFolder +
                             QStringLiteral("\\Kinetra64.sys\" DisplayName= \"Vantrelle Kinetra 2 Driver\""));
  EXPECT_EQ(sc.lines[1], QStringLiteral("start Kinetra2PM"));
  EXPECT_EQ(sc.lines[2], QStringLiteral("create QX_KinService2 type= share start= auto binPath= \"") + kAppFolder +
                             QStringLiteral("\\KinetraService.exe\" DisplayName= \"Vantrelle Kinetra 2 Service\""));

  // Type 1 is a kernel driver and start 2 is automatic, matching the words kernel and auto in the
  // command line.
  EXPECT_EQ(dword(kDriverKey, QStringLiteral("Type")), 1);
  EXPECT_EQ(dword(kDriverKey, QStringLiteral("Start")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kDriverKey, QStringLiteral("DisplayName")),
            QStringLiteral("Vantrelle Kinetra 2 Driver"));
  EXPECT_TRUE(Treiber::Driver_IsRunning());

  // 0x20 is a service that shares its process, the number behind "type= share".
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("Type")), 0x20);
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("Start")), 2);
  // The path may be stored with or without its closing quote; both forms are accepted.
  EXPECT_TRUE(quib_REG::Reg_ReadString(hklm(), kServiceKey, QStringLiteral("ImagePath"))
                  .endsWith(QStringLiteral("\\KinetraService.exe\"")) ||
              quib_REG::Reg_ReadString(hklm(), kServiceKey, QStringLiteral("ImagePath"))
                  .endsWith(QStringLiteral("\\KinetraService.exe")));
  EXPECT_EQ(state(QStringLiteral("QX_KinService2")), win::SERVICE_STOPPED);  // registered, not started

  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitDone);

  // A second run finds everything in place and runs nothing.
  sc.lines.clear();
  Kinetra_Interface::Setup_KN2();
  EXPECT_TRUE(sc.lines.isEmpty());
  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitDone);
}

TEST_F(KinetraControl32, DriverFileFollowsTheWindowsBitness) {
  // The counterpart of Kinetra64.sys in the 64-bit tests. The name is checked first as computed
  // and then as written to the registry by the installation.
  EXPECT_TRUE(Treiber::DriverFile().endsWith(QStringLiteral("\\Kinetra32.sys")));
  ASSERT_TRUE(Treiber::Driver_Install());
  EXPECT_TRUE(quib_REG::Reg_ReadString(hklm(), kDriverKey, QStringLiteral("ImagePath")).contains(QStringLiteral("Kinetra32.sys")));
}

TEST_F(KinetraControl, DeviceOpensOnlyWhileTheDriverRuns) {
  EXPECT_FALSE(Treiber::Driver_IsRunning());
  // The device name exists only while the driver runs, so opening it now must fail like a missing
  // file.
  EXPECT_EQ(win::CreateFileW(QStringLiteral("\\\\.\\Kinetra2PM"), 0, 0, win::OPEN_EXISTING, 0), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(Treiber::Driver_Install());
  Treiber::Driver_Start();
  ASSERT_TRUE(Treiber::Driver_IsRunning());

  // The device answers its controls.
  const win::HANDLE h = win::CreateFileW(QStringLiteral("\\\\.\\Kinetra2PM"), 0, 0, win::OPEN_EXISTING, 0);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  // A starting value other than 0 shows that the call itself writes the count of returned bytes.
  win::DWORD returned = 99;
  EXPECT_TRUE(win::DeviceIoControl(h, IOCTL_PM_START, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(win::DeviceIoControl(h, IOCTL_PM_STOP, nullptr, 0, nullptr, 0, &returned));
  EXPECT_TRUE(win::CloseHandle(h));
  // The first close ended the handle, so a second one must be refused.
  EXPECT_FALSE(win::CloseHandle(h));

  EXPECT_EQ(platform::ServiceManager::stop(QStringLiteral("Kinetra2PM")), 0u);
  EXPECT_FALSE(Treiber::Driver_IsRunning());
}

TEST_F(KinetraControl, StartWithEverythingThenStop) {
  KinetraServiceStandIn service;
  service.registerAsService();
  // The tray program needs a file to be started, and the fake wine records the start instead of
  // running it.
  env.machine->writeFile(kAppFolder + QStringLiteral("\\Kinetra3.exe"), "tray");
  FakeWine wine;
  ScRecorder sc;

  QString error;
  // The three flags ask for service, driver and tray, in this order.
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, true, true)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  // The order matters: the driver is created and started before the service is even registered.
  const QStringList expected = {
      QStringLiteral("create Kinetra2PM type= kernel start= auto binPath= \"") + kAppFolder +
          QStringLiteral("\\Kinetra64.sys\" DisplayName= \"Vantrelle Kinetra 2 Driver\""),
      QStringLiteral("start Kinetra2PM"),
      QStringLiteral("create QX_KinService2 type= share start= auto binPath= \"") + kAppFolder +
          QStringLiteral("\\KinetraService.exe\" DisplayName= \"Vantrelle Kinetra 2 Service\""),
      QStringLiteral("start QX_KinService2"),
  };
  EXPECT_EQ(sc.lines, expected);
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("Start")), 2);
  // Delayed start is a separate value beside Start = 2, so both are checked.
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("DelayedAutostart")), 1);
  // The path is quoted because it contains spaces; without quotes Windows could cut it at the
  // first one.
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")),
            u'"' + kAppFolder + QStringLiteral("\\Kinetra3.exe\" -TRAY"));
  // The recorded line ends with the program's host path, so the direct start passes no -TRAY,
  // unlike the Run key entry.
  EXPECT_TRUE(wine.started().endsWith(QStringLiteral("/Kinetra3.exe")));
  EXPECT_TRUE(service.isRunning());
  EXPECT_TRUE(Treiber::Driver_IsRunning());

  // Folder and letter case differ from the installed program on purpose: the tray is recognised by
  // its file name alone, ignoring case.
  platform::ProcessLookup::setFakeProcesses(QStringList{QStringLiteral("C:\\x\\KINETRA3.EXE")});
  EXPECT_TRUE(Kinetra_Interface::IsActive());

  // Stop: the notice goes out, the service stops, the tray leaves the Run key; the driver stays.
  service.clearReceived();
  ASSERT_TRUE(Kinetra_Interface::StopBackgroundTuning(error));
  // The log was cleared before the stop, so 1601 being first means the service is told before
  // anything else is asked of it.
  EXPECT_TRUE(service.codes().startsWith(1601u));
  EXPECT_EQ(state(QStringLiteral("QX_KinService2")), win::SERVICE_STOPPED);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
  // Start 3 is start on demand, so the service does not come back at the next boot.
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("Start")), 3);
  EXPECT_TRUE(Treiber::Driver_IsRunning());
  // The fake process list still holds the tray program, so a running tray alone does not count as
  // active.
  EXPECT_FALSE(Kinetra_Interface::IsActive());
}

// Windows XP knows no delayed start: only "Start" = 2 is written.
TEST_F(KinetraControlXP, NoDelayedStartBeforeVista) {
  KinetraServiceStandIn service;
  service.registerAsService();
  QString error;
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false)) << error.toStdString();
  EXPECT_EQ(dword(kServiceKey, QStringLiteral("Start")), 2);
  // The value must be absent, not merely 0.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kServiceKey, QStringLiteral("DelayedAutostart")));
}

TEST_F(KinetraControl, ServiceAloneSkipsDriverAndTray) {
  KinetraServiceStandIn service;
  service.registerAsService();
  ScRecorder sc;
  QString error;
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false));
  // One line creates the service and one starts it; a driver command would raise the count.
  EXPECT_EQ(sc.lines.size(), 2);
  EXPECT_TRUE(sc.lines.value(1).startsWith(QStringLiteral("start QX_KinService2")));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), kDriverKey));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
}

// A service program that is installed but never starts fails as on Windows: five attempts,
// the program path put in quotes once, five more; each attempt looks for the running state
// now and after three pauses of 100 ms, and 100 ms pass after each failed attempt.
TEST_F(KinetraControl, ServiceProgramThatNeverStartsFails) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\KinetraService.exe"), "svc");
  EXPECT_EQ(quib_services::Service_PollMs, 100);
  EXPECT_EQ(quib_services::Service_Polls, 3);
  ScRecorder sc;
  QString error;
  EXPECT_FALSE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false));
  EXPECT_EQ(error, QStringLiteral("Unable to start \"Vantrelle Kinetra Service (QX_KinService)\" - please start the "
                                  "service manually!\r\nReason: ServiceStart failed."));
  // Five attempts before the path is rewritten and five after it make ten start commands.
  EXPECT_EQ(sc.lines.count(QStringLiteral("start QX_KinService2")), 10);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kServiceKey, QStringLiteral("ImagePath")),
            Kinetra_Interface::ServiceProgramPath());
  // Ten attempts with three pauses each give 30 entries of 100 ms. A successful first look would
  // leave the list empty.
  EXPECT_EQ(env.pollPauses, QList<int>(30, 100));
  // 200 ms after the registration, then 100 ms after each failed attempt.
  QList<int> expected{200};
  expected += QList<int>(10, 100);
  EXPECT_EQ(env.pauses, expected);
}

// The service program ships apart: without it nothing is registered or started, whichever
// way background tuning is asked for, and the reason is given.
TEST_F(KinetraControl, MissingServiceProgramRegistersNothing) {
  ASSERT_FALSE(Kinetra_Interface::ServiceProgramPresent());
  ScRecorder sc;
  // Each combination asks for the service, so each must be refused, including those that would
  // otherwise begin with the driver.
  const struct { bool service, driver, tray; } starts[] = {{true, true, true}, {true, false, false}, {true, true, false}};
  for (const auto& st : starts) {
    QString error;
    EXPECT_FALSE(Kinetra_Interface::StartBackgroundTuning(error, st.service, st.driver, st.tray));
    EXPECT_EQ(error, Kinetra_Interface::ServiceProgramMissingText());
  }
  QString error;
  // Stopping what was never set up is a success, not an error.
  EXPECT_TRUE(Kinetra_Interface::StopBackgroundTuning(error));
  // Clears the exit code, so the value checked below comes from Setup_KN2 and not from the calls
  // before it.
  UnattendedRun::Reset();
  // Setup_KN2 returns no error text to the caller; the reason is read from the standard error
  // output.
  testing::internal::CaptureStderr();
  Kinetra_Interface::Setup_KN2();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("*** " + Kinetra_Interface::ServiceProgramMissingText().toStdString()), std::string::npos) << said;
  // Refused: nothing was set up.
  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitRefused);
  UnattendedRun::Reset();
  EXPECT_TRUE(sc.lines.isEmpty()) << sc.lines.join(u'|').toStdString();
  for (const QString& key : {kServiceKey, kDriverKey})
    EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), key)) << key.toStdString();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
  EXPECT_FALSE(Treiber::Driver_IsRunning());
}

// On a machine that Wine itself starts, its start must not load the stand-in driver file.
TEST_F(KinetraControl, DriverIsDemandStartOnAMachineWineStarts) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\KinetraService.exe"), "svc");
  // This file in the prefix is what makes the machine count as one that Wine starts. The driver
  // then gets start= demand where the other set-up test expects auto.
  QFile stamp(env.machine->prefix() + QStringLiteral("/.update-timestamp"));
  ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
  stamp.write("1700000000\n");
  stamp.close();
  ScRecorder sc;
  Kinetra_Interface::Setup_KN2();
  ASSERT_FALSE(sc.lines.isEmpty());
  EXPECT_TRUE(sc.lines[0].startsWith(QStringLiteral("create Kinetra2PM type= kernel start= demand binPath= ")));
  // 3 is the registry number for demand start.
  EXPECT_EQ(dword(kDriverKey, QStringLiteral("Start")), 3);
  EXPECT_TRUE(Treiber::Driver_IsRunning());  // started by the program, not by Wine
}

// A wrong program path is repaired once; a path that differs only in case is left alone.
TEST_F(KinetraControl, ImagePathRepair) {
  QString error;
  const QString wrong = QStringLiteral("\"C:\\Old\\KinetraService.exe\"");
  // Written before the service exists, so the start has to correct a path it did not write itself.
  quib_REG::Reg_WriteExpandString(hklm(), kServiceKey, QStringLiteral("ImagePath"), wrong);
  KinetraServiceStandIn service;
  service.registerAsService();
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false)) << error.toStdString();
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kServiceKey, QStringLiteral("ImagePath")),
            Kinetra_Interface::ServiceProgramPath());

  // The service still runs from the first part; it is stopped so that the second call has to start
  // it again.
  platform::ServiceManager::stop(QStringLiteral("QX_KinService2"));
  const QString otherCase = Kinetra_Interface::ServiceProgramPath().toUpper();
  quib_REG::Reg_WriteExpandString(hklm(), kServiceKey, QStringLiteral("ImagePath"), otherCase);
  Kinetra_Interface::StartBackgroundTuning(error, true, false, false);
  // The upper-case text survives unchanged, which shows that the path comparison ignores case.
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kServiceKey, QStringLiteral("ImagePath")), otherCase);
}

TEST_F(KinetraControl, DriverThatCannotStartReportsIt) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\KinetraService.exe"), "svc");
  // Replaces the host program by one that does not exist. The driver can still be installed, but
  // starting it fails.
  platform::DriverHost::registerRunner(QStringLiteral("/nonexistent/Kinetra32"));
  QString error;
  EXPECT_FALSE(Kinetra_Interface::StartBackgroundTuning(error, true, true, true));
  EXPECT_EQ(error, QStringLiteral("Unable to start the required Driver! Please re-install the software."));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), kServiceKey));  // the service is not touched
}

TEST_F(KinetraControl, StopWithoutServiceAndTrayAutostartRules) {
  // The content does not matter for the removal, so any text will do.
  quib_REG::Reg_WriteString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3"), QStringLiteral("x"));
  QString error;
  EXPECT_TRUE(Kinetra_Interface::StopBackgroundTuning(error));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), kServiceKey));  // no service, no lone start type

  // Rewritten only when the text differs exactly.
  Kinetra_Interface::SetTrayAutostart(true);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")),
            Kinetra_Interface::ExpectedTrayText());
  // Unlike the service's image path, the tray entry is compared with case, so the upper-case text
  // is replaced.
  const QString upper = Kinetra_Interface::ExpectedTrayText().toUpper();
  quib_REG::Reg_WriteString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3"), upper);
  Kinetra_Interface::SetTrayAutostart(true);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")),
            Kinetra_Interface::ExpectedTrayText());
}

// The program needs no wiring of its own: installing the driver puts its files in place and
// the layer runs the driver host for it.
TEST(KinetraSetup, SetupKN2OnAFreshMachine) {
  // Gives the machine and the recorded pauses but no driver host, which the fixture would have
  // added.
  Environment env;
  env.machine->writeFile(kAppFolder + QStringLiteral("\\KinetraService.exe"), "svc");
  // Makes sure that no runner from an earlier test is left, so the driver can run only if the
  // program's own path sets one up.
  platform::DriverHost::unregisterRunner();
  Kinetra_Interface::Setup_KN2();
  EXPECT_TRUE(Treiber::Driver_IsInstalled());
  EXPECT_TRUE(Treiber::Driver_IsRunning());
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(kAppFolder + QStringLiteral("\\Kinetra64.sys"))));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(quib_REG::HKEY(HKLM), kServiceKey, QStringLiteral("ImagePath")));
  // Without the fixture the driver has to be stopped here, before its host and runner are removed,
  // or it would reach into the next test.
  platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
  platform::DriverHost::stopHost();
  platform::DriverHost::unregisterRunner();
  EXPECT_FALSE(Treiber::Driver_IsRunning());
}

// A prefix made by wineboot is one Wine itself starts: the driver goes in demand-start, as
// Wine's own reg.exe reads it back.
TEST(KinetraRealPrefix, DriverIsDemandStartOnAWinebootPrefix) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  ASSERT_TRUE(machine);
  // There is no Environment here, so the folder state is detected by hand and the pauses are
  // replaced by a function that does not wait.
  quib_apptools2::Detect();
  Kinetra_Interface::SetPauseFunction([](int) {});
  platform::DriverHost::registerRunner();
  platform::DriverHost::installDriverFiles(kAppFolder);
  const QString program = platform::WinPath::toHost(kAppFolder + QStringLiteral("\\KinetraService.exe"));
  QDir().mkpath(QFileInfo(program).absolutePath());
  QFile file(program);
  // The service program must exist, since Setup_KN2 refuses to do anything without it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("stand-in");
  file.close();

  Kinetra_Interface::Setup_KN2();
  // First checked through the layer's own registry; the export further down checks the same value
  // through Wine.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(quib_REG::HKEY(HKLM), kDriverKey, QStringLiteral("Start")), 3);
  platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
  platform::DriverHost::stopHost();
  platform::DriverHost::unregisterRunner();
  Kinetra_Interface::SetPauseFunction({});
  // The changes must be written to the prefix first, because Wine's reg.exe runs as a separate
  // program and reads what is stored there.
  ASSERT_TRUE(machine->flush());
  const QString exported = prefix.regExport(QStringLiteral("HKLM\\System\\CurrentControlSet\\Services\\Kinetra2PM"));
  // The export writes numbers as eight hexadecimal digits, so start type 3 appears as 00000003.
  EXPECT_TRUE(exported.contains(QStringLiteral("\"Start\"=dword:00000003"))) << exported.toStdString();
}

// The current release is the default; once a product text was read the release stays fixed.
TEST(ReleaseChoice, ReadingFixesTheCurrentRelease) {
  // This read is part of the test: it fixes the release, and the choice that follows must
  // therefore be refused.
  EXPECT_EQ(global::ProductKey.get(), QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27"));
  EXPECT_FALSE(platform::ChooseRelease(platform::Release::QX26));
  // The refused choice must leave no trace, so the release, the caption, the tray program and the
  // folder are all checked for the current one.
  EXPECT_EQ(platform::CurrentRelease(), platform::Release::QX27);
  EXPECT_EQ(global::ProductCaption.get(), QStringLiteral("Vantrelle Trevanto 27"));
  EXPECT_EQ(Kinetra_Interface::TrayExe.get(), QStringLiteral("Kinetra3.exe"));
  EXPECT_EQ(platform::Machine::appFolderWindowsPath(), QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27"));
}
