/*
 * Measures a physical disk with raw, unbuffered reads and prepares the list of disks to choose
 * from. Start_Benchmark clears the old results, finds the sector size, times block reads across
 * the disk, then times single sectors at random positions, and leaves the samples in the object's
 * fields. A sample of 0 means "not measured" to both statistics() and the diagram.
 * Fill_BenchmarkDriveTree and DiskToLetters work only on tables of text and never touch a disk.
 */
#include "sysinfo/benchmark/nogui_HDDBenchmark.h"

#include "foundation/global.h"
#include "foundation/ShownText.h"
#include "foundation/StepOutcome.h"
#include "platform/RawDisk.h"
#include "platform/TickClock.h"
#include "platform/WinFile.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The read buffer comes from std::aligned_alloc, which must be paired with std::free, not delete.
struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

QString errorLine(const char* what, win::DWORD code) {
  return QString::fromLatin1(what) + QString::number(code) + QStringLiteral("\r\n") + StepOutcome::shownReason(code);
}

} // namespace

// The tests run from large to small and each match overwrites the one before, so their order
// matters: 3000 MB passes through 16 and 8 MiB and ends at 4 MiB. From 513 MB up a block is
// smaller than the distance between two reads (1000 MB: 2 MiB blocks, 2.5 MB apart), so blocks do
// not overlap.
std::int64_t THDDBenchmark::BlockSizeFor(std::int64_t sizeMB) {
  std::int64_t block = 33554432;
  if (sizeMB < 16000) block = 16 * 1048576;
  if (sizeMB < 8000) block = 8 * 1048576;
  if (sizeMB < 4000) block = 4 * 1048576;
  if (sizeMB < 2000) block = 2 * 1048576;
  if (sizeMB < 1000) block = 1048576;
  if (sizeMB <= 512) block = 512 * 1024;
  if (sizeMB <= 128) block = 256 * 1024;
  if (sizeMB <= 64) block = 128 * 1024;
  if (sizeMB <= 32) block = 64 * 1024;
  if (sizeMB <= 16) block = 32 * 1024;
  if (sizeMB <= 4) block = 512;
  return block;
}

// The draw counts decimal megabytes, and the division before the multiplication rounds down to a
// sector: draw 3 with 4096-byte sectors gives 732 * 4096 = 2998272. Widening to 64 bits first
// keeps large disks from overflowing.
std::int64_t THDDBenchmark::RandomPosition(std::uint32_t draw, std::int32_t sectorSize) {
  return std::int64_t(draw) * 1000000 / sectorSize * sectorSize;
}

// Only samples that were taken count, so a stopped run still gets correct averages over its part.
// With no samples the minimum becomes 0 instead of the starting value 999999.
void THDDBenchmark::statistics() {
  float minimum = 999999, maximum = 0, sum = 0;
  int count = 0;
  for (float v : read)
    if (v != 0) {
      minimum = qMin(minimum, v);
      maximum = qMax(maximum, v);
      sum += v;
      ++count;
    }
  read_min = count ? minimum : 0;
  read_max = maximum;
  read_average = count ? sum / float(count) : 0;
  float timeSum = 0;
  int timeCount = 0;
  for (float v : accesstime)
    if (v != 0) {
      timeSum += v;
      ++timeCount;
    }
  accesstime_average = timeSum > 0 ? timeSum / float(timeCount) : 0;
}

