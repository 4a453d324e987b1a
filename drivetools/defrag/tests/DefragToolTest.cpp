// The layer's defrag.exe on real ext4 images mounted by loop (as root; elsewhere skipped):
// fragments as filefrag counts them, defragmentation that keeps every byte, stops and faults
// half-way that leave the file system clean, retrim, and file systems it refuses.
#include "ExtImage.h"

#include "drivetools/defrag/nogui_Defrag.h"
#include "platform/ConsoleHost.h"
#include "platform/FileExtents.h"
#include "platform/VolumeDevice.h"
#include "platform/WinReg.h"
#include "platform/tools/DefragExe.h"
#include "platform/Volumes.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace defragtest;
namespace CH = platform::ConsoleHost;

namespace {

// Both questions are answered from the one stop flag, so setting it looks to the tool like a stop
// request and like Ctrl+C at once. Written text piles up in raw, so each run needs its own object.
struct CaptureIo : CH::ConsoleIo {
  QString raw;
  std::atomic<bool> stop{false};
  void write(const QString& t) override { raw += t; }
  bool stopRequested() const override { return stop; }
  bool ctrlCReceived() const override { return stop; }
};

int runTool(const QStringList& args, CaptureIo& io) {
  return platform::tools::DefragExe_Run(args, io);
}

// Returns -1 when the line is absent, so a report without it cannot pass for 0%.
int reportedPercent(const QString& text) {
  static const QRegularExpression re(QStringLiteral("Total fragmented space\\s*= (\\d+)%"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The link name is the lower-case letter and a colon, so u'D' gives "d:". An older link has to go
// first, because QFile::link does not replace an existing name.
void linkDriveDefragTool(const testkit::TestMachine& m, QChar letter, const QString& folder) {
  const QString dos = m.prefix() + QStringLiteral("/dosdevices/");
  letter = letter.toLower();
  QFile::remove(dos + letter + u':');
  QFile::link(folder, dos + letter + u':');
}

} // namespace

class DefragTool : public ::testing::Test {
protected:
  // Order matters: the image is made, then mounted, and only then can the drive letter point at
  // the mount folder. A skip or failure here keeps the test body from running, but gtest still
  // calls TearDown.
  void SetUp() override {
    img = std::make_unique<ExtImage>(QStringLiteral("1G"), QStringList{QStringLiteral("-t"), QStringLiteral("ext4")});
    if (!img->ok())
      GTEST_SKIP() << img->why().toStdString();
    if (!img->mount()) {
      // With CI set and root rights a failed loop mount is an error; anywhere else it is a reason
      // to skip.
      if (qEnvironmentVariableIsSet("CI") && ::geteuid() == 0)
        FAIL() << img->why().toStdString();
      GTEST_SKIP() << img->why().toStdString();
    }
    mnt = img->mountPoint();
    linkDriveDefragTool(m, u'D', mnt);
    // The test process reads a table taken at its start; these mounts come later.
    platform::Volumes::setMountInfoPath(QStringLiteral("/proc/self/mountinfo"));
  }
  // The step hook and the mount table path are set through free functions, not held by the
  // fixture, so both are put back here or they would reach into later tests.
  void TearDown() override {
    platform::tools::DefragExe_SetStepHook({});
    if (img)
      img->unmount();
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
  }
  // Two files written in turns (both in pieces) and one written at once.
  void makeFiles(int blocks = 64, int blockSize = 4096) {
    // With the defaults a.bin and b.bin get 64 * 4096 = 262144 bytes each. The closing sync gets
    // the data onto the disk, so that the extents read afterwards are settled.
    QDir().mkpath(mnt + QStringLiteral("/data/sub"));
    writeInterleaved(mnt + QStringLiteral("/data/a.bin"), mnt + QStringLiteral("/data/sub/b.bin"), blocks, blockSize);
    QFile c(mnt + QStringLiteral("/data/c.bin"));
    c.open(QIODevice::WriteOnly);
    c.write(QByteArray(300000, 'c'));
    c.close();
    QFile::link(mnt + QStringLiteral("/data/a.bin"), mnt + QStringLiteral("/data/link"));
    ::sync();
  }
  // The symbolic link is left out, since following it would count a.bin twice.
  QStringList files() const {
    return {mnt + QStringLiteral("/data/a.bin"), mnt + QStringLiteral("/data/sub/b.bin"), mnt + QStringLiteral("/data/c.bin")};
  }
  testkit::TestMachine m;
  std::unique_ptr<ExtImage> img;
  QString mnt;
};

// The expected percentage goes by file size: a file in more than one piece counts with its whole
// size. If only the two interleaved files are in pieces, that is 524288 of 824288 bytes, 63.6%,
// which rounds to 64.
TEST_F(DefragTool, AnalysisCountsFragmentsAsFilefragDoes) {
  makeFiles();
  qint64 all = 0, fragmented = 0;
  for (const QString& f : files()) {
    QList<platform::FileExtents::Extent> e;
    ASSERT_TRUE(platform::FileExtents::read(f, &e));
    const int ours = platform::FileExtents::fragments(e);
    EXPECT_EQ(ours, filefragCount(f)) << f.toStdString();
    all += QFileInfo(f).size();
    if (ours > 1)
      fragmented += QFileInfo(f).size();
  }
  // Without fragmented files the comparison below would only show 0 equal to 0.
  ASSERT_GT(fragmented, 0) << "the interleaved files did not fragment";
  CaptureIo io;
  ASSERT_EQ(runTool({QStringLiteral("D:"), QStringLiteral("/A"), QStringLiteral("/H"), QStringLiteral("/U"), QStringLiteral("/V")}, io), 0)
      << io.raw.toStdString();
  EXPECT_EQ(reportedPercent(io.raw), qRound(100.0 * double(fragmented) / double(all))) << io.raw.toStdString();
  // The report as the engine reads it: 31 lines and more after the heading.
  CH::ScreenBuffer screen(80, 300);
  // The raw output passes through an 80-column screen buffer, so the parser gets rows as a console
  // would hold them. Rows 0 up to and including the cursor row are read back.
  screen.write(io.raw);
  QStringList lines;
  for (int r = 0; r <= screen.cursorY(); ++r)
    lines << screen.read(0, r, 80).trimmed();
  TTreeData_DEFRAG node;
  TAnalyseFULL full;
  TDefrag::ParseConsoleLines(lines, node, &full);
  EXPECT_EQ(node.FragmentationPercentage, reportedPercent(io.raw));
  EXPECT_TRUE(full.AnalyseFULL_Volume_Size.endsWith(QStringLiteral(" MB"))) << full.AnalyseFULL_Volume_Size.toStdString();
  // SetUp gives mke2fs no block size, so this is its default for an image of 1G.
  EXPECT_EQ(full.AnalyseFULL_ClusterSize, QStringLiteral("4.00 KB"));
  EXPECT_FALSE(full.AnalyseFULL_FreeSpace_Count.isEmpty());
  EXPECT_GT(full.AnalyseFULL_MFT_Count.toLongLong(), 10);
}

TEST_F(DefragTool, DefragmentationKeepsEveryByteAndLowersFragments) {
  makeFiles();
  // Checksums and fragment counts have to be taken before the run, as they are the only record of
  // the earlier state.
  QMap<QString, QByteArray> sums;
  QMap<QString, int> before;
  for (const QString& f : files()) {
    sums[f] = sha256(f);
    before[f] = filefragCount(f);
  }
  CaptureIo io;
  ASSERT_EQ(runTool({QStringLiteral("D:"), QStringLiteral("/H"), QStringLiteral("/U"), QStringLiteral("/V")}, io), 0)
      << io.raw.toStdString();
  for (const QString& f : files()) {
    EXPECT_EQ(sha256(f), sums[f]) << f.toStdString();
    const int after = filefragCount(f);
    EXPECT_LE(after, before[f]) << f.toStdString();
    // A file already in one piece cannot improve, so a strict drop is asked only of files that had
    // several.
    if (before[f] > 1)
      EXPECT_LT(after, before[f]) << f.toStdString();
  }
  EXPECT_TRUE(QFileInfo(mnt + QStringLiteral("/data/link")).isSymLink());
  QByteArray e4;
  // e4defrag -c prints the present and the best extent count as "now/best", so 1/1 means that
  // a.bin is now in one piece. It serves as a second opinion beside filefrag.
  run(QStringLiteral("e4defrag"), {QStringLiteral("-c"), mnt + QStringLiteral("/data/a.bin")}, &e4);
  EXPECT_TRUE(QString::fromLatin1(e4).contains(QRegularExpression(QStringLiteral("\\b1/1\\b")))) << e4.constData();
  // LastRunTime of the volume.
  const QString guid = platform::VolumeDevice::volumeGuid(u'D');
  // These mount facts only feed the failure message below.
  platform::VolumeDevice::MountFacts mf;
  platform::VolumeDevice::mountOf(mnt, &mf);
  ASSERT_FALSE(guid.isEmpty()) << platform::VolumeDevice::rawVolumeOf(u'D').toStdString() << "|"
                               << platform::VolumeDevice::driveFolder(u'D').toStdString() << "|" << mf.mountPoint.toStdString()
                               << "|" << mf.type.toStdString() << "|" << mnt.toStdString();
  win::HKEY key = 0;
  // The run must have left a key named after the volume's GUID; the 64-bit registry view is asked
  // for explicitly.
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\Statistics\\Volume") + guid,
                               0, win::KEY_READ | win::KEY_WOW64_64KEY, &key),
            win::ERROR_SUCCESS);
  win::RegCloseKey(key);
  // e2fsck needs the image at rest. The later unmount in TearDown then finds no mount point and
  // does nothing.
  img->unmount();
  QByteArray fsck;
  EXPECT_EQ(img->fsck(&fsck), 0) << fsck.constData();
}

TEST_F(DefragTool, StopAndFaultHalfWayLeaveFilesAndFileSystemWhole) {
  makeFiles(48, 256 * 1024);  // 12 MiB each: two move steps per file
  QMap<QString, QByteArray> sums;
  for (const QString& f : files())
    sums[f] = sha256(f);
  struct Case {
    const char* name;
    bool stop;
  } cases[] = {{"stop", true}, {"fault", false}};
  // Both cases work on the same files without making them anew, so the fault case starts from
  // whatever the stop case left behind.
  for (const Case& c : cases) {
    CaptureIo io;
    std::atomic<int> steps{0};
    // The hook captures io, steps and c by reference, and these live for one round only. The next
    // round replaces the hook, and it is cleared after the loop.
    platform::tools::DefragExe_SetStepHook([&](const QString&, int step) {
      ++steps;
      // The two cases part here: a stop raises the flag but lets this step go on, while a fault
      // returns false from the hook itself.
      if (step == 1) {
        if (c.stop) {
          io.stop = true;
          return true;
        }
        return false;
      }
      return true;
    });
    EXPECT_NE(runTool({QStringLiteral("D:"), QStringLiteral("/H")}, io), 0) << c.name;
    // At least two hook calls show that the run was under way when it was broken off, and had not
    // refused at the start.
    EXPECT_GE(steps.load(), 2) << c.name;
    for (const QString& f : files())
      EXPECT_EQ(sha256(f), sums[f]) << c.name << " " << f.toStdString();
  }
  platform::tools::DefragExe_SetStepHook({});
  img->unmount();
  QByteArray fsck;
  EXPECT_EQ(img->fsck(&fsck), 0) << fsck.constData();
}

TEST_F(DefragTool, RetrimGivesFreedBlocksBack) {
  {
    // The inner block closes the file, which flushes Qt's buffer before the sync that follows.
    QFile big(mnt + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
      big.write(chunk);
  }
  ::sync();
  QByteArray before, after;
  // stat's %b gives the blocks really allocated to the image file, not its nominal size.
  run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%b"), img->image()}, &before);
  // Deleting frees the blocks inside ext4 only. The image file keeps its space until a trim sends
  // discards down to the loop device, which punches holes in it.
  QFile::remove(mnt + QStringLiteral("/big.bin"));
  ::sync();
  CaptureIo io;
  ASSERT_EQ(runTool({QStringLiteral("D:"), QStringLiteral("/L"), QStringLiteral("/U")}, io), 0) << io.raw.toStdString();
  EXPECT_TRUE(io.raw.contains(QStringLiteral("Retrim: 100% complete..."))) << io.raw.toStdString();
  ::sync();
  run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%b"), img->image()}, &after);
  // 64 * 2048 is 131072 blocks of 512 bytes, the 64 MiB written. The image must shrink by more
  // than half of that, 65536 blocks, which leaves room for other writes to the volume.
  EXPECT_LT(after.trimmed().toLongLong(), before.trimmed().toLongLong() - 64 * 2048 / 2);
}

TEST_F(DefragTool, RefusesWhatItCannotDo) {
  CaptureIo io;
  EXPECT_NE(runTool({QStringLiteral("D:"), QStringLiteral("/X"), QStringLiteral("/H")}, io), 0);
  EXPECT_TRUE(io.raw.contains(QStringLiteral("not supported")));
  CaptureIo host;
  // Z: leads to the host's own root folder, which must be turned down even for a mere analysis.
  linkDriveDefragTool(m, u'Z', QStringLiteral("/"));
  EXPECT_NE(runTool({QStringLiteral("Z:"), QStringLiteral("/A")}, host), 0);
  EXPECT_TRUE(host.raw.contains(QStringLiteral("not analysed")));

  // ext2 has no extents. This image is local to the test, so its destructor unmounts it before
  // TearDown runs.
  ExtImage ext2(QStringLiteral("64M"), {QStringLiteral("-t"), QStringLiteral("ext2")});
  ASSERT_TRUE(ext2.ok());
  ASSERT_TRUE(ext2.mount(QStringLiteral("ext2"))) << ext2.why().toStdString();
  linkDriveDefragTool(m, u'E', ext2.mountPoint());
  CaptureIo e;
  EXPECT_NE(runTool({QStringLiteral("E:"), QStringLiteral("/H")}, e), 0);
  EXPECT_TRUE(e.raw.contains(QStringLiteral("(ext2) is not supported"))) << e.raw.toStdString();
}

TEST_F(DefragTool, MountedBitmapAgreesWithDumpe2fs) {
  makeFiles();
  // No dosdevices "d::" link: the raw volume is the loop device behind the mount.
  platform::VolumeDevice::Bitmap bm;
  win::DWORD error = 0;
  ASSERT_TRUE(platform::VolumeDevice::readBitmap(u'D', &bm, &error)) << error;
  const auto expected = img->dumpe2fsFreeRanges();
  QList<QPair<quint64, quint64>> ours;
  for (quint64 b = 0; b < quint64(bm.clusters); ++b) {
    // A set bit means a cluster in use, lowest bit first: cluster 10 is in byte 1 under mask 4.
    if (bm.bits[qsizetype(b / 8)] & (1 << (b % 8)))
      continue;
    // Free clusters 5, 6, 7 and 9 become {5,7} and {9,9}, the same merged form that
    // dumpe2fsFreeRanges returns, so the lists compare directly.
    if (!ours.isEmpty() && ours.last().second + 1 == b)
      ours.last().second = b;
    else
      ours.append({b, b});
  }
  EXPECT_EQ(ours, expected);
}
