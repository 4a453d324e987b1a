// The deleted-file engine on a machine whose drive D: is a FAT image made here (its raw
// volume is the dosdevices "d::" link), on the Recycle Bin and on a file held open.
#include "ImageDrives.h"

#include "drivetools/undelete/nogui_Vedidavur.h"

#include "foundation/global.h"
#include "platform/DeletedEntries.h"
#include "platform/MachineBounds.h"
#include "platform/Trash.h"
#include "platform/WinPath.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace undeletetest;

namespace {

// Bundles the list model with the engine under test and records its messages, so a test can check
// what the user would have been told or asked. The model is declared before the engine because the
// engine takes its address, and members are built in declaration order. The callbacks capture
// this, so an Engine must stay where it was built: a copy's callbacks would still write to the
// first one.
struct Engine {
  TVirtualTreeModel tree;
  TVedidavur v{&tree};
  QStringList errors, warnings, questions;
  // The reply to each question the engine asks; false stands for the user's No.
  bool answer = false;
  Engine() {
    v.OnError = [this](const QString& t) { errors << t; };
    v.OnWarning = [this](const QString& t) { warnings << t; };
    v.OnAsk = [this](const QString& t) {
      questions << t;
      return answer;
    };
    // With the default settings an empty deleted file gets no row. Both filters are switched off
    // here so that tests using Engine see the unfiltered list.
    v.FLAG_DontShowZeroBytes = false;
    v.FLAG_DontShowLost = false;
  }
  // Indexes the top-level rows by full path. The pointers belong to the tree and die with their
  // rows, so a map taken before UndeleteFiles must not be used afterwards to reach a restored row.
  // Two rows with the same path would leave one entry, because insert replaces.
  QMap<QString, TVirtualNode*> rows() {
    QMap<QString, TVirtualNode*> out;
    for (auto& n : tree.RootNode()->children)
      out.insert(n->Data<TTreeData_VEDIDAVUR>()->FullPath, n.get());
    return out;
  }
  // Ticks the given rows as a user would. A missing path ends this function at once with a failure
  // that lists the rows there are; the calling test still runs on, with the later paths unticked.
  void check(const QStringList& paths) {
    const auto r = rows();
    for (const QString& p : paths) {
      ASSERT_TRUE(r.contains(p)) << p.toStdString() << " among " << QStringList(r.keys()).join(u", "_s).toStdString();
      r.value(p)->checkState = TCheckState::csCheckedNormal;
    }
  }
};

// The disk-space (0x0D) and duplicate (1) scans of D: list no deleted entry.
void expectNoDeletedInOtherScans(TVedidavur& v) {
  // Talks to the scanner below the engine, in the order it needs: a volume object, opening it, a
  // snapshot on it, then the scan that fills in the root record.
  auto* t = v.Vedidavur();
  for (win::DWORD flags : {0x0Du, 0x01u}) {
    void* vol = t->NewVolume();
    ASSERT_TRUE(t->OpenVolume(vol, u"D:\\"));
    void* snap = t->NewSnapshot(vol);
    undelete::TFILE_RECORD* root = nullptr;
    t->UpdateSnapshot(snap, flags, &root, nullptr, 0, nullptr);
    ASSERT_NE(root, nullptr);
    // A std::function rather than a plain lambda variable, because the body calls itself by name
    // to go down the tree. It counts a record's children and then theirs, but not the record it is
    // given: a deleted folder holding two deleted files counts as 3 from its parent.
    std::function<int(const undelete::TFILE_RECORD*)> deleted = [&](const undelete::TFILE_RECORD* r) {
      int n = 0;
      for (win::DWORD i = 0; i < r->NumDirItems; ++i)
        n += (r->DirItems[i].aRecord->Flags & undelete::FLAG_DELETED ? 1 : 0) + deleted(r->DirItems[i].aRecord);
      return n;
    };
    // The count walks records reached through the snapshot's root, so it is taken before the
    // snapshot is freed. The releases then run in the reverse order of creation.
    EXPECT_EQ(deleted(root), 0) << flags;
    t->FreeSnapshot(snap);
    t->CloseVolume(vol);
    t->FreeVolume(vol);
  }
}

// A machine with D: on a FAT image: "d:" an empty folder, "d::" the image.
class FatDrive : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QTemporaryDir dir;
  QString img;
  QString why;
  // Kept as a member so that it lasts through the test body; a local variable in SetUp would be
  // gone before the test starts.
  platform::MachineBounds::PickHold pick;
  // Builds the image first and the drive links after it. A skip or a failed assertion in here
  // keeps the test body from running, so tests can rely on D: being ready.
  void SetUp() override {
    if (const QString tool = testkit::MissingTool({u"mkfs.vfat"_s, u"mcopy"_s, u"mdel"_s, u"mdeltree"_s}); !tool.isEmpty())
      GTEST_SKIP() << tool.toStdString() << " is not installed (dosfstools, mtools)";
    img = dir.filePath(u"fat.img"_s);
    // 8192 blocks of 1 KiB make 8 MiB, or 16384 sectors of 512 bytes. At one sector per cluster
    // that leaves well over the 4085 clusters that FAT16 needs; much larger clusters would bring
    // an image this small under that limit.
    ASSERT_EQ(testkit::RunTool(u"mkfs.vfat"_s, {u"-C"_s, u"-F"_s, u"16"_s, u"-s"_s, u"1"_s, img, u"8192"_s}), 0);
    QDir().mkpath(dir.filePath(u"dfolder"_s));
    const QString dos = machine.prefix() + u"/dosdevices/"_s;
    ASSERT_TRUE(QFile::link(dir.filePath(u"dfolder"_s), dos + u"d:"_s));
    ASSERT_TRUE(QFile::link(img, dos + u"d::"_s));
    // D: lies outside the prefix: the user picked it and agreed to it this session.
    pick = platform::MachineBounds::testing::Picks::look(u"D:\\"_s);
    platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(u"D:"_s), true);
  }
  // Puts a file into the image through a host copy under src, because mcopy works from a file. The
  // folder step makes just the direct parent: for sub/inner.txt it creates sub, whereas a/b/c.txt
  // would need a to be in the image already.
  void put(const QString& rel, const QByteArray& data) {
    const QString src = dir.filePath(u"src/"_s + rel);
    QDir().mkpath(QFileInfo(src).path());
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closed before mcopy starts, since another process reads the file and must find all its bytes
    // on disk.
    f.close();
    // Without a slash the index is -1 and no folder is made. The result of mmd is not checked, so
    // a folder that already exists is no failure; a parent that is really missing shows up in the
    // mcopy assertion.
    const qsizetype slash = rel.lastIndexOf(u'/');
    if (slash > 0)
      testkit::RunTool(u"mmd"_s, {u"-D"_s, u"s"_s, u"-i"_s, img, u"::/"_s + rel.left(slash)});
    ASSERT_EQ(testkit::RunTool(u"mcopy"_s, {u"-i"_s, img, src, u"::/"_s + rel}), 0);
  }
};

} // namespace

