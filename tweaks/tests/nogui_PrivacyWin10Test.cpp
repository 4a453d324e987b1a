/*
 * Tests the Windows 10 half of the privacy settings on simulated machines with chosen registry
 * content and Windows versions. The usual path is to build a TestMachine, call DetectMachine,
 * store values, let GET_INFOS fill Win10Box, change boxes, save through applyPrivacyWin10 and
 * compare what is stored afterwards. DetectMachine has to come after the machine and before
 * GET_INFOS, because which rows are live depends on the detected version. Three tests also restore
 * the backup that Apply left and expect the earlier state back exactly.
 */
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_Tasks.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Ends with a backslash so that a service name can be appended directly.
const QString kSvc = QStringLiteral("SYSTEM\\CurrentControlSet\\services\\");
const QString kTask = TTasks::TelemetryTaskPath;
const QString kTaskFile = QStringLiteral(
    "C:\\Windows\\System32\\Tasks\\Microsoft\\Windows\\Application Experience\\Microsoft Compatibility Appraiser");
const QString kCamera = QStringLiteral(
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DeviceAccess\\Global\\{E5323777-F976-4f5b-9B55-B94699C46E44}");
const QString kStoreUpdate = QStringLiteral("Software\\Policies\\Microsoft\\WindowsStore\\WindowsUpdate");
const QString kProbing = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NlaSvc\\Parameters\\Internet");

// Builds the registry text for the two services behind row 1. Start values are padded to eight hex
// digits, so 4 becomes dword:00000004. A negative pushStart writes the dmwappushsvc key with only
// a Type value, which gives an installed service without Start. The text names ControlSet001,
// while the checks read the same keys through CurrentControlSet.
QString services(bool diag, bool push, int diagStart = 2, int pushStart = 3) {
  QString t;
  if (diag)
    t += QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\DiagTrack]\n\"Start\"=dword:%1\n\n")
             .arg(diagStart, 8, 16, QLatin1Char('0'));
  if (push)
    t += pushStart < 0 ? QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\dmwappushsvc]\n\"Type\"=dword:00000020\n\n")
                       : QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\dmwappushsvc]\n\"Start\"=dword:%1\n\n")
                             .arg(pushStart, 8, 16, QLatin1Char('0'));
  return t;
}

// Runs one Apply the way the tests need it: SET_INFOS writes and hands back the backup file, the
// change count is read, then FinishBackup closes the backup under the given action. Returns -1
// when SET_INFOS fails, so callers can tell a failure from an Apply with 0 changes.
int applyPrivacyWin10(TPrivacySettings& s, const QString& action = QStringLiteral("MANUELL")) {
  QString file;
  if (!s.SET_INFOS(file))
    return -1;
  const int changes = TPrivacySettings::PendingChanges();
  TPrivacySettings::FinishBackup(file, action);
  return changes;
}

// Asks the task itself instead of a box. EXPECT is used because the ASSERT macros of GoogleTest
// only work in functions returning void; a failed query is therefore reported while the calling
// test runs on.
bool taskEnabled() {
  bool on = false;
  EXPECT_TRUE(TTasks().GetTaskStatus(kTask, on));
  return on;
}

} // namespace

