// The previous release's automatic page on a prefix Wine made itself, stand-ins planted for
// the service and the tray program: what it writes reads back through Wine's own reg.exe, and
// the protocol's copy lands in Wine's own temporary folder and is opened.
#include "foundation/MessageBoxes.h"
#include "foundation/quib_apptools2.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/Ipc.h"
#include "platform/ProcessLookup.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "previous/Form_MainNaviAutomatic.h"
#include "shell/Kinetra_Interface.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "tests/testkit/OpenedDocuments.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void plant(const QString& windowsPath) {
  const QString host = platform::WinPath::toHost(windowsPath);
  QDir().mkpath(QFileInfo(host).absolutePath());
  QFile f(host);
  if (f.open(QIODevice::WriteOnly))
    f.write("stand-in");
}

} // namespace

TEST(PreviousRealPrefix, NoticeAndSwitchWriteUnderTheReleasesKeyOnlyAndTheProtocolCopyOpens) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  ASSERT_TRUE(machine);
  // Wine keeps the registry in its server while one runs: let it end before our writes.
  p.startServer();
  p.stopServer();
  quib_apptools2::Detect();
  machine->installShippedFiles();
  Kinetra_Interface::SetPauseFunction([](int) {});
  platform::Ipc_SetTimeout(5000);
  platform::ServiceManager::setStartDelayMs(0);
  platform::ServiceManager::setStopDelayMs(0);
  platform::DriverHost::registerRunner();
  platform::DriverHost::installDriverFiles(quib_apptools2::AppFolder);
  platform::ProcessLookup::setFakeProcesses(QStringList());
  QTemporaryDir wineDir;
  const QString wine = wineDir.path() + QStringLiteral("/wine");
  {
    QFile f(wine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  platform::ProcessRunner::setWineProgram(wine);
  testkit::KinetraServiceStandIn service;
  service.registerAsService();
  plant(quib_apptools2::AppFolder + QStringLiteral("\\Kinetra2.exe"));
  MessageBoxes::clearAnswers();
  {
    TForm_MainNavi_Automatic page;
    page.resize(1024, 700);
    // The notice answered yes with the box ticked; game mode on switches process tuning on first.
    MessageBoxes::setNextAnswer(6, true);
    page.Image_Ludrix_Schalter2Click();
    EXPECT_TRUE(service.codes().contains(246u));

    // Wine keeps the temporary folder at C:\users\<user>\Temp and has no AppData\Local\Temp.
    plant(quib_apptools2::AppFolder + QStringLiteral("\\automatic_protocol.txt"));
    testkit::OpenedDocuments desktop;
    page.ZarnelMouseImage4State_ExportClick();
    EXPECT_FALSE(quib_apptools2::UserTempFolder.contains(QStringLiteral("AppData"), Qt::CaseInsensitive));
    const QString copy = platform::WinPath::toHost(quib_apptools2::UserTempFolder + QStringLiteral("\\automatic_protocol.txt"));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << copy.toStdString();
    EXPECT_EQ(f.readAll(), QByteArray("stand-in"));
    EXPECT_EQ(desktop.only(), QFileInfo(copy).canonicalFilePath());
  }
  platform::ServiceManager::stop(QStringLiteral("QX_KinService2"));
  platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
  platform::DriverHost::stopHost();
  platform::DriverHost::unregisterRunner();
  testkit::KinetraServiceStandIn::unregisterService();
  platform::ProcessRunner::setWineProgram(QString());
  platform::ProcessLookup::setFakeProcesses(std::nullopt);
  Kinetra_Interface::SetPauseFunction({});
  ASSERT_TRUE(machine->flush());

  QString out;
  EXPECT_EQ(p.reg({QStringLiteral("query"), QStringLiteral("HKLM\\Software\\Vantrelle\\Vantrelle Trevanto 26\\Options"),
                   QStringLiteral("/v"), QStringLiteral("Ludrix_HideFirstActivation")},
                  &out),
            0);
  EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Ludrix_HideFirstActivation\\s+REG_DWORD\\s+0x1"))))
      << out.toStdString();
  EXPECT_TRUE(p.regQuery({QStringLiteral("HKLM\\Software\\Vantrelle\\Vantrelle Trevanto 27")}, &out));
  EXPECT_TRUE(out.isNull()) << out.toStdString();
  EXPECT_EQ(p.reg({QStringLiteral("query"), QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                   QStringLiteral("/v"), QStringLiteral("Vantrelle Trevanto Kinetra3")},
                  &out),
            0);
  EXPECT_TRUE(out.contains(QStringLiteral("Kinetra2.exe"))) << out.toStdString();
}