// Deleting on FAT overwrites the first byte of the short name, so that letter is lost and shown as
// an underscore: a.bin comes back as _.bin and sub as _ub. A file with a long name keeps it whole,
// because the long name is stored in entries of its own.
TEST_F(FatDrive, DeletedFilesAreListedAndRestoredByteForByte) {
  const QByteArray a = testkit::RandomBytes(5000, 1), deep = testkit::RandomBytes(9000, 2), zero;
  put(u"a.bin"_s, a);
  put(u"keep.txt"_s, "still here");
  put(u"Some Long Name.dat"_s, deep);
  put(u"empty.txt"_s, zero);
  put(u"sub/inner.txt"_s, "inner text");
  // Deletion comes after all the writing. Nothing is stored in the image later, so the freed
  // clusters still hold their old content.
  ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/a.bin"_s, u"::/Some Long Name.dat"_s, u"::/empty.txt"_s}), 0);
  ASSERT_EQ(testkit::RunTool(u"mdeltree"_s, {u"-i"_s, img, u"::/sub"_s}), 0);

  Engine e;
  ASSERT_TRUE(e.v.SearchDriveLetters(u"D:"_s));
  const auto rows = e.rows();
  struct Row {
    QString path;
    qint64 size;
    quint32 condition;
  };
  // Condition 1 is expected throughout, even for the empty file, since no cluster was reused. The
  // 10 in the last row is the length of "inner text".
  const Row expected[] = {{u"D:\\_.bin"_s, 5000, 1},
                          {u"D:\\Some Long Name.dat"_s, 9000, 1},
                          {u"D:\\_mpty.txt"_s, 0, 1},
                          {u"D:\\_ub\\_nner.txt"_s, 10, 1}};
  for (const Row& r : expected) {
    SCOPED_TRACE(r.path.toStdString());
    ASSERT_TRUE(rows.contains(r.path)) << QStringList(rows.keys()).join(u", "_s).toStdString();
    EXPECT_EQ(rows.value(r.path)->Data<TTreeData_VEDIDAVUR>()->Size, r.size);
    EXPECT_EQ(rows.value(r.path)->Data<TTreeData_VEDIDAVUR>()->Condition, r.condition);
  }
  // A file that was not deleted must not turn up among the rows.
  EXPECT_FALSE(rows.contains(u"D:\\keep.txt"_s));

  e.check({u"D:\\_.bin"_s, u"D:\\Some Long Name.dat"_s, u"D:\\_mpty.txt"_s, u"D:\\_ub\\_nner.txt"_s});
  // Four ticked rows from one drive name that drive once.
  EXPECT_EQ(e.v.GetDrivesVedidavurWillUndeleteFrom(), u"D"_s);
  e.v.UndeleteFiles(u"C:\\restored"_s, false);
  EXPECT_EQ(e.v.Result_Files_Restored, 4) << e.errors.join(u'\n').toStdString();
  EXPECT_EQ(e.v.Result_Files_Failed, 0);
  // Below the target the rows keep their path without the drive: D:\_ub\_nner.txt lands in
  // C:\restored\_ub\_nner.txt.
  const QString out = machine.hostPath(u"C:\\restored"_s);
  EXPECT_EQ(readHost(out + u"/_.bin"_s), a);
  EXPECT_EQ(readHost(out + u"/Some Long Name.dat"_s), deep);
  EXPECT_EQ(readHost(out + u"/_mpty.txt"_s), zero) << "a zero-byte file is made empty";
  EXPECT_EQ(readHost(out + u"/_ub/_nner.txt"_s), "inner text");
  // The map was taken before the restore, so its size is the old row count. Comparing with that
  // instead of with zero leaves room for rows beyond the four restored ones.
  EXPECT_EQ(e.tree.RootNodeCount(), int(rows.size()) - 4) << "restored rows leave the list";
}

