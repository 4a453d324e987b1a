// The tweak table as the window drives it: read, then Apply or Defaults. What the user did not
// touch stays as it was, a missing value shows what Windows does without it, and a value that
// is written keeps its type.
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace untouched_table {

// The paths carry no root, because the policies path is checked under both the user and the
// machine hive.
const QString kUntouchedDesk = QStringLiteral("Control Panel\\Desktop");
const QString kUntouchedMouse = QStringLiteral("Control Panel\\Mouse");
const QString kUntouchedPolicies = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");

// Same values as the Windows 7 machine of the table test, without its extra registry content.
testkit::TestMachineOptions untouchedSeven() {
  testkit::TestMachineOptions o;
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("6.1");
  o.currentBuildNumber = QStringLiteral("7601");
  return o;
}


// A machine read by every category, as the window's first Refresh does.
class Untouched : public ::testing::Test {
protected:
  // Detection needs the machine in place, and the settings are created after it. Each call
  // replaces both, so a test can open several machines in turn without control values passing from
  // one to the next.
  void open(const testkit::TestMachineOptions& o = {}) {
    machine = std::make_unique<testkit::TestMachine>(o);
    tweaktest::DetectMachine();
    s = std::make_unique<TTweakSettings>();
  }
  // False reads the current state of the machine; write passes true to load the defaults instead.
  void read() {
    for (const QString& c : TTweakFlows::CategoryNames())
      s->GetInfos(c, false);
  }
  // Apply (or Defaults) of every category into a new backup.
  void write(bool defaults = false) {
    TTweakFlows flows;
    // Nothing is written unless the backup opens. The settings must then get its file name before
    // the first SetInfos, and the backup is closed only after the last category.
    ASSERT_TRUE(flows.OpenBackup(defaults ? QStringLiteral("TW_RESET") : QStringLiteral("TW_CHANGED")));
    s->backupfile = flows.backupfile;
    // The defaults of all categories are loaded before the first one is written, so the write loop
    // below is the same for Apply and Defaults.
    if (defaults)
      for (const QString& c : TTweakFlows::CategoryNames())
        s->GetInfos(c, true);
    for (const QString& c : TTweakFlows::CategoryNames())
      s->SetInfos(c);
    flows.CloseBackup();
  }
  // Returns a reference, so the tests use it both to play the user's change and to check what was
  // read.
  TTweakControl& c(const char* name) { return (*s)[QLatin1String(name)]; }

  std::unique_ptr<testkit::TestMachine> machine;
  std::unique_ptr<TTweakSettings> s;
};


TEST_F(Untouched, ApplyRightAfterTheReadWritesNothingTwice) {
  // Run on the default machine and on Windows 7, as rows can be gated by version.
  for (const auto& o : {testkit::TestMachineOptions{}, untouchedSeven()}) {
    open(o);
    const QString before = tweaktest::DumpRegistry();
    read();
    write();
    EXPECT_EQ(tweaktest::LineDiff(before, tweaktest::DumpRegistry()).toStdString(), "");
    // A changed box writes its row alone; the next untouched Apply leaves it be.
    c("CheckBox_PaintDesktopVersion").checked = true;
    write();
    EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("PaintDesktopVersion")), QStringLiteral("dword:1"));
    // The changed box makes the registry differ from the first dump, so the last Apply is measured
    // against this one. There is no read in between: the settings themselves have to cope with a
    // second Apply.
    const QString once = tweaktest::DumpRegistry();
    write();
    EXPECT_EQ(tweaktest::LineDiff(once, tweaktest::DumpRegistry()).toStdString(), "");
  }
}

TEST_F(Untouched, MissingValuesShowWhatWindowsDoesWithoutThem) {
  open();
  // The layer's fresh profile has neither value.
  ASSERT_EQ(State(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("CursorBlinkRate")), QStringLiteral("missing"));
  // Both values must be absent at the start, or the test would show a stored value and not the
  // fallback.
  ASSERT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"),
                  QStringLiteral("NonBestEffortLimit")),
            QStringLiteral("missing"));
  // The controls are set to something other than the expected result first. The read has to
  // overwrite them, turning false into true and 1 into 20, so an untouched control cannot pass.
  c("CheckBox_CursorBlinkRate").checked = false;
  c("AdvSpinEdit_Network_NonBestEffortLimit").value = 1;
  read();
  EXPECT_TRUE(c("CheckBox_CursorBlinkRate").checked);
  EXPECT_EQ(c("TrackBar_CursorBlinkRate").value, 530);
  EXPECT_TRUE(c("CheckBox_Network_NonBestEffortLimit").checked);
  EXPECT_EQ(c("AdvSpinEdit_Network_NonBestEffortLimit").value, 20);
}

