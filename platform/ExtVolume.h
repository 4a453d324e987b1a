#pragma once
// A reader of ext2/3/4 file systems on a raw volume (a block device or an image file), for the
// volume bitmap: the block allocation bitmap of every group, as the file system keeps it, plus
// the figures the defragmenter reports. Read-only; a damaged volume (short, garbage
// descriptors, impossible geometry) answers false with a reason, never more.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform {

struct ExtVolumeInfo {
  int version = 0;                // 2, 3 or 4 (journal: 3; extents or 64-bit or flex_bg: 4)
  std::uint32_t blockSize = 0;
  std::uint64_t blocksCount = 0;
  std::uint64_t freeBlocks = 0;   // from the superblock
  std::uint32_t inodesCount = 0;
  std::uint32_t freeInodes = 0;
  std::uint32_t inodeSize = 0;
  QByteArray uuid;                // 16 bytes
  QString label;
};

class ExtVolume {
public:
  // Reads the superblock and the group descriptors of the volume at HostPath.
  bool open(const QString& hostPath, QString* why = nullptr);
  // The same from bytes in memory (tests, fuzzing).
  bool openBytes(const QByteArray& image, QString* why = nullptr);

  const ExtVolumeInfo& info() const { return m_info; }
  // One bit per block, bit i of byte i/8 for block i, set when the block is in use; bits past
  // the last block are 0. Groups whose bitmap was never written (BLOCK_UNINIT) show their own
  // metadata as in use, as the file system does.
  bool readBitmap(QByteArray* bitmap, QString* why = nullptr);

  // The file system's UUID as a volume GUID text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
  static QString guidText(const QByteArray& uuid);

private:
  bool parse(QString* why);
  bool readAt(std::uint64_t offset, char* data, std::uint64_t size) const;

  QString m_path;
  QByteArray m_bytes;
  bool m_inMemory = false;
  std::uint64_t m_volumeSize = 0;
  ExtVolumeInfo m_info;
  std::uint32_t m_firstDataBlock = 0;
  std::uint32_t m_blocksPerGroup = 0;
  std::uint32_t m_inodesPerGroup = 0;
  std::uint32_t m_groupCount = 0;
  std::uint32_t m_descSize = 32;
  std::uint32_t m_reservedGdtBlocks = 0;
  std::uint32_t m_featureCompat = 0, m_featureIncompat = 0, m_featureRoCompat = 0;
  struct Group {
    std::uint64_t blockBitmap = 0, inodeBitmap = 0, inodeTable = 0;
    std::uint16_t flags = 0;
  };
  QByteArray m_groupsRaw;
};

} // namespace platform
