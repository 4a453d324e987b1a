/*
 * Checks how option lists, filters, category switches and the proxy password are stored and read
 * back. Each fixture test gets its own simulated machine, and files are addressed by bare name
 * through DataFile. The tests mostly put raw bytes or registry values in place, call the load
 * function and compare, or save and inspect the stored bytes before loading again. Several reuse
 * one file or registry key from step to step, so their statements depend on the order in which
 * they stand.
 */
#include "foundation/nogui_OptionsLists.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace OptionsLists;

namespace {

// Display word for unlimited depth, handed to the parser by the caller. FormatEmptyFolderLine gets
// only the depth text, so it must turn this word back into 0 or 100 without being told what it is.
const QString kUnlimited = QStringLiteral("unendlich");

class OptionsListsTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // googletest calls this after the fixture and its machine are constructed and before the test
  // body, so the data folder is prepared before the first write.
  void SetUp() override {
    quib_apptools2::Detect();
    EnsureDataFolder();
  }
  void write(const QString& name, const QByteArray& bytes) { machine.writeFile(DataFile(name), bytes); }
  QByteArray read(const QString& name) { return machine.readFile(DataFile(name)); }
};

} // namespace

TEST_F(OptionsListsTest, ReadsEveryEncodingByItsMark) {
  struct Case {
    QByteArray bytes;
    ListEncoding enc;
  };
  // The accented letter is one byte in ANSI, two in UTF-8 and a 16-bit unit in UTF-16. Literals
  // are split after the mark because a hex escape would otherwise swallow the following C as
  // another digit. The UTF-16 text contains zero bytes, so its length comes from sizeof, less the
  // terminator. Only the first case ends in a line break, yet each must give two lines.
  const Case cases[] = {
      {QByteArray("C:\\Caf\xE9\r\nD:\\x\r\n"), ListEncoding::Ansi},
      {QByteArray("\xEF\xBB\xBF" "C:\\Caf\xC3\xA9\r\nD:\\x"), ListEncoding::Utf8},
      {QByteArray("\xFF\xFE" "C\0:\0\\\0C\0a\0f\0\xE9\0\r\0\n\0D\0:\0\\\0x\0",
                  sizeof("\xFF\xFE" "C\0:\0\\\0C\0a\0f\0\xE9\0\r\0\n\0D\0:\0\\\0x\0") - 1),
       ListEncoding::Utf16LE},
  };
  for (const Case& c : cases) {
    write(QStringLiteral("l.txt"), c.bytes);
    QStringList lines;
    // Starts with a value no case expects, so a reader that leaves the encoding unset fails the
    // comparison.
    ListEncoding enc = ListEncoding::Utf16BE;
    ASSERT_TRUE(ReadTextList(DataFile(QStringLiteral("l.txt")), &lines, &enc));
    EXPECT_EQ(enc, c.enc);
    EXPECT_EQ(lines, QStringList({QStringLiteral("C:\\Café"), QStringLiteral("D:\\x")}));
  }
  // Prefilled to show that a failed read also empties the caller's list.
  QStringList lines{QStringLiteral("old")};
  EXPECT_FALSE(ReadTextList(DataFile(QStringLiteral("missing.txt")), &lines));
  EXPECT_TRUE(lines.isEmpty());
}

TEST_F(OptionsListsTest, WritesAnsiWhileItFitsAndUnicodeOtherwise) {
  const QString file = DataFile(QStringLiteral("DC-Files2.txt"));
  ASSERT_TRUE(WriteTextList(file, {QStringLiteral("C:\\Café\\a.txt")}));
  EXPECT_EQ(read(QStringLiteral("DC-Files2.txt")), QByteArray("C:\\Caf\xE9\\a.txt\r\n"));
  // A path outside the code page must survive the round trip.
  const QStringList wide{QStringLiteral("C:\\Users\\Дмитрий\\a.txt"), QStringLiteral("C:\\東京")};
  // Cyrillic and Japanese together don't fit the ANSI code page, so the writer switches to UTF-8
  // with a mark, which the reader then recognises.
  ASSERT_TRUE(WriteTextList(file, wide));
  EXPECT_TRUE(read(QStringLiteral("DC-Files2.txt")).startsWith("\xEF\xBB\xBF"));
  QStringList back;
  ASSERT_TRUE(ReadTextList(file, &back));
  EXPECT_EQ(back, wide);
  // Asking for UTF-16 keeps it.
  ASSERT_TRUE(WriteTextList(file, {QStringLiteral("a")}, ListEncoding::Utf16LE));
  // The explicit length keeps the zero bytes: two for the mark plus three 16-bit units for the
  // letter, CR and LF make 8.
  EXPECT_EQ(read(QStringLiteral("DC-Files2.txt")), QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8));
}

