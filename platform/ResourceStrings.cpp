/*
 * Finds resources in a PE image held in memory and reads strings out of its string tables. An
 * indirect string is split into file and id, the file is resolved to a host path and read whole,
 * and the string's block is then looked up by walking the headers, the section table and the three
 * directory levels (type, name, language). Offsets taken from the image are checked against its
 * size before data is copied. Failures come back as false or as empty text.
 */
#include "platform/ResourceStrings.h"

#include "platform/MachineFiles.h"

#include "platform/OsInfo.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QList>
#include <cstring>

namespace {

constexpr quint32 kRtString = 6;
// A string table file is read whole; anything larger is no library of ours to read.
constexpr qint64 kMaxImage = 256 * 1024 * 1024;

// Little-endian read. Outside the data it gives 0, so a caller that must tell a missing field from
// a stored zero has to check the range itself.
quint16 u16(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 2 > d.size())
    return 0;
  return quint16(quint8(d.at(at)) | (quint8(d.at(at + 1)) << 8));
}

quint32 u32(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 4 > d.size())
    return 0;
  return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16);
}

struct Section {
  quint32 va = 0, vsize = 0, rawSize = 0, rawOffset = 0;
};

// Turns an address in the loaded image into a file offset: with va 0x1000 and rawOffset 0x400, rva
// 0x1010 gives 0x410. Returns -1 outside all sections, and for the part of a section beyond its
// raw data, which has no bytes in the file.
qint64 rvaToOffset(const QList<Section>& sections, quint32 rva) {
  for (const Section& s : sections) {
    const quint32 size = qMax(s.vsize, s.rawSize);
    if (rva >= s.va && rva - s.va < size) {
      const quint32 delta = rva - s.va;
      return delta >= s.rawSize ? -1 : qint64(s.rawOffset) + delta;
    }
  }
  return -1;
}

// The entry of a resource directory with the id (0: the first); its offset field.
bool entryOf(const QByteArray& image, qint64 directory, quint32 id, quint32* field) {
  if (directory < 0 || directory + 16 > image.size())
    return false;
  // The header counts entries with string names and entries with ids separately; they follow each
  // other as one array of 8-byte entries.
  const int count = u16(image, directory + 12) + u16(image, directory + 14);
  for (int i = 0; i < count; ++i) {
    const qint64 entry = directory + 16 + qint64(i) * 8;
    if (entry + 8 > image.size())
      return false;
    // The high bit marks an entry named by a string, which matches no id but still counts as the
    // first entry for id 0.
    const quint32 name = u32(image, entry);
    if (id == 0 || (!(name & 0x80000000u) && name == id)) {
      *field = u32(image, entry + 4);
      return true;
    }
  }
  return false;
}

// The entry of the neutral language (id 0), which entryOf takes for "the first".
bool entryOfNeutral(const QByteArray& image, qint64 directory, quint32* field) {
  if (directory < 0 || directory + 16 > image.size())
    return false;
  const int count = u16(image, directory + 12) + u16(image, directory + 14);
  for (int i = 0; i < count; ++i) {
    const qint64 entry = directory + 16 + qint64(i) * 8;
    if (entry + 8 > image.size())
      return false;
    if (u32(image, entry) == 0) {
      *field = u32(image, entry + 4);
      return true;
    }
  }
  return false;
}

} // namespace

