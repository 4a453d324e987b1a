// The privacy cleaner's engine on small test machines: the definition rules, the value-name
// mask, the deletion with its backup, and the restore of that backup through the store.
#include "cleaners/privacy/nogui_PTC.h"

#include "foundation/ProjectMessages.h"
#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/Machine.h"
#include "platform/NotPicked.h"
#include "platform/WinFile.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include "trv_appdata_dir.h"

using namespace Qt::StringLiterals;
using win::HKEY_CURRENT_USER;

namespace {

// Three profiles for the rule tests: tester is the current user, anna another one, and Default
// User the template that must never be searched. The paths end in a backslash so that file names
// can be added directly.
const QString kRecent = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;
const QString kAnna = u"C:\\Users\\anna\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;
const QString kDefault = u"C:\\Users\\Default User\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;
const QString kMail =
    u"C:\\Users\\tester\\AppData\\Local\\Packages\\microsoft.windowscommunicationsapps_8wekyb3d8bbwe\\"_s;
const QString kMru = u"Software\\Test\\MRU"_s;
const QString kFiles = u"Software\\Test\\Files"_s;
// Rows for registry values show their path with this root in front, while the registry calls in
// the tests take the root as a separate argument.
const QString kHK = u"HKEY_CURRENT_USER\\"_s;

// A file starting with the bytes FF FE is read as UTF-16: the two marker bytes are skipped and the
// rest is halved into characters, so 10 bytes give 4 characters. Anything else is read as UTF-8.
QString regText(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  return QString::fromUtf8(bytes);
}

// Every value of a key and its sub-keys as registry-file entries (data and type), sorted.
void dumpKey(win::HKEY root, const QString& key, QStringList& out) {
  // A missing key adds no line at all, so a key that was deleted and not restored makes two dumps
  // differ.
  if (!quib_REG::Reg_KeyExists(root, key))
    return;
  // The key's name is written even if it has no values, so an empty key can be told from a missing
  // one. Upper case keeps a different spelling after a restore from counting as a change.
  out << u"["_s + key.toUpper() + u"]"_s;
  QStringList names;
  quib_REG::Reg_GetValueNames(root, key, names);
  // Values and sub-keys are sorted because a restore may put them back in another order, which is
  // no loss of data.
  names.sort();
  for (const QString& n : names)
    out << Backup_Registry::Backup_EntryForValue(root, key, n);
  QStringList subs;
  quib_REG::Reg_GetSubKeyNames(root, key, subs);
  subs.sort(Qt::CaseInsensitive);
  for (const QString& s : subs)
    dumpKey(root, key + u'\\' + s, out);
}

// Covers the user's whole Software key and not just the test keys, so damage done elsewhere would
// show in a comparison too.
QString dumpUser() {
  QStringList out;
  dumpKey(HKEY_CURRENT_USER, u"Software"_s, out);
  return out.join(u'\n');
}

// The engine's clock and its definition file are both replaced, so the age rules depend on the
// member now and the rules on the text a test writes. The results tree is reused by every search
// in a test, and the deletion works on that same tree.
class PrivacyCleanerTest : public ::testing::Test {
protected:
  // The clock hook reads the member at each call, so a test can let time pass by changing it.
  PrivacyCleanerTest() {
    quib_apptools2::Detect();
    global::AbortRequested = false;
    now = QDateTime::currentDateTime();
    ptc.Now = [this] { return now; };
    ptc.IniFileOverride = u"C:\\ptc-test.ini"_s;
  }
  ~PrivacyCleanerTest() override { global::AbortRequested = false; }

  // Replaces the whole definition file. The next search reads it again, so a test can change the
  // rules midway.
  void ini(const QString& text) { machine.writeFile(u"C:\\ptc-test.ini"_s, text.toUtf8()); }
  // The default age of an hour is well past the five minutes that fresh app files have to wait.
  void file(const QString& path, int minutesOld = 60, const QByteArray& content = "x") {
    machine.writeFile(path, content);
    // Counted back from the test's own clock and not the real one, so the age the engine works out
    // does not depend on how long the test has been running.
    const qint64 t = now.toSecsSinceEpoch() - qint64(minutesOld) * 60;
    struct utimbuf times {time_t(t), time_t(t)};
    ::utime(QFile::encodeName(machine.hostPath(path)).constData(), &times);
  }
  bool exists(const QString& path) const { return QFileInfo::exists(machine.hostPath(path)); }
  void value(const QString& key, const QString& name, const QString& data) {
    ASSERT_TRUE(quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key, name, data));
  }
  // A new search replaces the rows of the one before, and the tests that search twice count on
  // that.
  void search() { ptc.Search(&results); }
  // Display texts of the rows, in tree order.
  QStringList found() const {
    // Header rows group the others and stand for no trace, so they are left out. The order is the
    // tree's own, and tests that do not care about it sort the list.
    QStringList out;
    for (TVirtualNode* n : results.AllNodes())
      if (const auto* r = n->Data<TTreeData_PrivacyCleaner>(); r && !r->IsHeader)
        out << r->DisplayText;
    return out;
  }
  // Returns the first row with exactly this text, or null if there is none.
  const TTreeData_PrivacyCleaner* row(const QString& text) const {
    for (TVirtualNode* n : results.AllNodes())
      if (const auto* r = n->Data<TTreeData_PrivacyCleaner>(); r && r->DisplayText == text)
        return r;
    return nullptr;
  }
  QString backupFile() { return Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"PTC"_s); }
  void finishBackup(const QString& name) { TPrivacyCleaner::Close_Backup(name); }
  // Insists on exactly one backup, so a second file left by the deletion fails the test as well. A
  // failed assertion leaves only this helper; the caller's comparison then still runs and fails
  // too.
  void restoreOnlyBackup() {
    TBackups store;
    store.Read_Backups();
    ASSERT_EQ(store.RowCount(), 1);
    EXPECT_EQ(store.Row(0).Modul, u"PTC"_s);
    store.SetSelected(0, true);
    ASSERT_TRUE(store.Restore_Selected());
  }
  // Returns 0 when the folder does not exist, so a test need not ask first whether it was ever
  // made.
  int backupFiles() const {
    return int(QDir(machine.hostPath(quib_apptools2::AppFolder + u"\\Backups"_s)).entryList(QDir::Files).size());
  }

  testkit::TestMachine machine;
  // Declared before the engine, whose clock hook reads it.
  QDateTime now;
  TPrivacyCleaner ptc;
  TVirtualTreeModel results;
  TVirtualTreeModel deleted;
};

