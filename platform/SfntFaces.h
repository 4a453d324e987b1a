#pragma once
// Where the faces of an sfnt font file lie: TrueType and CFF outlines share one table directory
// layout, and a collection ("ttcf") lists several faces' directories in one file. Every read goes
// through the byte source's bounds checks (BigEndianBytes or a reader with the same calls).
#include <QList>
#include <cstdint>
#include <optional>

namespace platform::Sfnt {

constexpr std::uint32_t TrueTypeOutlines = 0x00010000u;
constexpr std::uint32_t CffOutlines = 0x4F54544Fu;    // "OTTO"
constexpr std::uint32_t AppleTrueType = 0x74727565u;  // "true", older Apple fonts
constexpr std::uint32_t Collection = 0x74746366u;     // "ttcf"
// Far more faces than any real collection holds: a damaged count is not walked.
constexpr std::uint32_t MaxFaces = 1024;

constexpr std::uint32_t tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint8_t(t[3]);
}

constexpr bool isFaceVersion(std::uint32_t version) {
  return version == TrueTypeOutlines || version == CffOutlines || version == AppleTrueType;
}

// Where each face's offset table starts: 0 for a file that is no collection (its version is for
// the caller to judge), else the collection's offsets in order, up to the first that cannot be
// read. Empty for an empty file and for a collection claiming more than MaxFaces.
template <class Bytes> QList<qint64> faceOffsets(const Bytes& b) {
  const std::optional<std::uint32_t> first = b.u32(0);
  if (!first) return {};
  if (*first != Collection) return {0};
  const std::optional<std::uint32_t> count = b.u32(8);
  if (!count || *count > MaxFaces) return {};
  QList<qint64> offsets;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint32_t> offset = b.u32(12 + qint64(i) * 4);
    if (!offset) break;
    offsets << qint64(*offset);
  }
  return offsets;
}

} // namespace platform::Sfnt
