/*
 * Runs tweak rows against simulated machines of five Windows versions and compares the registry
 * before and after. machineFor supplies the options, open builds the machine from them, and the
 * test then takes a row through ReadRow, putState, WriteRow, a second ReadRow and restoreAll.
 * putState and stateOf have to agree on what a state number means, since the number is all that is
 * compared. A case starts from the registry that the one before it restored, so a single dump per
 * machine serves as the reference for all its rows.
 */
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

using tweaktest::State;
using win::HKEY_CLASSES_ROOT;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using namespace TweakTable;

namespace {

enum class Os { XP, Win7, Win81, Win10, Win11 };

// Used for the trace text alone. The empty string after the switch covers a value outside the
// enumeration.
const char* osName(Os os) {
  switch (os) {
    case Os::XP: return "XP";
    case Os::Win7: return "7";
    case Os::Win81: return "8.1";
    case Os::Win10: return "10";
    case Os::Win11: return "11";
  }
  return "";
}

// The default options stand for Windows 10, so that case changes nothing and Windows 11 differs by
// its build number alone. The older systems clear the major and minor version numbers, which
// Windows has stored since version 10, and are told apart by currentVersion and the build.
testkit::TestMachineOptions machineFor(Os os) {
  testkit::TestMachineOptions o;
  switch (os) {
    case Os::XP:
      o.win64 = false;
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = QStringLiteral("5.1");
      o.currentBuildNumber = QStringLiteral("2600");
      break;
    case Os::Win7:
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = QStringLiteral("6.1");
      o.currentBuildNumber = QStringLiteral("7601");
      break;
    case Os::Win81:
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = QStringLiteral("6.3");
      o.currentBuildNumber = QStringLiteral("9600");
      break;
    case Os::Win10: break;
    case Os::Win11: o.currentBuildNumber = QStringLiteral("22631"); break;
  }
  // The server service (so that the share row is written), the video preview class and a
  // bitmap class with its icon, as Windows has them.
  o.systemReg = QStringLiteral(
      "[System\\\\ControlSet001\\\\Services\\\\lanmanserver\\\\parameters] 1\n"
      "\"Size\"=dword:00000001\n\n"
      "[Software\\\\Classes\\\\CLSID\\\\{87D62D94-71B3-4b9a-9489-5FE6850DC73E}] 1\n"
      "@=\"Video Media Properties Handler\"\n\n"
      "[Software\\\\Classes\\\\.bmp] 1\n"
      "@=\"Paint.Picture\"\n\n"
      "[Software\\\\Classes\\\\Paint.Picture\\\\DefaultIcon] 1\n"
      "@=\"imageres.dll,-70\"\n");
  // A menu-shadow mask of the older 4-byte form.
  o.userReg = QStringLiteral(
      "[Control Panel\\\\Desktop] 1\n"
      "\"UserPreferencesMask\"=hex:9e,1e,07,80\n");
  return o;
}

// Rows the generic round trip leaves to their own tests.
bool ownTest(const TTweakRow& r) {
  // Rows are matched by the text of their control name, so renaming one of these controls in the
  // table brings its row into the generic loop.
  const QString c = QLatin1String(r.control);
  return c == QLatin1String("CheckBox_AutoLogON") || c.startsWith(QLatin1String("ListView_")) ||
         c == QLatin1String("CheckBox_Ruhezustand") || c.contains(QLatin1String("bcdedit")) || r.kind == Kind::None;
}

// The states a row's control is put into.
QList<int> statesOf(const TTweakRow& r) {
  switch (r.ctl) {
    case Ctl::Check: return {0, 1};
    case Ctl::Radio: {
      QList<int> l;
      // A group has one state per button, and the state is the button's index.
      for (int i = 0; i < TTweakSettings::Controls(r).size(); ++i)
        l << i;
      return l;
    }
    // Two neighbouring or distant values inside the range: lo 0 and hi 5000 give 1000 and 1, while
    // lo 5 and hi 10 give 5 and 6.
    case Ctl::Spin: return {r.lo < 1000 && r.hi > 1000 ? 1000 : r.lo, r.lo + 1};
    case Ctl::Edit: return {0, 1};
  }
  return {};
}

void putState(TTweakSettings& s, const TTweakRow& r, int state) {
  // The first control carries the state for the whole row; for a radio group its value is the
  // index of the chosen button.
  TTweakControl& c = s[TTweakSettings::Controls(r).first()];
  c.checked = state == 1;
  c.value = state;
  if (r.ctl == Ctl::Edit)
    c.text = state ? QStringLiteral("C:\\Tweak Folder") : QStringLiteral("C:\\Other");
  if (r.spin) {
    TTweakControl& companion = s[QLatin1String(r.spin)];
    // The companion gets a value off its lower end where the range has room: lo 1 and hi 20 give
    // 8, lo 1 and hi 5 give 1. A row without a range (lo not below hi) keeps what was read.
    companion.value = r.lo < r.hi ? r.lo + (r.hi > r.lo + 7 ? 7 : 0) : companion.value;
    companion.text = state ? QStringLiteral("Hinweis") : QString();
  }
  if (QLatin1String(r.control) == QLatin1String("CheckBox_LegalNotice"))
    s[QStringLiteral("Edit_LegalNoticeCaption")].text = QStringLiteral("Hinweis");
}

// What a state reads back as, in the terms putState used.
int stateOf(TTweakSettings& s, const TTweakRow& r) {
  const TTweakControl c = s.C.value(TTweakSettings::Controls(r).first());
  switch (r.ctl) {
    case Ctl::Check: return c.checked ? 1 : 0;
    case Ctl::Radio:
    case Ctl::Spin: return c.value;
    // Any text other than the one putState writes for state 1 counts as state 0.
    case Ctl::Edit: return c.text == QLatin1String("C:\\Tweak Folder") ? 1 : 0;
  }
  // No state is negative, so a control kind missing from the switch fails the comparison.
  return -1;
}


class TweakTableTest : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;

