/*
 * Drives the registry backup functions and the TBackups store against a test machine, checking
 * registry contents and files on disk after each run. A full run takes a name from
 * Backup_NewFileName, writes the info, saves each entry before its change and ends with
 * Backup_UpdateInfo; a TBackups object then reads the folder, and its rows are selected before
 * they are restored or deleted. Other tests skip the saving side and place handmade .ini and .reg
 * files that share one base name. Proof is mostly by comparison: registry dumps or file bytes
 * taken before and after, and the rows, counts and texts the store reports.
 */
#include "foundation/nogui_Backups.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stats.h"
#include "platform/Machine.h"
#include "platform/RegFile.h"
#include "platform/Trash.h"
#include "platform/WinReg.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Backup_Registry;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Builds string data as the registry stores it, with the terminating UTF-16 null as part of the
// value. "k" becomes 4 bytes, 2 for the letter and 2 for the null. toUtf16 alone adds no
// terminator, and the "unterminated" value below depends on that.
QByteArray utf16zBackups(const QString& text) {
  return platform::RegFile::toUtf16(text) + QByteArray(2, '\0');
}

// The whole subtree as text (values with types and data), or a marker when it is missing.
QString dump(win::HKEY root, const QString& key) {
  // Every result other than ERROR_SUCCESS ends in the marker, so two failed exports compare equal.
  // A test that compares dumps should therefore also show that the dump changed in between.
  QString text;
  const auto rc = platform::RegFile::exportKey(root, key, win::KEY_WOW64_64KEY, &text);
  return rc == win::ERROR_SUCCESS ? text : QStringLiteral("<missing>");
}

// A whole root as text, without the statistics counters that every backup adds to.
QString dumpRoot(win::HKEY root) {
  // An empty key name exports from the root itself. The check is an EXPECT because the ASSERT
  // macros return without a value and cannot be used in a function that returns a string.
  QString text;
  EXPECT_EQ(platform::RegFile::exportKey(root, QString(), win::KEY_WOW64_64KEY, &text), win::ERROR_SUCCESS);
  QStringList kept;
  // An export separates its key sections by blank lines, so splitting there gives one piece per
  // key. The Stats test is a substring match, which also drops the subkeys of Stats.
  for (const QString& section : text.split(QStringLiteral("\r\n\r\n"))) {
    if (!section.contains(QLatin1String("\\Vantrelle Trevanto 27\\Stats")))
      kept << section;
  }
  return kept.join(QStringLiteral("\r\n\r\n"));
}

// Writes the bytes exactly as given, so type and data may disagree, such as a REG_DWORD of 2
// bytes. A failed ASSERT_TRUE leaves only this helper, and the calling test goes on with its next
// line.
void setRaw(win::HKEY root, const QString& key, const QString& name, win::DWORD type,
            const QByteArray& data) {
  ASSERT_TRUE(quib_REG::Reg_WriteValue(root, key, name, data.constData(), win::DWORD(data.size()), type));
}

} // namespace

// Fixture with a test machine and its backup folder. GoogleTest builds a new fixture object for
// each test, so no backup made in one test shows up as a row in another.
class BackupStore : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // Must stay declared below machine: members are initialised in declaration order, so the folder
  // is asked for only once the test machine exists.
  const QString folder = TBackups::BackupFolder();

  // A handmade backup pair; DateTime as text, or none.
  QString makeBackup(const QString& stem, const QString& modul, const QString& action,
                     const QString& user, const QString& dateText, const QByteArray& reg,
                     const QString& extraIni = QString()) {
    // The result is the Windows path without extension, and callers append .ini, .reg or a copied
    // file's tag to it. The .ini file is written in every case.
    const QString base = folder + QLatin1Char('\\') + stem;
    QString ini = QStringLiteral("[Backup]\r\nModul=%1\r\nAction=%2\r\nDisplay=7\r\nUser=%3\r\n")
                      .arg(modul, action, user);
    if (!dateText.isEmpty())
      ini += QStringLiteral("DateTime=") + dateText + QStringLiteral("\r\n");
    // The negative value count is deliberate input for Get_Details, which has to report it as 0.
    // extraIni comes last, so it has to open its own section; otherwise its lines would belong to
    // [Backup].
    ini += QStringLiteral("SavedKeys=2\r\nSavedValues=-4\r\n") + extraIni;
    machine.writeFile(base + QStringLiteral(".ini"), testkit::utf16WithBom(ini));
    // isNull, not isEmpty: a default-constructed QByteArray means that no .reg file is made at
    // all, which is how the tests get a backup made of copied files or absent files only.
    if (!reg.isNull())
      machine.writeFile(base + QStringLiteral(".reg"), reg);
    return base;
  }
  // Matches by the end of the path, so no stem may be the ending of another: a search for "X1"
  // would also accept "AX1.ini". Gives -1 when no row fits, which is not a valid index for Row().
  int rowOf(const TBackups& b, const QString& stem) const {
    for (int i = 0; i < b.RowCount(); ++i) {
      if (b.Row(i).FullPath_Inifile.endsWith(stem + QStringLiteral(".ini")))
        return i;
    }
    return -1;
  }
};

