#include "platform/FileStamp.h"

#include "platform/MachineFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileStamp stampOf(const struct stat& st) {
  FileStamp f;
  f.exists = true;
  f.size = st.st_size;
  f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  return f;
}

// A file of the machine is looked at from the prefix's folder, never through a link that leaves it.
FileStamp stampOf(const QString& path) {
  MachineFiles::Fd fd(MachineFiles::openHost(path, O_PATH));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return {};
  return stampOf(st);
}

bool readRegularFile(const QString& path, bool noFollow, qint64 limit, QByteArray* bytes, FileStamp* stamp) {
  MachineFiles::Fd fd(MachineFiles::openHost(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0)));
  return fd.valid() && readRegularFd(fd.get(), limit, bytes, stamp);
}

bool readRegularFd(int fd, qint64 limit, QByteArray* bytes, FileStamp* stamp) {
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
  if (ok) {
    if (stamp) *stamp = stampOf(st);
    QByteArray read(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
      // A file that grew since is read on to its end, within the limit.
      if (got == read.size()) read.resize(got + qsizetype(qMin<qint64>(65536, limit - got + 1)));
      const ssize_t n = ::pread(fd, read.data() + got, std::size_t(read.size() - got), off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += n;
      if (got > limit) {
        ok = false;
        break;
      }
    }
    read.truncate(got);
    *bytes = std::move(read);
  }
  return ok;
}

} // namespace platform
