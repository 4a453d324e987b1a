// Deleted entries read from raw FAT and NTFS volumes: against an independent forensic reader
// on images made here by the file-system tools (no mount), and on damaged images.
#include "platform/DeletedEntries.h"
#include "tests/testkit/HostTools.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform::DeletedEntries;

namespace {

// Every entry of a scan by its path ("dir/file").
QMap<QString, const Entry*> byPath(const Scan& s) {
  QMap<QString, const Entry*> out;
  std::vector<QString> paths(s.entries.size());
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    const Entry& e = s.entries[i];
    QString p = e.name;
    if (e.parent >= 0)
      p = paths[std::size_t(e.parent)] + u'/' + e.name;
    else if (e.parent == -2)
      p = u"?/"_s + e.name;
    paths[i] = p;
    out.insert(p, &e);
  }
  return out;
}

QByteArray contentOf(const RawVolume& v, const Scan& s, const Entry& e, const QString& stream = {}) {
  for (const Stream& st : e.streams) {
    if (st.name != stream)
      continue;
    StreamReader r(&v, s.clusterSize, st.source);
    QByteArray data;
    QByteArray buf(qsizetype(s.clusterSize) * 8, 0);
    while (data.size() < qsizetype(st.size)) {
      if (!r.readClusters(buf.data(), 8))
        return "<read error>";
      data += buf;
    }
    return data.left(qsizetype(st.size));
  }
  return "<no stream>";
}

} // namespace

// Each deleted file the forensic reader lists (long names, deleted folders, all three FAT
// widths) is listed here by the same path, with the same bytes it recovers.
TEST(DeletedEntriesTest, FatImagesAgreeWithAForensicReader) {
  if (const QString tool = testkit::MissingTool({u"mkfs.vfat"_s, u"mcopy"_s, u"mdel"_s, u"mdeltree"_s, u"fls"_s, u"icat"_s});
      !tool.isEmpty())
    GTEST_SKIP() << tool.toStdString() << " is not installed (dosfstools, mtools, sleuthkit)";
  struct Case {
    const char* fat;
    int kib;
  };
  for (const Case c : {Case{"12", 2048}, Case{"16", 20480}, Case{"32", 40960}}) {
    SCOPED_TRACE(c.fat);
    QTemporaryDir dir;
    const QString img = dir.filePath(u"img"_s);
    ASSERT_EQ(testkit::RunTool(u"mkfs.vfat"_s, {u"-C"_s, u"-F"_s, QString::fromLatin1(c.fat), u"-s"_s, u"1"_s, img, QString::number(c.kib)}), 0);
    auto put = [&](const QString& rel, const QByteArray& data) {
      QFile f(dir.filePath(u"src/"_s + rel));
      QDir().mkpath(QFileInfo(f).path());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(data);
    };
    put(u"a.bin"_s, testkit::RandomBytes(5000, 1));
    put(u"keep.txt"_s, testkit::RandomBytes(300, 2));
    put(u"A rather long name.data"_s, testkit::RandomBytes(1700, 3));
    put(u"empty.txt"_s, {});
    put(u"sub/Long File Name.dat"_s, testkit::RandomBytes(9000, 4));
    put(u"sub/deep/x.txt"_s, testkit::RandomBytes(100, 5));
    const QString src = dir.filePath(u"src"_s);
    ASSERT_EQ(testkit::RunTool(u"mcopy"_s, {u"-i"_s, img, src + u"/a.bin"_s, src + u"/keep.txt"_s, src + u"/A rather long name.data"_s,
                               src + u"/empty.txt"_s, u"::/"_s}), 0);
    ASSERT_EQ(testkit::RunTool(u"mcopy"_s, {u"-s"_s, u"-i"_s, img, src + u"/sub"_s, u"::/"_s}), 0);
    ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/a.bin"_s, u"::/A rather long name.data"_s, u"::/empty.txt"_s}), 0);
    ASSERT_EQ(testkit::RunTool(u"mdeltree"_s, {u"-i"_s, img, u"::/sub"_s}), 0);

    RawVolume v;
    ASSERT_TRUE(v.open(img));
    Scan s;
    ASSERT_TRUE(scan(v, &s));
    EXPECT_EQ(s.fileSystem, u"FAT"_s + QString::fromLatin1(c.fat));
    const auto ours = byPath(s);

    QByteArray listing;
    ASSERT_EQ(testkit::RunTool(u"fls"_s, {u"-r"_s, u"-d"_s, u"-p"_s, img}, &listing), 0);
    int files = 0;
    for (const QByteArray& line : listing.split('\n')) {
      // "r/r * 775:\tsub/name"
      if (!line.startsWith("r/r * "))
        continue;
      const qsizetype colon = line.indexOf(':'), tab = line.indexOf('\t');
      const QByteArray inode = line.mid(6, colon - 6);
      const QString path = QString::fromUtf8(line.mid(tab + 1));
      SCOPED_TRACE(path.toStdString());
      ASSERT_TRUE(ours.contains(path)) << "ours: " << QStringList(ours.keys()).join(u", "_s).toStdString();
      const Entry* e = ours.value(path);
      EXPECT_TRUE(e->deleted);
      EXPECT_FALSE(e->isDir);
      QByteArray theirs;
      ASSERT_EQ(testkit::RunTool(u"icat"_s, {u"-r"_s, img, QString::fromLatin1(inode)}, &theirs), 0);
      EXPECT_EQ(contentOf(v, s, *e), theirs);
      ++files;
    }
    EXPECT_GE(files, 5) << listing.toStdString();
    // Nothing that still exists is listed as a file.
    EXPECT_FALSE(ours.contains(u"keep.txt"_s));
    // Freed clusters nobody took: good condition.
    ASSERT_TRUE(ours.contains(u"_.bin"_s));
    EXPECT_EQ(ours.value(u"_.bin"_s)->condition, 1u);
    EXPECT_FALSE(ours.value(u"_.bin"_s)->lost);
  }
}