TEST_F(BackupStore, BackupChangeRestoreGivesTheRegistryBack) {
  const QString lm = QStringLiteral("SOFTWARE\\RoundTrip");
  const QString cu = QStringLiteral("Software\\RoundTrip");
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("sz"), win::REG_SZ, utf16zBackups(QStringLiteral("a \"q\" \\ b")));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("na\\me\"x"), win::REG_SZ, utf16zBackups(QStringLiteral("Grüße ✓")));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("exp"), win::REG_EXPAND_SZ, utf16zBackups(QStringLiteral("%TEMP%\\x")));
  // A multi-string list is each string with its own null and then one more null that ends the
  // list, hence the two extra bytes after "two".
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("multi"), win::REG_MULTI_SZ,
         utf16zBackups(QStringLiteral("one")) + utf16zBackups(QStringLiteral("two")) + QByteArray(2, '\0'));
  // The lengths are given explicitly here and below because some of these byte strings contain
  // zero bytes, at which a plain C string would end.
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("dw"), win::REG_DWORD, QByteArray("\x01\x02\x03\x04", 4));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("qw"), win::REG_QWORD, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("bin"), win::REG_BINARY, QByteArray(10000, '\xA5'));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("none"), win::REG_NONE, QByteArray("\x00\x01", 2));
  // An empty value name addresses the key's default value.
  setRaw(HKEY_LOCAL_MACHINE, lm, QString(), win::REG_SZ, utf16zBackups(QStringLiteral("default")));
  // The Tree key has values on three levels, and the branch A\B is reached through A, which has no
  // value of its own. "keep" lies beside Tree in the parent key and has to outlive the deletion of
  // Tree.
  setRaw(HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree"), QStringLiteral("t"), win::REG_SZ, utf16zBackups(QStringLiteral("top")));
  setRaw(HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree\\A\\B"), QStringLiteral("deep"), win::REG_DWORD, QByteArray(4, '\x09'));
  setRaw(HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree\\C"), QStringLiteral("bin"), win::REG_BINARY, QByteArray(3, '\x01'));
  setRaw(HKEY_CURRENT_USER, cu, QStringLiteral("keep"), win::REG_SZ, utf16zBackups(QStringLiteral("k")));
  // Types and data that a quoted or dword: line would not bring back exactly.
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("lines"), win::REG_SZ, utf16zBackups(QStringLiteral("a\r\nb")));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("unterminated"), win::REG_SZ, platform::RegFile::toUtf16(QStringLiteral("xy")));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("short dword"), win::REG_DWORD, QByteArray("\x01\x02", 2));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("big endian"), win::REG_DWORD_BIG_ENDIAN, QByteArray("\x00\x00\x01\x00", 4));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("link"), 6, utf16zBackups(QStringLiteral("\\Registry\\Machine\\X")));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("resources"), 8, QByteArray("\x01\x00\x00\x00", 4));
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("empty bin"), win::REG_BINARY, QByteArray());
  // Text that starts with U+FEFF, which is no byte-order mark inside a value.
  setRaw(HKEY_LOCAL_MACHINE, lm, QStringLiteral("bom"), win::REG_SZ, utf16zBackups(QString(QChar(0xFEFF)) + QStringLiteral("x")));
  setRaw(HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree"), QStringLiteral("bom"), win::REG_SZ,
         utf16zBackups(QString(QChar(0xFEFF)) + QStringLiteral("t")));
  // The two narrow dumps cover the keys under test. The root dumps find anything a restore leaves
  // elsewhere; the current user's keys are part of HKEY_USERS, so that root covers them too.
  const QString beforeLm = dump(HKEY_LOCAL_MACHINE, lm);
  const QString beforeCu = dump(HKEY_CURRENT_USER, cu);
  const QString beforeMachine = dumpRoot(HKEY_LOCAL_MACHINE);
  const QString beforeUsers = dumpRoot(win::HKEY_USERS);

  // The module's run: back up, then change.
  const QString file = Backup_NewFileName(folder, QStringLiteral("SM"));
  ASSERT_FALSE(file.isEmpty());
  Backup_WriteInfo(file, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QString(), true);
  // The order inside the loop matters: each value is saved first and only then overwritten.
  // Writing a string over all 17 makes the type change as well as the data for those that were no
  // REG_SZ, so the restore has to bring back both.
  for (const char* name : {"sz", "na\\me\"x", "exp", "multi", "dw", "qw", "bin", "none", "", "lines",
                           "unterminated", "short dword", "big endian", "link", "resources", "empty bin", "bom"}) {
    const QString n = QString::fromUtf8(name);
    ASSERT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, lm, n, true, file)) << name;
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, lm, n, QStringLiteral("changed"));
  }
  // A value changed twice: the first saved state wins.
  ASSERT_EQ(Backup_SetString(file, HKEY_LOCAL_MACHINE, lm, QStringLiteral("sz"), QStringLiteral("twice")),
            BackedChange::Changed);
  ASSERT_EQ(Backup_SetDWord(file, HKEY_LOCAL_MACHINE, lm, QStringLiteral("created"), 5),  // was missing
            BackedChange::Changed);
  // At this point "bin" already holds "changed", but its 10000 original bytes were saved in the
  // loop above. The restore has to give back that first state, not the one just before the
  // deletion.
  ASSERT_EQ(Backup_DeleteValue(file, HKEY_LOCAL_MACHINE, lm, QStringLiteral("bin")), BackedChange::Changed);
  // Recording the key while it is still missing is what lets the restore remove it. The next line
  // creates it together with a subkey, so the removal has to take the whole subtree.
  ASSERT_TRUE(Backup_RegistryKey(HKEY_LOCAL_MACHINE, lm + QStringLiteral("\\NewKey"), file));  // missing key
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, lm + QStringLiteral("\\NewKey\\Sub"), QStringLiteral("x"), QStringLiteral("y"));
  ASSERT_EQ(Backup_DeleteKey(file, HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree")),  // a whole subtree
            BackedChange::Changed);
  ASSERT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, cu + QStringLiteral("\\Tree")));
  // Called after the last entry and before a store reads the folder, as in the other tests that
  // make a backup through these functions.
  Backup_UpdateInfo(file);
  // Shows that the changes really took place. Without it the comparisons after the restore would
  // also pass if nothing had been written.
  ASSERT_NE(dump(HKEY_LOCAL_MACHINE, lm), beforeLm);

  // Restore through the store.
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  // Selection goes by row index and refers to the last Read_Backups, so reading comes first.
  // Restore_Selected and Delete_Selected_Backups work on the selected rows.
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(dump(HKEY_LOCAL_MACHINE, lm), beforeLm);
  EXPECT_EQ(dump(HKEY_CURRENT_USER, cu), beforeCu);
  EXPECT_EQ(dumpRoot(HKEY_LOCAL_MACHINE), beforeMachine);
  EXPECT_EQ(dumpRoot(win::HKEY_USERS), beforeUsers);

  qint32 keys = 0, values = 0, files = 0;
  TBackups::Get_Details(store.Row(0), keys, values, files);
  // The two keys are NewKey and Tree, whose subkeys are not counted separately. The 20 values are
  // the 17 from the loop plus the second save of "sz", "created" and the deleted "bin", so saving
  // the same value again counts again.
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(values, 20);
  EXPECT_EQ(files, 0);
}

