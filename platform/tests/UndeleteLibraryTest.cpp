// The layer's undelete library: its table, and snapshots of folders of a temporary machine.
#include "platform/FolderWalk.h"
#include "platform/Libraries.h"
#include "platform/UndeleteLibrary.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace undelete;

namespace {

// Gives null when the library does not load or has no such entry point. The fixture calls this
// while it is being built, where an assertion cannot end the test, so the tests check `t` before
// they use it.
TUNDELETE_EXPORT_TABLE* loadTable() {
  win::HMODULE m = win::LoadLibraryW(u"C:\\Program Files\\Trevanto\\undelete.dll"_s);
  if (!m)
    return nullptr;
  auto entry = reinterpret_cast<TUndeleteDLLEntryW>(win::GetProcAddress(m, "UndeleteDLLEntryW"));
  win::FreeLibrary(m);
  return entry ? entry() : nullptr;
}

// Holds copies rather than pointers into the records, because `snap` frees the snapshot before a
// test looks at the results.
struct Seen {
  bool isDir = false;
  win::DWORD attr = 0;
  win::DWORD flags = 0;
  quint64 size = 0;
  QStringList streams;  // named streams "name=size"
  win::DWORD children = 0;
};

// Every record below Root by Windows path relative to it.
void collect(const TFILE_RECORD* r, const QString& path, QMap<QString, Seen>* out) {
  // Depth first, with the parent's path passed down, so keys read like "sub\deeper\b.bin". An
  // equal key is overwritten: a name listed twice below a folder would show in that folder's
  // `children`, not in the size of the map.
  for (win::DWORD i = 0; i < r->NumDirItems; ++i) {
    const TDIR_ITEM& item = r->DirItems[i];
    const QString p = path + QString::fromUtf16(item.FileName->Name);
    Seen s;
    s.isDir = item.aRecord->IsDir != 0;
    s.attr = item.aRecord->Attr;
    s.flags = item.aRecord->Flags;
    // The size covers the named streams too: a file of 100 bytes with streams of 26 and 5 bytes
    // gives 131.
    s.size = DataSize(item.aRecord);
    s.children = item.aRecord->NumDirItems;
    // The unnamed stream is the file's own content and is skipped. The list's order is kept, and
    // the tests compare it.
    for (const TDATA_STREAM* d = item.aRecord->Streams; d; d = d->Next)
      if (d->Name && *d->Name)
        s.streams << QString::fromUtf16(d->Name) + u'=' + QString::number(d->ValidSize);
    out->insert(p, s);
    // A link to a folder counts as a folder but has no items, so the recursion ends there at once.
    if (s.isDir)
      collect(item.aRecord, p + u'\\', out);
  }
}

// Members are built in the order they are declared: the temporary machine has to stand before
// `loadTable` asks for a path on its C: drive.
class UndeleteLibraryTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TUNDELETE_EXPORT_TABLE* t = loadTable();
  // An empty `rel` gives the folder with a slash at its end; some tests append raw file names
  // straight to that.
  QString host(const QString& rel) const { return machine.hostPath(u"C:\\snap"_s) + u'/' + rel; }
  // Creates missing parent folders first. The assertion leaves only this helper, so after a
  // failure the calling test still goes on.
  void file(const QString& rel, qint64 size) {
    QDir().mkpath(QFileInfo(host(rel)).path());
    QFile f(host(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }
  // The mount table and its cache belong to the process, not to the fixture. Restoring them here
  // also covers a test that an assertion ended early, so the next test does not read a table whose
  // temporary folder is gone.
  ~UndeleteLibraryTest() override {
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
    platform::FolderWalk::resetMountCache();
  }

  // Snapshot of C:\snap\ (the disk-space explorer's flags unless told); false when a step failed.
  bool snap(QMap<QString, Seen>* out, TUpdateProgressCallback cb = nullptr, quintptr user = 0,
            LongBool* result = nullptr, win::DWORD flags = 0x0D) {
    // Success means that a root record came back, not that the update finished; the update's own
    // answer goes to `result`, which stays untouched if the volume does not open. `out` is added
    // to and never cleared, so a map used for two snapshots keeps the first one's entries.
    void* v = t->NewVolume();
    if (!v || !t->OpenVolume(v, u"C:\\snap\\")) {
      t->FreeVolume(v);
      return false;
    }
    void* s = t->NewSnapshot(v);
    PFILE_RECORD root = nullptr;
    const LongBool ok = t->UpdateSnapshot(s, flags, &root, cb, user, nullptr);
    if (result)
      *result = ok;
    // The records belong to the snapshot, so they are copied before it is freed. The teardown then
    // runs in reverse order of creation: snapshot, open volume, volume object.
    if (root)
      collect(root, QString(), out);
    t->FreeSnapshot(s);
    t->CloseVolume(v);
    t->FreeVolume(v);
    return root != nullptr;
  }
};

} // namespace

TEST_F(UndeleteLibraryTest, LoadsByFileNameWithOneTableAndAVersion) {
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(loadTable(), t) << "the entry always returns the same table";
  // Nothing is created at this path. Another folder and capital letters show that the file name
  // alone decides, whatever its case.
  win::HMODULE m = win::LoadLibraryW(u"D:\\elsewhere\\UNDELETE.DLL"_s);
  ASSERT_NE(m, nullptr);
  auto version = reinterpret_cast<TUndeleteDLLGetVersion>(win::GetProcAddress(m, "UndeleteDLLGetVersion"));
  ASSERT_NE(version, nullptr);
  // The major version sits in the high 16 bits, so 0x00010000 is the lowest value that passes.
  EXPECT_GE(version() >> 16, 1u);
  win::FreeLibrary(m);
}

// These slots must be callable and report failure in the way their return type allows: null for
// pointers, zero for the cluster calls, but a nonzero code for the import callback.
TEST_F(UndeleteLibraryTest, SlotsNotBuiltHereFail) {
  ASSERT_NE(t, nullptr);
  void* v = t->NewVolume();
  ASSERT_TRUE(t->OpenVolume(v, u"C:\\"));
  TDATA_STREAM stream{};
  char buffer[16];
  win::DWORD len = 0;
  struct Case {
    const char* slot;
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"ListVolumes", [&] { return t->ListVolumes() == nullptr; }},
      {"GetDriveIcon", [&] { return t->GetDriveIcon(v) == nullptr; }},
      {"GetVolumeName", [&] { return t->GetVolumeName(v) == nullptr; }},
      {"NewImportContext", [&] { return t->NewImportContext(v, &stream, buffer, 16, nullptr, 0) == nullptr; }},
      {"EncryptedFileImportCallback", [&] { return t->EncryptedFileImportCallback(buffer, nullptr, &len) != 0; }},
      {"GetFirstCluster", [&] { return t->GetFirstCluster(&stream) == 0; }},
      {"ReadVolumeClusters", [&] { return t->ReadVolumeClusters(v, 0, buffer, 1) == 0; }},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so that the 120 must come from this slot and not from the one
    // before it.
    win::SetLastError(0);
    EXPECT_TRUE(c.failed()) << c.slot;
    EXPECT_EQ(win::GetLastError(), 120u) << c.slot;
  }
  t->CloseVolume(v);
  t->FreeVolume(v);
}

