/*
 * Checks the saving of old registry state and files into a backup, from single entries to
 * restoring a whole one. Most cases share a fixture that gives a test machine and an unused backup
 * name: they set up registry state, call the backup functions, then compare bytes, companion
 * values or counters. New entries go in front of older ones, and may first be collected in a
 * journal beside the registry file, so a flush comes before the bytes are compared.
 * Backup_WriteInfo opens a backup, Backup_UpdateInfo closes it, and what is saved between them
 * decides whether a companion .ini remains.
 */
#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/stats.h"
#include "platform/IniProfile.h"
#include "platform/Machine.h"
#include "platform/RegFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

using namespace Backup_Registry;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Puts one header in front of the body, so a comparison also fails when a header is repeated
// further down the file. The header comes from the same class the program uses; the golden file
// case is the one that compares against stored bytes.
QByteArray regBytes(const QString& body) {
  return platform::RegFile::headerBytes() + platform::RegFile::toUtf16(body);
}

// Adds the two zero bytes that end a UTF-16 string in registry data. A multi-string is built from
// several of these plus two more zero bytes.
QByteArray utf16z(const QString& text) {
  return platform::RegFile::toUtf16(text) + QByteArray(2, '\0');
}

} // namespace

// googletest builds a new fixture object per test, so no test sees the registry or the files of
// another. Members are initialised in the order they are declared: the machine exists before the
// folder path is worked out.
class BackupWriter : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  const QString folder = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups");
  const QString gold = QStringLiteral("SOFTWARE\\Golden");
  QString file;

  void SetUp() override {
    file = Backup_NewFileName(folder, QStringLiteral("SM"));
    // A fatal failure here makes googletest skip the test body, so the tests can rely on a usable
    // name.
    ASSERT_FALSE(file.isEmpty());
  }
  // As every reader does: what is still collected first.
  QByteArray fileBytes() const {
    Backup_Flush(file);
    return machine.readFile(file);
  }
  // Cuts the four characters of ".reg", so file must end in such an extension. It reads file at
  // the time of the call: a test that assigns a new name gets the companion of that one.
  QString ini() const { return file.left(file.size() - 4) + QStringLiteral(".ini"); }
  QString iniValue(const QString& section, const QString& key) const {
    return win::GetPrivateProfileStringW(section, key, QStringLiteral("<none>"), ini());
  }
};

TEST_F(BackupWriter, FileNameFollowsThePattern) {
  // In the raw string a doubled backslash is the regular expression for one backslash. The digit
  // groups run from the year down to the milliseconds.
  const QRegularExpression pattern(QStringLiteral(
      R"(^C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\Backups\\SM_\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3}\.reg$)"));
  EXPECT_TRUE(pattern.match(file).hasMatch()) << qPrintable(file);
  // The folder exists, no file yet; a second name never equals the first.
  EXPECT_TRUE(QFile::exists(machine.hostPath(folder)));
  EXPECT_FALSE(QFile::exists(machine.hostPath(file)));
  // The first name is now taken on disk, so a second call must give another one even within the
  // same millisecond.
  machine.writeFile(file, "x");
  EXPECT_NE(Backup_NewFileName(folder, QStringLiteral("SM")), file);
  // No folder, no backup: the caller shows the error and changes nothing.
  EXPECT_TRUE(Backup_NewFileName(QStringLiteral("Q:\\nowhere"), QStringLiteral("SM")).isEmpty());
}

