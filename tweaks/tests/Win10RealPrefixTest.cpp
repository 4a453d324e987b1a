// The Windows 10 half of the privacy manager, its hosts block, the user-rights manager and the
// tuning assistant on real Wine prefixes, read back with Wine's own reg.exe and files.
#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton2.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/ass/nogui_ASS.h"
#include "tweaks/privacy/FormASWin10.h"
#include "tweaks/privacy/nogui_HostsBlock.h"
#include "tweaks/rights/FormRIGHTS.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, just like an empty file, so a caller has
// to rule out empty before comparing contents.
QByteArray readHost(const QString& host) {
  QFile f(host);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Win10RealPrefix, SecurePresetAndHostsBlockThroughTheWindow) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  tweaktest::DetectMachine();
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  machine->installShippedFiles();
  // Answers and log are static and outlive a single test, so leftovers from an earlier one could
  // answer the question asked here.
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();
  auto main = std::make_unique<testkit::HostStandIn>();
  ASSERT_TRUE(machine->flush());
  const QString hosts = p.prefix() + QStringLiteral("/drive_c/windows/system32/drivers/etc/hosts");
  const QByteArray wineHosts = readHost(hosts);
  // Every array starts with an empty one, so without this check the startsWith test further down
  // would pass even if the hosts file had never been read.
  ASSERT_FALSE(wineHosts.isEmpty());
  const auto letWineGo = [&p] {
    p.startServer();
    p.stopServer();
  };
  letWineGo();
  {
    TForm_ASWin10 w;
    // The answer has to be queued before the click, because the click handler runs to its end
    // before the next line.
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w.QuibButton_SetToSecureSettings->Click();
    // The registry rows below are read by Wine from the prefix, so the changes held by the machine
    // must be written out first. The hosts file is read straight from disk after its own click,
    // with no flush in between.
    ASSERT_TRUE(machine->flush());
    w.Button_Telemetry_Hostsfile_Set->Click();
  }
  const QString pol = QStringLiteral("HKLM\\Software\\Policies\\Microsoft\\Windows\\");
  // The state is the value's type and hexadecimal data as one text, or "missing" when the value
  // does not exist.
  const struct { QString key; const char* name; const char* state; } rows[] = {
      {pol + QStringLiteral("DataCollection"), "AllowTelemetry", "REG_DWORD 0x0"},
      {pol + QStringLiteral("AppCompat"), "AITEnable", "REG_DWORD 0x0"},
      {pol + QStringLiteral("AppCompat"), "DisableInventory", "REG_DWORD 0x1"},
      {pol + QStringLiteral("DeliveryOptimization"), "DODownloadMode", "REG_DWORD 0x0"},
      {pol + QStringLiteral("TabletPC"), "PreventHandwritingDataSharing", "REG_DWORD 0x1"},
      {pol + QStringLiteral("HandwritingErrorReports"), "PreventHandwritingErrorReports", "REG_DWORD 0x1"},
      {QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo"), "Enabled", "REG_DWORD 0x0"},
      {QStringLiteral("HKLM\\Software\\Microsoft\\WcmSvc\\wifinetworkmanager\\config"), "AutoConnectAllowedOEM", "REG_DWORD 0x0"},
      // A device box nobody touched leaves its missing value missing.
      {QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\DeviceAccess\\Global\\{E5323777-F976-4f5b-9B55-B94699C46E44}"),
       "Value", "missing"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(p.regValue(r.key, QLatin1String(r.name)), QLatin1String(r.state)) << qPrintable(r.key) << " " << r.name;
  // Wine's own hosts file, its bytes kept, the block after it.
  const QByteArray now = readHost(hosts);
  EXPECT_TRUE(now.startsWith(wineHosts));
  // This compares the whole file with the program's own function, so a mistake inside WithBlock
  // would pass here. The literal text in the next check does not depend on that function.
  EXPECT_EQ(now, HostsBlock::WithBlock(wineHosts));
  EXPECT_TRUE(now.contains("\r\n# added by Trevanto (begin)\r\n127.0.0.1 vortex.data.microsoft.com\r\n"));
  main.reset();
}

TEST(Win10RealPrefix, RightsForTheUserAndAssistantProposals) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto machine = p.open();
  tweaktest::DetectMachine();
  machine->installShippedFiles();
  MessageBoxes::clearAnswers();
  auto main = std::make_unique<testkit::HostStandIn>();
  p.startServer();
  p.stopServer();
  {
    TForm_RIGHTS w;
    // The timer's handler is called directly, so the user list is filled without waiting for an
    // event loop.
    w.QuibThreadTimer_StarterTimer();
    ASSERT_EQ(w.ComboBox_User->count(), 2);  // the prefix's one account and all users
    EXPECT_EQ(w.ComboBox_User->currentIndex(), 0);
    EXPECT_TRUE(w.QuibButton_Apply->isEnabled());
    w.Box(24)->setChecked(true);
    w.Box(11)->setChecked(true);
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w.QuibButton_Apply->Click();
  }
  ASSERT_TRUE(machine->flush());
  const QString sys = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\");
  EXPECT_EQ(p.regValue(sys + QStringLiteral("System"), QStringLiteral("DisableTaskMgr")), QStringLiteral("REG_DWORD 0x1"));
  EXPECT_EQ(p.regValue(sys + QStringLiteral("Explorer"), QStringLiteral("NoControlPanel")), QStringLiteral("REG_DWORD 0x1"));
  // With the first entry selected, the rights belong in the user's hive alone. A value here would
  // mean they were applied to the whole machine.
  EXPECT_EQ(p.regValue(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                  QStringLiteral("DisableTaskMgr")), QStringLiteral("missing"));

  // The assistant's proposals follow what Wine's registry says.
  TASSAnswers a;
  a.DOS = 2;
  a.SSD = true;
  TASS ass;
  ass.Search(a);
  QStringList codes;
  for (const TTreeData_ASS& n : ass.Nodes)
    codes << n.Code;
  // The expectation is taken from the prefix instead of assuming Wine's default: 0x1 means the
  // proposal must be absent, while 0x0 or a missing value means it must be offered.
  const bool shortNamesOff = p.regValue(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\FileSystem"),
                                   QStringLiteral("NtfsDisable8dot3NameCreation")) == QLatin1String("REG_DWORD 0x1");
  EXPECT_EQ(codes.contains(QStringLiteral("DOS1_OFF")), !shortNamesOff);
  // Here 0x0 is the state that counts as off, the reverse of the short name value above, and a
  // missing value again means the proposal is expected.
  const bool prefetchOff = p.regValue(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters"),
                                 QStringLiteral("EnablePrefetcher")) == QLatin1String("REG_DWORD 0x0");
  EXPECT_EQ(codes.contains(QStringLiteral("PREFETCH_OFF")), !prefetchOff);
  main.reset();
}