TEST_F(UndeleteLibraryTest, AFolderThatIsNotThereDoesNotOpen) {
  ASSERT_NE(t, nullptr);
  void* v = t->NewVolume();
  EXPECT_FALSE(t->OpenVolume(v, u"C:\\no such folder\\"));
  // The object exists but its open failed, so there is nothing to close later; it still has to be
  // freed.
  EXPECT_EQ(t->NewSnapshot(v), nullptr) << "no snapshot of a volume that is not open";
  EXPECT_FALSE(t->OpenVolume(v, u"Q:\\"));
  t->FreeVolume(v);
}

TEST_F(UndeleteLibraryTest, ListsEachNameOnceAndNeverFollowsALink) {
  ASSERT_NE(t, nullptr);
  file(u"a.bin"_s, 1000);
  file(u"sub/deeper/b.bin"_s, 10);
  file(u"empty.txt"_s, 0);
  // Two names for one file: both are expected with the full 1000 bytes, as the size is not shared
  // out between hard links.
  ASSERT_EQ(::link(QFile::encodeName(host(u"a.bin"_s)), QFile::encodeName(host(u"hard.bin"_s))), 0);
  // Lies outside the scanned folder. If a link were followed, "dirlink\big" would appear or
  // `filelink` would show 5000 bytes.
  QTemporaryDir outside;
  QFile big(outside.path() + u"/big"_s);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(QByteArray(5000, 'y'));
  big.close();
  ASSERT_TRUE(QFile::link(outside.path(), host(u"dirlink"_s)));
  ASSERT_TRUE(QFile::link(outside.path() + u"/big"_s, host(u"filelink"_s)));
  ASSERT_TRUE(QFile::link(outside.path() + u"/gone"_s, host(u"dangling"_s)));
  ::mkfifo(QFile::encodeName(host(u"pipe"_s)).constData(), 0600);

  QMap<QString, Seen> seen;
  ASSERT_TRUE(snap(&seen));
  struct Row {
    const char16_t* path;
    bool isDir;
    bool reparse;
    quint64 size;
    win::DWORD children;
  };
  // `children` counts direct items only: `sub` has 1, although two records lie below it. A link
  // takes its kind from its target, so `dirlink` is a folder, while `dangling`, with no target to
  // ask, is a file.
  const Row rows[] = {
      {u"a.bin", false, false, 1000, 0},        {u"hard.bin", false, false, 1000, 0},
      {u"empty.txt", false, false, 0, 0},       {u"sub", true, false, 0, 1},
      {u"sub\\deeper", true, false, 0, 1},      {u"sub\\deeper\\b.bin", false, false, 10, 0},
      {u"dirlink", true, true, 0, 0},           {u"filelink", false, true, 0, 0},
      {u"dangling", false, true, 0, 0},
  };
  for (const Row& r : rows) {
    const QString p = QString::fromUtf16(r.path);
    SCOPED_TRACE(p.toStdString());
    ASSERT_TRUE(seen.contains(p));
    EXPECT_EQ(seen[p].isDir, r.isDir);
    EXPECT_EQ(bool(seen[p].attr & win::FILE_ATTRIBUTE_REPARSE_POINT), r.reparse);
    EXPECT_EQ(seen[p].size, r.size);
    EXPECT_EQ(seen[p].children, r.children);
    EXPECT_EQ(seen[p].flags, 0u);
  }
  // Nine rows, nine records: the exact count catches what the loop cannot, a record that nobody
  // expected.
  EXPECT_EQ(seen.size(), int(std::size(rows))) << "nothing behind a link, no pipe: " << seen.keys().join(u' ').toStdString();
}