TEST_F(BackupWriter, EveryEntryFormIsByteExact) {
  // Each case: a fresh file with one entry; the expected text is the entry form as written by
  // hand from the format description.
  using namespace quib_REG;
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Count"), 255);
  // Reg_WriteBinary is given just a byte count and takes the data from this shared buffer, so the
  // buffer has to be filled before the call.
  Reg_BinaryBuffer[0] = 0x01;
  Reg_BinaryBuffer[1] = 0xAB;
  Reg_BinaryBuffer[2] = 0xFF;
  Reg_WriteBinary(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Bin"), 3);
  Reg_WriteString(HKEY_LOCAL_MACHINE, gold, QStringLiteral("a\\b"), QStringLiteral("say \"hi\" in C:\\x"));
  Reg_CreateKey(HKEY_LOCAL_MACHINE, gold + QStringLiteral("\\Empty"));
  Reg_WriteString(HKEY_LOCAL_MACHINE, gold, QString(), QStringLiteral("Std"));
  Reg_WriteValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Big"), QByteArray(9000, '\x10').constData(),
                 9000, win::REG_BINARY);
  // A value that exists but holds no data. It must be saved as an empty "hex:", because "=-" would
  // delete it on restore.
  Reg_WriteValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Zero"), "", 0, win::REG_BINARY);

  struct Case {
    const char* what;
    win::HKEY root;
    QString key;
    QString name;
    QString entry;
  };
  // An entry describes how to get back to the present state. What is missing now is saved as a
  // deletion: "=-" for a value, "[-key]" for a key. For a value under the missing Software\X\Y the
  // entry names Software\X, the topmost missing key, whose removal takes Y with it. A leading
  // backslash in the key is dropped. The 9000 bytes stay on one line: 8999 times "10," and a last
  // "10" without a comma.
  const Case cases[] = {
      {"missing value", HKEY_CURRENT_USER, QStringLiteral("Software"), QStringLiteral("Foo"),
       QStringLiteral("[HKEY_CURRENT_USER\\Software]\r\n\"Foo\"=-\r\n\r\n")},
      {"value of a missing key", HKEY_CURRENT_USER, QStringLiteral("Software\\X\\Y"), QStringLiteral("Foo"),
       QStringLiteral("[-HKEY_CURRENT_USER\\Software\\X]\r\n\r\n")},
      {"dword 255", HKEY_LOCAL_MACHINE, gold, QStringLiteral("Count"),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n\"Count\"=dword:000000FF\r\n\r\n")},
      {"binary", HKEY_LOCAL_MACHINE, QStringLiteral("\\") + gold, QStringLiteral("Bin"),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n\"Bin\"=hex:01,AB,FF\r\n\r\n")},
      {"escaped name and text", HKEY_LOCAL_MACHINE, gold, QStringLiteral("a\\b"),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n\"a\\\\b\"=\"say \\\"hi\\\" in C:\\\\x\"\r\n\r\n")},
      {"default value missing", HKEY_LOCAL_MACHINE, gold + QStringLiteral("\\Empty"), QString(),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden\\Empty]\r\n@=-\r\n\r\n")},
      {"default value", HKEY_LOCAL_MACHINE, gold, QString(),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n@=\"Std\"\r\n\r\n")},
      {"binary of 9000 bytes", HKEY_LOCAL_MACHINE, gold, QStringLiteral("Big"),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n\"Big\"=hex:") +
           QStringLiteral("10,").repeated(8999) + QStringLiteral("10\r\n\r\n")},
      {"binary of 0 bytes", HKEY_LOCAL_MACHINE, gold, QStringLiteral("Zero"),
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Golden]\r\n\"Zero\"=hex:\r\n\r\n")},
  };
  for (const Case& c : cases) {
    // A new name per case keeps the file down to the header and one entry; in a shared file the
    // entries would pile up.
    const QString name = Backup_NewFileName(folder, QStringLiteral("T"));
    ASSERT_TRUE(Backup_RegistryValue(c.root, c.key, c.name, false, name)) << c.what;
    // Read without a flush: the first entry of a backup goes straight into the registry file.
    EXPECT_EQ(machine.readFile(name), regBytes(c.entry)) << c.what;
    // Stays at 1 through the nine cases instead of climbing to 9, so the count starts again with a
    // new backup file.
    EXPECT_EQ(PendingSavedValues, 1) << c.what;
  }
}