TEST_F(OptionsListsTest, EmptyFolderLinesParseAndFormatAsStored) {
  struct Case {
    const char* line;
    bool parsed;
    const char* path;
    const char* depth;  // null: unlimited
    bool ticked;
    const char* savedBack;
  };
  // The number after the last star holds depth and tick together: 100 is added when ticked, and a
  // remainder of 0 means unlimited. So 105 is ticked with depth 5, 5 is unticked with depth 5, and
  // 0 is unticked and unlimited. A missing or non-numeric number counts as 100. The path ends at
  // the first star, so the x in the two-star line is lost. An unknown variable or an empty path
  // rejects the line.
  const Case cases[] = {
      {"C:\\A*105", true, "C:\\A", "5", true, "C:\\A*105"},
      {"C:\\A*5", true, "C:\\A", "5", false, "C:\\A*5"},
      {"C:\\A*100", true, "C:\\A", nullptr, true, "C:\\A*100"},
      {"C:\\A*0", true, "C:\\A", nullptr, false, "C:\\A*0"},
      {"C:\\A", true, "C:\\A", nullptr, true, "C:\\A*100"},
      {"C:\\A*abc", true, "C:\\A", nullptr, true, "C:\\A*100"},
      {"C:\\A*x*103", true, "C:\\A", "3", true, "C:\\A*103"},
      {"%NO_SUCH_VARIABLE_X%\\A*100", false, "", nullptr, false, ""},
      {"*100", false, "", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    EmptyFolderEntry e;
    const bool parsed = ParseEmptyFolderLine(QLatin1String(c.line), kUnlimited, &e);
    EXPECT_EQ(parsed, c.parsed) << c.line;
    if (!parsed)
      continue;
    EXPECT_EQ(e.path, QLatin1String(c.path)) << c.line;
    EXPECT_EQ(e.depthText, c.depth ? QLatin1String(c.depth) : kUnlimited) << c.line;
    EXPECT_EQ(e.ticked, c.ticked) << c.line;
    // Formatting normalises: a line stored without a number comes back with 100 appended.
    EXPECT_EQ(FormatEmptyFolderLine(e.path, e.depthText, e.ticked), QLatin1String(c.savedBack)) << c.line;
  }
}

TEST_F(OptionsListsTest, EmptyFolderListFallsBackToDefaultAndDropsExactDuplicates) {
  // The user's own list doesn't exist yet, so the default file is the one loaded.
  write(QStringLiteral("DC-EmptyFolders_default.txt"), "C:\\Default*100\r\n");
  QList<EmptyFolderEntry> list = LoadEmptyFolders(kUnlimited);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.at(0).path, QStringLiteral("C:\\Default"));
  // Duplicates are judged by path alone and the first wins: the second line is dropped although
  // its depth differs. The third stays because this comparison is case-sensitive. The default
  // entry no longer appears once the user's file exists.
  write(QStringLiteral("DC-EmptyFolders.txt"), "C:\\A*100\r\nC:\\A*5\r\nc:\\a*100\r\n");
  list = LoadEmptyFolders(kUnlimited);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.at(0).path, QStringLiteral("C:\\A"));
  EXPECT_TRUE(list.at(0).ticked);
  EXPECT_EQ(list.at(1).path, QStringLiteral("c:\\a"));
}

