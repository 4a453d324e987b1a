#pragma once
// Where a file's data lies on its file system (FIEMAP), and how many fragments that makes,
// counted as filefrag counts them: a new fragment wherever an extent does not start on the
// block right after the previous one.
#include <QList>
#include <QString>
#include <cstdint>

namespace platform::FileExtents {

struct Extent {
  std::uint64_t logical = 0;   // bytes
  std::uint64_t physical = 0;  // bytes
  std::uint64_t length = 0;    // bytes
  std::uint32_t flags = 0;     // FIEMAP_EXTENT_*
};

// False with errno-style *Error when the file system cannot tell (no FIEMAP).
bool read(int fd, QList<Extent>* extents, int* error = nullptr);
bool read(const QString& hostPath, QList<Extent>* extents, int* error = nullptr);

int fragments(const QList<Extent>& extents);

} // namespace platform::FileExtents
