// The wiper's passes and offsets through a recording writer, real write-through passes, the
// failure rules (a pass that cannot write fails the file; a file another process holds stays),
// links inside folder items, the free-space fill on a small simulated volume and the Recycle
// Bin item.
#include "drivetools/wiper/nogui_FileWiper.h"
#include "drivetools/wiper/tests/SmallVolumeIo.h"

#include "foundation/global.h"
#include "platform/Trash.h"
#include "platform/WinPath.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"
#include "tests/testkit/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using drivetools::TFileWiper;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One recorded write. The direct flag is that of the latest open or create, so a pass with both
// direct and buffered writes must have opened the file more than once.
struct Write {
  bool direct;
  qint64 offset;
  qint64 length;
  int byte;  // -1: the random block
};

// Records every write; writes nothing unless PassThrough. FailOnWrite makes write number N fail.
class RecordingIo : public drivetools::WipeIo {
public:
  // The wiper is needed only to recognise its random block by address.
  explicit RecordingIo(const TFileWiper* wiper, bool passThrough = false) : m_wiper(wiper), m_pass(passThrough) {}
  std::vector<Write> writes;
  // Counts from 0. A refused write is not recorded, so the count stands still and later writes
  // fail too; -1 matches nothing.
  int failOnWrite = -1;
  // Counts from 0 as well, but opens goes on counting after the failure, so just that one opening
  // fails.
  int failOnOpen = -1;
  int opens = 0;

  bool open(const QString& hostPath, bool unbuffered) override {
    if (opens++ == failOnOpen)
      return false;
    m_direct = unbuffered;
    if (m_pass) {
      m_file.setFileName(hostPath);
      return m_file.open(QIODevice::ReadWrite);
    }
    // Without pass-through the file stays closed, so write only records. This is how a 3 GiB case
    // runs without writing 3 GiB.
    return QFileInfo::exists(hostPath);
  }
  bool create(const QString& hostPath, bool unbuffered) override {
    m_direct = unbuffered;
    m_file.setFileName(hostPath);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  }
  qint64 write(qint64 offset, const char* data, qint64 length) override {
    if (int(writes.size()) == failOnWrite)
      return -1;
    // The random block is told by its address, since its first byte could equal a fixed pattern.
    // The other blocks hold one repeated value, so their first byte names them.
    const int byte = data == m_wiper->randomBlock() ? -1 : int(quint8(data[0]));
    writes.push_back({m_direct, offset, length, byte});
    // The file is open after create or in pass-through mode; otherwise the write counts as
    // complete without touching the disk.
    if (m_file.isOpen()) {
      m_file.seek(offset);
      return m_file.write(data, length);
    }
    return length;
  }
  bool flush() override { return !m_file.isOpen() || m_file.flush(); }
  bool close() override {
    m_file.close();
    return true;
  }
  bool freeSpace(const QString&, qint64*) override { return false; }

private:
  const TFileWiper* m_wiper;
  bool m_pass;
  bool m_direct = false;
  QFile m_file;
};

// One pass as the test sees it: its byte, the number of direct full-block writes and the
// buffered tail (offset, length), -1 when none.
struct Pass {
  int byte;
  int fullBlocks;
  qint64 tailOffset;
  qint64 tailLength;
  bool operator==(const Pass&) const = default;
};

// Folds the flat list of writes into passes. A file of 8 MiB + 1 gives three writes per pass:
// direct at 0 and at 4 MiB, then buffered at 8 MiB with length 1. They become {byte, 2, 8 MiB, 1}.
std::vector<Pass> passesOf(const std::vector<Write>& writes) {
  std::vector<Pass> out;
  for (const auto& w : writes) {
    // For a file smaller than a block the tail itself starts at 0 and opens the pass: 10 bytes
    // give {byte, 0, 0, 10}.
    if (w.offset == 0)  // every pass starts at the file's start
      out.push_back({w.byte, 0, -1, -1});
    if (w.direct) {
      EXPECT_EQ(w.length, TFileWiper::BlockSize);
      // The offset must equal the blocks seen so far in this pass times the block size, so a gap,
      // a repeat or a wrong order shows up here.
      EXPECT_EQ(w.offset, qint64(out.back().fullBlocks) * TFileWiper::BlockSize);
      ++out.back().fullBlocks;
    } else {
      out.back().tailOffset = w.offset;
      out.back().tailLength = w.length;
    }
  }
  return out;
}

