/*
 * Reads the superblock and group descriptors of an ext2/3/4 file system and builds one bitmap of
 * its blocks in use. The source is a host file or device, or an image in memory; both ways of
 * opening set the source and its size, then share parse. Bytes are fetched through readAt, which
 * checks them against that size. parse must have succeeded before readBitmap is called, since the
 * bitmap rests on the geometry and descriptors it checked and kept.
 */
#include "platform/ExtVolume.h"
#include "platform/HostFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t kIncompatMetaBg = 0x10;
constexpr std::uint32_t kIncompatExtents = 0x40;
constexpr std::uint32_t kIncompat64Bit = 0x80;
constexpr std::uint32_t kIncompatFlexBg = 0x200;
constexpr std::uint32_t kCompatJournal = 0x4;
constexpr std::uint32_t kRoCompatSparseSuper = 0x1;
constexpr std::uint32_t kRoCompatBigalloc = 0x200;
constexpr std::uint16_t kBgBlockUninit = 0x2;

std::uint16_t le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint16_t(u[0] | (u[1] << 8));
}
std::uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) |
         (std::uint32_t(u[3]) << 24);
}

// Divides the base out as often as it goes: 49 by 7 ends at 1 and is a power, 21 by 3 stops at 7
// and is not. 1 counts as a power of any base, 0 does not.
bool isPowerOf(std::uint32_t n, std::uint32_t base) {
  while (n > 1 && n % base == 0)
    n /= base;
  return n == 1;
}

// The lowest bit of a byte is its first block: block 10 is bit 2 of byte 1. Blocks past the end
// are ignored, which keeps the write inside the array.
void setBit(QByteArray& bits, std::uint64_t block, std::uint64_t blocksCount) {
  if (block < blocksCount)
    bits[qsizetype(block / 8)] = char(bits[qsizetype(block / 8)] | (1 << (block % 8)));
}

} // namespace

bool ExtVolume::open(const QString& hostPath, QString* why) {
  m_path = hostPath;
  m_inMemory = false;
  m_bytes.clear();
  // POSIX reads: a block device is no sequential stream, and its size is where its end is.
  const int fd = HostFiles::open(hostPath, O_RDONLY);
  if (fd < 0) {
    if (why)
      *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  // A failed seek counts as size 0, which parse then reports as a volume too short. No descriptor
  // is kept; readAt opens the path again for each read.
  m_volumeSize = end > 0 ? std::uint64_t(end) : 0;
  return parse(why);
}

bool ExtVolume::openBytes(const QByteArray& image, QString* why) {
  m_bytes = image;
  m_inMemory = true;
  m_volumeSize = std::uint64_t(image.size());
  return parse(why);
}

bool ExtVolume::readAt(std::uint64_t offset, char* data, std::uint64_t size) const {
  // Written as a subtraction because offset + size could wrap around and pass the test.
  if (offset > m_volumeSize || size > m_volumeSize - offset)
    return false;
  if (m_inMemory) {
    std::memcpy(data, m_bytes.constData() + offset, size);
    return true;
  }
  const int fd = HostFiles::open(m_path, O_RDONLY);
  if (fd < 0)
    return false;
  std::uint64_t done = 0;
  // pread may deliver less than asked, so it is repeated from where it stopped; an end of file or
  // an error leaves done short and the result false.
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, off_t(offset + done));
    if (n <= 0)
      break;
    done += std::uint64_t(n);
  }
  ::close(fd);
  return done == size;
}

