/*
 * Finds deleted files on a raw FAT or NTFS volume and reads their contents back. scan looks at the
 * boot sector and hands over to scanFat or scanNtfs, which add entries whose parent is an index
 * into the same list, so folders come before what they hold. A file's streams each carry a
 * StreamSource that says where the bytes lie, and conditionOfShare rates the file by how many of
 * its clusters are taken again. A StreamReader then turns a source into clusters one after
 * another, expanding compressed units with lznt1. The volume must outlive the readers that point
 * to it.
 */
#include "platform/DeletedEntries.h"
#include "platform/HostFiles.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::DeletedEntries {

namespace {

// Built from single bytes, low byte first, so the pointer needs no alignment and the host's byte
// order does not matter.
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) { return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16); }
std::uint64_t u64(const std::uint8_t* p) { return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32); }

constexpr std::int64_t kMaxTableBytes = 512LL * 1024 * 1024;  // FAT or bitmap read whole
constexpr int kMaxDepth = 512;
// Parent of entries whose folder cannot be found; -1 stands for the root folder.
constexpr qsizetype kOrphanParent = -2;

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, 12 & 11 is 8. Zero is refused, which keeps it
// out of later divisions.
bool isPowerOfTwo(std::uint64_t v) { return v && !(v & (v - 1)); }

// ---- FAT ----------------------------------------------------------------------------------------

struct Fat {
  const RawVolume* vol = nullptr;
  int bits = 0;
  std::uint32_t bps = 0, clusterSize = 0;
  std::int64_t dataStart = 0, rootStart = 0;
  std::uint32_t rootEntries = 0, rootCluster = 0;
  std::uint32_t clusters = 0;  // data clusters: numbers 2 .. clusters + 1
  QByteArray table;
  Scan* out = nullptr;
  StopFn stop;
  // First clusters of folders already read, so a folder reached twice is entered once.
  // folderClusters does the same for single clusters.
  QSet<std::uint32_t> seenFolders;
  QSet<std::uint32_t> folderClusters;

  // An entry outside the table reads as 0x0FFFFFF7, the bad-cluster mark. It is not zero, so such
  // a cluster does not count as free.
  std::uint32_t entry(std::uint32_t n) const {
    const auto* t = reinterpret_cast<const std::uint8_t*>(table.constData());
    const std::int64_t size = table.size();
    if (bits == 12) {
      // Two 12-bit entries share three bytes. Entry 2 starts at byte 3 and takes the low 12 bits;
      // entry 3 starts at byte 4 and takes the high 12.
      const std::int64_t off = std::int64_t(n) + n / 2;
      if (off + 2 > size)
        return 0x0FFFFFF7;
      const std::uint16_t v = u16(t + off);
      return (n & 1) ? (v >> 4) : (v & 0xFFF);
    }
    if (bits == 16) {
      if (std::int64_t(n) * 2 + 2 > size)
        return 0x0FFFFFF7;
      return u16(t + std::int64_t(n) * 2);
    }
    if (std::int64_t(n) * 4 + 4 > size)
      return 0x0FFFFFF7;
    // FAT32 numbers have 28 bits; the top four are reserved and masked off.
    return u32(t + std::int64_t(n) * 4) & 0x0FFFFFFF;
  }
  bool valid(std::uint32_t c) const { return c >= 2 && c < clusters + 2; }
  bool endOfChain(std::uint32_t v) const {
    const std::uint32_t eoc = bits == 12 ? 0xFF8 : bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
    return v >= eoc;
  }
  // Data clusters are numbered from 2, so cluster 2 lies at dataStart. The number must be valid,
  // as c - 2 is unsigned.
  std::int64_t offsetOf(std::uint32_t c) const { return dataStart + std::int64_t(c - 2) * clusterSize; }

  // The chain of an existing folder. A cluster belongs to one folder only and a folder holds
  // at most 65536 entries, so a damaged table cannot make the folders read more than the volume.
  QByteArray chain(std::uint32_t first) {
    QByteArray data;
    // End marks need no test of their own because they fail valid(): FAT16 has at most 65524
    // clusters, so the highest number is 65525, below 0xFFF8. A read error keeps the clusters read
    // before it.
    for (std::uint32_t c = first; valid(c) && !folderClusters.contains(c); c = entry(c)) {
      folderClusters.insert(c);
      const qsizetype at = data.size();
      data.resize(at + clusterSize);
      if (!vol->read(offsetOf(c), data.data() + at, clusterSize)) {
        data.resize(at);
        break;
      }
      if (data.size() >= 65536 * 32)
        break;
    }
    return data;
  }

  // A deleted folder's clusters: contiguous from its start while free, up to its end mark.
  QByteArray freedFolder(std::uint32_t first) {
    QByteArray data;
    // Deleting a folder clears its chain, so its clusters are taken in order instead. The walk
    // stops at one in use again, at one already read for a folder, or after 256.
    for (std::uint32_t c = first; valid(c) && entry(c) == 0 && c - first < 256 && !folderClusters.contains(c); ++c) {
      folderClusters.insert(c);
      QByteArray block(clusterSize, 0);
      if (!vol->read(offsetOf(c), block.data(), clusterSize))
        break;
      data += block;
      bool ended = false;
      for (int i = 0; i < int(clusterSize); i += 32)
        if (block[i] == 0) {
          ended = true;
          break;
        }
      if (ended)
        break;
    }
    return data;
  }

  // The name is 8 + 3 characters padded with spaces. Deletion overwrites the first byte with 0xE5,
  // so that letter is lost and an underscore takes its place: REPORT.TXT comes back as _EPORT.TXT.
  // In an existing entry 0x05 stands for a real 0xE5.
  static QString shortName(const std::uint8_t* e, bool deleted) {
    QByteArray base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
    if (deleted)
      base[0] = '_';
    else if (std::uint8_t(base[0]) == 0x05)
      base[0] = char(0xE5);
    while (base.endsWith(' '))
      base.chop(1);
    while (ext.endsWith(' '))
      ext.chop(1);
    // These bits record a base or an extension in lower case, which is stored in capitals.
    if (e[12] & 0x08)
      base = base.toLower();
    if (e[12] & 0x10)
      ext = ext.toLower();
    QString name = QString::fromLatin1(base);
    if (!ext.isEmpty())
      name += QLatin1Char('.') + QString::fromLatin1(ext);
    return name;
  }

