/*
 * Drives the bcdedit boxes of the tweak table on simulated Windows machines, from reading the boot
 * store through to the commands an Apply runs. readBoot and writeBoot pick the bcdedit rows out of
 * the WIN8 category. The states and enabled helpers then turn a settings object into lists in
 * kBoxes order, which the expectations compare. Some tests run against the machine's own boot
 * store, others replace the tool with FakeBcdedit to control the listing and see the calls.
 * Commands depend on ANYTHING_CHANGED_FOR_BCDEDIT, so a test sets it by hand where no defaults
 * were read.
 */
#include "tweaks/tw/nogui_TweakRows.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/ProcessRunner.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "platform/tools/BcdeditExe.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The order matters: the expected lists below go by position, so index 0 is the logo and index 4
// the legacy menu. A box inserted in the middle would shift them all.
const QStringList kBoxes = {u"CheckBox_Win8_bcdedit_bootlogo"_s, u"CheckBox_Win8_bcdedit_spinning"_s,
                            u"CheckBox_Win8_bcdedit_bootmessages"_s, u"CheckBox_Win8_bcdedit_advbootoptions"_s,
                            u"CheckBox_Win8_bcdedit_legacybootmenu"_s};

// The program folder, where the listing's batch and output files go.
void makeAppFolder(testkit::TestMachine& machine) {
  // The tests never look at keep.txt itself; it is written for the sake of the folder around it.
  machine.writeFile(platform::Machine::appFolderWindowsPath() + u"\\data\\keep.txt"_s, "");
}

// The build number decides how the boot rows behave: "19045" gives a Windows 10 machine, "22631" a
// Windows 11 one. The other options keep their defaults.
testkit::TestMachineOptions windows(const char* build) {
  testkit::TestMachineOptions o;
  o.currentBuildNumber = QString::fromLatin1(build);
  return o;
}

// Reads row by row with a filter on the control name, so the other rows of the WIN8 category stay
// unread and cannot affect the result.
void readBoot(TTweakSettings& s, bool defaults = false) {
  for (const TTweakRow* r : TTweakSettings::RowsOf(u"WIN8"_s))
    if (QLatin1String(r->control).contains(QLatin1String("bcdedit")))
      s.ReadRow(*r, defaults);
}

// Uses the same filter as readBoot. The order of the table's rows is the order in which the
// commands end up in bootCommands.
void writeBoot(TTweakSettings& s) {
  for (const TTweakRow* r : TTweakSettings::RowsOf(u"WIN8"_s))
    if (QLatin1String(r->control).contains(QLatin1String("bcdedit")))
      s.WriteRow(*r);
}

// value() does not insert, so asking for a box that was not read gives a default entry and leaves
// the settings as they are.
QList<bool> states(const TTweakSettings& s) {
  QList<bool> l;
  for (const QString& b : kBoxes)
    l << s.C.value(b).checked;
  return l;
}

QList<bool> enabled(const TTweakSettings& s) {
  QList<bool> l;
  for (const QString& b : kBoxes)
    l << s.C.value(b).enabled;
  return l;
}

// True if either of the two temporary files is still there; the tests expect both gone once a read
// or write has returned.
bool leftovers() {
  return win::FileExists(quib_apptools2::AppFolder + u"\\batch.bat"_s) ||
         win::FileExists(quib_apptools2::AppFolder + u"\\bcdedit_temp.txt"_s);
}

// A bcdedit that prints the given listing for every /enum and records what it was asked.
struct FakeBcdedit {
  QString listing;
  // One entry per run, the arguments joined with spaces, for example "/enum {globalsettings}".
  QStringList calls;
  // The registered handler keeps a pointer to this object, so it must not be copied or moved while
  // the tool is replaced.
  FakeBcdedit() {
    platform::ProcessRunner::setTool(u"bcdedit.exe"_s, [this](platform::ToolInvocation& t) {
      calls << t.arguments.join(u' ');
      t.console += listing;
      // Success is reported whatever the listing holds, so an unreadable store has to be
      // recognised from the text and not from the exit code.
      return 0;
    });
  }
  // Without the reset the handler would outlive the object it points to, and later tests would run
  // into it.
  ~FakeBcdedit() { platform::ProcessRunner::resetTool(u"bcdedit.exe"_s); }
};

} // namespace

