/*
 * Exercises the decisions taken at program start: which mode the arguments select, which
 * requirement refuses the start and with what text, and whether Qt would find a display. The
 * parsing and display tests are tables of plain values that need no machine. CheckRequirements
 * receives its test write and its hive question as functions, so small local ones can force each
 * outcome. The tests that touch the registry build a TestMachine first and then run the real
 * CheckRights_WriteAndDelete and SystemHiveRefusal.
 */
#include "shell/nogui_Startup.h"

#include "foundation/global.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "shell/nogui_TaskPlaner.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using nogui_Startup::Mode;
using nogui_Startup::StartArgs;

namespace {

// One row holds the arguments and the answers expected from the parsed StartArgs.
// createsMainWindow has no column because the loop expects it to be the opposite of maintenance.
struct SwitchCase {
  std::vector<const char*> raw;
  Mode mode;
  bool maintenance;
  // Follows maintenance in this table except for the -save row, which is a maintenance mode yet
  // expects false.
  bool inetShutDown;
  // True just in the rows that end in Mode::MainPage: no argument, an empty one, -noversion and
  // -SHOWALLPROBLEMS.
  bool mainPageAtStart;
};

} // namespace

// The spelling of the switches varies on purpose, since parsing must ignore case. After -TASK the
// second argument picks the task mode: -oco gives TaskOco, -StartPage gives TaskStartPage, and
// something else or nothing gives TaskOther. The same -oco in first place gives Mode::Oco instead.
TEST(StartArgs, SwitchTableInOrderAndCaseInsensitive) {
  const SwitchCase cases[] = {
      {{"-REMOVEPLANNEDTASKS"}, Mode::RemovePlannedTasks, true, true, false},
      {{"-setupkn2"}, Mode::SetupKN2, true, true, false},
      {{"-AddOcoTask"}, Mode::AddOcoTask, true, true, false},
      {{"-removecontext"}, Mode::RemoveContext, true, true, false},
      {{"-SETUPCONTEXT"}, Mode::SetupContext, true, true, false},
      {{"-save"}, Mode::Save, true, false, false},
      {{}, Mode::MainPage, false, false, true},
      {{""}, Mode::MainPage, false, false, true},
      {{"-noversion"}, Mode::MainPage, false, false, true},
      {{"-SHOWALLPROBLEMS"}, Mode::MainPage, false, false, true},
      {{"-task", "-oco"}, Mode::TaskOco, false, false, false},
      {{"-TASK", "-StartPage", "-close"}, Mode::TaskStartPage, false, false, false},
      {{"-TASK", "-whatever"}, Mode::TaskOther, false, false, false},
      {{"-TASK"}, Mode::TaskOther, false, false, false},
      {{"-oco"}, Mode::Oco, false, false, false},
      {{"-contextdefrag", "C:\\"}, Mode::Context, false, false, false},
      {{"-FAKE"}, Mode::Fake, false, false, false},
      {{"-UNKNOWN"}, Mode::Other, false, false, false},
      // Only the first argument chooses the mode.
      {{"C:\\file.txt", "-SAVE"}, Mode::Other, false, false, false},
  };
  for (const SwitchCase& c : cases) {
    QStringList args;
    for (const char* s : c.raw)
      args << QString::fromLatin1(s);
    // Names the failing row by its arguments. The row without arguments and the row with one empty
    // argument both show an empty trace.
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const StartArgs a = StartArgs::parse(args);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.isMaintenance(), c.maintenance);
    EXPECT_EQ(a.createsMainWindow(), !c.maintenance);
    EXPECT_EQ(a.setsInetLibShutDown(), c.inetShutDown);
    EXPECT_EQ(a.showsMainPageAtStart(), c.mainPageAtStart);
  }
}