class FileWiperTest : public ::testing::Test {
protected:
  // The flag is global. Left set by one test, it would stop the wiping of the next between blocks.
  void SetUp() override { global::AbortRequested = false; }
  void TearDown() override { global::AbortRequested = false; }
  QString host(const QString& w) const { return machine.hostPath(w); }
  // Sets the size without writing data, so even very large files cost hardly any disk space. A
  // failed ASSERT in here leaves only this helper; the calling test goes on.
  void make(const QString& w, qint64 size) {
    QDir().mkpath(QFileInfo(host(w)).absolutePath());
    QFile f(host(w));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(size));  // sparse
  }
  testkit::TestMachine machine;
};

TEST_F(FileWiperTest, PassesAndOffsetsFollowTheMethodTable) {
  const qint64 block = TFileWiper::BlockSize;
  struct Case {
    const char* name;
    qint64 size;
    int method;
    bool special;
    std::vector<int> bytes;
    int fullBlocks;
    qint64 tailOffset;
    qint64 tailLength;
  };
  // 35 values: 4 random passes, 27 fixed patterns and 4 random passes again, with -1 for random as
  // in WipeMethodPasses.
  const std::vector<int> gutmann = {-1, -1, -1, -1, 0x55, 0xAA, 0x92, 0x49, 0x24, 0x00, 0x11, 0x22,
                                    0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                                    0xFF, 0x92, 0x49, 0x24, 0x6D, 0xB6, 0xDB, -1, -1, -1, -1};
  // The sizes sit around the block limit of 4 MiB: 8 MiB divides evenly and has no tail, one byte
  // more gives a tail of 1. At 3 GiB + 100 there are 768 full blocks and a tail at an offset that
  // no longer fits a signed 32-bit integer. Special mode drops the first pass of methods 0 to 2,
  // which leaves method 1 with nothing to write.
  const Case cases[] = {
      {"empty file", 0, 0, false, {}, 0, -1, -1},
      {"8 MiB, standard", 8 * MiB, 0, false, {0x00, 0xFF, 0x00}, 2, -1, -1},
      {"8 MiB + 1, standard", 8 * MiB + 1, 0, false, {0x00, 0xFF, 0x00}, 2, 8 * MiB, 1},
      {"3 GiB + 100, quick", 3072 * MiB + 100, 1, false, {0x00}, 768, 3072 * MiB, 100},
      {"quick in special mode writes nothing", 5 * MiB, 1, true, {}, 0, -1, -1},
      {"standard in special mode skips the first pass", block + 7, 0, true, {0xFF, 0x00}, 1, block, 7},
      {"seven passes end with random", 10, 2, false, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, -1}, 0, 0, 10},
      {"35 passes, none skipped in special mode", 100, 3, true, gutmann, 0, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(u"C:\\w\\f.bin"_s, c.size);
    TFileWiper wiper;
    auto io = std::make_unique<RecordingIo>(&wiper);
    // setIo takes ownership, so a plain pointer is kept to read the records afterwards. It is
    // valid as long as the wiper holds this writer.
    auto* rec = io.get();
    wiper.setIo(std::move(io));
    wiper.USE_WIPE_METHOD = c.method;
    wiper.FSpecialMode_SkipFirstNullStep = c.special;
    int blocks = 0;
    wiper.OnBlock = [&] { ++blocks; };
    int errors = 0;
    EXPECT_TRUE(wiper.Wipe_File(u"C:\\w\\f.bin"_s, &errors));
    EXPECT_EQ(errors, 0);
    std::vector<Pass> expected;
    for (int b : c.bytes)
      expected.push_back({b, c.fullBlocks, c.tailOffset, c.tailLength});
    EXPECT_EQ(passesOf(rec->writes), expected);
    // OnBlock runs once per block in each pass, and a tail counts as a block. For 8 MiB + 1 with
    // the standard method that is 3 * (2 + 1) = 9.
    EXPECT_EQ(blocks, int(c.bytes.size()) * (c.fullBlocks + (c.tailLength > 0 ? 1 : 0)));
    // Renamed and deleted, unless special mode keeps the dummy file for its owner.
    EXPECT_EQ(QFileInfo::exists(host(u"C:\\w\\f.bin"_s)), c.special);
    // Counts whatever is in the folder, because a file that was renamed but not deleted would be
    // missed by a check for its old name.
    EXPECT_EQ(QDir(host(u"C:\\w"_s)).entryList(QDir::Files).size(), c.special ? 1 : 0);
    // Clears away the file special mode kept, so the next case starts with an empty folder. In the
    // other cases there is nothing left to remove.
    QFile::remove(host(u"C:\\w\\f.bin"_s));
  }
}

