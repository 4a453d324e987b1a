/*
 * Runs the whole Apply sequence of TTweakFlows over a small made-up category and checks the
 * registry, the backup's ini file and the notices to the desktop. The order is ReadAll,
 * OpenBackup, WriteAll, CloseBackup. OpenBackup sets the backup name, which the category's write
 * callback looks up through a shared pointer when it runs. The fixture stores known values first,
 * so each test can tell which kinds of row wrote something and whether a restore brings back the
 * exact registry.
 */
#include "tweaks/framework/nogui_TweakFlows.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace TweakWrites;
using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kKeyTweakFlows = QStringLiteral("SOFTWARE\\FlowTest");

// A category with one row of every value kind; its "controls" are plain fields.
struct TestCategory {
  // One field for each way of writing: a goes through IfChanged, and flag, rewrite and guarded
  // through the function of the same name.
  bool a = false, flag = false, rewrite = false, guarded = false;
  QString text;
  // Points to the backup name owned by the flows object. It is not a copy, because the name is
  // still unknown when the category is built.
  QString* file = nullptr;

  // Both callbacks capture this, so the TestCategory has to stay in place for as long as the
  // returned category is in use.
  TTweakCategory category(QString* backupfile) {
    file = backupfile;
    return {QStringLiteral("TEST"),
            [this](bool defaults) {
              // With defaults set the registry is not asked at all; the box simply becomes ticked.
              a = defaults || Equals({HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("A")}, 1);
              text = defaults ? QStringLiteral("std") : Text({HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("T")});
              flag = defaults || Equals({HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("F")}, 1);
              // These two have no default and take the stored value even in a defaults run.
              rewrite = Equals({HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("R")}, 1);
              guarded = Equals({HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("G")}, 1);
            },
            [this] {
              // Looked up at write time, after OpenBackup has filled in the name or left it empty.
              const QString& f = *file;
              // The last two arguments are the numbers for on and off, so a ticked box stands for
              // 1.
              IfChanged(f, {HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("A")}, a, 1, 0);
              TextIfChanged(f, {HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("T")}, text);
              Flag(f, {HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("F")}, flag);
              // Builds a writer that deletes the value and writes it again, even if the data stays
              // the same. The state is captured by copy, since the writer outlives the call to
              // put.
              const auto put = [](bool on) {
                return [on](win::HKEY r, const QString& k, const QString& n) {
                  quib_REG::Reg_DeleteValue(r, k, n);
                  quib_REG::Reg_WriteDWord(r, k, n, on ? 1 : 0);
                };
              };
              Rewrite(f, {HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("R")}, put(rewrite));
              Guarded(f, {HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("G")}, put(guarded));
            }};
  }
};

class TweakFlowsTest : public ::testing::Test {
protected:
  // Declared first, so the machine exists before flows and cat and is destroyed after them.
  testkit::TestMachine machine;
  TTweakFlows flows;
  TestCategory cat;
  QStringList notices;

  void SetUp() override {
    tweaktest::DetectMachine();
    using namespace quib_REG;
    // A already has its default of 1, while T and F differ from theirs. A defaults run therefore
    // changes exactly those two.
    Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("A"), 1);
    Reg_WriteString(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("T"), QStringLiteral("text"));
    Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("F"), 0);
    Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("R"), 1);
    Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("G"), 0);
    flows.Categories = {cat.category(&flows.backupfile)};
    // The hook is static and captures this fixture, so TearDown has to clear it before the fixture
    // goes away.
    TBackups::ShellNotice = [this](const QString& n) { notices << n; };
  }
  void TearDown() override { TBackups::ShellNotice = nullptr; }
  // Swaps the last four characters, the dot and a three-letter extension, for ".ini".
  QString ini() const { return flows.backupfile.left(flows.backupfile.size() - 4) + QStringLiteral(".ini"); }
  QString iniValue(const QString& section, const QString& key) const {
    return win::GetPrivateProfileStringW(section, key, QStringLiteral("<none>"), ini());
  }
};

} // namespace