TEST_F(UndeleteLibraryTest, NamedStreamsFromAttributesAndWineStreamFiles) {
  ASSERT_NE(t, nullptr);
  file(u"doc.txt"_s, 100);
  file(u"doc.txt:Zone.Identifier"_s, 26);  // Wine's stream file beside its file
  file(u"orphan:thing"_s, 7);              // no "orphan": an ordinary file
  file(u"sub/inner.txt"_s, 3);
  const QByteArray p = QFile::encodeName(host(u"doc.txt"_s));
  // Some file systems refuse user attributes. The outcome is remembered, and the expectations
  // below shrink to the stream files alone.
  const bool xattrs = ::setxattr(p.constData(), "user.extra", "12345", 5, 0) == 0;
  ::setxattr(p.constData(), "user.DOSATTRIB", "0x20", 4, 0);
  ::setxattr(QFile::encodeName(host(u"sub/inner.txt"_s)).constData(), "user.\x01odd:name", "ab", 2, 0);
  if (!xattrs)
    GTEST_LOG_(INFO) << "this file system keeps no user attributes";
  // Both ways of reading attributes: by the folder's descriptor, and the older kernels' way.
  for (const bool atCalls : {true, false}) {
    SCOPED_TRACE(atCalls ? "attribute calls at a descriptor" : "through the descriptor's link");
    // This switch holds for the whole process, which is why the test sets it back to true at its
    // end.
    platform::UndeleteLibrary::useAttributeCallsAt(atCalls);
    QMap<QString, Seen> seen;
    ASSERT_TRUE(snap(&seen, nullptr, 0, nullptr, 1));  // the stream scanner's flags
    ASSERT_TRUE(seen.contains(u"doc.txt"_s));
    // A character that Windows names cannot hold moves to U+F000 plus its code, so a colon (0x3A)
    // becomes U+F03A. Without a file named "orphan", its colon is just such a character.
    EXPECT_FALSE(seen.contains(u"doc.txt\uF03AZone.Identifier"_s)) << "a stream is no file of its own";
    EXPECT_TRUE(seen.contains(u"orphan\uF03Athing"_s));
    // Attribute streams come before stream files, and lose their "user." prefix. DOSATTRIB was set
    // as well but must not appear, since it carries file attributes and is no stream.
    QStringList expected{u"Zone.Identifier=26"_s};
    if (xattrs)
      expected.prepend(u"extra=5"_s);
    EXPECT_EQ(seen[u"doc.txt"_s].streams, expected);
    EXPECT_EQ(seen[u"doc.txt"_s].size, 100u + 26u + (xattrs ? 5u : 0u));
    if (xattrs)
      EXPECT_EQ(seen[u"sub\\inner.txt"_s].streams, QStringList{u"\uF001odd\uF03Aname=2"_s});
  }
  // The disk-space explorer's usage tree: Wine's stream files count; a host file system's own
  // attributes are no Windows streams there (only an NTFS volume through FUSE keeps them so).
  QMap<QString, Seen> usage;
  // The default flags 0x0D differ from the 1 used above in the bits 4 and 8. The size is now 100 +
  // 26, without the 5 bytes of the attribute.
  ASSERT_TRUE(snap(&usage));
  EXPECT_EQ(usage[u"doc.txt"_s].streams, QStringList{u"Zone.Identifier=26"_s});
  EXPECT_EQ(usage[u"doc.txt"_s].size, 126u);
  EXPECT_TRUE(usage[u"sub\\inner.txt"_s].streams.isEmpty());
  platform::UndeleteLibrary::useAttributeCallsAt(true);
}