TEST_F(FatDrive, DefaultsHideZeroByteAndLostFilesAndScansWithOtherFlagsListNone) {
  put(u"a.bin"_s, testkit::RandomBytes(700, 3));
  put(u"empty.txt"_s, {});
  ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/a.bin"_s, u"::/empty.txt"_s}), 0);
  // Uses the engine directly, because the Engine helper would switch off the two filters this test
  // is about.
  TVirtualTreeModel tree;
  TVedidavur v(&tree);
  ASSERT_TRUE(v.SearchDriveLetters(u"d:\\"_s));
  // Two files were deleted but one row is expected: the empty one is filtered out. The assertion
  // also guards the access to the first child below.
  ASSERT_EQ(tree.RootNodeCount(), 1);
  EXPECT_EQ(tree.RootNode()->children[0]->Data<TTreeData_VEDIDAVUR>()->FullPath, u"D:\\_.bin"_s);
  // The disk-space and duplicate scans of the same drive hold no deleted entry.
  expectNoDeletedInOtherScans(v);
}

// Names read from a volume never lead out of the chosen folder.
TEST_F(FatDrive, HostileNamesStayInsideTheTarget) {
  // Separators, colons and control characters each become an underscore, and so do the dots of a
  // name or path part that is nothing but dots. "..\..\etc" has four such dots and two
  // backslashes, which gives six underscores before etc, while the dot in ok.txt stays.
  struct Row {
    QString name, safe;
  } const rows[] = {{u".."_s, u"__"_s},          {u"a\\b"_s, u"a_b"_s},   {u"a/b"_s, u"a_b"_s},
                    {u"c:x"_s, u"c_x"_s},         {u"x\u0001y"_s, u"x_y"_s}, {u"."_s, u"_"_s},
                    {u"..\\..\\etc"_s, u"______etc"_s}, {u"ok.txt"_s, u"ok.txt"_s}};
  for (const Row& r : rows)
    EXPECT_EQ(TVedidavur::SafeName(r.name), r.safe) << r.name.toStdString();
  TVirtualTreeModel tree;
  TVedidavur v(&tree);
  const QString escapes[] = {u"D:\\..\\..\\outside.txt"_s, u"D:\\dir\\..\\..\\x"_s};
  for (const QString& p : escapes) {
    const QString target = v.TargetPathOf(p, u"C:\\restored"_s);
    // The prefix alone would not be enough: C:\restored\..\x also starts with the target folder
    // and still leads out of it. Hence the second check for a parent step anywhere in the path.
    EXPECT_TRUE(target.startsWith(u"C:\\restored\\"_s)) << target.toStdString();
    EXPECT_FALSE(target.contains(u"..\\"_s)) << target.toStdString();
  }
}