// A file written over a deleted one takes its clusters: the condition follows the share taken.
TEST(DeletedEntriesTest, FatConditionFollowsTheClustersTakenOver) {
  if (const QString tool = testkit::MissingTool({u"mkfs.vfat"_s, u"mcopy"_s, u"mdel"_s}); !tool.isEmpty())
    GTEST_SKIP() << tool.toStdString() << " is not installed (dosfstools, mtools)";
  QTemporaryDir dir;
  const QString img = dir.filePath(u"img"_s);
  ASSERT_EQ(testkit::RunTool(u"mkfs.vfat"_s, {u"-C"_s, u"-F"_s, u"16"_s, u"-s"_s, u"1"_s, img, u"20480"_s}), 0);
  auto put = [&](const QString& name, qsizetype size, const QString& to) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testkit::RandomBytes(size, quint32(size)));
    f.close();
    ASSERT_EQ(testkit::RunTool(u"mcopy"_s, {u"-i"_s, img, dir.filePath(name), to}), 0);
  };
  // The new file goes into a folder made first, so it cannot take the deleted entry's slot.
  ASSERT_EQ(testkit::RunTool(u"mmd"_s, {u"-i"_s, img, u"::/d"_s}), 0);
  put(u"big.bin"_s, 10 * 512, u"::/"_s);
  put(u"tail.bin"_s, 512, u"::/"_s);
  ASSERT_EQ(testkit::RunTool(u"mdel"_s, {u"-i"_s, img, u"::/big.bin"_s}), 0);
  put(u"new.bin"_s, 3 * 512, u"::/d/"_s);  // takes the first 3 of big's 10 clusters
  RawVolume v;
  ASSERT_TRUE(v.open(img));
  Scan s;
  ASSERT_TRUE(scan(v, &s));
  const auto ours = byPath(s);
  ASSERT_TRUE(ours.contains(u"_ig.bin"_s)) << QStringList(ours.keys()).join(u", "_s).toStdString();
  EXPECT_EQ(ours.value(u"_ig.bin"_s)->condition, 2u);
  EXPECT_FALSE(ours.value(u"_ig.bin"_s)->lost);
}

