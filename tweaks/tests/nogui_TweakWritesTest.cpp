/*
 * Runs the TweakWrites helpers against the registry of a test machine and checks three things
 * after a write: the value left behind, how many backup entries were added, and what the helpers
 * recorded as done or refused. The fixture detects the machine before it asks for a backup name,
 * because that name is built from the machine's application folder. The entry counters are global
 * and are not reset, so the tests compare differences. The outcome and refusal records are emptied
 * by taking them, which is why several tests take them once before the write they judge.
 */
#include "tweaks/framework/nogui_TweakWrites.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace TweakWrites;
using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TweakTest");
const QString kName = QStringLiteral("Value");

// Missing means that the key is there without the value, NoKey that the key itself is absent. The
// two need separate cases because a write into an absent key must also record the key.
enum class Start { Missing, OtherType, Equal, Different, NoKey };

// Puts the value into the state a case starts from; Equal and Different are per kind.
void prepare(Start start, const QString& equal, const QString& different) {
  using namespace quib_REG;
  // Deleting the key first removes what the previous case left, so the result of one row cannot
  // leak into the next. NoKey is complete at this point.
  Reg_DeleteKey(HKEY_LOCAL_MACHINE, kKey);
  if (start == Start::NoKey)
    return;
  Reg_CreateKey(HKEY_LOCAL_MACHINE, kKey);
  // A state is written as text, in the form the tests also expect back from State. For "dword:7"
  // the six characters of the prefix are cut and 7 is stored as a number; for "sz:abc" three are
  // cut and abc is stored as a string. Text with neither prefix writes nothing.
  const auto put = [](const QString& state) {
    if (state.startsWith(QLatin1String("dword:")))
      Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, kName, state.mid(6).toUInt());
    else if (state.startsWith(QLatin1String("sz:")))
      Reg_WriteString(HKEY_LOCAL_MACHINE, kKey, kName, state.mid(3));
  };
  switch (start) {
    case Start::OtherType: {
      // The value has the right name but the wrong type. Its first byte is 1, the number some
      // kinds want, yet the table still expects them to write, so the type has to count in their
      // comparison.
      const char bytes[] = {1, 0};
      Reg_WriteValue(HKEY_LOCAL_MACHINE, kKey, kName, bytes, 2, win::REG_BINARY);
      break;
    }
    case Start::Equal: put(equal); break;
    case Start::Different: put(different); break;
    default: break;
  }
}

class TweakWritesTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QString backup;
  void SetUp() override {
    tweaktest::DetectMachine();
    // A fatal assertion in SetUp keeps the test body from running, so no test goes on with an
    // empty backup name.
    backup = Backup_Registry::Backup_NewFileName(
        platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"), QStringLiteral("TW"));
    ASSERT_FALSE(backup.isEmpty());
  }
  // Values and keys are added together, so a write into an absent key shows up as 2: one entry for
  // the value and one for the key.
  int entries() const { return Backup_Registry::PendingSavedValues + Backup_Registry::PendingSavedKeys; }
};

} // namespace

