// The volume bitmap of a drive: ext2/3/4 block bitmaps read from the raw volume agree with
// dumpe2fs block for block; the control's buffer rules; damaged images give no map.
#include "ExtImage.h"

#include "platform/DeviceIo.h"
#include "platform/ExtVolume.h"
#include "platform/VolumeDevice.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace defragtest;
namespace VD = platform::VolumeDevice;

namespace {

// Drive D: of the test machine: its folder, and its raw volume when given.
void linkDrive(const testkit::TestMachine& m, QChar letter, const QString& folder, const QString& raw = {}) {
  const QString dos = m.prefix() + QStringLiteral("/dosdevices/");
  // The names of the drive links are lower-case, and a link with a capital letter would be a
  // different file on the host.
  letter = letter.toLower();
  // A link is not made over an existing name, so the old ones go first. The raw link is removed
  // even when no new one is given, or the drive would keep the volume of an earlier call.
  QFile::remove(dos + letter + u':');
  QFile::remove(dos + letter + QStringLiteral("::"));
  QFile::link(folder, dos + letter + u':');
  if (!raw.isEmpty())
    QFile::link(raw, dos + letter + QStringLiteral("::"));
}

// Free ranges of a bitmap, merged.
QList<QPair<quint64, quint64>> freeRanges(const QByteArray& bits, quint64 blocks) {
  QList<QPair<quint64, quint64>> r;
  for (quint64 b = 0; b < blocks; ++b) {
    // The lowest bit of a byte is its first block: block 10 is bit 2 of byte 1. A set bit means in
    // use.
    if (bits[qsizetype(b / 8)] & (1 << (b % 8)))
      continue;
    // A free block directly after the last range makes it longer; any other starts a new range of
    // one block. With 100 blocks and 0 to 9 in use the result is the single range 10 to 99. Both
    // ends are inclusive.
    if (!r.isEmpty() && r.last().second + 1 == b)
      r.last().second = b;
    else
      r.append({b, b});
  }
  return r;
}

// Makes 40 files from 7,000 to 280,000 bytes, about 5.7 MB in all, so the image has used blocks
// beyond those of the file system itself. The caller keeps the directory alive as long as the
// files are needed.
QString sampleFiles(QTemporaryDir& dir) {
  QDir(dir.path()).mkpath(QStringLiteral("src/sub"));
  for (int i = 0; i < 40; ++i) {
    QFile f(dir.filePath(QStringLiteral("src/sub/f%1").arg(i)));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(1000 * (i + 1) * 7, char('a' + i % 26)));
  }
  return dir.filePath(QStringLiteral("src"));
}

} // namespace

// One layout to test: the name for the test, the size of the image and the arguments for making
// the file system.
struct MkfsCase {
  const char* name;
  const char* size;
  QStringList args;
};

class ExtBitmapAgreesWithDumpe2fs : public ::testing::TestWithParam<MkfsCase> {};

// Compares merged ranges instead of single bits, so a difference names the blocks concerned. The
// two lists come from separate readers of the same image.
TEST_P(ExtBitmapAgreesWithDumpe2fs, BlockForBlock) {
  QTemporaryDir src;
  ExtImage img(QString::fromLatin1(GetParam().size), GetParam().args, sampleFiles(src));
  // Without an image there is nothing to compare, so the test is skipped with the reason and does
  // not fail.
  if (!img.ok())
    GTEST_SKIP() << img.why().toStdString();
  testkit::TestMachine m;
  linkDrive(m, u'D', img.folder(), img.image());

  VD::Bitmap bm;
  win::DWORD error = 0;
  ASSERT_TRUE(VD::readBitmap(u'D', &bm, &error)) << error;
  const auto expected = img.dumpe2fsFreeRanges();
  // Two empty lists would compare equal, so a reference that was not read must not pass for
  // agreement.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(freeRanges(bm.bits, quint64(bm.clusters)), expected);
}