// ---- definition rules ---------------------------------------------------------------------------

struct RuleCase {
  const char* name;
  const char* ini;
  QStringList expected;  // "{R}" the user's Recent folder, "{A}" anna's, "{K}" HKCU
  // The cases fill these fields by position, so one that changes a later field has to repeat all
  // those before it.
  bool jumpLists = true;
  bool otherUsers = true;
  bool readOnly = true;
  // Null leaves the registry alone. With a name, the value decides: 1 excludes the section, while
  // 0 counts as no exception.
  const char* exception = nullptr;
  int exceptionValue = 1;
};

class PtcRuleTest : public PrivacyCleanerTest, public ::testing::WithParamInterface<RuleCase> {
protected:
  // The same files and values are planted for every case, so whatever a case does not expect is
  // also a check that its rule leaves the rest alone.
  void layout() {
    file(kRecent + u"a.lnk"_s);
    file(kRecent + u"desktop.ini"_s);
    file(kRecent + u"sub\\b.lnk"_s);
    file(kRecent + u"AutomaticDestinations\\j.automaticDestinations-ms"_s);
    file(kAnna + u"hers.lnk"_s);
    file(kDefault + u"default.lnk"_s);
    file(u"C:\\ro\\locked.lnk"_s);
    win::SetFileAttributesW(u"C:\\ro\\locked.lnk"_s, win::FILE_ATTRIBUTE_READONLY);
    value(kMru, u"a"_s, u"first"_s);
    value(kMru, u"MRUList"_s, u"a"_s);
    value(kMru + u"\\Sub"_s, u"c"_s, u"third"_s);
    value(kFiles, u"File1"_s, u"C:\\x.txt"_s);
    value(kFiles, u"file2"_s, u"C:\\y.txt"_s);
    // An empty name is the key's default value. Its row ends in a backslash with nothing after it.
    value(kFiles, QString(), u"default"_s);
  }
};

TEST_P(PtcRuleTest, Finds) {
  const RuleCase& c = GetParam();
  layout();
  ini(QString::fromUtf8(c.ini));
  ptc.FLAG_SEARCH_JUMPLISTS = c.jumpLists;
  ptc.FLAG_SEARCHOTHERUSERFOLDERS = c.otherUsers;
  ptc.FLAG_FINDWRITEPROTECTED = c.readOnly;
  // The exception has to be stored before the search, which reads it from HKEY_LOCAL_MACHINE under
  // the section's name.
  if (c.exception)
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, TPrivacyCleaner::ExceptionsKey(), QString::fromUtf8(c.exception),
                             win::DWORD(c.exceptionValue));
  search();
  QStringList expected;
  // Takes each entry by value because replace changes the string in place and the case itself is
  // const.
  for (QString e : c.expected)
    expected << e.replace(u"{R}"_s, kRecent).replace(u"{A}"_s, kAnna).replace(u"{K}"_s, kHK);
  QStringList got = found();
  got.sort();
  expected.sort();
  EXPECT_EQ(got, expected);
  // The search changes nothing: the read-only file stays read-only.
  EXPECT_TRUE(win::GetFileAttributesW(u"C:\\ro\\locked.lnk"_s) & win::FILE_ATTRIBUTE_READONLY);
}