// The low three bits carry the condition. Values 1 to 3 pass through unchanged, and the bit worth
// 4 outweighs the others, so 7 gives 4. The top bit, set in each row, does not affect the result,
// and with no low bit set the condition is 0.
TEST(VedidavurRules, ConditionOfFlags) {
  const std::pair<quint32, quint32> rows[] = {{0x80000001u, 1}, {0x80000002u, 2}, {0x80000003u, 3},
                                              {0x80000004u, 4}, {0x80000007u, 4}, {0x80000000u, 0}};
  for (const auto& [flags, condition] : rows)
    EXPECT_EQ(TVedidavur::ConditionOfFlags(flags), condition) << std::hex << flags;
}

// Going back to a drive root, the bin's own folder is left out of the path; otherwise the restored
// file would land in the bin folder again. With any deeper target it is an ordinary folder and
// stays in the path.
TEST(VedidavurRules, RecycleBinFolderDropsOutOnlyForADriveRoot) {
  testkit::TestMachine machine;
  QDir().mkpath(machine.hostPath(u"C:\\target"_s));
  TVirtualTreeModel tree;
  TVedidavur v(&tree);
  EXPECT_EQ(v.TargetPathOf(u"C:\\$RECYCLE.BIN\\x.txt"_s, u"C:\\"_s), u"C:\\x.txt"_s);
  EXPECT_EQ(v.TargetPathOf(u"C:\\$RECYCLE.BIN\\x.txt"_s, u"C:\\target"_s), u"C:\\target\\$RECYCLE.BIN\\x.txt"_s);
  EXPECT_EQ(v.TargetPathOf(u"C:\\RECYCLER\\x.txt"_s, u"C:\\"_s), u"C:\\x.txt"_s);
  // With folder structures ignored just the file name survives: C:\a\b\x.txt becomes
  // C:\target\x.txt. The blanks around the target are there to show that it is trimmed.
  v.FLAG_IgnoreFolderStructures = true;
  EXPECT_EQ(v.TargetPathOf(u"C:\\a\\b\\x.txt"_s, u" C:\\target "_s), u"C:\\target\\x.txt"_s);
}

// A refused overwrite is neither a success nor a failure: both counters stay at zero and the row
// remains, so the user can try again with another target.
TEST_F(FatDrive, OverwriteNoKeepsTheRowAndCountsNothing) {
  put(u"a.bin"_s, testkit::RandomBytes(700, 4));
  ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/a.bin"_s}), 0);
  // The file in the way bears the name the row will have, with the underscore, or no question
  // would be asked.
  machine.writeFile(u"C:\\restored\\_.bin"_s, "mine");
  Engine e;
  ASSERT_TRUE(e.v.SearchDriveLetters(u"D"_s));
  e.check({u"D:\\_.bin"_s});
  e.answer = false;
  e.v.UndeleteFiles(u"C:\\restored"_s, false);
  EXPECT_EQ(e.questions.size(), 1);
  EXPECT_EQ(e.v.Result_Files_Restored, 0);
  EXPECT_EQ(e.v.Result_Files_Failed, 0);
  EXPECT_EQ(e.tree.RootNodeCount(), 1);
  EXPECT_EQ(machine.readFile(u"C:\\restored\\_.bin"_s), "mine");
}

// Stop during a file: it is not counted and its partial target goes.
TEST_F(FatDrive, StopLeavesNoPartialFile) {
  // Large enough that the engine calls ProcessMessages more than once during the copy, which the
  // abort below depends on.
  put(u"big.bin"_s, testkit::RandomBytes(3 * 1024 * 1024, 5));
  ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/big.bin"_s}), 0);
  Engine e;
  ASSERT_TRUE(e.v.SearchDriveLetters(u"D"_s));
  e.check({u"D:\\_ig.bin"_s});
  int chunks = 0;
  // The first call passes and the second raises the abort, so the stop arrives when the copy is
  // under way and not before it starts.
  e.v.ProcessMessages = [&] {
    if (++chunks == 2)
      global::AbortRequested = true;
  };
  e.v.UndeleteFiles(u"C:\\restored"_s, false);
  // The flag is global to the process; left set, it would reach into the tests that run after this
  // one.
  global::AbortRequested = false;
  EXPECT_EQ(e.v.Result_Files_Restored, 0);
  EXPECT_EQ(e.tree.RootNodeCount(), 1);
  EXPECT_FALSE(QFile::exists(machine.hostPath(u"C:\\restored\\_ig.bin"_s)));
}