// Uses five backups whose dates lie around the limits to check the day count, the selection by
// age, the size column and the detail counts.
TEST_F(BackupStore, ListAgeAndDetails) {
  const QDateTime now = QDateTime::currentDateTime();
  const QByteArray reg = platform::RegFile::headerBytes();
  // The minute added or taken away keeps the whole-day count steady while the test runs. A is 13
  // days, 23 hours and 59 minutes old and gives 13, while B is a minute past 15 days and gives 15.
  makeBackup(QStringLiteral("A_14"), QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QStringLiteral("tester"),
             global::DateTimeToText(now.addDays(-14).addSecs(60)), reg);
  makeBackup(QStringLiteral("B_15"), QStringLiteral("RC"), QStringLiteral("RC_DELETED"), QStringLiteral("tester"),
             global::DateTimeToText(now.addDays(-15).addSecs(-60)), reg);
  makeBackup(QStringLiteral("C_1001"), QStringLiteral("TW"), QString(), QStringLiteral("tester"),
             global::DateTimeToText(now.addDays(-1001)), reg);
  makeBackup(QStringLiteral("E_999"), QStringLiteral("TW"), QString(), QStringLiteral("tester"),
             global::DateTimeToText(now.addDays(-999).addSecs(-60)), reg);
  makeBackup(QStringLiteral("D_bad"), QStringLiteral("TW"), QString(), QStringLiteral("tester"),
             QStringLiteral("31/31/31 xx"), QByteArray(),
             QStringLiteral("[AbsentFiles]\r\nnew=C:\\new.txt\r\n"));  // no registry file, only an absent file

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 5);
  const int e = rowOf(store, QStringLiteral("E_999"));
  EXPECT_EQ(TBackups::Get_Days_since_Backup(store.Row(e)), 999);  // under 1000 days: its own date
  const int a = rowOf(store, QStringLiteral("A_14"));
  const int b = rowOf(store, QStringLiteral("B_15"));
  const int c = rowOf(store, QStringLiteral("C_1001"));
  const int d = rowOf(store, QStringLiteral("D_bad"));
  EXPECT_EQ(TBackups::Get_Days_since_Backup(store.Row(a)), 13);
  EXPECT_EQ(TBackups::Get_Days_since_Backup(store.Row(b)), 15);
  // Dates 1000 days off or unreadable: the companion file's own time (just made).
  EXPECT_EQ(TBackups::Get_Days_since_Backup(store.Row(c)), 0);
  EXPECT_EQ(TBackups::Get_Days_since_Backup(store.Row(d)), 0);
  // The ages are A 13, B 15, C 0, D 0 and E 999. A limit of 14 finds B and E, and a limit of 12
  // adds A. C and D stay out because their age comes from the file that was just written.
  EXPECT_EQ(store.Get_OldCount(14), 2);
  EXPECT_EQ(store.Get_OldCount(12), 3);
  // Selects the matching rows as well as returning how many there are, which the checks on b, e
  // and SelectedCount confirm.
  EXPECT_EQ(store.Select_OldBackups(14), 2);
  EXPECT_TRUE(store.IsSelected(b));
  EXPECT_TRUE(store.IsSelected(e));
  EXPECT_EQ(store.SelectedCount(), 2);

  EXPECT_EQ(store.Row(b).Modul, QStringLiteral("RC"));
  // The 7 is the Display text that makeBackup writes into each companion file.
  EXPECT_EQ(TBackups::ActionText(store.Row(b)), QStringLiteral("7 Einträge gelöscht"));
  // Size: registry file plus companion file; a missing registry file counts -1.
  const qint64 iniSize = machine.readFile(store.Row(d).FullPath_Inifile).size();
  EXPECT_EQ(store.Row(d).size, iniSize - 1);
  // 82 is the number of bytes that headerBytes() puts into the .reg file.
  EXPECT_EQ(store.Row(a).size, 82 + machine.readFile(store.Row(a).FullPath_Inifile).size());

  // Starting from -9 makes an output that Get_Details left untouched stand out, since a plain 0
  // would look like a valid result for values and files.
  qint32 keys = -9, values = -9, files = -9;
  TBackups::Get_Details(store.Row(a), keys, values, files);
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(values, 0);  // negative counts as 0
  EXPECT_EQ(files, 0);
}

// Deletes one backup chosen by age and then one chosen by hand. Both files of a pair have to go,
// and the younger backup must survive the first round.
TEST_F(BackupStore, DeleteByHandAndByAge) {
  const QByteArray reg = platform::RegFile::headerBytes();
  const QDateTime now = QDateTime::currentDateTime();
  const QString old = makeBackup(QStringLiteral("OLD"), QStringLiteral("SM"), QString(), QStringLiteral("tester"),
                                 global::DateTimeToText(now.addDays(-40)), reg);
  const QString young = makeBackup(QStringLiteral("NEW"), QStringLiteral("SM"), QString(), QStringLiteral("tester"),
                                   global::DateTimeToText(now), reg);
  // The counter is read beforehand and compared as a difference. It rises by one for each backup,
  // not for each file: two backups with four files make it grow by 2.
  const qint64 deleted = stats::Stats_Get(QStringLiteral("Backups_Deleted"));

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.Select_OldBackups(30), 1);
  store.Delete_Selected_Backups();
  EXPECT_FALSE(QFile::exists(machine.hostPath(old + QStringLiteral(".reg"))));
  EXPECT_FALSE(QFile::exists(machine.hostPath(old + QStringLiteral(".ini"))));
  EXPECT_TRUE(QFile::exists(machine.hostPath(young + QStringLiteral(".ini"))));
  EXPECT_EQ(store.RowCount(), 2);  // the rows stay until the next read

  // Reading again is needed before row 0 is selected, because until then the list still holds the
  // row of the deleted backup.
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  store.Delete_Selected_Backups();
  store.Read_Backups();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(stats::Stats_Get(QStringLiteral("Backups_Deleted")), deleted + 2);
}