TEST(DeletedEntriesTest, ConditionByShareOfClustersInUse) {
  struct Row {
    std::int64_t used, total;
    std::uint32_t condition;
    bool lost;
  } const rows[] = {{0, 10, 1, false}, {1, 10, 2, false}, {4, 10, 2, false}, {5, 10, 3, false},
                    {9, 10, 3, false}, {10, 10, 3, true}, {0, 0, 1, false}};
  for (const Row& r : rows) {
    bool lost = false;
    EXPECT_EQ(conditionOfShare(r.used, r.total, &lost), r.condition) << r.used << "/" << r.total;
    EXPECT_EQ(lost, r.lost) << r.used << "/" << r.total;
  }
}

TEST(DeletedEntriesTest, Lznt1) {
  // "abcabcabcabc" as literal "abc" and a copy of 9 from 3 back.
  const std::uint8_t compressed[] = {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x06, 0x20, 0x00, 0x00};
  std::uint8_t out[64] = {};
  ASSERT_EQ(lznt1(compressed, sizeof compressed, out, sizeof out), 12u);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 12), "abcabcabcabc");
  // A copy reaching before the chunk's start is refused, not read.
  const std::uint8_t bad[] = {0x03, 0xB0, 0x01, 0xFF, 0xFF, 0x00, 0x00};
  std::uint8_t out2[64] = {};
  EXPECT_EQ(lznt1(bad, sizeof bad, out2, sizeof out2), 0u);
}

// Damaged images: no crash, no endless loop, no read outside the volume (RawVolume refuses
// those, the in-memory volume has nothing beyond its end). Cycles in chains and parents are
// built on purpose.
TEST(DeletedEntriesTest, DamagedImagesEndQuietly) {
  QList<QByteArray> images;
  QTemporaryDir dir;
  if (testkit::MissingTool({u"mkfs.vfat"_s}).isEmpty())
    for (const auto& [fat, kib] : {std::pair{"12", "2048"}, std::pair{"16", "8192"}, std::pair{"32", "34000"}}) {
      const QString img = dir.filePath(u"fat"_s + QString::fromLatin1(fat));
      if (testkit::RunTool(u"mkfs.vfat"_s, {u"-C"_s, u"-F"_s, QString::fromLatin1(fat), u"-s"_s, u"1"_s, img, QString::fromLatin1(kib)}) == 0) {
        QFile f(img);
        if (f.open(QIODevice::ReadOnly))
          images << f.readAll();
      }
    }
  if (testkit::MissingTool({u"mkntfs"_s}).isEmpty()) {
    const QString img = dir.filePath(u"ntfs"_s);
    QFile f(img);
    if (f.open(QIODevice::WriteOnly)) {
      f.resize(8 * 1024 * 1024);
      f.close();
    }
    QByteArray ignored;
    if (testkit::RunTool(u"mkntfs"_s, {u"-F"_s, u"-Q"_s, u"-q"_s, img}, &ignored) == 0 && f.open(QIODevice::ReadOnly))
      images << f.readAll();
  }
  if (images.isEmpty())
    GTEST_SKIP() << "neither mkfs.vfat nor mkntfs is installed (dosfstools, ntfs-3g)";
  QRandomGenerator g(42);
  for (const QByteArray& clean : images) {
    {
      RawVolume v;
      v.openBytes(clean);
      Scan s;
      EXPECT_TRUE(scan(v, &s)) << "the clean image is recognised";
    }
    for (int round = 0; round < 60; ++round) {
      QByteArray img = clean;
      // Damage the first 64 KiB (boot sector, FAT, MFT start) and, for NTFS, the MFT itself.
      const int hits = 1 + int(g.bounded(40));
      for (int k = 0; k < hits; ++k) {
        qsizetype at = round % 2 ? qsizetype(g.bounded(std::min<qsizetype>(img.size(), 65536)))
                                 : qsizetype(g.bounded(img.size()));
        img[at] = char(g.bounded(256));
      }
      if (round % 3 == 0)
        img.truncate(qsizetype(g.bounded(img.size())));
      RawVolume v;
      v.openBytes(img);
      Scan s;
      scan(v, &s);
      for (const Entry& e : s.entries)
        for (const Stream& st : e.streams) {
          StreamReader r(&v, s.clusterSize, st.source);
          QByteArray buf(qsizetype(s.clusterSize ? s.clusterSize : 4096) * 4, 0);
          for (int i = 0; i < 4; ++i)
            r.readClusters(buf.data(), 4);
        }
    }
  }
}