  // Gives 100 ns units since 1601, with no time zone applied. Date 0x0021 is 1980-01-01, day 3652
  // from 1970, and at midnight gives 119600064000000000. A zero date, a month outside 1 to 12 or
  // day 0 gives 0.
  static std::uint64_t fileTime(std::uint16_t date, std::uint16_t time) {
    if (date == 0)
      return 0;
    const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
    if (month < 1 || month > 12 || day < 1)
      return 0;
    // days from 1601-01-01
    auto daysFromCivil = [](int y, int m, int d) {
      // Years are counted from March so that a leap day falls at the end. For 1980-01-01 y becomes
      // 1979, era 4, yoe 379, doy 306 and doe 138732; 4 * 146097 + 138732 - 719468 is 3652.
      y -= m <= 2;
      const int era = (y >= 0 ? y : y - 399) / 400;
      const int yoe = y - era * 400;
      const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
      const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
      return std::int64_t(era) * 146097 + doe - 719468;  // days since 1970-01-01
    };
    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t secs = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    return std::uint64_t(secs * 10000000LL + 116444736000000000LL);
  }

  // Adds the entries of one folder's bytes; deletedFolder: everything there counts deleted.
  void readFolder(const QByteArray& bytes, int parentIndex, bool deletedFolder, int depth) {
    // The function calls itself for each folder level, so this also bounds the stack.
    if (depth > kMaxDepth)
      return;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const int count = int(bytes.size() / 32);
    QString lfn;
    std::vector<QString> parts;
    int lfnChecksum = -1;
    bool lfnDeleted = false;
    for (int i = 0; i < count; ++i) {
      if (stop && (i & 255) == 0 && stop())
        return;
      const std::uint8_t* e = b + i * 32;
      if (e[0] == 0)
        break;
      const bool deleted = e[0] == 0xE5;
      if ((e[11] & 0x3F) == 0x0F) {
        // A long-name part; they come before their short entry, last part first.
        if (lfnChecksum != e[13] || lfnDeleted != deleted) {
          // Another checksum or deletion state means the parts belong to a different name, so
          // those collected are dropped.
          parts.clear();
          lfnChecksum = e[13];
          lfnDeleted = deleted;
        }
        QString part;
        static const int offs[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int o : offs) {
          const char16_t c = u16(e + o);
          if (c == 0 || c == 0xFFFF)
            break;
          part += QChar(c);
        }
        // Kept as found and joined backwards later. The position has to do, since deletion
        // overwrites the sequence number in the part's first byte.
        parts.push_back(part);
        continue;
      }
      lfn.clear();
      if (!parts.empty() && lfnDeleted == deleted) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
          lfn += *it;
      }
      parts.clear();
      lfnChecksum = -1;
      if (e[11] & 0x08)
        continue;  // volume label
      // The folder's own entry and its parent's; following them would lead back up the tree.
      if (e[0] == '.' && (e[1] == ' ' || e[1] == '.'))
        continue;
      const bool isDir = e[11] & 0x10;
      const bool entryDeleted = deleted || deletedFolder;
      // Only FAT32 has a high half of the cluster number, at byte 20.
      const std::uint32_t first = (bits == 32 ? (std::uint32_t(u16(e + 20)) << 16) : 0) | u16(e + 26);
      const std::uint32_t size = u32(e + 28);
      // Existing files are left out, but existing folders go on, since deleted files inside them
      // need a path.
      if (!entryDeleted && !isDir)
        continue;
      Entry en;
      en.name = lfn.isEmpty() ? shortName(e, deleted) : lfn;
      if (!lfn.isEmpty())
        en.dosName = shortName(e, deleted);
      en.isDir = isDir;
      en.deleted = entryDeleted;
      // Keeps read-only, hidden, system and archive (0x01, 0x02, 0x04, 0x20); isDir tells the
      // folder bit.
      en.attr = e[11] & 0x27;
      en.created = fileTime(u16(e + 16), u16(e + 14));
      en.accessed = fileTime(u16(e + 18), 0);
      en.written = fileTime(u16(e + 24), u16(e + 22));
      en.parent = parentIndex;
      if (!isDir) {
        Stream s;
        s.size = s.validSize = size;
        auto src = std::make_shared<StreamSource>();
        src->size = size;
        // Rounds up: 10000 bytes in clusters of 4096 need 9999 / 4096 + 1 = 3.
        const std::int64_t need = size ? (std::int64_t(size) - 1) / clusterSize + 1 : 0;
        if (size > 0 && !valid(first)) {
          en.lost = true;
        } else if (size > 0) {
          src->kind = StreamSource::Runs;
          // Shifted back two clusters, so that base + number * clusterSize finds a cluster by its
          // FAT number.
          src->base = dataStart - 2 * std::int64_t(clusterSize);
          // The chain is gone after deletion, so the file is taken to lie in one piece from its
          // first cluster; only a file stored that way comes back whole.
          src->runs.push_back(Run{std::int64_t(first), need});
          std::int64_t used = 0;
          // A cluster counts as taken when its table entry is no longer zero or when it lies past
          // the volume's end.
          for (std::int64_t k = 0; k < need; ++k) {
            const std::int64_t c = std::int64_t(first) + k;
            if (c >= std::int64_t(clusters) + 2 || entry(std::uint32_t(c)) != 0)
              ++used;
          }
          en.condition = conditionOfShare(used, need, &en.lost);
        } else {
          en.condition = 1;
        }
        s.source = src;
        en.streams.push_back(std::move(s));
        out->entries.push_back(std::move(en));
        continue;
      }
      // Folders: an existing one is read through its chain; a deleted one only while its
      // clusters are free and still begin with its own "." entry.
      if (!valid(first) || seenFolders.contains(first))
        continue;
      QByteArray sub;
      if (entryDeleted) {
        sub = freedFolder(first);
        // 64 bytes hold the "." and ".." entries a folder begins with; without the first the
        // cluster is not taken for a folder.
        if (sub.size() < 64 || sub[0] != '.' || sub[1] != ' ')
          continue;
      } else {
        sub = chain(first);
      }
      seenFolders.insert(first);
      out->entries.push_back(std::move(en));
      // The entry was just appended, so its index becomes the parent of what is read below. A
      // deleted folder passes its state on to all of it.
      readFolder(sub, int(out->entries.size()) - 1, entryDeleted, depth + 1);
    }
  }
};