TEST_F(BackupWriter, GoldenFileOfAllFormsNewestFirst) {
  using namespace quib_REG;
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Count"), 255);
  Reg_BinaryBuffer[0] = 0x01;
  Reg_BinaryBuffer[1] = 0xAB;
  Reg_BinaryBuffer[2] = 0xFF;
  Reg_WriteBinary(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Bin"), 3);
  Reg_CreateKey(HKEY_LOCAL_MACHINE, gold + QStringLiteral("\\Empty"));
  Reg_WriteString(HKEY_LOCAL_MACHINE, gold, QStringLiteral("a\\b"), QStringLiteral("say \"hi\" in C:\\x"));
  // The length is passed explicitly because the data begins with a zero byte, where a string
  // function would stop.
  Reg_WriteValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("None"), "\x00\x01", 2, win::REG_NONE);
  Reg_WriteExpandString(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Exp"), QStringLiteral("%TEMP%"));
  const QByteArray multi = utf16z(QStringLiteral("a")) + utf16z(QStringLiteral("b")) + QByteArray(2, '\0');
  // Ten bytes: "a" and "b" take two each, their terminators two each, and the end of the list
  // another two.
  Reg_WriteValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Multi"), multi.constData(), 10, win::REG_MULTI_SZ);
  Reg_WriteQWord(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Q"), 1);
  Reg_WriteString(HKEY_LOCAL_MACHINE, gold, QString(), QStringLiteral("Std"));

  // The order of these saves is part of the expected result: this first one ends up at the bottom
  // of the file, the default value saved last at the top.
  EXPECT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), QStringLiteral("Foo"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Count"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Bin"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold + QStringLiteral("\\Empty"), QString(), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("a\\b"), false, file));
  // The key does not exist, yet recording its absence counts as one saved key.
  EXPECT_TRUE(Backup_RegistryKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Created"), file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("None"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Exp"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Multi"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QStringLiteral("Q"), true, file));
  EXPECT_TRUE(Backup_RegistryValue(HKEY_LOCAL_MACHINE, gold, QString(), true, file));
  // Ten values, including the one saved with false as its fourth argument; keys are counted apart
  // from values.
  EXPECT_EQ(PendingSavedValues, 10);
  EXPECT_EQ(PendingSavedKeys, 1);

  // A path on the host, joined at compile time, so it is opened with a plain QFile and does not
  // depend on the working directory.
  QFile golden(QStringLiteral(TRV_APPDATA_DIR "/../foundation/tests/golden/backup_entry_forms.reg"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(fileBytes(), golden.readAll());
}

TEST_F(BackupWriter, AnOldFileShorterThanTheHeaderIsKeptWholeBehindTheEntry) {
  // Fifty bytes cannot hold a header that could be cut off before the new entry goes in front. All
  // of them must therefore follow the entry unchanged.
  const QByteArray old(50, 'z');
  machine.writeFile(file, old);
  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software"), QStringLiteral("Foo"), true, file));
  EXPECT_EQ(fileBytes(), regBytes(QStringLiteral("[HKEY_CURRENT_USER\\Software]\r\n\"Foo\"=-\r\n\r\n")) + old);
}

TEST_F(BackupWriter, AnEmptyFileNameWritesNothingAndSucceeds) {
  // An empty name stands for "no backup wanted" and counts as success, so callers can go on with
  // their change.
  EXPECT_TRUE(Backup_AppendToRegFile(QStringLiteral("[x]\r\n"), QString()));
  // An unknown root key fails even though the file name is good.
  EXPECT_FALSE(Backup_RegistryValue(0x1234, QStringLiteral("x"), QStringLiteral("y"), true, file));
}

TEST_F(BackupWriter, ExistingKeyIsSavedThroughRegExport) {
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, QStringLiteral("Software\\K\\Sub"), QStringLiteral("v"), QStringLiteral("1"));
  // Puts an entry into the file first, so that the export has something to be placed in front of.
  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software"), QStringLiteral("Foo"), true, file));
  ASSERT_TRUE(Backup_RegistryKey(HKEY_CURRENT_USER, QStringLiteral("\\Software\\K"), file));
  // One call is one saved key, although the export below has a section for the subkey too.
  EXPECT_EQ(PendingSavedKeys, 1);
  // The exported tree sits in front of the older entry, and the export's own header is not carried
  // into the middle of the file.
  EXPECT_EQ(fileBytes(), regBytes(QStringLiteral(
                             "[HKEY_CURRENT_USER\\Software\\K]\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\K\\Sub]\r\n\"v\"=\"1\"\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software]\r\n\"Foo\"=-\r\n\r\n")));
  // The temporary export file is gone.
  EXPECT_FALSE(QFile::exists(machine.hostPath(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\tempreg.reg"))));
}

TEST_F(BackupWriter, CompanionFileAndCounters) {
  const qint64 created = stats::Stats_Get(QStringLiteral("Backups_Created"));
  // Cyrillic, a check mark and umlauts together fit no single Windows-125x code page, so the text
  // comes back whole only from a Unicode file. The byte order mark is checked below for the same
  // reason.
  const QString display = QStringLiteral("Привет ✓ Grüße");
  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), QStringLiteral("A"), true, file));
  // The value saved before this call is not lost: its count moves from the pending counter into
  // the companion, leaving the counter at 0 and SavedValues at 1.
  Backup_WriteInfo(file, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), display, true);
  EXPECT_EQ(PendingSavedValues, 0);
  EXPECT_TRUE(machine.readFile(ini()).startsWith("\xFF\xFE"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Modul")), QStringLiteral("SM"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Action")), QStringLiteral("SM_CHANGED"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Display")), display);
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("User")), Backup_UserName());
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("SavedValues")), QStringLiteral("1"));
  EXPECT_NE(iniValue(QStringLiteral("Backup"), QStringLiteral("DateTime")), QStringLiteral("<none>"));

  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), QStringLiteral("B"), true, file));
  ASSERT_TRUE(Backup_RegistryKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), file));
  // Adds the pending counts to the recorded ones: values 1 + 1 = 2, keys 0 + 1 = 1.
  Backup_UpdateInfo(file);
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("SavedValues")), QStringLiteral("2"));
  EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("SavedKeys")), QStringLiteral("1"));
  // Closing does not count the backup a second time; opening it already did.
  EXPECT_EQ(stats::Stats_Get(QStringLiteral("Backups_Created")), created + 1);
  EXPECT_EQ(stats::Stats_Get(QStringLiteral("Backups_SavedValues")), 2);
  EXPECT_EQ(stats::Stats_Get(QStringLiteral("Backups_SavedKeys")), 1);
}