namespace platform::ResourceStrings {

bool findResource(const QByteArray& image, quint32 type, quint32 id, QByteArray* data) {
  return findResource(image, type, id, {}, true, data);
}

bool findResource(const QByteArray& image, quint32 type, quint32 id, const QList<quint32>& languages,
                  bool firstOtherwise, QByteArray* data) {
  data->clear();
  if (image.size() < 64 || image.at(0) != 'M' || image.at(1) != 'Z')
    return false;
  const qint64 pe = u32(image, 0x3C);
  if (pe <= 0 || pe + 24 > image.size() || std::memcmp(image.constData() + pe, "PE\0\0", 4) != 0)
    return false;
  const int sectionCount = u16(image, pe + 6);
  const int optionalSize = u16(image, pe + 20);
  const qint64 optional = pe + 24;
  qint64 directories = 0;
  quint32 directoryCount = 0;
  // 0x10B is PE32 and 0x20B is PE32+, whose wider fields put the data directories 16 bytes further
  // on. The directory count sits in the 4 bytes before them.
  switch (u16(image, optional)) {
  case 0x10B: directoryCount = u32(image, optional + 92); directories = optional + 96; break;
  case 0x20B: directoryCount = u32(image, optional + 108); directories = optional + 112; break;
  default: return false;
  }
  // The resource directory is entry 2, so at least three entries must exist.
  if (directoryCount < 3)
    return false;
  const quint32 resourceRva = u32(image, directories + 2 * 8);
  if (resourceRva == 0)
    return false;
  QList<Section> sections;
  const qint64 table = optional + optionalSize;
  for (int i = 0; i < sectionCount; ++i) {
    const qint64 s = table + qint64(i) * 40;
    if (s + 40 > image.size())
      return false;
    sections.append({u32(image, s + 12), u32(image, s + 8), u32(image, s + 16), u32(image, s + 20)});
  }
  const qint64 root = rvaToOffset(sections, resourceRva);
  if (root < 0)
    return false;
  // Type, then name, each a directory.
  qint64 directory = root;
  quint32 field = 0;
  for (const quint32 wanted : {type, id}) {
    // Both levels must lead to a further directory, shown by the high bit; the remaining bits are
    // an offset from the resource root, not from the current directory.
    if (!entryOf(image, directory, wanted, &field) || !(field & 0x80000000u))
      return false;
    directory = root + (field & 0x7FFFFFFFu);
  }
  // Then the language.
  bool found = false;
  for (const quint32 language : languages)
    if (language != 0 ? entryOf(image, directory, language, &field) : entryOfNeutral(image, directory, &field)) {
      found = true;
      break;
    }
  if (!found && !(firstOtherwise && entryOf(image, directory, 0, &field)))
    return false;
  // Below the language comes a data entry, so a further directory here is refused.
  if (field & 0x80000000u)
    return false;
  const qint64 entry = root + field;
  if (entry + 16 > image.size())
    return false;
  // Unlike the directory offsets, the data's position is an RVA and must go through the sections.
  const qint64 at = rvaToOffset(sections, u32(image, entry));
  const quint32 size = u32(image, entry + 4);
  if (at < 0 || at + qint64(size) > image.size())
    return false;
  *data = image.mid(at, size);
  return true;
}

QString loadString(const QByteArray& image, quint32 id) {
  if (id > 0xFFFF)
    return {};
  // Id 101 lies in block 7 (101 >> 4 is 6, plus 1) as string 5 (101 & 15).
  QByteArray block;
  if (!findResource(image, kRtString, (id >> 4) + 1, &block))
    return {};
  // Sixteen counted strings a block.
  qint64 at = 0;
  for (quint32 i = 0; i < 16; ++i) {
    const int length = u16(block, at);
    // The length counts UTF-16 units without a terminator. The check also ends the walk once a
    // short block has run out.
    if (at + 2 + qint64(length) * 2 > block.size())
      return {};
    if (i == (id & 15))
      return QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData() + at + 2), length);
    at += 2 + qint64(length) * 2;
  }
  return {};
}

QString loadStringFromFile(const QString& windowsPath, quint32 id) {
  QString path = OsInfo::expandEnvironmentStrings(windowsPath.trimmed());
  if (path.isEmpty())
    return {};
  if (!WinPath::isAbsolute(path))
    path = OsInfo::systemFolder() + u'\\' + path;
  // Redirection is off only while the path is translated, and the caller's setting is put back
  // before the file is read.
  const bool previous = WinPath::setFsRedirection(false);
  const QString host = WinPath::toHost(path);
  WinPath::setFsRedirection(previous);
  QByteArray image;
  if (!MachineFiles::readHostFile(host, kMaxImage, &image))
    return {};
  return loadString(image, id);
}

QString loadIndirectString(const QString& text) {
  if (!text.startsWith(u'@'))
    return {};
  const QString body = text.mid(1);
  // The last comma separates the id, so a file name may contain commas itself.
  const qsizetype comma = body.lastIndexOf(u',');
  if (comma <= 0)
    return {};
  QString number = body.mid(comma + 1);
  // "@file,-id;comment" carries a version note after the semicolon.
  const qsizetype semicolon = number.indexOf(u';');
  if (semicolon >= 0)
    number.truncate(semicolon);
  if (!number.startsWith(u'-'))
    return {};
  bool ok = false;
  const uint id = number.mid(1).toUInt(&ok);
  if (!ok)
    return {};
  return loadStringFromFile(body.left(comma), id);
}

} // namespace platform::ResourceStrings