// False means that the boot sector or the table does not make a FAT volume. Once the type is set
// the result is true, even when the root folder cannot be read.
bool scanFat(const RawVolume& vol, const std::uint8_t* boot, Scan* out, const StopFn& stop) {
  Fat f;
  f.vol = &vol;
  f.out = out;
  f.stop = stop;
  f.bps = u16(boot + 11);
  const std::uint32_t spc = boot[13];
  const std::uint32_t reserved = u16(boot + 14);
  const std::uint32_t fats = boot[16];
  f.rootEntries = u16(boot + 17);
  // The 16-bit field is zero when the 32-bit one holds the number; the FAT size works the same
  // way.
  const std::uint32_t total = u16(boot + 19) ? u16(boot + 19) : u32(boot + 32);
  const std::uint32_t fatSize = u16(boot + 22) ? u16(boot + 22) : u32(boot + 36);
  if (!isPowerOfTwo(f.bps) || f.bps < 512 || f.bps > 4096 || !isPowerOfTwo(spc) || reserved == 0 || fats == 0 ||
      fats > 4 || fatSize == 0 || total == 0)
    return false;
  f.clusterSize = f.bps * spc;
  // Rounded up to whole sectors: 512 entries of 32 bytes fill 32 sectors of 512. FAT32 has no such
  // area, and the result is 0.
  const std::uint32_t rootSectors = (f.rootEntries * 32 + f.bps - 1) / f.bps;
  const std::uint64_t meta = std::uint64_t(reserved) + std::uint64_t(fats) * fatSize + rootSectors;
  if (meta >= total)
    return false;
  f.clusters = std::uint32_t((total - meta) / spc);
  // The cluster count alone decides the type: 4084 is still FAT12, 4085 is FAT16 and 65525 is
  // FAT32.
  f.bits = f.clusters < 4085 ? 12 : f.clusters < 65525 ? 16 : 32;
  if (f.bits == 32 && f.rootEntries != 0)
    return false;
  f.rootStart = std::int64_t(reserved + std::uint64_t(fats) * fatSize) * f.bps;
  f.dataStart = std::int64_t(meta) * f.bps;
  const std::int64_t tableBytes = std::min<std::int64_t>(std::int64_t(fatSize) * f.bps, kMaxTableBytes);
  f.table = QByteArray(tableBytes, 0);
  if (!vol.read(std::int64_t(reserved) * f.bps, f.table.data(), tableBytes))
    return false;
  out->fileSystem = f.bits == 12 ? QStringLiteral("FAT12") : f.bits == 16 ? QStringLiteral("FAT16") : QStringLiteral("FAT32");
  out->clusterSize = f.clusterSize;
  QByteArray root;
  if (f.bits == 32) {
    f.rootCluster = u32(boot + 44);
    f.seenFolders.insert(f.rootCluster);
    root = f.chain(f.rootCluster);
  } else {
    root = QByteArray(qsizetype(f.rootEntries) * 32, 0);
    if (!vol.read(f.rootStart, root.data(), root.size()))
      return true;
  }
  f.readFolder(root, -1, false, 0);
  return true;
}

// ---- NTFS ---------------------------------------------------------------------------------------

std::vector<Run> decodeRuns(const std::uint8_t* p, std::size_t len, std::int64_t clusterCount, bool* ok) {
  // A run is a header byte, a length and an offset relative to the run before. 21 05 E8 03 gives 5
  // clusters at 1000; 11 04 FE then gives 4 clusters at 998, since FE is -2. On bad data ok turns
  // false and the runs decoded so far are returned.
  std::vector<Run> runs;
  std::size_t pos = 0;
  std::int64_t lcn = 0, vcns = 0;
  *ok = true;
  while (pos < len) {
    const std::uint8_t h = p[pos];
    if (h == 0)
      break;
    const int lb = h & 15, ob = h >> 4;
    if (lb == 0 || lb > 8 || ob > 8 || pos + 1 + lb + ob > len) {
      *ok = false;
      break;
    }
    std::int64_t length = 0;
    for (int i = 0; i < lb; ++i)
      length |= std::int64_t(p[pos + 1 + i]) << (8 * i);
    // Eight length bytes can come out negative. The upper limit keeps the sum in vcns, and later
    // products with the cluster size, far from overflowing.
    if (length <= 0 || length > (std::int64_t(1) << 40) || vcns + length > (std::int64_t(1) << 40)) {
      *ok = false;
      break;
    }
    Run r;
    r.length = length;
    // No offset bytes mean a sparse run: lcn keeps its default and the running position does not
    // move.
    if (ob) {
      std::int64_t delta = 0;
      for (int i = 0; i < ob; ++i)
        delta |= std::int64_t(p[pos + 1 + lb + i]) << (8 * i);
      // Extends the sign of a short offset; eight bytes already fill the 64-bit value.
      if (ob < 8 && (p[pos + lb + ob] & 0x80))
        delta -= std::int64_t(1) << (8 * ob);
      lcn += delta;
      if (lcn < 0 || lcn >= clusterCount) {
        *ok = false;
        break;
      }
      r.lcn = lcn;
    }
    runs.push_back(r);
    vcns += length;
    pos += 1 + lb + ob;
    if (runs.size() > 1000000) {
      *ok = false;
      break;
    }
  }
  return runs;
}

