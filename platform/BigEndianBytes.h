#pragma once
// Bounds-checked big-endian reads over bytes of a file format (font tables and the like), and
// a file's bytes mapped for such reading.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>

#include "platform/MachineFiles.h"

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

// A file mapped for reading, read into memory where it cannot be mapped; an empty view when it
// cannot be opened, is empty or is no regular file. A path below the current machine's prefix is
// opened from the prefix's folder, never through a link that leaves it.
class MappedFile {
public:
  explicit MappedFile(const QString& hostPath) {
    MachineFiles::Fd fd(MachineFiles::openForRead(hostPath));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    m_open = true;
    if (st.st_size <= 0) return;
    void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p != MAP_FAILED) {
      m_map = p;
      m_mapSize = std::size_t(st.st_size);
      m_view = QByteArrayView(static_cast<const char*>(p), qsizetype(st.st_size));
    } else if (MachineFiles::readOpenFile(fd.get(), st.st_size, &m_copy)) {
      m_view = m_copy;
    }
  }
  ~MappedFile() {
    if (m_map) ::munmap(m_map, m_mapSize);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool isOpen() const { return m_open; }
  QByteArrayView view() const { return m_view; }

private:
  bool m_open = false;
  void* m_map = nullptr;
  std::size_t m_mapSize = 0;
  QByteArray m_copy;
  QByteArrayView m_view;
};

} // namespace platform