QString THDDBenchmark::Start_Benchmark() {
  qint64 frequency = 0;
  if (DriveIndex == -1 || !win::QueryPerformanceFrequency(&frequency))
    return {};
  if (AbortRequested)
    AbortRequested->store(0);
  const std::int64_t blockSize = BlockSizeFor(SizeMB);
  std::fill(std::begin(read), std::end(read), 0.0f);
  std::fill(std::begin(accesstime), std::end(accesstime), 0.0f);
  std::fill(std::begin(accesstime_Distance), std::end(accesstime_Distance), 0);
  Benchmark_completly_done = false;
  read_min = read_max = read_average = accesstime_average = 0;

  SectorSize = 512;
  std::intptr_t drive = -1;
  QString error;
  const QString path = QStringLiteral("\\\\.\\PhysicalDrive") + QString::number(DriveIndex);
  // Unbuffered reads must match the sector size, so it has to be known before the drive is opened
  // for the run. The first drive letter's volume is asked; if that fails, 512 stays.
  if (!Partitionen.isEmpty()) {
    win::DWORD spc = 0, bps = 0, fc = 0, tc = 0;
    if (win::GetDiskFreeSpaceW(Partitionen.left(1) + QStringLiteral(":\\"), &spc, &bps, &fc, &tc) && bps > 0)
      SectorSize = std::int32_t(bps);
  } else {
    // A disk without a volume: its own logical sector size, 512 only when unknown.
    const std::intptr_t probe = platform::RawDisk::open(path, win::GENERIC_READ);
    if (probe != -1) {
      SectorSize = qMax(512, platform::RawDisk::sectorSize(probe));
      platform::RawDisk::close(probe);
    }
  }
  // The distance between two block reads is 1/400 of the disk, rounded down to 1024 bytes: 500000
  // MB gives 1249999872. Positions are aligned to the real sector size later.
  const std::int64_t step = ((SizeMB * 1000000) / 400) / 1024 * 1024;
  // Unbuffered reads need an aligned address, and std::aligned_alloc a size that is a multiple of
  // the alignment, so a 512-byte block still gets 4096 bytes.
  std::unique_ptr<char, AlignedFree> buffer(
      static_cast<char*>(std::aligned_alloc(4096, size_t((blockSize + 4095) / 4096 * 4096))));
  // Touching the memory now keeps the page faults of its first use out of the first timed read.
  std::memset(buffer.get(), 0, size_t(blockSize));

  // The common way out once the run is set up: it closes an open drive, clears the stop flag and
  // computes the statistics from whatever was measured. error stays empty unless the open, seek or
  // readBytes filled it.
  auto finish = [&]() {
    if (drive != -1)
      platform::RawDisk::close(drive);
    if (AbortRequested)
      AbortRequested->store(0);
    statistics();
    return error;
  };

  // Without the system's file cache the times come from the drive and not from memory. In return,
  // position, length and buffer address must all be aligned.
  drive = platform::RawDisk::open(path, win::GENERIC_READ | win::FILE_FLAG_NO_BUFFERING | win::FILE_FLAG_RANDOM_ACCESS);
  if (drive == -1) {
    error = errorLine("Error accessing PhysicalDrive. Error=", win::GetLastError());
    return finish();
  }
  auto seek = [&](std::int64_t position) {
    if (!platform::RawDisk::setFilePointerEx(drive, position, nullptr, win::FILE_BEGIN)) {
      error = errorLine("Error SetFilePointer. Error=", win::GetLastError());
      return false;
    }
    return true;
  };
  auto readBytes = [&](win::DWORD count, win::DWORD* got) {
    if (!platform::RawDisk::readFile(drive, buffer.get(), count, got)) {
      error = errorLine("Error reading from PhysicalDrive. Error=", win::GetLastError());
      return false;
    }
    return true;
  };
  win::DWORD got = 0;
  // An untimed read first, so a drive that cannot be read ends the run before any sample. It also
  // moves the pointer: the first block is read without a seek and so starts one sector into the
  // disk.
  if (!seek(0) || !readBytes(win::DWORD(SectorSize), &got))
    return finish();

  for (int j = 0; j < kReads; ++j) {
    if (OnSample)
      OnSample();
    // OnSample is where the window can process a Stop. After that the loop runs on without
    // reading, which leaves the remaining samples at 0.
    if (aborted())
      continue;
    const std::int64_t position = (step * j) / SectorSize * SectorSize;
    if (j > 0 && !seek(position))
      return finish();
    qint64 t0 = 0, t1 = 0;
    // The clock starts after the seek call, so only the read is timed; the random accesses further
    // down time both.
    win::QueryPerformanceCounter(&t0);
    if (!readBytes(win::DWORD(blockSize), &got))
      return finish();
    win::QueryPerformanceCounter(&t1);
    if (std::int64_t(got) < blockSize)
      return finish();  // the disk's end: ends without a text
    double seconds = double(t1 - t0) / double(frequency);
    if (seconds <= 0)
      seconds = double(frequency);
    // Speeds are in units of 1048576 bytes: a 32 MiB block in 0.2 seconds gives 160.
    const float speed = float(double(got) / seconds / 1048576.0);
    read[j] = speed;
    MAX_MB_SEC = qMax(MAX_MB_SEC, speed);
  }

  // The disk's middle, aligned like every other position.
  const std::int64_t middle = std::int64_t(std::nearbyint(double(SizeMB) / 2)) * 1000000 / SectorSize * SectorSize;
  if (!seek(middle) || !readBytes(win::DWORD(SectorSize), &got))
    return finish();
  // The fixed seed repeats the same draws for the same disk size, which keeps runs comparable. The
  // first draw is always 0, since the seed becomes 1 and 1 * n >> 32 is 0.
  Random random;
  std::int64_t previous = 0;
  for (int k = 0; k < kAccesses; ++k) {
    if (OnSample)
      OnSample();
    if (aborted())
      continue;
    const std::int64_t position = RandomPosition(random.below(std::uint32_t(qMax<std::int64_t>(0, SizeMB - 1))), SectorSize);
    // The bytes between this position and the previous one; the diagram uses them as the x value
    // of the access time.
    accesstime_Distance[k] = std::abs(position - previous);
    previous = position;
    qint64 t0 = 0, t1 = 0;
    win::QueryPerformanceCounter(&t0);
    if (!seek(position) || !readBytes(win::DWORD(SectorSize), &got))
      return finish();
    win::QueryPerformanceCounter(&t1);
    const qint64 ticks = t1 - t0;
    const float ms = ticks > 0 ? float(double(ticks) / double(frequency) * 1000.0) : float(ticks);
    accesstime[k] = ms;
    MAX_msec = qMax(MAX_msec, ms);
  }
  platform::RawDisk::close(drive);
  // Marks the drive as closed, so that finish() does not close it a second time.
  drive = -1;
  // This has to be asked before finish(), which clears the stop flag.
  if (!aborted())
    Benchmark_completly_done = true;
  return finish();
}

