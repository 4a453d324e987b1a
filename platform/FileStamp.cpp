#include "platform/FileStamp.h"

#include <QFile>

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

FileStamp stampOf(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return stampOf(st);
}

bool readRegularFile(const QString& path, bool noFollow, qint64 limit, QByteArray* bytes, FileStamp* stamp) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  const bool ok = readRegularFd(fd, limit, bytes, stamp);
  ::close(fd);
  return ok;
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
