// The SSD assistant's seven settings on small machines: what is read, what Optimize changes,
// and that TRIM is only shown.
#include "drivetools/ssd/nogui_SSDAssistent.h"
#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/ProcessRunner.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

namespace S = nogui_SSDAssistent;

namespace {

// One service section in the text form of Wine's registry files, Start written as eight hex
// digits: 2 becomes dword:00000002. The newline in front lets sections be joined with +. Start 2
// is automatic, 3 manual and 4 disabled.
QString serviceKey(const char* name, int start) {
  return QStringLiteral("\n[System\\\\ControlSet001\\\\Services\\\\%1] 1700000000\n\"Start\"=dword:%2\n\"Type\"=dword:00000020\n")
      .arg(QLatin1String(name)).arg(start, 8, 16, QLatin1Char('0'));
}

// Read through CurrentControlSet, while the seeds are written under ControlSet001; the checks need
// both names to lead to the same key.
const QString kPrefetch = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters");

// A test machine with the given system hive, ready for the assistant. The options are built in a
// lambda because the member needs them when it is constructed. Detect() follows in the body, when
// the machine with its Windows version exists. The wait function is global: an empty one spares
// the tests the real waits, and the destructor takes it out again.
struct Machine {
  testkit::TestMachine machine;
  explicit Machine(const QString& systemReg, const QString& major = QStringLiteral("10"))
      : machine([&] {
          testkit::TestMachineOptions o;
          o.systemReg = systemReg;
          o.currentMajorVersionNumber = major;
          if (major == u"6") {
            o.currentMinorVersionNumber = QStringLiteral("1");
            o.currentVersion = QStringLiteral("6.1");
            o.productName = QStringLiteral("Windows 7 Professional");
            o.currentBuildNumber = QStringLiteral("7601");
          }
          return o;
        }()) {
    quib_apptools2::Detect();
    S::SetWaitFunction([](int) {});
  }
  ~Machine() { S::SetWaitFunction({}); }
};

} // namespace

TEST(SSDAssistent, ReadsTheSevenSettingsAsTheTableSays) {
  Machine m(serviceKey("WSearch", 2) + serviceKey("SysMain", 4) +
            QStringLiteral("\n[System\\\\ControlSet001\\\\Control\\\\Session Manager\\\\Memory Management\\\\PrefetchParameters] 1700000000\n"
                           "\"EnableSuperFetch\"=dword:00000003\n"
                           "\n[Software\\\\Microsoft\\\\Dfrg\\\\BootOptimizeFunction] 1700000000\n\"Enable\"=\"n\"\n"));
  const auto s = S::READ_CURRENT_STATUS();
  // An assertion, because the checks below index the list by setting.
  ASSERT_EQ(s.size(), int(S::SettingCount));
  EXPECT_EQ(s[S::TRIM].state, S::State::Recommended) << "a missing DisableDeleteNotify reads as 0";
  EXPECT_FALSE(s[S::TRIM].switchEnabled);
  EXPECT_TRUE(s[S::TRIM].trimNote);
  EXPECT_EQ(s[S::Indexdienst].state, S::State::NotRecommended);
  // The disabled SysMain service decides here; EnableSuperFetch still stands at 3 in the seed.
  EXPECT_EQ(s[S::Superfetch].state, S::State::Recommended);
  EXPECT_EQ(s[S::Prefetch].state, S::State::NotRecommended) << "no EnablePrefetcher: active";
  EXPECT_TRUE(s[S::Prefetch].active);
  // Nothing in the seed turns hibernation on, and that reads as off, the recommended state.
  EXPECT_EQ(s[S::Ruhezustand].state, S::State::Recommended);
  EXPECT_EQ(s[S::Defrag].state, S::State::NotAvailable) << "no defragsvc key";
  EXPECT_FALSE(s[S::Defrag].switchEnabled);
  EXPECT_EQ(s[S::BootTimeDefrag].state, S::State::Recommended) << "\"n\" counts after upper-casing";
}

TEST(SSDAssistent, OptimizeSetsEveryAvailableSettingButTrimAndWritesOnlyItsValues) {
  Machine m(serviceKey("WSearch", 2) + serviceKey("SysMain", 2) + serviceKey("defragsvc", 2) +
            QStringLiteral("\n[System\\\\ControlSet001\\\\Control\\\\FileSystem] 1700000000\n\"DisableDeleteNotify\"=dword:00000001\n"));
  // The machine starts with hibernation off, so it is switched on to give Optimize something to
  // change.
  S::Hibernation_Set(true);
  const auto before = S::READ_CURRENT_STATUS();
  EXPECT_EQ(before[S::TRIM].state, S::State::NotRecommended);
  EXPECT_EQ(before[S::Ruhezustand].state, S::State::NotRecommended);
  const auto todo = S::SettingsToOptimize(before);
  EXPECT_FALSE(todo.contains(S::TRIM));
  for (S::Setting s : todo) ASSERT_TRUE(S::Switch(s, before[s], QString()));
  const auto after = S::READ_CURRENT_STATUS();
  // Starts behind TRIM, which has to stay before Indexdienst in the enum: it keeps its state and
  // would fail this loop.
  for (int i = S::Indexdienst; i < S::SettingCount; ++i) EXPECT_EQ(after[i].state, S::State::Recommended) << i;
  EXPECT_EQ(after[S::TRIM].state, S::State::NotRecommended) << "TRIM is only shown";
  // The service goes to manual, not disabled, so a defragmentation can still be started on demand.
  EXPECT_EQ(quib_strings::Service_ReadStartValue(QStringLiteral("defragsvc")), 3);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnableSuperFetch")), 0);
  // Still the 1 from the seed: Optimize wrote nothing for TRIM.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
                                      QStringLiteral("DisableDeleteNotify")), 1);
  // A click on a recommended setting moves it back.
  ASSERT_TRUE(S::Switch(S::Prefetch, after[S::Prefetch], QString()));
  // 3 turns prefetching on for both boot and programs.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")), 3);
}

