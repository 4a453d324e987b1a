/*
 * Reads names and style bits from TrueType and CFF fonts, single or in collections, by walking the
 * big-endian tables directly. There are two paths: the typeface functions fetch small blocks of
 * the file and return one preview name per face, while ReadFontInfo loads the whole file and fills
 * a record for one face in a wanted language. The preview path is a template, so the same code
 * runs over bytes in memory and over an open file. Reads go through bounds checks, and a failed
 * check ends in an empty name or false.
 */
#include "sysinfo/FontInfo.h"

#include "platform/BigEndianBytes.h"
#include "platform/MachineFiles.h"
#include "platform/SfntFaces.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = platform::BigEndianBytes;

constexpr qint64 OffsetTableSize = 12;
constexpr qint64 TableRecordSize = 16;
constexpr qint64 NameRecordSize = 12;
constexpr qint64 NameBufferSize = 512;

// Pairs the bytes high first, so 00 41 becomes "A". The casts to unsigned keep bytes from 0x80 up
// from spreading their sign bit, and an odd last byte is dropped.
QString fromUtf16BE(QByteArrayView s) {
  QString out;
  out.reserve(s.size() / 2);
  for (qsizetype i = 0; i + 1 < s.size(); i += 2)
    out.append(QChar(char16_t((std::uint8_t(s[i]) << 8) | std::uint8_t(s[i + 1]))));
  return out;
}

// Keeps the second byte of each pair, so 00 41 00 72 gives "Ar", and ends at the first pair whose
// second byte is 0.
QString lowBytes(QByteArrayView s) {
  QString out;
  for (qsizetype i = 0; i + 1 < s.size(); i += 2) {
    const char c = s[i + 1];
    if (c == 0) break;
    out.append(QChar(char16_t(uchar(c))));
  }
  return out;
}

QString eightBit(QByteArrayView s) {
  const qsizetype end = s.indexOf('\0');
  return QString::fromLatin1(end < 0 ? s : s.first(end));
}

} // namespace

// Reverses the four bytes: 0x12345678 becomes 0x78563412.
std::uint32_t SwapLong(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

QString FontHostPath(const QString& fileName) {
  if (fileName.startsWith(u'/')) return fileName;
  // Fonts are read as they lie, never through the 32-bit view of the system folder.
  const bool previous = platform::WinPath::setFsRedirection(false);
  const QString host = platform::WinPath::toHost(fileName);
  platform::WinPath::setFsRedirection(previous);
  return host;
}

namespace {

// The same reads over a file, fetched in blocks as they are asked for: a typeface needs the
// table directory and the name table only, not a mapping of the whole file.
class FileBytes {
public:
  FileBytes(int fd, qint64 size) : m_fd(fd), m_size(size) {}
  bool has(qint64 offset, qint64 length) const {
    return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
  }
  std::optional<std::uint16_t> u16(qint64 offset) const {
    const unsigned char* p = at(offset, 2);
    if (!p) return std::nullopt;
    return std::uint16_t((p[0] << 8) | p[1]);
  }
  std::optional<std::uint32_t> u32(qint64 offset) const {
    const unsigned char* p = at(offset, 4);
    if (!p) return std::nullopt;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  }
  QByteArrayView slice(qint64 offset, qint64 length) const {
    const unsigned char* p = at(offset, length);
    return p ? QByteArrayView(reinterpret_cast<const char*>(p), length) : QByteArrayView();
  }

private:
  // A request outside the buffered window loads at least this much from its own offset, cut at the
  // end of the file: in a file of 10000 bytes, 4 bytes at 9000 load 1000. A short read counts as
  // failure and empties the window.
  static constexpr qint64 Block = 4096;
  // Pointer to the bytes, valid until the next call; null when they are not all in the file.
  const unsigned char* at(qint64 offset, qint64 length) const {
    if (!has(offset, length)) return nullptr;
    if (offset < m_at || offset + length > m_at + m_buffer.size()) {
      const qint64 n = std::min(std::max(length, Block), m_size - offset);
      m_buffer.resize(n);
      if (::pread(m_fd, m_buffer.data(), std::size_t(n), off_t(offset)) != n) {
        m_buffer.clear();
        m_at = -1;
        return nullptr;
      }
      m_at = offset;
    }
    return reinterpret_cast<const unsigned char*>(m_buffer.constData()) + (offset - m_at);
  }
  int m_fd;
  qint64 m_size;
  mutable QByteArray m_buffer;
  mutable qint64 m_at = -1;
};

// The face's offset table starts at Face (0 but in a collection).
template <class B> QString typeFaceName(const B& b, qint64 face) {
  // The table directory is walked to the end of the file, as long as whole records remain.
  std::optional<std::uint32_t> nameOffset;
  // The walk starts 12 bytes into the face, but the offset found in a record counts from the start
  // of the file, also for a face inside a collection.
  for (qint64 at = face + OffsetTableSize; b.has(at, TableRecordSize); at += TableRecordSize) {
    if (b.slice(at, 4) == QByteArrayView("name")) {
      nameOffset = b.u32(at + 8);
      break;
    }
  }
  if (!nameOffset) return {};
  const qint64 table = *nameOffset;
  const auto count = b.u16(table + 2);
  const auto storage = b.u16(table + 4);
  if (!count || !storage) return {};

  auto stringOf = [&](qint64 record, bool unicode) -> QString {
    const auto length = b.u16(record + 8);
    const auto offset = b.u16(record + 10);
    if (!length || !offset || *length == 0 || *length > NameBufferSize) return {};
    // Strings lie at table start plus storage offset plus the record's own offset: 1000 + 30 + 12
    // gives 1042.
    const qint64 at = table + *storage + *offset;
    if (!b.has(at, *length)) return {};
    return unicode ? lowBytes(b.slice(at, *length)) : eightBit(b.slice(at, *length));
  };

  const qint64 first = table + 6;
  if (*count == 0 || !b.has(first, NameRecordSize)) return {};
  if (b.u16(first) == 1 && b.u16(first + 6) == 4) return stringOf(first, false);
  // Only the table's own records: what follows them belongs to other tables.
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = first + i * NameRecordSize;
    if (!b.has(rec, NameRecordSize)) return {};
    if (b.u16(rec) == 3 && b.u16(rec + 6) == 4) return stringOf(rec, true);
  }
  return {};
}

template <class B> QStringList typeFaceNames(const B& b) {
  QStringList names;
  // A face without a name still adds an empty entry, so list positions stay equal to face numbers.
  for (const qint64 face : platform::Sfnt::faceOffsets(b)) names << typeFaceName(b, face);
  return names;
}

} // namespace