const char* kRecentDir = "[Recent Documents]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\nFilter1=*.lnk\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PtcRuleTest,
    ::testing::Values(
        RuleCase{"OwnAndOtherProfilesNoDesktopIni", kRecentDir, {u"{R}a.lnk"_s, u"{A}hers.lnk"_s}},
        RuleCase{"OtherProfilesOff", kRecentDir, {u"{R}a.lnk"_s}, true, false},
        RuleCase{"Recursive", "[X]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\nFilter1=*.lnk\nRecurse1=1\n",
                 {u"{R}a.lnk"_s, u"{R}sub\\b.lnk"_s, u"{A}hers.lnk"_s}, true, true},
        RuleCase{"FamilyEndsAtFirstGap",
                 "[X]\nDir1=C:\\ro\nFilter1=*.lnk\nDir3=%APPDATA%\\Microsoft\\Windows\\Recent\nFilter3=*.lnk\n"
                 "RegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\Files\nRegFilter1=File*\nRegKegtyp1=VALUES\n"
                 "RegRoot3=HKEY_CURRENT_USER\nRegKey3=Software\\Test\\MRU\nRegFilter3=*\nRegKegtyp3=VALUES\n",
                 {u"C:\\ro\\locked.lnk"_s, u"{K}Software\\Test\\Files\\File1"_s}},
        RuleCase{"EmptyDirSkipsOnlyItsNumber", "[X]\nDir1=\nFilter1=*\nDir2=C:\\ro\nFilter2=*\n",
                 {u"C:\\ro\\locked.lnk"_s}},
        RuleCase{"ReadOnlyLeftOut", "[X]\nDir1=C:\\ro\nFilter1=*\n", {}, true, true, false},
        RuleCase{"ExceptionOne", kRecentDir, {}, true, true, true, "Recent Documents", 1},
        RuleCase{"ExceptionZero", kRecentDir, {u"{R}a.lnk"_s}, true, false, true, "Recent Documents", 0},
        RuleCase{"JumpListsOff", "[JumpLists]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\\AutomaticDestinations\n"
                                 "Filter1=*.automaticDestinations-ms\n",
                 {}, false},
        RuleCase{"JumpListsOn", "[JumpLists]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\\AutomaticDestinations\n"
                                "Filter1=*.automaticDestinations-ms\n",
                 {u"{R}AutomaticDestinations\\j.automaticDestinations-ms"_s}, true},
        RuleCase{"DriveRootsAndEmptyMacros", "[X]\nDir1=C:\\\nFilter1=*\nRecurse1=1\nDir2=%ROOTDRIVE%\nFilter2=*\n"
                                             "Recurse2=1\nDir3=%NOSUCHVAR%\nFilter3=*\nRecurse3=1\n",
                 {}},
        RuleCase{"FileInTwoSectionsOnceUnderFirst",
                 "[First]\nDir1=C:\\ro\nFilter1=*.lnk\n[Second]\nDir1=C:\\RO\\\nFilter1=*\n", {u"C:\\ro\\locked.lnk"_s}},
        RuleCase{"ValuesMaskCaseAndDefault",
                 "[X]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\Files\nRegFilter1=File*\nRegKegtyp1=values\n"
                 "RegRoot2=HKEY_CURRENT_USER\nRegKey2=Software\\Test\\Files\nRegFilter2=*\nRegKegtyp2=VALUES\n",
                 {u"{K}Software\\Test\\Files\\File1"_s, u"{K}Software\\Test\\Files\\"_s,
                  u"{K}Software\\Test\\Files\\file2"_s}},
        RuleCase{"RecurseKeys", "[X]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\MRU\nRegFilter1=*\n"
                                "RegRecurse1=1\nRegKegtyp1=VALUES\n",
                 {u"{K}Software\\Test\\MRU\\MRUList"_s, u"{K}Software\\Test\\MRU\\a"_s,
                  u"{K}Software\\Test\\MRU\\Sub\\c"_s}},
        RuleCase{"BadRootTypeOrEmptyKeyFindNothing",
                 "[X]\nRegRoot1=HKEY_NOWHERE\nRegKey1=Software\\Test\\MRU\nRegFilter1=*\nRegKegtyp1=VALUES\n"
                 "RegRoot2=HKEY_CURRENT_USER\nRegKey2=Software\\Test\\MRU\nRegFilter2=*\nRegKegtyp2=KEYS\n"
                 "RegRoot3=HKEY_CURRENT_USER\nRegKey3=\nRegFilter3=*\nRegRecurse3=1\nRegKegtyp3=VALUES\n",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrivacyCleanerTest, StoreAppFilesYoungerThanFiveMinutesWait) {
  file(kMail + u"AC\\INetCache\\skip.dat"_s, 60);  // not one of the app's trace folders
  // 3 and 6 minutes lie on either side of the five-minute wait.
  file(kMail + u"AC\\Temp\\young.tmp"_s, 3);
  file(kMail + u"AC\\Temp\\old.tmp"_s, 6);
  file(kMail + u"LocalState\\a.log"_s, 60);
  file(kMail + u"LocalState\\keep.db"_s, 60);
  // The type is written in small letters here and works all the same.
  ini(u"[App]\nSpecialTyp1=app\nSpecialDir1=%LOCALAPPDATA%\\Packages\\microsoft.windowscommunicationsapps_8wekyb3d8bbwe\n"_s);
  search();
  // Compared unsorted, so this also fixes the order of the rows: Temp before LocalState. Of the
  // files in LocalState only the log is listed; keep.db is old enough but no trace.
  EXPECT_EQ(found(), (QStringList{kMail + u"AC\\Temp\\old.tmp"_s, kMail + u"LocalState\\a.log"_s}));
  // The clock moves and the file does not: 3 minutes old at first, plus 3 more, makes 6.
  now = now.addSecs(3 * 60);  // the young file is 6 minutes old now
  search();
  EXPECT_EQ(found().size(), 3);
  // Only the Temp folder may be removed once it is empty. LocalState has to stay, so its row names
  // no folder.
  EXPECT_EQ(row(kMail + u"AC\\Temp\\old.tmp"_s)->RemoveEmptyDir, kMail + u"AC\\Temp\\"_s);
  EXPECT_TRUE(row(kMail + u"LocalState\\a.log"_s)->RemoveEmptyDir.isEmpty());
}

TEST_F(PrivacyCleanerTest, SectionsExceptionsAndHeld) {
  ini(u"; comment\n[B]\nStripeIndex=12\n[A]\n"_s);
  QStringList ids;
  EXPECT_TRUE(ptc.Load_Available_ID_from_ini(ids));
  // The sections come in the order of the file and not sorted, and the comment line before them is
  // skipped.
  EXPECT_EQ(ids, (QStringList{u"B"_s, u"A"_s}));
  int stripe = 0;
  // Section names are found whatever their letter case: "b" finds [B].
  EXPECT_TRUE(ptc.Read_From_Ini(u"b"_s, stripe));
  EXPECT_EQ(stripe, 12);
  EXPECT_TRUE(ptc.Read_From_Ini(u"A"_s, stripe));
  // Without a StripeIndex line the result is -1, which overwrites the 12 from the call before. The
  // call still succeeds, because the section exists; only an unknown section gives false.
  EXPECT_EQ(stripe, -1);
  EXPECT_FALSE(ptc.Read_From_Ini(u"C"_s, stripe));
  EXPECT_EQ(TPrivacyCleaner::Ausnahmen_Count(), 0);
  TPrivacyCleaner::Ausnahmen_Set(u"A"_s);
  EXPECT_TRUE(TPrivacyCleaner::Ausnahmen_is_Set(u"A"_s));
  EXPECT_EQ(TPrivacyCleaner::Ausnahmen_Count(), 1);
  TPrivacyCleaner::Ausnahmen_DeleteAll();
  EXPECT_EQ(TPrivacyCleaner::Ausnahmen_Count(), 0);
  ptc.IniFileOverride = u"C:\\missing.ini"_s;
  EXPECT_FALSE(ptc.Load_Available_ID_from_ini(ids));

  // A file held open by another program is left out, except for the recent-documents IDs.
  ptc.IniFileOverride = u"C:\\ptc-test.ini"_s;
  file(u"C:\\held\\doc.lnk"_s);
  // Lives until the end of the test, so both searches and the deletion meet the file while it is
  // open.
  testhelpers::HeldFile held(machine.hostPath(u"C:\\held\\doc.lnk"_s));
  ASSERT_TRUE(held.holding());
  ini(u"[Other]\nDir1=C:\\held\nFilter1=*\n"_s);
  search();
  EXPECT_TRUE(found().isEmpty());
  // Left out, and said as kept while another program holds it.
  ASSERT_EQ(ptc.SearchOutcome.keptCount(), 1);
  EXPECT_EQ(ptc.SearchOutcome.keeps().first().said, StepOutcome::Said::InUse);
  EXPECT_EQ(ptc.SearchOutcome.keeps().first().items, QStringList{u"C:\\held\\doc.lnk"_s});
  // Same folder, same mask and still held; only the section's name differs, and that alone gets
  // the file listed.
  ini(u"[recent]\nDir1=C:\\held\nFilter1=*\n"_s);
  search();
  EXPECT_EQ(found().size(), 1);
  // Found, but in use when deleted: reported as not deleted.
  ptc.Delete(&results, QString(), false);
  EXPECT_TRUE(exists(u"C:\\held\\doc.lnk"_s));
  // The empty backup name does not hold this deletion back, since no registry value is among the
  // rows. The file counts as kept because another program has it open.
  EXPECT_EQ(ptc.Outcome.keptCount(), 1);
  EXPECT_EQ(ptc.Outcome.doneCount(), 0);
}

// ---- value-name mask ----------------------------------------------------------------------------

TEST(PtcMatchMask, Cases) {
  // "aXbXb" against "a*b" needs the star to try again at the later b after the first one does not
  // end the text. Two stars in a row act as one, and "*?c" demands at least one character before
  // the c. The star alone also matches an empty name, which is how default values are found. An
  // empty mask matches only an empty text.
  const struct {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"File1", "File*", true},  {"File", "File*", true},     {"file1", "File*", false}, {"", "*", true},
      {"ab", "a*b", true},       {"axxb", "a*b", true},       {"abx", "a*b", false},     {"a", "?", true},
      {"", "?", false},          {"ab", "?", false},          {"url12", "url*", true},   {"MRUList", "MRU*st", true},
      {"aXbXb", "a*b", true},    {"abc", "a**c", true},       {"abc", "*?c", true},      {"c", "*?c", false},
      {"x", "", false},          {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quib_strings::Str_MatchMask(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), c.match)
        << c.text << " / " << c.mask;
}

// ---- deletion -----------------------------------------------------------------------------------

const QString kRecentDocsIni =
    u"[REG-RecentDocs]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\MRU\nRegFilter1=*\nRegRecurse1=1\n"
    "RegRemoveEmptySubKeys1=1\nRegBackupStartKeyOnly1=1\nRegKegtyp1=VALUES\n"
    "[REG-Files]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\Files\nRegFilter1=File*\nRegRecurse1=1\n"
    "RegRemoveEmptySubKeys1=1\nRegKegtyp1=VALUES\n"_s;

// The two sections differ in their backup: the first saves its start key as a whole, the second
// saves value by value. Both remove sub-keys that end up empty but never the key they name.
class PtcDeleteTest : public PrivacyCleanerTest {
protected:
  // Seven of these eight values match: four under MRU and its sub-keys besides MRUList, which
  // counts too, less the one named Other, which fails the mask File*.
  void layout() {
    value(kMru, u"a"_s, u"first"_s);
    value(kMru, u"MRUList"_s, u"a"_s);
    value(kMru + u"\\.txt"_s, u"0"_s, u"third"_s);
    value(kMru + u"\\.txt"_s, u"keep"_s, u"not mine"_s);  // unticked below
    value(kMru + u"\\.doc"_s, u"0"_s, u"fourth"_s);
    value(kFiles, u"File1"_s, u"C:\\x.txt"_s);
    value(kFiles, u"Other"_s, u"stays"_s);
    value(kFiles + u"\\Deep\\Deeper"_s, u"File9"_s, u"C:\\z.txt"_s);
    ini(kRecentDocsIni);
  }
  // Sets the state of the row alone and leaves its header as it is.
  void untick(const QString& text) {
    for (TVirtualNode* n : results.AllNodes())
      if (n->Data<TTreeData_PrivacyCleaner>()->DisplayText == text)
        n->checkState = TCheckState::csUncheckedNormal;
  }
};

TEST_F(PtcDeleteTest, BackupThenDeleteThenRestoreGivesTheHiveBack) {
  layout();
  // Taken before anything is touched; the restore at the end has to reproduce this text exactly.
  const QString before = dumpUser();
  search();
  ASSERT_EQ(found().size(), 7);
  untick(kHK + kMru + u"\\.txt\\keep"_s);
  const QString name = backupFile();
  ASSERT_FALSE(name.isEmpty());
  ptc.Delete(&results, name, false);
  // The backup is closed before its text is read and before the store restores it.
  finishBackup(name);
  EXPECT_FALSE(ptc.Outcome.anyRefused()) << ptc.Outcome.refusedLogText().toStdString();
  // Seven rows less the unticked one, and all six are registry values.
  EXPECT_EQ(ptc.Outcome.doneCount(), 6);
  EXPECT_EQ(ptc.Outcome.doneCount(StepOutcome::Kind::RegistryValue), 6);
  // The named keys stay, emptied sub-keys go, the unticked value and its key stay.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kMru));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kFiles));
  // Its only value was deleted, so the key went too. The key .txt still holds the unticked value
  // and stays.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kMru + u"\\.doc"_s));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, kMru + u"\\.txt"_s, u"keep"_s));
  // Deeper lost its only value and was removed, which left Deep empty, so that went as well. The
  // removal works from the inside out.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kFiles + u"\\Deep"_s));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, kFiles, u"Other"_s));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, kFiles, u"File1"_s));
  // The start key went into the backup once, as a whole; the other values one by one.
  const QString text = regText(machine.readFile(name));
  // The closing bracket in the search text keeps sub-keys of MRU from being counted.
  EXPECT_EQ(text.count(u"[HKEY_CURRENT_USER\\Software\\Test\\MRU]"_s), 1) << qPrintable(text);
  EXPECT_GE(text.count(u"\"File1\""_s), 1);

  // Deleted rows move to the second tree and the unticked one stays behind, so 6 and 1 add up to
  // the 7 found.
  TPrivacyCleaner::MoveDeletedNodes(&results, &deleted);
  EXPECT_EQ(deleted.RootNodeCount(), 6);
  EXPECT_EQ(TPrivacyCleaner::Count_Objects_without_Headers(&results, false), 1);
  // A row in the tree of deleted ones has no check box any more, so it cannot be chosen for
  // deletion again.
  EXPECT_EQ(deleted.RootNode()->children[0]->checkType, TCheckType::ctNone);
  restoreOnlyBackup();
  EXPECT_EQ(dumpUser(), before);
}

// A user.reg without write bits (binding root too): every value is listed and saved into the
// backup, none goes, and each stays as a refusal that names the hive file and what to do.
TEST_F(PtcDeleteTest, AReadOnlyHiveKeepsEveryValueAndNamesItsFile) {
  layout();
  // The values have to be in the file before it loses its write bits, because the machine is
  // opened again from that file below.
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + u"/user.reg"_s;
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  // Opens the hive again with its new mode. The snapshot is taken after this, so it describes what
  // the read-only file really holds.
  machine.reopen();
  const QString before = dumpUser();
  search();
  ASSERT_EQ(found().size(), 7);
  const QString name = backupFile();
  ptc.Delete(&results, name, false);
  finishBackup(name);
  // The backup itself worked, so the refusals below come from the hive and not from a missing
  // backup.
  EXPECT_FALSE(ptc.BackupRefused);
  EXPECT_EQ(dumpUser(), before);
  EXPECT_EQ(ptc.Outcome.doneCount(), 0);
  EXPECT_EQ(ptc.Outcome.refusedCount(), 7);
  // Refusals with the same reason are put together: seven values but one entry, whose list names
  // each of them.
  ASSERT_EQ(ptc.Outcome.refusals().size(), 1);
  const QString reason = ptc.Outcome.refusals().first().text;
  EXPECT_TRUE(reason.contains(hive)) << qPrintable(reason);
  EXPECT_EQ(reason, QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(u"%1"_s, hive));
  EXPECT_TRUE(ptc.Outcome.refusals().first().items.contains(kHK + kMru + u"\\a"_s));
  for (TVirtualNode* n : results.AllNodes())
    EXPECT_FALSE(n->Data<TTreeData_PrivacyCleaner>()->Deleted);
}

TEST_F(PtcDeleteTest, UnwritableBackupCostsNoValue) {
  layout();
  const QString before = dumpUser();
  search();
  // The test machine sets up no drive Q:, so the backup cannot be created there.
  ptc.Delete(&results, u"Q:\\nowhere\\PTC_1.reg"_s, false);
  EXPECT_EQ(dumpUser(), before);
  EXPECT_TRUE(ptc.BackupRefused);
  EXPECT_EQ(ptc.Outcome.doneCount(), 0);
  for (TVirtualNode* n : results.AllNodes()) {
    EXPECT_FALSE(n->Data<TTreeData_PrivacyCleaner>()->Deleted);
    // The rows stay ticked and unmarked, so the same tree can be deleted again once a backup is
    // possible.
    EXPECT_EQ(n->checkState, TCheckState::csCheckedNormal);
  }
}

// Without a backup file nothing goes, files included; without the backup option the values go
// unsaved.
TEST_F(PtcDeleteTest, WithoutBackupFileNothingGoesUnlessNoneIsWanted) {
  layout();
  file(u"C:\\Traces\\x.dat"_s);
  // Seven values and one file make 8 rows, so the test shows that a missing backup stops the file
  // as well.
  ini(kRecentDocsIni + u"[T]\nDir1=C:\\Traces\nFilter1=*.dat\n"_s);
  const QString before = dumpUser();
  search();
  ASSERT_EQ(found().size(), 8);
  // The backup option is still on, so an empty name means that a wanted backup is missing and not
  // that none was asked for.
  ptc.Delete(&results, QString(), false);
  EXPECT_TRUE(ptc.BackupRefused);
  // Every trace left is in the record, as left for want of the backup.
  EXPECT_EQ(ptc.Outcome.skippedCount(), 8);
  EXPECT_EQ(ptc.Outcome.doneCount(), 0);
  EXPECT_FALSE(ptc.Outcome.anyRefused());
  EXPECT_EQ(dumpUser(), before);
  EXPECT_TRUE(exists(u"C:\\Traces\\x.dat"_s));

  // The same tree is used again without a new search, because the first run removed nothing from
  // it.
  ptc.FLAG_REGBACKUP = false;
  ptc.Delete(&results, QString(), false);
  EXPECT_FALSE(ptc.BackupRefused);
  EXPECT_EQ(ptc.Outcome.doneCount(), 8);
  EXPECT_EQ(ptc.Outcome.doneCount(StepOutcome::Kind::File), 1);
  EXPECT_EQ(backupFiles(), 0);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, kMru, u"a"_s));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kMru));
  // Nothing was unticked this time, so .txt lost both of its values and went, while the key named
  // in the definition stays.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, kMru + u"\\.txt"_s));
}