TEST_F(BackupWriter, ABackupWithNothingSavedLeavesNoCompanionFile) {
  const qint64 created = stats::Stats_Get(QStringLiteral("Backups_Created"));
  Backup_WriteInfo(file, QStringLiteral("TW"), QString(), QString(), true);
  // Nothing saved yet: a process killed now leaves no companion naming an empty backup.
  EXPECT_FALSE(QFile::exists(machine.hostPath(ini())));
  Backup_UpdateInfo(file);
  EXPECT_FALSE(QFile::exists(machine.hostPath(ini())));
  // The statistic counts the opening, so it rises even though no companion came of it.
  EXPECT_EQ(stats::Stats_Get(QStringLiteral("Backups_Created")), created + 1);
}

// The companion comes after the backup's first content, and with it in one write.
TEST_F(BackupWriter, TheCompanionFileFollowsTheFirstContent) {
  machine.writeFile(QStringLiteral("C:\\prefs.js"), "user_pref(1);");
  // The registry case expects SavedValues 0: the companion appears with the first entry, while the
  // count of 1 stays pending until Backup_UpdateInfo. The lambdas capture by reference and so use
  // the file name assigned in the loop below.
  const struct {
    const char* what;
    std::function<void()> save;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"registry value", [&] { ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software"), QStringLiteral("A"), true, file)); },
       "Backup", "SavedValues", "0"},
      {"file copy", [&] { Backup_AddFile(file, QStringLiteral("C:\\prefs.js"), QStringLiteral("prefs")); },
       "Files", "prefs", "C:\\prefs.js"},
      {"absent file", [&] { Backup_AddAbsentFile(file, QStringLiteral("C:\\new.txt"), QStringLiteral("new")); },
       "AbsentFiles", "new", "C:\\new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file = Backup_NewFileName(folder, QStringLiteral("TW"));
    const QString companion = ini();
    // Modul, Action and Display are given here but must be held back until there is content to
    // write them with.
    Backup_WriteInfo(file, QStringLiteral("TW"), QStringLiteral("TW_CHANGED"), QStringLiteral("shown"), true);
    ASSERT_FALSE(QFile::exists(machine.hostPath(companion)));
    // An ASSERT inside the lambda returns from the lambda alone; the existence check that follows
    // is what ends the test after a failed save.
    c.save();
    ASSERT_TRUE(QFile::exists(machine.hostPath(companion)));
    EXPECT_TRUE(machine.readFile(companion).startsWith("\xFF\xFE"));
    EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Modul")), QStringLiteral("TW"));
    EXPECT_EQ(iniValue(QStringLiteral("Backup"), QStringLiteral("Display")), QStringLiteral("shown"));
    EXPECT_EQ(iniValue(QLatin1String(c.section), QLatin1String(c.key)), QString::fromUtf8(c.value));
    if (QLatin1String(c.section) == QLatin1String("Files")) {
      EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("FileCount")), QStringLiteral("1"));
    }
    Backup_UpdateInfo(file);
    EXPECT_TRUE(QFile::exists(machine.hostPath(companion)));
    // Holds for all three kinds of content, even for a backup that records nothing but the absence
    // of a file.
    EXPECT_FALSE(Backup_IsEmpty(file));
  }
}

// A companion that a writer killed before its first entry left (as earlier versions wrote them)
// is no backup: the backups page removes it and lists the others.
TEST_F(BackupWriter, TheBackupsPageRemovesACompanionWithNothingBehindIt) {
  // No registry file of this name is made, so the companion below has nothing behind it.
  const QString base = folder + QStringLiteral("\\SM_2020_01_01_00_00_00_000");
  machine.writeFile(base + QStringLiteral(".ini"),
                    testkit::utf16WithBom(QStringLiteral("[Backup]\r\nModul=SM\r\nSavedKeys=0\r\nSavedValues=0\r\n")));
  // A real backup in the same folder, to show that the clean-up tells the two apart.
  Backup_WriteInfo(file, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QString(), true);
  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software"), QStringLiteral("A"), true, file));
  Backup_UpdateInfo(file);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).FullPath_regfile, file);
  EXPECT_FALSE(QFile::exists(machine.hostPath(base + QStringLiteral(".ini"))));
  EXPECT_TRUE(QFile::exists(machine.hostPath(ini())));
}

