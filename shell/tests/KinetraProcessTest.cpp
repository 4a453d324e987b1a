// -SETUPKN2 run by the program itself against a temporary machine: the driver service is
// installed and running and the background service is registered, not started.
#include "foundation/quib_REG.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "tests/testkit/TestMachine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

const QString kDriverKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Kinetra2PM");
const QString kServiceKeyKinetraProcess = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
const QString kAppFolderKinetraProcess = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27");

} // namespace

TEST(KinetraProcess, SetupKN2InstallsTheDriverAndRegistersTheService) {
  testkit::TestMachineOptions options;
  // The machine is neither opened nor made current here, because the program started below has to
  // open it by itself. The test opens it only after that program has ended.
  options.open = false;
  options.makeCurrent = false;
  testkit::TestMachine m(options);
  // The content does not matter, only that the file exists: without it the mode registers nothing,
  // as the second test shows.
  m.writeFile(kAppFolderKinetraProcess + QStringLiteral("\\KinetraService.exe"), "stand-in");

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Points the child at the temporary machine. The rest of the environment is inherited, so
  // without this line the child would work on whatever prefix the caller's environment leads to.
  env.insert(QStringLiteral("WINEPREFIX"), m.prefix());
  // Lets Qt start without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-SETUPKN2")});
  ASSERT_TRUE(p.waitForStarted(5000));
  // Fatal on a time-out, so that the checks below do not run against a half-finished set-up.
  ASSERT_TRUE(p.waitForFinished(15000)) << "the mode must end by itself";
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  QString error;
  auto machine = platform::Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // The registry and service calls below take no machine argument and work on the current one, so
  // this has to come first.
  platform::Machine::setCurrent(machine);
  const auto hklm = win::HKEY_LOCAL_MACHINE;
  // The driver: a kernel service with automatic start from the program folder, running.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm, kDriverKey, QStringLiteral("Type")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm, kDriverKey, QStringLiteral("Start")), 2);
  EXPECT_TRUE(quib_REG::Reg_ReadString(hklm, kDriverKey, QStringLiteral("ImagePath"))
                  .contains(kAppFolderKinetraProcess + QStringLiteral("\\Kinetra64.sys"), Qt::CaseInsensitive));
  platform::ServiceStatus driver;
  EXPECT_TRUE(platform::ServiceManager::status(QStringLiteral("Kinetra2PM"), &driver));
  EXPECT_EQ(driver.state, win::SERVICE_RUNNING);
  // The background service: registered (shared process, automatic start), not started.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm, kServiceKeyKinetraProcess, QStringLiteral("Type")), 0x20);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm, kServiceKeyKinetraProcess, QStringLiteral("Start")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm, kServiceKeyKinetraProcess, QStringLiteral("DisplayName")),
            QStringLiteral("Vantrelle Kinetra 2 Service"));
  EXPECT_TRUE(quib_REG::Reg_ReadString(hklm, kServiceKeyKinetraProcess, QStringLiteral("ImagePath"))
                  .contains(kAppFolderKinetraProcess + QStringLiteral("\\KinetraService.exe"), Qt::CaseInsensitive));
  platform::ServiceStatus service;
  // The background service was never started, so a missing status is accepted. If there is one, it
  // must say stopped. The driver above, in contrast, must report a status.
  if (platform::ServiceManager::status(QStringLiteral("QX_KinService2"), &service))
    EXPECT_EQ(service.state, win::SERVICE_STOPPED);

  // The driver host outlives the program, as a loaded driver does; the test ends it.
  EXPECT_TRUE(platform::DriverHost::stopHost());
  // The current machine is shared by the whole process. Clearing it keeps later tests from working
  // on this temporary one.
  platform::Machine::setCurrent(nullptr);
}

// Without the service program the mode registers nothing and says why.
TEST(KinetraProcess, SetupKN2WithoutTheServiceProgramRegistersNothing) {
  testkit::TestMachineOptions options;
  options.open = false;
  options.makeCurrent = false;
  // KinetraService.exe is left out on purpose, which is the only difference from the set-up of the
  // first test.
  testkit::TestMachine m(options);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), m.prefix());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-SETUPKN2")});
  ASSERT_TRUE(p.waitForStarted(5000));
  ASSERT_TRUE(p.waitForFinished(15000)) << "the mode must end by itself";
  // The message has to name the missing file. The exit code is not checked here.
  EXPECT_TRUE(p.readAllStandardError().contains("KinetraService.exe"));

  QString error;
  auto machine = platform::Machine::open(m.prefix(), {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  platform::Machine::setCurrent(machine);
  // Both keys have to be absent: the missing service program must keep the driver from being
  // installed as well.
  for (const QString& key : {kDriverKey, kServiceKeyKinetraProcess})
    EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, key)) << key.toStdString();
  platform::ServiceStatus driver;
  EXPECT_FALSE(platform::ServiceManager::status(QStringLiteral("Kinetra2PM"), &driver));
  // The result is ignored, since no driver should have been started and there may be no host to
  // end.
  platform::DriverHost::stopHost();
  platform::Machine::setCurrent(nullptr);
}