// Covers the two sources that need no raw volume: the Recycle Bin, and a deleted file that a
// running process still has open. On Linux the data of such a file lives on until its last
// descriptor is closed.
TEST(VedidavurSources, RecycledAndHeldOpenFilesAreListedAndRestored) {
  testkit::TestMachine machine;
  const QByteArray recycled = testkit::RandomBytes(3000, 6), held = testkit::RandomBytes(12000, 7);
  machine.writeFile(u"C:\\docs\\recycled.txt"_s, recycled);
  machine.writeFile(u"C:\\docs\\held.log"_s, held);
  // Receives what the trash made of the file. The row is looked up by item.name, because the name
  // in the bin need not be the old one.
  platform::Trash::Item item;
  ASSERT_TRUE(platform::Trash::moveToTrash(machine.hostPath(u"C:\\docs\\recycled.txt"_s), &item));
  // Another process keeps the file open after it is deleted; it says so once it has it open.
  testhelpers::HeldFile holder(machine.hostPath(u"C:\\docs\\held.log"_s));
  // Must hold before the file is removed. Were it deleted first, there would be nothing left to
  // open and no data to bring back.
  ASSERT_TRUE(holder.holding());
  ASSERT_TRUE(QFile::remove(machine.hostPath(u"C:\\docs\\held.log"_s)));

  Engine e;
  ASSERT_TRUE(e.v.SearchDriveLetters(u"C"_s));
  const auto rows = e.rows();
  const QString recycledRow = u"C:\\$RECYCLE.BIN\\"_s + item.name;
  EXPECT_TRUE(rows.contains(recycledRow)) << QStringList(rows.keys()).join(u", "_s).toStdString();
  EXPECT_TRUE(rows.contains(u"C:\\docs\\held.log"_s)) << QStringList(rows.keys()).join(u", "_s).toStdString();
  e.check({recycledRow, u"C:\\docs\\held.log"_s});
  e.v.UndeleteFiles(u"C:\\back"_s, false);
  // Released after the restore: closing the last descriptor frees the data the engine reads.
  holder.release();
  EXPECT_EQ(e.v.Result_Files_Restored, 2) << e.errors.join(u'\n').toStdString();
  // C:\back is not a drive root, so the bin's folder stays in the restored path.
  EXPECT_EQ(machine.readFile(u"C:\\back\\$RECYCLE.BIN\\"_s + item.name), recycled);
  EXPECT_EQ(machine.readFile(u"C:\\back\\docs\\held.log"_s), held);
  EXPECT_TRUE(QFile::exists(item.filesPath())) << "restoring copies; the item stays in the bin";
}

// The counterpart to the held file: once the last link is gone and no process has it open, C:
// offers no row. The search itself still reports success, so an empty list is not an error.
TEST(VedidavurSources, ADeletedFileNobodyHoldsIsNotFound) {
  testkit::TestMachine machine;
  machine.writeFile(u"C:\\gone.txt"_s, "bye");
  ASSERT_TRUE(QFile::remove(machine.hostPath(u"C:\\gone.txt"_s)));
  TVirtualTreeModel tree;
  TVedidavur v(&tree);
  v.FLAG_DontShowZeroBytes = false;
  ASSERT_TRUE(v.SearchDriveLetters(u"C"_s));
  EXPECT_EQ(tree.RootNodeCount(), 0);
}

