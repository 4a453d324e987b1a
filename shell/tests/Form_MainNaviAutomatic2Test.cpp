#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/HTMLabel.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/DriverHost.h"
#include "platform/ProcessLookup.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "platform/tools/ScExe.h"
#include "shell/Form_MainNaviAutomatic2.h"
#include "shell/IPCClient.h"
#include "shell/Kinetra_Interface.h"
#include "shell/nogui_ProfileBooster.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QThread>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace kintest;
using testkit::KinetraServiceStandIn;

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

const QString kServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

class AutomaticPage : public ::testing::Test {
protected:
  void SetUp() override {
    // Earlier window tests may leave the program "closing"; the page would then stay idle.
    global::AppClosing = false;
    std::memset(&LastKinetraStatus, 0, sizeof LastKinetraStatus);
    std::memset(&LastKinetraStats, 0, sizeof LastKinetraStats);
    platform::DriverHost::registerRunner();
    platform::DriverHost::installDriverFiles(kAppFolder);
    platform::ProcessLookup::setFakeProcesses(QStringList());
    service.registerAsService();
    env.machine->writeFile(kAppFolder + QStringLiteral("\\Kinetra3.exe"), "tray");
    // The tray program "runs" through a host stand-in for wine that only records the start.
    wineScript = wineDir.path() + QStringLiteral("/wine");
    QFile f(wineScript);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$@\" >> '" + QString(wineDir.path() + QStringLiteral("/started.txt")).toUtf8() + "'\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::ProcessRunner::setWineProgram(wineScript);
    platform::ProcessRunner::setTool(QStringLiteral("sc.exe"), [this](platform::ToolInvocation& t) {
      scLines.append(t.argumentText);
      const auto r = platform::tools::ScExe_Run(t.arguments);
      t.console += r.console;
      return r.exitCode;
    });
    MessageBoxes::clearLog();
  }
  void TearDown() override {
    page.reset();
    platform::ProcessRunner::resetTool(QStringLiteral("sc.exe"));
    platform::ProcessRunner::setWineProgram(QString());
    platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
    platform::DriverHost::stopHost();
    platform::DriverHost::unregisterRunner();
    platform::ProcessLookup::setFakeProcesses(std::nullopt);
    KinetraServiceStandIn::unregisterService();
  }
  void openPage() {
    page = std::make_unique<TForm_MainNavi_Automatic2>();
    page->resize(1000, 700);
  }
  quib_REG::HKEY hklm() const { return quib_REG::HKEY(HKLM); }
  win::DWORD serviceState() const {
    platform::ServiceStatus s;
    return platform::ServiceManager::status(QStringLiteral("QX_KinService2"), &s) ? s.state : 0;
  }
  QString trayStarted() const {
    QFile f(wineDir.path() + QStringLiteral("/started.txt"));
    for (int i = 0; i < 150 && !f.exists(); ++i)
      QThread::msleep(20);
    QThread::msleep(20);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }

  Environment env;
  KinetraServiceStandIn service;
  QTemporaryDir wineDir;
  QString wineScript;
  QStringList scLines;
  std::unique_ptr<TForm_MainNavi_Automatic2> page;
};

} // namespace

TEST_F(AutomaticPage, SwitchingOnStartsEverythingAndOffStopsTheService) {
  openPage();
  ASSERT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 0);
  page->ZarnelMouseImage3State_KN_Boost->Click();

  ASSERT_EQ(scLines.size(), 4);
  EXPECT_TRUE(scLines[0].startsWith(QStringLiteral("create Kinetra2PM type= kernel start= auto binPath= \"")));
  EXPECT_EQ(scLines[1], QStringLiteral("start Kinetra2PM"));
  EXPECT_TRUE(scLines[2].startsWith(QStringLiteral("create QX_KinService2 type= share start= auto binPath= \"")));
  EXPECT_EQ(scLines[3], QStringLiteral("start QX_KinService2"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("Start")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("DelayedAutostart")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")),
            u'"' + kAppFolder + QStringLiteral("\\Kinetra3.exe\" -TRAY"));
  EXPECT_TRUE(trayStarted().endsWith(QStringLiteral("Kinetra3.exe")));
  EXPECT_EQ(service.status().dw_Active_Kinetra, 1u);

  // The next tick shows what the service reports.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 1);
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE_PARTIAL);

  // Off again with a profile still active: the last function off stops the service.
  TKinetra3Status st = service.status();
  st.dw_Active_Profile = 2;
  service.setStatus(st);
  service.clearReceived();
  page->ZarnelMouseImage3State_KN_Boost->Click();
  EXPECT_TRUE(service.codes().contains(1601u));
  EXPECT_EQ(serviceState(), win::SERVICE_STOPPED);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("Start")), 3);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
}