// Each [Files] line maps a tag to an original path, and the saved copy lies beside the .ini file
// with the tag as its extension. Restore writes the copy to the path, and delete removes the copy.
TEST_F(BackupStore, CopiedFilesAreRestoredAndDeletedOnlyInsideTheFolder) {
  machine.writeFile(QStringLiteral("C:\\victim.txt"), "precious");
  machine.writeFile(QStringLiteral("C:\\Profile\\prefs.js"), "changed");
  // The second tag contains path steps, so appending it to the base name would lead out of the
  // backup folder. Such an entry must not be listed, restored or deleted, although its target
  // C:\victim.txt exists.
  const QString base = makeBackup(
      QStringLiteral("TW_files"), QStringLiteral("TW"), QString(), QStringLiteral("tester"), QString(), QByteArray(),
      QStringLiteral("[Files]\r\nFileCount=2\r\nfirefoxprefs=C:\\Profile\\prefs.js\r\n"
                     "x\\..\\..\\..\\..\\..\\victim=C:\\victim.txt\r\n"));
  machine.writeFile(base + QStringLiteral(".firefoxprefs"), "saved");

  QStringList extras;
  TBackups::ExtraFiles_Get_Filenames_in_BackupDir(base + QStringLiteral(".ini"), extras);
  EXPECT_EQ(extras, QStringList{base + QStringLiteral(".firefoxprefs")});

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  // The size adds up from -1 for the missing .reg file, the bytes of the .ini file and 5 for the
  // copy holding "saved". The entry with path steps adds nothing.
  EXPECT_EQ(store.Row(0).size, -1 + machine.readFile(base + QStringLiteral(".ini")).size() + 5);
  store.SetSelected(0, true);
  EXPECT_TRUE(store.Restore_Selected());  // no registry file: success by the copied file
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Profile\\prefs.js")), QByteArray("saved"));

  // Removes the copy and the companion file, and leaves both the victim and the restored prefs.js
  // target out of it.
  store.Delete_Selected_Backups();
  EXPECT_FALSE(QFile::exists(machine.hostPath(base + QStringLiteral(".firefoxprefs"))));
  EXPECT_FALSE(QFile::exists(machine.hostPath(base + QStringLiteral(".ini"))));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\victim.txt")), QByteArray("precious"));
}

// A backup over two hives, one of them read-only for this user: the other hive's part is
// restored and saved, the read-only one stays, and the record says both, naming the file and
// the remedy as the registry refused it.
TEST_F(BackupStore, ReadOnlyHiveRestoresTheOtherHiveAndNamesTheFile) {
  const QString lm = QStringLiteral("SOFTWARE\\Halves");
  const QString cu = QStringLiteral("Software\\Halves");
  ASSERT_TRUE(quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, lm, QStringLiteral("v"), QStringLiteral("old")));
  ASSERT_TRUE(quib_REG::Reg_WriteString(HKEY_CURRENT_USER, cu, QStringLiteral("v"), QStringLiteral("old")));
  const QString file = Backup_NewFileName(folder, QStringLiteral("SM"));
  ASSERT_FALSE(file.isEmpty());
  Backup_WriteInfo(file, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QString(), true);
  ASSERT_EQ(Backup_SetString(file, HKEY_LOCAL_MACHINE, lm, QStringLiteral("v"), QStringLiteral("new")), BackedChange::Changed);
  ASSERT_EQ(Backup_SetString(file, HKEY_CURRENT_USER, cu, QStringLiteral("v"), QStringLiteral("new")), BackedChange::Changed);
  Backup_UpdateInfo(file);
  // The new values have to be on disk before the hive file becomes read-only. Reopening afterwards
  // makes the registry load the file in its read-only state.
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + QStringLiteral("/user.reg");
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  machine.reopen();

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  StepOutcome outcome;
  // The overall result is false as soon as one part was refused. The outcome object keeps both
  // sides: the steps that were done, and a single refusal with its message and the registry keys
  // it concerns.
  EXPECT_FALSE(store.Restore_Selected(outcome));
  EXPECT_GT(outcome.doneCount(), 0);
  ASSERT_EQ(outcome.refusals().size(), 1);
  // The message is a template with %1 for the host path of the hive file. replace() changes the
  // string it is called on, so it works on a temporary copy here.
  EXPECT_EQ(outcome.refusals().first().text,
            QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive));
  EXPECT_TRUE(outcome.refusals().first().items.contains(QStringLiteral("HKEY_CURRENT_USER\\") + cu))
      << outcome.refusals().first().items.join(u' ').toStdString();
  EXPECT_TRUE(outcome.refusedText().contains(hive));
  // What the disk holds afterwards: the machine's part back, the user's as it was.
  machine.reopen();
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, lm, QStringLiteral("v")), QStringLiteral("old"));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, cu, QStringLiteral("v")), QStringLiteral("new"));
}

// The content cannot be parsed as a registry file, so the restore fails, yet a backup of module TW
// still has to send both shell notices, in this order.
TEST_F(BackupStore, FailedImportOfATweakBackupStillTellsTheDesktop) {
  makeBackup(QStringLiteral("TW_bad"), QStringLiteral("TW"), QString(), QStringLiteral("tester"), QString(),
             QByteArray("garbage, not a registry file"));
  QStringList notices;
  // ShellNotice is a static member shared by all stores, and this lambda refers to the local list.
  // It has to be reset before the test ends, or a later restore would call into a list that is
  // gone.
  TBackups::ShellNotice = [&](const QString& n) { notices << n; };
  TBackups store;
  store.Read_Backups();
  store.SetSelected(0, true);
  EXPECT_FALSE(store.Restore_Selected());
  TBackups::ShellNotice = nullptr;
  EXPECT_EQ(notices, (QStringList{QStringLiteral("CARETWIDTH"), QStringLiteral("ASSOCCHANGED")}));
  // A store that has read nothing has no selected row, and restoring nothing counts as not
  // successful.
  TBackups none;
  EXPECT_FALSE(none.Restore_Selected());
}

// The answer depends on the selected rows only, so it is false while nothing is selected. U1
// carries the current user's name in upper case and must still count as the same user.
TEST_F(BackupStore, OtherUsersBackups) {
  const QByteArray reg = platform::RegFile::headerBytes();
  makeBackup(QStringLiteral("U1"), QStringLiteral("SM"), QString(), Backup_UserName().toUpper(), QString(), reg);
  makeBackup(QStringLiteral("U2"), QStringLiteral("SM"), QString(), QStringLiteral("someone"), QString(), reg);
  TBackups store;
  store.Read_Backups();
  EXPECT_FALSE(store.created_by_different_User());
  store.SetSelected(rowOf(store, QStringLiteral("U1")), true);
  EXPECT_FALSE(store.created_by_different_User());
  // Needed because selecting U2 would otherwise add to the selection of U1, and the check is meant
  // to judge U2 alone.
  store.ClearSelection();
  store.SetSelected(rowOf(store, QStringLiteral("U2")), true);
  EXPECT_TRUE(store.created_by_different_User());
}