TEST_F(Untouched, WheelButtonsFollowTheirCaptions) {
  // The stored text, the button it should select and the number the spin box should show. "3"
  // selects button 1, "-1" button 0, and other numbers such as "7" button 2. A negative spin means
  // that the spin box is not checked.
  struct Case {
    const char* stored;
    int button;
    int spin;
  } cases[] = {{"3", 1, 3}, {"-1", 0, -1}, {"7", 2, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    // A new machine for each case, so the text stored by the one before is gone.
    open();
    quib_REG::Reg_WriteString(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("WheelScrollLines"), QLatin1String(k.stored));
    read();
    EXPECT_EQ(c("RadioButton_WheelScrollLines0").value, k.button);
    if (k.spin >= 0)
      EXPECT_EQ(c("AdvSpinEdit_WheelScrollLines").value, k.spin);
  }
  // "Three lines (standard)" writes three, in the text form Windows keeps.
  open();
  // Starting from 7 makes button 1 a real change, since the read selects button 2; with 3 already
  // stored, an Apply that wrote nothing would pass too. The spin box still holds 7 at the write,
  // so the 3 has to come from the button.
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("WheelScrollLines"), QStringLiteral("7"));
  read();
  c("RadioButton_WheelScrollLines0").value = 1;
  write();
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("WheelScrollLines")), QStringLiteral("sz:3"));
}

TEST_F(Untouched, AWrittenValueKeepsItsType) {
  open();
  // Each value is stored with the opposite of what the test later chooses, two as text and two as
  // numbers. The type found here, not the row's own, decides how the new value is written: "1" as
  // text becomes "0" as text.
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, kUntouchedPolicies, QStringLiteral("NoCDBurning"), QStringLiteral("1"));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                            QStringLiteral("ShutdownWithoutLogon"), QStringLiteral("0"));
  // This row writes text by its own kind, so a stored number shows that the existing type wins.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
                           QStringLiteral("IgnoreShiftOverride"), 0);
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, kUntouchedMouse, QStringLiteral("ActiveWindowTracking"), 0);
  read();
  // A number kept as text must still be understood by the read, or the box would start unchecked
  // and clearing it would be no change.
  EXPECT_TRUE(c("CheckBox_NoCDBurning_QX10").checked);
  c("CheckBox_NoCDBurning_QX10").checked = false;         // flag row
  c("CheckBox_ShutdownWithoutLogon").checked = true;      // if-changed row
  c("CheckBox_IgnoreShiftOverride_QX15").checked = true;  // text-if-changed row
  c("CheckBox_ActiveWindowTracking").checked = true;      // through the input layer
  // The test stores no delay beforehand, so unlike the four values above it gives the write no
  // type to keep.
  c("AdvSpinEdit_ActiveWndTrkTimeout").value = 250;
  write();
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedPolicies, QStringLiteral("NoCDBurning")), QStringLiteral("sz:0"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
                  QStringLiteral("ShutdownWithoutLogon")),
            QStringLiteral("sz:1"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
                  QStringLiteral("IgnoreShiftOverride")),
            QStringLiteral("dword:1"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedMouse, QStringLiteral("ActiveWindowTracking")), QStringLiteral("dword:1"));
  // The delay under Windows' name and Wine's, as Windows types it.
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("ActiveWndTrkTimeout")), QStringLiteral("dword:250"));
  // One spin box feeds both names, so the two values must agree.
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedDesk, QStringLiteral("ActiveWndTrackTimeout")), QStringLiteral("dword:250"));
}

TEST_F(Untouched, DefaultsRemoveTheAutoplayMask) {
  open();
  // Stored for the user alone; the machine hive is checked as well, so that Defaults does not
  // leave a mask there.
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, kUntouchedPolicies, QStringLiteral("NoDriveAutoRun"), 4);
  read();
  // The read before this showed the stored mask, and Defaults replaces it in the controls before
  // writing. The value has to be deleted: a mask of 0 would read as "dword:0" and fail the check.
  write(true);
  EXPECT_EQ(State(HKEY_CURRENT_USER, kUntouchedPolicies, QStringLiteral("NoDriveAutoRun")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kUntouchedPolicies, QStringLiteral("NoDriveAutoRun")), QStringLiteral("missing"));
}

} // namespace untouched_table