TEST_F(PtcDeleteTest, FilesEmptiedFoldersOnceAndStop) {
  file(u"C:\\Traces\\a\\one.dat"_s);
  file(u"C:\\Traces\\a\\two.dat"_s);
  file(u"C:\\Traces\\b\\c\\three.dat"_s);
  file(u"C:\\Traces\\ro.dat"_s);
  // Set read-only to show that the flag neither hides the file from the search nor prevents its
  // deletion.
  win::SetFileAttributesW(u"C:\\Traces\\ro.dat"_s, win::FILE_ATTRIBUTE_READONLY);
  // Holds no trace and is empty from the start, so it shows whether cleaning up reaches folders
  // that no row came from.
  QDir().mkpath(machine.hostPath(u"C:\\Traces\\untouched"_s));
  ini(u"[T]\nDir1=C:\\Traces\nFilter1=*.dat\nRecurse1=1\nDirRemoveEmptySubDirs1=1\n"_s);

  // Stopped after the first row: the rest and the emptied folders stay.
  search();
  ASSERT_EQ(found().size(), 4);
  // The hook raises the flag from within the run, so the stop falls between two rows. It has to be
  // removed again below, or the second run would stop in the same place.
  ptc.OnProgressStep = [] { global::AbortRequested = true; };  // after the first row
  ptc.Delete(&results, QString(), false);
  EXPECT_EQ(ptc.Outcome.doneCount(StepOutcome::Kind::File), 1);
  // A stopped run skips the clean-up of folders altogether; even the one that was empty all along
  // stays.
  EXPECT_EQ(ptc.Outcome.emptiedFolderCount(), 0);
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(u"C:\\Traces\\untouched"_s)));
  global::AbortRequested = false;
  ptc.OnProgressStep = nullptr;

  ptc.FLAG_RECYCLEFILES = false;
  search();
  // Four files less the one deleted before the stop.
  ASSERT_EQ(found().size(), 3);
  ptc.Delete(&results, QString(), false);
  EXPECT_EQ(ptc.Outcome.refusedCount() + ptc.Outcome.keptCount(), 0);
  EXPECT_EQ(ptc.Outcome.doneCount(StepOutcome::Kind::File), 3);
  // a, b\c, b and untouched, left empty, went after the files.
  EXPECT_EQ(ptc.Outcome.emptiedFolderCount(), 4);
  EXPECT_FALSE(exists(u"C:\\Traces\\ro.dat"_s));  // made writable only to delete it
  EXPECT_TRUE(exists(u"C:\\Traces"_s));           // the named folder stays
  EXPECT_FALSE(exists(u"C:\\Traces\\a"_s));
  EXPECT_FALSE(exists(u"C:\\Traces\\b"_s));
  EXPECT_FALSE(exists(u"C:\\Traces\\untouched"_s));
  EXPECT_EQ(ptc.PerformActions_AfterDelete(&results), 1);  // one folder, handled once
}