// Deletes one backup with the recycle bin switched on and one with it off, using the same store.
// The first has to arrive in the bin with all three of its files, the second must not arrive there
// at all.
TEST_F(BackupStore, DeletedBackupsGoToTheRecycleBinWhenAsked) {
  QTemporaryDir data;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  // The desktop trash lies below XDG_DATA_HOME, so pointing that at a temporary folder keeps the
  // user's real trash out of the test and lets the bin start empty.
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  const QByteArray reg = platform::RegFile::headerBytes();
  const QString recycled = makeBackup(QStringLiteral("R1"), QStringLiteral("SM"), QString(), QStringLiteral("tester"),
                                      QString(), reg, QStringLiteral("[Files]\r\nFileCount=1\r\nfirefoxprefs=C:\\p.js\r\n"));
  machine.writeFile(recycled + QStringLiteral(".firefoxprefs"), "saved");
  const QString plain = makeBackup(QStringLiteral("R2"), QStringLiteral("SM"), QString(), QStringLiteral("tester"),
                                   QString(), reg);

  TBackups store;
  store.FLAG_USE_RECYCLEBIN = true;
  store.Read_Backups();
  store.SetSelected(rowOf(store, QStringLiteral("R1")), true);
  store.Delete_Selected_Backups();
  QStringList inBin;
  for (const platform::Trash::Item& item : platform::Trash::items())
    inBin << item.originalWindowsPath;
  // Both lists are sorted because the order in which the bin returns its items is not part of what
  // is tested.
  inBin.sort();
  QStringList expected{recycled + QStringLiteral(".firefoxprefs"), recycled + QStringLiteral(".ini"),
                       recycled + QStringLiteral(".reg")};
  expected.sort();
  EXPECT_EQ(inBin, expected);
  EXPECT_FALSE(QFile::exists(machine.hostPath(recycled + QStringLiteral(".reg"))));

  store.FLAG_USE_RECYCLEBIN = false;
  // The row of R1 stays in the list, still selected, until the next read. It has to be deselected
  // so that the second call deletes R2 only.
  store.ClearSelection();
  store.SetSelected(rowOf(store, QStringLiteral("R2")), true);
  store.Delete_Selected_Backups();
  EXPECT_FALSE(QFile::exists(machine.hostPath(plain + QStringLiteral(".reg"))));
  // Still the three files of R1: the files of R2 were removed without passing through the bin.
  EXPECT_EQ(platform::Trash::items().size(), 3);
  // A null result means the variable was not set at all, which differs from an empty one, so it is
  // removed again instead of being set to an empty text.
  if (previous.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", previous);
}

// Builds its own machine instead of using the fixture, because the account name has to be chosen
// when the machine is created. A backup recorded for user "default" must count as made by the
// current user, here "Al".
TEST(BackupStoreUsers, DefaultAndATwoLetterAccountAreTheSameUser) {
  testkit::TestMachineOptions options;
  options.userName = QStringLiteral("Al");
  testkit::TestMachine machine(options);
  const QString base = TBackups::BackupFolder() + QStringLiteral("\\SM_1");
  machine.writeFile(base + QStringLiteral(".ini"),
                    testkit::utf16WithBom(QStringLiteral("[Backup]\r\nModul=SM\r\nUser=default\r\n")));
  machine.writeFile(base + QStringLiteral(".reg"), platform::RegFile::headerBytes());
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  EXPECT_FALSE(store.created_by_different_User());
}

// Checks the column comparison and the display texts on rows filled by hand; no machine and no
// files are needed.
TEST(BackupStoreRows, CompareActionAndSizeTexts) {
  TTreeData_Backup x, y;
  // The values are chosen so that the results tell the fields apart. Modul and Display differ only
  // in case and must compare equal, and User is the only field in which x comes after y, so the 1
  // for column 3 can come from nothing else.
  x.Modul = QStringLiteral("sm");
  y.Modul = QStringLiteral("SM");
  x.Display = QStringLiteral("same");
  y.Display = QStringLiteral("SAME");
  x.Action = QStringLiteral("RC_DELETED");
  y.Action = QStringLiteral("TW_CHANGED");
  x.size = 10;
  y.size = 20;
  x.User = QStringLiteral("b");
  y.User = QStringLiteral("A");
  x.DateTime = QDateTime::currentDateTime();
  y.DateTime = x.DateTime.addSecs(1);
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 0), 0);
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 1), 0);  // sorts by Display, not the action
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 2), -1);
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 3), 1);
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 4), -1);
  // A column number beyond those above still gives a result, which is 1.
  EXPECT_EQ(TBackups::DefaultEvent_CompareNodes(x, y, 9), 1);

  struct Case {
    const char* modul;
    const char* action;
    QString text;
  };
  // The action decides the text, in any letter case and whatever the module is, as the PRIVACY row
  // with an AS action shows. An empty action means a manual backup for AS, while for XX an empty
  // or unknown action falls back to the plain Display text, "12".
  const Case cases[] = {
      {"RC", "rc_deleted", QStringLiteral("12 Einträge gelöscht")},
      {"SM", "SM_CHANGED", ProjectMessages::MESSAGE_BACKUPACTION_SM_CHANGED},
      {"AS", "", ProjectMessages::MESSAGE_BACKUPACTION_MANUELL},
      {"AS", "AS_DEFAULT", ProjectMessages::MESSAGE_BACKUPACTION_RESET},
      {"PRIVACY", "AS_CHANGED", ProjectMessages::MESSAGE_BACKUPACTION_AS_CHANGED},
      {"XX", "", QStringLiteral("12")},
      {"XX", "SOMETHING", QStringLiteral("12")},
  };
  for (const Case& c : cases) {
    TTreeData_Backup d;
    d.Modul = QString::fromUtf8(c.modul);
    d.Action = QString::fromUtf8(c.action);
    d.Display = QStringLiteral("12");
    EXPECT_EQ(TBackups::ActionText(d), c.text) << c.action;
  }
  // A count in the display text is declined: one trace, two traces; a name stays as it is.
  using namespace ProjectMessages;
  // Only the number 1 takes the singular; 0 takes the plural like 2 and 12. The module is XX
  // throughout, so the texts can come only from the action and the display text.
  const struct {
    const char* action;
    const char* display;
    QString text;
  } counted[] = {
      {"FA_CHANGED", "1", QStringLiteral("1 Dateizuordnung geändert")},
      {"FA_CHANGED", "2", QStringLiteral("2 Dateizuordnungen geändert")},
      {"PTC_DELETED", "1", QStringLiteral("1 Nutzungsspur gelöscht")},
      {"PTC_DELETED", "12", QStringLiteral("12 Nutzungsspuren gelöscht")},
      {"RC_DELETED", "1", QStringLiteral("1 Eintrag gelöscht")},
      {"AUTO_SERVICES", "1", QStringLiteral("1 Dienst automatisch optimiert")},
      {"AUTO_TWEAKS", "0", QStringLiteral("0 Einstellungen automatisch optimiert")},
      {"IT_AUTO", "1", QStringLiteral("1 Internet-Einstellung automatisch optimiert")},
      // The context menu's backup names its entries.
      {"CM_CHANGED", "Mit Editor öffnen, 7-Zip", QStringLiteral("Kontextmenü geändert: Mit Editor öffnen, 7-Zip")},
      {"UNINSTALL_DELETED", "1", QStringLiteral("Reste von 1 gelöscht")},
  };
  for (const auto& c : counted) {
    TTreeData_Backup d;
    d.Modul = QStringLiteral("XX");
    d.Action = QString::fromUtf8(c.action);
    d.Display = QString::fromUtf8(c.display);
    EXPECT_EQ(TBackups::ActionText(d), c.text) << c.action << " " << c.display;
  }
  // Below 1024 the size is given in bytes. 5000 / 1024 is 4.8828, shown with two decimals as 4.88
  // KB. A size of -1 gives the text for unknown.
  EXPECT_EQ(TBackups::SizeText(100), QStringLiteral("100 ") + ProjectMessages::MESSAGE_BYTES);
  EXPECT_EQ(TBackups::SizeText(5000), QStringLiteral("4.88 KB"));
  EXPECT_EQ(TBackups::SizeText(-1), ProjectMessages::MESSAGE_UNKNOWN);
}

