// The context-menu manager's model on a small machine: what it lists of the classes
// registry, how switching entries off and on writes (each after its backup), and that the
// backup gives the registry back.
#include "tweaks/cm/nogui_ContextMenuManager.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_files.h"
#include "platform/tests/TinyPe.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// Values in this key are named by CLSID. A ShellFolder entry listed here counts as switched off,
// so switching one off adds an empty string value and switching it on takes the value away.
const QString kBlocked = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked"_s;

// Hive text with single backslashes, doubled as Wine writes them.
// (U+0001 stands for a quote inside a value.)
QString wine(QString text) {
  // The backslashes must be doubled before U+0001 is replaced. The escaped quote brings a
  // backslash of its own, and in the other order that one would be doubled too and the quote would
  // end the value early.
  text.replace(u"\\"_s, u"\\\\"_s);
  return text.replace(QChar(1), u"\\\""_s);
}

// One CLSID with its library (and a name when given).
QString clsid(const QString& id, const QString& dll, const QString& name = {}) {
  // An empty name leaves out the default value and an empty dll leaves out the whole
  // InProcServer32 section, so a class without a name and one without a library can both be built.
  QString s = u"[Software\\Classes\\CLSID\\%1] 1700000000\n"_s.arg(id);
  if (!name.isEmpty())
    s += u"@=\"%1\"\n"_s.arg(name);
  if (!dll.isEmpty())
    s += u"\n[Software\\Classes\\CLSID\\%1\\InProcServer32] 1700000000\n@=\"%2\"\n"_s.arg(id, dll);
  return s + u"\n"_s;
}

// The path is relative to Software\Classes, which has the same place in both hives, so the same
// helper serves systemReg and userReg. An empty defaultValue gives a key with no default value at
// all, not one holding an empty string.
QString key(const QString& path, const QString& defaultValue = {}) {
  QString s = u"[Software\\Classes\\%1] 1700000000\n"_s.arg(path);
  if (!defaultValue.isEmpty())
    s += u"@=\"%1\"\n"_s.arg(defaultValue);
  return s + u"\n"_s;
}

// A has a handler key in the machine's classes, in the WOW6432Node branch and in the user's
// classes. It must give two rows, the plain one and the "(32Bit)" one, because the user's key
// repeats the machine's.
const QString A = u"{A0000000-0000-0000-0000-000000000001}"_s;
const QString B = u"{A0000000-0000-0000-0000-000000000002}"_s;
// G starts switched off by its key name: the handler key is "?" followed by the CLSID.
const QString G = u"{A0000000-0000-0000-0000-000000000003}"_s;
// D starts switched off by its value: the key name is plain and the default value is "?" followed
// by the CLSID.
const QString D = u"{A0000000-0000-0000-0000-000000000004}"_s;
const QString E = u"{A0000000-0000-0000-0000-000000000005}"_s;
const QString N = u"{A0000000-0000-0000-0000-000000000006}"_s;
const QString R = u"{A0000000-0000-0000-0000-000000000007}"_s;
// S and T share one library and both have a ShellFolder key. They differ in state only through the
// blocked list, which names T from the start.
const QString S = u"{A0000000-0000-0000-0000-000000000008}"_s;
const QString T = u"{A0000000-0000-0000-0000-000000000009}"_s;
const QString U = u"{A0000000-0000-0000-0000-00000000000A}"_s;