// Snapshots reuse the memory of freed ones: nothing of an earlier snapshot shows in a later one.
TEST_F(UndeleteLibraryTest, ALaterSnapshotShowsNothingOfAnEarlierOne) {
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3000; ++i)
    file(u"d%1/file%2.txt"_s.arg(i % 7).arg(i), 1);
  bool xattrs = true;
  // Marks every second file, and gives up at the first refusal. The test is still worth running
  // then, as old sizes and child counts could show through as well.
  for (int i = 0; i < 3000 && xattrs; i += 2)
    xattrs = ::setxattr(QFile::encodeName(host(u"d%1/file%2.txt"_s.arg(i % 7).arg(i))).constData(), "user.s", "x", 1, 0) == 0;
  QMap<QString, Seen> first;
  ASSERT_TRUE(snap(&first, nullptr, 0, nullptr, 1));  // with the attribute streams
  // 3000 files in 7 folders make 3007 records.
  ASSERT_EQ(first.size(), 3007);
  ASSERT_TRUE(QDir(host({})).removeRecursively());
  for (int i = 0; i < 500; ++i)
    file(u"e/other%1.bin"_s.arg(i), 2);
  QMap<QString, Seen> second;
  ASSERT_TRUE(snap(&second, nullptr, 0, nullptr, 1));
  // 500 files and their one folder. It is far fewer than before, so memory filled by the first
  // snapshot is there to be used again.
  ASSERT_EQ(second.size(), 501);
  EXPECT_EQ(second[u"e"_s].children, 500u);
  for (auto it = second.begin(); it != second.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    EXPECT_TRUE(it->streams.isEmpty());
    EXPECT_EQ(it->flags, 0u);
    if (!it->isDir) {
      // The earlier files held 1 byte, so a size left over from them would differ from 2.
      EXPECT_EQ(it->size, 2u);
      EXPECT_EQ(it->children, 0u);
    }
  }
}