// Every Explorer switch must give Mode::Context together with the class of the module to open.
// Several switches share TForm_FM, so the class alone does not tell which action was asked for.
TEST(StartArgs, ExplorerSwitchesOpenTheirModules) {
  const std::pair<const char*, const char*> table[] = {
      {"-CONTEXTDEFRAG", "TForm_DEFRAG"},  {"-contextdl", "TForm_DSP"},
      {"-CONTEXTENCRYPT", "TForm_FM"},     {"-CONTEXTDECRYPT", "TForm_FM"},
      {"-CONTEXTSPLIT", "TForm_FM"},       {"-ContextJoin", "TForm_FM"},
      {"-CONTEXTFWRECYCLE", "TForm_FW"},   {"-CONTEXTVEDIDAVURECYCLE", "TForm_UNDELETE"},
  };
  for (const auto& [sw, cls] : table) {
    const StartArgs a = StartArgs::parse({QLatin1String(sw), QStringLiteral("D:\\x")});
    EXPECT_EQ(a.mode, Mode::Context) << sw;
    EXPECT_EQ(a.contextModuleClass, QLatin1String(cls)) << sw;
    // The second argument is kept in upper case, so D:\x comes back as D:\X and later comparisons
    // must expect that.
    EXPECT_EQ(a.P2, QStringLiteral("D:\\X"));
  }
  // -CONTEXT is only the common beginning of the switches above, so the lookup has to compare the
  // whole switch and answer empty here.
  EXPECT_TRUE(nogui_Startup::ContextModuleClass(QStringLiteral("-CONTEXT")).isEmpty());
}

// isTask depends on the leading -task: the same -oco without it is no task. The third argument is
// stored in upper case like the second.
TEST(StartArgs, TaskFlagAndThirdArgument) {
  const StartArgs a = StartArgs::parse({QStringLiteral("-task"), QStringLiteral("-oco"), QStringLiteral("-close")});
  EXPECT_TRUE(a.isTask());
  EXPECT_EQ(a.P3, QStringLiteral("-CLOSE"));
  EXPECT_FALSE(StartArgs::parse({QStringLiteral("-OCO")}).isTask());
}

namespace {
bool writeOk() { return true; }
bool writeFails() { return false; }
// The write function can only return its verdict, so the fact that it ran is passed out through
// this flag. Reset it before a check that relies on it.
bool g_asked = false;
bool writeRecorded() {
  g_asked = true;
  return true;
}
} // namespace

// The checks run in a fixed order: Windows version, administrator rights, test write. Each call
// lets one of them fail while the later ones would pass, so the text returned shows which one
// refused.
TEST(CheckRequirements, RefusalsInOrder) {
  EXPECT_EQ(nogui_Startup::CheckRequirements(4, true, &writeOk),
            QStringLiteral("This software requires Windows XP or higher!"));
  // Windows 2000 (major 5) passes the version check.
  EXPECT_TRUE(nogui_Startup::CheckRequirements(5, true, &writeOk).isEmpty());
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, false, &writeOk),
            QStringLiteral("This software requires full administrator-rights! Please start this "
                           "software as Administrator."));
  // The user counts as administrator here but the write is refused, which leads to the text about
  // UAC instead of the plain rights text.
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, true, &writeFails),
            QStringLiteral("This software requires full administrator-rights! Please enable "
                           "\"User Account Control\" (UAC) and start this software as Administrator."));
  // The test write only happens for an administrator on a supported Windows.
  g_asked = false;
  // Neither of these two calls may reach the write: major version 4 stops the first, the missing
  // rights stop the second. One flag covers both.
  nogui_Startup::CheckRequirements(4, true, &writeRecorded);
  nogui_Startup::CheckRequirements(10, false, &writeRecorded);
  EXPECT_FALSE(g_asked);
  // With version and rights in order the write does run, which proves that the flag stayed false
  // above because of the order and not because the function is ignored.
  nogui_Startup::CheckRequirements(10, true, &writeRecorded);
  EXPECT_TRUE(g_asked);
}

// Uses the real test write, so the TestMachine has to exist before the call. The value must be
// gone afterwards while its key remains.
TEST(CheckRequirements, CheckRightsIsWrittenAndDeletedAgain) {
  testkit::TestMachine m;
  EXPECT_TRUE(nogui_Startup::CheckRights_WriteAndDelete());
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                          QStringLiteral("CheckRights")));
  // The write created the Options key on the way.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey));
}

TEST(CheckRequirements, ReadOnlyMachineFailsTheTestWrite) {
  testkit::TestMachineOptions o;
  // The option has to be set before the machine is built, because the constructor receives it.
  o.readOnly = true;
  testkit::TestMachine m(o);
  EXPECT_FALSE(nogui_Startup::CheckRights_WriteAndDelete());
}

namespace {
QString hiveSays() { return QStringLiteral("hive of the case"); }
// An empty answer means the hive has no reason to give, so the usual rights or UAC text stays.
QString hiveSilent() { return QString(); }
} // namespace