// Besides the entries that must be listed, the fixture holds two that must not be: the handler
// below .txt, although its class has a library, and the one below NoDll, whose class N has none.
// The text goes through wine() as a whole, so the key and value strings are written here with
// plain single backslashes.
testkit::TestMachineOptions fixture() {
  testkit::TestMachineOptions o;
  o.systemReg = wine(
      clsid(A, u"C:\\Tools\\alpha.dll"_s, u"Alpha Handler"_s) + clsid(B, u"%SystemRoot%\\system32\\beta.dll"_s) +
      clsid(G, u"gamma.dll"_s) + clsid(D, u"\u0001C:\\Tools\\delta.dll\u0001"_s, u"Delta"_s) +
      clsid(E, u"C:\\Tools\\alpha.dll"_s) + clsid(N, QString(), u"No library"_s) +
      clsid(R, u"C:\\Tools\\recycle.dll"_s, u"Bin tool"_s) + clsid(S, u"C:\\Tools\\folder.dll"_s, u"Shell A"_s) +
      clsid(T, u"C:\\Tools\\folder.dll"_s, u"Shell B"_s) +
      key(u"CLSID\\%1\\ShellFolder"_s.arg(S)) + key(u"CLSID\\%1\\ShellFolder"_s.arg(T)) +
      key(u"*\\shellex\\ContextMenuHandlers\\%1"_s.arg(A), u"ignored"_s) +
      key(u"*\\shellex\\ContextMenuHandlers\\BetaMenu"_s, B) +
      key(u"Directory\\shellex\\ContextMenuHandlers\\?%1"_s.arg(G), u"Gamma key"_s) +
      key(u"Drive\\shellex\\ContextMenuHandlers\\Delta"_s, u"?"_s + D) +
      key(u"folder\\shellex\\ContextMenuHandlers\\Eps"_s, E) +
      key(u".txt\\shellex\\ContextMenuHandlers\\Skip"_s, A) +
      key(u"NoDll\\shellex\\ContextMenuHandlers\\%1"_s.arg(N)) +
      key(u"CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shellex\\ContextMenuHandlers\\%1"_s.arg(R)) +
      key(u"WOW6432Node\\*\\shellex\\ContextMenuHandlers\\%1"_s.arg(A)) +
      u"[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked] 1700000000\n\"%1\"=\"\"\n\n"_s.arg(T));
  // The user's half: the same handler again (listed once) and one of its own.
  o.userReg = wine(key(u"*\\shellex\\ContextMenuHandlers\\%1"_s.arg(A)) + clsid(U, u"C:\\Tools\\user.dll"_s, u"User"_s) +
                   key(u"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\%1"_s.arg(U)));
  return o;
}

// Builds a small PE file with just the two version strings that the list shows and searches.
QByteArray library(const QString& company, const QString& description) {
  return testhelpers::tinyPe(
      testhelpers::versionBlock(0x409, 0x4B0, {{u"CompanyName"_s, company}, {u"FileDescription"_s, description}}));
}

// Each test starts with its own machine and an empty model. The constructor only prepares files
// and switches, and the tests call Read() themselves, so they can alter the registry first.
class ContextMenuTest : public ::testing::Test {
protected:
  ContextMenuTest() : machine(fixture()), cm(&model) {
    tweaktest::DetectMachine();
    machine.writeFile(u"C:\\Tools\\alpha.dll"_s, library(u"Alpha Corp"_s, u"Alpha menu"_s));
    // A 32-bit program reads System32 from SysWOW64.
    machine.writeFile(u"C:\\Windows\\SysWOW64\\beta.dll"_s, library(u"Microsoft Corporation"_s, u"Beta shell"_s));
    machine.writeFile(u"C:\\Windows\\SysWOW64\\gamma.dll"_s, library(u"TODO: <Company name>"_s, u"Gamma ext"_s));
    machine.writeFile(u"C:\\Tools\\delta.dll"_s, "not a PE file");
    machine.writeFile(u"C:\\Tools\\folder.dll"_s, library(u"MICROSOFT corp."_s, u"todo: describe"_s));
    // BackupFailsFor is static and outlives the test object. It is cleared here and again in the
    // destructor, so a predicate set by one test cannot make backups fail in the next.
    TContextMenuManager::BackupFailsFor = nullptr;
  }
  ~ContextMenuTest() override { TContextMenuManager::BackupFailsFor = nullptr; }