// One data attribute or, for a stream whose run list is split over several records, the fragment
// that begins at startVcn.
struct DataAttr {
  QString name;
  bool resident = false;
  QByteArray residentData;
  std::int64_t startVcn = 0;
  std::vector<Run> runs;
  bool runsOk = true;
  std::uint64_t size = 0, valid = 0;
  std::uint16_t flags = 0;
  int compressionUnit = 0;
};

// What the scan keeps of one MFT record. A base other than 0 marks an extension record, and seq
// shows whether a stored parent reference still fits.
struct Rec {
  bool present = false, inUse = false, isDir = false;
  std::uint16_t seq = 0;
  std::uint64_t base = 0;
  QString name, dosName;
  std::uint64_t parent = 0;
  std::uint16_t parentSeq = 0;
  std::uint32_t attr = 0;
  std::uint64_t created = 0, accessed = 0, written = 0;
  std::vector<DataAttr> data;
};

struct Ntfs {
  const RawVolume* vol = nullptr;
  std::uint32_t bps = 0, clusterSize = 0, recordSize = 0;
  std::int64_t clusterCount = 0;
  std::vector<Run> mftRuns;
  QByteArray bitmap;

  // Copies bytes that may span runs. With clusters of 4096 and runs of 2 and 3 clusters, 4096
  // bytes from offset 6000 take 2192 from the first run and 1904 from the second. Sparse runs give
  // zeros. False means that the runs ended early or a read failed, and out may be partly filled.
  bool readRunBytes(const std::vector<Run>& runs, std::int64_t offset, std::uint8_t* out, std::int64_t len) const {
    std::int64_t vcnStart = 0;
    for (const Run& r : runs) {
      const std::int64_t runBytes = r.length * clusterSize;
      const std::int64_t begin = vcnStart * clusterSize;
      if (offset < begin + runBytes && len > 0 && offset >= begin) {
        const std::int64_t inRun = offset - begin;
        const std::int64_t n = std::min(len, runBytes - inRun);
        if (r.lcn < 0)
          std::memset(out, 0, std::size_t(n));
        else if (!vol->read(r.lcn * clusterSize + inRun, out, n))
          return false;
        out += n;
        offset += n;
        len -= n;
      }
      vcnStart += r.length;
      if (len == 0)
        return true;
    }
    return len == 0;
  }

  // NTFS replaces the last two bytes of each sector of a record with a check value and keeps the
  // real ones in an array. They are put back in place, so this must run once per freshly read
  // record. A mismatch means that the sectors do not belong to one write.
  bool fixup(std::uint8_t* rec) const {
    const std::uint16_t usaOff = u16(rec + 4), usaCount = u16(rec + 6);
    // A 1024-byte record over 512-byte sectors needs a count of 3: the check value and two saved
    // pairs.
    if (usaCount == 0 || usaOff + std::uint32_t(usaCount) * 2 > recordSize || (usaCount - 1) * bps != recordSize)
      return false;
    const std::uint16_t check = u16(rec + usaOff);
    for (std::uint32_t i = 1; i < usaCount; ++i) {
      std::uint8_t* tail = rec + i * bps - 2;
      if (u16(tail) != check)
        return false;
      std::memcpy(tail, rec + usaOff + i * 2, 2);
    }
    return true;
  }

  // Light: a file in use, of which only the header is needed (no name, no streams).
  void parse(std::uint8_t* b, Rec* r, bool light = false) const {
    // A record that fails here keeps present false, and the later loops pass over it.
    if (std::memcmp(b, "FILE", 4) != 0 || !fixup(b))
      return;
    const std::uint16_t flags = u16(b + 0x16);
    r->present = true;
    r->inUse = flags & 1;
    r->isDir = flags & 2;
    r->seq = u16(b + 0x10);
    // A file reference holds the record number in its low 48 bits and a sequence number in the top
    // 16.
    r->base = u64(b + 0x20) & 0xFFFFFFFFFFFFULL;
    if (light && r->inUse && !r->isDir && !r->base)
      return;
    const std::uint32_t used = std::min<std::uint32_t>(u32(b + 0x18), recordSize);
    std::uint32_t off = u16(b + 0x14);
    int nameRank = -1;
    while (off + 16 <= used) {
      const std::uint8_t* a = b + off;
      const std::uint32_t type = u32(a);
      if (type == 0xFFFFFFFF)
        break;
      const std::uint32_t len = u32(a + 4);
      // A length of 0 would keep the walk on the same attribute for ever, and one past the used
      // part would lead out of the record.
      if (len < 16 || off + len > used)
        break;
      const bool nonResident = a[8];
      const std::uint32_t nameLen = a[9], nameOff = u16(a + 10);
      QString attrName;
      if (nameLen && nameOff + nameLen * 2 <= len)
        attrName = QString::fromUtf16(reinterpret_cast<const char16_t*>(a + nameOff), nameLen);
      const std::uint8_t* value = nullptr;
      std::uint32_t valueLen = 0;
      if (!nonResident && len >= 24) {
        valueLen = u32(a + 16);
        const std::uint32_t vo = u16(a + 20);
        // Summed in 64 bits, because a damaged valueLen near 2^32 would otherwise wrap and pass.
        if (vo + std::uint64_t(valueLen) <= len)
          value = a + vo;
        else
          valueLen = 0;
      }
      if (type == 0x10 && value && valueLen >= 0x24) {
        r->created = u64(value);
        r->written = u64(value + 8);
        r->accessed = u64(value + 0x18);
        r->attr = u32(value + 0x20);
      } else if (type == 0x30 && value && valueLen >= 0x42) {
        const std::uint32_t n = value[0x40];
        const int ns = value[0x41];
        if (0x42 + n * 2 <= valueLen && n) {
          const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(value + 0x42), n);
          // Prefers a Windows name (2) to a POSIX one (1) and that to a DOS-only one (0), in
          // whatever order they come. The parent is taken from the same attribute as the name, and
          // the first of equal rank stays.
          const int rank = ns == 2 ? 0 : (ns == 0 ? 1 : 2);
          if (ns == 2)
            r->dosName = name;
          if (rank > nameRank) {
            nameRank = rank;
            r->name = name;
            r->parent = u64(value) & 0xFFFFFFFFFFFFULL;
            r->parentSeq = u16(value + 6);
          }
        }
      } else if (type == 0x80) {
        DataAttr d;
        d.name = attrName;
        d.flags = u16(a + 12);
        if (!nonResident) {
          d.resident = true;
          if (value)
            d.residentData = QByteArray(reinterpret_cast<const char*>(value), valueLen);
          d.size = d.valid = d.residentData.size();
        } else if (len >= 0x40) {
          d.startVcn = std::int64_t(u64(a + 0x10));
          const std::uint32_t runOff = u16(a + 0x20);
          d.compressionUnit = u16(a + 0x22);
          d.size = u64(a + 0x30);
          d.valid = u64(a + 0x38);
          if (runOff < len)
            d.runs = decodeRuns(a + runOff, len - runOff, clusterCount, &d.runsOk);
          else
            d.runsOk = false;
        }
        r->data.push_back(std::move(d));
      }
      off += len;
    }
  }

  bool bitSet(std::int64_t lcn) const {
    // A cluster without a bit to look at counts as taken. Otherwise cluster 10 is bit 2 of byte 1.
    if (lcn < 0 || lcn >= clusterCount || lcn / 8 >= bitmap.size())
      return true;
    return (std::uint8_t(bitmap[qsizetype(lcn / 8)]) >> (lcn % 8)) & 1;
  }
};