TEST_F(UndeleteLibraryTest, HostNamesNeverReadAsAnotherPath) {
  struct Case {
    QByteArray host;
    QString shown;
  };
  // Bytes that are not valid UTF-8 become U+FFFD and two hex digits, one group per byte: E9 gives
  // U+FFFD "E9", and an encoded surrogate gives three groups. A backslash is legal in a host name
  // but would split a Windows path, so it is shown as U+F05C.
  const Case cases[] = {
      {"plain.txt", u"plain.txt"_s},
      {"caf\xc3\xa9", u"caf\u00e9"_s},
      {"caf\xe9.txt", u"caf\uFFFDE9.txt"_s},          // Latin-1 byte
      {"\xf0\x9f\x98\x80", QString::fromUcs4(U"\U0001F600")},
      {"x\xed\xa0\x80y", u"x\uFFFDED\uFFFDA0\uFFFD80y"_s},  // encoded surrogate
      {"trunc\xe2\x82", u"trunc\uFFFDE2\uFFFD82"_s},
      {"a\\b", u"a\uF05Cb"_s},
      {"what?*", u"what\uF03F\uF02A"_s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::UndeleteLibrary::nameFromHost(c.host.constData(), c.host.size()), c.shown) << c.host.toHex().constData();

  ASSERT_NE(t, nullptr);
  file(u"keep"_s, 1);
  const QByteArray dir = QFile::encodeName(host(QString()));
  // Opened by its raw bytes, because a lone E9 byte is not valid UTF-8 and would not come out of a
  // QString path.
  const int fd = ::open(QByteArray(dir + "caf\xe9").constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::write(fd, "abc", 3);
  ::close(fd);
  QMap<QString, Seen> seen;
  ASSERT_TRUE(snap(&seen));
  EXPECT_TRUE(seen.contains(u"caf\uFFFDE9"_s));
  EXPECT_EQ(seen.value(u"caf\uFFFDE9"_s).size, 3u);
  // Plain ASCII that a Windows name cannot hold is escaped on the snapshot's way too.
  file(u"what?*"_s, 2);
  file(u"tab\there"_s, 4);
  ASSERT_TRUE(snap(&seen));
  EXPECT_EQ(seen.value(u"what\uF03F\uF02A"_s).size, 2u);
  EXPECT_EQ(seen.value(u"tab\uF009here"_s).size, 4u);
  EXPECT_TRUE(seen.contains(u"keep"_s));
  ::unlink(QByteArray(dir + "caf\xe9").constData());  // a name the temporary folder cannot remove
}

TEST_F(UndeleteLibraryTest, DeepTreesAndSparseFiles) {
  ASSERT_NE(t, nullptr);
  // More than 4 KB of path: built one level at a time through handles.
  const QByteArray level(200, 'd');
  QDir().mkpath(host(QString()));
  // One open handle per level, from the scanned folder down to the deepest; creating and removing
  // both work relative to these.
  std::vector<int> fds{::open(QFile::encodeName(host(QString())).constData(), O_RDONLY | O_DIRECTORY)};
  ASSERT_GE(fds.back(), 0);
  // Taken down again through the handles: no path of that length can name it.
  struct Cleanup {
    // A reference, so that it sees the handles added after this object is made. It is set up
    // before the loop, and a failure halfway down still removes the levels built so far.
    std::vector<int>& fds;
    QByteArray level;
    ~Cleanup() {
      if (fds.size() > 1)
        ::unlinkat(fds.back(), "bottom.bin", 0);
      // Deepest first, as only an empty folder can be removed, and each one through its parent's
      // handle. Index 0 is the scanned folder itself: it is only closed here.
      for (std::size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], level.constData(), AT_REMOVEDIR);
      }
      ::close(fds.front());
    }
  } cleanup{fds, level};
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fds.back(), level.constData(), 0755), 0);
    const int next = ::openat(fds.back(), level.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    fds.push_back(next);
  }
  const int f = ::openat(fds.back(), "bottom.bin", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(::ftruncate(f, 1 << 30), 0);  // sparse: a gigabyte that takes no blocks
  // A named stream too deep for a host path still counts.
  const bool xattrs = ::fsetxattr(f, "user.deep", "1234567", 7, 0) == 0;
  ::close(f);
  QMap<QString, Seen> seen;
  ASSERT_TRUE(snap(&seen, nullptr, 0, nullptr, 1));
  // 25 names of 200 characters and 24 separators make 5024, beyond the 4096 bytes Linux allows for
  // one path.
  QString deepest = QString::fromLatin1(level);
  for (int i = 1; i < 25; ++i)
    deepest += u'\\' + QString::fromLatin1(level);
  ASSERT_GT(deepest.size(), 4096);
  ASSERT_TRUE(seen.contains(deepest + u"\\bottom.bin"_s));
  // The file's length counts, not the blocks it takes on disk.
  EXPECT_EQ(seen[deepest + u"\\bottom.bin"_s].size, (quint64(1) << 30) + (xattrs ? 7u : 0u));
}

