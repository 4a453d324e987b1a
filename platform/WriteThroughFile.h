#pragma once
// Writes that reach the disk before they return: the file opened with O_DIRECT|O_DSYNC where
// the file system takes it, else buffered and flushed with fdatasync at every flush() and
// before close. Buffers for direct writes must be aligned (alignedBuffer) and whole blocks
// written at block offsets; a write the kernel refuses for alignment is retried buffered.
#include <QString>
#include <cstddef>

namespace platform::WriteThrough {

class File {
public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Files are opened only where the layer may change them: below the prefix, never through a
  // link that leaves it; beneath a person's pick for a change; below an item of the machine's
  // Recycle Bin. Any other path is refused: false, error() EACCES (EXDEV for a link that
  // leads out) and the last error platform::ERROR_NOT_PICKED.
  //
  // Opens an existing file for writing (not created, not truncated). A final link is not
  // followed when NoFollow is set. Unbuffered asks for direct write-through.
  bool open(const QString& hostPath, bool unbuffered, bool noFollow = false);
  // Creates a new file (replacing one that exists, never through a link).
  bool create(const QString& hostPath, bool unbuffered);
  // Writes all bytes at the offset; the number written (short when the disk is full).
  qint64 writeAt(qint64 offset, const char* data, qint64 length);
  bool flush();
  bool close();
  bool isOpen() const { return m_fd >= 0; }
  bool direct() const { return m_direct; }
  int error() const { return m_errno; }

private:
  bool dropDirect();
  int m_fd = -1;
  bool m_direct = false;
  int m_errno = 0;
};

// Memory aligned for direct I/O (4096 bytes), freed with freeAligned.
char* alignedBuffer(std::size_t size);
void freeAligned(char* buffer);

} // namespace platform::WriteThrough