bool scanNtfs(const RawVolume& vol, const std::uint8_t* boot, Scan* out, const StopFn& stop) {
  Ntfs n;
  n.vol = &vol;
  n.bps = u16(boot + 11);
  std::uint32_t spc = boot[13];
  // Values above 0x80 are powers of two written as negative numbers: 0xF4 means 1 << 12 = 4096
  // sectors. Powers of 32 and more become 0, which the next test refuses.
  if (spc > 0x80)
    spc = (256 - spc) < 32 ? (1u << (256 - spc)) : 0;
  if (!isPowerOfTwo(n.bps) || n.bps < 256 || n.bps > 4096 || !isPowerOfTwo(spc))
    return false;
  n.clusterSize = n.bps * spc;
  if (n.clusterSize > 2 * 1024 * 1024)
    return false;
  const std::int8_t cpr = std::int8_t(boot[0x40]);
  // A positive value counts clusters, a negative one is a power of two in bytes: 0xF6 is -10, a
  // record of 1024 bytes.
  const std::uint64_t recordSize = cpr > 0 ? std::uint64_t(cpr) * n.clusterSize : (cpr > -31 ? (1ULL << -cpr) : 0);
  if (!isPowerOfTwo(recordSize) || recordSize < 256 || recordSize > 65536 || recordSize < n.bps)
    return false;
  n.recordSize = std::uint32_t(recordSize);
  const std::uint64_t sectors = u64(boot + 0x28);
  // Limited by the volume's real size, so that a damaged sector count cannot inflate the bitmap.
  n.clusterCount = std::int64_t(std::min<std::uint64_t>(sectors / spc, std::uint64_t(vol.size() / n.clusterSize) + 1));
  const std::uint64_t mftLcn = u64(boot + 0x30);
  if (n.clusterCount <= 0 || mftLcn >= std::uint64_t(n.clusterCount))
    return false;
  out->fileSystem = QStringLiteral("NTFS");
  out->clusterSize = n.clusterSize;

  std::vector<std::uint8_t> buf(n.recordSize);
  if (!vol.read(std::int64_t(mftLcn) * n.clusterSize, buf.data(), n.recordSize))
    return true;
  // Record 0 describes the MFT itself, and its unnamed data stream tells where the other records
  // lie. Without runs the volume is still reported as NTFS, with no entries.
  Rec mft;
  n.parse(buf.data(), &mft);
  std::uint64_t mftSize = 0;
  for (const DataAttr& d : mft.data)
    if (d.name.isEmpty() && !d.resident && d.startVcn == 0) {
      n.mftRuns = d.runs;
      mftSize = d.size;
    }
  if (n.mftRuns.empty())
    return true;
  // No more records than the MFT's runs and the volume can hold.
  std::int64_t stored = 0;
  for (const Run& r : n.mftRuns)
    stored += r.lcn >= 0 ? r.length : 0;
  const std::uint64_t limit = std::uint64_t(std::min(stored * n.clusterSize, vol.size()) / n.recordSize);
  const std::int64_t records = std::int64_t(std::min<std::uint64_t>({mftSize / n.recordSize, limit, 16u * 1024 * 1024}));

  std::vector<Rec> recs(std::size_t(std::max<std::int64_t>(records, 0)));
  // The table is read in large pieces: a read per record made the scan wait on 20,000 calls.
  constexpr std::int64_t kChunkBytes = 1 << 20;
  const std::int64_t perChunk = std::max<std::int64_t>(1, kChunkBytes / n.recordSize);
  std::vector<std::uint8_t> chunk(std::size_t(perChunk * n.recordSize));
  for (std::int64_t first = 0; first < records; first += perChunk) {
    if (stop && stop())
      return true;
    const std::int64_t count = std::min(perChunk, records - first);
    const bool whole = n.readRunBytes(n.mftRuns, first * n.recordSize, chunk.data(), count * n.recordSize);
    for (std::int64_t k = 0; k < count; ++k) {
      const std::int64_t i = first + k;
      std::uint8_t* rec = chunk.data() + k * n.recordSize;
      // A piece that cannot be read whole is read record by record.
      if (!whole && !n.readRunBytes(n.mftRuns, i * n.recordSize, rec, n.recordSize))
        continue;
      // Records below 16 belong to the system and are parsed in full although in use, because the
      // streams of record 6 are needed below.
      n.parse(rec, &recs[std::size_t(i)], i >= 16);
    }
  }
  // Attributes kept in extension records belong to their base record.
  for (std::int64_t i = 0; i < records; ++i) {
    Rec& r = recs[std::size_t(i)];
    if (r.present && r.base && r.base != std::uint64_t(i) && r.base < std::uint64_t(records)) {
      Rec& base = recs[std::size_t(r.base)];
      for (DataAttr& d : r.data)
        base.data.push_back(std::move(d));
      r.data.clear();
      // Keeps the extension from being listed as a file of its own.
      r.present = false;
    }
  }
  // The cluster bitmap of the volume ($Bitmap, record 6).
  if (records > 6)
    for (const DataAttr& d : recs[6].data)
      if (d.name.isEmpty() && d.startVcn == 0) {
        const std::int64_t bytes = std::min<std::int64_t>(std::int64_t(d.size), std::min(kMaxTableBytes, n.clusterCount / 8 + 1));
        // Starts as all taken, so a bitmap that cannot be read makes files look overwritten rather
        // than intact.
        n.bitmap = QByteArray(bytes, char(0xFF));
        if (d.resident)
          n.bitmap = d.residentData.left(bytes);
        else if (!n.readRunBytes(d.runs, 0, reinterpret_cast<std::uint8_t*>(n.bitmap.data()), bytes))
          n.bitmap.fill(char(0xFF));
      }

  std::size_t deletedCount = 0;
  for (const Rec& r : recs)
    deletedCount += r.present && !r.inUse ? 1 : 0;
  out->entries.reserve(out->entries.size() + deletedCount + 64);
  // Folders by record number → entry index, made on demand along a parent chain.
  QHash<std::uint64_t, int> folderIndex;
  // Returns the entry index of r's folder, adding folders not yet listed. It climbs by record
  // number to the root (5), a listed folder or a dead end, then adds the collected folders from
  // the top down, so that each can be given its parent's index.
  auto parentOf = [&](const Rec& r) -> int {
    std::vector<std::uint64_t> chain;
    QSet<std::uint64_t> seen;
    std::uint64_t p = r.parent;
    std::uint16_t ps = r.parentSeq;
    int top = -1;
    for (;;) {
      if (p == 5) {
        top = -1;
        break;
      }
      if (const auto it = folderIndex.constFind(p); it != folderIndex.constEnd()) {
        top = *it;
        break;
      }
      // Ends loops, overlong chains and references to system records or outside the table. The
      // folders collected so far hang under the orphan mark and keep the known part of the path.
      if (p >= std::uint64_t(records) || p < 16 || seen.contains(p) || chain.size() > std::size_t(kMaxDepth)) {
        top = int(kOrphanParent);
        break;
      }
      // Freeing a record raises its sequence number by one. A child that noted 7 accepts a folder
      // with 7 or a deleted one with 8; an existing folder with 8 is a later user of the record.
      const Rec& f = recs[std::size_t(p)];
      // A folder record used again for something else no longer names the parent.
      const bool sameFolder = f.present && f.isDir && !f.name.isEmpty() && !f.base &&
                              (f.seq == ps || (!f.inUse && std::uint16_t(ps + 1) == f.seq) || ps == 0);
      if (!sameFolder) {
        top = int(kOrphanParent);
        break;
      }
      seen.insert(p);
      chain.push_back(p);
      ps = f.parentSeq;
      p = f.parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Rec& f = recs[std::size_t(*it)];
      Entry e;
      e.name = f.name;
      e.dosName = f.dosName;
      e.isDir = true;
      e.deleted = !f.inUse;
      e.attr = f.attr | 0x10;
      e.created = f.created;
      e.accessed = f.accessed;
      e.written = f.written;
      e.parent = top;
      out->entries.push_back(std::move(e));
      top = int(out->entries.size()) - 1;
      folderIndex.insert(*it, top);
    }
    return top;
  };

  for (std::int64_t i = 16; i < records; ++i) {
    if (stop && (i & 1023) == 0 && stop())
      return true;
    const Rec& r = recs[std::size_t(i)];
    if (!r.present || r.inUse || r.name.isEmpty() || r.base)
      continue;
    if (r.isDir) {
      if (!folderIndex.contains(std::uint64_t(i))) {
        // Made through the chain helper so that its own folders come first.
        Entry e;
        e.name = r.name;
        e.dosName = r.dosName;
        e.isDir = true;
        e.deleted = true;
        e.attr = r.attr | 0x10;
        e.created = r.created;
        e.accessed = r.accessed;
        e.written = r.written;
        e.parent = parentOf(r);
        // Asked again because a loop of parents can lead back to this record, and then parentOf
        // has already added it.
        if (!folderIndex.contains(std::uint64_t(i))) {
          out->entries.push_back(std::move(e));
          folderIndex.insert(std::uint64_t(i), int(out->entries.size()) - 1);
        }
      }
      continue;
    }
    Entry e;
    e.name = r.name;
    e.dosName = r.dosName;
    e.deleted = true;
    e.attr = r.attr;
    e.created = r.created;
    e.accessed = r.accessed;
    e.written = r.written;
    // Streams by name, fragments in vcn order.
    std::vector<const DataAttr*> all;
    all.reserve(r.data.size());
    for (const DataAttr& d : r.data)
      all.push_back(&d);
    std::sort(all.begin(), all.end(), [](const DataAttr* a, const DataAttr* b) {
      return a->name != b->name ? a->name < b->name : a->startVcn < b->startVcn;
    });
    std::int64_t used = 0, total = 0;
    bool anyLost = false;
    for (std::size_t g = 0, end = 0; g < all.size(); g = end) {
      end = g + 1;
      while (end < all.size() && all[end]->name == all[g]->name)
        ++end;
      const std::span<const DataAttr* const> parts(all.data() + g, end - g);
      const QString& name = all[g]->name;
      const DataAttr* first = parts.front();
      Stream s;
      s.name = name;
      auto src = std::make_shared<StreamSource>();
      if (first->resident) {
        src->kind = StreamSource::Resident;
        src->resident = first->residentData;
        s.size = s.validSize = src->size = std::uint64_t(first->residentData.size());
      } else {
        // Sizes come from the fragment with the lowest startVcn, because NTFS keeps them in the
        // first one.
        s.size = first->size;
        s.validSize = std::min(first->valid, first->size);
        src->size = s.size;
        src->kind = StreamSource::Runs;
        src->compressed = (first->flags & 0x0001) && first->compressionUnit > 0 && first->compressionUnit < 12;
        // The attribute stores a power of two: 4 means units of 16 clusters.
        src->compressionUnit = src->compressed ? (1u << first->compressionUnit) : 16;
        std::int64_t vcn = 0;
        bool ok = true;
        for (const DataAttr* d : parts) {
          if (d->resident || d->startVcn < vcn) {
            ok = false;
            break;
          }
          // A missing fragment becomes a hole of its length, so later runs keep their place in the
          // stream.
          if (d->startVcn > vcn)
            src->runs.push_back(Run{-1, d->startVcn - vcn});
          for (const Run& run : d->runs)
            src->runs.push_back(run);
          for (const Run& run : d->runs)
            vcn += run.length;
          ok = ok && d->runsOk;
        }
        const std::int64_t need = s.size ? std::int64_t((s.size - 1) / n.clusterSize + 1) : 0;
        // A run list that cannot be read leaves nothing to take the data from.
        if (need > 0 && (src->runs.empty() || !ok))
          anyLost = true;
        for (const Run& run : src->runs) {
          if (run.lcn < 0)
            continue;
          // Clusters past the volume's end count as taken, without a look each.
          const std::int64_t inside = std::max<std::int64_t>(0, std::min(run.length, n.clusterCount - run.lcn));
          // A run of 10 that starts 4 clusters before the volume's end adds 10 to total and 6 to
          // used, plus those of the 4 whose bit is set.
          total += run.length;
          used += run.length - inside;
          for (std::int64_t k = 0; k < inside; ++k)
            used += n.bitSet(run.lcn + k) ? 1 : 0;
        }
      }
      s.source = src;
      e.streams.push_back(std::move(s));
    }
    // The unnamed stream first.
    std::stable_sort(e.streams.begin(), e.streams.end(), [](const Stream& a, const Stream& b) {
      return a.name.isEmpty() && !b.name.isEmpty();
    });
    bool lost = false;
    e.condition = conditionOfShare(used, total, &lost);
    e.lost = lost || anyLost;
    // Called before e is appended, as it may append folders itself and they must come first.
    e.parent = parentOf(r);
    out->entries.push_back(std::move(e));
  }
  return true;
}

} // namespace

