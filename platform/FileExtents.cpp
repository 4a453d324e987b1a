/*
 * Asks the kernel for a file's extents in batches and gathers them into one list, from which the
 * fragments are then counted. The path overload only opens the file, hands its descriptor to the
 * other one and closes it.
 */
#include "platform/FileExtents.h"

#include "platform/MachineFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace platform::FileExtents {

bool read(int fd, QList<Extent>* extents, int* error) {
  extents->clear();
  constexpr unsigned kBatch = 256;
  std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
  std::uint64_t start = 0;
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // Unwritten data is flushed first, so that delayed allocations have a physical place to
    // report.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kBatch;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      // Extents of earlier batches stay in the list on failure.
      if (error)
        *error = errno;
      return false;
    }
    if (map->fm_mapped_extents == 0)
      return true;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      extents->append({e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
      // The next batch starts where this extent ends.
      start = e.fe_logical + e.fe_length;
      if (e.fe_flags & FIEMAP_EXTENT_LAST)
        last = true;
    }
    if (last || map->fm_mapped_extents < kBatch)
      return true;
  }
}

// When the file cannot be opened, the list is left as it was, not cleared.
bool read(const QString& hostPath, QList<Extent>* extents, int* error) {
  const int fd = MachineFiles::openForRead(hostPath);
  if (fd < 0) {
    if (error)
      *error = errno;
    return false;
  }
  const bool ok = read(fd, extents, error);
  ::close(fd);
  return ok;
}

int fragments(const QList<Extent>& extents) {
  // A hole keeps a file in one piece when the data after it lies where it would without one.
  int count = 0;
  Extent last;
  for (const Extent& e : extents) {
    const std::uint64_t dense = last.physical + last.length;
    // After logical 0, physical 1000, length 100, an extent at logical 300 adds no fragment at
    // physical 1300 (here) or 1100 (dense).
    const std::uint64_t withHole = last.physical + e.logical - last.logical;
    if (e.logical != 0 && e.physical != withHole && e.physical != dense)
      ++count;
    else if (count == 0)
      count = 1;
    last = e;
  }
  return count;
}

} // namespace platform::FileExtents