  // Compares the whole name, which keeps "Alpha Handler" apart from "Alpha Handler (32Bit)". The
  // model owns the returned node, and the tests look nodes up again after a second Read() instead
  // of keeping old pointers.
  TVirtualNode* find(const QString& displayName) {
    for (const auto& n : model.RootNode()->children)
      if (TContextMenuManager::Data(n.get())->DisplayName == displayName)
        return n.get();
    return nullptr;
  }
  // Switches an entry through the tree's check state, as a pending change; the registry is written
  // by Apply(). A failed ASSERT leaves this helper only, so the calling test goes on after an
  // unknown name.
  void set(const QString& displayName, bool on) {
    TVirtualNode* n = find(displayName);
    ASSERT_NE(n, nullptr) << qPrintable(displayName);
    model.SetCheckState(n, on ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
  }
  QStringList rows() {
    QStringList out;
    for (const auto& n : model.RootNode()->children) {
      const TTreeData_CM& d = *TContextMenuManager::Data(n.get());
      // All nine texts go into one arg() call, which fills the places in a single pass. With
      // chained calls, a "%1" inside a name or description would be filled in as well.
      out << u"%1|%2|%3|%4|%5|%6|%7|%8|%9"_s.arg(d.DisplayName, d.KeyPath, d.KeyName, d.CLSID, QString::number(d.Kind),
                                                   TContextMenuManager::IsActive(n.get()) ? u"on"_s : u"off"_s,
                                                   d.Company, d.Description, TContextMenuManager::TypeText(d));
    }
    // Sorted so that the comparison does not depend on the order in which the registry walk adds
    // the nodes.
    out.sort();
    return out;
  }

  // The order of these members matters: the machine is made before the model and the manager and
  // destroyed after them, and cm keeps working on the model whose address it was given.
  testkit::TestMachine machine;
  TVirtualTreeModel model;
  TContextMenuManager cm;
};

const QString kStar = u"*\\shellex\\ContextMenuHandlers"_s;

TEST_F(ContextMenuTest, ReadListsEveryKindOnceWithMakerAndState) {
  cm.Read();
  const QString bin = u"CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shellex\\ContextMenuHandlers"_s;
  // The fifth field is the kind. Kind 1 has the CLSID as its key name, kind 2 has a named key with
  // the CLSID in the default value, and kind 3 is a class with a ShellFolder key. The class's own
  // name wins over the handler key's value, so A is "Alpha Handler" and not "ignored". B and E
  // have no class name and take the key name, as in "BetaMenu" and "Eps". KeyName and CLSID are
  // given without the "?" of a switched-off entry.
  QStringList want = {
      u"Alpha Handler (32Bit)|WOW6432Node\\%1|%2|%2|1|on|Alpha Corp|Alpha menu|%3"_s.arg(kStar, A, PM::MESSAGE_CM_HEADER0_QX7),
      u"Alpha Handler|%1|%2|%2|1|on|Alpha Corp|Alpha menu|%3"_s.arg(kStar, A, PM::MESSAGE_CM_HEADER0_QX7),
      u"BetaMenu|%1|BetaMenu|%2|2|on|Microsoft Corporation|Beta shell|%3"_s.arg(kStar, B, PM::MESSAGE_CM_HEADER0_QX7),
      u"Bin tool|%1|%2|%2|1|on|||%3"_s.arg(bin, R, PM::MESSAGE_CM_HEADER4_QX7),
      // Maker "TODO:" left empty; named by the handler key's value as found under "?".
      u"Gamma key|Directory\\shellex\\ContextMenuHandlers|%1|%1|1|off||Gamma ext|Directory"_s.arg(G),
      // Not a PE file: no version.
      u"Delta|Drive\\shellex\\ContextMenuHandlers|Delta|%1|2|off|||Drive"_s.arg(D),
      u"Eps|folder\\shellex\\ContextMenuHandlers|Eps|%1|2|on|Alpha Corp|Alpha menu|folder"_s.arg(E),
      u"Shell A|CLSID|%1|%1|3|on|MICROSOFT corp.||ShellFolder"_s.arg(S),
      u"Shell B|CLSID|%1|%1|3|off|MICROSOFT corp.||ShellFolder"_s.arg(T),
      u"User|AllFilesystemObjects\\shellex\\ContextMenuHandlers|%1|%1|1|on|||%2"_s.arg(U, PM::MESSAGE_CM_HEADER1_QX7),
  };
  want.sort();
  EXPECT_EQ(rows().join(u"\n"_s).toStdString(), want.join(u"\n"_s).toStdString());
  // Entries that are stored as off are no changes: the count compares the check state with what
  // Read() found, not with "on".
  EXPECT_EQ(cm.Count_Current_Changes(), 0);
  // Only what the machine's classes lack is unseen by Wine: a handler both halves hold is not.
  for (const auto& n : model.RootNode()->children) {
    const TTreeData_CM& d = *TContextMenuManager::Data(n.get());
    EXPECT_EQ(d.userClasses, d.DisplayName == u"User"_s) << d.DisplayName.toStdString();
  }
  // Ten rows are listed, but "User" is left out of the count because it exists in the user's
  // classes alone.
  EXPECT_EQ(cm.TotalCount(), 9);
}

// The fixture keeps its WOW6432Node key here. What must hide the entry is the machine being
// 32-bit, not the key being absent.
TEST_F(ContextMenuTest, On32BitMachineNoWowEntries) {
  testkit::TestMachineOptions o = fixture();
  o.win64 = false;
  testkit::TestMachine m32(o);
  // Detection ran in the constructor for the 64-bit machine, so it has to run again now that m32
  // has taken its place.
  tweaktest::DetectMachine();
  cm.Read();
  for (const QString& row : rows())
    EXPECT_FALSE(row.contains(u"32Bit"_s)) << qPrintable(row);
  // Without this check an empty list would pass the loop above.
  EXPECT_NE(find(u"Alpha Handler"_s), nullptr);
}

// Every kind both ways: what the registry holds afterwards, the count, the backup, and the
// restore that gives the registry back.
TEST_F(ContextMenuTest, ApplyEveryKindBothWaysAndRestore) {
  const QString before = tweaktest::DumpRegistry();
  cm.Read();
  // Four entries go off and three go on. Kinds 1, 2 and 3 are each switched in both directions,
  // and "User" adds an entry that lives in the user's hive.
  const struct {
    const char16_t* name;
    bool on;
  } changes[] = {{u"Alpha Handler", false}, {u"Gamma key", true}, {u"BetaMenu", false}, {u"Delta", true},
                 {u"Shell A", false},       {u"Shell B", true},    {u"User", false}};
  for (const auto& c : changes)
    set(QString::fromUtf16(c.name), c.on);
  EXPECT_EQ(cm.Count_Current_Changes(), 7);
  const auto result = cm.Apply(TBackups::BackupFolder());
  ASSERT_TRUE(result.backupMade);
  // Counts entries, not registry writes: "Alpha Handler" renames a key in two hives and still
  // counts once.
  EXPECT_EQ(result.done, 7);

  using quib_REG::Reg_KeyExists;
  const auto hklm = win::HKEY_LOCAL_MACHINE;
  const auto hkcu = win::HKEY_CURRENT_USER;
  // Kind 1: renamed on both halves that held it; the 32-bit twin untouched.
  EXPECT_TRUE(Reg_KeyExists(hklm, u"Software\\Classes\\%1\\?%2"_s.arg(kStar, A)));
  EXPECT_TRUE(Reg_KeyExists(hkcu, u"Software\\Classes\\%1\\?%2"_s.arg(kStar, A)));
  // HKEY_CLASSES_ROOT shows both halves merged. The old name disappears there only when neither
  // half holds it any more, so renaming just the machine's key would leave the handler working.
  EXPECT_FALSE(Reg_KeyExists(win::HKEY_CLASSES_ROOT, u"%1\\%2"_s.arg(kStar, A)));
  EXPECT_TRUE(Reg_KeyExists(win::HKEY_CLASSES_ROOT, u"WOW6432Node\\%1\\%2"_s.arg(kStar, A)));
  EXPECT_TRUE(Reg_KeyExists(hklm, u"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\%1"_s.arg(G)));
  EXPECT_FALSE(Reg_KeyExists(hklm, u"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\?%1"_s.arg(G)));
  // The renamed key keeps its values.
  EXPECT_EQ(tweaktest::State(hklm, u"Software\\Classes\\%1\\?%2"_s.arg(kStar, A), QString()), u"sz:ignored"_s);
  EXPECT_TRUE(Reg_KeyExists(hkcu, u"Software\\Classes\\AllFilesystemObjects\\shellex\\ContextMenuHandlers\\?%1"_s.arg(U)));
  // The user's entry is renamed where it lives; nothing of it may appear in the machine's hive.
  EXPECT_FALSE(Reg_KeyExists(hklm, u"Software\\Classes\\AllFilesystemObjects\\shellex\\ContextMenuHandlers\\?%1"_s.arg(U)));
  // Kind 2: the value, the key name stays.
  EXPECT_EQ(tweaktest::State(hklm, u"Software\\Classes\\%1\\BetaMenu"_s.arg(kStar), QString()), u"sz:?"_s + B);
  EXPECT_EQ(tweaktest::State(hklm, u"Software\\Classes\\Drive\\shellex\\ContextMenuHandlers\\Delta"_s, QString()),
            u"sz:"_s + D);
  // Kind 3: the blocked list.
  EXPECT_EQ(tweaktest::State(hklm, kBlocked, S), u"sz:"_s);
  // State() tells an empty string ("sz:") from no value ("missing"). S must now be present with an
  // empty value, while T must be gone and not merely emptied.
  EXPECT_EQ(tweaktest::State(hklm, kBlocked, T), u"missing"_s);

  // Read again: the new states, nothing left to apply.
  cm.Read();
  for (const auto& c : changes) {
    TVirtualNode* n = find(QString::fromUtf16(c.name));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(TContextMenuManager::IsActive(n), c.on) << qPrintable(QString::fromUtf16(c.name));
  }
  EXPECT_EQ(cm.Count_Current_Changes(), 0);

  // The backups page lists it with its count and gives the registry back.
  TBackups store;
  store.Read_Backups();
  // Seven changes in one Apply() make one backup row, so a single restore has to undo them all.
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry().toStdString(), before.toStdString());
}