// ---- volume -------------------------------------------------------------------------------------

RawVolume::~RawVolume() {
  if (m_fd >= 0)
    ::close(m_fd);
}

bool RawVolume::open(const QString& hostPath) {
  m_fd = HostFiles::open(hostPath, O_RDONLY);
  if (m_fd < 0)
    return false;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0)
    return false;
  m_size = st.st_size;
  if (S_ISBLK(st.st_mode)) {
    // fstat gives no size for a block device, so the end is found by seeking. The reads use pread
    // and do not depend on the position left here.
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    m_size = end > 0 ? end : 0;
  }
  return m_size > 0;
}

void RawVolume::openBytes(QByteArray bytes) {
  m_bytes = std::move(bytes);
  m_memory = true;
  m_size = m_bytes.size();
}

// Delivers the whole range or false, and then the buffer may be partly filled. The test subtracts
// because offset + length could overflow.
bool RawVolume::read(std::int64_t offset, void* buffer, std::int64_t length) const {
  if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
    return false;
  if (m_memory) {
    std::memcpy(buffer, m_bytes.constData() + offset, std::size_t(length));
    return true;
  }
  auto* p = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t n = ::pread(m_fd, p, std::size_t(length), offset);
    if (n <= 0)
      return false;
    p += n;
    offset += n;
    length -= n;
  }
  return true;
}