TEST_F(TweakWritesTest, EveryKindAgainstEveryStartingState) {
  const Loc loc{HKEY_LOCAL_MACHINE, kKey, kName};
  // The value is deleted and then written, so these steps touch the registry even when 7 is
  // already there. That is why the Equal column expects one backup entry but no change for the two
  // kinds that use them.
  const auto steps = [](win::HKEY root, const QString& key, const QString& name) {
    quib_REG::Reg_DeleteValue(root, key, name);
    quib_REG::Reg_WriteDWord(root, key, name, 7);
  };
  // The equal and different texts are starting states, chosen against what the write leaves
  // behind. The delete kind has no equal state in that sense: both of its texts are simply values
  // that exist and have to go.
  struct Kind {
    const char* name;
    const char* equal;
    const char* different;
    std::function<void(const QString& file)> write;
  };
  // The two strings of the text kind differ only in case, so a comparison that ignored case would
  // skip the write and fail the Different column.
  const QList<Kind> kinds = {
      {"if-changed", "dword:1", "dword:0", [&](const QString& f) { IfChanged(f, loc, true, 1, 0); }},
      {"text-if-changed", "sz:abc", "sz:ABC", [&](const QString& f) { TextIfChanged(f, loc, QStringLiteral("abc")); }},
      {"flag", "dword:1", "dword:0", [&](const QString& f) { Flag(f, loc, true); }},
      {"rewrite", "dword:7", "dword:3", [&](const QString& f) { Rewrite(f, loc, steps); }},
      {"guarded", "dword:7", "dword:3", [&](const QString& f) { Guarded(f, loc, steps); }},
      {"delete-backed", "dword:1", "dword:0", [&](const QString& f) { DeleteBacked(f, loc); }},
  };
  // Expected: {entries written, state after, counted as a change} per kind for Missing,
  // OtherType, Equal, Different, NoKey (the key itself is missing: its absence is recorded too).
  // A rewrite of what stands already is written and backed up but is no change.
  struct Expect { int entries; const char* after; int changed; };
  // The rows follow the order of the kinds list and the columns that of the starts array. The last
  // row breaks the pattern: with no value there is nothing to delete or back up, so Missing and
  // NoKey give 0 entries, while Equal counts as a change because the value disappears.
  const QList<QList<Expect>> expected = {
      {{1, "dword:1", 1}, {1, "dword:1", 1}, {0, "dword:1", 0}, {1, "dword:1", 1}, {2, "dword:1", 1}},
      {{1, "sz:abc", 1}, {1, "sz:abc", 1}, {0, "sz:abc", 0}, {1, "sz:abc", 1}, {2, "sz:abc", 1}},
      {{1, "dword:1", 1}, {1, "dword:1", 1}, {0, "dword:1", 0}, {1, "dword:1", 1}, {2, "dword:1", 1}},
      {{1, "dword:7", 1}, {1, "dword:7", 1}, {1, "dword:7", 0}, {1, "dword:7", 1}, {2, "dword:7", 1}},
      {{1, "dword:7", 1}, {1, "dword:7", 1}, {1, "dword:7", 0}, {1, "dword:7", 1}, {2, "dword:7", 1}},
      {{0, "missing", 0}, {1, "missing", 1}, {1, "missing", 1}, {1, "missing", 1}, {0, "missing", 0}},
  };
  // This order has to match the columns above, as the same index s picks both the state and the
  // expectation.
  const Start starts[] = {Start::Missing, Start::OtherType, Start::Equal, Start::Different, Start::NoKey};
  for (int k = 0; k < kinds.size(); ++k) {
    for (int s = 0; s < 5; ++s) {
      SCOPED_TRACE(std::string(kinds[k].name) + " from state " + std::to_string(s));
      prepare(starts[s], QLatin1String(kinds[k].equal), QLatin1String(kinds[k].different));
      const int before = entries();
      // Throws away what the preceding round recorded, including its run with the unwritable
      // backup, so the count below belongs to this write alone.
      TakeOutcome();
      kinds[k].write(backup);
      EXPECT_EQ(entries() - before, expected[k][s].entries);
      EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKey, kName), QLatin1String(expected[k][s].after));
      EXPECT_EQ(TakeOutcome().doneCount(), expected[k][s].changed);

      // The same row with a backup that cannot be written changes nothing.
      prepare(starts[s], QLatin1String(kinds[k].equal), QLatin1String(kinds[k].different));
      const QString stateBefore = State(HKEY_LOCAL_MACHINE, kKey, kName);
      // State gives "missing" for an absent value and for an absent key alike. The key is
      // therefore checked separately, or a helper that made the key and then gave up would go
      // unnoticed.
      const bool keyBefore = quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kKey);
      kinds[k].write(QStringLiteral("Q:\\nowhere\\TW_x.reg"));
      EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKey, kName), stateBefore);
      EXPECT_EQ(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kKey), keyBefore);
    }
  }
}