bool ExtVolume::parse(QString* why) {
  auto fail = [why](const char* text) {
    if (why)
      *why = QString::fromLatin1(text);
    return false;
  };
  m_info = {};
  char sb[1024];
  // The superblock lies at byte 1024 whatever the block size, which is not known before it is
  // read.
  if (!readAt(1024, sb, sizeof sb))
    return fail("volume too short for a superblock");
  if (le16(sb + 56) != 0xEF53)
    return fail("no ext2/3/4 superblock");
  // The size is stored as a shift: 0 means 1024 bytes, 2 means 4096, and the limit of 6 means
  // 65536.
  const std::uint32_t logBlock = le32(sb + 24);
  if (logBlock > 6)
    return fail("impossible block size");
  m_info.blockSize = 1024u << logBlock;
  m_featureCompat = le32(sb + 92);
  m_featureIncompat = le32(sb + 96);
  m_featureRoCompat = le32(sb + 100);
  // With clusters, a bitmap bit stands for several blocks, while readBitmap takes each bit for
  // one.
  if (m_featureRoCompat & kRoCompatBigalloc)
    return fail("clustered allocation is not supported");
  // This layout spreads the descriptors over the volume, while the table is read below as one run.
  if (m_featureIncompat & kIncompatMetaBg)
    return fail("meta block groups are not supported");
  const bool is64 = m_featureIncompat & kIncompat64Bit;
  // The upper halves of the counts have a meaning only with the 64-bit feature.
  m_info.blocksCount = le32(sb + 4) | (is64 ? std::uint64_t(le32(sb + 0x150)) << 32 : 0);
  m_info.freeBlocks = le32(sb + 12) | (is64 ? std::uint64_t(le32(sb + 0x158)) << 32 : 0);
  m_info.inodesCount = le32(sb + 0);
  m_info.freeInodes = le32(sb + 16);
  m_firstDataBlock = le32(sb + 20);
  m_blocksPerGroup = le32(sb + 32);
  m_inodesPerGroup = le32(sb + 40);
  const std::uint32_t rev = le32(sb + 76);
  // Revision 0 has no inode size field; its inodes are 128 bytes.
  m_info.inodeSize = rev >= 1 ? le16(sb + 88) : 128;
  m_descSize = is64 ? le16(sb + 0xFE) : 32;
  m_reservedGdtBlocks = le16(sb + 0xCE);
  m_info.uuid = QByteArray(sb + 104, 16);
  // A label of full length has no terminating NUL, hence the bound of 16.
  m_info.label = QString::fromUtf8(QByteArray(sb + 120, 16).constData(),
                                   qsizetype(strnlen(sb + 120, 16)));
  m_info.version = (m_featureIncompat & (kIncompatExtents | kIncompat64Bit | kIncompatFlexBg))
                       ? 4
                       : (m_featureCompat & kCompatJournal) ? 3 : 2;
  // A group's bitmap is a single block, so 4096-byte blocks allow at most 32768 blocks per group.
  // readBitmap indexes its one-block buffer relying on this.
  if (m_blocksPerGroup == 0 || m_blocksPerGroup > 8 * m_info.blockSize)
    return fail("impossible blocks per group");
  if (m_info.inodeSize < 128 || m_info.inodeSize > m_info.blockSize)
    return fail("impossible inode size");
  if (m_descSize < 32 || m_descSize > 1024 || (m_descSize & (m_descSize - 1)))
    return fail("impossible descriptor size");
  // Keeps the subtraction in the group count below from going under zero.
  if (m_info.blocksCount <= m_firstDataBlock || m_firstDataBlock > 1)
    return fail("impossible block count");
  // Divided rather than multiplied, so that a huge block count cannot overflow the comparison.
  if (m_info.blocksCount > m_volumeSize / m_info.blockSize)
    return fail("file system larger than its volume");
  // Rounded up, as the last group may be short: 20000 blocks from block 1 at 8192 per group make 3
  // groups.
  const std::uint64_t groups =
      (m_info.blocksCount - m_firstDataBlock + m_blocksPerGroup - 1) / m_blocksPerGroup;
  if (groups == 0 || groups > 0xFFFFFFu)
    return fail("impossible group count");
  m_groupCount = std::uint32_t(groups);
  const std::uint64_t tableBytes = std::uint64_t(m_groupCount) * m_descSize;
  m_groupsRaw.resize(qsizetype(tableBytes));
  // The table starts in the block after the superblock's: at byte 2048 with 1 KiB blocks, where
  // the first data block is 1, and at byte 4096 with 4 KiB blocks, where it is 0.
  const std::uint64_t tableOffset = std::uint64_t(m_firstDataBlock + 1) * m_info.blockSize;
  if (!readAt(tableOffset, m_groupsRaw.data(), tableBytes))
    return fail("group descriptors past the end of the volume");
  return true;
}