// A writer killed between a backup's first entry and its companion left a registry file that
// no companion names: the backups page lists it as the backup it is, named by its module and
// date, and it restores and deletes like any other. A registry file of another name is no
// backup and stays unlisted.
TEST_F(BackupWriter, ARegistryFileWhoseCompanionWasNeverWrittenIsListed) {
  const QString key = QStringLiteral("Software\\Orphan");
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key, QStringLiteral("v"), QStringLiteral("old"));
  // The time parts differ from one another, so swapped fields would show: 04:05:06.789 becomes
  // _04_05_06_789 in the name.
  const QDateTime made = QDateTime(QDate::currentDate().addDays(-2), QTime(4, 5, 6, 789));
  const QString orphan = folder + QStringLiteral("\\RC_") + made.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz")) +
                         QStringLiteral(".reg");
  machine.writeFile(orphan, regBytes(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Orphan]\r\n\"v\"=\"old\"\r\n\r\n")));
  // Has a valid header, so it is the name, not the content, that keeps it off the list.
  machine.writeFile(folder + QStringLiteral("\\notes.reg"), regBytes(QString()));
  // The live value now differs from the saved one; without this the restore below would have
  // nothing to prove.
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key, QStringLiteral("v"), QStringLiteral("new"));

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  const TTreeData_Backup& row = store.Row(0);
  EXPECT_EQ(row.FullPath_regfile, orphan);
  EXPECT_EQ(row.Modul, QStringLiteral("RC"));
  // Compared down to the second; the milliseconds of the name are left out.
  EXPECT_EQ(row.DateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  // Reading the list also made the companion that was missing.
  EXPECT_TRUE(QFile::exists(machine.hostPath(row.FullPath_Inifile)));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, key, QStringLiteral("v")), QStringLiteral("old"));
  // Restoring does not use the backup up: it is listed again and can then be deleted.
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  store.Delete_Selected_Backups();
  EXPECT_FALSE(QFile::exists(machine.hostPath(orphan)));
  EXPECT_TRUE(QFile::exists(machine.hostPath(folder + QStringLiteral("\\notes.reg"))));
}

TEST_F(BackupWriter, WriteInfoThrowsWhenTheCompanionFileCannotBeMade) {
  // Throws at opening, although nothing is saved yet and the companion would otherwise be held
  // back. The caller thus learns of a bad folder before it changes anything.
  EXPECT_THROW(Backup_WriteInfo(QStringLiteral("Q:\\nowhere\\x.reg"), QStringLiteral("SM"), QString(),
                                QString(), true),
               BackupError);
}

TEST_F(BackupWriter, AddFileCopiesAndRecordsIt) {
  machine.writeFile(QStringLiteral("C:\\prefs.js"), "user_pref(1);");
  Backup_WriteInfo(file, QStringLiteral("TW"), QString(), QString(), true);
  EXPECT_TRUE(Backup_AddFile(file, QStringLiteral("C:\\prefs.js"), QStringLiteral("firefoxprefs")));
  EXPECT_FALSE(Backup_AddFile(file, QStringLiteral("C:\\missing.js"), QStringLiteral("firefoxuser")));
  // The name given for a file becomes the extension of its copy, so one with path parts is
  // refused.
  EXPECT_FALSE(Backup_AddFile(file, QStringLiteral("C:\\prefs.js"), QStringLiteral("..\\..\\evil")));
  // A missing file is recorded as absent instead; an existing one is not.
  EXPECT_TRUE(Backup_AddFileState(file, QStringLiteral("C:\\missing.js"), QStringLiteral("firefoxuser")));
  EXPECT_FALSE(Backup_AddAbsentFile(file, QStringLiteral("C:\\prefs.js"), QStringLiteral("other")));
  const QString copy = file.left(file.size() - 4) + QStringLiteral(".firefoxprefs");
  EXPECT_EQ(machine.readFile(copy), QByteArray("user_pref(1);"));
  // One copy was made. The missing file, the refused name and the recorded absence do not add to
  // the count.
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("FileCount")), QStringLiteral("1"));
  EXPECT_EQ(iniValue(QStringLiteral("Files"), QStringLiteral("firefoxprefs")), QStringLiteral("C:\\prefs.js"));
  // A backup of files only survives its closing.
  Backup_UpdateInfo(file);
  // The companion stays although no registry value or key was saved: a copied file is content
  // enough.
  EXPECT_TRUE(QFile::exists(machine.hostPath(ini())));
}