TEST_F(PtcDeleteTest, FileReplacedAfterTheSearchStays) {
  file(u"C:\\Traces\\x.dat"_s);
  ini(u"[T]\nDir1=C:\\Traces\nFilter1=*.dat\n"_s);
  search();
  // The listed file is replaced by a link to another file of the machine, so its path is still
  // there but no longer stands for what the search found.
  QFile::remove(machine.hostPath(u"C:\\Traces\\x.dat"_s));
  QFile::link(machine.hostPath(u"C:\\ptc-test.ini"_s), machine.hostPath(u"C:\\Traces\\x.dat"_s));
  ptc.Delete(&results, QString(), false);
  // Whether it counts as refused or as kept is left open; it only has to be recorded once.
  EXPECT_EQ(ptc.Outcome.refusedCount() + ptc.Outcome.keptCount(), 1);
  // The link's target must not be deleted in place of the file.
  EXPECT_TRUE(exists(u"C:\\ptc-test.ini"_s));
}

// A folder of PTC.ini that leads out of the machine (the host through Z:, a drive whose folder
// lies outside) is neither listed nor cleaned, and the search's record says so once with the
// layer's reason, however many of its lines name it: English words for the log, the interface's
// language for the page.
TEST_F(PtcDeleteTest, AFolderOutsideTheMachineIsRefusedOnceWithTheLayersReason) {
  testkit::OutsideCanary canary;
  // Drive D: now leads to a folder outside the prefix, whose content is compared at the end.
  ASSERT_TRUE(QFile::link(canary.path(), machine.prefix() + u"/dosdevices/d:"_s));
  // Z: stands for the root of the host, so the host's path only needs its slashes turned round to
  // become a path on that drive.
  const QString onZ = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\');
  // A drive's root is never walked: a folder on it.
  for (const QString& root : {onZ, u"D:\\folder"_s}) {
    SCOPED_TRACE(root.toStdString());
    // Two Dir lines with different masks name the same folder, so asking twice would show as two
    // refusals.
    ini(u"[T]\nDir1="_s + root + u"\nFilter1=*\nRecurse1=1\nDirRemoveEmptySubDirs1=1\nDir2="_s + root +
        u"\nFilter2=*.txt\n"_s);
    search();
    EXPECT_EQ(found(), QStringList());
    const StepOutcome& left = ptc.SearchOutcome;
    ASSERT_EQ(left.refusals().size(), 1);
    EXPECT_EQ(left.refusals().front().error, platform::ERROR_NOT_PICKED);
    // The folder is recorded with a trailing backslash, although the definition names it without
    // one.
    EXPECT_EQ(left.refusals().front().items, QStringList{root + u'\\'});
    EXPECT_EQ(left.refusedCount(), 1);
    EXPECT_TRUE(left.refusedLogText().contains(StepOutcome::reasonOf(platform::ERROR_NOT_PICKED)))
        << left.refusedLogText().toStdString();
    EXPECT_TRUE(left.refusedText().contains(u"Der Pfad führt aus dem Rechner hinaus"_s)) << left.refusedText().toStdString();
    // There are no rows to delete, and the emptied-folder option must not lead the deletion to the
    // refused folder on its own: its record stays empty.
    ptc.Delete(&results, QString(), false);
    EXPECT_TRUE(ptc.Outcome.isEmpty());
  }
  EXPECT_EQ(canary.changed(), QStringList());
}