QStringList ReadTypeFaceNamesData(QByteArrayView data) { return typeFaceNames(Bytes{data}); }
QString ReadTypeFaceNameData(QByteArrayView data) { return ReadTypeFaceNamesData(data).value(0); }

QStringList ReadTypeFaceNames(const QString& fileName) {
  // A machine's font is read without crossing a link that leads out of it; the host's own
  // fonts as they lie.
  const platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(FontHostPath(fileName)));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // FileBytes only borrows the descriptor; fd stays open until the names have been collected.
  return typeFaceNames(FileBytes(fd.get(), st.st_size));
}

QString ReadTypeFaceName(const QString& fileName) { return ReadTypeFaceNames(fileName).value(0); }

bool ReadFontInfoData(QByteArrayView data, std::uint16_t languageId, TFontInfoRec& info, int face) {
  // Cleared first, so nothing of an earlier font remains. After false the record may already hold
  // names, since the style table is read last; use it only after true.
  info = {};
  std::array<int, 8> quality{};
  std::array<QString, 8> texts;
  const Bytes b{data};

  const QList<qint64> faces = platform::Sfnt::faceOffsets(b);
  if (face < 0 || face >= faces.size()) return false;
  const qint64 base = faces[face];
  const auto version = b.u32(base);
  if (!version || !platform::Sfnt::isFaceVersion(*version)) return false;
  const auto tables = b.u16(base + 4);
  if (!tables) return false;
  std::optional<qint64> nameTable, os2Table;
  for (int i = 0; i < *tables; ++i) {
    const qint64 at = base + OffsetTableSize + i * TableRecordSize;
    if (!b.has(at, TableRecordSize)) return false;
    // Tags are compared in lower case, so "OS/2" is found as "os/2". The range check above covers
    // the whole record, which is why the offset can be read without another test.
    const QByteArray tag = b.slice(at, 4).toByteArray().toLower();
    if (tag == "name") nameTable = *b.u32(at + 8);
    else if (tag == "os/2") os2Table = *b.u32(at + 8);
  }

  if (nameTable) {
    const qint64 table = *nameTable;
    const auto format = b.u16(table), count = b.u16(table + 2), storage = b.u16(table + 4);
    if (!format || !count || !storage) return false;
    if (*format != 0) return false;
    for (int i = 0; i < *count; ++i) {
      const qint64 rec = table + 6 + i * NameRecordSize;
      if (!b.has(rec, NameRecordSize)) return false;
      const std::uint16_t platformId = *b.u16(rec), encodingId = *b.u16(rec + 2);
      const std::uint16_t language = *b.u16(rec + 4), nameId = *b.u16(rec + 6);
      const std::uint16_t length = *b.u16(rec + 8), offset = *b.u16(rec + 10);
      const qint64 at = table + *storage + offset;
      // Checked before the id is looked at, so a string outside the data fails the font even when
      // its name would be skipped.
      if (!b.has(at, length)) return false;
      const bool unicode = platformId == 0 || (platformId == 3 && encodingId == 1);
      if (nameId > 7) continue;
      const QString text = unicode ? fromUtf16BE(b.slice(at, length)) : eightBit(b.slice(at, length));
      if (text.isEmpty()) continue;
      // The wanted language scores 3, language 0 scores 2, any other 1. A higher score replaces
      // the stored text, and on a tie a Unicode record replaces what came before it. With 0x0407
      // wanted, a text in 0x0409 gives way to one in 0, and that to one in 0x0407.
      const int q = language == languageId ? 3 : language == 0 ? 2 : 1;
      if (q > quality[nameId] || (q == quality[nameId] && unicode)) {
        quality[nameId] = q;
        texts[nameId] = text;
      }
    }
    QString* fields[8] = {&info.Copyright, &info.FontSysName, &info.FontSubfamily, &info.identifier,
                          &info.Fullfontname, &info.Version, &info.PostscriptName, &info.Trademark};
    for (int id = 0; id < 8; ++id)
      if (quality[id] > 0) *fields[id] = texts[id];
  }

  if (os2Table) {
    // The selection flags sit 62 bytes into the table; bit 0 means italic and bit 5 bold. A table
    // too short to hold them makes the call fail.
    const auto fsSelection = b.u16(*os2Table + 62);
    if (!fsSelection) return false;
    if (*fsSelection & 0x01) info.FontStyles |= std::uint8_t(TFontStyle::fsItalic);
    if (*fsSelection & 0x20) info.FontStyles |= std::uint8_t(TFontStyle::fsBold);
  }
  return true;
}

bool ReadFontInfo(const QString& fileName, std::uint16_t languageId, TFontInfoRec& info, int face) {
  info = {};
  QByteArray bytes;
  if (!platform::MachineFiles::readHostFile(FontHostPath(fileName), platform::MachineFiles::Cap::Cache, &bytes))
    return false;
  return ReadFontInfoData(bytes, languageId, info, face);
}
