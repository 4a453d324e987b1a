// Font files (single faces with TrueType or CFF outlines, and collections): the fonts page reads
// a file in blocks as it reads its bytes whole, names and details alike, and the new machine's
// Fonts key never names more faces than the file lists.
#include "platform/BigEndianBytes.h"
#include "platform/HostFonts.h"
#include "platform/SfntFaces.h"
#include "platform/fuzz/FuzzDriver.h"
#include "sysinfo/FontInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// High byte first, so 0x409 becomes 04 09. Bits above the low sixteen are dropped, which be32
// relies on when it passes its lower half.
QByteArray be16(quint32 v) { return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF); }
QByteArray be32(quint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A face with the tables Wine needs, starting at Base in its file.
QByteArray face(quint32 version, const QString& family, const QString& full, quint32 base) {
  QByteArray records, strings;
  // Appends one 12-byte name record and its text. The record's last field is the text's offset
  // within the strings, so it must be taken before the text is appended.
  auto name = [&](quint32 platform, quint32 id, const QByteArray& text) {
    records += be16(platform) + be16(platform == 3 ? 1 : 0) + be16(platform == 3 ? 0x409 : 0) + be16(id) +
               be16(quint32(text.size())) + be16(quint32(strings.size()));
    strings += text;
  };
  auto utf16 = [](const QString& s) {
    QByteArray out;
    for (const QChar c : s) out += be16(c.unicode());
    return out;
  };
  name(1, 4, full.toLatin1());
  name(3, 1, utf16(family));
  name(3, 2, utf16(QStringLiteral("Bold")));
  name(3, 4, utf16(full));
  // A 6-byte header precedes the records, so the strings start at 6 plus the records' size: four
  // records take 48 bytes, giving count 4 and string offset 54.
  const QByteArray nameTable = be16(0) + be16(quint32(records.size() / 12)) + be16(6 + quint32(records.size())) + records + strings;
  // The pieces add up to 86 bytes (2 + 60 + 2 + 14 + 4 + 4). Changing a filler's length moves
  // every field after it.
  const QByteArray os2 = be16(1) + QByteArray(60, '\0') + be16(0x20) + QByteArray(14, '\0') + be32(0x00020000) + be32(0);
  const QList<QPair<QByteArray, QByteArray>> tables = {
      {"OS/2", os2}, {"head", QByteArray(54, '\0')}, {"hhea", QByteArray(36, '\0')}, {"name", nameTable}};
  // The search fields 64, 2 and 0 are right for exactly four tables (4 * 16, log2 of 4, nothing
  // left over). Adding a table means changing them too.
  QByteArray directory = be32(version) + be16(quint32(tables.size())) + be16(64) + be16(2) + be16(0);
  QByteArray data;
  // Table offsets count from the start of the file, not of the face, hence base. With four tables
  // the data begins at base + 76.
  const quint32 dataAt = base + 12 + 16 * quint32(tables.size());
  // Directory entries have to be in ascending tag order, which the list above already is. Each
  // offset is taken before its bytes are appended, and tables follow one another without padding.
  for (const auto& [tag, bytes] : tables) {
    directory += tag + be32(0) + be32(dataAt + quint32(data.size())) + be32(quint32(bytes.size()));
    data += bytes;
  }
  return directory + data;
}

QByteArray collection(const QList<QPair<quint32, QString>>& faces) {
  // For two faces the header is 12 + 8 = 20 bytes, so the first face sits at offset 20. The offset
  // listed for a face and the base handed to face() must be the same number, both taken before
  // body grows.
  const quint32 header = 12 + 4 * quint32(faces.size());
  QByteArray offsets, body;
  for (const auto& [version, full] : faces) {
    offsets += be32(header + quint32(body.size()));
    body += face(version, full.section(u' ', 0, 0), full, header + quint32(body.size()));
  }
  return QByteArray("ttcf") + be32(0x00010000) + be32(quint32(faces.size())) + offsets + body;
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds() {
  return {
      face(platform::Sfnt::TrueTypeOutlines, QStringLiteral("Serif"), QStringLiteral("Serif Bold"), 0),
      face(platform::Sfnt::CffOutlines, QStringLiteral("Sans"), QStringLiteral("Sans Bold"), 0),
      collection({{platform::Sfnt::TrueTypeOutlines, QStringLiteral("Mono Bold")},
                  {platform::Sfnt::CffOutlines, QStringLiteral("Mono Bold Italic")}}),
  };
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder serves every input of the run, and its single file is truncated and rewritten each
  // time.
  static const auto dir = std::make_unique<QTemporaryDir>();
  const QString file = dir->filePath(QStringLiteral("font.otf"));
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  {
    // The block closes the file, and so flushes it, before the readers below open it by path.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
      fuzz::fail("the input could not be written");
  }
  const QStringList names = ReadTypeFaceNamesData(input);
  if (ReadTypeFaceNames(file) != names) fuzz::fail("the file read in blocks names other faces", names.join(u'|').toUtf8());
  // Runs one index past each end of the list: with two names it asks for -1, 0, 1 and 2, and both
  // -1 and 2 must be refused.
  for (int i = -1; i <= int(names.size()); ++i) {
    TFontInfoRec whole, fromFile;
    // The strings are compared even when both reads fail, so a refused read must also leave the
    // same contents in both records.
    const bool read = ReadFontInfoData(input, 0x409, whole, i);
    if (ReadFontInfo(file, 0x409, fromFile, i) != read || whole.Fullfontname != fromFile.Fullfontname ||
        whole.FontSysName != fromFile.FontSysName || whole.FontStyles != fromFile.FontStyles)
      fuzz::fail("the file's details differ from its bytes'");
    if (read && (i < 0 || i >= names.size())) fuzz::fail("details of a face the file does not list");
  }
  // Only an upper bound: registering fewer faces than the file has offsets for is accepted.
  if (platform::HostFonts::faceNames(input).size() > platform::Sfnt::faceOffsets(platform::BigEndianBytes{input}).size())
    fuzz::fail("more registered faces than the file lists");
  return 0;
}
