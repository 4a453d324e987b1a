#include "platform/WriteThroughFile.h"

#include "platform/HostChange.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/Trash.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform::WriteThrough {

File::~File() { close(); }

static int openFlags(bool unbuffered) {
  return unbuffered ? (O_DIRECT | O_DSYNC) : 0;
}

namespace {

// Where a file is opened for writing: as every change is (HostChange: below the prefix from its
// folder, or beneath a person's pick for a change), or below an item of the machine's own Recycle
// Bin; never as a path names it. Refused: -1, errno EACCES or EXDEV, last error ERROR_NOT_PICKED.
int openToWrite(const QString& hostPath, int flags, mode_t mode = 0) {
  MachineBounds::Beneath trash;
  if (!Trash::beneathTrash(hostPath, &trash))
    return HostChange::open(hostPath, flags, mode);
  const int fd = MachineFiles::openBeneath(trash.root, trash.relative, flags, mode);
  if (fd < 0 && errno == EXDEV) {
    NotPicked::refuse(hostPath);
    errno = EXDEV;
  }
  return fd;
}

} // namespace

bool File::open(const QString& hostPath, bool unbuffered, bool noFollow) {
  close();
  const int base = O_WRONLY | (noFollow ? O_NOFOLLOW : 0);
  m_fd = openToWrite(hostPath, base | openFlags(unbuffered));
  m_direct = unbuffered && m_fd >= 0;
  if (m_fd < 0 && unbuffered && errno == EINVAL)  // file system without direct I/O
    m_fd = openToWrite(hostPath, base);
  m_errno = m_fd < 0 ? errno : 0;
  return m_fd >= 0;
}

bool File::create(const QString& hostPath, bool unbuffered) {
  close();
  const int base = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  m_fd = openToWrite(hostPath, base | openFlags(unbuffered), 0644);
  m_direct = unbuffered && m_fd >= 0;
  if (m_fd < 0 && unbuffered && errno == EINVAL)
    m_fd = openToWrite(hostPath, base, 0644);
  m_errno = m_fd < 0 ? errno : 0;
  return m_fd >= 0;
}

bool File::dropDirect() {
  const int flags = fcntl(m_fd, F_GETFL);
  if (flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) < 0)
    return false;
  m_direct = false;
  return true;
}

qint64 File::writeAt(qint64 offset, const char* data, qint64 length) {
  if (m_fd < 0)
    return 0;
  qint64 done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(m_fd, data + done, size_t(length - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EINVAL && m_direct && dropDirect())  // alignment the device does not take
        continue;
      m_errno = errno;
      break;
    }
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

bool File::flush() {
  if (m_fd < 0)
    return false;
  if (::fdatasync(m_fd) != 0) {
    m_errno = errno;
    return false;
  }
  return true;
}

bool File::close() {
  if (m_fd < 0)
    return true;
  bool ok = true;
  if (!m_direct && ::fdatasync(m_fd) != 0) {
    m_errno = errno;
    ok = false;
  }
  if (::close(m_fd) != 0 && ok) {
    m_errno = errno;
    ok = false;
  }
  m_fd = -1;
  m_direct = false;
  return ok;
}

char* alignedBuffer(std::size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, 4096, size) != 0)
    return nullptr;
  return static_cast<char*>(p);
}

void freeAligned(char* buffer) { std::free(buffer); }

} // namespace platform::WriteThrough