// A hive this user may not write: every kind of write leaves the value as it was, and the
// record says so with the hive's file and the remedy instead of counting nothing as done.
TEST_F(TweakWritesTest, AReadOnlyHiveIsARefusalThatNamesItsFile) {
  const QString key = QStringLiteral("Software\\TweakTest");
  // The number 5 differs from everything the kinds below would leave behind, so none of them can
  // skip its write because the value already fits.
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, kName, 5));
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + QStringLiteral("/user.reg");
  // The order matters: the value is flushed to the hive file first, then mode 0444 takes away
  // write permission, and only then is the machine reopened and detected again.
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  machine.reopen();
  tweaktest::DetectMachine();
  const Loc loc{HKEY_CURRENT_USER, key, kName};
  const auto steps = [](win::HKEY root, const QString& k, const QString& name) { quib_REG::Reg_WriteDWord(root, k, name, 7); };
  const struct {
    const char* name;
    std::function<void()> write;
  } kinds[] = {
      {"if-changed", [&] { IfChanged(backup, loc, true, 1, 0); }},
      {"text", [&] { TextIfChanged(backup, loc, QStringLiteral("abc")); }},
      {"flag", [&] { Flag(backup, loc, false); }},
      {"rewrite", [&] { Rewrite(backup, loc, steps); }},
      {"delete-backed", [&] { DeleteBacked(backup, loc); }},
  };
  // The refusal has to name the hive by its host path, the same path that was just made read-only.
  const QString expected = QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TakeOutcome();
    TakeRefused();
    kind.write();
    EXPECT_EQ(State(HKEY_CURRENT_USER, key, kName), QStringLiteral("dword:5"));
    const StepOutcome outcome = TakeOutcome();
    EXPECT_EQ(outcome.doneCount(), 0);
    // This one is fatal because the next line takes the first refusal, which an empty list does
    // not have.
    ASSERT_EQ(outcome.refusals().size(), 1);
    EXPECT_EQ(outcome.refusals().first().text, expected);
    EXPECT_EQ(TakeRefused(), 0);  // the backups were written: no backup failure
  }
}

TEST_F(TweakWritesTest, KeyBackedRecordsTheKeyBeforeItsSteps) {
  const QString key = kKey + QStringLiteral("\\Sub");
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Old"), QStringLiteral("x"));
  const int keysBefore = Backup_Registry::PendingSavedKeys;
  EXPECT_TRUE(KeyBacked(backup, HKEY_LOCAL_MACHINE, key, [](win::HKEY root, const QString& k) {
    quib_REG::Reg_WriteDWord(root, k, QStringLiteral("New"), 5);
  }));
  EXPECT_EQ(Backup_Registry::PendingSavedKeys - keysBefore, 1);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, key, QStringLiteral("New")), QStringLiteral("dword:5"));
  // Unwritable backup: the steps never run.
  EXPECT_FALSE(KeyBacked(QStringLiteral("Q:\\nowhere\\TW_x.reg"), HKEY_LOCAL_MACHINE, key,
                         [](win::HKEY root, const QString& k) { quib_REG::Reg_DeleteKey(root, k); }));
  // The steps passed above would have deleted the key, so its survival shows that they were not
  // run.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, key));
}

