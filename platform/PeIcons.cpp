/*
 * Pulls a single icon out of the bytes of a PE image or an icon file and returns it as bytes an
 * image reader can load alone. For a PE image, openResources maps the sections and finds the
 * resource root, typeEntries and leafData walk the tree below it, better picks an image from the
 * group's directory, and wrap puts an icon file header before its data. Icon files skip the tree
 * and go straight from their own directory to better and wrap. The functions taking a path only
 * read the file and pass its bytes on. Nothing is kept between calls.
 */
#include "platform/PeIcons.h"

#include "platform/MachineFiles.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QList>

#include <cstring>

namespace {

constexpr quint32 kRtIcon = 3;
constexpr quint32 kRtGroupIcon = 14;
// Files bigger than this are no icon sources worth reading.
constexpr qint64 kMaxFileSize = 256ll * 1024 * 1024;

// Little-endian read. A position outside the data gives 0 instead of a read past the end, so
// callers treat 0 as absent.
quint16 u16PeIcons(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 2 > d.size())
    return 0;
  return quint16(quint8(d.at(at)) | (quint8(d.at(at + 1)) << 8));
}

quint32 u32(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 4 > d.size())
    return 0;
  return quint32(u16PeIcons(d, at)) | (quint32(u16PeIcons(d, at + 2)) << 16);
}

struct Section {
  quint32 virtualAddress = 0;
  quint32 virtualSize = 0;
  quint32 rawSize = 0;
  quint32 rawOffset = 0;
};

struct Resources {
  QList<Section> sections;
  qint64 root = -1;

  // Turns an address in the loaded image into a file offset, -1 when no section has it. With
  // virtualAddress 0x3000 and rawOffset 0x1A00, rva 0x3010 gives 0x1A10.
  qint64 offsetOf(quint32 rva) const {
    for (const Section& s : sections) {
      // The larger size counts, so a section whose virtual size is 0 is still found by its raw
      // size.
      const quint32 size = qMax(s.virtualSize, s.rawSize);
      if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
        const quint32 delta = rva - s.virtualAddress;
        // The part of a section beyond its raw data exists only in memory, so there are no file
        // bytes to point to.
        if (delta >= s.rawSize)
          return -1;
        return qint64(s.rawOffset) + delta;
      }
    }
    return -1;
  }
};

bool openResources(const QByteArray& image, Resources* r) {
  if (image.size() < 64 || image.at(0) != 'M' || image.at(1) != 'Z')
    return false;
  // The dword at 0x3C locates the PE signature; 24 bytes cover that signature (4) and the COFF
  // header (20).
  const qint64 pe = u32(image, 0x3C);
  if (pe <= 0 || pe + 24 > image.size() || std::memcmp(image.constData() + pe, "PE\0\0", 4) != 0)
    return false;
  const int sectionCount = u16PeIcons(image, pe + 6);
  const int optionalSize = u16PeIcons(image, pe + 20);
  const qint64 optional = pe + 24;
  const quint16 magic = u16PeIcons(image, optional);
  qint64 directories = 0;
  quint32 directoryCount = 0;
  // PE32 and PE32+ have optional headers of different length, so the directory table starts at 96
  // or 112, with its count in the four bytes before it.
  if (magic == 0x10B) {
    directoryCount = u32(image, optional + 92);
    directories = optional + 96;
  } else if (magic == 0x20B) {
    directoryCount = u32(image, optional + 108);
    directories = optional + 112;
  } else {
    return false;
  }
  if (directoryCount < 3)
    return false;
  // The resource directory is entry 2 of the table, at 8 bytes each, which is why fewer than 3
  // entries ends the search above.
  const quint32 resourceRva = u32(image, directories + 2 * 8);
  if (resourceRva == 0)
    return false;
  const qint64 table = optional + optionalSize;
  for (int i = 0; i < sectionCount; ++i) {
    const qint64 s = table + qint64(i) * 40;
    if (s + 40 > image.size())
      return false;
    // The initializer follows the order of Section's fields, not of the file, where the virtual
    // size (8) comes before the virtual address (12).
    r->sections.append({u32(image, s + 12), u32(image, s + 8), u32(image, s + 16), u32(image, s + 20)});
  }
  // Offsets inside the resource tree count from this root; only the data blocks at its leaves need
  // offsetOf again.
  r->root = r->offsetOf(resourceRva);
  return r->root >= 0 && r->root + 16 <= image.size();
}