namespace {

// Imports a whole backup file as a restore does.
bool importBackup(const QString& regFile, testkit::TestMachine& machine) {
  // Works directly on the file, without a store, a row or a companion file. A parse error is
  // reported here with its reason, while a failing apply only returns false, so callers have to
  // assert the result.
  QList<platform::RegFile::Operation> ops;
  QString why;
  if (!platform::RegFile::parse(machine.readFile(regFile), &ops, &why)) {
    ADD_FAILURE() << why.toStdString();
    return false;
  }
  return platform::RegFile::apply(ops, win::KEY_WOW64_64KEY, &why) == win::ERROR_SUCCESS;
}

} // namespace

// Names the file form cannot carry back make their entry fail, and the change is not made;
// the other entries of the same backup still restore.
TEST_F(BackupStore, NamesTheFileCannotCarryFailTheirEntryOnly) {
  const QString key = QStringLiteral("Software\\Names");
  // Below Key: the subkey and the value name of each case.
  const QList<QPair<QString, QString>> bad = {
      {QString(), QStringLiteral("two\nlines")},
      {QString(), QStringLiteral("cr\rname")},
      {QString(), QStringLiteral("nul") + QChar(0) + QStringLiteral("x")},
      {QStringLiteral("\\line\nbreak"), QStringLiteral("v")},
      {QStringLiteral("\\cr\rkey"), QString()},
  };
  const QString regFile = Backup_NewFileName(folder, QStringLiteral("TW"));
  ASSERT_FALSE(regFile.isEmpty());
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("good1"), 1));
  ASSERT_EQ(Backup_SetDWord(regFile, HKEY_CURRENT_USER, key, QStringLiteral("good1"), 2), BackedChange::Changed);
  for (const auto& b : bad) {
    const QString k = key + b.first;
    const QString v = b.second;
    SCOPED_TRACE(QString(k + u'|' + v).toStdString());
    // Written past the backup functions, so the value exists in the registry under the difficult
    // name. The 7 then shows that neither the refused write of 8 nor the refused deletion touched
    // it.
    ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, k, v, 7));
    EXPECT_FALSE(Backup_RegistryValue(HKEY_CURRENT_USER, k, v, true, regFile));
    EXPECT_EQ(Backup_SetDWord(regFile, HKEY_CURRENT_USER, k, v, 8), BackedChange::NotSaved);
    EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, k, v), 7);  // not changed
    EXPECT_EQ(Backup_DeleteValue(regFile, HKEY_CURRENT_USER, k, v), BackedChange::NotSaved);
    EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, k, v));
  }
  // A key whose subtree holds such a name is not deleted: its backup would be partial.
  EXPECT_EQ(Backup_DeleteKey(regFile, HKEY_CURRENT_USER, key), BackedChange::NotSaved);
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, key));
  // Saved after all the refusals: a refused entry that had left a partial line in the file would
  // spoil the import of this one or of "good1".
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("good2"), 3));
  ASSERT_EQ(Backup_SetDWord(regFile, HKEY_CURRENT_USER, key, QStringLiteral("good2"), 4), BackedChange::Changed);
  Backup_UpdateInfo(regFile);

  ASSERT_TRUE(importBackup(regFile, machine));
  // Each good value returns to the number it had before its own change: 2 goes back to 1, and 4
  // goes back to 3.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("good1")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("good2")), 3);
}

// A default value that was missing is missing again after the restore.
TEST_F(BackupStore, MissingDefaultValuesComeBackMissing) {
  // The two cases need different entries. With the key present, the line "@=-" removes only the
  // default value; with the key missing, "[-key]" removes the whole key that the change will have
  // created.
  const struct { const char16_t* key; bool keyExists; } cases[] = {
      {u"Software\\NoDefault", true}, {u"Software\\NoKeyYet", false}};
  for (const auto& c : cases) {
    const QString key = QString::fromUtf16(c.key);
    SCOPED_TRACE(key.toStdString());
    if (c.keyExists)
      ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("other"), 1));
    // A missing key is recorded as absent: its value cannot be there either.
    EXPECT_TRUE(Backup_EntryForValue(HKEY_CURRENT_USER, key, QString())
                    .contains(c.keyExists ? QStringLiteral("\r\n@=-\r\n") : QStringLiteral("[-HKEY_CURRENT_USER\\") + key + u']'));
    const QString regFile = Backup_NewFileName(folder, QStringLiteral("TW"));
    ASSERT_EQ(Backup_SetString(regFile, HKEY_CURRENT_USER, key, QString(), QStringLiteral("set")),
              BackedChange::Changed);
    ASSERT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, key, QString()), QStringLiteral("set"));
    Backup_UpdateInfo(regFile);
    ASSERT_TRUE(importBackup(regFile, machine));
    EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, key, QString()));
    // The key itself must also be back in its former state: still there in the first case and gone
    // in the second.
    EXPECT_EQ(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, key), c.keyExists);
  }
}