namespace {

// D: on an NTFS image written through an ntfs-3g mount made here (needs root and /dev/fuse).
class NtfsDrive : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QTemporaryDir dir;
  QString img, mnt;
  // Tells unmount whether there is a mount to undo. It is set directly after ntfs-3g succeeds, so
  // a later failure in SetUp still gets the image unmounted.
  bool mounted = false;
  platform::MachineBounds::PickHold pick;
  void SetUp() override {
    if (const QString tool = testkit::MissingTool({u"mkntfs"_s, u"ntfs-3g"_s, u"ntfsundelete"_s, u"icat"_s, u"fls"_s, u"setfattr"_s});
        !tool.isEmpty())
      GTEST_SKIP() << tool.toStdString() << " is not installed (ntfs-3g, sleuthkit, attr)";
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "an ntfs-3g mount needs root and /dev/fuse";
    img = dir.filePath(u"ntfs.img"_s);
    mnt = dir.filePath(u"mnt"_s);
    QDir().mkpath(mnt);
    QFile f(img);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Gives the image its size before mkntfs formats it, since the file system takes its extent
    // from the file.
    f.resize(24 * 1024 * 1024);
    f.close();
    ASSERT_EQ(testkit::RunTool(u"mkntfs"_s, {u"-F"_s, u"-Q"_s, u"-q"_s, img}), 0);
    // With the compression option ntfs-3g compresses new files in folders marked for it, which the
    // comp folder in the test below relies on.
    ASSERT_EQ(testkit::RunTool(u"ntfs-3g"_s, {u"-o"_s, u"compression"_s, img, mnt}), 0);
    mounted = true;
    QDir().mkpath(dir.filePath(u"dfolder"_s));
    const QString dos = machine.prefix() + u"/dosdevices/"_s;
    ASSERT_TRUE(QFile::link(dir.filePath(u"dfolder"_s), dos + u"d:"_s));
    ASSERT_TRUE(QFile::link(img, dos + u"d::"_s));
    // D: lies outside the prefix: the user picked it and agreed to it this session.
    pick = platform::MachineBounds::testing::Picks::look(u"D:\\"_s);
    platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(u"D:"_s), true);
  }
  // Runs before the members are destroyed, so the mount is gone by the time the temporary folder
  // holding it is removed. It also runs when SetUp was skipped or failed.
  void TearDown() override { unmount(); }
  // May be called twice: a test unmounts before it reads the image, so that all changes have
  // reached it, and TearDown then finds nothing to do.
  void unmount() {
    if (mounted)
      testkit::RunTool(u"umount"_s, {mnt});
    mounted = false;
  }
  // Writes through the mount, creating parent folders as needed and replacing any old content. The
  // file is closed, and its buffer written out, when f goes out of scope.
  void write(const QString& rel, const QByteArray& data) {
    QDir().mkpath(QFileInfo(mnt + u'/' + rel).path());
    QFile f(mnt + u'/' + rel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
};

} // namespace