TEST_F(TweakFlowsTest, ApplyAfterRefreshRewritesOnlyTheUnconditionalKinds) {
  flows.ReadAll(false);
  const QString before = tweaktest::DumpRegistry();
  ASSERT_TRUE(flows.OpenBackup(QStringLiteral("TW_CHANGED")));
  flows.WriteAll();
  flows.CloseBackup();
  // Rewrite and guarded rows each left one entry; a flag already as asked, if-changed and
  // text-if-changed none.
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("SavedValues")), QStringLiteral("2"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Modul")), QStringLiteral("TW"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Action")), QStringLiteral("TW_CHANGED"));
  // Rewriting put the same data back, so the registry is unchanged although two values were saved
  // and written.
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  // The desktop hears of it; the caret width is set again without being stored anew.
  EXPECT_EQ(notices, (QStringList{QStringLiteral("CARETWIDTH"), QStringLiteral("ASSOCCHANGED")}));
  EXPECT_EQ(State(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"), QStringLiteral("CaretWidth")),
            QStringLiteral("missing"));
}

TEST_F(TweakFlowsTest, DefaultsWriteAndTheBackupRestoresTheHivesAsBefore) {
  const QString before = tweaktest::DumpRegistry();
  flows.ReadAll(true);
  ASSERT_TRUE(flows.OpenBackup(QStringLiteral("TW_RESET")));
  flows.WriteAll();
  flows.CloseBackup();
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("T")), QStringLiteral("sz:std"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKeyTweakFlows, QStringLiteral("F")), QStringLiteral("dword:1"));
  // Makes sure that something was really changed; otherwise the comparison after the restore would
  // prove nothing.
  EXPECT_NE(tweaktest::DumpRegistry(), before);

  // A separate object that reads the backups from disk, so the restore relies on what was saved
  // there.
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("TW_RESET"));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(TweakFlowsTest, NoBackupFolderMeansNoBackupAndNoChange) {
  const QString before = tweaktest::DumpRegistry();
  // AppFolder is shared by the whole process, so the old path is put back below; the next test
  // would otherwise work with the missing folder.
  const QString savedApp = quib_apptools2::AppFolder;
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  flows.ReadAll(true);
  EXPECT_FALSE(flows.OpenBackup(QStringLiteral("TW_RESET")));
  EXPECT_TRUE(flows.backupfile.isEmpty());
  // The defaults differ from the stored T and F, so this write would change them. The empty backup
  // name is what holds it back.
  flows.WriteAll();
  quib_apptools2::AppFolder = savedApp;
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(TweakFlowsTest, FirefoxFilesJoinTheBackup) {
  const QString profile = QStringLiteral("C:\\Users\\tester\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\x.default");
  machine.writeFile(profile + QStringLiteral("\\prefs.js"), "user_pref(\"a\", 1);\n");
  machine.writeFile(profile + QStringLiteral("\\chrome\\userContent.css"), "* {}\n");
  flows.FIREFOX_PATH = profile;
  ASSERT_TRUE(flows.OpenBackup(QStringLiteral("TW_CHANGED")));
  // A row about to change a Firefox file saves their state into the open backup, once.
  TTweakSettings settings;
  // The settings object is separate from flows and needs both the name and the profile path handed
  // over, the name only after OpenBackup has set it.
  settings.backupfile = flows.backupfile;
  settings.FIREFOX_PATH = profile;
  ASSERT_TRUE(settings.SaveFirefoxFiles());
  // The second call succeeds too but adds nothing: FileCount below stays at 2.
  ASSERT_TRUE(settings.SaveFirefoxFiles());
  flows.CloseBackup();
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("FileCount")), QStringLiteral("2"));
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("firefoxprefs")), profile + QStringLiteral("\\prefs.js"));
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("firefoxuserContent")),
            profile + QStringLiteral("\\chrome\\userContent.css"));
  // The profile has no user.js, so no saved copy is listed for it.
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("firefoxuser")), QStringLiteral("<none>"));
  // A saved file lies beside the backup under the same stem, with its tag as the extension.
  const QString stem = flows.backupfile.left(flows.backupfile.size() - 4);
  EXPECT_EQ(machine.readFile(stem + QStringLiteral(".firefoxprefs")), QByteArray("user_pref(\"a\", 1);\n"));
}

