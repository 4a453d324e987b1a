// Whole-drive user filters through the undelete library's snapshot: a scripted library stands
// in for it.
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/tests/DriveCleanerTestKit.h"
#include "foundation/global.h"
#include "platform/Libraries.h"
#include "platform/WinFile.h"
#include "platform/UndelDLL.h"
#include "platform/UndeleteLibrary.h"

#include <QFile>
#include <unistd.h>

#include <deque>
#include <string>

using namespace Qt::StringLiterals;
using namespace dctest;

namespace {

// The scripted volume: records live in deques so their addresses stay put.
struct ScriptedVolume {
  std::deque<undelete::TFILE_RECORD> records;
  std::deque<undelete::TDATA_STREAM> streams;
  std::deque<std::u16string> names;
  std::deque<undelete::TFILE_NAME> fileNames;
  std::deque<std::vector<undelete::TDIR_ITEM>> items;

  // Chains one stream per size through Next, in the order given: file({3, 4}) makes Streams point
  // to the stream of 3, whose Next points to the stream of 4.
  undelete::TFILE_RECORD* file(std::initializer_list<quint64> streamSizes, win::DWORD attr = 0) {
    undelete::TFILE_RECORD& r = records.emplace_back();
    r.Attr = attr;
    undelete::TDATA_STREAM* previous = nullptr;
    for (quint64 size : streamSizes) {
      undelete::TDATA_STREAM& s = streams.emplace_back();
      s.ValidSize = size;
      (previous ? previous->Next : r.Streams) = &s;
      previous = &s;
    }
    return &r;
  }
  // Nested calls are arguments, so child records exist before the parent's body runs and only
  // their pointers are stored; the volume owns them all.
  undelete::TFILE_RECORD* folder(std::initializer_list<std::pair<const char16_t*, undelete::TFILE_RECORD*>> entries) {
    undelete::TFILE_RECORD& r = records.emplace_back();
    r.IsDir = true;
    r.Attr = win::FILE_ATTRIBUTE_DIRECTORY;
    auto& list = items.emplace_back();
    for (const auto& [name, record] : entries) {
      undelete::TDIR_ITEM item;
      undelete::TFILE_NAME& fn = fileNames.emplace_back();
      // The string goes into the deque first because Name keeps only a raw pointer; a short string
      // may hold its characters inside the object, so moving it would leave the pointer dangling.
      fn.Name = names.emplace_back(name).c_str();
      item.FileName = &fn;
      item.aRecord = record;
      list.push_back(item);
    }
    // Taken only after the loop, since push_back may reallocate the vector and move the items.
    r.DirItems = list.data();
    r.NumDirItems = quint32(list.size());
    return &r;
  }
};

// The table holds plain function pointers, so the lambdas below cannot capture a fixture; they
// read their orders from this global and leave their counts in it. A mode of -1 means
// UpdateSnapshot was not called.
struct Script {
  undelete::TFILE_RECORD* root = nullptr;
  bool openSucceeds = true;
  QString openedRoot;
  int entryCalls = 0, volumes = 0, closed = 0, freedVolumes = 0, snapshots = 0, freedSnapshots = 0;
  int mode = -1;
  bool stopAnswer = false;
} g;

// Stands for both the volume and the snapshot handle: only its non-null address is used.
int dummy;
undelete::TUNDELETE_EXPORT_TABLE* entry() {
  // Static because the returned pointer has to stay valid after entry() has returned.
  static undelete::TUNDELETE_EXPORT_TABLE table;
  ++g.entryCalls;
  table.NewVolume = [] { ++g.volumes; return static_cast<void*>(&dummy); };
  table.OpenVolume = [](void*, const char16_t* root) {
    g.openedRoot = QString::fromUtf16(root);
    return g.openSucceeds ? 1 : 0;
  };
  table.NewSnapshot = [](void*) { ++g.snapshots; return static_cast<void*>(&dummy); };
  // Asks the progress callback once with command 0 and records the answer, but hands over the root
  // and reports success whatever it says. The records stay owned by the fixture, so FreeSnapshot
  // merely counts.
  table.UpdateSnapshot = [](void*, win::DWORD mode, undelete::TFILE_RECORD** root,
                            undelete::TUpdateProgressCallback cb, quintptr user, void**) -> undelete::LongBool {
    g.mode = int(mode);
    g.stopAnswer = cb(0, u"", 0, user);
    *root = g.root;
    return 1;
  };
  table.FreeSnapshot = [](void*) { ++g.freedSnapshots; };
  table.CloseVolume = [](void*) { ++g.closed; };
  table.FreeVolume = [](void*) { ++g.freedVolumes; };
  return &table;
}

class SnapshotTest : public DriveCleanerTest {
protected:
  ScriptedVolume v;
  TVirtualTreeModel filters;