TEST_F(BackupWriter, WriteAfterBackupSavesTheOldStateFirst) {
  const QString key = QStringLiteral("Software\\W");
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("d"), 1);
  // unchanged: no entry
  EXPECT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("d"), 1), BackedChange::Unchanged);
  // An unchanged value leaves no trace, not even an empty registry file.
  EXPECT_FALSE(QFile::exists(machine.hostPath(file)));
  EXPECT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("d"), 2), BackedChange::Changed);
  EXPECT_EQ(Backup_SetString(file, HKEY_CURRENT_USER, key, QStringLiteral("s"), QStringLiteral("new")),
            BackedChange::Changed);
  // The buffer is the source of the new data; the 1 in the next call is its length.
  quib_REG::Reg_BinaryBuffer[0] = 7;
  EXPECT_EQ(Backup_SetBinary(file, HKEY_CURRENT_USER, key, QStringLiteral("b"), 1), BackedChange::Changed);
  EXPECT_EQ(Backup_DeleteValue(file, HKEY_CURRENT_USER, key, QStringLiteral("d")), BackedChange::Changed);
  // The value is already gone, so this adds no entry, and four are expected below.
  EXPECT_EQ(Backup_DeleteValue(file, HKEY_CURRENT_USER, key, QStringLiteral("d")), BackedChange::Unchanged);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, key, QStringLiteral("d")));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, key, QStringLiteral("s")), QStringLiteral("new"));
  // Shows why the newest entry comes first. An import works from top to bottom, so d is set to 2,
  // b and s are removed, and the last line puts d back to 1, its value before the first change.
  EXPECT_EQ(fileBytes(), regBytes(QStringLiteral(
                             "[HKEY_CURRENT_USER\\Software\\W]\r\n\"d\"=dword:00000002\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\W]\r\n\"b\"=-\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\W]\r\n\"s\"=-\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\W]\r\n\"d\"=dword:00000001\r\n\r\n")));
  EXPECT_EQ(Backup_DeleteKey(file, HKEY_CURRENT_USER, key), BackedChange::Changed);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CURRENT_USER, key));
}

TEST_F(BackupWriter, NothingChangesWhenTheBackupCannotBeWritten) {
  const QString key = QStringLiteral("Software\\W");
  const QString bad = QStringLiteral("Q:\\nowhere\\x.reg");
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("d"), 1);
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key, QStringLiteral("s"), QStringLiteral("old"));
  // The save comes before the write, and a failed save stops the write. The result must be
  // NotSaved and not Unchanged, or a caller could not tell an error from a value that needed no
  // change.
  EXPECT_EQ(Backup_SetDWord(bad, HKEY_CURRENT_USER, key, QStringLiteral("d"), 2), BackedChange::NotSaved);
  EXPECT_EQ(Backup_SetString(bad, HKEY_CURRENT_USER, key, QStringLiteral("s"), QStringLiteral("new")),
            BackedChange::NotSaved);
  quib_REG::Reg_BinaryBuffer[0] = 7;
  EXPECT_EQ(Backup_SetBinary(bad, HKEY_CURRENT_USER, key, QStringLiteral("b"), 1), BackedChange::NotSaved);
  EXPECT_EQ(Backup_DeleteValue(bad, HKEY_CURRENT_USER, key, QStringLiteral("s")), BackedChange::NotSaved);
  EXPECT_EQ(Backup_DeleteKey(bad, HKEY_CURRENT_USER, key), BackedChange::NotSaved);
  // The old values are still there, and b was not created.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CURRENT_USER, key, QStringLiteral("d")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, key, QStringLiteral("s")), QStringLiteral("old"));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, key, QStringLiteral("b")));
  // Five failed saves leave the counter at 0; an entry counts when it has been written.
  EXPECT_EQ(PendingSavedValues, 0);
}

TEST_F(BackupWriter, ALongBackupIsCompletedNewestFirst) {
  const QString key = QStringLiteral("Software\\Long");
  QString expected;
  for (int i = 0; i < 1500; ++i) {
    const QString name = QStringLiteral("v%1").arg(i);
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, name, DWORD(i));
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, key, name, true, file));
    // The number is eight upper-case hex digits, as in the program's entries: i = 255 gives
    // 000000FF. toUpper applies to the digits alone, so the name v255 keeps its small letter.
    expected.prepend(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Long]\r\n\"%1\"=dword:%2\r\n\r\n")
                         .arg(name, QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper()));
  }
  Backup_WriteInfo(file, QStringLiteral("SM"), QString(), QString(), true);
  Backup_UpdateInfo(file);
  // Looked at before fileBytes, which flushes by itself and would hide a journal left behind by
  // Backup_UpdateInfo.
  EXPECT_FALSE(QFile::exists(machine.hostPath(Backup_JournalName(file))));
  EXPECT_EQ(fileBytes(), regBytes(expected));
}