// The first block creates the Blocked key; its restore takes the key away again: the registry
// is exactly as before.
TEST_F(ContextMenuTest, FirstBlockIsRestoredWithoutTheBlockedKey) {
  // T's entry goes with the key, so "Shell B" counts as on here. The dump that the restore is
  // compared with is taken after this deletion and therefore has no Blocked key.
  quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, kBlocked);
  const QString before = tweaktest::DumpRegistry();
  cm.Read();
  set(u"Shell A"_s, false);
  ASSERT_EQ(cm.Apply(TBackups::BackupFolder()).done, 1);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  // The backup list names the entry that changed.
  EXPECT_EQ(TBackups::ActionText(store.Row(0)), QString(ProjectMessages::MESSAGE_BACKUPACTION_CM_CHANGED).replace(u"%1"_s, u"Shell A"_s));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, kBlocked));
  EXPECT_EQ(tweaktest::DumpRegistry().toStdString(), before.toStdString());
}

TEST_F(ContextMenuTest, FailedBackupOfOneEntrySkipsItAlone) {
  cm.Read();
  set(u"Alpha Handler"_s, false);
  set(u"BetaMenu"_s, false);
  set(u"Shell A"_s, false);
  // Refuses the backup of a single entry of the three. Its value must then stay as it was, while
  // the other two are written and counted.
  TContextMenuManager::BackupFailsFor = [](const TTreeData_CM& d) { return d.DisplayName == u"BetaMenu"_s; };
  const auto result = cm.Apply(TBackups::BackupFolder());
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(tweaktest::State(win::HKEY_LOCAL_MACHINE, u"Software\\Classes\\%1\\BetaMenu"_s.arg(kStar), QString()),
            u"sz:"_s + B);
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, u"%1\\?%2"_s.arg(kStar, A)));
  EXPECT_EQ(tweaktest::State(win::HKEY_LOCAL_MACHINE, kBlocked, S), u"sz:"_s);
}