// A failed rights check asks for the hive's reason; when it has one it is said instead.
TEST(CheckRequirements, AHiveRefusalReplacesTheRightsTexts) {
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, false, &writeOk, &hiveSays), QStringLiteral("hive of the case"));
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, true, &writeFails, &hiveSays), QStringLiteral("hive of the case"));
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, false, &writeOk, &hiveSilent), nogui_Startup::TextNeedsAdminRights());
  EXPECT_EQ(nogui_Startup::CheckRequirements(10, true, &writeFails, &hiveSilent), nogui_Startup::TextNeedsUAC());
  // Nothing failed, so the hive's text must not turn up although hiveSays would supply one.
  EXPECT_TRUE(nogui_Startup::CheckRequirements(10, true, &writeOk, &hiveSays).isEmpty());
  // Version and rights both fail here. The version is checked first and its text is not replaced
  // by the hive's.
  EXPECT_EQ(nogui_Startup::CheckRequirements(4, false, &writeOk, &hiveSays), nogui_Startup::TextNeedsWindowsXP());
}

// The machine's own hive read-only for this user: the start names the file and the remedy, as
// the registry refuses it, not missing administrator rights.
TEST(CheckRequirements, ReadOnlySystemHiveIsNamedWithItsRemedy) {
  testkit::TestMachine m;
  EXPECT_TRUE(nogui_Startup::SystemHiveRefusal().isEmpty());
  // The hive has to be on disk before its permissions can be changed, so the test stops here if
  // flushing fails.
  ASSERT_TRUE(m.machine()->flush());
  const QString hive = m.prefix() + QStringLiteral("/system.reg");
  // Mode 0444 leaves the file readable but takes write permission from owner, group and others.
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  // The permissions changed behind the running machine, so it is reopened to meet the file in its
  // new state.
  m.reopen();
  // All parts are the real ones this time except the Windows version, which is fixed at 10 so that
  // the version check passes.
  const QString said = nogui_Startup::CheckRequirements(10, quib_apptools2::Is_Admin(),
                                                        &nogui_Startup::CheckRights_WriteAndDelete,
                                                        &nogui_Startup::SystemHiveRefusal);
  // The expected text is the message template with %1 replaced by the hive's host path. The
  // QString built around the template is a copy, as replace changes the string it is called on.
  EXPECT_EQ(said, QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive));
  EXPECT_FALSE(said.contains(QStringLiteral("administrator"))) << said.toStdString();
}

// -REMOVEPLANNEDTASKS runs the task planner's own delete.
TEST(RemovePlannedTasks, CommandOfTheSwitch) {
  // The task name contains a space and therefore needs the quotes, and /F keeps SCHTASKS from
  // asking for confirmation.
  EXPECT_EQ(nogui_TaskPlaner::DeleteCommand(), QStringLiteral("SCHTASKS /DELETE /TN \"Vantrelle Trevanto\" /F"));
}

// Qt aborts on a platform without its display: which environments have none.
TEST(DisplayMissing, PlatformAndDisplays) {
  // Without a platform name either display is enough. xcb needs DISPLAY, while wayland and
  // wayland-egl need WAYLAND_DISPLAY, so the other variable does not help them. In a list such as
  // wayland;xcb one usable entry suffices: with :0 set, xcb can run and nothing is missing.
  // offscreen and vnc need no display, even with options after a colon.
  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    bool missing;
  } cases[] = {
      {"", "", "", true},
      {"", ":0", "", false},
      {"", "", "wayland-0", false},
      {"xcb", "", "wayland-0", true},
      {"xcb", ":1", "", false},
      {"wayland", ":0", "", true},
      {"wayland-egl", "", "wayland-0", false},
      {"wayland;xcb", ":0", "", false},
      {"wayland;xcb", "", "", true},
      {"offscreen", "", "", false},
      {"vnc:size=800x600", "", "", false},
  };
  for (const auto& c : cases) {
    // The first operand is made a std::string so that + joins text; two plain char pointers cannot
    // be added.
    SCOPED_TRACE(std::string(c.platform) + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland);
    EXPECT_EQ(nogui_Startup::DisplayMissing(QString::fromLatin1(c.platform), QString::fromLatin1(c.display),
                                            QString::fromLatin1(c.wayland)),
              c.missing);
  }
}