  void open(Os os) {
    // The old machine has to be gone before the next one is built; the assignment alone would
    // construct the new one first and destroy the old one afterwards.
    machine.reset();
    machine = std::make_unique<testkit::TestMachine>(machineFor(os));
    tweaktest::DetectMachine();
    QFile icon(QStringLiteral(TRV_APPDATA_DIR "/data/BlankIcon.ico"));
    // ASSERT macros leave the function with a plain return, so open must stay void.
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    machine->writeFile(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\data\\BlankIcon.ico"), icon.readAll());
    // The file classes of Windows the rows write into (a machine without one leaves its row off).
    for (const char* cls : {"*", "Directory", "AudioCD", "Piffile"})
      ASSERT_TRUE(quib_REG::Reg_CreateKey(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\") + QLatin1String(cls)));
  }

  QString newBackup(TTweakSettings& s) {
    // The file name goes into the settings before WriteRow runs, and the caller completes the
    // backup with Backup_UpdateInfo after the write.
    s.backupfile = Backup_Registry::Backup_NewFileName(
        platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"), QStringLiteral("TW"));
    Backup_Registry::Backup_WriteInfo(s.backupfile, QStringLiteral("TW"), QStringLiteral("TW_CHANGED"), QString(), true);
    return s.backupfile;
  }

  // Restores every backup there is and removes them all.
  void restoreAll() {
    TBackups store;
    store.Read_Backups();
    for (int i = 0; i < store.RowCount(); ++i)
      store.SetSelected(i, true);
    // With no backup in the store there is nothing to restore, and that is no failure.
    if (store.RowCount()) {
      EXPECT_TRUE(store.Restore_Selected());
      // The list is read anew after the restore and selected again, so the deletion works on the
      // current rows. Emptying the store keeps an earlier case's backup out of the next restore.
      store.Read_Backups();
      for (int i = 0; i < store.RowCount(); ++i)
        store.SetSelected(i, true);
      store.Delete_Selected_Backups();
    }
  }
};

} // namespace

// Every row, every state of its control, on every gate machine: the state written reads back
// as itself, a disabled control writes nothing, and the backup gives the hives back.
TEST_F(TweakTableTest, EveryRowRoundTripsAndItsBackupRestoresTheHives) {
  for (Os os : {Os::XP, Os::Win7, Os::Win81, Os::Win10, Os::Win11}) {
    open(os);
    const QString before = tweaktest::DumpRegistry();
    for (const TTweakRow& r : TTweakSettings::Rows()) {
      if (ownTest(r))
        continue;
      for (int state : statesOf(r)) {
        SCOPED_TRACE(QStringLiteral("%1 on %2, state %3").arg(QLatin1String(r.control), QLatin1String(osName(os))).arg(state).toStdString());
        // New settings for each state, so no control value is carried over from the state before.
        TTweakSettings s;
        s.ReadRow(r, false);
        const bool enabled = s.C.value(TTweakSettings::Controls(r).first()).enabled;
        // Rows with a custom reader are exempt: their enabled flag need not equal the gate.
        if (r.read != Read::Custom)
          EXPECT_EQ(enabled, s.GateHolds(r.gate));
        putState(s, r, state);
        newBackup(s);
        s.WriteRow(r);
        Backup_Registry::Backup_UpdateInfo(s.backupfile);
        // Two ways to expect no write: the control is disabled and the row lacks writeDisabled, or
        // the write gate does not hold.
        if ((!enabled && !r.writeDisabled) || !s.GateHolds(r.writeGate)) {
          EXPECT_EQ(tweaktest::LineDiff(before, tweaktest::DumpRegistry()).toStdString(), "");
        } else if (r.read != Read::Skip && enabled) {
          // Reading into a second object shows that the state comes from the registry and not from
          // the controls putState filled.
          TTweakSettings again;
          again.ReadRow(r, false);
          EXPECT_EQ(stateOf(again, r), state);
        }
        restoreAll();
        const QString diff = tweaktest::LineDiff(before, tweaktest::DumpRegistry());
        EXPECT_EQ(diff.toStdString(), "");
        if (!diff.isEmpty())
          return;  // the next cases would start from the wrong state
      }
    }
  }
}