// ---- scan ---------------------------------------------------------------------------------------

std::uint32_t conditionOfShare(std::int64_t used, std::int64_t total, bool* lost) {
  *lost = total > 0 && used >= total;
  // 1 means nothing taken, 2 less than half, 3 half or more: 1 of 4 gives 2, 2 of 4 gives 3, and 4
  // of 4 gives 3 with lost set.
  if (used <= 0 || total <= 0)
    return 1;
  return used * 2 < total ? 2 : 3;
}

bool scan(const RawVolume& volume, Scan* out, const StopFn& stop) {
  std::uint8_t boot[512];
  if (!volume.read(0, boot, sizeof boot))
    return false;
  if (std::memcmp(boot + 3, "NTFS    ", 8) == 0)
    return scanNtfs(volume, boot, out, stop);
  if (boot[510] == 0x55 && boot[511] == 0xAA && (boot[0] == 0xEB || boot[0] == 0xE9))
    return scanFat(volume, boot, out, stop);
  return false;
}

// Expands LZNT1 data and returns the number of bytes produced. A chunk starts with a 16-bit
// header: its size less one in the low 12 bits, the compressed flag in the top bit. A copy that
// reaches before the chunk ends the work early, and the rest of out stays as it was.
std::size_t lznt1(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
  std::size_t ip = 0, op = 0;
  while (ip + 2 <= inSize && op < outSize) {
    const std::uint16_t h = u16(in + ip);
    ip += 2;
    if (h == 0)
      break;
    const std::size_t cend = std::min(inSize, ip + (h & 0xFFF) + 1);
    const std::size_t chunkStart = op;
    if (!(h & 0x8000)) {
      const std::size_t n = std::min(cend - ip, outSize - op);
      std::memcpy(out + op, in + ip, n);
      op += n;
      ip = cend;
      continue;
    }
    while (ip < cend && op < outSize) {
      // Governs the next eight items, lowest bit first: 0 is a plain byte, 1 a two-byte copy
      // token.
      const std::uint8_t flags = in[ip++];
      for (int bit = 0; bit < 8 && ip < cend && op < outSize; ++bit) {
        if (!(flags & (1 << bit))) {
          out[op++] = in[ip++];
          continue;
        }
        if (ip + 2 > cend) {
          ip = cend;
          break;
        }
        const std::uint16_t t = u16(in + ip);
        ip += 2;
        const std::size_t pos = op - chunkStart;
        if (pos == 0)
          return op;
        // The split of a token moves as the chunk grows. Up to 16 bytes of output leave 12 bits
        // for the length and 4 for the distance; from 17 on it is 11 and 5, which reaches back 32
        // bytes.
        int lenBits = 12;
        for (std::size_t i = pos - 1; i >= 0x10; i >>= 1)
          --lenBits;
        const std::size_t len = (t & ((1u << lenBits) - 1)) + 3;
        const std::size_t back = (t >> lenBits) + 1;
        if (back > pos)
          return op;
        // Byte by byte, since source and target may overlap: distance 1 with length 3 repeats the
        // last byte three times.
        for (std::size_t k = 0; k < len && op < outSize; ++k, ++op)
          out[op] = out[op - back];
      }
    }
    ip = cend;
    // A chunk stands for 4096 bytes; a shorter one is followed by zeros.
    if (ip + 2 <= inSize && u16(in + ip) != 0 && op - chunkStart < 4096)
      op = std::min(outSize, chunkStart + 4096);
  }
  return op;
}