  void SetUp() override {
    // g outlives each test, so counts and answers left by the last one go before the new root is
    // set.
    g = Script{};
    // On disk: what a walk finds. The snapshot lists other sizes, a ghost and the bin.
    file(u"C:\\Data\\x.tmp"_s, "x");
    file(u"C:\\Data\\keep.txt"_s, "x");
    file(u"C:\\$Recycle.Bin\\r.tmp"_s, "x");
    // x.tmp has 3 + 4 = 7 bytes here against 1 on disk, so the size in a row tells which way it
    // was found. keep.txt is spelled with blanks around it, and up.tmp can be reached only through
    // the ".." entry.
    g.root = v.folder({{u"Data", v.folder({{u"x.tmp", v.file({3, 4})},
                                           {u" keep.txt ", v.file({9})},
                                           {u"ghost.tmp", v.file({5})},
                                           {u"..", v.folder({{u"up.tmp", v.file({1})}})}})},
                       {u"$Recycle.Bin", v.folder({{u"r.tmp", v.file({2})}})}});
    platform::Libraries::registerLibrary(u"undelete.dll"_s,
                                         {{"UndeleteDLLEntryW", reinterpret_cast<void*>(&entry)}});
    TVirtualNode* all = dc.OwnFilters_AddFilter(&filters, u"All"_s, QString(), u"*.TMP"_s, false, true, false, true);
    filters.SetCheckStateDirect(all, TCheckState::csCheckedNormal);
  }
  // The layer's own library comes back for the tests after these.
  void TearDown() override { platform::UndeleteLibrary::registerBuiltIn(); }

  // Gives -1 for a path without a row, which no real size can equal.
  qint64 sizeOf(const QString& path) const {
    const TVirtualNode* n = row(path);
    return n ? n->Data<TTreeData_DriveCleaner>()->Size : -1;
  }
};

} // namespace

TEST_F(SnapshotTest, WholeDrivesGoThroughTheSnapshotWhenChosen) {
  dc.FLAG_OWNFILTERS_USE_VEDIDAVURDLL = true;
  dc.Search_OwnFilters(&results, &filters);
  // Sizes are the streams' sum; the ghost (not on disk), the bin and ".." are left out.
  EXPECT_EQ(found(), QStringList{u"C:\\Data\\x.tmp"_s});
  EXPECT_EQ(sizeOf(u"C:\\Data\\x.tmp"_s), 7);
  EXPECT_EQ(g.openedRoot, u"C:\\"_s);
  EXPECT_EQ(g.mode, 5);
  EXPECT_FALSE(g.stopAnswer);
  EXPECT_EQ(g.volumes, 1);
  EXPECT_EQ(g.freedSnapshots, g.snapshots);
  EXPECT_EQ(g.closed, 1);
  EXPECT_EQ(g.freedVolumes, 1);
  EXPECT_GT(g.entryCalls, 1) << "the table is fetched for each call";
  // What the snapshot found is deleted by identity like a walk's row.
  dc.DeleteFiles(&results, &types, false);
  EXPECT_FALSE(exists(u"C:\\Data\\x.tmp"_s));
  EXPECT_TRUE(exists(u"C:\\$Recycle.Bin\\r.tmp"_s));
}

TEST_F(SnapshotTest, WalkWithoutTheOptionOrTheLibrary) {
  struct Case { const char* what; bool option; bool library; };
  for (const Case c : {Case{"option off", false, true}, Case{"no library", true, false}}) {
    SCOPED_TRACE(c.what);
    // Done in the last case because nothing inside the loop registers the library again. The
    // upper-case name has to reach the one registered in lower case.
    if (!c.library)
      platform::Libraries::unregisterLibrary(u"UNDELETE.DLL"_s);
    // Rows from the first pass must not satisfy the second. Resetting g would drop the root along
    // with the counters, so it is carried over.
    results.Clear();
    undelete::TFILE_RECORD* root = g.root;
    g = Script{};
    g.root = root;
    dc.FLAG_OWNFILTERS_USE_VEDIDAVURDLL = c.option;
    dc.Search_OwnFilters(&results, &filters);
    EXPECT_EQ(found(), QStringList{u"C:\\Data\\x.tmp"_s});
    EXPECT_EQ(sizeOf(u"C:\\Data\\x.tmp"_s), 1);  // the size on disk: the folder walk ran
    EXPECT_EQ(g.volumes, 0);
  }
}