QString Get_SmartDataKey(const QString& pnpDeviceId) {
  QString id = pnpDeviceId;
  id.replace(u'\\', u'#');
  return global::ProductKey + QStringLiteral("\\SMART-Data\\") + id;
}

QString FormatBenchmarkNumber(double value) {
  // Five significant digits, shown with two decimals.
  if (value != 0 && std::isfinite(value)) {
    // The number of digits before the decimal point: 123.456 has 3, so the scale is 100 and the
    // result 123.46; 12345.678 has 5 and becomes 12346. Zero is kept out because it has no
    // logarithm.
    const double magnitude = std::floor(std::log10(std::fabs(value))) + 1;
    const double scale = std::pow(10.0, 5 - magnitude);
    value = std::round(value * scale) / scale;
  }
  return ShownText::Decimal(value, 2);
}

// Finds both columns by their names in row 0, so their order is free. A table without data rows, a
// missing column or a negative index gives an empty text.
QString DiskToLetters(const QList<QStringList>& table, int index) {
  if (table.size() < 2 || index < 0)
    return {};
  int antecedent = -1, dependent = -1;
  for (int c = 0; c < table.first().size(); ++c) {
    const QString name = table.first().at(c).toUpper();
    if (name == u"ANTECEDENT")
      antecedent = c;
    else if (name == u"DEPENDENT")
      dependent = c;
  }
  if (antecedent < 0 || dependent < 0)
    return {};
  const QString wanted = QStringLiteral("DISK #") + QString::number(index);
  QString letters;
  for (int r = 1; r < table.size(); ++r) {
    const QString a = table.at(r).value(antecedent).toUpper();
    const qsizetype at = a.indexOf(wanted);
    // "Disk #1" is not the start of "Disk #12".
    if (at < 0 || (at + wanted.size() < a.size() && a.at(at + wanted.size()).isDigit()))
      continue;
    const QString d = table.at(r).value(dependent);
    const qsizetype id = d.indexOf(QLatin1String("DeviceID=\""), 0, Qt::CaseInsensitive);
    // The searched text is 10 characters long, so the letter follows at id + 10: DeviceID="C:"
    // gives C. A letter already found is not added again.
    if (id >= 0 && id + 10 < d.size()) {
      const QChar letter = d.at(id + 10).toUpper();
      if (letter.isLetter() && !letters.contains(letter))
        letters += letter;
    }
  }
  return letters;
}