// Each box flipped and applied reads back flipped from the store; flipped again, the store
// is as it was (the boot store has no backup, so the opposite state is its undo).
TEST(TweakBoot, FlippedBoxesReachTheStoreAndFlipBack) {
  testkit::TestMachine machine(windows("19045"));
  makeAppFolder(machine);
  tweaktest::DetectMachine();
  // Taken straight from the tool, past the settings, as the reference for the comparison at the
  // end.
  const platform::tools::BcdeditResult store = platform::tools::Bcdedit_Run({u"/enum"_s, u"all"_s});
  ASSERT_EQ(store.exitCode, 0) << store.console.toStdString();
  const QString before = store.console;
  TTweakSettings s;
  readBoot(s);
  EXPECT_EQ(states(s), (QList<bool>{true, true, true, false, false}));
  EXPECT_EQ(enabled(s), (QList<bool>{true, true, true, true, true}));
  // Reading stored states leaves the flag off; reading defaults turns it on, as the next test
  // shows.
  EXPECT_FALSE(s.ANYTHING_CHANGED_FOR_BCDEDIT);
  EXPECT_FALSE(leftovers());

  // Nothing is run until a box was clicked.
  for (const QString& b : kBoxes)
    s[b].checked = !s[b].checked;
  writeBoot(s);
  EXPECT_TRUE(s.bootCommands.isEmpty());

  // Stands in for the click. The boxes are still flipped from above, so the flag is the one thing
  // that differs from the write that ran nothing.
  s.ANYTHING_CHANGED_FOR_BCDEDIT = true;
  writeBoot(s);
  EXPECT_EQ(s.bootCommands.size(), 5);
  // A new settings object has no memory of the flipped boxes, so what it shows comes from the
  // store.
  TTweakSettings again;
  readBoot(again);
  EXPECT_EQ(states(again), (QList<bool>{false, false, false, true, true}));

  for (const QString& b : kBoxes)
    again[b].checked = !again[b].checked;
  // The flag belongs to the settings object, so it has to be set again for this one.
  again.ANYTHING_CHANGED_FOR_BCDEDIT = true;
  writeBoot(again);
  TTweakSettings third;
  readBoot(third);
  EXPECT_EQ(states(third), (QList<bool>{true, true, true, false, false}));
  // Logo, circle and messages "on" delete their elements again, so the store is as it was.
  EXPECT_EQ(platform::tools::Bcdedit_Run({u"/enum"_s, u"all"_s}).console, before);
  EXPECT_FALSE(leftovers());
}

TEST(TweakBoot, DefaultsRunEveryCommandWithTheDefaultStates) {
  testkit::TestMachine machine(windows("19045"));
  makeAppFolder(machine);
  tweaktest::DetectMachine();
  // Both elements are moved away from their defaults first, so that the defaults have something to
  // undo: the logo is hidden and the advanced options are on.
  platform::tools::Bcdedit_Run({u"/set"_s, u"{globalsettings}"_s, u"custom:16000067"_s, u"true"_s});
  platform::tools::Bcdedit_Run({u"/set"_s, u"{globalsettings}"_s, u"advancedoptions"_s, u"yes"_s});
  TTweakSettings s;
  readBoot(s, true);
  EXPECT_TRUE(s.ANYTHING_CHANGED_FOR_BCDEDIT);
  EXPECT_EQ(states(s), (QList<bool>{true, true, true, false, false}));
  writeBoot(s);
  // Four boxes return to their default by deleting an element; the menu policy is written out as
  // Standard instead. The whole list is compared, so the order counts too.
  EXPECT_EQ(s.bootCommands, (QStringList{u"bcdedit /deletevalue {globalsettings} custom:16000067"_s,
                                         u"bcdedit /deletevalue {globalsettings} custom:16000069"_s,
                                         u"bcdedit /deletevalue {globalsettings} custom:16000068"_s,
                                         u"bcdedit /deletevalue {globalsettings} advancedoptions"_s,
                                         u"bcdedit /set {default} bootmenupolicy Standard"_s}));
  TTweakSettings after;
  readBoot(after);
  EXPECT_EQ(states(after), (QList<bool>{true, true, true, false, false}));
}

TEST(TweakBoot, Windows11HasNoMenuPolicyCircleOrMessages) {
  testkit::TestMachine machine(windows("22631"));
  makeAppFolder(machine);
  tweaktest::DetectMachine();
  FakeBcdedit fake;
  // An identifier line and no elements: a readable store in which nothing was set.
  fake.listing = u"\r\nGlobal Settings\r\n---------------\r\nidentifier              {globalsettings}\r\n"_s;
  TTweakSettings s;
  readBoot(s);
  EXPECT_EQ(fake.calls, QStringList{u"/enum {globalsettings}"_s});  // no {default} query
  EXPECT_EQ(enabled(s), (QList<bool>{true, false, false, true, false}));
  EXPECT_FALSE(s.On(kBoxes[4]));
  // Ticks a disabled box on purpose: the write must skip it because it is disabled, not because it
  // is unticked. Commands for boxes 0 and 3 remain.
  s[kBoxes[4]].checked = true;
  s.ANYTHING_CHANGED_FOR_BCDEDIT = true;
  writeBoot(s);
  EXPECT_EQ(s.bootCommands, (QStringList{u"bcdedit /deletevalue {globalsettings} custom:16000067"_s,
                                         u"bcdedit /deletevalue {globalsettings} advancedoptions"_s}));
}