// Sets up one file for each kind of storage: plain clusters, a named stream, data small enough to
// sit in the file record, a compressed file, a folder deleted whole, and a file whose clusters are
// partly reused. The results are then held against ntfsundelete and the Sleuth Kit tools.
TEST_F(NtfsDrive, ListedAndRestoredAsTheFileSystemToolsSeeThem) {
  const QByteArray a = testkit::RandomBytes(20000, 11);
  write(u"a.bin"_s, a);
  // ntfs-3g shows an extended attribute in the user namespace as a named stream, so this adds the
  // stream Zone.Identifier to a.bin.
  ASSERT_EQ(testkit::RunTool(u"setfattr"_s, {u"-n"_s, u"user.Zone.Identifier"_s, u"-v"_s, u"[ZoneTransfer]"_s, mnt + u"/a.bin"_s}), 0);
  write(u"dir/b.txt"_s, testkit::RandomBytes(3000, 12));
  write(u"dir/sub/c.bin"_s, testkit::RandomBytes(7000, 13));
  write(u"small.txt"_s, "resident and small");
  QDir().mkpath(mnt + u"/comp"_s);
  // Sets the compressed attribute, written in big-endian order, on the folder. It must come before
  // c.txt is written, because new files inherit it from their folder.
  ASSERT_EQ(testkit::RunTool(u"setfattr"_s, {u"-n"_s, u"system.ntfs_attrib_be"_s, u"-v"_s, u"0x00000800"_s, mnt + u"/comp"_s}), 0);
  QByteArray text;
  // Seventeen short phrases repeated to 57645 bytes, which compress well; random bytes would not.
  for (int i = 0; i < 4000; ++i)
    text += "compress me " + QByteArray::number(i % 17) + ' ';
  write(u"comp/c.txt"_s, text);
  write(u"x.bin"_s, testkit::RandomBytes(400000, 14));
  write(u"keep.txt"_s, "kept");
  write(u"y.bin"_s, {});  // its record now, so it takes no deleted file's record later
  ::sync();
  // x.bin goes first and y.bin is written afterwards, so that some of its clusters are taken over.
  // The other files are deleted after that write, and so keep theirs.
  ASSERT_TRUE(QFile::remove(mnt + u"/x.bin"_s));
  write(u"y.bin"_s, testkit::RandomBytes(300000, 15));  // takes clusters x.bin left
  ::sync();
  for (const char* gone : {"a.bin", "small.txt", "comp/c.txt"})
    ASSERT_TRUE(QFile::remove(mnt + u'/' + QString::fromLatin1(gone)));
  ASSERT_TRUE(QDir(mnt + u"/dir"_s).removeRecursively());
  unmount();

  Engine e;
  ASSERT_TRUE(e.v.SearchDriveLetters(u"D"_s));
  const auto rows = e.rows();
  // Finds a row by its last path part, because ntfsundelete lists bare names. The leading
  // backslash keeps c.txt from matching a longer name with the same ending, and a name without a
  // row gives a null pointer.
  auto rowNamed = [&](const QString& name) -> TVirtualNode* {
    for (auto it = rows.begin(); it != rows.end(); ++it)
      if (it.key().endsWith(u'\\' + name))
        return it.value();
    return nullptr;
  };
  EXPECT_TRUE(rows.contains(u"D:\\dir\\sub\\c.bin"_s)) << "a folder deleted whole keeps its paths: "
                                                      << QStringList(rows.keys()).join(u", "_s).toStdString();
  EXPECT_FALSE(rowNamed(u"keep.txt"_s));
  // Every file the file-system tool names is a row of the same size, in a condition that
  // matches its share of recoverable clusters.
  QByteArray listing;
  ASSERT_EQ(testkit::RunTool(u"ntfsundelete"_s, {img, u"-s"_s}, &listing), 0);
  QMap<QString, std::pair<int, int>> percentAndInode;
  for (const QByteArray& raw : listing.split('\n')) {
    // The columns are record number, flags, percentage, date, time, size and name. FN marks a file
    // whose data lies outside its record, so the heading, folders and small.txt are passed over
    // here.
    const QList<QByteArray> f = raw.simplified().split(' ');
    if (f.size() < 7 || !f[1].startsWith("FN"))
      continue;
    // A name with blanks was split too, so everything from the seventh column on is joined again.
    const QString name = QString::fromUtf8(f.mid(6).join(' '));
    const qint64 size = f[5].toLongLong();
    const int percent = f[2].chopped(1).toInt();
    SCOPED_TRACE(name.toStdString());
    TVirtualNode* n = rowNamed(name);
    ASSERT_TRUE(n);
    const auto* d = n->Data<TTreeData_VEDIDAVUR>();
    // A record without streams gives -1, which fails the comparison instead of following a null
    // pointer.
    const qint64 named = d->Record->Streams ? qint64(d->Record->Streams->Size) : -1;
    EXPECT_EQ(named, size);
    // Compressed files are left out of this rule; c.txt has its condition checked by itself
    // further down. For the rest 100% means 1, 51 to 99 means 2, 1 to 50 means 3 and 0 means 4.
    if (!f[1].contains('C')) {
      const quint32 want = percent == 100 ? 1u : percent > 50 ? 2u : percent > 0 ? 3u : 4u;
      EXPECT_EQ(d->Condition, want) << percent << "%";
    }
    percentAndInode.insert(name, {percent, f[0].toInt()});
  }
  ASSERT_TRUE(percentAndInode.contains(u"a.bin"_s)) << listing.toStdString();
  ASSERT_TRUE(rowNamed(u"c.txt"_s));
  EXPECT_EQ(rowNamed(u"c.txt"_s)->Data<TTreeData_VEDIDAVUR>()->Condition, 1u);
  EXPECT_EQ(rowNamed(u"c.txt"_s)->Data<TTreeData_VEDIDAVUR>()->Size, text.size());
  expectNoDeletedInOtherScans(e.v);

  // Restored rows leave the list: their paths are noted first.
  QMap<QString, QString> pathOf;
  for (const QString& name : percentAndInode.keys())
    if (TVirtualNode* n = rowNamed(name))
      pathOf.insert(name, n->Data<TTreeData_VEDIDAVUR>()->FullPath);
  for (auto& n : e.tree.RootNode()->children)
    n->checkState = TCheckState::csCheckedNormal;
  e.v.UndeleteFiles(u"C:\\restored"_s, false);
  // Six files were deleted: a.bin, x.bin, small.txt, c.txt, b.txt and c.bin. A lower bound is used
  // because all rows were ticked, and the scan may list more than these.
  EXPECT_GE(e.v.Result_Files_Restored, 6);
  const QString out = machine.hostPath(u"C:\\restored"_s);
  EXPECT_EQ(readHost(out + u"/a.bin"_s), a);
  EXPECT_EQ(readHost(out + u"/a.bin:Zone.Identifier"_s), "[ZoneTransfer]") << "the stream beside the file, as Wine keeps it";
  EXPECT_EQ(readHost(out + u"/small.txt"_s), "resident and small");
  EXPECT_EQ(readHost(out + u"/comp/c.txt"_s), text);
  // Where the tool promises everything, its restore and ours agree.
  QTemporaryDir theirs;
  for (auto it = percentAndInode.begin(); it != percentAndInode.end(); ++it) {
    if (it.value().first != 100)
      continue;
    // The -T switch cuts the tool's output to the exact file size; otherwise the two copies could
    // differ in the rest of the last cluster.
    ASSERT_EQ(testkit::RunTool(u"ntfsundelete"_s, {img, u"-u"_s, u"-i"_s, QString::number(it.value().second), u"-d"_s, theirs.path(), u"-T"_s}), 0);
    ASSERT_TRUE(pathOf.contains(it.key()));
    const QString ours = machine.hostPath(u"C:\\restored\\"_s + pathOf.value(it.key()).mid(3));
    EXPECT_EQ(readHost(ours), readHost(theirs.path() + u'/' + it.key())) << it.key().toStdString();
  }
  // The forensic reader's take on the compressed file.
  QByteArray fls;
  ASSERT_EQ(testkit::RunTool(u"fls"_s, {u"-r"_s, u"-d"_s, u"-p"_s, img}, &fls), 0);
  for (const QByteArray& line : fls.split('\n'))
    if (line.endsWith("\tcomp/c.txt")) {
      // Takes the address between the star and the colon. In "r/r * 70-128-1:" the star is at 4
      // and the colon at 14, so 8 characters from position 6 give 70-128-1.
      const QByteArray inode = line.mid(line.indexOf('*') + 2, line.indexOf(':') - line.indexOf('*') - 2);
      QByteArray icat;
      ASSERT_EQ(testkit::RunTool(u"icat"_s, {u"-r"_s, img, QString::fromLatin1(inode)}, &icat), 0);
      EXPECT_EQ(icat, text);
    }
}