TEST_F(BackupWriter, NothingIsCollectedForARegistryFileThatCannotTakeIt) {
  ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\X"), QStringLiteral("A"), true, file));
  // A folder stands where the registry file was: collected entries could never be folded in.
  const QString host = machine.hostPath(file);
  ASSERT_TRUE(QFile::remove(host));
  ASSERT_TRUE(QDir().mkpath(host));
  // The save must be refused here. Reporting success for an entry that cannot reach the registry
  // file would let the caller change a value with no way back.
  EXPECT_FALSE(Backup_RegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\X"), QStringLiteral("B"), true, file));
  EXPECT_FALSE(QFile::exists(machine.hostPath(Backup_JournalName(file))));
  QDir(host).removeRecursively();
}

// Entries after the first are collected beside the registry file; these cases make sure
// that whatever happens to the process, the backup restores the state before its first change.
class LongBackup : public BackupWriter {
protected:
  const QString key = QStringLiteral("Software\\Long");
  // The path on the host, for use with QFile; Backup_JournalName itself gives the path as the test
  // machine sees it.
  QString journal() const { return machine.hostPath(Backup_JournalName(file)); }
  // Builds the expected entry by hand: entry(10, 255) gives the section line, then
  // "v10"=dword:000000FF and an empty line.
  QString entry(int i, DWORD v) const {
    return QStringLiteral("[HKEY_CURRENT_USER\\Software\\Long]\r\n\"v%1\"=dword:%2\r\n\r\n")
        .arg(i)
        .arg(QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper());
  }
  QString dumpKey() const {
    QString text;
    // exportKey returns 0 on success. A missing key gives a text of its own, so it cannot be
    // mistaken for a key with an empty export.
    return platform::RegFile::exportKey(HKEY_CURRENT_USER, key, win::KEY_WOW64_64KEY, &text) == 0
               ? text
               : QStringLiteral("<missing>");
  }
};

TEST_F(LongBackup, ACrashWhileCollectingStillRestoresTheFirstState) {
  for (int i = 0; i < 400; ++i)
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), DWORD(i));
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, key + QStringLiteral("\\Sub"), QStringLiteral("s"), QStringLiteral("old"));
  // The state the restore has to reach, taken before the first change.
  const QString before = dumpKey();

  Backup_WriteInfo(file, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QString(), true);
  // Saved while the file is small, changed, and saved again once entries are collected.
  ASSERT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("v0"), 1000), BackedChange::Changed);
  ASSERT_EQ(Backup_SetString(file, HKEY_CURRENT_USER, key + QStringLiteral("\\Sub"), QStringLiteral("s"), QStringLiteral("mid")),
            BackedChange::Changed);
  for (int i = 1; i < 400; ++i)
    ASSERT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), DWORD(i + 5000)),
              BackedChange::Changed);
  // Makes sure that entries really are being collected by now; otherwise the steps below would not
  // test the journal.
  ASSERT_TRUE(QFile::exists(journal()));
  // v0 is saved a second time, now as 1000, while its first entry with 0 is older. A restore has
  // to apply 1000 first and 0 after it.
  ASSERT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("v0"), 2000), BackedChange::Changed);
  ASSERT_EQ(Backup_SetDWord(file, HKEY_CURRENT_USER, key, QStringLiteral("created"), 7), BackedChange::Changed);
  // Saves the subkey with s as "mid". The older entry with "old" must still win, since it is
  // applied later.
  ASSERT_EQ(Backup_DeleteKey(file, HKEY_CURRENT_USER, key + QStringLiteral("\\Sub")), BackedChange::Changed);
  ASSERT_NE(dumpKey(), before);
  // No Backup_UpdateInfo: the process is gone. The store completes the backup and restores it.
  TBackups store;
  // Reading the list folds the journal into the registry file, as the missing journal shows two
  // lines on.
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_FALSE(QFile::exists(journal()));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  // Equal texts mean that v0 is 0 again, "created" is gone and the deleted subkey is back with
  // "old".
  EXPECT_EQ(dumpKey(), before);
}