// A drive that leads out by the time of the deletion (its folder swapped after the search): the
// emptied sub-folders it named are not removed there, and the deletion's record says why.
TEST_F(PtcDeleteTest, ADriveThatLeadsOutAtTheDeletionIsRefusedInItsRecord) {
  testkit::OutsideCanary canary;
  QDir().mkpath(canary.path(u"empty/inner"_s));
  // Takes the present state as the one to compare with, so that the folders the test has just made
  // do not count as changes.
  canary.rememberNow();
  const QString link = machine.prefix() + u"/dosdevices/d:"_s;
  ASSERT_TRUE(QDir().mkpath(machine.prefix() + u"/drive_d/Traces/empty/inner"_s));
  // During the search D: leads to a folder inside the prefix, so the trace is listed and nothing
  // is refused yet.
  ASSERT_TRUE(QFile::link(u"../drive_d"_s, link));
  file(u"D:\\Traces\\a.dat"_s);
  ini(u"[T]\nDir1=D:\\Traces\nFilter1=*.dat\nRecurse1=1\nDirRemoveEmptySubDirs1=1\n"_s);
  ptc.FLAG_RECYCLEFILES = false;
  search();
  ASSERT_EQ(found().size(), 1);
  EXPECT_TRUE(ptc.SearchOutcome.isEmpty());
  // The drive now leads to a folder outside of the same shape.
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(canary.path(), link));
  // The same empty folders now exist outside under the same names, so a clean-up that trusted the
  // earlier search would find something to remove there.
  QDir().mkpath(canary.path(u"Traces/empty/inner"_s));
  canary.rememberNow();
  ptc.Delete(&results, QString(), false);
  bool said = false;
  // The file and its folder can each be refused, so the loop looks for the one reason that has
  // both the right error and the folder. The folder is compared without letter case.
  for (const StepOutcome::Reason& r : ptc.Outcome.refusals())
    said = said || (r.error == platform::ERROR_NOT_PICKED && r.items.contains(u"D:\\Traces\\"_s, Qt::CaseInsensitive));
  EXPECT_TRUE(said) << ptc.Outcome.refusedLogText().toStdString();
  EXPECT_EQ(canary.changed(), QStringList());
}