TEST_F(FileWiperTest, RealPassesLeaveTheLastPatternAndNoMarker) {
  // Special mode keeps the file, so its bytes after the passes can be read.
  const QByteArray marker = QByteArray("SECRET-MARKER-").repeated(1000);
  // No writer is set here, so the default one writes to the disk. The marker is 14 * 1000 = 14000
  // bytes, less than a block, so each pass consists of a tail alone.
  for (int method : {0, 1, 2, 3}) {
    SCOPED_TRACE(method);
    machine.writeFile(u"C:\\w\\m.txt"_s, marker);
    TFileWiper wiper;
    wiper.USE_WIPE_METHOD = method;
    wiper.FSpecialMode_SkipFirstNullStep = true;
    int errors = 0;
    ASSERT_TRUE(wiper.Wipe_File(u"C:\\w\\m.txt"_s, &errors));
    // The last pass decides what is read: 0x00 for method 0, and the start of the random block for
    // methods 2 and 3, which both end with a random pass.
    const QByteArray after = machine.readFile(u"C:\\w\\m.txt"_s);
    // The passes must neither lengthen nor shorten the file, or part of the old data could fall
    // outside the overwritten range.
    ASSERT_EQ(after.size(), marker.size());
    if (method == 1)  // its only pass is the one special mode leaves to the dummy file's creation
      EXPECT_EQ(after, marker);
    else if (method == 0)
      EXPECT_EQ(after, QByteArray(marker.size(), '\0'));
    else
      EXPECT_EQ(after, QByteArray(wiper.randomBlock(), marker.size()));
    // Not in special mode: gone, no file left in the folder.
    wiper.FSpecialMode_SkipFirstNullStep = false;
    ASSERT_TRUE(wiper.Wipe_File(u"C:\\w\\m.txt"_s, &errors));
    EXPECT_TRUE(QDir(host(u"C:\\w"_s)).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(errors, 0);
  }
}

TEST_F(FileWiperTest, RandomBlockStaysBelowTheTopBit) {
  TFileWiper wiper;
  // Read as unsigned, because a signed char is always below 0x80 and the check would then prove
  // nothing.
  const auto* r = reinterpret_cast<const quint8*>(wiper.randomBlock());
  // Looks at bytes 3, 7, 11 and so on, the highest byte of each little-endian group of four. The
  // other three bytes of a group may hold any value.
  for (qint64 i = 3; i < TFileWiper::BlockSize; i += 4)
    ASSERT_LT(r[i], 0x80);
}

TEST_F(FileWiperTest, AFailedPassFailsTheFileAndKeepsIt) {
  for (bool failOpen : {true, false}) {
    SCOPED_TRACE(failOpen);
    // 9 MiB make three writes per pass: two full blocks and a tail of 1 MiB. Writes 0 to 2 are the
    // first pass, so write 4 is the second block of the second pass, when part of the file has
    // already been overwritten.
    make(u"C:\\w\\f.bin"_s, 9 * MiB);
    TFileWiper wiper;
    auto io = std::make_unique<RecordingIo>(&wiper);
    if (failOpen)
      io->failOnOpen = 1;  // the second pass
    else
      io->failOnWrite = 4;
    // The failure has to be set up before this line, since the pointer is given away here.
    wiper.setIo(std::move(io));
    wiper.Add_File(u"C:\\w\\f.bin"_s);
    int errors = 0, deleted = 0;
    wiper.Wipe(&errors, &deleted);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(QFileInfo::exists(host(u"C:\\w\\f.bin"_s)));
    EXPECT_EQ(wiper.items().size(), 1);  // stays in the list
  }
}

TEST_F(FileWiperTest, FolderItemRemovesLinksAsLinksAndLeavesTargetsAlone) {
  machine.writeFile(u"C:\\outside\\keep.txt"_s, "keep me");
  machine.writeFile(u"C:\\item\\a.txt"_s, "aaaa");
  machine.writeFile(u"C:\\item\\sub\\b.txt"_s, "bbbb");
  QDir().mkpath(host(u"C:\\outside\\dir"_s));
  machine.writeFile(u"C:\\outside\\dir\\inner.txt"_s, "inner");
  // Both kinds of link are tested, one to a file and one to a folder, with their targets beside
  // the item and not in it.
  ASSERT_TRUE(QFile::link(host(u"C:\\outside\\keep.txt"_s), host(u"C:\\item\\link.txt"_s)));
  ASSERT_TRUE(QFile::link(host(u"C:\\outside\\dir"_s), host(u"C:\\item\\dirlink"_s)));
  TFileWiper wiper;
  QStringList files, folders;
  wiper.Protocol_Files = &files;
  wiper.Protocol_Folders = &folders;
  wiper.Add_Folder(u"C:\\item"_s);
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(machine.readFile(u"C:\\outside\\keep.txt"_s), "keep me");
  EXPECT_EQ(machine.readFile(u"C:\\outside\\dir\\inner.txt"_s), "inner");
  // isSymLink looks at the link itself. An exists check would follow it to its target.
  EXPECT_FALSE(QFileInfo(host(u"C:\\item\\link.txt"_s)).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\item"_s)));  // emptied tree removed
  // The protocol names the folder item once; its subfolder gets no line of its own.
  EXPECT_EQ(folders, QStringList{u"C:\\item"_s});
  EXPECT_TRUE(wiper.items().isEmpty());
}

TEST_F(FileWiperTest, FileAnotherProcessHoldsIsAnErrorAndUntouched) {
  machine.writeFile(u"C:\\w\\held.txt"_s, "held content");
  testhelpers::HeldFile held(host(u"C:\\w\\held.txt"_s));
  // If the hold had not worked, the wipe would simply succeed, so the test stops here instead of
  // blaming the wiper.
  ASSERT_TRUE(held.holding());
  TFileWiper wiper;
  wiper.Add_File(u"C:\\w\\held.txt"_s);
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  // Let go before the content is read back, so that the hold cannot disturb the check.
  held.release();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(machine.readFile(u"C:\\w\\held.txt"_s), "held content");
}


TEST_F(FileWiperTest, FreeSpaceFillCoversTheVolumeAndLeavesNoDummyFile) {
  const QString root = host(u"C:\\"_s);
  const qint64 capacity = 9 * MiB + 700;
  TFileWiper wiper;
  auto io = std::make_unique<SmallVolumeIo>(root, capacity);
  auto* vol = io.get();
  // The volume reports 12 MiB + 700 bytes free but takes only 9 MiB + 700. The fill therefore
  // meets short writes, which must end it as a full volume and not count as errors.
  vol->phantom = 3 * MiB;
  wiper.setIo(std::move(io));
  QStringList others;
  wiper.Protocol_Others = &others;
  int deleteEvents = 0, dummyCount = 0;
  // Called once for the whole clean-up with the number of dummy files, not once per file.
  wiper.OnDeleteDummyCrappyFiles = [&](int n) {
    dummyCount = n;
    ++deleteEvents;
  };
  wiper.Add_FreeDiskSpace(u'c', u"Freier Speicherplatz C:\\"_s);
  // Listed after the free-space item on purpose. If the special mode used for dummy files stayed
  // on, this file would lose its first pass and would not be deleted.
  machine.writeFile(u"C:\\w\\after.txt"_s, "after");
  wiper.Add_File(u"C:\\w\\after.txt"_s);
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(deleteEvents, 1);
  EXPECT_EQ(dummyCount, 3);
  // The highest use is remembered in the writer, because the dummy files are gone when Wipe
  // returns.
  EXPECT_EQ(vol->maxUsed, capacity);  // every free byte was written over
  EXPECT_TRUE(QDir(root).entryList({u"crappydata_*"_s}, QDir::Files).isEmpty());
  EXPECT_EQ(others, QStringList{u"Freier Speicherplatz C:\\"_s});
  // The file after the free-space item gets all its passes and is deleted.
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\w\\after.txt"_s)));
  // Only after.txt counts; the three dummy files do not.
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(wiper.items().isEmpty());
}

TEST_F(FileWiperTest, RecycleBinItemWipesEveryTrashFileAndEmptiesTheBin) {
  machine.writeFile(u"C:\\t\\one.txt"_s, "one");
  machine.writeFile(u"C:\\t\\folder\\two.txt"_s, "two");
  ASSERT_TRUE(platform::Trash::moveToTrash(host(u"C:\\t\\one.txt"_s)));
  ASSERT_TRUE(platform::Trash::moveToTrash(host(u"C:\\t\\folder"_s)));
  QStringList files;
  TFileWiper::RecycleBin_GetFiles(&files);
  // The bin has two entries, a file and a folder. The list goes into the folder, so it holds
  // one.txt and two.txt.
  EXPECT_EQ(files.size(), 2);
  // Debian's trash-cli, where installed, sees the same bin (the test's own HOME).
  const bool trashCli = !QStandardPaths::findExecutable(u"trash-list"_s).isEmpty();
  auto trashList = [] {
    QProcess p;
    p.start(u"trash-list"_s, {});
    p.waitForFinished(30000);
    // Trimmed so that an empty bin compares equal to an empty string even if the tool prints a
    // line end.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  if (trashCli) {
    EXPECT_TRUE(trashList().contains(u"one.txt"_s));
  }
  TFileWiper wiper;
  wiper.Add_RecycleBin(u"Papierkorb"_s);
  // The bin can be listed only once, whatever its display text says.
  EXPECT_EQ(wiper.Add_RecycleBin(u"other text"_s), -1);
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(TFileWiper::RecycleBin_GetFileCount(), 0);
  // Checked besides the file count, since an entry such as an emptied folder could remain without
  // any file in it.
  EXPECT_TRUE(platform::Trash::items().isEmpty());
  EXPECT_TRUE(wiper.items().isEmpty());
  if (trashCli)
    EXPECT_EQ(trashList(), QString());
}

TEST_F(FileWiperTest, ListRulesAndCounting) {
  TFileWiper wiper;
  // Nothing is created at this path: the list takes paths that do not exist. Comparison ignores
  // case, but the same path may stand once as a file and once as a folder.
  EXPECT_EQ(wiper.Add_Folder(u"C:\\Data"_s), 0);
  EXPECT_EQ(wiper.Add_Folder(u"c:\\data"_s), -1);
  EXPECT_EQ(wiper.Add_File(u"C:\\Data"_s), 1);  // once as a file, once as a folder
  EXPECT_EQ(wiper.Add_File(u""_s), -1);
  EXPECT_EQ(wiper.Add_FreeDiskSpace(u'C', u"X C:\\"_s), 2);
  EXPECT_EQ(wiper.Add_FreeDiskSpace(u'C', u"X C:\\"_s), -1);
  int files = 0, folders = 0;
  wiper.Count_Items(&files, &folders);
  EXPECT_EQ(files, 1);
  // The free-space item is counted with the folders, which makes two.
  EXPECT_EQ(folders, 2);

  // A second wiper keeps the items listed above out of the totals.
  TFileWiper counter;
  make(u"C:\\c\\a"_s, 4 * MiB);
  make(u"C:\\c\\sub\\b"_s, 4 * MiB + 1);
  make(u"C:\\c\\.hidden\\x"_s, 100);
  make(u"C:\\c\\z"_s, 0);
  counter.Add_Folder(u"C:\\c"_s);
  counter.USE_WIPE_METHOD = 2;
  qint64 n = 0, size = 0, blocks = 0;
  counter.Prepare_CountFiles_and_TotalSize(&n, &size, &blocks);
  // The three files are a, b and z. The empty one counts as a file, while x in .hidden is not part
  // of the expected totals.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(size, 8 * MiB + 1);
  // a needs 1 block, b needs 2 because of its one extra byte, and z needs none. Method 2 has seven
  // passes, so 3 * 7 = 21 blocks.
  EXPECT_EQ(blocks, (1 + 2) * 7);
}

TEST_F(FileWiperTest, HandedOverItemsAreTakenOnceAndWiped) {
  machine.writeFile(u"C:\\h\\file.txt"_s, "f");
  machine.writeFile(u"C:\\h\\dir\\inner.txt"_s, "i");
  drivetools::FW_HandOver_Put({u"C:\\h\\file.txt"_s}, {u"C:\\h\\dir"_s});
  TFileWiper wiper;
  // No question function is passed; that is enough here because both items lie inside the machine.
  EXPECT_EQ(drivetools::FW_HandOver_AddTo(wiper), 2);
  TFileWiper second;
  EXPECT_EQ(drivetools::FW_HandOver_AddTo(second), 0);  // one-shot
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  // Counts file.txt and inner.txt; the folder itself is removed without being counted.
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(QDir(host(u"C:\\h"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Items that are links or lead out of the machine through one: never listed or wiped unasked;
// the host path the user agreed to lets one in, and a link turned elsewhere since is refused.
TEST_F(FileWiperTest, LinksAndPathsOutOfTheMachineAreRefused) {
  QTemporaryDir outside, other;
  ASSERT_TRUE(outside.isValid() && other.isValid());
  // Both folders get the same tree, so the link can later be turned from one to the other and
  // still lead to something that could be wiped.
  for (const QString& dir : {outside.path(), other.path()}) {
    QDir().mkpath(dir + u"/sub"_s);
    for (const char* name : {"/a.txt", "/sub/b.txt"}) {
      QFile f(dir + QLatin1String(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(5000, 'c'));
    }
  }
  const auto before = testkit::folderChecksums(outside.path());
  const auto otherBefore = testkit::folderChecksums(other.path());
  // The temporary folder's own path may run through a link. Refused paths are reported as real
  // paths, so they are compared with this form.
  const QString outsideReal = QFileInfo(outside.path()).canonicalFilePath();
  machine.writeFile(u"C:\\w\\plain.txt"_s, QByteArray(3000, 'p'));
  ASSERT_TRUE(QFile::link(outside.path(), host(u"C:\\w\\out"_s)));
  ASSERT_TRUE(QFile::link(outside.path() + u"/a.txt"_s, host(u"C:\\w\\filelink"_s)));

  TFileWiper wiper;
  struct Case {
    const char* what;
    QString path;
    bool folder;
  };
  // Covers the link itself, a path that only passes through a link, and a drive letter that
  // reaches the host directly.
  const Case refused[] = {
      {"a folder link out", u"C:\\w\\out"_s, true},
      {"a file link out", u"C:\\w\\filelink"_s, false},
      {"a file through a link", u"C:\\w\\out\\a.txt"_s, false},
      {"a folder through a link", u"C:\\w\\out\\sub"_s, true},
      {"the host through Z:", u"Z:"_s + QString(outsideReal).replace(u'/', u'\\'), true},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.folder ? wiper.Add_Folder(c.path) : wiper.Add_File(c.path), -1);
    EXPECT_EQ(c.folder ? wiper.Add_Folder(c.path, other.path()) : wiper.Add_File(c.path, other.path()), -1)
        << "agreed to another path";
    int errors = 0, deleted = 0;
    // Direct calls add to this list and do not empty it, so it is cleared to expect exactly one
    // entry per case.
    wiper.RefusedHostPaths.clear();
    // Goes round the work list on purpose: the public building blocks must refuse such a path
    // themselves, not rely on the check made when an item is added.
    EXPECT_FALSE(c.folder ? wiper.Wipe_Folder(c.path, &deleted, &errors) : wiper.Wipe_File(c.path, &errors));
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(wiper.RefusedHostPaths.size(), 1);
    // Only the beginning is compared, as some cases lead to a.txt or sub below the outside folder.
    EXPECT_TRUE(wiper.RefusedHostPaths.constFirst().startsWith(outsideReal)) << qPrintable(wiper.RefusedHostPaths.constFirst());
  }
  EXPECT_TRUE(wiper.items().isEmpty());

  // A plain file inside is still wiped; the outside stays as it was.
  ASSERT_EQ(wiper.Add_File(u"C:\\w\\plain.txt"_s), 0);
  int errors = 0, deleted = 0;
  wiper.Wipe(&errors, &deleted);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(errors, 0);
  EXPECT_FALSE(QFileInfo::exists(host(u"C:\\w\\plain.txt"_s)));
  EXPECT_EQ(testkit::folderChecksums(outside.path()), before);

  // Agreed to the link's real path (the window makes the place shown the person's pick for a
  // change), then the link turned elsewhere: refused when wiped.
  struct ForgetPicks {
    // Done in a destructor so that it also runs when a failed ASSERT leaves the test early;
    // otherwise the answers could reach later tests.
    ~ForgetPicks() { platform::MachineBounds::forgetDriveAnswers(); }
  } forgetPicks;
  const auto pick = platform::MachineBounds::testing::Picks::change(platform::WinPath::toWindows(outsideReal));
  // Index 0 again, because plain.txt left the list once it was wiped.
  ASSERT_EQ(wiper.Add_Folder(u"C:\\w\\out"_s, outsideReal), 0);
  // Removes the link and not the folder behind it, which makes room for a new link of the same
  // name.
  ASSERT_TRUE(QFile::remove(host(u"C:\\w\\out"_s)));
  ASSERT_TRUE(QFile::link(other.path(), host(u"C:\\w\\out"_s)));
  wiper.Wipe(&errors, &deleted);
  // Wipe starts its counters anew: deleted was 1 after the run before and has to be 0 here.
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(errors, 1);
  // Names the place the link leads to now, not the one agreed to. The entry left by the last
  // refused case is gone, so each run starts with an empty list.
  EXPECT_EQ(wiper.RefusedHostPaths, QStringList{QFileInfo(other.path()).canonicalFilePath()});
  EXPECT_EQ(wiper.items().size(), 1) << "a refused item stays listed";
  EXPECT_EQ(testkit::folderChecksums(other.path()), otherBefore);
  EXPECT_EQ(testkit::folderChecksums(outside.path()), before);

  // With the link back where the user agreed, the explicit yes is honoured.
  ASSERT_TRUE(QFile::remove(host(u"C:\\w\\out"_s)));
  ASSERT_TRUE(QFile::link(outside.path(), host(u"C:\\w\\out"_s)));
  // The item is not added again. The refused run left it in the list together with the agreed
  // path, which matches once more.
  wiper.Wipe(&errors, &deleted);
  EXPECT_EQ(errors, 0);
  // The two files are a.txt and sub/b.txt behind the link, so an agreed folder link is followed
  // and its target's content wiped.
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(testkit::folderChecksums(outside.path()).isEmpty());
  EXPECT_EQ(testkit::folderChecksums(other.path()), otherBefore);
}

} // namespace