TEST_F(ContextMenuTest, NoBackupFileChangesNothing) {
  // A file stands where the parent folder is needed, so the Backups folder cannot be made below it
  // and no backup can be opened.
  machine.writeFile(u"C:\\blocker"_s, "a file where the folder should be");
  const QString before = tweaktest::DumpRegistry();
  cm.Read();
  set(u"Alpha Handler"_s, false);
  set(u"Shell A"_s, false);
  const auto result = cm.Apply(u"C:\\blocker\\Backups"_s);
  EXPECT_FALSE(result.backupMade);
  EXPECT_EQ(result.done, 0);
  EXPECT_EQ(tweaktest::DumpRegistry().toStdString(), before.toStdString());
}

TEST_F(ContextMenuTest, OffAndOnAgainLeavesNothingToApply) {
  cm.Read();
  set(u"Shell A"_s, false);
  set(u"Shell A"_s, true);
  set(u"Gamma key"_s, true);
  set(u"Gamma key"_s, false);
  EXPECT_EQ(cm.Count_Current_Changes(), 0);
  // Taken after the four switches, so the comparison shows that Apply() itself writes nothing when
  // every entry is back in its stored state.
  const QString before = tweaktest::DumpRegistry();
  EXPECT_EQ(cm.Apply(TBackups::BackupFolder()).done, 0);
  EXPECT_EQ(tweaktest::DumpRegistry().toStdString(), before.toStdString());
}