// The layouts vary the file system, the block size, the size of the image and the way the groups
// are described. The case names use only letters, digits and underscores, because the test
// framework accepts nothing else in a parameter's name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ExtBitmapAgreesWithDumpe2fs,
    ::testing::Values(
        MkfsCase{"ext4", "64M", {QStringLiteral("-t"), QStringLiteral("ext4")}},
        MkfsCase{"ext4_1k", "32M", {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-b"), QStringLiteral("1024")}},
        MkfsCase{"ext4_64bit_noflex", "64M", {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-O"), QStringLiteral("64bit,^flex_bg")}},
        MkfsCase{"ext2", "48M", {QStringLiteral("-t"), QStringLiteral("ext2")}},
        MkfsCase{"ext3", "48M", {QStringLiteral("-t"), QStringLiteral("ext3")}},
        MkfsCase{"ext4_1G", "1G", {QStringLiteral("-t"), QStringLiteral("ext4")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sends the control request to two scripted volumes: S: delivers a small bitmap whose bytes are
// known, and E: refuses with an error.
class VolumeControl : public ::testing::Test {
protected:
  void SetUp() override {
    // 100 clusters, bits 0..9 in use.
    VD::setScriptedVolume(u'S', [](VD::Bitmap* b, win::DWORD*) {
      b->clusters = 100;
      b->clusterSize = 4096;
      // 100 bits need 13 bytes; the last byte holds only four clusters.
      b->bits = QByteArray(13, '\0');
      b->bits[0] = char(0xFF);
      b->bits[1] = 0x03;
      return true;
    });
    VD::setScriptedVolume(u'E', [](VD::Bitmap*, win::DWORD* e) {
      *e = win::ERROR_ACCESS_DENIED;
      return false;
    });
  }
  void TearDown() override { VD::clearScriptedVolumes(); }
  testkit::TestMachine m;
};

// Goes through the sizes of the output buffer: enough, enough for the header and a part, and too
// small for the header. The request with another starting cluster then uses the large buffer
// again.
TEST_F(VolumeControl, WholeShortAndTinyBuffers) {
  const win::HANDLE h = win::CreateFileW(QStringLiteral("\\\\.\\S:"), 0x80000000u, 3, win::OPEN_EXISTING, 0);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  const qint64 start = 0;
  // Filled with a pattern, so a byte the call leaves untouched does not look like a free cluster.
  QByteArray out(64, char(0x55));
  win::DWORD got = 0;
  ASSERT_TRUE(win::DeviceIoControl(h, VD::FSCTL_GET_VOLUME_BITMAP, &start, 8, out.data(), 64, &got));
  // The header has two 64-bit numbers, the first cluster and the count of clusters from there on,
  // and the 13 bitmap bytes follow it.
  EXPECT_EQ(got, 16u + 13u);
  qint64 size = 0;
  memcpy(&size, out.constData() + 8, 8);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(quint8(out[16]), 0xFF);
  EXPECT_EQ(quint8(out[17]), 0x03);

  // Room for 4 bitmap bytes: the header and what fits, ERROR_MORE_DATA.
  QByteArray shortOut(20, '\0');
  EXPECT_FALSE(win::DeviceIoControl(h, VD::FSCTL_GET_VOLUME_BITMAP, &start, 8, shortOut.data(), 20, &got));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_MORE_DATA));
  EXPECT_EQ(got, 20u);
  memcpy(&size, shortOut.constData() + 8, 8);
  // The count in the header is still that of the whole volume, so a caller can work out how large
  // a buffer it needs.
  EXPECT_EQ(size, 100);

  // 8 bytes cannot hold the 16-byte header, which is a different error from a bitmap that was cut
  // short.
  QByteArray tiny(8, '\0');
  EXPECT_FALSE(win::DeviceIoControl(h, VD::FSCTL_GET_VOLUME_BITMAP, &start, 8, tiny.data(), 8, &got));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_INSUFFICIENT_BUFFER));

  // A starting cluster is rounded down to a multiple of 8.
  const qint64 start13 = 13;
  ASSERT_TRUE(win::DeviceIoControl(h, VD::FSCTL_GET_VOLUME_BITMAP, &start13, 8, out.data(), 64, &got));
  qint64 first = 0;
  memcpy(&first, out.constData(), 8);
  memcpy(&size, out.constData() + 8, 8);
  EXPECT_EQ(first, 8);
  // Starting at 8 leaves 100 minus 8 clusters. The first byte now stands for clusters 8 to 15, of
  // which 8 and 9 are in use, so it is 0x03.
  EXPECT_EQ(size, 92);
  EXPECT_EQ(quint8(out[16]), 0x03);
  win::CloseHandle(h);
}

TEST_F(VolumeControl, VolumesWithoutABitmap) {
  // A failing source passes its error on.
  const win::HANDLE e = win::CreateFileW(QStringLiteral("\\\\.\\E:"), 0, 3, win::OPEN_EXISTING, 0);
  ASSERT_NE(e, win::INVALID_HANDLE_VALUE);
  const qint64 start = 0;
  QByteArray out(64, '\0');
  win::DWORD got = 0;
  EXPECT_FALSE(win::DeviceIoControl(e, VD::FSCTL_GET_VOLUME_BITMAP, &start, 8, out.data(), 64, &got));
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ACCESS_DENIED));
  win::CloseHandle(e);

  // No such drive.
  EXPECT_EQ(win::CreateFileW(QStringLiteral("\\\\.\\Q:"), 0, 3, win::OPEN_EXISTING, 0), win::INVALID_HANDLE_VALUE);

  // C: is a folder of the machine with no raw volume of its own; the host's root is never read.
  VD::Bitmap bm;
  win::DWORD error = 0;
  EXPECT_FALSE(VD::readBitmap(u'C', &bm, &error));
  EXPECT_EQ(error, win::DWORD(win::ERROR_ACCESS_DENIED));
  // Drive Z: now leads to the host's root. It is recognised as such, no raw volume is named for it
  // and reading its bitmap fails.
  linkDrive(m, u'Z', QStringLiteral("/"));
  EXPECT_TRUE(VD::isHostRoot(u'Z'));
  EXPECT_TRUE(VD::rawVolumeOf(u'Z').isEmpty());
  EXPECT_FALSE(VD::readBitmap(u'Z', &bm, &error));
}

// Damages a good image in three ways: cut short, with overwritten descriptors and with random
// bytes. Refusal may come from opening or from reading the bitmap, so each check joins the two.
TEST(ExtVolumeDamage, TruncatedAndGarbageImagesGiveNoMap) {
  ExtImage img(QStringLiteral("8M"), {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-b"), QStringLiteral("4096")});
  if (!img.ok())
    GTEST_SKIP() << img.why().toStdString();
  QFile f(img.image());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  QByteArray bits;
  {
    // The undamaged image has to work first, otherwise the refusals below would prove nothing
    // about the damage.
    platform::ExtVolume v;
    ASSERT_TRUE(v.openBytes(good));
    ASSERT_TRUE(v.readBitmap(&bits));
  }
  // The cuts leave nothing, end inside the superblock, which begins at byte 1024, end at or just
  // inside the second block, where the descriptors begin, or keep more but not the whole image.
  for (int cut : {0, 1500, 4096, 4096 + 100, 65536, 1 << 20}) {
    platform::ExtVolume v;
    QByteArray b;
    EXPECT_FALSE(v.openBytes(good.left(cut)) && v.readBitmap(&b)) << cut;
  }
  // Descriptors pointing past the end.
  QByteArray garbage = good;
  for (int i = 4096; i < 4096 + 64; ++i)
    garbage[i] = char(0xFF);
  platform::ExtVolume v;
  QByteArray b;
  EXPECT_FALSE(v.openBytes(garbage) && v.readBitmap(&b));

  // Random damage in the first blocks: any answer, never a crash or a read past the image.
  QRandomGenerator rng(37);
  for (int round = 0; round < 400; ++round) {
    QByteArray d = good.left(256 * 1024);
    // 1 to 20 bytes are changed, at places from 1024 to 12287, which covers the superblock and the
    // blocks right after it.
    const int flips = 1 + int(rng.bounded(20));
    for (int k = 0; k < flips; ++k)
      d[int(rng.bounded(1024u, 12288u))] = char(rng.bounded(256));
    platform::ExtVolume fv;
    QByteArray fb;
    // A damaged image may still be accepted. Then the bitmap has to match the block count the
    // image claims, rounded up to whole bytes: 2,048 blocks give 256 bytes.
    if (fv.openBytes(d) && fv.readBitmap(&fb))
      EXPECT_EQ(quint64(fb.size()), (fv.info().blocksCount + 7) / 8);
  }
}