// The table is read in large pieces; a volume that ends inside one still gives every deleted
// record before its end.
TEST_F(NtfsDrive, AVolumeEndingInsideItsTableKeepsTheRecordsBeforeTheEnd) {
  // Files of 100 to 129 bytes, small enough for their data to stay inside their table records.
  for (int i = 0; i < 30; ++i)
    write(u"f%1.txt"_s.arg(i), QByteArray(100 + i, 'x'));
  ::sync();
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(QFile::remove(mnt + u"/f%1.txt"_s.arg(i)));
  unmount();
  QByteArray listing;
  ASSERT_EQ(testkit::RunTool(u"ntfsundelete"_s, {img, u"-s"_s}, &listing), 0);
  QMap<qint64, QString> nameOfRecord;
  for (const QByteArray& raw : listing.split('\n')) {
    const QList<QByteArray> f = raw.simplified().split(' ');
    bool record = false;
    // The conversion flag separates record lines from headings and totals. Unlike the test above,
    // no flag column is asked for, since these files have their data in the record.
    const qint64 number = f.value(0).toLongLong(&record);
    if (record && f.size() >= 7 && f[6] != "<none>")
      nameOfRecord.insert(number, QString::fromUtf8(f.mid(6).join(' ')));
  }
  ASSERT_EQ(nameOfRecord.size(), 30) << listing.toStdString();
  QFile f(img);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  const auto* boot = reinterpret_cast<const uchar*>(bytes.constData());
  // Bytes per sector times sectors per cluster, both from the boot sector: 512 times 8 gives 4096.
  const qint64 cluster = qint64(qFromLittleEndian<quint16>(boot + 11)) * boot[13];
  const qint64 mft = qFromLittleEndian<qint64>(boot + 0x30) * cluster;
  // Read as a signed byte, because NTFS uses both signs: a positive value counts clusters, a
  // negative one is a power of two. The byte 0xF6 is -10 and means records of 1024 bytes.
  const qint8 perRecord = qint8(boot[0x40]);
  const qint64 recordSize = perRecord > 0 ? perRecord * cluster : (qint64(1) << -perRecord);
  // The volume ends in the middle of the last deleted file's record.
  const qint64 last = nameOfRecord.lastKey();
  // Keeps half of that record, 512 of 1024 bytes, which is why its name is taken off the expected
  // list next. The sum counts on the table lying in one piece up to there.
  bytes.truncate(mft + last * recordSize + recordSize / 2);
  nameOfRecord.remove(last);
  platform::DeletedEntries::RawVolume cut;
  cut.openBytes(bytes);
  platform::DeletedEntries::Scan scan;
  // A volume that ends too early still has to count as a successful scan, or the records before
  // the cut would be lost with it.
  ASSERT_TRUE(platform::DeletedEntries::scan(cut, &scan));
  QStringList found;
  for (const auto& e : scan.entries)
    if (e.deleted && !e.isDir)
      found << e.name;
  // The values come in record order and the entries in scan order, so both lists are sorted before
  // comparing. Joined into one string, a mismatch shows all the names at once.
  QStringList names = nameOfRecord.values();
  names.sort();
  found.sort();
  EXPECT_EQ(found.join(u", "_s).toStdString(), names.join(u", "_s).toStdString());
}