TEST_F(UndeleteLibraryTest, PseudoNetworkAndFuseMountsAreLeftOut) {
  ASSERT_NE(t, nullptr);
  file(u"procfs/self/status"_s, 10);
  file(u"share/remote.bin"_s, 10);
  file(u"disk/local.bin"_s, 10);
  // Links in the temporary path are resolved first, since the mount table holds resolved paths.
  const QString h = QDir(host(QString())).canonicalPath();
  QTemporaryDir tables;
  const QString table = tables.path() + u"/mountinfo"_s;
  QFile mi(table);
  ASSERT_TRUE(mi.open(QIODevice::WriteOnly));
  // The mount point is the fifth field, and the file system type follows the lone dash. Nothing is
  // really mounted: the three are ordinary folders with files in them, so only this table can make
  // the walk treat them differently.
  mi.write("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
           "23 22 0:5 / " + QFile::encodeName(h + u"/procfs"_s) + " rw - proc proc rw\n"
           "24 22 0:50 / " + QFile::encodeName(h + u"/share"_s) + " rw - fuse.sshfs host: rw\n"
           "25 22 8:2 / " + QFile::encodeName(h + u"/disk"_s) + " rw - xfs /dev/sdb1 rw\n");
  mi.close();
  // The new path is set before the cache is dropped, so the next lookup reads this table.
  platform::Volumes::setMountInfoPath(table);
  platform::FolderWalk::resetMountCache();
  QMap<QString, Seen> seen;
  ASSERT_TRUE(snap(&seen));
  for (const char16_t* closed : {u"procfs", u"share"}) {
    const QString p = QString::fromUtf16(closed);
    ASSERT_TRUE(seen.contains(p)) << "listed, so its parent counts it";
    EXPECT_TRUE(seen[p].flags & FLAG_LEFT_OUT);
    EXPECT_EQ(seen[p].children, 0u);
  }
  // A mount of a local disk's file system is entered like a plain folder; being a mount point is
  // not enough to be left out.
  EXPECT_TRUE(seen.contains(u"disk\\local.bin"_s));
  EXPECT_FALSE(seen.contains(u"procfs\\self"_s));
}

TEST_F(UndeleteLibraryTest, ACallbackThatAsksToStopCancels) {
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 200; ++i)
    file(u"f%1/x.bin"_s.arg(i), 1);
  // The callback is a plain function pointer, so its lambda cannot capture. A static needs no
  // capture, but keeps its value if the test is repeated, hence the reset.
  static int calls;
  calls = 0;
  auto stopAtOnce = [](win::DWORD cmd, const char16_t*, win::DWORD, quintptr user) -> LongBool {
    EXPECT_EQ(user, 42u);
    ++calls;
    // Gives 1 for the commands 0 to 3 and 0 for any other.
    return cmd == 0 ? 1 : (cmd == 2 || cmd == 1 || cmd == 3);
  };
  QMap<QString, Seen> seen;
  // Starts at 1, so a 0 afterwards was written by the update. A complete run would list 400
  // records, 200 folders with one file each. The return value of `snap` is ignored, because a
  // cancelled run may have no root.
  LongBool result = 1;
  snap(&seen, stopAtOnce, 42, &result);
  EXPECT_GT(calls, 0);
  // Either it was done before the first question, or it says it was cancelled.
  if (seen.size() < 400)
    EXPECT_EQ(result, 0);
}