TEST_F(LongBackup, ABackupNeverClosedIsCompletedByTheNextOne) {
  QString expected;
  for (int i = 0; i < 400; ++i) {
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), DWORD(i));
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), true, file));
    expected.prepend(entry(i, DWORD(i)));
  }
  ASSERT_TRUE(QFile::exists(journal()));
  // Asking for a new name completes what is left over in the folder, even from a backup of another
  // module.
  const QString next = Backup_NewFileName(folder, QStringLiteral("TW"));
  EXPECT_NE(next, file);
  // Has to come before fileBytes: its flush would fold the journal and make this check pass in any
  // case.
  EXPECT_FALSE(QFile::exists(journal()));
  EXPECT_EQ(fileBytes(), regBytes(expected));
}

TEST_F(LongBackup, ATornLastRecordAndAMissingRegistryFile) {
  QString expected;
  for (int i = 0; i < 300; ++i) {
    quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), DWORD(i));
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), true, file));
    expected.prepend(entry(i, DWORD(i)));
  }
  ASSERT_TRUE(QFile::exists(journal()));
  // A crash in the middle of a record: its length promises more than is there.
  {
    // The inner block closes the file at its end, so the torn record is on disk before the flush
    // reads it.
    QFile j(journal());
    ASSERT_TRUE(j.open(QIODevice::Append));
    // The explicit size 4 is needed because the first byte is zero. Read as little-endian the
    // bytes promise 4096, but 16 follow: eight characters of two bytes.
    j.write(QByteArray("\x00\x10\x00\x00", 4) + platform::RegFile::toUtf16(QStringLiteral("[HKEY_CU")));
  }
  // The torn record is dropped without failing the flush, and the 300 whole entries before it are
  // kept.
  ASSERT_TRUE(Backup_Flush(file));
  EXPECT_EQ(fileBytes(), regBytes(expected));

  // Collected entries whose registry file is gone still become a registry file of their own.
  const QString second = Backup_NewFileName(folder, QStringLiteral("SM"));
  // Gathers the entries saved from the moment the journal exists. Earlier ones went straight into
  // the registry file and go with it when it is removed below.
  QString tail;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(Backup_RegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("v%1").arg(i), true, second));
    if (QFile::exists(machine.hostPath(Backup_JournalName(second))))
      tail.prepend(entry(i, DWORD(i)));
  }
  ASSERT_FALSE(tail.isEmpty());
  ASSERT_TRUE(QFile::remove(machine.hostPath(second)));
  ASSERT_TRUE(Backup_Flush(second));
  // The rebuilt file has a header of its own, followed by the collected entries in the usual
  // order.
  EXPECT_EQ(machine.readFile(second), regBytes(tail));
}

TEST_F(LongBackup, AFoldingStoreAndAWriterAtOnceLoseNothing) {
  // The store (another thread here, another process in life) folds the collected entries
  // while the writer keeps adding: every entry ends up in the file once, newest first.
  constexpr int kEntries = 600;
  // Shared by both threads, hence atomic: a plain bool read in one thread and written in the other
  // would be a data race.
  std::atomic<bool> done{false};
  // This local name hides the fixture's folder path inside the test.
  QThread* folder = QThread::create([&] {
    while (!done.load())
      Backup_Flush(file);
  });
  folder->start();
  QString expected;
  for (int i = 0; i < kEntries; ++i) {
    const QString e = entry(i, DWORD(i));
    // Called directly, without reading the registry, so the two threads meet at the backup's files
    // alone.
    ASSERT_TRUE(Backup_AppendToRegFile(e, file));
    expected.prepend(e);
  }
  done = true;
  // The thread must have ended before it is deleted; Qt does not allow a running QThread to be
  // destroyed.
  folder->wait();
  delete folder;
  // Entries added after the thread's last round may still be collected, so one more flush is
  // needed.
  ASSERT_TRUE(Backup_Flush(file));
  EXPECT_EQ(fileBytes(), regBytes(expected));
}

TEST(BackupUserName, Rule) {
  struct Case {
    const char* account;
    const char* recorded;
  };
  // Names that are empty or begin with a digit, an underscore or a non-ASCII letter are recorded
  // as "Default". Length counts too: "Al" with two letters is replaced, "bob" with three is kept.
  const Case cases[] = {{"Al", "Default"}, {"", "Default"}, {"1user", "Default"},
                        {"_x_y", "Default"}, {"Ärger", "Default"}, {"bob", "bob"},
                        {"Administrator", "Administrator"}};
  for (const Case& c : cases)
    EXPECT_EQ(Backup_UserNameRule(QString::fromUtf8(c.account)), QString::fromUtf8(c.recorded)) << c.account;
}