// ---- stream reader ------------------------------------------------------------------------------

StreamReader::StreamReader(const RawVolume* volume, std::uint32_t clusterSize, std::shared_ptr<StreamSource> source)
    : m_volume(volume), m_clusterSize(clusterSize ? clusterSize : 4096), m_source(std::move(source)) {
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
  if (m_source && m_source->kind == StreamSource::HostFile)
    m_fd = HostFiles::open(m_source->hostPath, O_RDONLY | O_NONBLOCK);
}

StreamReader::~StreamReader() {
  if (m_fd >= 0)
    ::close(m_fd);
}

// Fills the cache of one unit. In a unit of 16 clusters, none stored means zeros, all 16 stored
// means plain data, and a number between means LZNT1 data.
bool StreamReader::readUnit(std::int64_t unit) {
  const std::uint32_t cu = m_source->compressionUnit;
  const std::int64_t unitBytes = std::int64_t(cu) * m_clusterSize;
  m_unit = unit;
  m_unitData = QByteArray(unitBytes, 0);
  // The unit's clusters as stored: allocated ones first, the rest sparse.
  QByteArray stored;
  std::int64_t vcn = 0, allocated = 0;
  const std::int64_t first = unit * cu, last = first + cu;
  for (const Run& r : m_source->runs) {
    // The part of the run inside the unit. Unit 1 of 16 clusters spans 16 to 31; a run over 10 to
    // 19 gives b = 16 and e = 20, four clusters that begin 6 into the run.
    const std::int64_t b = std::max(first, vcn), e = std::min(last, vcn + r.length);
    if (b < e) {
      if (r.lcn >= 0) {
        QByteArray part((e - b) * m_clusterSize, 0);
        if (!m_volume || !m_volume->read(m_source->base + (r.lcn + (b - vcn)) * m_clusterSize, part.data(), part.size()))
          return false;
        stored += part;
        allocated += e - b;
      }
    }
    vcn += r.length;
    if (vcn >= last)
      break;
  }
  if (allocated == 0)
    return true;
  if (allocated == std::int64_t(cu)) {  // stored as it is
    std::memcpy(m_unitData.data(), stored.constData(), std::size_t(unitBytes));
    return true;
  }
  lznt1(reinterpret_cast<const std::uint8_t*>(stored.constData()), std::size_t(stored.size()),
        reinterpret_cast<std::uint8_t*>(m_unitData.data()), std::size_t(unitBytes));
  return true;
}

bool StreamReader::readVcn(std::int64_t vcn, std::uint8_t* out) {
  // Zeroed first, so the paths below that return true without copying yield zeros, as for holes
  // and clusters past the stream's size.
  std::memset(out, 0, m_clusterSize);
  const StreamSource& s = *m_source;
  const std::int64_t offset = vcn * m_clusterSize;
  if (offset >= std::int64_t(s.size))
    return true;
  switch (s.kind) {
  case StreamSource::None: return true;
  case StreamSource::Resident: {
    const std::int64_t n = std::min<std::int64_t>(m_clusterSize, s.resident.size() - offset);
    if (n > 0)
      std::memcpy(out, s.resident.constData() + offset, std::size_t(n));
    return true;
  }
  case StreamSource::HostFile: {
    if (m_fd < 0)
      return false;
    std::int64_t done = 0;
    while (done < m_clusterSize) {
      // A read may come short, so it repeats until the cluster is full or the file ends; a shorter
      // file leaves zeros.
      const ssize_t n = ::pread(m_fd, out + done, std::size_t(m_clusterSize - done), offset + done);
      if (n < 0)
        return false;
      if (n == 0)
        break;
      done += n;
    }
    return true;
  }
  case StreamSource::Runs: {
    if (s.compressed) {
      // Cluster 37 in units of 16 is cluster 5 of unit 2. Reading in order expands a unit once for
      // all its clusters.
      const std::int64_t unit = vcn / s.compressionUnit;
      if (unit != m_unit && !readUnit(unit))
        return false;
      std::memcpy(out, m_unitData.constData() + (vcn % s.compressionUnit) * m_clusterSize, m_clusterSize);
      return true;
    }
    std::int64_t at = 0;
    for (const Run& r : s.runs) {
      if (vcn < at + r.length) {
        if (r.lcn < 0)
          return true;
        // Clusters beyond the volume's end are gone: zeros.
        const std::int64_t pos = s.base + (r.lcn + vcn - at) * m_clusterSize;
        if (m_volume && pos + m_clusterSize <= m_volume->size())
          return m_volume->read(pos, out, m_clusterSize);
        return true;
      }
      at += r.length;
    }
    return true;
  }
  }
  return true;
}

bool StreamReader::readClusters(void* buffer, std::uint32_t count) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  // The position moves on even when a cluster fails, so the next call starts after it. The buffer
  // must hold count clusters.
  for (std::uint32_t i = 0; i < count; ++i, p += m_clusterSize)
    if (!readVcn(m_next++, p))
      return false;
  return true;
}

} // namespace platform::DeletedEntries
