/*
 * Checks the drive benchmark engine and the raw-disk layer below it on image files that stand in
 * for physical drives. The first tests fix the calculations for block size, random positions and
 * registry key; the next ones run Start_Benchmark with its abort flag and sample callback. Its
 * result text is empty after a full run, a stop or a short read, so Benchmark_completly_done has
 * to tell these apart. The last tests use the layer directly and compare its reads with dd. The
 * image mapping is shared state, which DiskImage sets on construction and clears on destruction.
 */
#include "platform/RawDisk.h"
#include "platform/WinFile.h"
#include "sysinfo/benchmark/nogui_HDDBenchmark.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// The cases sit in pairs on both sides of each limit. From 1000 MB up the limit itself gets the
// larger block (1000 gives 2097152, 999 gives 1048576); from 512 MB down it gets the smaller one
// (513 gives 1048576, 512 gives 524288).
TEST(HDDBenchmarkBlockSize, ScalesWithTheDiskSize) {
  struct Case { qint64 sizeMB; qint64 block; };
  const Case cases[] = {
      {2000000, 33554432}, {16000, 33554432}, {15999, 16777216}, {8000, 16777216}, {7999, 8388608},
      {4000, 8388608}, {3999, 4194304}, {2000, 4194304}, {1999, 2097152}, {1000, 2097152},
      {999, 1048576}, {513, 1048576}, {512, 524288}, {129, 524288}, {128, 262144}, {100, 262144},
      {65, 262144}, {64, 131072}, {33, 131072}, {32, 65536}, {17, 65536}, {16, 32768},
      {5, 32768}, {4, 512}, {0, 512}};
  for (const Case& c : cases)
    EXPECT_EQ(THDDBenchmark::BlockSizeFor(c.sizeMB), c.block) << c.sizeMB << " MB";
}