TEST_F(ContextMenuTest, FiltersAndSearch) {
  cm.Read();
  // Filter and search text both have to match. "microsoft" finds nothing under filter 2 because
  // the entries with that maker belong to filter 1, "MICROSOFT corp." included. "alpha" also finds
  // "Eps", whose own name lacks the word, through the alpha.dll it shares.
  const struct {
    int filter;
    const char16_t* search;
    QStringList shown;
  } cases[] = {
      {0, u"", {u"Alpha Handler"_s, u"Alpha Handler (32Bit)"_s, u"BetaMenu"_s, u"Bin tool"_s, u"Delta"_s, u"Eps"_s,
                u"Gamma key"_s, u"Shell A"_s, u"Shell B"_s, u"User"_s}},
      {1, u"", {u"BetaMenu"_s, u"Shell A"_s, u"Shell B"_s}},
      {2, u"", {u"Alpha Handler"_s, u"Alpha Handler (32Bit)"_s, u"Bin tool"_s, u"Delta"_s, u"Eps"_s, u"Gamma key"_s, u"User"_s}},
      {3, u"", {u"Delta"_s}},
      // Folders: the first part of the key path, so the Recycle Bin's handlers (below CLSID) too.
      {4, u"", {u"Bin tool"_s, u"Eps"_s, u"Gamma key"_s, u"Shell A"_s, u"Shell B"_s}},
      {5, u"", {u"Alpha Handler"_s, u"Alpha Handler (32Bit)"_s, u"BetaMenu"_s}},
      {6, u"", {u"Bin tool"_s}},
      // Search over name, library, maker and description, any case.
      {0, u"alpha", {u"Alpha Handler"_s, u"Alpha Handler (32Bit)"_s, u"Eps"_s}},
      {0, u"folder.DLL", {u"Shell A"_s, u"Shell B"_s}},
      {5, u"beta shell", {u"BetaMenu"_s}},
      {2, u"microsoft", {}},
      {0, u"a search text longer than every field of every entry", {}},
  };
  for (const auto& c : cases) {
    // All cases run on the list from one Read(), so each call also has to show again what the case
    // before it had hidden.
    cm.FilterBy(c.filter, QString::fromUtf16(c.search));
    QStringList shown;
    for (const auto& n : model.RootNode()->children)
      if (n->visible)
        shown << TContextMenuManager::Data(n.get())->DisplayName;
    shown.sort();
    QStringList want = c.shown;
    want.sort();
    EXPECT_EQ(shown.join(u","_s).toStdString(), want.join(u","_s).toStdString()) << c.filter << " " << QString::fromUtf16(c.search).toStdString();
    // The user's own handler is shown but not counted: Wine does not see it.
    EXPECT_EQ(cm.VisibleCount(), want.size() - want.count(u"User"_s)) << c.filter;
  }
}