TEST_F(AutomaticPage, ProfilesApplyAndRestoreThroughTheService) {
  createTestService(*env.machine, QStringLiteral("TestSvcGame"), true);
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\PB_Game.ini"), "1Pgame.exe\r\n1STestSvcGame\r\n");
  service.setProcessCount(QStringLiteral("game.exe"), 1);
  QString error;
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false));
  openPage();
  service.clearReceived();

  page->ZarnelMouseImage3State_Radio_Gaming->Click();
  const QList<std::uint32_t> codes = service.codes();
  EXPECT_TRUE(codes.contains(3001u));
  EXPECT_TRUE(codes.contains(3011u));
  EXPECT_TRUE(codes.contains(2002u));
  const QString ring = nogui_ProfileBooster::ProtocolKey(QStringLiteral("PB"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), nogui_ProfileBooster::SavedServicesKey(), QStringLiteral("TestSvcGame")), 4);
  EXPECT_EQ(service.status().dw_Active_Profile, 1u);
  EXPECT_FALSE(page->PB_CHANGING_PROFILE_NOW);

  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Gaming->HelpContext, 1);
  EXPECT_TRUE(page->HTMLabel_History_Profile->HTMLText().contains(ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_GAME));

  // The selected profile again: nothing happens.
  service.clearReceived();
  page->ZarnelMouseImage3State_Radio_Gaming->Click();
  EXPECT_TRUE(service.codes().isEmpty());

  // Standard starts the stopped service again.
  page->ZarnelMouseImage3State_Radio_Off->Click();
  EXPECT_TRUE(service.codes().contains(3012u));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), nogui_ProfileBooster::SavedServicesKey()));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 2);
  EXPECT_EQ(service.status().dw_Active_Profile, 0u);
}

TEST_F(AutomaticPage, ProfileWithoutEntriesOnlyTellsSo) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\PB_Custom.ini"), "0Px.exe\r\n");
  openPage();
  page->ZarnelMouseImage3State_Radio_Custom->Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(ProjectMessages::MESSAGE_KN3_CUSTOMPROFILE_NO_FILTERS));
  EXPECT_TRUE(service.codes().isEmpty());
  EXPECT_TRUE(scLines.isEmpty());
}

TEST_F(AutomaticPage, CustomCleanNeedsACheckedFilter) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"), "[A]\r\nchecked=0\r\n[B]\r\nchecked=0\r\n");
  openPage();
  page->ZarnelMouseImage3State_AutoClean_Custom->Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(ProjectMessages::MESSAGE_KN3_CUSTOMCLEAN_NO_FILTERS + u' '));
  EXPECT_TRUE(scLines.isEmpty());

  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"), "[A]\r\nchecked=1\r\n");
  page->ZarnelMouseImage3State_AutoClean_Custom->Click();
  EXPECT_EQ(service.status().dw_Active_CustomClean, 1u);
}

TEST_F(AutomaticPage, WithoutServiceShowsTheStoredCopies) {
  TKinetra3Status stored{1, 1, 1, 1, 1, 2};
  quib_REG::Reg_WriteValue(hklm(), kProductKey + QStringLiteral("\\Options\\Kinetra3"), QStringLiteral("KN3status"), &stored,
                           sizeof stored, 3);
  TKinetra3Stats stats{};
  stats.dw_Stats_KN_Boosted = 17;
  stats.dw_Stats_Profile_ServicesChanged = 4;
  stats.u64_Stats_AutoClean_Bytes = 20480;
  quib_REG::Reg_WriteValue(hklm(), kProductKey + QStringLiteral("\\Stats\\Kinetra3"), QStringLiteral("KN3Stats"), &stats,
                           sizeof stats, 3);
  openPage();
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Office->HelpContext, 1);
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Off->HelpContext, 0);
  EXPECT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 0);  // switches show off
  EXPECT_EQ(page->ZarnelMouseImage3State_AutoClean_Temp->HelpContext, 0);
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE);
  EXPECT_EQ(page->Label_Status_Profile->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE);
  EXPECT_EQ(page->Label_Stats_KN_Boosted->text(), QStringLiteral("17"));
  EXPECT_EQ(page->Label_Stats_Profile_ServicesChanged->text(), QStringLiteral("4"));
  EXPECT_EQ(page->Label_Stats_AutoClean_Bytes->text(), QStringLiteral("20 KB"));
  EXPECT_EQ(page->HTMLabel_History_KN->HTMLText(), ProjectMessages::MESSAGE_KN3_PROT_EMPTY);
}

TEST_F(AutomaticPage, LayoutShowsStatisticsOnlyOnTallColumns) {
  openPage();
  page->resize(900, 780 + 48);  // column height exactly 780
  page->FormResize();
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->height(), 780);
  EXPECT_TRUE(page->Panel_Stats_KN->isHidden());
  page->resize(900, 781 + 48);
  page->FormResize();
  EXPECT_FALSE(page->Panel_Stats_KN->isHidden());
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->width(), 284);
  EXPECT_EQ(page->AdvSmoothPanel_AutoClean->x(), 16 + 284 + 8);
}