TEST_F(OptionsListsTest, ExceptionListsSkipBlanksAndCaseDuplicates) {
  QStringList list;
  EXPECT_TRUE(Add_To_Ausnahmen(QStringLiteral("C:\\a.txt"), list));
  // Unlike the empty-folder list, this one ignores case and surrounding spaces when looking for a
  // duplicate.
  EXPECT_FALSE(Add_To_Ausnahmen(QStringLiteral(" c:\\A.TXT "), list));
  EXPECT_FALSE(Add_To_Ausnahmen(QStringLiteral("   "), list));
  EXPECT_EQ(list.size(), 1);
  write(QStringLiteral("DC-Files2.txt"), "a\r\nA\r\n\r\nb\r\n");
  // Both lists start filled to show that loading replaces their content; the folder file is
  // absent, so that list ends up empty.
  QStringList files{QStringLiteral("x")}, folders{QStringLiteral("y")};
  Load_AusnahmeListen_FromFiles(DataFile(QStringLiteral("DC-Files2.txt")), DataFile(QStringLiteral("DC-Folders2.txt")),
                                files, folders);
  EXPECT_EQ(files, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_TRUE(folders.isEmpty());
}

TEST_F(OptionsListsTest, RegistryCleanerExceptionsInGroupsOfFour) {
  const QString file = DataFile(QStringLiteral("rc_exceptions.txt"));
  // Each entry takes four lines, starting with 1 for a key or 0 for a value. The first row's empty
  // value must still get its blank line, or the following groups would shift by one.
  const QList<RcException> rows{{true, QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("Software\\A"), QString()},
                                {false, QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("Software\\B"), QStringLiteral("v")}};
  ASSERT_TRUE(Save_RcExceptions(file, rows));
  EXPECT_EQ(read(QStringLiteral("rc_exceptions.txt")),
            QByteArray("1\r\nHKEY_CURRENT_USER\r\nSoftware\\A\r\n\r\n0\r\nHKEY_LOCAL_MACHINE\r\nSoftware\\B\r\nv\r\n"));
  const QList<RcException> back = Load_RcExceptions(file);
  ASSERT_EQ(back.size(), 2);
  EXPECT_TRUE(back.at(0).isKey);
  EXPECT_EQ(back.at(1).value, QStringLiteral("v"));
  // A trailing incomplete group is ignored; an empty list leaves no file.
  write(QStringLiteral("rc_exceptions.txt"), "1\r\nHKCU\r\nA\r\n\r\n0\r\nHKLM\r\n");
  // Six lines make one full group and two leftovers, hence one entry.
  EXPECT_EQ(Load_RcExceptions(file).size(), 1);
  ASSERT_TRUE(Save_RcExceptions(file, {}));
  EXPECT_FALSE(machine.readFile(file).size());
}

TEST_F(OptionsListsTest, OwnFiltersRoundTripAndMergeByName) {
  const QString file = DataFile(QStringLiteral("DC_OwnFilters.ini"));
  QList<OwnFilter> list = OwnFilters_Defaults();
  ASSERT_EQ(list.size(), 4);
  OwnFilter mine;
  mine.display = QStringLiteral("Meine Müll-Dateien");
  mine.allHDDs = false;
  mine.dir = QStringLiteral("D:\\Daten\\");
  mine.filters = {QStringLiteral("*.log"), QStringLiteral("*.dmp")};
  mine.checked = true;
  list.append(mine);
  list[0].filters = {QStringLiteral("*.tmp")};
  ASSERT_TRUE(OwnFilters_SaveToFile(file, list));

  // Loading merges into the list passed in, so it starts from the defaults again; matching names
  // are updated in place and new ones go to the end.
  QList<OwnFilter> loaded = OwnFilters_Defaults();
  int changed = -1, added = -1;
  ASSERT_TRUE(OwnFilters_LoadFromFile(file, loaded, &changed, &added));
  // Counts entries matched by name, not real differences: only the first default was edited, yet
  // all four are counted.
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(added, 1);
  ASSERT_EQ(loaded.size(), 5);
  EXPECT_EQ(loaded.at(0).filters, QStringList({QStringLiteral("*.tmp")}));
  EXPECT_TRUE(loaded.at(0).useTranslation);
  EXPECT_EQ(loaded.at(4).display, mine.display);
  EXPECT_EQ(loaded.at(4).dir, mine.dir);
  EXPECT_TRUE(loaded.at(4).checked);
  // The lookup ignores case for the umlaut as well, not just for ASCII letters.
  EXPECT_EQ(OwnFilters_Find(loaded, QStringLiteral("MEINE MÜLL-DATEIEN")), 4);
  // No filters: no file.
  EXPECT_FALSE(OwnFilters_SaveToFile(file, {}));
  // Loading fails although this file was saved above, so saving an empty list must have removed
  // it.
  EXPECT_FALSE(OwnFilters_LoadFromFile(file, loaded, &changed, &added));
}

TEST_F(OptionsListsTest, CategoriesFollowTheirSwitches) {
  const QString key = global::OptionsKey + QStringLiteral("\\dc-types");
  write(QStringLiteral("dc.ini"),
        "[ThisINI]\r\nMinVersion=10\r\n[Temp]\r\nID=5\r\nTranslate=1\r\n[Papierkorb]\r\nID=997\r\n"
        "[Hidden]\r\nID=7\r\nVisibleInOptions=0\r\n[NoId]\r\nID=-1\r\n");
  // Of five sections three become categories: the version section isn't one, and an ID of -1 is
  // skipped. A hidden category is still listed, only marked as not visible.
  QList<DcCategory> cats = Load_DcCategories(DataFile(QStringLiteral("dc.ini")), win::HKEY_LOCAL_MACHINE, key);
  ASSERT_EQ(cats.size(), 3);
  EXPECT_TRUE(cats.at(0).checked);
  EXPECT_TRUE(cats.at(0).useTranslation);
  EXPECT_FALSE(cats.at(1).checked);  // 997 starts off
  EXPECT_FALSE(cats.at(2).visible);
  // Both switches are set against their defaults, so the reload can match only if the registry
  // values override them.
  cats[0].checked = false;
  cats[1].checked = true;
  Save_DcCategorySwitches(cats, win::HKEY_LOCAL_MACHINE, key);
  cats = Load_DcCategories(DataFile(QStringLiteral("dc.ini")), win::HKEY_LOCAL_MACHINE, key);
  EXPECT_FALSE(cats.at(0).checked);
  EXPECT_TRUE(cats.at(1).checked);
  // A stored 2 keeps the default.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("5"), 2);
  EXPECT_TRUE(Load_DcCategories(DataFile(QStringLiteral("dc.ini")), win::HKEY_LOCAL_MACHINE, key).at(0).checked);
  // Without the version mark the file is refused.
  write(QStringLiteral("dc.ini"), "[Temp]\r\nID=5\r\n");
  // Starts as true so that the false expected below must come from the loader; an empty result
  // alone wouldn't tell a refused file from one without categories.
  bool valid = true;
  EXPECT_TRUE(Load_DcCategories(DataFile(QStringLiteral("dc.ini")), win::HKEY_LOCAL_MACHINE, key, &valid).isEmpty());
  EXPECT_FALSE(valid);
}

TEST_F(OptionsListsTest, ProxyPasswordIsNeverStoredInTheClear) {
  ASSERT_TRUE(Proxy_WritePassword(QStringLiteral("geheim123")));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Passwort"),
                                      size, type));
  EXPECT_EQ(type, win::REG_BINARY);
  // Reopening comes before the search in the hive text, and the password must still be readable
  // afterwards.
  machine.reopen();
  EXPECT_FALSE(machine.hiveText(QStringLiteral("system.reg")).contains("geheim123"));
  EXPECT_EQ(Proxy_ReadPassword(), QStringLiteral("geheim123"));
  // An earlier release's clear-text value is still read.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Passwort"),
                            QStringLiteral("alt"));
  EXPECT_EQ(Proxy_ReadPassword(), QStringLiteral("alt"));
}