// Listing lines and what the boxes show.
TEST(TweakBoot, ListingLinesSetTheBoxes) {
  testkit::TestMachine machine(windows("19045"));
  makeAppFolder(machine);
  tweaktest::DetectMachine();
  // The listing as printed, the ticks in kBoxes order, and whether the listing counts as a
  // readable store.
  struct Case {
    QString listing;
    QList<bool> shown;
    bool readable;
  };
  const QString id = u"identifier              {globalsettings}\r\n"_s;
  // The custom elements work in reverse: a "Yes" for 16000067 or 16000069 unticks its box, and a
  // missing one leaves it ticked. So the first case gives logo off, circle off, messages on, and
  // advancedoptions on by its own "Yes". Names and values match in any case.
  const Case cases[] = {
      {id + u"custom:16000067         Yes\r\ncustom:16000069 yes\r\nadvancedoptions         Yes\r\n"_s,
       {false, false, true, true, false}, true},
      {id + u"custom:16000068         No\r\nADVANCEDOPTIONS no\r\n"_s, {true, true, true, false, false}, true},
      // "YES" and "NO" on one line: the later test wins, the box ends on.
      {id + u"custom:16000067         Yes (NOT shown)\r\n"_s, {true, true, true, false, false}, true},
      {id + u"bootmenupolicy          Legacy\r\n"_s, {true, true, true, false, true}, true},
      // Garbage, an error text, NULs: the store counts as unreadable, its greyed boxes unticked.
      {u"\x01\x02garbage\0\0 custom:16000067 Yes"_s, {false, false, false, false, false}, false},
      {u"The boot configuration data store could not be opened.\r\n"_s, {false, false, false, false, false}, false},
      {QString(), {false, false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing.toStdString());
    // Made anew for each case; its destructor gives the tool back before the next one registers.
    FakeBcdedit fake;
    fake.listing = c.listing;
    TTweakSettings s;
    readBoot(s);
    EXPECT_EQ(states(s), c.shown);
    EXPECT_EQ(s.bootStore, c.readable ? 1 : 0);
    EXPECT_EQ(s.C.value(kBoxes[0]).enabled, c.readable);
    EXPECT_FALSE(leftovers());
  }
}

// Without a store the boxes are disabled and unticked and no command runs, also after Defaults.
TEST(TweakBoot, UnreadableStoreRunsNoCommand) {
  testkit::TestMachine machine(windows("19045"));
  makeAppFolder(machine);
  tweaktest::DetectMachine();
  // The machine keeps its boot store under this key, so deleting it leaves bcdedit nothing to
  // list.
  ASSERT_EQ(win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, u"BCD00000000"_s), 0);
  for (bool defaults : {false, true}) {
    TTweakSettings s;
    readBoot(s, defaults);
    EXPECT_EQ(enabled(s), (QList<bool>{false, false, false, false, false}));
    EXPECT_EQ(states(s), (QList<bool>{false, false, false, false, false})) << "a greyed box claims nothing";
    // With the flag set, an empty command list can only be due to the disabled boxes.
    s.ANYTHING_CHANGED_FOR_BCDEDIT = true;
    writeBoot(s);
    EXPECT_TRUE(s.bootCommands.isEmpty());
  }
  win::HKEY key = 0;
  // The key must still be missing: neither reading nor writing may have created the store again.
  EXPECT_NE(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"BCD00000000"_s, 0, win::KEY_READ, &key), 0);
}

// Before Windows 8 nothing is listed or run.
TEST(TweakBoot, OlderWindowsLeaveTheStoreAlone) {
  testkit::TestMachineOptions o;
  // Windows versions before 10 have no separate major and minor numbers, so they are cleared and
  // "6.1" in currentVersion decides.
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = u"6.1"_s;
  o.currentBuildNumber = u"7601"_s;
  testkit::TestMachine machine(o);
  tweaktest::DetectMachine();
  FakeBcdedit fake;
  TTweakSettings s;
  readBoot(s);
  // Rules out the flag as the reason: it is set, and still the tool is not called even once.
  s.ANYTHING_CHANGED_FOR_BCDEDIT = true;
  writeBoot(s);
  EXPECT_TRUE(fake.calls.isEmpty());
  EXPECT_EQ(enabled(s), (QList<bool>{false, false, false, false, false}));
}
