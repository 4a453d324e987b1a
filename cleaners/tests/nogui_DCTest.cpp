/*
 * Runs the drive cleaner's search and deletion against a machine made for each test and compares
 * the result rows, counters and files with what the rules demand. A test usually creates files
 * under Windows paths, loads category text into the types tree and searches, which fills the
 * results tree. DeleteFiles then marks the rows it took and MoveDeletedNodes carries them to the
 * deleted tree, so the calls have to come in that order. Options on the cleaner are set before the
 * search or deletion that reads them. Other tests cover the folded path keys, the exception lists,
 * the user's own filters and the readers' handling of garbage.
 */
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/drive/nogui_DC_OwnFilters.h"
#include "cleaners/tests/DriveCleanerTestKit.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/FolderWalk.h"
#include "platform/ListingRun.h"
#include "platform/Trash.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/tests/HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <random>
#include <unistd.h>
#include <utime.h>
#include "trv_appdata_dir.h"

using namespace Qt::StringLiterals;
using dctest::DriveCleanerTest;
using testhelpers::HeldFile;

namespace {

// Ends in a backslash, so that the tests can append a file name or a sub-folder directly.
const QString kTemp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
// Category 5 takes every file, goes into sub-folders and removes those it has emptied. The
// deletion tests rely on that last switch.
const QString kTempCategory = u"[Temp]\nID=5\nDir1=%TEMPDIR_USER%\nFilter1=*.*\nRecurse1=1\nRemoveEmptySubDirs1=1\n"_s;

// Takes the top-level rows in loading order. at() throws on an index past the end, so a missing
// category fails the test instead of reading beyond the list.
const TTreeData_DC_Type* typeAt(TVirtualTreeModel& t, int i) {
  return t.RootNode()->children.at(size_t(i))->Data<TTreeData_DC_Type>();
}

// ---- dc.ini ------------------------------------------------------------------------------------

struct IniCase {
  // One text with what loading it must give. The raw cases test the version mark and so hand their
  // text over as it stands; pairsOfFirst is looked at only when a category was loaded.
  const char* name;
  const char* text;
  bool raw;
  int categories;
  bool valid;
  int pairsOfFirst;
};

class DcIniTest : public DriveCleanerTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(DcIniTest, Loads) {
  const IniCase& c = GetParam();
  EXPECT_EQ(loadIni(QString::fromUtf8(c.text), c.raw), c.categories);
  EXPECT_EQ(dc.IniValid, c.valid);
  if (c.categories > 0) {
    const TTreeData_DC_Type* t = typeAt(types, 0);
    // The four lists run side by side: entry p of each belongs to the same DirN and FilterN pair.
    // Code that walks them by one index needs them equally long, even where an ini leaves Recurse
    // or RemoveEmptySubDirs out.
    EXPECT_EQ(t->Dirs.size(), c.pairsOfFirst);
    EXPECT_EQ(t->Filters.size(), t->Dirs.size());
    EXPECT_EQ(t->Rekursiv.size(), t->Dirs.size());
    EXPECT_EQ(t->RemoveEmptySubDirs.size(), t->Dirs.size());
  }
}

// Numbering must have no gaps: with Dir1 and Dir3 given, only the first pair is read, and an empty
// Dir1 ends the list before Dir2. Of the five sections in BadIdsSkipped only D with ID 12 stays;
// the others have a text, a zero, a blank section name or a number too large for 32 bits. In
// GarbageLines the unclosed [A still yields the category with ID 9, and as it comes first and has
// no folder, the pair count is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DcIniTest,
    ::testing::Values(
        IniCase{"GapStopsPairs", "[A]\nID=9\nDir1=C:\\x\nFilter1=*.log\nDir3=C:\\y\nFilter3=*.log\n", false, 1, true, 1},
        IniCase{"HardcodedReadsNoPairs", "[A]\nID=9\nHardcoded=1\nDir1=C:\\x\nFilter1=*.log\n", false, 1, true, 0},
        IniCase{"NoVersionMark", "[A]\nID=9\nDir1=C:\\x\nFilter1=*\n", true, 0, false, 0},
        IniCase{"OldVersion", "[ThisINI]\nMinVersion=9\n[A]\nID=9\n", true, 0, false, 0},
        IniCase{"HugeVersionIsNoNumber", "[ThisINI]\nMinVersion=99999999999999\n[A]\nID=9\n", true, 0, false, 0},
        IniCase{"BadIdsSkipped", "[A]\nID=x\n[B]\nID=0\n[ ]\nID=4\n[C]\nID=99999999999\n[D]\nID=12\n", false, 1, true, 0},
        IniCase{"EmptyDirEndsPairs", "[A]\nID=9\nDir1=\nFilter1=*.log\nDir2=C:\\x\nFilter2=*\n", false, 1, true, 0},
        IniCase{"GarbageLines", "\xff\xfe garbage\n[A\nID=9\n==\n[B]\nID=7\nDir1=C:\\r\nFilter1=*.lnk\n", false, 2, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveCleanerTest, SwitchesSurviveSaveAndReload) {
  const QString text = u"[A]\nID=9\n[Bin]\nID=997\nHardcoded=1\n[Hidden]\nID=12\nVisibleInOptions=0\n"_s;
  ASSERT_EQ(loadIni(text), 3);
  // A category with no saved switch starts ticked; the bin category 997 is the one here that does
  // not.
  EXPECT_EQ(types.RootNode()->children[0]->checkState, TCheckState::csCheckedNormal);
  EXPECT_EQ(types.RootNode()->children[1]->checkState, TCheckState::csUncheckedNormal);  // 997 starts off
  EXPECT_FALSE(types.RootNode()->children[2]->visible);
  types.SetCheckStateDirect(types.RootNode()->children[0].get(), TCheckState::csUncheckedNormal);
  // The switches are stored in the registry under the category's ID, which is why the value
  // deleted further down is named 9. The order of the sections in the ini does not matter to them.
  dc.SaveTypesOnOff_From_Tree(&types, win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\dc-types"_s);
  loadIni(text);
  EXPECT_EQ(types.RootNode()->children[0]->checkState, TCheckState::csUncheckedNormal);
  quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\dc-types"_s, u"9"_s);
  // With its stored value gone, category 9 falls back to its starting state, ticked.
  loadIni(text);
  EXPECT_EQ(types.RootNode()->children[0]->checkState, TCheckState::csCheckedNormal);
}

// The shipped file: valid, all categories there, and no pair reaching what programs need.
TEST_F(DriveCleanerTest, ShippedIniIsSafe) {
  // Reads the real data file from the source tree. A file that cannot be opened gives an empty
  // array, which the next check stops at; otherwise the loops below would have nothing to look at
  // and would pass.
  const QByteArray text = [] {
    QFile f(QStringLiteral(TRV_APPDATA_DIR "/data/dc.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(text.isEmpty());
  // Loaded raw, because the shipped file has to carry its own version mark.
  ASSERT_GE(loadIni(QString::fromUtf8(text), true), 10);
  QSet<int> ids;
  for (int i = 0; i < types.RootNodeCount(); ++i) {
    const TTreeData_DC_Type* t = typeAt(types, i);
    ids.insert(t->ID);
    for (int p = 0; p < t->Dirs.size(); ++p) {
      const QString dir = dc.Expand_PathMacros(t->Dirs[p]).toUpper() + u'\\';
      for (const char* bad : {"\\SYSTEM32\\", "\\WINSXS\\", "\\INF\\", "\\INSTALLER\\", "\\SYSWOW64\\"})
        EXPECT_FALSE(dir.contains(QLatin1String(bad))) << qPrintable(dir);
      EXPECT_NE(t->Filters[p], u"*.inf"_s);
    }
  }
  // Category numbers are looked for one by one, so a further category in the shipped file does not
  // break the test, while a lost one is named in the failure.
  for (int id : {1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 20, 21, 997})
    EXPECT_TRUE(ids.contains(id)) << id;
}

// ---- search rules ------------------------------------------------------------------------------

TEST_F(DriveCleanerTest, MacrosAndDriveRoots) {
  EXPECT_EQ(dc.Expand_PathMacros(u"%WINDIR%\\Temp"_s), quib_apptools2::WindowsFolder + u"\\Temp"_s);
  // Macro names are matched without regard to case; what follows the macro is left aside here.
  EXPECT_EQ(dc.Expand_PathMacros(u"%windir%\\x"_s).left(quib_apptools2::WindowsFolder.size()),
            quib_apptools2::WindowsFolder);
  // The drive comes without a backslash, so %ROOTDRIVE% stands for the root only once a separator
  // has been added.
  EXPECT_EQ(dc.Expand_PathMacros(u"%ROOTDRIVE%"_s), u"C:"_s);
  file(u"C:\\FILE0001.CHK"_s);
  file(u"C:\\other.chk"_s);
  file(u"C:\\keep.tmp"_s);
  // Both categories point at the root of C:, one through the macro and one by a plain C:\. Only
  // the macro's is searched: keep.tmp matches *.tmp and still is not listed. other.chk drops out
  // because its name does not begin with FILE.
  loadIni(u"[Chk]\nID=10\nDir1=%ROOTDRIVE%\nFilter1=FILE*.CHK\n[Root]\nID=12\nDir1=C:\\\nFilter1=*.tmp\n"_s);
  search();
  EXPECT_EQ(found(), QStringList{u"C:\\FILE0001.CHK"_s});
}

TEST_F(DriveCleanerTest, DesktopIniAndDuplicates) {
  file(kTemp + u"desktop.ini"_s);
  file(kTemp + u"a.log"_s);
  file(u"C:\\Logs\\DeskTop.INI"_s);
  // a.log fits both categories, as the temp folder is named in each. desktop.ini in the temp
  // folder fits *.* but must not be listed, while the one in C:\Logs is listed through its *.ini
  // filter.
  loadIni(kTempCategory + u"[Logs]\nID=9\nDir1=%TEMPDIR_USER%\nFilter1=*.log\nDir2=C:\\Logs\nFilter2=*.ini\n"_s);
  search();
  EXPECT_EQ(found(), (QStringList{kTemp + u"a.log"_s, u"C:\\Logs\\DeskTop.INI"_s}));
  EXPECT_EQ(row(kTemp + u"a.log"_s)->Data<TTreeData_DriveCleaner>()->TypeID, 5);  // the first category wins
  const auto* r = row(kTemp + u"a.log"_s)->Data<TTreeData_DriveCleaner>();
  // The extension is kept without its dot.
  EXPECT_EQ(r->Extension, u"log"_s);
  // For a file row Folder holds the whole path of the file, the same text as FullPath, and not the
  // folder above it. Code that reads Folder has to allow for this.
  EXPECT_EQ(r->Folder, r->FullPath);
}

// Both ages are in minutes: how old the file is made, and the least age the option asks for.
struct AgeCase {
  const char* name;
  const char* path;
  int minutesOld;
  quint32 minAge;
  bool listed;
};

class AgeTest : public DriveCleanerTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(AgeTest, Rules) {
  const AgeCase& c = GetParam();
  file(QString::fromUtf8(c.path), "x", c.minutesOld);
  // Two rules meet here. The option applies to files in general, while logs below Windows\Logs\CBS
  // have a least age of their own that holds even when the option is 0.
  dc.FLAG_MIN_FILEAGE = c.minAge;
  loadIni(u"[Logs]\nID=9\nDir1=%WINDIR%\\Logs\\CBS\nFilter1=*.log\nDir2=C:\\Data\nFilter2=*.log\n"_s);
  search();
  EXPECT_EQ(found().size(), c.listed ? 1 : 0);
}

// The option's limit is inclusive: with 60 asked for, a file of 59 minutes is left out and one of
// exactly 60 is listed. In the CBS folder 3 minutes are too few and 10 are enough.
INSTANTIATE_TEST_SUITE_P(Cases, AgeTest,
                         ::testing::Values(AgeCase{"CbsThreeMinutes", "C:\\Windows\\Logs\\CBS\\CBS.log", 3, 0, false},
                                           AgeCase{"CbsTenMinutes", "C:\\Windows\\Logs\\CBS\\CBS.log", 10, 0, true},
                                           AgeCase{"Below60", "C:\\Data\\a.log", 59, 60, false},
                                           AgeCase{"At60", "C:\\Data\\a.log", 60, 60, true},
                                           AgeCase{"NoMinimum", "C:\\Data\\a.log", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names and folders are compared upper-cased as Qt spells it, also beyond ASCII: exceptions,
// desktop.ini and one folder reached through two spellings of its path.
TEST_F(DriveCleanerTest, NamesAndFoldersCompareUpperCased) {
  // The folder name starts with a letter beyond ASCII, so the folder comparison is tested along
  // with the names.
  const QString data = u"C:\\Data\\\u00c4rger\\"_s;
  file(data + u"Desktop.INI"_s);
  file(data + u"stra\u00dfe.tmp"_s);               // upper: STRASSE.TMP
  file(data + u"\u00fcberweisung.tmp"_s, "12345");  // upper: \u00dcBERWEISUNG.TMP
  file(data + u"\u0131ndex.tmp"_s);                 // dotless i, upper: INDEX.TMP
  // Only begins like desktop.ini. It must be listed, which shows that the whole name is compared.
  file(data + u"desktop.ini.bak"_s);
  // One exception is a bare name and the other a whole path, both upper-cased already. The sharp s
  // turns into two letters, so comparing character by character would miss STRASSE.TMP.
  dc.Sync_Ausnahmen_From_Items({{u"STRASSE.TMP"_s, 1}, {u"C:\\DATA\\\u00c4RGER\\INDEX.TMP"_s, 1}});
  // The same folder under two spellings and in two categories. Each file is met twice and must
  // still give one row, that of category 5.
  loadIni(u"[Temp]\nID=5\nDir1=C:\\Data\nFilter1=*.*\nRecurse1=1\n"
          u"[Recent]\nID=7\nDir1=C:\\DATA\nFilter1=*.*\nRecurse1=1\n"_s);
  search();
  QStringList f = found();
  f.sort();
  EXPECT_EQ(f, (QStringList{data + u"desktop.ini.bak"_s, data + u"\u00fcberweisung.tmp"_s}));
  for (const QString& p : f) {
    EXPECT_EQ(row(p)->Data<TTreeData_DriveCleaner>()->TypeID, 5) << qPrintable(p);  // the first spelling wins
    EXPECT_EQ(row(p)->checkType, TCheckType::ctCheckBox);
    EXPECT_EQ(row(p)->checkState, TCheckState::csCheckedNormal);
  }
  // The second spelling finds the same files again: their bytes count twice, their rows once.
  EXPECT_EQ(nogui_DC::DC_SearchFoundBytes.load(), 2 * (5 + 1));
}

// The listing's case-folded key decides as the upper-cased text did, over random paths and case
// variants of them, beyond ASCII too (sharp s, dotless i, long s, Kelvin sign, final sigma):
// keys are equal exactly when the upper-cased texts are, equal keys hash alike, and a set of
// keys keeps what a set of upper-cased texts keeps.
TEST(FoldedPath, DecidesAsTheUpperCasedText) {
  // The characters are chosen for their awkward case rules: several of them share an upper-case
  // form with an ASCII letter, or change when taken to lower case and back.
  const QString letters = u"aAbBiIsSkKzZ09.\\ _~\u00df\u0131\u017f\u212a\u00e4\u00c4\u03c3\u03c2\u03a3\u0130"_s;
  // A fixed seed gives the same paths on every run, so a failing round can be repeated.
  std::mt19937 rng(20261217);
  const auto variant = [&](const QString& s) {
    QString out;
    for (const QChar c : s) {
      const unsigned r = rng() % 6;
      out += r == 0 ? c.toUpper() : r == 1 ? c.toLower() : r == 2 && c == u's' ? QChar(u'\u017f')
             : r == 2 && c == u'i'                                             ? QChar(u'\u0131')
                                                                              : c;
    }
    return out;
  };
  QSet<TFoldedPath> keys;
  QSet<QString> uppers;
  for (int round = 0; round < 4000; ++round) {
    QString a = u"C:\\Temp\\"_s;
    for (int n = int(rng() % 12); n > 0; --n) a += letters.at(int(rng() % letters.size()));
    // Three rounds in four compare a with a respelling of itself, the rest with a longer path.
    // Both equal and unequal pairs therefore turn up often.
    const QString b = rng() % 4 ? variant(a) : a + letters.at(int(rng() % letters.size()));
    SCOPED_TRACE(qPrintable(a + u" / "_s + b));
    // The upper-cased texts are the yardstick. Whether the pair is equal is worked out in each
    // round, because a respelling does not guarantee it.
    const bool same = a.toUpper() == b.toUpper();
    ASSERT_EQ(TFoldedPath(a) == TFoldedPath(b), same);
    // A hash set depends on this: two equal keys with different hashes would both be kept, and one
    // path would give two rows.
    if (same)
      ASSERT_EQ(qHash(TFoldedPath(a), 7), qHash(TFoldedPath(b), 7));
    for (const QString& p : {a, b}) {
      keys.insert(TFoldedPath(p));
      uppers.insert(p.toUpper());
      // Both sets grow over all rounds, so a key that wrongly equals one from a much earlier round
      // shows as a difference in size.
      ASSERT_EQ(keys.size(), uppers.size());
      // Lowering can change what a path equals, so the answer is compared with that of the other
      // set and not expected to be true.
      ASSERT_TRUE(keys.contains(TFoldedPath(p.toLower())) == uppers.contains(p.toLower().toUpper()));
    }
  }
}

// Paths kept by folder answer as one set of whole paths does, over random folders and names and
// case variants of them (beyond ASCII, names with backslashes of their own, a folder spelled two
// ways): adding by the folder's names where a name has no backslash, by the whole path where it
// has, taking out again, and asking.
TEST(FoldedPath, KeptByFolderAnswersAsOneSetOfWholePaths) {
  const QString letters = u"aAbBiIsSkKzZ09.\\ _~\u00df\u0131\u017f\u212a\u00e4\u00c4\u03c3\u03c2\u03a3\u0130"_s;
  std::mt19937 rng(20261218);
  // The length runs from 0 to most - 1. text(5) gives at most four characters and sometimes none,
  // and then the path is the folder itself.
  const auto text = [&](int most) {
    QString out;
    for (int n = int(rng() % most); n > 0; --n) out += letters.at(int(rng() % letters.size()));
    return out;
  };
  // Changes only the case, a character at a time, so folder and name are each spelled anew in
  // every round.
  const auto variant = [&](const QString& s) {
    QString out;
    for (const QChar c : s) out += rng() % 3 == 0 ? c.toUpper() : rng() % 3 == 0 ? c.toLower() : c;
    return out;
  };
  QStringList folders;
  // Backslashes are taken out of the random part, so that each folder is one level below C:\Temp.
  // Twelve folders and short names make repeats frequent, which the removals and the questions
  // need in order to hit something.
  for (int i = 0; i < 12; ++i) folders << u"C:\\Temp\\"_s + text(4).remove(u'\\') + u'\\';
  // The two containers get the same changes in each round. The plain set of whole paths is the
  // yardstick for the one kept by folder.
  TFoldedPathSet byFolder;
  QSet<TFoldedPath> whole;
  for (int round = 0; round < 20000; ++round) {
    const QString folder = variant(folders.at(int(rng() % folders.size())));
    const QString name = variant(text(5));
    const QString path = folder + name;
    SCOPED_TRACE(qPrintable(path));
    // The call with a folder and a name is for names without a backslash. A name that has one must
    // go in by its whole path, since the path would be split at another place.
    const bool ownBackslash = name.contains(u'\\');
    switch (rng() % 3) {
    case 0: {
      const qsizetype before = whole.size();
      whole.insert(TFoldedPath(path));
      // One plain name in four goes in by its whole path as well, so an entry added one way is
      // later met by the other. The return value must be true only for a path that was not there
      // yet, which the growth of the plain set shows.
      const bool added = ownBackslash || rng() % 4 == 0 ? byFolder.insert(path) : byFolder.insert(byFolder.folder(folder), name);
      ASSERT_EQ(added, whole.size() != before);
      break;
    }
    case 1:
      whole.remove(TFoldedPath(path));
      // Many of these paths were never added. Forgetting such a path must change nothing, which
      // the size check after the switch would notice.
      if (ownBackslash || rng() % 4 == 0)
        byFolder.forget(path);
      else
        byFolder.forget(byFolder.folder(folder), name);
      break;
    default:
      ASSERT_EQ(byFolder.contains(path), whole.contains(TFoldedPath(path)));
    }
    // Checked after every kind of step, the questions included, so that the first round to go
    // wrong is the one reported.
    ASSERT_EQ(byFolder.size(), whole.size());
    ASSERT_EQ(byFolder.isEmpty(), whole.isEmpty());
  }
  byFolder.clear();
  EXPECT_TRUE(byFolder.isEmpty());
  EXPECT_FALSE(byFolder.contains(folders.first()));
}

// A name may hold a backslash on the host: the log folders' rule still sees the whole path.
struct BackslashLogCase {
  const char* name;
  int minutesOld;
  bool listed;
};

// The log folders' least age as in the CBS cases above, but with a host file whose very name
// contains the backslash.
class BackslashLogTest : public DriveCleanerTest, public ::testing::WithParamInterface<BackslashLogCase> {};

TEST_P(BackslashLogTest, YoungLogsStay) {
  const BackslashLogCase& c = GetParam();
  folder(u"C:\\Windows\\Logs"_s);
  // On the host this is one file named CBS\CBS.log lying directly in Logs. Its Windows path reads
  // like a file in a folder CBS, and that whole path is what the age rule has to judge.
  const QString hostFile = host(u"C:\\Windows\\Logs"_s) + u"/CBS\\CBS.log"_s;
  {
    QFile f(hostFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The age is counted back from the fixture's clock, in seconds; utime then sets it as access and
  // modification time alike.
  const qint64 t = now.toSecsSinceEpoch() - qint64(c.minutesOld) * 60;
  struct utimbuf times {time_t(t), time_t(t)};
  ASSERT_EQ(::utime(QFile::encodeName(hostFile).constData(), &times), 0);
  // The category names Logs without recursion. The file is reached because it lies there on the
  // host, although its path looks one level deeper.
  loadIni(u"[Logs]\nID=9\nDir1=%WINDIR%\\Logs\nFilter1=*.log\n"_s);
  search();
  EXPECT_EQ(found().size(), c.listed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackslashLogTest,
                         ::testing::Values(BackslashLogCase{"ThreeMinutes", 3, false},
                                           BackslashLogCase{"TenMinutes", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveCleanerTest, ReadOnlyFollowsTheOption) {
  file(kTemp + u"ro.tmp"_s);
  // Leaves only the owner's read permission, which is how a write-protected file looks on the
  // host.
  QFile(host(kTemp + u"ro.tmp"_s)).setPermissions(QFileDevice::ReadOwner);
  loadIni(kTempCategory);
  search();
  EXPECT_TRUE(found().isEmpty());
  // The option was on during the first search, which is why nothing was listed. Only the search
  // reads it here, so a second search is needed for the change to show.
  dc.FLAG_IGNOREWRITEPROTECTED = false;
  search();
  EXPECT_EQ(found(), QStringList{kTemp + u"ro.tmp"_s});
  // The deletion makes it writable and removes it.
  dc.DeleteFiles(&results, &types, false);
  EXPECT_FALSE(exists(kTemp + u"ro.tmp"_s));
}

TEST_F(DriveCleanerTest, OtherProfilesOnlyWithTheOption) {
  file(kTemp + u"mine.tmp"_s);
  file(u"C:\\Users\\anna\\AppData\\Local\\Temp\\hers.tmp"_s);
  file(u"C:\\Users\\Default User\\AppData\\Local\\Temp\\default.tmp"_s);
  // The folder is given by a macro that depends on the user, which is what lets the search apply
  // it to other profiles.
  loadIni(u"[Temp]\nID=5\nDir1=%LOCALAPPDATA%\\Temp\nFilter1=*.tmp\n"_s);
  search();
  EXPECT_EQ(found(), QStringList{kTemp + u"mine.tmp"_s});
  dc.FLAG_SEARCHOTHERUSERFOLDERS_DC = true;
  search();
  // With the option on, anna's file comes after the user's own. The file under Default User stays
  // out either way.
  EXPECT_EQ(found(), (QStringList{kTemp + u"mine.tmp"_s, u"C:\\Users\\anna\\AppData\\Local\\Temp\\hers.tmp"_s}));
}

// The shipped temp category names the user's temp folder twice (%TEMPDIR_USER% and
// %LOCALAPPDATA%\Temp): it is walked once, so its files are looked at and their bytes counted once.
TEST_F(DriveCleanerTest, OneFolderNamedTwiceIsWalkedOnce) {
  file(kTemp + u"a.tmp"_s, "12345");
  file(kTemp + u"sub\\b.tmp"_s, "123");
  // The first two entries lead to the same folder with the same filter and recursion, so the
  // second adds nothing. The third differs only in Recurse.
  loadIni(u"[Temp]\nID=5\nDir1=%TEMPDIR_USER%\nFilter1=*.*\nRecurse1=1\n"
          u"Dir2=%LOCALAPPDATA%\\Temp\nFilter2=*.*\nRecurse2=1\n"
          u"Dir3=%LOCALAPPDATA%\\Temp\nFilter3=*.*\nRecurse3=0\n"_s);
  search();
  QStringList f = found();
  f.sort();
  EXPECT_EQ(f, (QStringList{kTemp + u"a.tmp"_s, kTemp + u"sub\\b.tmp"_s}));
  // The third entry differs (no recursion) and is walked: a.tmp once more.
  EXPECT_EQ(nogui_DC::DC_SearchFoundBytes.load(), 5 + 3 + 5);
  // The looks at files are a.tmp and sub\b.tmp in the first walk and a.tmp again in the third
  // entry's.
  EXPECT_EQ(dc.Stat_Scanned_Files.load(), 3);
}

// The shipped in-use check takes one look at the other processes for a whole search, however
// long it runs and whatever the layer's window says, not a look (nor a path mapping) per file.
TEST_F(DriveCleanerTest, OneLookAtTheProcessesPerSearch) {
  // Both settings are static and outlast the test. The destructor puts them back even when a
  // failed ASSERT leaves the function early.
  struct Restore {
    ~Restore() {
      platform::FileOps::setLeaseProbe(true);
      platform::FileOps::setOpenFilesCacheMs(250);
    }
  } restore;
  // Thirty files spread over three sub-folders, d0 to d2, so that a look per file or per folder
  // would show clearly in the count.
  for (int i = 0; i < 30; ++i)
    file(kTemp + u"d%1\\f%2.tmp"_s.arg(i % 3).arg(i));
  file(kTemp + u"held.tmp"_s);
  testhelpers::HeldFile held(host(kTemp + u"held.tmp"_s));
  ASSERT_TRUE(held.holding());
  loadIni(kTempCategory);
  // Takes the mode a newly made cleaner starts with, in place of the one the fixture has set.
  dc.OPTION_MODUS_CheckInUse = TDriveCleaner().OPTION_MODUS_CheckInUse;
  platform::FileOps::setLeaseProbe(false);
  // With no time window an earlier look cannot be reused by the layer below. A count of 1 then
  // means that the search itself keeps its look from beginning to end.
  platform::FileOps::setOpenFilesCacheMs(0);
  // The counter keeps running through the process, so only the difference across this one search
  // is compared.
  const int scans = platform::FileOps::openFilesScans();
  search();
  EXPECT_EQ(found().size(), 30);
  EXPECT_EQ(row(kTemp + u"held.tmp"_s), nullptr);
  EXPECT_EQ(platform::FileOps::openFilesScans() - scans, 1);
}

// One mode of the in-use check, the category the held file falls into, and whether the file is
// still listed.
struct InUseCase {
  int mode;
  int category;
  bool listed;
};

class InUseTest : public DriveCleanerTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(InUseTest, HeldFile) {
  const InUseCase& c = GetParam();
  file(u"C:\\Data\\held.dat"_s);
  // The file is held from before the search until the end of the test, and the check that it is
  // really held keeps a failed hold from looking like a wrong result.
  HeldFile held(host(u"C:\\Data\\held.dat"_s));
  ASSERT_TRUE(held.holding());
  dc.OPTION_MODUS_CheckInUse = c.mode;
  // The category number is part of the ini text because some modes treat categories differently.
  loadIni(u"[X]\nID="_s + QString::number(c.category) + u"\nDir1=C:\\Data\nFilter1=*.dat\n"_s);
  search();
  EXPECT_EQ(found().size(), c.listed ? 1 : 0);
  // A held file left out of the list is said as kept, in use, with its bytes.
  EXPECT_EQ(dc.SearchKept.keptCount(), c.listed ? 0 : 1);
  if (!c.listed) {
    ASSERT_EQ(dc.SearchKept.keeps().size(), 1);
    EXPECT_EQ(dc.SearchKept.keeps().first().said, StepOutcome::Said::InUse);
    EXPECT_EQ(dc.SearchKept.keeps().first().items, QStringList{u"C:\\Data\\held.dat"_s});
  }
}

// Mode 0 leaves the held file out in category 8, while mode 2 lists it even in category 5. Modes 1
// and 3 depend on the category: 1 leaves it out in 5 and lists it in 8, 3 leaves it out in 12 and
// lists it in 20.
INSTANTIATE_TEST_SUITE_P(Modes, InUseTest,
                         ::testing::Values(InUseCase{0, 8, false}, InUseCase{1, 5, false}, InUseCase{1, 8, true},
                                           InUseCase{2, 5, true}, InUseCase{3, 12, false}, InUseCase{3, 20, true}));

TEST_F(DriveCleanerTest, StopEndsTheSearch) {
  for (int i = 0; i < 50; ++i)
    file(kTemp + u"f%1.tmp"_s.arg(i));
  loadIni(kTempCategory);
  int seen = 0;
  // The stop is raised from inside the search, as a click on the page would do it, on the first
  // call of the message pump.
  dc.ProcessMessages = [&] {
    if (++seen == 1)
      global::AbortRequested = true;
  };
  // The throttle lets the first pump through at once.
  search();
  // How many files were listed before the stop took hold is left open; it only must not be all
  // fifty.
  EXPECT_LT(found().size(), 50);
}

// ---- empty folders -----------------------------------------------------------------------------

TEST_F(DriveCleanerTest, EmptyFolderTrees) {
  // Empty holds nothing but folders at any depth, so it gives a single row for its topmost folder.
  // Hidden has a file three levels down, and a name with a leading dot counts as content. Full has
  // a file of its own, so only Deep inside it qualifies.
  folder(u"C:\\Root\\Empty\\A\\B"_s);
  folder(u"C:\\Root\\Empty\\C"_s);
  file(u"C:\\Root\\Hidden\\deep\\.hidden"_s);
  folder(u"C:\\Root\\Full\\Deep\\Gone"_s);
  file(u"C:\\Root\\Full\\x.txt"_s);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  // The third value of an entry is its tick, and the unticked one is dropped. A depth text equal
  // to the last argument is stored as level 0, which means no limit.
  dc.Add_EmptyFoldersList({{u"C:\\Root"_s, u"unendlich"_s, true}, {u"C:\\Skipped"_s, u"3"_s, false}}, u"unendlich"_s);
  EXPECT_EQ(dc.EMPTYFOLDERS_LIST, QStringList{u"C:\\Root\\"_s});
  EXPECT_EQ(dc.EMPTYFOLDERS_LIST_MAXLEVEL, QStringList{u"0"_s});
  // The category's folder does not exist, so what is found comes from the search for empty
  // folders.
  loadIni(u"[X]\nID=9\nDir1=C:\\Nowhere\nFilter1=*.x\n"_s);
  search();
  QStringList f = found();
  f.sort();
  EXPECT_EQ(f, (QStringList{u"C:\\Root\\Empty\\"_s, u"C:\\Root\\Full\\Deep\\"_s}));
  const auto* r = row(u"C:\\Root\\Empty\\"_s)->Data<TTreeData_DriveCleaner>();
  // Empty folders are listed under the number 996 of their own, with the folder's name as file
  // name and no size.
  EXPECT_EQ(r->TypeID, 996);
  EXPECT_EQ(r->FileName, u"Empty"_s);
  EXPECT_EQ(r->Size, 0);
  // Depth 1: only the root's own children.
  dc.Add_EmptyFoldersList({{u"C:\\Root"_s, u"1"_s, true}}, u"unendlich"_s);
  // Full\Deep is two levels below the root and falls out of reach, while Empty is a direct child
  // and stays.
  search();
  EXPECT_EQ(found(), QStringList{u"C:\\Root\\Empty\\"_s});
  // The Windows folder as a root yields nothing.
  folder(u"C:\\Windows\\EmptyThing"_s);
  dc.Add_EmptyFoldersList({{u"C:\\Windows"_s, u""_s, true}}, u"unendlich"_s);
  search();
  EXPECT_TRUE(found().isEmpty());
}

// Shell folders, temp and profiles are never listed; they count as content of their parents.
TEST_F(DriveCleanerTest, ShellFoldersAreNeverEmptyFolders) {
  // Clears the profile first, so that the folders made below are the only ones in it.
  QDir(host(u"C:\\Users\\tester"_s)).removeRecursively();
  for (const char* f : {"Desktop", "Documents", "AppData\\Local\\Temp", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu"})
    folder(u"C:\\Users\\tester\\"_s + QLatin1String(f));
  folder(u"C:\\Users\\tester\\AppData\\Local\\Stale\\Cache"_s);
  folder(u"C:\\Users\\Public\\Documents"_s);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{u"C:\\Users"_s, u""_s, true}}, u"unendlich"_s);
  loadIni(u"[X]\nID=9\nDir1=C:\\Nowhere\nFilter1=*.x\n"_s);
  search();
  // Stale is the one row: it contains only the empty Cache and so is reported as the topmost
  // folder. AppData\Local is not empty for this purpose, because the Temp folder in it counts as
  // content.
  EXPECT_EQ(found(), QStringList{u"C:\\Users\\tester\\AppData\\Local\\Stale\\"_s});
}

// ---- deletion ----------------------------------------------------------------------------------

TEST_F(DriveCleanerTest, DeleteWithAndWithoutRecycling) {
  // The order matters for the trash count: the pass without recycling must leave the trash at 0,
  // and the pass after it puts 2 files there. The files are written again in each pass.
  for (bool recycle : {false, true}) {
    file(kTemp + u"a.tmp"_s, "12345");
    file(kTemp + u"sub\\b.tmp"_s, "123");
    loadIni(kTempCategory);
    search();
    ASSERT_EQ(found().size(), 2);
    dc.FLAG_RECYCLEFILES = recycle;
    dc.DeleteFiles(&results, &types, false);
    EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::File), 2);
    // Five bytes and three. The emptied sub-folder is removed as well but is not among the two
    // counted as files.
    EXPECT_EQ(dc.DeleteOutcome.doneBytes(), 8);
    EXPECT_FALSE(exists(kTemp + u"a.tmp"_s));
    EXPECT_FALSE(exists(kTemp + u"sub"_s)) << "emptied sub-folders go";
    EXPECT_TRUE(exists(kTemp)) << "the temp folder itself stays";
    qint64 count = 0, bytes = 0;
    platform::Trash::query(&count, &bytes);
    EXPECT_EQ(count, recycle ? 2 : 0);
    dc.MoveDeletedNodes(&results, &deleted);
    EXPECT_EQ(results.TotalCount(), 0);
    // Moving a row takes its Deleted mark off again, so rows in the deleted list look like fresh
    // ones.
    EXPECT_FALSE(deleted.RootNode()->children.back()->Data<TTreeData_DriveCleaner>()->Deleted);
  }
  // Two rows from each of the two passes: the deleted list is added to and not replaced.
  EXPECT_EQ(deleted.RootNodeCount(), 4);
}

// A file another program removed after the search is as good as deleted: done and counted,
// no failure. One this process removed before (another cleaner of the same run) is done but
// counted there, not here.
TEST_F(DriveCleanerTest, FileGoneBeforeItsTurnCountsAsRemoved) {
  file(kTemp + u"mine.tmp"_s, "12345");
  file(kTemp + u"taken.tmp"_s, "123");
  file(kTemp + u"earlier.tmp"_s, "1234567");
  loadIni(kTempCategory);
  search();
  ASSERT_EQ(found().size(), 3);
  ASSERT_TRUE(QFile::remove(host(kTemp + u"taken.tmp"_s)));
  const auto* earlier = row(kTemp + u"earlier.tmp"_s)->Data<TTreeData_DriveCleaner>();
  // Removes the file by the identity noted when it was listed, its device and inode along with the
  // path, as another cleaner in this process would.
  ASSERT_EQ(platform::FolderWalk::removeListedFile(earlier->SearchRoot, earlier->FullPath, earlier->Device,
                                                   earlier->Inode, false),
            platform::FolderWalk::Removal::Removed);
  dc.FLAG_RECYCLEFILES = false;
  dc.DeleteFiles(&results, &types, false);
  EXPECT_EQ(dc.DeleteOutcome.refusedCount() + dc.DeleteOutcome.keptCount(), 0);
  // mine.tmp and taken.tmp make two files and 5 + 3 bytes. The 7 bytes of earlier.tmp are missing
  // on purpose.
  EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::File), 2);
  EXPECT_EQ(dc.DeleteOutcome.doneBytes(), 8);
  for (const QString& name : {u"mine.tmp"_s, u"taken.tmp"_s, u"earlier.tmp"_s})
    EXPECT_TRUE(row(kTemp + name)->Data<TTreeData_DriveCleaner>()->Deleted) << name.toStdString();
}

// In a run of several cleaners a file another cleaner listed first is left out (one file, one
// count); nested runs keep the claims, and outside a run every file is listed again.
TEST_F(DriveCleanerTest, AFileAnotherCleanerOfTheRunListedIsLeftOut) {
  file(kTemp + u"mine.tmp"_s);
  file(kTemp + u"shared.lnk"_s);
  loadIni(kTempCategory);
  // Claims are made by device and inode, not by path, so one file met under two names would count
  // as the same.
  quint64 device = 0, inode = 0;
  ASSERT_TRUE(platform::FolderWalk::identityOf(kTemp + u"shared.lnk"_s, &device, &inode));
  EXPECT_TRUE(platform::FolderWalk::claimForListing(device, inode));  // no run: no claim kept
  {
    // The claims last as long as this object. A second claim on the same file inside the run is
    // turned down, which is what keeps the search from listing it.
    platform::FolderWalk::ListingRun run;
    ASSERT_TRUE(platform::FolderWalk::claimForListing(device, inode));  // the other cleaner, first
    EXPECT_FALSE(platform::FolderWalk::claimForListing(device, inode));
    EXPECT_TRUE(platform::FolderWalk::claimForListing(0, 0));  // no identity: never held back
    {
      // The inner run must not start with an empty slate: the claim made in the outer one still
      // holds during this search.
      platform::FolderWalk::ListingRun inner;
      search();
    }
    EXPECT_EQ(found(), QStringList{kTemp + u"mine.tmp"_s});
    // The file left out does not count with its bytes either; the 1 is mine.tmp's.
    EXPECT_EQ(nogui_DC::DC_SearchFoundBytes.load(), 1);
  }
  search();
  QStringList all = found();
  all.sort();
  EXPECT_EQ(all, (QStringList{kTemp + u"mine.tmp"_s, kTemp + u"shared.lnk"_s}));
}

TEST_F(DriveCleanerTest, FileInUseIsReportedNotDeleted) {
  file(kTemp + u"held.tmp"_s);
  file(kTemp + u"free.tmp"_s);
  loadIni(kTempCategory);
  search();
  // Held only after the search, so both files are listed and it is the deletion that comes upon
  // the one in use.
  HeldFile held(host(kTemp + u"held.tmp"_s));
  ASSERT_TRUE(held.holding());
  dc.DeleteFiles(&results, &types, false);
  EXPECT_TRUE(exists(kTemp + u"held.tmp"_s));
  EXPECT_FALSE(exists(kTemp + u"free.tmp"_s));
  // Refused and kept are added up, since either way of reporting the file will do as long as it is
  // reported once.
  EXPECT_EQ(dc.DeleteOutcome.refusedCount() + dc.DeleteOutcome.keptCount(), 1);
  TVirtualNode* n = row(kTemp + u"held.tmp"_s);
  EXPECT_FALSE(n->Data<TTreeData_DriveCleaner>()->Deleted);
  // The row stays unmarked and ticked, so that the next deletion takes it up again.
  EXPECT_EQ(n->checkState, TCheckState::csCheckedNormal);
}

namespace dc_handover {

// A tree as text, depth first: each row's path (or header's group), marks, box, state and
// whether it shows.
QString treeText(const TVirtualNode* n, int depth = 0) {
  QString out;
  for (const auto& c : n->children) {
    const auto* r = c->Data<TTreeData_DriveCleaner>();
    out += QString(depth, u' ') + (r->IsHeader ? u"#"_s + QString::number(r->TypeID) : r->FullPath) + u' ' +
           QString::number(r->Deleted) + QString::number(int(c->checkType)) + QString::number(int(c->checkState)) +
           QString::number(c->visible) + u'\n' + treeText(c.get(), depth + 1);
  }
  return out;
}

// Rows of the top level under a header per category, as the page groups them.
void groupByCategory(TVirtualTreeModel& m) {
  // The rows are collected first and moved afterwards, because moving them changes the very list
  // of children the loop walks. The map orders the groups by category number, so 5 comes before 9.
  std::map<int, std::vector<TVirtualNode*>> rows;
  for (const auto& n : m.RootNode()->children) rows[n->Data<TTreeData_DriveCleaner>()->TypeID].push_back(n.get());
  for (const auto& [type, nodes] : rows) {
    TTreeData_DriveCleaner h;
    h.IsHeader = true;
    h.TypeID = type;
    h.Rare.edit().HeaderText1 = u"Group "_s + QString::number(type);
    TVirtualNode* header = m.AddChild(nullptr, h, TCheckType::ctTriStateCheckBox);
    m.MoveNodes(nodes, header);
  }
}

} // namespace dc_handover

// The rows a deletion took go to the deleted list as new rows of their records would, over a real
// search of two categories grouped under headers, with a row kept because its file is held and an
// unticked one: the result list and the deleted list read the same either way, and the rows that
// went are the very nodes the search made.
TEST_F(DriveCleanerTest, DeletedRowsGoAsNewRowsOfTheirRecordsWould) {
  for (int i = 0; i < 24; ++i) file(kTemp + u"sub%1\\f%2.tmp"_s.arg(i % 3).arg(i));
  file(kTemp + u"held.tmp"_s);
  for (int i = 0; i < 5; ++i) file(u"C:\\Logs\\l%1.log"_s.arg(i));
  loadIni(kTempCategory + u"[Logs]\nID=9\nDir1=C:\\Logs\nFilter1=*.log\n"_s);
  search();
  // 24 files in three sub-folders, the held one and 5 logs.
  ASSERT_EQ(found().size(), 30);
  dc_handover::groupByCategory(results);
  // File 4 lies in sub1 because 4 % 3 is 1. It is unticked, so the deletion must pass it by.
  results.SetCheckStateDirect(row(kTemp + u"sub1\\f4.tmp"_s), TCheckState::csUncheckedNormal);
  // The plain twin: the same rows, made anew from copies of their records.
  TVirtualTreeModel twin, twinDeleted;
  // Copied before the deletion, so the twin's records carry no marks of it. The check below makes
  // sure that both trees start out the same.
  for (const auto& h : results.RootNode()->children) {
    TVirtualNode* header = twin.AddChild(nullptr, h->data, h->checkType);
    header->checkState = h->checkState;
    for (const auto& c : h->children) twin.AddChild(header, c->data, c->checkType)->checkState = c->checkState;
  }
  ASSERT_EQ(dc_handover::treeText(twin.RootNode()), dc_handover::treeText(results.RootNode()));

  HeldFile held(host(kTemp + u"held.tmp"_s));
  ASSERT_TRUE(held.holding());
  dc.DeleteFiles(&results, &types, false);
  std::vector<TVirtualNode*> went, twinWent;
  // The two trees have the same shape and order, so one index names the same row in both.
  const std::vector<TVirtualNode*> all = results.AllNodes(), twinAll = twin.AllNodes();
  ASSERT_EQ(all.size(), twinAll.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i]->Data<TTreeData_DriveCleaner>()->Deleted) {
      went.push_back(all[i]);
      twinWent.push_back(twinAll[i]);
      twinAll[i]->Data<TTreeData_DriveCleaner>()->Deleted = false;
    }
  // The 30 files less the held one and the unticked one.
  ASSERT_EQ(went.size(), 28u);
  dc.MoveDeletedNodes(&results, &deleted);
  // The twin takes the plain way, with new nodes made from the records, and shows what the lists
  // must look like afterwards.
  twin.MoveRecordsToNewNodes(twinWent, &twinDeleted, TCheckType::ctNone);

  EXPECT_EQ(dc_handover::treeText(results.RootNode()), dc_handover::treeText(twin.RootNode()));
  EXPECT_EQ(dc_handover::treeText(deleted.RootNode()), dc_handover::treeText(twinDeleted.RootNode()));
  ASSERT_EQ(size_t(deleted.RootNodeCount()), went.size());
  // Compares addresses, not contents: the nodes themselves must have changed trees, and in the
  // order in which they stood.
  for (size_t i = 0; i < went.size(); ++i)
    EXPECT_EQ(deleted.RootNode()->children[i].get(), went[i]) << "not handed over";
}

TEST_F(DriveCleanerTest, StopMidwayKeepsTheRest) {
  for (int i = 0; i < 5; ++i)
    file(kTemp + u"f%1.tmp"_s.arg(i));
  loadIni(kTempCategory);
  search();
  int steps = 0;
  // The second call raises the stop and two files are done, so progress is reported after a file
  // is dealt with and the stop is seen before the next one.
  dc.OnDeleteProgress = [&] {
    if (++steps == 2)
      global::AbortRequested = true;
  };
  dc.DeleteFiles(&results, &types, false);
  EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::File), 2);
  dc.MoveDeletedNodes(&results, &deleted);
  EXPECT_EQ(deleted.RootNodeCount(), 2);
  // The rows not reached stay in the result list, 5 - 2 = 3, and can be deleted in a later run.
  EXPECT_EQ(results.RootNodeCount(), 3);
}

TEST_F(DriveCleanerTest, EmptyFolderGoesOnlyWhileEmpty) {
  folder(u"C:\\Root\\A\\B"_s);
  folder(u"C:\\Root\\C"_s);
  dc.FLAG_SEARCH_EMPTYFOLDERS = true;
  dc.Add_EmptyFoldersList({{u"C:\\Root"_s, u""_s, true}}, u"unendlich"_s);
  loadIni(u"[X]\nID=9\nDir1=C:\\Nowhere\nFilter1=*.x\n"_s);
  search();
  // One row for A, which covers B below it, and one for C.
  ASSERT_EQ(found().size(), 2);
  // The new file lies two levels down in a listed folder, so the deletion has to look through the
  // whole branch again and cannot go by what the search saw.
  file(u"C:\\Root\\A\\B\\new.txt"_s);  // written after the search
  dc.DeleteFiles(&results, &types, false);
  EXPECT_TRUE(exists(u"C:\\Root\\A\\B\\new.txt"_s));
  EXPECT_FALSE(exists(u"C:\\Root\\C"_s));
  EXPECT_EQ(dc.DeleteOutcome.refusedCount() + dc.DeleteOutcome.keptCount(), 1);
}

TEST_F(DriveCleanerTest, RecycleBinRowsRemoveExactlyTheirItems) {
  file(u"C:\\Old\\a.txt"_s, "aaaa");
  ASSERT_TRUE(platform::Trash::moveToTrash(host(u"C:\\Old\\a.txt"_s)));
  loadIni(u"[Bin]\nID=997\nHardcoded=1\n"_s);
  // Category 997 starts unticked, so it has to be switched on before the search will list the
  // trash.
  types.SetCheckStateDirect(types.RootNode()->children[0].get(), TCheckState::csCheckedNormal);
  search();
  ASSERT_EQ(found().size(), 1);
  // The row shows where the file came from, not where it lies in the trash.
  EXPECT_EQ(found().first(), u"C:\\Old\\a.txt"_s);
  // DeleteFiles passes the rows by.
  dc.DeleteFiles(&results, &types, false);
  qint64 count = 0, bytes = 0;
  platform::Trash::query(&count, &bytes);
  // The item is still in the trash: rows of the bin are left to Empty_RecycleBinRows, which is
  // called below.
  EXPECT_EQ(count, 1);
  // Something recycled after the search stays.
  file(u"C:\\Old\\b.txt"_s);
  ASSERT_TRUE(platform::Trash::moveToTrash(host(u"C:\\Old\\b.txt"_s)));
  // Group the row under a checked header as the page does.
  TTreeData_DriveCleaner h;
  h.IsHeader = true;
  h.TypeID = 997;
  TVirtualNode* header = results.AddChild(nullptr, h, TCheckType::ctTriStateCheckBox);
  header->checkState = TCheckState::csCheckedNormal;
  // The record is copied before its node is deleted in the next line. The header was appended
  // after the row, so the first child is still the bin's row.
  TTreeData_DriveCleaner r = *results.RootNode()->children[0]->Data<TTreeData_DriveCleaner>();
  results.DeleteNode(results.RootNode()->children[0].get());
  results.AddChild(header, r, TCheckType::ctCheckBox)->checkState = TCheckState::csCheckedNormal;
  qint64 removedBytes = 0;
  EXPECT_EQ(dc.Empty_RecycleBinRows(&results, &removedBytes), 1);
  // The four bytes of a.txt. b.txt was recycled later, has no row, and must not be counted or
  // removed.
  EXPECT_EQ(removedBytes, 4);
  // The header goes too once its last row is gone.
  EXPECT_EQ(results.RootNodeCount(), 0);
  const QList<platform::Trash::Item> left = platform::Trash::items();
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left.first().originalWindowsPath.endsWith(u"b.txt"_s));
}

// Root's run on another user's machine: the bin category lists nothing of root's trash and says
// why for the page, and recycling deletes instead of moving into root's trash.
TEST_F(DriveCleanerTest, RecycleBinOfAnotherUsersMachineIsLeftOutAndRecyclingDeletes) {
  if (::geteuid() != 0) GTEST_SKIP() << "a machine of another user needs root";
  file(u"C:\\Old\\a.txt"_s, "aaaa");
  ASSERT_TRUE(platform::Trash::moveToTrash(host(u"C:\\Old\\a.txt"_s)));
  file(kTemp + u"t.tmp"_s);
  const QByteArray prefix = QFile::encodeName(machine.prefix());
  // The owner of the machine's folder decides whose machine it is. Handing it to uid 1234 makes it
  // another user's for a test run by root.
  ASSERT_EQ(::chown(prefix.constData(), 1234, 1234), 0);
  loadIni(u"[Bin]\nID=997\nHardcoded=1\n"_s + kTempCategory);
  types.SetCheckStateDirect(types.RootNode()->children[0].get(), TCheckState::csCheckedNormal);
  search();
  // Both categories are switched on, yet only the temp file is listed, although a.txt lies in the
  // trash.
  EXPECT_EQ(found(), QStringList{kTemp + u"t.tmp"_s});
  EXPECT_TRUE(dc.RecycleBinLeftOut.contains(u"uid 1234"_s)) << dc.RecycleBinLeftOut.toStdString();
  dc.FLAG_RECYCLEFILES = true;
  dc.DeleteFiles(&results, &types, false);
  EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::File), 1);
  EXPECT_FALSE(exists(kTemp + u"t.tmp"_s));
  // Back on the owner's own machine: its trash holds what it held, nothing more.
  ASSERT_EQ(::chown(prefix.constData(), 0, 0), 0);
  const QList<platform::Trash::Item> items = platform::Trash::items();
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(items.first().originalWindowsPath.endsWith(u"a.txt"_s));
  search();
  EXPECT_TRUE(dc.RecycleBinLeftOut.isEmpty());
}

// ---- exceptions --------------------------------------------------------------------------------

TEST_F(DriveCleanerTest, Exceptions) {
  QStringList list;
  // Spaces around the text are cut off, a text of nothing but spaces is refused, and a second
  // entry that differs only in case is not added. The spelling that came first is the one kept.
  EXPECT_TRUE(TDriveCleaner::Add_To_Ausnahmen(u"  C:\\Keep\\  "_s, &list));
  EXPECT_FALSE(TDriveCleaner::Add_To_Ausnahmen(u"c:\\keep\\"_s, &list));
  EXPECT_FALSE(TDriveCleaner::Add_To_Ausnahmen(u"   "_s, &list));
  EXPECT_FALSE(TDriveCleaner::Add_To_Ausnahmen(u"x"_s, nullptr));
  EXPECT_EQ(list, QStringList{u"C:\\Keep\\"_s});

  file(kTemp + u"thumbs.db"_s);
  file(kTemp + u"sub\\thumbs.db"_s);
  file(kTemp + u"one.tmp"_s);
  file(kTemp + u"two.tmp"_s);
  file(kTemp + u"Keeper\\x.tmp"_s);
  file(kTemp + u"KeeperToo\\y.tmp"_s);
  // The number sorts an entry into a list: 1 is a file, 0 a folder, and any other, such as the 5
  // here, is dropped.
  dc.Sync_Ausnahmen_From_Items({{u"THUMBS.DB"_s, 1}, {kTemp + u"one.tmp"_s, 1}, {u"\\Keeper"_s, 0}, {u"ignored"_s, 5}});
  EXPECT_EQ(dc.Ausnahmen_Files.size(), 2);
  EXPECT_EQ(dc.Ausnahmen_Ordner, QStringList{u"\\Keeper"_s});
  loadIni(kTempCategory);
  search();
  // THUMBS.DB has no path and so covers the name in every folder, while one.tmp is covered by its
  // whole path. The folder entry \Keeper is matched as a piece of the path and therefore takes
  // KeeperToo along.
  EXPECT_EQ(found(), QStringList{kTemp + u"two.tmp"_s});

  // Added after the search: rows become unticked, not removed.
  dc.Sync_Ausnahmen_From_Items({});
  search();
  EXPECT_EQ(found().size(), 6);
  TDriveCleaner::Add_To_Ausnahmen(u"two.tmp"_s, &dc.Ausnahmen_Files);
  dc.Update_Ausnahmen_in_Tree(&results);
  EXPECT_EQ(row(kTemp + u"two.tmp"_s)->checkState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(row(kTemp + u"one.tmp"_s)->checkState, TCheckState::csCheckedNormal);
  // Six rows, of which two.tmp has just lost its tick.
  EXPECT_EQ(dc.Count_Objects_without_Headers(&results, true), 5);
}

TEST_F(DriveCleanerTest, ExceptionFilesAreRead) {
  // Lines are trimmed, blank ones skipped, and A.TMP is dropped as a repeat of a.tmp. Three filled
  // lines give two entries.
  machine.writeFile(u"C:\\lists\\files.txt"_s, "a.tmp\r\n  A.TMP \r\nb.tmp\r\n\r\n");
  // Starts with the UTF-8 byte order mark, which must not end up in the first folder's name.
  machine.writeFile(u"C:\\lists\\folders.txt"_s, QByteArray("\xEF\xBB\xBF") + u"C:\\Dätä\\\n"_s.toUtf8());
  dc.Load_AusnahmeListen_FromFiles(u"C:\\lists\\files.txt"_s, u"C:\\lists\\folders.txt"_s);
  EXPECT_EQ(dc.Ausnahmen_Files, (QStringList{u"a.tmp"_s, u"b.tmp"_s}));
  EXPECT_EQ(dc.Ausnahmen_Ordner, QStringList{u"C:\\Dätä\\"_s});
  // A missing file empties the list instead of leaving the earlier entries in force.
  dc.Load_AusnahmeListen_FromFiles(u"C:\\lists\\none.txt"_s, u"C:\\lists\\none.txt"_s);
  EXPECT_TRUE(dc.Ausnahmen_Files.isEmpty());
}

// ---- user filters ------------------------------------------------------------------------------

TEST_F(DriveCleanerTest, OwnFiltersRoundTripAndImport) {
  TVirtualTreeModel filters;
  dc.OwnFilters_AddDefaults(&filters);
  ASSERT_EQ(filters.RootNodeCount(), 4);
  const auto* first = filters.RootNode()->children[0]->Data<TTreeData_DC_Type>();
  EXPECT_EQ(first->Filters, (QStringList{u"*.TMP"_s, u"*._MP"_s, u"*.~MP"_s}));
  EXPECT_TRUE(first->All_HDDs);
  EXPECT_EQ(first->ID, 999);
  // The filter text is split at the bar, trimmed and upper-cased, and the empty piece after the
  // last bar is dropped. That leaves *.BAK and *.OLD.
  TVirtualNode* mine = dc.OwnFilters_AddFilter(&filters, u"Mine ä"_s, u"C:\\Data"_s, u" *.bak | *.old|"_s, false, false,
                                               true, false);
  filters.SetCheckStateDirect(mine, TCheckState::csCheckedNormal);
  EXPECT_EQ(nogui_DC_OwnFilters::OwnFilters_JoinFilters(*mine->Data<TTreeData_DC_Type>(), u';'), u"*.BAK;*.OLD"_s);
  ASSERT_TRUE(nogui_DC_OwnFilters::OwnFilters_SaveToFile(u"C:\\f.ini"_s, &filters));

  TVirtualTreeModel back;
  int updated = -1, added = -1;
  ASSERT_TRUE(nogui_DC_OwnFilters::OwnFilters_LoadFromFile(u"C:\\f.ini"_s, &back, &dc, updated, added));
  // The four default filters and the one added here.
  EXPECT_EQ(added, 5);
  EXPECT_EQ(updated, 0);
  // Filters are found by name without regard to case, and this holds for the umlaut too.
  TVirtualNode* again = nogui_DC_OwnFilters::OwnFilters_FindNode(u"MINE Ä"_s, &back);
  ASSERT_NE(again, nullptr);
  const auto* t = again->Data<TTreeData_DC_Type>();
  EXPECT_EQ(t->Dirs, QStringList{u"C:\\Data"_s});
  EXPECT_TRUE(t->RemoveEmptySubDirs.value(0));
  EXPECT_FALSE(t->Rekursiv.value(0));
  EXPECT_EQ(again->checkState, TCheckState::csCheckedNormal);
  EXPECT_TRUE(back.RootNode()->children[0]->Data<TTreeData_DC_Type>()->UseTranslation);
  // Importing again updates instead of adding.
  ASSERT_TRUE(nogui_DC_OwnFilters::OwnFilters_LoadFromFile(u"C:\\f.ini"_s, &back, &dc, updated, added));
  EXPECT_EQ(added, 0);
  // The filters are matched by name on import, so reading the same file a second time meets all
  // five and adds none.
  EXPECT_EQ(updated, 5);
  int reserved = -1, count = -1;
  EXPECT_TRUE(nogui_DC_OwnFilters::OwnFilters_CountChecked(u"C:\\f.ini"_s, reserved, count));
  // Only the filter added here was ticked before saving; the file is counted directly, without a
  // tree.
  EXPECT_EQ(count, 1);
  // An empty tree leaves no file.
  TVirtualTreeModel empty;
  // Saving an empty tree reports false and takes the old file away, so a later load cannot bring
  // back filters the user has deleted.
  EXPECT_FALSE(nogui_DC_OwnFilters::OwnFilters_SaveToFile(u"C:\\f.ini"_s, &empty));
  EXPECT_FALSE(exists(u"C:\\f.ini"_s));
  EXPECT_FALSE(nogui_DC_OwnFilters::OwnFilters_LoadFromFile(u"C:\\f.ini"_s, &back, &dc, updated, added));
}

TEST_F(DriveCleanerTest, OwnFilterSearch) {
  file(u"C:\\Data\\x.bak"_s);
  file(u"C:\\Data\\sub\\y.bak"_s);
  file(u"C:\\Elsewhere\\deep\\a.tmp"_s);
  file(u"C:\\Elsewhere\\noext"_s);
  TVirtualTreeModel filters;
  TVirtualNode* f1 = dc.OwnFilters_AddFilter(&filters, u"Bak"_s, u"C:\\Data"_s, u"*.bak"_s, false, false, false, false);
  // Has no folder of its own and covers whole drives. C:\Data\x.bak fits both this filter and the
  // first one and must still be listed once.
  TVirtualNode* f2 = dc.OwnFilters_AddFilter(&filters, u"All"_s, u""_s, u"*.TMP|*.*"_s, false, true, false, true);
  filters.SetCheckStateDirect(f1, TCheckState::csCheckedNormal);
  filters.SetCheckStateDirect(f2, TCheckState::csCheckedNormal);
  EXPECT_FALSE(f2->Data<TTreeData_DC_Type>()->Dirs.contains(u"Z:\\"_s)) << "the host's root is never a default drive";
  dc.Search_OwnFilters(&results, &filters);
  QStringList f = found();
  f.sort();
  // "*.*" needs a dot in whole-drive passes.
  EXPECT_TRUE(f.contains(u"C:\\Elsewhere\\deep\\a.tmp"_s));
  EXPECT_FALSE(f.contains(u"C:\\Elsewhere\\noext"_s));
  EXPECT_TRUE(f.contains(u"C:\\Data\\x.bak"_s));
  EXPECT_EQ(f.count(u"C:\\Data\\x.bak"_s), 1);
  // Rows from the user's own filters carry the number 999, whichever filter found them.
  for (const QString& p : f)
    EXPECT_EQ(row(p)->Data<TTreeData_DriveCleaner>()->TypeID, 999);
}

TEST_F(DriveCleanerTest, CountsAndCompare) {
  file(kTemp + u"a.tmp"_s, "123");
  file(kTemp + u"b.log"_s, "1");
  loadIni(kTempCategory);
  search();
  results.SetCheckStateDirect(row(kTemp + u"b.log"_s), TCheckState::csUncheckedNormal);
  qint64 checked = 0, bytes = 0;
  // The return value counts the group's rows, ticked or not. The other two figures take in ticked
  // rows only: a.tmp with its 3 bytes.
  EXPECT_EQ(dc.Count_FilesInThisGroup(&results, 5, checked, bytes), 2);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(bytes, 3);
  // The path is asked for in lower case and still leads to the row.
  EXPECT_EQ(dc.Find_Node_By_Path(&results, (kTemp + u"A.TMP"_s).toLower()), row(kTemp + u"a.tmp"_s));
  // The search adds plain rows; headers are put in by whoever groups them, so there is none to
  // find here.
  EXPECT_EQ(dc.Find_Header_for_ThisType(&results, 5), nullptr);
  // By column 0 a.tmp comes before b.log; by column 3 the order is the other way round.
  EXPECT_LT(TDriveCleaner::DefaultEvent_CompareNodes(row(kTemp + u"a.tmp"_s), row(kTemp + u"b.log"_s), 0), 0);
  EXPECT_GT(TDriveCleaner::DefaultEvent_CompareNodes(row(kTemp + u"a.tmp"_s), row(kTemp + u"b.log"_s), 3), 0);
  // A dot at the very beginning does not start an extension, a dot at the end leaves an empty one,
  // and of several dots the last decides.
  EXPECT_EQ(nogui_DC::ExtensionOf(u".hidden"_s), QString());
  EXPECT_EQ(nogui_DC::ExtensionOf(u"name."_s), QString());
  EXPECT_EQ(nogui_DC::ExtensionOf(u"a.b.c"_s), u"c"_s);
  EXPECT_TRUE(nogui_DC::Wildcard_Match(u"FILE0001.CHK"_s, u"FILE*.CHK"_s));
  EXPECT_FALSE(nogui_DC::Wildcard_Match(u"NOEXT"_s, u"*.*"_s));
  EXPECT_TRUE(nogui_DC::Wildcard_Match(u"A.BA~"_s, u"*.??~"_s));
}

} // namespace

namespace {

// Random bytes and mangled versions of valid files through every reader of the cleaner.
TEST_F(DriveCleanerTest, ReadersSurviveGarbage) {
  // Holds a category with a folder pair as well as a user filter, so one text reaches into both
  // kinds of reader before it is mangled.
  const QByteArray valid =
      "[ThisINI]\r\nMinVersion=10\r\n[Temp]\r\nID=5\r\nDir1=%TEMPDIR_USER%\r\nFilter1=*.*\r\nRecurse1=1\r\n"
      "[F]\r\nchecked=1\r\nallHDDS=0\r\nFilters=*.A|*.B\r\nDir=C:\\x\r\nUseTranslation=1\r\n";
  quint32 seed = 12345;
  // A small generator with a fixed start, so each run sees the same inputs. The lowest bits of
  // such a generator repeat quickly, which is why they are shifted away.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    QByteArray bytes;
    // Even rounds are pure noise of 0 to 599 bytes. Every other one of them starts with a byte
    // order mark, UTF-16 and UTF-8 by turns, to lead the reader into its decoding paths.
    if (round % 2 == 0) {
      bytes.resize(int(next() % 600));
      for (char& c : bytes)
        c = char(next());
      if (round % 4 == 0)
        bytes.prepend(round % 8 == 0 ? "\xFF\xFE" : "\xEF\xBB\xBF");
    } else {
      bytes = valid;
      // Overwrites up to eight bytes and keeps the length, so most of the text still parses and
      // the damage gets past the first checks.
      for (int i = 0; i < 8; ++i)
        bytes[int(next() % bytes.size())] = char(next());
      // Makes the version a number of twenty digits, too large even for 64 bits, provided the 10
      // has come through the damage above.
      if (round % 5 == 1)
        bytes.replace("10", "99999999999999999999");
    }
    machine.writeFile(u"C:\\fuzz.ini"_s, bytes);
    // The types tree is used again in each round, so loading also has to cope with what the round
    // before left in it.
    dc.Load_Ini_into_Tree(&types, u"C:\\fuzz.ini"_s, win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\fuzz"_s);
    TVirtualTreeModel filters;
    int updated = 0, added = 0, reserved = 0, count = 0;
    nogui_DC_OwnFilters::OwnFilters_LoadFromFile(u"C:\\fuzz.ini"_s, &filters, &dc, updated, added);
    nogui_DC_OwnFilters::OwnFilters_CountChecked(u"C:\\fuzz.ini"_s, reserved, count);
    dc.Load_AusnahmeListen_FromFiles(u"C:\\fuzz.ini"_s, u"C:\\fuzz.ini"_s);
    // The filter tree is new in each round. Whatever the garbage contained, the number of filters
    // reported as added must be the number of rows in it.
    EXPECT_EQ(filters.RootNodeCount(), added);
  }
}

} // namespace