// Each case: a machine as stored, the box it shows, the box set before Apply, what Apply left.
TEST(PrivacyWin10, RowsReadAndWriteAsStored) {
  struct Case {
    const char* what;
    // Registry text that is part of the machine from its start, used here for services. Values
    // that setup stores are written later, through the Reg_ functions, once the machine is
    // running.
    QString systemReg;
    std::function<void()> setup;
    int row;
    bool shown;
    int setTo;  // -1 keep; 2 ticked, applied, then unticked
    std::function<void()> check;
  };
  using namespace quib_REG;
  const QList<Case> cases = {
      {"AutoDownload 4 is not the policy value: unchecked, an untouched Apply keeps it", {},
       [] { Reg_WriteDWord(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload"), 4); }, 18, false, -1,
       [] { EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload")), QStringLiteral("dword:4")); }},
      {"AutoDownload 2 checked stays", {},
       [] { Reg_WriteDWord(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload"), 2); }, 18, true, -1,
       [] { EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload")), QStringLiteral("dword:2")); }},
      {"policy checked writes X", {}, [] {}, 4, false, 1, [] {
         // Row 4 is ticked on a machine without the policy, and ticking writes 0 here: the stored
         // number is the policy's own value, not the state of the box.
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Policies\\Microsoft\\Windows\\DataCollection"),
                         QStringLiteral("AllowTelemetry")), QStringLiteral("dword:0"));
       }},
      {"lower-case deny reads checked and stays untouched", {},
       [] { Reg_WriteString(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value"), QStringLiteral("deny")); }, 12, true, -1,
       [] { EXPECT_EQ(State(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value")), QStringLiteral("sz:deny")); }},
      {"missing device value reads unchecked and stays missing", {}, [] {}, 12, false, -1,
       [] { EXPECT_EQ(State(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value")), QStringLiteral("missing")); }},
      {"missing device value unchecked by hand becomes Allow", {}, [] {}, 12, false, 2,
       [] { EXPECT_EQ(State(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value")), QStringLiteral("sz:Allow")); }},
      {"row 1: DiagTrack 4 alone checks", services(true, false, 4), [] {}, 1, true, 0, [] {
         // Unticking turns DiagTrack from 4 back to 2. The second service is not installed on this
         // machine, and Apply must not create a key for it.
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:2"));
         EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("dmwappushsvc")));
       }},
      {"row 1: dmwappushsvc's Start decides over DiagTrack", services(true, true, 4, 3), [] {}, 1, false, 1, [] {
         // DiagTrack 4 alone would show a tick, but dmwappushsvc holds 3 and wins, so the box
         // starts unticked. Ticking it then brings both services to 4.
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:4"));
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("dmwappushsvc"), QStringLiteral("Start")), QStringLiteral("dword:4"));
       }},
      {"row 1: dmwappushsvc without Start leaves DiagTrack to decide", services(true, true, 4, -1), [] {}, 1, true, 0, [] {
         // The key exists without Start, so the 4 of DiagTrack decides and the box is ticked.
         // Unticking fills in the absent Start with 3 and also sets DelayedAutostart to 1.
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("dmwappushsvc"), QStringLiteral("Start")), QStringLiteral("dword:3"));
         EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("dmwappushsvc"), QStringLiteral("DelayedAutostart")), QStringLiteral("dword:1"));
       }},
      {"probing is written only where NlaSvc is installed", {}, [] {}, 32, false, 1,
       [] { EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NlaSvc"))); }},
      {"probing 0 checks; unchecked writes 1",
       QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\NlaSvc\\\\Parameters\\\\Internet]\n\"EnableActiveProbing\"=dword:00000000\n\n"),
       [] {}, 32, true, 0,
       [] { EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kProbing, QStringLiteral("EnableActiveProbing")), QStringLiteral("dword:1")); }},
  };
  // Every case gets a fresh machine, so nothing stored by one case reaches the next. A failing
  // ASSERT ends the whole test, however, and the cases after it do not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TestMachineOptions o;
    o.systemReg = c.systemReg;
    testkit::TestMachine m(o);
    tweaktest::DetectMachine();
    // Must run before GET_INFOS, which reads the stored values into the boxes.
    c.setup();
    TPrivacySettings s;
    s.GET_INFOS(false);
    EXPECT_EQ(s.Win10Box[c.row].checked, c.shown);
    // Two Applies are needed here. With the device value missing, an unticked box that nobody
    // touched leaves it missing, as the case with -1 shows. After a tick has been applied,
    // unticking is a real change and has to write Allow.
    if (c.setTo == 2) {
      // Ticked and unticked again by the user before an Apply: a change in between.
      s.Win10Box[c.row].checked = true;
      ASSERT_GE(applyPrivacyWin10(s), 0);
      s.Win10Box[c.row].checked = false;
    } else if (c.setTo >= 0) {
      // Only 0 and 1 arrive here: 1 ticks the box, 0 unticks it. With -1 the box stays as
      // GET_INFOS left it.
      s.Win10Box[c.row].checked = c.setTo == 1;
    }
    ASSERT_GE(applyPrivacyWin10(s), 0);
    c.check();
  }
}

// The task row works the other way round from the task: ticked means disabled. The test walks
// through an untouched Apply, a switch, a restore, a second switch and finally a machine whose
// task file is gone.
TEST(PrivacyWin10, TaskBoxFollowsTheTaskAndSwitchesOnlyWhenChanged) {
  testkit::TestMachine m;
  tweaktest::DetectMachine();
  TPrivacySettings s;
  s.GET_INFOS(false);
  const TPrivacyBox& box = s.Win10Box[TPrivacySettings::Win10RowTask];
  EXPECT_TRUE(box.enabled);
  EXPECT_FALSE(box.checked);  // the task is enabled
  applyPrivacyWin10(s);
  EXPECT_TRUE(taskEnabled());  // untouched box: no switch

  s.Win10Box[TPrivacySettings::Win10RowTask].checked = true;
  // Taken before the switch, so that the restore below can be compared byte for byte and not just
  // by the enabled state.
  const QByteArray fileBefore = m.readFile(kTaskFile);
  applyPrivacyWin10(s);
  EXPECT_FALSE(taskEnabled());
  {
    // The switch went into the Apply's backup: its restore gives the file back.
    TBackups store;
    store.Read_Backups();
    // Two Applies have run by now, but the first one changed nothing and left no backup, so just
    // one row is expected.
    ASSERT_EQ(store.RowCount(), 1);
    store.SetSelected(0, true);
    ASSERT_TRUE(store.Restore_Selected());
    EXPECT_EQ(m.readFile(kTaskFile), fileBefore);
    EXPECT_TRUE(taskEnabled());
    // The settings are not read again after the restore. The Apply still has to find that the task
    // is enabled once more and disable it a second time.
    s.Win10Box[TPrivacySettings::Win10RowTask].checked = true;
    applyPrivacyWin10(s);
    EXPECT_FALSE(taskEnabled());
  }
  s.GET_INFOS(true);  // the reset preset still reads the task
  EXPECT_TRUE(s.Win10Box[TPrivacySettings::Win10RowTask].checked);
  EXPECT_TRUE(s.TelemetryTaskCheckBoxChecked);

  // No task: greyed and unticked, as nothing is disabled; Apply switches nothing.
  QFile::remove(m.hostPath(kTaskFile));
  for (bool defaults : {false, true}) {
    s.GET_INFOS(defaults);
    EXPECT_FALSE(s.Win10Box[TPrivacySettings::Win10RowTask].checked);
    EXPECT_FALSE(s.Win10Box[TPrivacySettings::Win10RowTask].enabled);
  }
}

// Starts with both services at 4, one policy and one denied device, applies the reset preset and
// checks that each kind of row goes back in its own way: the policy value is deleted, the device
// gets Allow, the services return to 2 and 3.
TEST(PrivacyWin10, ResetAllowsAppsAndDeletesPoliciesAndRestoresWhole) {
  testkit::TestMachineOptions o;
  o.systemReg = services(true, true, 4, 4);
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload"), 2);
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value"), QStringLiteral("Deny"));
  // Dumped after the setup writes and before Apply, because this is the state the restore has to
  // reproduce.
  const QString before = tweaktest::DumpRegistry();
  TPrivacySettings s;
  s.GET_INFOS(true);
  // Stops before the task row, which GET_INFOS fills from the real task even when defaults are
  // requested.
  for (int r = 1; r < TPrivacySettings::Win10RowTask; ++r)
    EXPECT_FALSE(s.Win10Box[r].checked) << r;
  EXPECT_GT(applyPrivacyWin10(s, QStringLiteral("RESET")), 0);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kStoreUpdate, QStringLiteral("AutoDownload")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value")), QStringLiteral("sz:Allow"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:2"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("dmwappushsvc"), QStringLiteral("Start")), QStringLiteral("dword:3"));
  EXPECT_TRUE(taskEnabled());

  // One backup holds both halves; restoring it gives the hives back whole.
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST(PrivacyWin10, SecurePresetSetsItsNineBoxesFirst) {
  testkit::TestMachineOptions o;
  o.systemReg = services(true, false);
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  TPrivacySettings s;
  s.GET_INFOS(false);
  TPrivacySettings general;
  general.GET_INFOS(false);
  // With all Windows 10 rows disabled, SecurePreset on this second object counts only the boxes
  // outside them. That gives the base to which the full run must add exactly 9.
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r)
    general.Win10Box[r].enabled = false;
  const int generalCount = general.SecurePreset();
  EXPECT_EQ(s.SecurePreset(), generalCount + 9);
  // The nine rows listed must be ticked and the others before the task row must not.
  for (int r = 1; r < TPrivacySettings::Win10RowTask; ++r)
    EXPECT_EQ(s.Win10Box[r].checked, QList<int>({1, 2, 4, 5, 17, 23, 30, 31, 38}).contains(r)) << r;
  const QString before = tweaktest::DumpRegistry();
  EXPECT_GT(applyPrivacyWin10(s, QStringLiteral("AS_SECURE")), 0);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:4"));
  TPrivacySettings again;
  again.GET_INFOS(false);
  // After the Apply a fresh read already shows the secure state. The preset counts only boxes it
  // has to change, so it returns 0.
  EXPECT_EQ(again.SecurePreset(), 0);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

// Describes a machine with version 6.3, build 9600 and no major or minor version number, as these
// two values came with Windows 10. DiagTrack is stored as 4, which would tick row 1 on Windows 10,
// yet the box must stay unticked.
TEST(PrivacyWin10, Windows81ReadsAndWritesNothingOfTheHalf) {
  testkit::TestMachineOptions o;
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("6.3");
  o.currentBuildNumber = QStringLiteral("9600");
  o.productName = QStringLiteral("Windows 8.1 Pro");
  o.systemReg = services(true, false, 4);
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  ASSERT_FALSE(quib_apptools2::IsWin10OrLater);
  TPrivacySettings s;
  s.GET_INFOS(false);
  EXPECT_FALSE(s.Win10Box[1].checked);
  // Ticks every row by hand, so that only the version check can keep Apply from writing. The setup
  // stores neither the camera nor the telemetry value, and a write would show below as something
  // other than missing.
  for (int r = 1; r <= TPrivacySettings::Win10LastRow; ++r)
    s.Win10Box[r].checked = true;
  applyPrivacyWin10(s);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:4"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kCamera, QStringLiteral("Value")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Policies\\Microsoft\\Windows\\DataCollection"),
                  QStringLiteral("AllowTelemetry")), QStringLiteral("missing"));
}

// On build 22631 the five listed rows are disabled and unticked although a matching value is
// stored. Apply must skip them: the stored 1 has to survive even though its box carries no tick.
TEST(PrivacyWin10, Windows11LeavesTheInputRowsAlone) {
  testkit::TestMachineOptions o;
  o.currentBuildNumber = QStringLiteral("22631");
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  const QString key = QStringLiteral("SOFTWARE\\Microsoft\\InputPersonalization");
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("RestrictImplicitTextCollection"), 1);
  TPrivacySettings s;
  s.GET_INFOS(false);
  for (int r : {33, 34, 39, 40, 41}) {
    EXPECT_FALSE(s.Win10Box[r].enabled) << r;
    EXPECT_FALSE(s.Win10Box[r].checked) << r;
  }
  applyPrivacyWin10(s);
  EXPECT_EQ(State(HKEY_CURRENT_USER, key, QStringLiteral("RestrictImplicitTextCollection")), QStringLiteral("dword:1"));
}
