#pragma once
// Bounds-checked big-endian reads over bytes of a file format (font tables and the like), and
// a file's bytes mapped for such reading.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <cstdint>
#include <optional>

namespace platform {

struct BigEndianBytes {
  QByteArrayView d;
  bool has(qint64 offset, qint64 length) const {
    return offset >= 0 && length >= 0 && offset <= d.size() && length <= d.size() - offset;
  }
  std::optional<std::uint16_t> u16(qint64 offset) const {
    if (!has(offset, 2)) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + offset;
    return std::uint16_t((p[0] << 8) | p[1]);
  }
  std::optional<std::uint32_t> u32(qint64 offset) const {
    if (!has(offset, 4)) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  }
  QByteArrayView slice(qint64 offset, qint64 length) const { return d.sliced(offset, length); }
};

// A host file mapped for reading, read into memory where it cannot be mapped; an empty view
// when it cannot be opened or is empty.
class MappedFile {
public:
  explicit MappedFile(const QString& hostPath) : m_file(hostPath) {
    if (!m_file.open(QIODevice::ReadOnly)) return;
    const qint64 size = m_file.size();
    if (size <= 0) return;
    if (uchar* p = m_file.map(0, size)) {
      m_view = QByteArrayView(reinterpret_cast<const char*>(p), size);
    } else {
      m_copy = m_file.readAll();
      m_view = m_copy;
    }
  }
  bool isOpen() const { return m_file.isOpen(); }
  QByteArrayView view() const { return m_view; }

private:
  QFile m_file;
  QByteArray m_copy;
  QByteArrayView m_view;
};

} // namespace platform