// Makes one entry for each usable row. Without the device, PNP or index column the list stays
// empty; model and size are optional.
QList<TTreeData_HDDBenchmark> Fill_BenchmarkDriveTree(const QList<QStringList>& drives, const QList<QStringList>& parts) {
  QList<TTreeData_HDDBenchmark> out;
  if (drives.isEmpty())
    return out;
  int cDevice = -1, cPnp = -1, cIndex = -1, cModel = -1, cSize = -1;
  for (int c = 0; c < drives.first().size(); ++c) {
    const QString name = drives.first().at(c).toUpper();
    if (name == u"DEVICEID") cDevice = c;
    else if (name == u"PNPDEVICEID") cPnp = c;
    else if (name == u"INDEX") cIndex = c;
    else if (name == u"MODEL") cModel = c;
    else if (name == u"SIZE") cSize = c;
  }
  if (cDevice < 0 || cPnp < 0 || cIndex < 0)
    return out;
  for (int r = 1; r < drives.size(); ++r) {
    const QStringList& row = drives.at(r);
    if (cSize >= 0) {
      const QString size = row.value(cSize).trimmed();
      // A disk that reports no size, such as a reader without a medium, is left out of the list.
      if (size.isEmpty() || size.compare(u"NULL", Qt::CaseInsensitive) == 0)
        continue;
    }
    TTreeData_HDDBenchmark n;
    n.PNPDeviceID = row.value(cPnp);
    // A model name for tables without a MODEL column, cut from the PNP id: IDE\DISKABC_1__X gives
    // ABC_1.
    QString fallback = n.PNPDeviceID;
    const qsizetype cut = fallback.indexOf(QLatin1String("__"));
    if (cut >= 0)
      fallback = fallback.left(cut);
    const qsizetype disk = fallback.toUpper().indexOf(QLatin1String("DISK"));
    if (disk >= 0)
      fallback = fallback.mid(disk + 4);
    n.Model = fallback;
    bool ok = false;
    const int index = row.value(cIndex).trimmed().toInt(&ok);
    // An unreadable index becomes -1, for which Start_Benchmark returns at once and DiskToLetters
    // finds no letters.
    n.DriveIndex = ok ? index : -1;
    if (cModel >= 0)
      n.Model = row.value(cModel);
    if (cSize >= 0) {
      const qint64 bytes = row.value(cSize).trimmed().toLongLong(&ok);
      // Decimal megabytes, rounded: 500107862016 bytes become 500108. Without a SIZE column the
      // entry keeps -1.
      n.SizeMB = std::int64_t(std::nearbyint(double(ok ? bytes : 0) / 1000000.0));
    }
    if (parts.size() > 1)
      n.Partitionen = DiskToLetters(parts, n.DriveIndex);
    out.append(n);
  }
  return out;
}