struct Entry {
  quint32 name = 0;  // id, or 0x80000000 | string offset
  // With the high bit set, the rest is the root-relative offset of a subdirectory, otherwise that
  // of a data entry.
  quint32 field = 0;
};

// The entries of one resource directory, in order (named ones first, as stored).
QList<Entry> entries(const QByteArray& image, qint64 directory) {
  QList<Entry> list;
  if (directory < 0 || directory + 16 > image.size())
    return list;
  // Named entries and id entries are counted separately but stored in one run.
  const qint64 count = qint64(u16PeIcons(image, directory + 12)) + u16PeIcons(image, directory + 14);
  const qint64 first = directory + 16;
  // A huge count in a small file ends at the file's end.
  for (qint64 i = 0; i < count; ++i) {
    const qint64 at = first + i * 8;
    if (at + 8 > image.size())
      break;
    list.append({u32(image, at), u32(image, at + 4)});
  }
  return list;
}

// The data of a name entry: its first language's data block.
QByteArray leafData(const QByteArray& image, const Resources& r, const Entry& nameEntry) {
  qint64 field = nameEntry.field;
  // Normally one step down, the language level, reaches the data entry. The limit of two keeps a
  // directory that points back to itself from looping forever.
  for (int depth = 0; depth < 2 && (field & 0x80000000u); ++depth) {
    const QList<Entry> langs = entries(image, r.root + (field & 0x7FFFFFFFu));
    if (langs.isEmpty())
      return {};
    field = langs.first().field;
  }
  if (field & 0x80000000u)
    return {};
  const qint64 dataEntry = r.root + field;
  if (dataEntry + 16 > image.size())
    return {};
  // The data entry holds an image address, not an offset from the root, so it goes through the
  // section table.
  const quint32 rva = u32(image, dataEntry);
  const quint32 size = u32(image, dataEntry + 4);
  const qint64 at = r.offsetOf(rva);
  if (at < 0 || size == 0 || at + qint64(size) > image.size())
    return {};
  return image.mid(at, size);
}

QList<Entry> typeEntries(const QByteArray& image, const Resources& r, quint32 type) {
  for (const Entry& e : entries(image, r.root)) {
    if (!(e.name & 0x80000000u) && e.name == type && (e.field & 0x80000000u))
      return entries(image, r.root + (e.field & 0x7FFFFFFFu));
  }
  return {};
}

struct Choice {
  int width = 0;
  int height = 0;
  int colors = 0;
  int planes = 0;
  int bits = 0;
};

// The directory stores a side in one byte, where 0 stands for 256.
int dimension(quint8 b) { return b == 0 ? 256 : b; }

// Better: the smallest at least Size, else the biggest; among equals the deeper colours.
bool better(const Choice& a, const Choice& b, int size) {
  // Only the width is compared. For size 32, 48 beats both 64 and 16; for size 128 none of them
  // fits and 64 wins.
  const bool aFits = a.width >= size;
  const bool bFits = b.width >= size;
  if (aFits != bFits)
    return aFits;
  if (a.width != b.width)
    return aFits ? a.width < b.width : a.width > b.width;
  return a.bits > b.bits;
}