// ---- rows ---------------------------------------------------------------------------------------

TEST(PtcRows, SizeTextCountsAndCompare) {
  // 10239 is one byte short of 10 KB and rounds up to 10.0, and 10485759 does the same for 10 MB.
  // 11776 divided by 1024 is exactly 11.5.
  const struct {
    qint64 bytes;
    const char* text;
  } sizes[] = {{0, "0 Bytes"}, {10239, "10.0 KB"}, {11776, "11.5 KB"}, {10485759, "10.0 MB"}, {12582912, "12.0 MB"}};
  for (const auto& s : sizes)
    EXPECT_EQ(TPrivacyCleaner::SizeText(s.bytes), QLatin1String(s.text)) << s.bytes;

  TVirtualTreeModel tree;
  // Adds every row at the top level, headers included, so a group is held together only by its ID
  // and not by its place in the tree.
  auto add = [&](const QString& id, const QString& text, qint64 size, bool checked, bool header = false) {
    TTreeData_PrivacyCleaner r;
    r.ID = id;
    r.DisplayText = text;
    r.Size = size;
    r.IsHeader = header;
    TVirtualNode* n = tree.AddChild(nullptr, r, TCheckType::ctCheckBox);
    n->checkState = checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    return n;
  };
  TVirtualNode* h = add(u"A"_s, QString(), 0, true, true);
  TVirtualNode* a = add(u"A"_s, u"b"_s, 5, true);
  TVirtualNode* b = add(u"A"_s, u"A"_s, 7, false);
  // A small letter makes this another group: it is not counted under "A", and below no header is
  // found for it.
  add(u"a"_s, u"c"_s, 9, true);
  qint64 bytes = 0, checked = 0;
  // Counts the group's rows without the header, while the bytes and the second number take in only
  // the ticked ones: 5 from the first row, not the 7 of the unticked one.
  EXPECT_EQ(TPrivacyCleaner::Count_FilesInThisGroup(&tree, u"A"_s, bytes, checked), 2);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(bytes, 5);
  EXPECT_EQ(TPrivacyCleaner::Find_Header_for_ThisType(&tree, u"A"_s), h);
  EXPECT_EQ(TPrivacyCleaner::Find_Header_for_ThisType(&tree, u"a"_s), nullptr);
  EXPECT_EQ(TPrivacyCleaner::Find_FirstNode_for_ThisID(&tree, u"A"_s), a);
  // With true only ticked rows count: the one of 5 bytes and the one of the other group. The
  // ticked header is left out.
  EXPECT_EQ(TPrivacyCleaner::Count_Objects_without_Headers(&tree, true), 2);
  EXPECT_EQ(TPrivacyCleaner::DefaultEvent_CompareNodes(a, b, 0), 1);   // case ignored
  EXPECT_EQ(TPrivacyCleaner::DefaultEvent_CompareNodes(a, b, 1), -1);  // by size
  EXPECT_EQ(TPrivacyCleaner::DefaultEvent_CompareNodes(a, b, 2), 0);
}