// A switch waits for its backup entry: with the store refusing writes every setting stays as
// it is and the switch says so; with the store working, the backup gives every setting back.
TEST(SSDAssistent, SwitchesWaitForTheirBackupEntryAndTheBackupGivesThemBack) {
  Machine m(serviceKey("WSearch", 2) + serviceKey("SysMain", 2) + serviceKey("defragsvc", 2) +
            QStringLiteral("\n[Software\\\\Microsoft\\\\Dfrg\\\\BootOptimizeFunction] 1700000000\n\"Enable\"=\"Y\"\n"));
  const auto before = S::READ_CURRENT_STATUS();
  const auto todo = S::SettingsToOptimize(before);
  // The seed alone gives four settings to change: three automatic services and boot
  // defragmentation at "Y". A shorter list would let the loops below pass without testing much.
  ASSERT_GE(todo.size(), 4);
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("SSD"));
  ASSERT_FALSE(file.isEmpty());
  Backup_Registry::Backup_WriteInfo(file, QStringLiteral("SSD"), QStringLiteral("SSD"), QString(), true);
  // After the companion file: it counts the backup in the program's own key.
  const QByteArray systemBefore = m.machine.hiveText(QStringLiteral("system.reg"));
  Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::WritesFail);
  // Expectations rather than assertions, so that the fault, which is global, is taken back below
  // even when a switch fails the check.
  for (S::Setting s : todo)
    EXPECT_FALSE(S::Switch(s, before[s], file)) << s;
  Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
  // The whole hive is compared, so a changed value outside the seven settings shows too. A plain
  // bool keeps a failure from printing both texts in full.
  EXPECT_TRUE(m.machine.hiveText(QStringLiteral("system.reg")) == systemBefore);

  // The states read at the start still hold, because the refused round changed nothing.
  for (S::Setting s : todo)
    EXPECT_TRUE(S::Switch(s, before[s], file)) << s;
  // Comes after the last switch and before the store reads the backups, so that the info covers
  // all entries.
  Backup_Registry::Backup_UpdateInfo(file);
  const auto changed = S::READ_CURRENT_STATUS();
  for (S::Setting s : todo)
    EXPECT_EQ(changed[s].state, S::State::Recommended) << s;
  TBackups store;
  store.Read_Backups();
  // All switches wrote into one file, so they make one row, and restoring it brings back every
  // setting together.
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  const auto restored = S::READ_CURRENT_STATUS();
  for (int i = 0; i < S::SettingCount; ++i) {
    EXPECT_EQ(restored[i].state, before[i].state) << i;
    EXPECT_EQ(restored[i].active, before[i].active) << i;
  }
  // Checked as numbers too, because a state only rates a setting and does not tell the exact start
  // value.
  for (const char* service : {"WSearch", "SysMain", "defragsvc"})
    EXPECT_EQ(quib_strings::Service_ReadStartValue(QLatin1String(service)), 2) << service;
}

TEST(SSDAssistent, WithoutFsutilTrimIsNotAvailable) {
  // The braces matter: with round brackets this line would declare a function instead of a
  // machine.
  Machine m{QString()};
  EXPECT_EQ(S::READ_CURRENT_STATUS()[S::TRIM].state, S::State::Recommended);
  // An empty tool stands for a missing fsutil. The registration outlives the test machine, so it
  // is reset at the end; the check between is an expectation and cannot skip that.
  platform::ProcessRunner::setTool(QStringLiteral("fsutil"), {});
  EXPECT_EQ(S::READ_CURRENT_STATUS()[S::TRIM].state, S::State::NotAvailable);
  platform::ProcessRunner::resetTool(QStringLiteral("fsutil"));
}

TEST(SSDAssistent, TutorialOptionDefaultsToShown) {
  Machine m{QString()};
  // Nothing has been saved yet, so this is the default; the false read back below shows that a
  // saved value wins over it.
  EXPECT_TRUE(S::Load_TutorialOption());
  S::Save_TutorialOption(false);
  EXPECT_FALSE(S::Load_TutorialOption());
}