// NewVolume has already handed out a handle when OpenVolume returns 0, so it must still go to
// FreeVolume, and no snapshot may be made on it.
TEST_F(SnapshotTest, AVolumeThatDoesNotOpenYieldsNothingAndIsFreed) {
  g.openSucceeds = false;
  dc.FLAG_OWNFILTERS_USE_VEDIDAVURDLL = true;
  dc.Search_OwnFilters(&results, &filters);
  EXPECT_TRUE(found().isEmpty());
  EXPECT_EQ(g.snapshots, 0);
  EXPECT_EQ(g.freedVolumes, g.volumes);
}

TEST(SnapshotProgress, AnswersByCommand) {
  TDriveCleaner dc;
  const auto user = reinterpret_cast<quintptr>(&dc);
  EXPECT_FALSE(TDriveCleaner::Snapshot_ProgressCallback(0, u"", 0, user));
  global::AbortRequested = true;  // command 0 asks whether to stop
  EXPECT_TRUE(TDriveCleaner::Snapshot_ProgressCallback(0, u"", 0, user));
  // Cleared first, so the yes to commands 1 to 3 cannot come from the abort flag, and so later
  // tests do not start aborted.
  global::AbortRequested = false;
  for (int cmd : {1, 2, 3})
    EXPECT_TRUE(TDriveCleaner::Snapshot_ProgressCallback(cmd, u"", 0, user)) << cmd;
  for (int cmd : {-1, 4, 99})
    EXPECT_FALSE(TDriveCleaner::Snapshot_ProgressCallback(cmd, u"", 0, user)) << cmd;
}

// With the layer's own library the whole-drive filters find exactly what the folder walk finds.
TEST_F(DriveCleanerTest, TheSnapshotFindsWhatTheWalkFinds) {
  QTemporaryDir outside;
  QFile o(outside.path() + u"/far.tmp"_s);
  ASSERT_TRUE(o.open(QIODevice::WriteOnly));
  o.write("far");
  o.close();
  file(u"C:\\Work\\a.tmp"_s, "aaaa");
  file(u"C:\\Work\\deep\\deeper\\b.TMP"_s, "bb");
  file(u"C:\\Work\\keep.txt"_s, "k");
  file(u"C:\\$Recycle.Bin\\bin.tmp"_s, "r");
  // A hard link, made with link() because QFile::link makes symbolic ones: both names share one
  // inode and its 4 bytes, and the two searches must treat the pair alike.
  ASSERT_EQ(::link(QFile::encodeName(host(u"C:\\Work\\a.tmp"_s)).constData(),
                   QFile::encodeName(host(u"C:\\Work\\deep\\second.tmp"_s)).constData()), 0);
  ASSERT_TRUE(QFile::link(outside.path(), host(u"C:\\Work"_s) + u"/out"_s));
  ASSERT_TRUE(QFile::link(outside.path() + u"/far.tmp"_s, host(u"C:\\Work"_s) + u"/near.tmp"_s));
  platform::UndeleteLibrary::registerBuiltIn();
  win::HMODULE library = win::LoadLibraryW(u"C:\\x\\undelete.dll"_s);
  ASSERT_NE(library, nullptr);
  win::FreeLibrary(library);
  TVirtualTreeModel filters;
  TVirtualNode* all = dc.OwnFilters_AddFilter(&filters, u"All"_s, QString(), u"*.TMP"_s, false, true, false, true);
  filters.SetCheckStateDirect(all, TCheckState::csCheckedNormal);
  auto run = [&](bool snapshot) {
    results.Clear();
    dc.FLAG_OWNFILTERS_USE_VEDIDAVURDLL = snapshot;
    dc.Search_OwnFilters(&results, &filters);
    QStringList rows;
    for (const QString& p : found()) {
      const TVirtualNode* n = row(p);
      rows << p + u' ' + QString::number(n && n->Data<TTreeData_DriveCleaner>() ? n->Data<TTreeData_DriveCleaner>()->Size : -1);
    }
    // The two searches may visit files in different orders, so sorting leaves only paths and sizes
    // to compare.
    rows.sort();
    return rows;
  };
  const QStringList walk = run(false);
  // Without this, two empty lists would count as agreement.
  EXPECT_TRUE(walk.contains(u"C:\\Work\\a.tmp 4"_s)) << walk.join(u'\n').toStdString();
  EXPECT_EQ(run(true), walk);
}