// ---- the shipped definitions and bad input ------------------------------------------------------

TEST_F(PrivacyCleanerTest, ShippedIniReachesOnlyTraces) {
  // The real definition file is copied into the test machine, so this test fails when an edit to
  // it reaches more or less than the traces listed here.
  QFile f(QStringLiteral(TRV_APPDATA_DIR "/data/PTC.ini"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  machine.writeFile(u"C:\\ptc-test.ini"_s, f.readAll());
  QStringList ids;
  ASSERT_TRUE(ptc.Load_Available_ID_from_ini(ids));
  for (const char* id : {"Recent Documents", "Recent Other", "REG-RunMRU", "REG-StreamMRU", "REG-RecentDocs",
                         "REG-ComDlg32", "Jumplists"})
    EXPECT_TRUE(ids.contains(QString::fromUtf8(id))) << id;
  // Program settings next to the traces stay: only the listed value names go.
  const QString explorer = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"_s;
  // Each trace is planted with a neighbour that has to stay: a setting in another key, or another
  // value in the same key, such as FrameWidth beside LastKey. The File1 under Options shows that
  // the name alone is not enough and the key has to match as well.
  value(explorer + u"\\RunMRU"_s, u"a"_s, u"notepad\\1"_s);
  value(explorer + u"\\RecentDocs\\.txt"_s, u"0"_s, u"x"_s);
  value(explorer + u"\\ComDlg32\\LastVisitedMRU"_s, u"a"_s, u"x"_s);
  value(explorer + u"\\TypedPaths"_s, u"url1"_s, u"C:\\"_s);
  value(explorer + u"\\Advanced"_s, u"Hidden"_s, u"1"_s);
  value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List"_s, u"File1"_s, u"C:\\a.rtf"_s);
  value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Options"_s, u"File1"_s, u"keep"_s);
  value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s, u"LastKey"_s, u"HKEY_CURRENT_USER"_s);
  value(u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s, u"FrameWidth"_s, u"keep"_s);
  file(kRecent + u"doc.lnk"_s);
  // Lies in the same folder as the shortcut but is not one, so it must not be listed.
  file(kRecent + u"notes.txt"_s);
  ptc.FLAG_SEARCH_JUMPLISTS = true;
  search();
  QStringList got = found();
  got.sort();
  QStringList expected{kRecent + u"doc.lnk"_s,
                       kHK + explorer + u"\\ComDlg32\\LastVisitedMRU\\a"_s,
                       kHK + explorer + u"\\RecentDocs\\.txt\\0"_s,
                       kHK + explorer + u"\\RunMRU\\a"_s,
                       kHK + explorer + u"\\TypedPaths\\url1"_s,
                       kHK + u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit\\LastKey"_s,
                       kHK + u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List\\File1"_s};
  expected.sort();
  EXPECT_EQ(got, expected);
}

TEST_F(PrivacyCleanerTest, GarbageDefinitionsNeverCrash) {
  value(kMru, u"a"_s, u"x"_s);
  file(kRecent + u"a.lnk"_s);
  const QByteArray valid =
      "[REG-X]\r\nRegRoot1=HKEY_CURRENT_USER\r\nRegKey1=Software\\Test\\MRU\r\nRegFilter1=*\r\nRegRecurse1=1\r\n"
      "RegKegtyp1=VALUES\r\n[Y]\r\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\r\nFilter1=*\r\nRecurse1=1\r\n"
      "SpecialTyp1=APP\r\nSpecialDir1=%LOCALAPPDATA%\\Packages\\x\r\n";
  // A fixed start makes every run produce the same bytes, so a failing round can be repeated.
  quint32 seed = 4711;
  auto next = [&] {
    // A simple linear generator that wraps around at 32 bits. Its lowest bits repeat after a few
    // steps, so the lowest 8 are dropped.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    // Even rounds are random bytes, up to 499 of them, and odd rounds are a valid file with
    // damage. Random text hardly ever gets past the first checks, while the damaged file reaches
    // the code behind them.
    QByteArray bytes;
    if (round % 2 == 0) {
      bytes.resize(int(next() % 500));
      for (char& c : bytes)
        c = char(next());
      // Every second random file gets a byte order mark, in turn the UTF-16 and the UTF-8 one, so
      // that both ways of decoding meet broken input.
      if (round % 4 == 0)
        bytes.prepend(round % 8 == 0 ? "\xFF\xFE" : "\xEF\xBB\xBF");
    } else {
      bytes = valid;
      // Overwrites six bytes at random places. The length stays the same, so the index is always
      // in range.
      for (int i = 0; i < 6; ++i)
        bytes[int(next() % bytes.size())] = char(next());
    }
    machine.writeFile(u"C:\\ptc-test.ini"_s, bytes);
    search();
    // Not crashing is not enough: whatever a damaged definition still finds has to lie in the two
    // places planted above.
    for (const QString& t : found())
      EXPECT_TRUE(t.startsWith(kRecent) || t.startsWith(kHK + kMru)) << qPrintable(t);
  }
}

} // namespace