// A restore gives back the prior state and no more: a value saved while its key (or a parent
// of it) was missing brings back no key, whatever the change created below it meanwhile.
TEST_F(BackupStore, ARestoreCreatesNoKeyThatWasNotThere) {
  const QString base = QStringLiteral("Software\\Restore");
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, base, QStringLiteral("kept"), 1));
  // The cases differ in how much of the path is missing: the last key only, its parent too, or the
  // whole branch from Software downwards. Each level that the write creates has to vanish again,
  // while "kept" in the base key stays.
  const struct {
    const char* what;
    QString key;  // where the value is saved and then written
  } cases[] = {
      {"missing key", base + QStringLiteral("\\not active")},
      {"missing key and parent", base + QStringLiteral("\\Parked\\not active")},
      {"missing key below a missing root key", QStringLiteral("Software\\NoSuchVendor\\App\\Run")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString before = dumpRoot(HKEY_CURRENT_USER);
    const QString file = Backup_NewFileName(folder, QStringLiteral("ST"));
    Backup_WriteInfo(file, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, c.key, QStringLiteral("Tool"), true, file));
    ASSERT_TRUE(quib_REG::Reg_WriteString(HKEY_CURRENT_USER, c.key, QStringLiteral("Tool"), QStringLiteral("x.exe")));
    // Saved again after the change created the key: the older entry still wins.
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, c.key, QStringLiteral("Tool"), true, file));
    // Removes the value but leaves the keys that were created for it. A restore that only dealt
    // with the value would leave those empty keys behind, and the final dump would differ.
    ASSERT_TRUE(quib_REG::Reg_DeleteValue(HKEY_CURRENT_USER, c.key, QStringLiteral("Tool")));
    Backup_UpdateInfo(file);
    ASSERT_NE(dumpRoot(HKEY_CURRENT_USER), before);
    TBackups store;
    store.Read_Backups();
    // Cuts the stem out of the full path: the part after the last backslash without its 4
    // characters ".reg". The lookup is by name because the backups of earlier rounds are still in
    // the folder.
    const int row = rowOf(store, file.mid(file.lastIndexOf(u'\\') + 1).chopped(4));
    ASSERT_GE(row, 0);
    store.SetSelected(row, true);
    ASSERT_TRUE(store.Restore_Selected());
    EXPECT_EQ(dumpRoot(HKEY_CURRENT_USER), before);
  }
}

// Copied files go back only onto the machine's own drives inside the prefix.
TEST_F(BackupStore, FilesAreRestoredOnlyInsideTheMachine) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  // Wine finds its drives through links in dosdevices. An existing z: has to be removed first,
  // since QFile::link does not replace a file, and then Z: leads to the temporary folder outside.
  const QString zLink = machine.prefix() + QStringLiteral("/dosdevices/z:");
  QFile::remove(zLink);
  ASSERT_TRUE(QFile::link(outside.path(), zLink));
  ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(QStringLiteral("C:\\out"))));
  machine.writeFile(QStringLiteral("C:\\Keep\\ok.txt"), "changed");
  // The targets cover another drive, a link inside C:, parent steps that climb above the drive, a
  // network path and a path without a drive. Only the first one is an ordinary place on C:.
  const struct { const char* tag; const char16_t* target; bool restored; } cases[] = {
      {"ok", u"C:\\Keep\\ok.txt", true},
      {"znew", u"Z:\\planted.txt", false},
      {"zdeep", u"Z:\\sub\\planted.txt", false},
      {"link", u"C:\\out\\planted.txt", false},
      {"up", u"C:\\..\\..\\planted.txt", false},
      {"unc", u"\\\\server\\share\\planted.txt", false},
      {"rel", u"planted.txt", false},
      {"dos", u"C:\\..\\dosdevices\\planted.txt", false},
  };
  // Starts with its own section because makeBackup appends this text after [Backup]. FileCount is
  // taken from the table, 8 here, so that a new case is counted without further changes.
  QString ini = QStringLiteral("[Files]\r\nFileCount=%1\r\n").arg(std::size(cases));
  const QString base = folder + QStringLiteral("\\TW_paths");
  for (const auto& c : cases) {
    ini += QLatin1String(c.tag) + u'=' + QString::fromUtf16(c.target) + QStringLiteral("\r\n");
    machine.writeFile(base + u'.' + QLatin1String(c.tag), "saved");
  }
  makeBackup(QStringLiteral("TW_paths"), QStringLiteral("TW"), QString(), QStringLiteral("tester"), QString(),
             QByteArray(), ini);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  // What it refused to put back makes the restore one that failed, as the user is told.
  EXPECT_FALSE(store.Restore_Selected());
  // The acceptable file is put back even though the restore as a whole reports failure.
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Keep\\ok.txt")), QByteArray("saved"));
  // The outside folder has to be empty: it is where both Z: targets and the one below C:\out would
  // have landed.
  EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  // These checks follow the parent steps. One step up from C: is the prefix, two steps up is the
  // folder that holds it, and the last case climbs one step and goes down into dosdevices.
  EXPECT_FALSE(QFile::exists(machine.prefix() + QStringLiteral("/planted.txt")));
  EXPECT_FALSE(QFile::exists(QFileInfo(machine.prefix()).path() + QStringLiteral("/planted.txt")));
  EXPECT_FALSE(QFile::exists(machine.prefix() + QStringLiteral("/dosdevices/planted.txt")));
}

