#pragma once
// The drive read benchmark: 400 sequential block reads spread over a whole physical disk give
// read speeds, 800 random one-sector reads give access times. Raw reads through the layer's
// "\\.\PhysicalDriveN"; timing with the performance counter. The diagram is drawn by the
// window from these fields.
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

class THDDBenchmark {
public:
  static constexpr int kReads = 400;
  static constexpr int kAccesses = 800;

  QString Model;
  QString PNPDeviceID;
  QString Partitionen;
  std::int32_t DriveIndex = 0;
  std::int32_t SectorSize = 512;
  std::int64_t SizeMB = 0;
  float read[kReads] = {};
  float accesstime[kAccesses] = {};
  std::int64_t accesstime_Distance[kAccesses] = {};
  float MAX_MB_SEC = 0;
  float MAX_msec = 0;
  float read_min = 0, read_max = 0, read_average = 0;
  float accesstime_average = 0;
  bool Benchmark_completly_done = false;
  std::uint32_t BackgroundColor_From = 0xFF000000;
  std::uint32_t BackgroundColor_To = 0xFF222244;
  std::uint32_t TextColor = 0xFFFFFFFF;
  std::uint32_t TextColorShadow = 0xFF000000;

  // The stop flag (the window's Stop sets it to 1); cleared at the start and the end of a run.
  std::atomic<int>* AbortRequested = nullptr;
  // Before every sample: the window processes its messages and repaints the diagram.
  std::function<void()> OnSample;

  THDDBenchmark() = default;
  // The run; an error text for the user, empty when none (a short read ends silently).
  QString Start_Benchmark();

  // Block size for a disk of SizeMB decimal megabytes.
  static std::int64_t BlockSizeFor(std::int64_t sizeMB);
  // The random generator the positions are drawn from, seeded with 0 for every run.
  struct Random {
    std::uint32_t seed = 0;
    std::uint32_t below(std::uint32_t n) {
      seed = seed * 134775813u + 1u;
      return std::uint32_t((std::uint64_t(seed) * n) >> 32);
    }
  };
  // The byte position of random sample k's draw (aligned down to the sector size).
  static std::int64_t RandomPosition(std::uint32_t draw, std::int32_t sectorSize);

private:
  bool aborted() const { return AbortRequested && AbortRequested->load() == 1; }
  void statistics();
};

// Key of a disk's stored results under the product key ("\" of the PNP id become "#").
QString Get_SmartDataKey(const QString& pnpDeviceId);
// The number text of a result: thousands separators, 2 decimals, in the user's locale.
QString FormatBenchmarkNumber(double value);

// One disk of the drive list.
struct TTreeData_HDDBenchmark {
  QString Model;
  QString PNPDeviceID;
  QString Partitionen;
  std::int32_t DriveIndex = -1;
  std::int64_t SizeMB = -1;
  float read[THDDBenchmark::kReads] = {};
  float accesstime[THDDBenchmark::kAccesses] = {};
  std::int64_t accesstime_Distance[THDDBenchmark::kAccesses] = {};
  float read_min = 0, read_max = 0, read_average = 0, accesstime_average = 0;
  QString Text_min, Text_max, Text_avg, Text_seek;
  bool Benchmark_completly_done = false;
};

// The disks of WMI's Win32_DiskDrive table (row 0 the column names) with their drive letters
// from Win32_LogicalDiskToPartition, and the texts stored for them.
QList<TTreeData_HDDBenchmark> Fill_BenchmarkDriveTree(const QList<QStringList>& diskDrives,
                                                      const QList<QStringList>& diskToPartition);
// The upper-case drive letters of disk Index ("CD").
QString DiskToLetters(const QList<QStringList>& diskToPartition, int index);
