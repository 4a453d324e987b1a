/*
 * Checks the file, folder and drive helpers of quib_files and the recycle bin on a simulated
 * machine, with real files in its host folder. The fixture points XDG_DATA_HOME at a temporary
 * directory, so that the bin starts empty and the user's own trash is left alone, and then runs
 * Detect. Tests create files through the machine, call the helpers with Windows paths and look at
 * the result on the host side. Deletion is tried against a file held by another process and
 * against one the file system refuses to give up.
 */
#include "foundation/quib_files.h"

#include "foundation/quib_apptools2.h"
#include "foundation/quib_recyclebin.h"
#include "platform/Trash.h"
#include "platform/WinFile.h"
#include "platform/tests/HeldFile.h"
#include "platform/tests/TinyPe.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quib_files;

namespace {

class FilesTest : public ::testing::Test {
protected:
  // The old value is saved in the initializer list, before the body overwrites it. The data
  // directory is a member and so already exists when its path is used here.
  FilesTest() : previous(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
  }
  ~FilesTest() override {
    // An unset and an empty variable look the same in previous, and both end as unset.
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  // Asks the host's file system directly, so a check does not depend on the helpers under test.
  bool exists(const QString& windowsPath) { return QFileInfo::exists(machine.hostPath(windowsPath)); }
  void mkdir(const QString& windowsPath) { QDir().mkpath(machine.hostPath(windowsPath)); }

  QByteArray previous;
  QTemporaryDir data;
  testkit::TestMachine machine;
};

TEST_F(FilesTest, FixedLettersSkipFloppyAndOptical) {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral("[Software\\\\Wine\\\\Drives]\n\"a:\"=\"floppy\"\n\"c:\"=\"hd\"\n\"d:\"=\"hd\"\n\"e:\"=\"cdrom\"\n\"z:\"=\"network\"\n");
  testkit::TestMachine m(o);
  // Drive folders in the prefix: one outside it is left out of the default selection anyway.
  const QString disks = m.prefix() + QStringLiteral("/disks");
  // A, D and E get a folder and a drive link, so A and E are left out for their type (floppy,
  // cdrom) and not because they are missing.
  for (const char* letter : {"a", "d", "e"}) {
    QDir().mkpath(disks + u'/' + QLatin1String(letter));
    QFile::link(disks + u'/' + QLatin1String(letter), m.prefix() + QStringLiteral("/dosdevices/") + QLatin1String(letter) + u':');
  }
  EXPECT_EQ(Drive_FixedLetters(), QStringLiteral("CD"));
  EXPECT_EQ(Drive_FixedLettersAnsi(), QByteArray("CD"));

  DriveVolumeInfo info;
  // A preset value shows that a failed query clears the record instead of leaving old data in it.
  info.SerialNumber = 77;
  EXPECT_FALSE(Drive_GetVolumeInfo(u'Q', info));
  EXPECT_EQ(info.SerialNumber, 0u);
  ASSERT_TRUE(Drive_GetVolumeInfo(u'C', info));
  EXPECT_GT(info.TotalBytes, 0);
  EXPECT_FALSE(info.FileSystemName.isEmpty());
  qint64 free = 0, total = 0;
  EXPECT_FALSE(Drive_GetFreeSpace(u'Q', free, total));
  // Failure is -1, which a caller can tell from a full drive with 0 bytes free.
  EXPECT_EQ(free, -1);
  EXPECT_EQ(total, -1);
}

TEST_F(FilesTest, SizesDatesAndVersions) {
  machine.writeFile(QStringLiteral("C:\\f\\empty.txt"), {});
  EXPECT_EQ(File_GetSize(QStringLiteral("C:\\f\\empty.txt")), 0);
  // A folder and a missing file both give -1, so that 0 can mean an empty file.
  EXPECT_EQ(File_GetSize(QStringLiteral("C:\\f")), -1);
  EXPECT_EQ(File_GetSize(QStringLiteral("C:\\f\\none.txt")), -1);
  const QDateTime stamp = File_GetDateTime(QStringLiteral("C:\\f\\empty.txt"));
  ASSERT_TRUE(stamp.isValid());
  // Times come in the two-second steps of DOS file times, so the seconds are even.
  EXPECT_EQ(stamp.time().second() % 2, 0);
  EXPECT_LT(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 120);
  EXPECT_FALSE(File_GetDateTime(QStringLiteral("C:\\f\\none.txt")).isValid());

  // The block holds FileVersion alone, with spaces around it that must be trimmed. A missing
  // entry, a program without version data and a file that is no program all return false.
  machine.writeFile(QStringLiteral("C:\\f\\app.exe"),
                    testhelpers::tinyPe(testhelpers::versionBlock(0x0407, 0x04E4, {{QStringLiteral("FileVersion"), QStringLiteral("  27.0.1 ")}})));
  machine.writeFile(QStringLiteral("C:\\f\\plain.exe"), testhelpers::tinyPe({}));
  QString text;
  ASSERT_TRUE(File_GetVersionString(QStringLiteral("C:\\f\\app.exe"), QStringLiteral("FileVersion"), text));
  EXPECT_EQ(text, QStringLiteral("27.0.1"));
  EXPECT_FALSE(File_GetVersionString(QStringLiteral("C:\\f\\app.exe"), QStringLiteral("ProductName"), text));
  EXPECT_FALSE(File_GetVersionString(QStringLiteral("C:\\f\\plain.exe"), QStringLiteral("FileVersion"), text));
  EXPECT_FALSE(File_GetVersionString(QStringLiteral("C:\\f\\empty.txt"), QStringLiteral("FileVersion"), text));
}

TEST_F(FilesTest, WalksSkipDotFoldersAndFollowMasks) {
  machine.writeFile(QStringLiteral("C:\\w\\a.tmp"), "1");
  machine.writeFile(QStringLiteral("C:\\w\\b.log"), "22");
  machine.writeFile(QStringLiteral("C:\\w\\sub\\c.tmp"), "333");
  machine.writeFile(QStringLiteral("C:\\w\\sub\\deep\\d.tmp"), "4444");
  machine.writeFile(QStringLiteral("C:\\w\\.cache\\e.tmp"), "55555");
  QStringList list;
  Folder_FindFiles(QStringLiteral("C:\\w\\"), QStringLiteral("*.tmp"), list);
  EXPECT_EQ(list, QStringList{QStringLiteral("C:\\w\\a.tmp")});
  list.clear();
  Folder_FindFilesRecursive(QStringLiteral("C:\\w\\"), QStringLiteral("*.tmp"), list);
  // Sorted before comparing, so the test does not depend on the order in which the walk meets the
  // files.
  list.sort();
  EXPECT_EQ(list, (QStringList{QStringLiteral("C:\\w\\a.tmp"), QStringLiteral("C:\\w\\sub\\c.tmp"),
                               QStringLiteral("C:\\w\\sub\\deep\\d.tmp")}));
  list.clear();
  Folder_ListFilesUpper(QStringLiteral("C:\\w\\"), QStringLiteral("*.*"), list);
  list.sort();
  EXPECT_EQ(list, (QStringList{QStringLiteral("C:\\W\\A.TMP"), QStringLiteral("C:\\W\\B.LOG")}));
  list.clear();
  Folder_ListSubfolderNames(QStringLiteral("C:\\w\\"), list);
  EXPECT_EQ(list, QStringList{QStringLiteral("sub")});
  list.clear();
  Folder_ListSubfoldersRecursive(QStringLiteral("C:\\w\\"), list);
  EXPECT_EQ(list, (QStringList{QStringLiteral("C:\\w\\sub"), QStringLiteral("C:\\w\\sub\\deep")}));

  qint64 count = 0, bytes = 0;
  // The four files outside .cache have 1 + 2 + 3 + 4 = 10 bytes.
  Folder_CountFilesLimited(QStringLiteral("C:\\w\\"), count, bytes, 100, 1000);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(bytes, 10);
  count = 0;
  bytes = 0;
  Folder_CountFilesLimited(QStringLiteral("C:\\w\\"), count, bytes, 2, 1000);
  EXPECT_EQ(count, 2);
  // The count passed in is carried on: it already equals the limit of 5, so no file is added and
  // bytes stays 0.
  count = 5;
  bytes = 0;
  Folder_CountFilesLimited(QStringLiteral("C:\\w\\"), count, bytes, 5, 1000);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(bytes, 0);

  // No file matches *.none, yet the path is reachable: the folder decides, not the mask.
  EXPECT_TRUE(Path_IsReachable("C:\\w\\*.none"));
  EXPECT_FALSE(Path_IsReachable("C:\\nowhere\\*.*"));
  EXPECT_FALSE(Path_IsReachable("Q:\\*.*"));
  EXPECT_FALSE(Path_IsReachable("\\\\server\\share\\*.*"));
}

TEST_F(FilesTest, RemoveEmptySubDirs) {
  // The only file lies in a\b; x, y\z are empty; .keep is a dot folder.
  machine.writeFile(QStringLiteral("C:\\s\\a\\b\\file"), "f");
  mkdir(QStringLiteral("C:\\s\\x"));
  mkdir(QStringLiteral("C:\\s\\y\\z"));
  mkdir(QStringLiteral("C:\\s\\a\\empty"));
  mkdir(QStringLiteral("C:\\s\\.keep\\inner"));
  // Works from the bottom up: y holds only z, so it is empty and goes once z is gone. Folders that
  // lead to a file stay.
  Folder_RemoveEmptySubDirs(QStringLiteral("C:\\s\\"), QStringLiteral("C:\\s\\"), true);
  EXPECT_TRUE(exists(QStringLiteral("C:\\s\\a\\b\\file")));
  EXPECT_TRUE(exists(QStringLiteral("C:\\s")));
  EXPECT_FALSE(exists(QStringLiteral("C:\\s\\x")));
  EXPECT_FALSE(exists(QStringLiteral("C:\\s\\y")));
  EXPECT_FALSE(exists(QStringLiteral("C:\\s\\a\\empty")));
  EXPECT_TRUE(exists(QStringLiteral("C:\\s\\.keep\\inner")));

  // Flat: only empty direct subfolders.
  mkdir(QStringLiteral("C:\\t\\e1"));
  mkdir(QStringLiteral("C:\\t\\n1\\e2"));
  // Without recursion n1 is not empty, because it holds e2, and so both stay.
  Folder_RemoveEmptySubDirs(QStringLiteral("C:\\t\\"), QStringLiteral("C:\\t\\"), false);
  EXPECT_FALSE(exists(QStringLiteral("C:\\t\\e1")));
  EXPECT_TRUE(exists(QStringLiteral("C:\\t\\n1\\e2")));

  // Every empty folder below goes, the given one stays; a tree with a file stays.
  mkdir(QStringLiteral("C:\\u\\p\\q\\r"));
  machine.writeFile(QStringLiteral("C:\\u\\k\\f.txt"), "f");
  Folder_RemoveEmptySubfolders(QStringLiteral("C:\\u\\"));
  EXPECT_FALSE(exists(QStringLiteral("C:\\u\\p")));
  EXPECT_TRUE(exists(QStringLiteral("C:\\u\\k\\f.txt")));
  EXPECT_TRUE(exists(QStringLiteral("C:\\u")));

  mkdir(QStringLiteral("C:\\v\\p\\q"));
  // Unlike the call above, this one removes the given folder too. The next does the same with a
  // trailing backslash.
  Folder_RemoveEmptyTree(QStringLiteral("C:\\v"));
  EXPECT_FALSE(exists(QStringLiteral("C:\\v")));
  mkdir(QStringLiteral("C:\\v2\\p"));
  Folder_RemoveTreeIfEmpty(QStringLiteral("C:\\v2\\"));
  EXPECT_FALSE(exists(QStringLiteral("C:\\v2")));
}

// As the calls show, the third argument lets a read-only file be deleted, the fourth ends the
// attempts when the file is in use, and the last two are the number of retries and the pause in
// milliseconds.
TEST_F(FilesTest, DeleteWithRetryAgainstAFileAnotherProcessHolds) {
  const QString file = QStringLiteral("C:\\d\\held.txt");
  machine.writeFile(file, "x");
  {
    // Holds the file until the end of this block; the checks after it need the file released.
    testhelpers::HeldFile held(machine.hostPath(file));
    ASSERT_TRUE(held.holding());
    EXPECT_TRUE(File_IsLocked(file));
    EXPECT_TRUE(File_IsInUse(file));
    QElapsedTimer timer;
    timer.start();
    // Two retries: three attempts, a pause after each.
    EXPECT_FALSE(File_DeleteWithRetry(file, false, true, false, 2, 60));
    // Three pauses of 60 ms make 180; the bound leaves 5 ms for timer rounding.
    EXPECT_GE(timer.elapsed(), 175);
    EXPECT_TRUE(exists(file));
    // In use: ends at once and is reported as not deleted.
    timer.restart();
    EXPECT_FALSE(File_DeleteWithRetry(file, false, true, true, 5, 6000));
    EXPECT_LT(timer.elapsed(), 15000);  // retrying would take 30 s; room for a loaded machine
    EXPECT_FALSE(File_DeleteWithRetry(file, true, true, true, 0, 0));
    EXPECT_TRUE(exists(file));
  }
  EXPECT_FALSE(File_IsInUse(file));
  EXPECT_FALSE(File_IsInUse(QStringLiteral("C:\\d\\none.txt")));
  // A missing file counts as locked but not as in use, so the two answers cannot stand in for each
  // other.
  EXPECT_TRUE(File_IsLocked(QStringLiteral("C:\\d\\none.txt")));
  ASSERT_TRUE(win::SetFileAttributesW(file, win::FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(File_DeleteWithRetry(file, false, false, false, 0, 0));
  EXPECT_TRUE(File_DeleteWithRetry(file, false, true, false, 0, 0));
  EXPECT_FALSE(exists(file));
  // Gone already: with the in-use flag that is success.
  EXPECT_TRUE(File_DeleteWithRetry(file, false, true, true, 2, 10));
  // Without the in-use flag a file that is already gone is a failure.
  EXPECT_FALSE(File_DeleteWithRetry(file, false, true, false, 0, 0));

  machine.writeFile(QStringLiteral("C:\\d\\ro.txt"), "r");
  win::SetFileAttributesW(QStringLiteral("C:\\d\\ro.txt"), win::FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(File_DeleteForce(QStringLiteral("C:\\d\\ro.txt")));
  EXPECT_FALSE(File_DeleteForce(QStringLiteral("C:\\d\\ro.txt")));
}

TEST_F(FilesTest, RecycleBinFamilyAndTheBinItself) {
  qint64 items = -1, bytes = -1;
  ASSERT_TRUE(quib_recyclebin::RecycleBin_Query(items, bytes));
  EXPECT_EQ(items, 0);
  EXPECT_EQ(bytes, 0);

  machine.writeFile(QStringLiteral("C:\\r\\one.txt"), "12345");
  machine.writeFile(QStringLiteral("C:\\r\\caf\u00e9.txt"), "123");
  machine.writeFile(QStringLiteral("C:\\r\\\u4e2d.txt"), "1");
  EXPECT_TRUE(File_RecycleA("C:\\r\\one.txt"));
  EXPECT_FALSE(File_RecycleA("C:\\r\\missing.txt"));
  // Characters of the ANSI code page pass; others cannot be named in 8 bits.
  EXPECT_TRUE(File_RecycleSilentA("C:\\r\\caf\xe9.txt"));
  EXPECT_TRUE(File_RecycleNoUI(QStringLiteral("C:\\r\\\u4e2d.txt")));
  EXPECT_FALSE(File_Recycle(QStringLiteral("C:\\r\\missing.txt")));
  // Starts as true so that the call must reset it: a missing file is a failure, not a cancellation
  // by the user.
  bool aborted = true;
  EXPECT_FALSE(File_RecycleWithOwner(nullptr, "C:\\r\\missing.txt", aborted));
  EXPECT_FALSE(aborted);
  ASSERT_TRUE(quib_recyclebin::RecycleBin_Query(items, bytes));
  // Three files went in, with 5 + 3 + 1 = 9 bytes; the failed calls added nothing.
  EXPECT_EQ(items, 3);
  EXPECT_EQ(bytes, 9);

  machine.writeFile(QStringLiteral("C:\\r\\move.txt"), "m");
  // The test has not made C:\r2, so the move has to create the target folder.
  EXPECT_TRUE(File_MoveWithUndo(QStringLiteral("C:\\r\\move.txt"), QStringLiteral("C:\\r2\\moved.txt")));
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\r2\\moved.txt")), QByteArray("m"));

  EXPECT_TRUE(quib_recyclebin::RecycleBin_EmptySilently());
  ASSERT_TRUE(quib_recyclebin::RecycleBin_Query(items, bytes));
  EXPECT_EQ(items, 0);
}

// Emptying the bin records each item as the disk answered: an item the file system keeps (an
// immutable file) is refused, named by where it was, and stays listed in the bin; the others
// are done with their bytes. Once it may go, the next emptying takes it.
TEST_F(FilesTest, EmptyingTheBinRecordsWhatStayed) {
  machine.writeFile(QStringLiteral("C:\\r\\free.txt"), "12345");
  machine.writeFile(QStringLiteral("C:\\r\\pinned.txt"), "123");
  ASSERT_TRUE(File_RecycleA("C:\\r\\free.txt"));
  ASSERT_TRUE(File_RecycleA("C:\\r\\pinned.txt"));
  QString pinned;
  // The immutable flag must be set on the file as it lies in the bin, so its host path is looked
  // up by its original name.
  for (const platform::Trash::Item& item : platform::Trash::items())
    if (item.originalWindowsPath.endsWith(QStringLiteral("pinned.txt"), Qt::CaseInsensitive))
      pinned = item.filesPath();
  ASSERT_FALSE(pinned.isEmpty());
  // Setting the flag needs rights and a file system that supports it; without them the test is
  // skipped.
  if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), pinned}) != 0)
    GTEST_SKIP() << "chattr +i is not available here";
  StepOutcome outcome;
  quib_recyclebin::RecycleBin_Empty(outcome);
  // Cleared before the checks, because a failed ASSERT leaves the test at once and an immutable
  // file would keep the temporary directory from being removed.
  QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), pinned});
  EXPECT_EQ(outcome.doneCount(), 1);
  EXPECT_EQ(outcome.doneBytes(), 5);
  // first() below needs an entry, so a wrong size ends the test here.
  ASSERT_EQ(outcome.refusals().size(), 1);
  EXPECT_EQ(outcome.refusals().first().error, win::DWORD(win::ERROR_ACCESS_DENIED));
  EXPECT_EQ(outcome.refusals().first().bytes, 3);
  EXPECT_EQ(outcome.refusals().first().items, QStringList{QStringLiteral("C:\\r\\pinned.txt")});
  qint64 items = -1, bytes = -1;
  ASSERT_TRUE(quib_recyclebin::RecycleBin_Query(items, bytes));
  EXPECT_EQ(items, 1);
  EXPECT_TRUE(QFileInfo::exists(pinned));

  // A fresh outcome, so the counts are those of the second emptying alone: the one item that had
  // stayed.
  StepOutcome again;
  quib_recyclebin::RecycleBin_Empty(again);
  EXPECT_EQ(again.doneCount(), 1);
  EXPECT_FALSE(again.anyRefused());
  ASSERT_TRUE(quib_recyclebin::RecycleBin_Query(items, bytes));
  EXPECT_EQ(items, 0);
}

} // namespace

// Z: is the host's root on a Wine machine: never part of the default drive selection.
TEST(DefaultDrives, LeaveOutTheHostRoot) {
  testkit::TestMachine m;
  // Other letters are not checked; the machine has to offer C and leave out Z.
  const QString letters = Drive_FixedLetters();
  EXPECT_TRUE(letters.contains(u'C')) << letters.toStdString();
  EXPECT_FALSE(letters.contains(u'Z')) << letters.toStdString();
}