// A value of a file class is written only into a class the machine has: Set to defaults on a
// machine without HKCR\Piffile made that class with nothing in it but IsShortCut.
TEST_F(TweakWritesTest, AFileClassTheMachineLacksIsNotMade) {
  const auto empty = [](win::HKEY root, const QString& key, const QString& name) {
    quib_REG::Reg_WriteString(root, key, name, QString());
  };
  const QString cls = QStringLiteral("TweakTestClass");
  const Loc loc{win::HKEY_CLASSES_ROOT, cls, QStringLiteral("IsShortCut")};
  // The class is removed through the machine's Software\Classes branch, which is visible under
  // HKEY_CLASSES_ROOT, so it is absent whatever the test machine started with.
  quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\") + cls);
  // The whole registry is dumped rather than one key, so a key created anywhere by the calls below
  // would show as a difference.
  const QString before = tweaktest::DumpRegistry();
  TakeOutcome();
  TakeRefused();
  // The question is put for a subkey, yet the answer depends on the class at its root being
  // absent.
  EXPECT_TRUE(ClassMissing(win::HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell")));
  Rewrite(backup, loc, empty);
  TextIfChanged(backup, loc, QString());
  KeyBacked(backup, win::HKEY_CLASSES_ROOT, cls + QStringLiteral("\\shell"), [](win::HKEY root, const QString& k) {
    quib_REG::Reg_CreateKey(root, k);
  });
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  EXPECT_EQ(TakeOutcome().doneCount(), 0);
  EXPECT_EQ(TakeRefused(), 0);  // nothing refused: there was nothing to write to
  // The class there: its value is written.
  ASSERT_TRUE(quib_REG::Reg_CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\") + cls));
  // The same call that left no trace above now writes, so the presence of the class is what
  // decides.
  Rewrite(backup, loc, empty);
  EXPECT_EQ(State(win::HKEY_CLASSES_ROOT, cls, QStringLiteral("IsShortCut")), QStringLiteral("sz:"));
  EXPECT_EQ(TakeOutcome().doneCount(), 1);
}

// The last argument of each call is false, standing for a disabled control. The steps contain
// FAIL, so even calling them without a lasting effect breaks the test.
TEST_F(TweakWritesTest, DisabledControlWritesNothing) {
  const Loc loc{HKEY_LOCAL_MACHINE, kKey, kName};
  // Starting from 0 while the calls ask for 1, a text or a deletion gives them a reason to write,
  // so an unchanged value can only come from the disabled flag.
  prepare(Start::Different, {}, QStringLiteral("dword:0"));
  const int before = entries();
  IfChanged(backup, loc, true, 1, 0, false);
  TextIfChanged(backup, loc, QStringLiteral("t"), false);
  Flag(backup, loc, true, false);
  Rewrite(backup, loc, [](win::HKEY, const QString&, const QString&) { FAIL(); }, false);
  Guarded(backup, loc, [](win::HKEY, const QString&, const QString&) { FAIL(); }, false);
  DeleteBacked(backup, loc, false);
  KeyBacked(backup, HKEY_LOCAL_MACHINE, kKey, [](win::HKEY, const QString&) { FAIL(); }, false);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKey, kName), QStringLiteral("dword:0"));
}

TEST_F(TweakWritesTest, HkcuLandsInTheInteractiveUsersHive) {
  const QString sid = global::InteractiveUserSID.get();
  // An empty SID would turn the path below into one that starts with a backslash, so the test
  // stops here instead of reading a meaningless key.
  ASSERT_FALSE(sid.isEmpty());
  IfChanged(backup, {HKEY_CURRENT_USER, kKey, kName}, true, 9, 0);
  EXPECT_EQ(State(HKEY_USERS, sid + QLatin1Char('\\') + kKey, kName), QStringLiteral("dword:9"));
  EXPECT_TRUE(Equals({HKEY_CURRENT_USER, kKey, kName}, 9));
}

// Uses no fixture because it builds its own machines, one with 64-bit Windows and one without, and
// expects a second write only on the first.
TEST(TweakWritesWow, PlusWWritesTheWow6432TwinWithItsOwnEntry) {
  EXPECT_EQ(Wow6432Key(QStringLiteral("Software\\Microsoft\\X")), QStringLiteral("Software\\Wow6432Node\\Microsoft\\X"));
  for (bool win64 : {true, false}) {
    SCOPED_TRACE(win64 ? "win64" : "win32");
    testkit::TestMachineOptions o;
    o.win64 = win64;
    testkit::TestMachine machine(o);
    tweaktest::DetectMachine();
    const QString backup = Backup_Registry::Backup_NewFileName(
        platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"), QStringLiteral("TW"));
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    quib_REG::Reg_CreateKey(HKEY_LOCAL_MACHINE, key);
    // The twin key is created on the 32-bit machine as well, so "missing" there means that the
    // value was not written, not that it had nowhere to go.
    quib_REG::Reg_CreateKey(HKEY_LOCAL_MACHINE, Wow6432Key(key));
    const int before = Backup_Registry::PendingSavedValues;
    IfChanged(backup, {HKEY_LOCAL_MACHINE, key, kName, true}, true, 1, 0);
    // On 64-bit Windows the value and its twin each get a backup entry, which makes 2; on 32-bit
    // Windows there is one.
    EXPECT_EQ(Backup_Registry::PendingSavedValues - before, win64 ? 2 : 1);
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, key, kName), QStringLiteral("dword:1"));
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, Wow6432Key(key), kName),
              win64 ? QStringLiteral("dword:1") : QStringLiteral("missing"));

    // The current user's Software is shared by both views: one write, no Wow6432Node key.
    const int values = Backup_Registry::PendingSavedValues;
    IfChanged(backup, {HKEY_CURRENT_USER, key, kName, true}, true, 1, 0);
    EXPECT_EQ(Backup_Registry::PendingSavedValues - values, 1);
    EXPECT_EQ(State(HKEY_CURRENT_USER, key, kName), QStringLiteral("dword:1"));
    EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Wow6432Node")));
  }
}