TEST_F(ContextMenuTest, SortingComparesShownTextIgnoringCaseAndTypeByKeyPath) {
  // Column 0 is the name. By character code "Beta" would come before "alpha", since capitals
  // precede small letters, so a negative result here needs a comparison that ignores case.
  TTreeData_CM a, b;
  a.DisplayName = u"alpha"_s;
  b.DisplayName = u"Beta"_s;
  EXPECT_LT(TContextMenuManager::DefaultEvent_CompareNodes(a, b, 0), 0);
  a.KeyPath = u"Drive\\shellex\\ContextMenuHandlers"_s;
  b.KeyPath = u"*\\shellex\\ContextMenuHandlers"_s;
  // Shown as "Drive" and "All file types", compared by the key path.
  EXPECT_GT(TContextMenuManager::DefaultEvent_CompareNodes(a, b, 2), 0);
}

TEST_F(ContextMenuTest, PropertiesPathRules) {
  // The libraries are written to SysWOW64 but expected under System32: the lookup sees them
  // through the 32-bit redirection, and the path is reported under the name the program asked for.
  machine.writeFile(u"C:\\Windows\\SysWOW64\\shell32.dll"_s, "x");
  machine.writeFile(u"C:\\Windows\\notepad.exe"_s, "x");
  machine.writeFile(u"C:\\Windows\\SysWOW64\\zipfldr.dll"_s, "x");
  // For a rundll32 command the library is the text between the program and the comma.
  // "rundll32.exe zipfldr,RouteTheCall" gives "zipfldr", which is then found as zipfldr.dll. A
  // name that is not found comes back bare, as "missing" does, and not as an empty text.
  const struct {
    const char16_t* dll;
    const char16_t* want;
  } cases[] = {
      {u"abc", u""},                                   // three characters or fewer: nothing
      {u"shell32.dll", u"C:\\Windows\\System32\\SHELL32.DLL"},
      {u"notepad.exe", u"C:\\Windows\\NOTEPAD.EXE"},   // the Windows folder first
      {u"\"C:\\Tools\\alpha.dll\"", u"C:\\TOOLS\\ALPHA.DLL"},
      {u"%SystemRoot%\\system32\\beta.dll", u"C:\\WINDOWS\\SYSTEM32\\BETA.DLL"},
      {u"rundll32.exe zipfldr.dll,RouteTheCall", u"C:\\Windows\\System32\\ZIPFLDR.DLL"},
      {u"rundll32.exe zipfldr,RouteTheCall", u"C:\\Windows\\System32\\ZIPFLDR.DLL"},
      {u"rundll32.exe missing,Entry", u"MISSING"},
  };
  for (const auto& c : cases)
    // Folder names keep the machine's spelling; the rest is upper case.
    EXPECT_EQ(TContextMenuManager::PropertiesPath(QString::fromUtf16(c.dll)).toUpper().toStdString(),
              QString::fromUtf16(c.want).toUpper().toStdString())
        << QString::fromUtf16(c.dll).toStdString();
}

TEST_F(ContextMenuTest, LibraryPathsThatGiveNoVersion) {
  // A network path gives an empty result, as does a library that is not found. The bare name
  // gamma.dll shows that the system folder is searched.
  EXPECT_EQ(TContextMenuManager::LibraryPath(u"\\\\server\\share\\ext.dll"_s), QString());
  EXPECT_EQ(TContextMenuManager::LibraryPath(u"nowhere.dll"_s), QString());
  EXPECT_EQ(TContextMenuManager::LibraryPath(u"gamma.dll"_s).toUpper().toStdString(), "C:\\WINDOWS\\SYSTEM32\\GAMMA.DLL");
  QString text;
  // The path has 407 characters, well above the 260 of MAX_PATH. The version lookup must report
  // failure for it.
  EXPECT_FALSE(quib_files::File_GetVersionString(u"C:\\"_s + QString(400, u'x') + u".dll"_s, u"CompanyName"_s, text));
}

} // namespace