// Icon file bytes with one image, or the PNG the entry holds.
QByteArray wrap(const Choice& c, const QByteArray& data) {
  if (data.startsWith("\x89PNG"))
    return data;
  QByteArray out;
  out.reserve(22 + data.size());
  auto put16 = [&out](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto put32 = [&put16](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
  // A 6-byte header and one 16-byte entry make 22 bytes, which is also the data offset written
  // last into the entry.
  put16(0);
  put16(1);
  put16(1);
  out.append(char(c.width >= 256 ? 0 : c.width)).append(char(c.height >= 256 ? 0 : c.height));
  out.append(char(c.colors)).append(char(0));
  put16(quint16(c.planes));
  put16(quint16(c.bits));
  put32(quint32(data.size()));
  put32(22);
  out.append(data);
  return out;
}

bool isIconFile(const QByteArray& f) {
  return f.size() >= 6 && u16PeIcons(f, 0) == 0 && u16PeIcons(f, 2) == 1 && u16PeIcons(f, 4) > 0;
}

QByteArray iconFromIconFile(const QByteArray& f, int size) {
  const int count = u16PeIcons(f, 4);
  int best = -1;
  Choice bestChoice;
  for (int i = 0; i < count; ++i) {
    const qint64 at = 6 + qint64(i) * 16;
    if (at + 16 > f.size())
      break;
    const quint32 bytes = u32(f, at + 8);
    const quint32 offset = u32(f, at + 12);
    // An entry pointing outside the file is passed over, so the other images can still be chosen.
    if (bytes == 0 || qint64(offset) + bytes > f.size())
      continue;
    Choice c{dimension(quint8(f.at(at))), dimension(quint8(f.at(at + 1))), quint8(f.at(at + 2)),
             u16PeIcons(f, at + 4), u16PeIcons(f, at + 6)};
    if (best < 0 || better(c, bestChoice, size)) {
      best = i;
      bestChoice = c;
    }
  }
  if (best < 0)
    return {};
  const qint64 at = 6 + qint64(best) * 16;
  return wrap(bestChoice, f.mid(u32(f, at + 12), u32(f, at + 8)));
}

QByteArray readFile(const QString& windowsPath) {
  // A file of the machine, never read through a link that leaves it.
  QByteArray data;
  if (!platform::MachineFiles::readHostFile(platform::WinPath::toHost(windowsPath), kMaxFileSize, &data))
    return {};
  return data;
}

} // namespace

namespace platform::PeIcons {

int countInImage(const QByteArray& file) {
  // The size 32 does not affect the count; the call only tells whether at least one entry is
  // usable.
  if (isIconFile(file))
    return iconFromIconFile(file, 32).isEmpty() ? 0 : 1;
  Resources r;
  if (!openResources(file, &r))
    return 0;
  return int(typeEntries(file, r, kRtGroupIcon).size());
}

QByteArray iconFromImage(const QByteArray& file, int index, int size) {
  if (isIconFile(file))
    return index == 0 ? iconFromIconFile(file, size) : QByteArray();
  Resources r;
  if (!openResources(file, &r))
    return {};
  const QList<Entry> groups = typeEntries(file, r, kRtGroupIcon);
  const Entry* group = nullptr;
  if (index >= 0) {
    if (index < groups.size())
      group = &groups.at(index);
  } else {
    // Widened before negation so that the smallest int does not overflow; -5 looks for id 5.
    const quint32 id = quint32(-qint64(index));
    for (const Entry& e : groups)
      if (!(e.name & 0x80000000u) && e.name == id)
        group = &e;
  }
  if (!group)
    return {};
  const QByteArray dir = leafData(file, r, *group);
  if (dir.size() < 6 || u16PeIcons(dir, 2) != 1)
    return {};
  const int count = u16PeIcons(dir, 4);
  int bestId = -1;
  Choice bestChoice;
  for (int i = 0; i < count; ++i) {
    // Group entries take 14 bytes instead of an icon file's 16, as they end in a 2-byte RT_ICON id
    // where the file has a 4-byte offset.
    const qint64 at = 6 + qint64(i) * 14;
    if (at + 14 > dir.size())
      break;
    Choice c{dimension(quint8(dir.at(at))), dimension(quint8(dir.at(at + 1))), quint8(dir.at(at + 2)),
             u16PeIcons(dir, at + 4), u16PeIcons(dir, at + 6)};
    if (bestId < 0 || better(c, bestChoice, size)) {
      bestId = u16PeIcons(dir, at + 12);
      bestChoice = c;
    }
  }
  if (bestId < 0)
    return {};
  // The group only describes its images; the pixels lie in the RT_ICON resource with the chosen
  // id. If that one is absent, no other size is tried.
  for (const Entry& e : typeEntries(file, r, kRtIcon)) {
    if (!(e.name & 0x80000000u) && e.name == quint32(bestId)) {
      const QByteArray data = leafData(file, r, e);
      return data.isEmpty() ? QByteArray() : wrap(bestChoice, data);
    }
  }
  return {};
}

int count(const QString& windowsPath) { return countInImage(readFile(windowsPath)); }

QByteArray icon(const QString& windowsPath, int index, int size) {
  return iconFromImage(readFile(windowsPath), index, size);
}

} // namespace platform::PeIcons