// On a prefix made by wineboot, Z: is the host's root and the profile's folders link into the
// user's home: a restore writes to neither.
TEST(BackupRestoreRealPrefix, FilesGoBackOnlyInsideThePrefix) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  ASSERT_TRUE(machine);
  // A profile folder that links out of the prefix (Desktop, Documents, ...).
  QString linked;
  QString linkTarget;
  // Looks through the folders of each user and keeps the first link found, both as a Windows path
  // for the backup entry and as the host folder it leads to.
  for (const QFileInfo& u : QDir(prefix.prefix() + QStringLiteral("/drive_c/users"))
                                .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QFileInfo& fi : QDir(u.filePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      if (fi.isSymLink() && linked.isEmpty()) {
        linked = QStringLiteral("C:\\users\\") + u.fileName() + u'\\' + fi.fileName();
        linkTarget = fi.symLinkTarget();
      }
    }
  }
  // Without such a link the profile case below would have no target outside, and its check would
  // prove nothing.
  ASSERT_FALSE(linked.isEmpty());
  const QString outsideFile = prefix.home() + QStringLiteral("/planted-z.txt");
  const QString zPath = QStringLiteral("Z:") + QString(outsideFile).replace(u'/', u'\\');
  const struct { const char* tag; QString target; bool restored; } cases[] = {
      {"inside", QStringLiteral("C:\\windows\\temp\\restored.txt"), true},
      {"z", zPath, false},
      {"profile", linked + QStringLiteral("\\planted.txt"), false},
  };
  const QString base = TBackups::BackupFolder() + QStringLiteral("\\TW_real");
  QString ini = QStringLiteral("[Backup]\r\nModul=TW\r\nUser=tester\r\n[Files]\r\nFileCount=%1\r\n").arg(std::size(cases));
  for (const auto& c : cases) {
    ini += QLatin1String(c.tag) + u'=' + c.target + QStringLiteral("\r\n");
    const QString copy = platform::WinPath::toHost(base + u'.' + QLatin1String(c.tag));
    // Nothing has created the backup folder at this point. Doing it for the copies also prepares
    // the place for the .ini file, which is written after the loop once its text is complete.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("saved");
  }
  QFile iniFile(platform::WinPath::toHost(base + QStringLiteral(".ini")));
  ASSERT_TRUE(iniFile.open(QIODevice::WriteOnly));
  iniFile.write(testkit::utf16WithBom(ini));
  // Closed by hand because the object lives until the end of the test, and the store has to find
  // the whole text on disk when it reads the folder.
  iniFile.close();

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  EXPECT_FALSE(store.Restore_Selected());  // not all went back
  EXPECT_TRUE(QFileInfo::exists(prefix.prefix() + QStringLiteral("/drive_c/windows/temp/restored.txt")));
  // Both outside places are checked by their host path: the file in the home folder that Z: would
  // reach, and the one behind the profile link.
  EXPECT_FALSE(QFileInfo::exists(outsideFile));
  EXPECT_FALSE(QFileInfo::exists(linkTarget + QStringLiteral("/planted.txt")));
}

// The program folder's Backups linked out of the machine: no backup is started into it (the
// change it would guard is not made), the list shows nothing from it and no orphan there goes.
TEST_F(BackupStore, ABackupsFolderLinkedOutIsNeitherWrittenNorCleaned) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  auto put = [&](const QString& name, const QByteArray& bytes) {
    QFile f(outside.path() + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  // An .ini file without its .reg file next to a complete pair. The first is what a cleanup would
  // pick, the second is what the list would show if the link were followed.
  put(QStringLiteral("orphan.ini"), testkit::utf16WithBom(QStringLiteral("[Backup]\r\nModul=RC\r\n")));
  put(QStringLiteral("RC_2001.ini"), testkit::utf16WithBom(QStringLiteral("[Backup]\r\nModul=RC\r\n")));
  put(QStringLiteral("RC_2001.reg"), "Windows Registry Editor Version 5.00\r\n");
  // Takes name, modification time and content of each file, sorted by name. Comparing two such
  // lists also notices a file that was rewritten with the same bytes.
  auto state = [&] {
    QStringList out;
    for (const QFileInfo& f : QDir(outside.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
      QFile file(f.filePath());
      file.open(QIODevice::ReadOnly);
      out << f.fileName() + u' ' + QString::number(f.lastModified().toMSecsSinceEpoch()) + u' ' +
                 QString::fromLatin1(file.readAll().toHex());
    }
    return out;
  };
  const QStringList before = state();
  const QString host = machine.hostPath(folder);
  // The real folder has to go before the link can take its name, and its parent has to exist for
  // the link to be created.
  QDir(host).removeRecursively();
  QDir().mkpath(QFileInfo(host).path());
  ASSERT_TRUE(QFile::link(outside.path(), host));

  // The three functions refuse in three ways that callers have to handle: an empty file name, a
  // BackupError exception and a false result.
  EXPECT_TRUE(Backup_NewFileName(folder, QStringLiteral("RC")).isEmpty());
  EXPECT_THROW(Backup_WriteInfo(folder + QStringLiteral("\\RC_2002.reg"), QStringLiteral("RC"), QString(),
                                QStringLiteral("x"), true),
               BackupError);
  EXPECT_FALSE(Backup_AppendToRegFile(QStringLiteral("[HKEY_CURRENT_USER\\x]\r\n"), folder + QStringLiteral("\\RC_2002.reg")));
  TBackups store;
  store.Read_Backups();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(state(), before);
}

// A restore puts a file back by replacing what holds its name: a target that is a link to a
// file outside the machine, or whose folder is one, leaves that file as it was.
TEST_F(BackupStore, ARestoreNeverWritesThroughALinkThatLeadsOut) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  {
    // The inner block closes the file, so its bytes are on disk before the restore runs.
    QFile f(outside.path() + QStringLiteral("/victim.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("outside");
  }
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\Keep")));
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/victim.txt"), machine.hostPath(QStringLiteral("C:\\Keep\\linked.txt"))));
  ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(QStringLiteral("C:\\Away"))));
  const QString base = folder + QStringLiteral("\\TW_links");
  // The same outside file is a target in three ways: through a linked file, through a linked
  // folder, and as an entry of [AbsentFiles]. It has to survive all of them.
  QString ini = QStringLiteral("[Files]\r\nFileCount=2\r\nlinked=C:\\Keep\\linked.txt\r\naway=C:\\Away\\victim.txt\r\n"
                               "[AbsentFiles]\r\ngone=C:\\Away\\victim.txt\r\n");
  machine.writeFile(base + QStringLiteral(".linked"), "saved");
  machine.writeFile(base + QStringLiteral(".away"), "saved");
  makeBackup(QStringLiteral("TW_links"), QStringLiteral("TW"), QString(), QStringLiteral("tester"), QString(),
             QByteArray(), ini);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  // The result is not checked, since this test is only about which files were touched.
  store.Restore_Selected();
  QFile victim(outside.path() + QStringLiteral("/victim.txt"));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), QByteArray("outside"));
  // The link inside the machine was replaced by the saved file.
  EXPECT_FALSE(QFileInfo(machine.hostPath(QStringLiteral("C:\\Keep\\linked.txt"))).isSymLink());
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\Keep\\linked.txt")), QByteArray("saved"));
}