TEST(HDDBenchmarkRandom, FirstDrawsOfTheGenerator) {
  // seed := seed * 134775813 + 1; draw = high 32 bits of seed * N.
  THDDBenchmark::Random r;
  // The values fit a start from seed 0: the first step gives seed 1 and 1 * 99 / 2^32 = 0, the
  // second gives seed 134775814 and 134775814 * 99 / 2^32 = 3.1, so 3.
  const std::uint32_t expected[] = {0, 3, 85, 20, 27};
  for (std::uint32_t e : expected)
    EXPECT_EQ(r.below(99), e);
  // Positions are whole decimal megabytes aligned down to the sector.
  EXPECT_EQ(THDDBenchmark::RandomPosition(3, 512), 2999808);
  // 85000000 / 4096 is 20751.95, so the position is 20751 * 4096 = 84996096.
  EXPECT_EQ(THDDBenchmark::RandomPosition(85, 4096), 84996096);
  // Backslashes in the PnP ID become # signs, because each backslash would otherwise open a
  // further level of registry keys.
  EXPECT_EQ(Get_SmartDataKey(QStringLiteral("SCSI\\DISK&VEN_X\\4&1")),
            QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\SMART-Data\\SCSI#DISK&VEN_X#4&1"));
}

// A disk image on the test's own disk, mapped as physical drive 0.
struct DiskImage {
  QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/hddbench-XXXXXX")};
  QString path;
  // Fills the image with random data, so sectors differ and a read from the wrong place shows up
  // in a comparison.
  explicit DiskImage(qint64 bytes, int sectorSize = 512) {
    path = dir.filePath(QStringLiteral("disk.img"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 done = 0; done < bytes; done += chunk.size()) {
      for (int i = 0; i < chunk.size(); i += 4)
        *reinterpret_cast<quint32*>(chunk.data() + i) = QRandomGenerator::global()->generate();
      // The last chunk is cut to the size asked for: 20000256 bytes are 19 full chunks of 1048576
      // and a rest of 77312.
      f.write(chunk.constData(), qMin<qint64>(chunk.size(), bytes - done));
    }
    f.close();
    platform::RawDisk::mapImage(0, path, sectorSize);
  }
  // The mapping goes first; the folder with the image is removed afterwards, when the member dir
  // is destroyed.
  ~DiskImage() { platform::RawDisk::clearImages(); }
};

// The size is only what the caller claims and is not compared with the image here, which the
// short-disk test makes use of.
THDDBenchmark engineFor(qint64 sizeMB) {
  THDDBenchmark e;
  e.Model = QStringLiteral("Test disk");
  e.DriveIndex = 0;
  e.SizeMB = sizeMB;
  return e;
}

TEST(HDDBenchmarkRun, FullRunMeasuresBothPhasesAndRepeatsItsPositions) {
  testkit::TestMachine machine;
  // 20000256 bytes are 39063 whole sectors of 512, while 20000000 would end in half a sector.
  DiskImage image(20 * 1000 * 1000 + 256);
  auto first = std::make_unique<THDDBenchmark>(engineFor(20));
  std::atomic<int> abort{0};
  first->AbortRequested = &abort;
  int samples = 0;
  first->OnSample = [&] { ++samples; };
  EXPECT_EQ(first->Start_Benchmark(), QString());
  EXPECT_TRUE(first->Benchmark_completly_done);
  // One callback for each sample of both phases together.
  EXPECT_EQ(samples, 1200);
  EXPECT_EQ(first->SectorSize, 512);
  for (float v : first->read)
    ASSERT_GT(v, 0);
  EXPECT_GT(first->read_min, 0);
  EXPECT_GE(first->read_max, first->read_average);
  EXPECT_GE(first->read_average, first->read_min);
  EXPECT_GE(first->MAX_MB_SEC, first->read_max);
  // First distance: the first draw (0) from position 0.
  EXPECT_EQ(first->accesstime_Distance[0], 0);

  // This engine has neither an abort flag nor a callback, so both are optional. Its distances must
  // equal the first run's, because every run draws its positions from the same starting seed.
  auto second = std::make_unique<THDDBenchmark>(engineFor(20));
  EXPECT_EQ(second->Start_Benchmark(), QString());
  for (int k = 0; k < THDDBenchmark::kAccesses; ++k)
    ASSERT_EQ(first->accesstime_Distance[k], second->accesstime_Distance[k]) << k;
}

TEST(HDDBenchmarkRun, StopInTheSequentialPhaseSkipsTheRest) {
  testkit::TestMachine machine;
  DiskImage image(20 * 1000 * 1000 + 256);
  auto e = std::make_unique<THDDBenchmark>(engineFor(20));
  std::atomic<int> abort{0};
  e->AbortRequested = &abort;
  int samples = 0;
  // The flag goes up during the eleventh callback, and that sample already counts as stopped:
  // read[9] is the last one with a value and read[10] stays 0.
  e->OnSample = [&] {
    if (++samples == 11)
      abort = 1;
  };
  EXPECT_EQ(e->Start_Benchmark(), QString());
  EXPECT_FALSE(e->Benchmark_completly_done);
  EXPECT_EQ(samples, 1200);  // the remaining samples pass at once
  for (int j = 0; j < 10; ++j)
    EXPECT_GT(e->read[j], 0) << j;
  for (int j = 10; j < THDDBenchmark::kReads; ++j)
    ASSERT_EQ(e->read[j], 0) << j;
  for (float t : e->accesstime)
    ASSERT_EQ(t, 0);
  // A flag left standing would end the next run at its start.
  EXPECT_EQ(abort.load(), 0);  // cleared at the end
  // The average is still worked out from the samples taken before the stop.
  EXPECT_GT(e->read_average, 0);
}

TEST(HDDBenchmarkRun, ShortDiskEndsSilently) {
  testkit::TestMachine machine;
  // WMI claims 20 MB, the disk holds 10: a sequential read comes back short.
  DiskImage image(10 * 1000 * 1000 + 256 * 2);
  auto e = std::make_unique<THDDBenchmark>(engineFor(20));
  // A short read ends the run without an error text, and the access phase is not started.
  EXPECT_EQ(e->Start_Benchmark(), QString());
  EXPECT_FALSE(e->Benchmark_completly_done);
  for (float t : e->accesstime)
    ASSERT_EQ(t, 0);
}

TEST(HDDBenchmarkRun, ReadErrorsCarryCodeAndText) {
  testkit::TestMachine machine;
  // No image may be mapped here, so that the drive number below leads nowhere.
  platform::RawDisk::clearImages();
  auto e = std::make_unique<THDDBenchmark>(engineFor(20));
  e->DriveIndex = 7;  // no such disk on this host
  const QString error = e->Start_Benchmark();
  // The reason in the interface's language (the built-in German here).
  EXPECT_EQ(error, QStringLiteral("Error accessing PhysicalDrive. Error=2\r\nDie angegebene Datei wurde nicht gefunden."));
  EXPECT_FALSE(e->Benchmark_completly_done);

  // Nothing is read for a drive index of -1.
  e->DriveIndex = -1;
  // An index of -1 means no drive, which ends the run without an error but also without a result.
  EXPECT_EQ(e->Start_Benchmark(), QString());
}

// Also as root: the run's thread loses the rights that pass over file modes.
TEST(HDDBenchmarkRun, NoRightToReadGivesAccessDenied) {
  testkit::TestMachine machine;
  DiskImage image(4 * 1000 * 1000);
  ASSERT_TRUE(QFile::setPermissions(image.path, QFileDevice::Permissions()));
  auto e = std::make_unique<THDDBenchmark>(engineFor(4));
  int samples = 0;
  e->OnSample = [&] { ++samples; };
  QString error;
  {
    testkit::WithoutFileRights noRights;
    // If the rights could not be dropped, root would read the file despite its mode and the test
    // would prove nothing.
    ASSERT_TRUE(noRights.active());
    error = e->Start_Benchmark();
  }
  EXPECT_EQ(error, QStringLiteral("Error accessing PhysicalDrive. Error=5\r\nZugriff verweigert."));
  EXPECT_FALSE(e->Benchmark_completly_done);
  EXPECT_EQ(samples, 0);  // nothing measured, nothing to draw
  // The same disk with the right to read is measured (the refusal was the file mode's).
  ASSERT_TRUE(QFile::setPermissions(image.path, QFileDevice::ReadOwner));
  {
    // The rights stay dropped here too, so it is the owner's read permission alone that lets this
    // run through.
    testkit::WithoutFileRights noRights;
    EXPECT_EQ(e->Start_Benchmark(), QString());
  }
  EXPECT_TRUE(e->Benchmark_completly_done);
}

TEST(RawDiskLayer, UnbufferedReadsNeedWholeSectors) {
  DiskImage image(1 << 20, 4096);
  const std::intptr_t h = platform::RawDisk::open(QStringLiteral("\\\\.\\PHYSICALDRIVE0"),
                                                  win::GENERIC_READ | win::FILE_FLAG_NO_BUFFERING);
  ASSERT_NE(h, -1);
  EXPECT_EQ(platform::RawDisk::sectorSize(h), 4096);
  // The buffer itself must be aligned, so that in the cases below only offset and length decide.
  alignas(4096) static char buffer[8192];
  win::DWORD got = 0;
  struct Case { qint64 at; win::DWORD length; bool ok; };
  // Offset and length both have to be multiples of 4096. Setting an odd offset still succeeds; it
  // is the read that refuses it.
  const Case cases[] = {{0, 4096, true}, {4096, 8192, true}, {512, 4096, false}, {0, 512, false}, {0, 4097, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::RawDisk::setFilePointerEx(h, c.at, nullptr, win::FILE_BEGIN));
    EXPECT_EQ(platform::RawDisk::readFile(h, buffer, c.length, &got), c.ok) << c.at << "+" << c.length;
    if (!c.ok)
      EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_INVALID_PARAMETER));
  }
  // A misaligned buffer is refused too.
  ASSERT_TRUE(platform::RawDisk::setFilePointerEx(h, 0, nullptr, win::FILE_BEGIN));
  EXPECT_FALSE(platform::RawDisk::readFile(h, buffer + 1, 4096, &got));
  // Nothing reads past the end: the last sector, then a short read of nothing.
  ASSERT_TRUE(platform::RawDisk::setFilePointerEx(h, -4096, nullptr, win::FILE_END));
  // 8192 bytes are asked for but only one sector is left, so the read succeeds with 4096, and the
  // next one succeeds with 0.
  EXPECT_TRUE(platform::RawDisk::readFile(h, buffer, 8192, &got));
  EXPECT_EQ(got, 4096u);
  EXPECT_TRUE(platform::RawDisk::readFile(h, buffer, 4096, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(platform::RawDisk::setFilePointerEx(h, -1, nullptr, win::FILE_BEGIN));
  EXPECT_TRUE(platform::RawDisk::close(h));
  // A handle that is already closed is reported as a failure.
  EXPECT_FALSE(platform::RawDisk::close(h));
}

TEST(RawDiskLayer, SectorsEqualDirectDdOfTheSameRanges) {
  if (QStandardPaths::findExecutable(QStringLiteral("dd")).isEmpty())
    GTEST_SKIP() << "no dd";
  DiskImage image(64ll << 20);
  // The device name is written in another case than in the test above, and both must open drive 0.
  const std::intptr_t h = platform::RawDisk::open(QStringLiteral("\\\\.\\PhysicalDrive0"),
                                                  win::GENERIC_READ | win::FILE_FLAG_NO_BUFFERING);
  ASSERT_NE(h, -1);
  alignas(4096) static char buffer[1 << 16];
  // 64 MB hold 131072 sectors, so a read of two sectors from 131070 ends exactly at the end of the
  // image.
  const qint64 sectors[] = {0, 1, 4095, 65536, 131070};  // the last two sectors last
  for (qint64 s : sectors) {
    ASSERT_TRUE(platform::RawDisk::setFilePointerEx(h, s * 512, nullptr, win::FILE_BEGIN));
    win::DWORD got = 0;
    ASSERT_TRUE(platform::RawDisk::readFile(h, buffer, 1024, &got));
    ASSERT_EQ(got, 1024u);
    QProcess dd;
    // The direct flag makes dd go past the page cache as well. Not every file system accepts this,
    // so a refusal skips the test and does not fail it.
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + image.path, QStringLiteral("iflag=direct"),
                                    QStringLiteral("bs=512"), QStringLiteral("skip=") + QString::number(s),
                                    QStringLiteral("count=2"), QStringLiteral("status=none")});
    ASSERT_TRUE(dd.waitForFinished(30000));
    if (dd.exitCode() != 0)
      GTEST_SKIP() << "dd iflag=direct refused here: " << dd.readAllStandardError().toStdString();
    EXPECT_EQ(QByteArray(buffer, 1024), dd.readAllStandardOutput()) << "sector " << s;
  }
  platform::RawDisk::close(h);
}

} // namespace