// Bit b of the result is set when block b is in use. The caller's bitmap is assigned only after
// every group has been read; a failure leaves it untouched.
bool ExtVolume::readBitmap(QByteArray* bitmap, QString* why) {
  const std::uint64_t blocks = m_info.blocksCount;
  if (m_groupCount == 0 || blocks == 0) {
    if (why)
      *why = QStringLiteral("no file system read");
    return false;
  }
  QByteArray bits(qsizetype((blocks + 7) / 8), '\0');
  // Block 0 of a 1 KiB file system lies before the first group: the boot block.
  for (std::uint64_t b = 0; b < m_firstDataBlock; ++b)
    setBit(bits, b, blocks);

  const bool is64 = m_featureIncompat & kIncompat64Bit;
  const std::uint64_t gdtBlocks =
      (std::uint64_t(m_groupCount) * m_descSize + m_info.blockSize - 1) / m_info.blockSize;
  const std::uint64_t inodeTableBlocks =
      (std::uint64_t(m_inodesPerGroup) * m_info.inodeSize + m_info.blockSize - 1) / m_info.blockSize;
  auto groupStart = [&](std::uint32_t g) {
    return std::uint64_t(m_firstDataBlock) + std::uint64_t(g) * m_blocksPerGroup;
  };
  auto groupEnd = [&](std::uint32_t g) {
    return std::min(blocks, groupStart(g) + m_blocksPerGroup);
  };
  // Groups 0 and 1 hold a superblock copy, and with the sparse feature otherwise only powers of 3,
  // 5 and 7, such as 9, 25 and 49. Without the feature every group has one.
  auto hasSuper = [&](std::uint32_t g) {
    if (g <= 1 || !(m_featureRoCompat & kRoCompatSparseSuper))
      return true;
    return isPowerOf(g, 3) || isPowerOf(g, 5) || isPowerOf(g, 7);
  };
  // All descriptors are gathered first, because the last pass asks for the flags of whichever
  // group a block lies in, and that need not be the group it belongs to.
  std::vector<Group> groups(m_groupCount);
  for (std::uint32_t g = 0; g < m_groupCount; ++g) {
    const char* d = m_groupsRaw.constData() + std::uint64_t(g) * m_descSize;
    Group& gr = groups[g];
    gr.blockBitmap = le32(d + 0) | (is64 ? std::uint64_t(le32(d + 0x20)) << 32 : 0);
    gr.inodeBitmap = le32(d + 4) | (is64 ? std::uint64_t(le32(d + 0x24)) << 32 : 0);
    gr.inodeTable = le32(d + 8) | (is64 ? std::uint64_t(le32(d + 0x28)) << 32 : 0);
    gr.flags = le16(d + 18);
    // From here on, the blocks named by the descriptors are known to lie inside the file system.
    if (gr.blockBitmap >= blocks || gr.inodeBitmap >= blocks || gr.inodeTable >= blocks ||
        gr.inodeTable + inodeTableBlocks > blocks) {
      if (why)
        *why = QStringLiteral("group %1 points past the end of the file system").arg(g);
      return false;
    }
  }

  QByteArray block(qsizetype(m_info.blockSize), '\0');
  for (std::uint32_t g = 0; g < m_groupCount; ++g) {
    const std::uint64_t start = groupStart(g), end = groupEnd(g);
    if (groups[g].flags & kBgBlockUninit) {
      // Never written: only the group's own super block copy and descriptors are in use here;
      // bitmaps and inode tables that lie in it are marked below.
      if (hasSuper(g))
        for (std::uint64_t b = start; b < std::min(end, start + 1 + gdtBlocks + m_reservedGdtBlocks); ++b)
          setBit(bits, b, blocks);
      continue;
    }
    if (!readAt(groups[g].blockBitmap * m_info.blockSize, block.data(), m_info.blockSize)) {
      if (why)
        *why = QStringLiteral("bitmap of group %1 cannot be read").arg(g);
      return false;
    }
    // Bit i of a group's bitmap is the block start + i: with first data block 1 and 8192 per
    // group, bit 0 of group 1 is block 8193.
    for (std::uint64_t b = start; b < end; ++b) {
      const std::uint64_t i = b - start;
      if (block[qsizetype(i / 8)] & (1 << (i % 8)))
        setBit(bits, b, blocks);
    }
  }
  for (std::uint32_t g = 0; g < m_groupCount; ++g) {
    const Group& gr = groups[g];
    // True when the block lies in a group whose own bitmap was skipped above. In other groups the
    // bitmap just read already accounts for such blocks.
    auto inUninit = [&](std::uint64_t b) {
      if (b < m_firstDataBlock)
        return false;
      const std::uint64_t owner = (b - m_firstDataBlock) / m_blocksPerGroup;
      return owner < m_groupCount && (groups[owner].flags & kBgBlockUninit);
    };
    for (std::uint64_t b : {gr.blockBitmap, gr.inodeBitmap})
      if (inUninit(b))
        setBit(bits, b, blocks);
    for (std::uint64_t b = gr.inodeTable; b < gr.inodeTable + inodeTableBlocks; ++b)
      if (inUninit(b))
        setBit(bits, b, blocks);
  }
  *bitmap = bits;
  return true;
}

// The bytes keep their stored order, with no swapping of the first fields: 00 01 02 up to 0f gives
// {00010203-0405-0607-0809-0a0b0c0d0e0f}. Any length other than 16 gives empty text.
QString ExtVolume::guidText(const QByteArray& uuid) {
  if (uuid.size() != 16)
    return {};
  const QByteArray h = uuid.toHex();
  return QStringLiteral("{%1-%2-%3-%4-%5}")
      .arg(QString::fromLatin1(h.mid(0, 8)), QString::fromLatin1(h.mid(8, 4)),
           QString::fromLatin1(h.mid(12, 4)), QString::fromLatin1(h.mid(16, 4)),
           QString::fromLatin1(h.mid(20, 12)));
}

} // namespace platform
