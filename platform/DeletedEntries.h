#pragma once
// Deleted entries read straight from a raw volume (an image file or a device) holding NTFS or
// FAT12/16/32: the free MFT records of NTFS with their names, folders and streams, the 0xE5
// directory entries of FAT with their long names. Every read stays inside the volume, every
// chain and parent walk is bounded, so a damaged or hostile image gives fewer entries, never a
// crash or a hang. Nothing here writes.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::DeletedEntries {

// A read-only volume: reads outside [0, size) fail.
class RawVolume {
public:
  ~RawVolume();
  bool open(const QString& hostPath);
  // An in-memory volume (tests, fuzzing).
  void openBytes(QByteArray bytes);
  std::int64_t size() const { return m_size; }
  bool read(std::int64_t offset, void* buffer, std::int64_t length) const;

private:
  int m_fd = -1;
  QByteArray m_bytes;
  bool m_memory = false;
  std::int64_t m_size = 0;
};

struct Run {
  std::int64_t lcn = -1;  // -1: sparse
  std::int64_t length = 0;  // clusters
};

// Where a stream's bytes are.
struct StreamSource {
  enum Kind { None, Resident, Runs, HostFile } kind = None;
  QByteArray resident;
  std::vector<Run> runs;      // in volume clusters from vcn 0
  std::int64_t base = 0;      // byte offset of cluster 0 in the volume
  bool compressed = false;    // LZNT1 in units of compressionUnit clusters
  std::uint32_t compressionUnit = 16;
  QString hostPath;           // HostFile: a file (or /proc/<pid>/fd/<n>) read as it is
  std::uint64_t size = 0;
};

struct Stream {
  QString name;  // empty: the unnamed stream
  std::uint64_t size = 0, validSize = 0;
  std::shared_ptr<StreamSource> source;
};

// Condition values as the library flags them: 1 good, 2 fair, 3 poor; lost is its own bit.
struct Entry {
  QString name, dosName;
  bool isDir = false;
  bool deleted = false;
  bool lost = false;
  std::uint32_t condition = 0;
  std::uint32_t attr = 0;
  std::uint64_t created = 0, accessed = 0, written = 0;  // FILETIME
  std::vector<Stream> streams;
  int parent = -1;  // index into the entries, -1 the root, -2 orphan
};

struct Scan {
  QString fileSystem;  // "NTFS", "FAT12", "FAT16", "FAT32"; empty when not recognised
  std::uint32_t clusterSize = 0;
  std::vector<Entry> entries;  // folders listed before nothing in particular; parents by index
};

using StopFn = std::function<bool()>;

// Reads the deleted entries of the volume; false when the file system is not one of these.
// Existing folders that lie on the path of a deleted entry are listed too (not deleted).
bool scan(const RawVolume& volume, Scan* out, const StopFn& stop = {});

// The condition of a stream's clusters: share of clusters now in use → 1 good (none),
// 2 fair (below half), 3 poor (half or more); all of them: lost.
std::uint32_t conditionOfShare(std::int64_t used, std::int64_t total, bool* lost);

// Decompresses LZNT1 data into out (up to outSize bytes); returns the bytes produced.
std::size_t lznt1(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

// Reads a stream cluster by cluster from the volume (runs, sparse parts as zeros, compressed
// units decompressed) or from its host file; past the end it fills zeros.
class StreamReader {
public:
  StreamReader(const RawVolume* volume, std::uint32_t clusterSize, std::shared_ptr<StreamSource> source);
  ~StreamReader();
  // Fills count × clusterSize bytes; false on a read error.
  bool readClusters(void* buffer, std::uint32_t count);

private:
  bool readVcn(std::int64_t vcn, std::uint8_t* out);
  bool readUnit(std::int64_t unit);
  const RawVolume* m_volume;
  std::uint32_t m_clusterSize;
  std::shared_ptr<StreamSource> m_source;
  std::int64_t m_next = 0;  // next vcn (or byte offset / clusterSize for host files)
  int m_fd = -1;
  std::int64_t m_unit = -1;
  QByteArray m_unitData;
};

} // namespace platform::DeletedEntries
