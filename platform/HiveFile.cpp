// Reading a hive file: the only way one is read.
#include "platform/HiveFile.h"

#include "platform/FileStamp.h"
#include "platform/LargePages.h"
#include "platform/MachineFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool HiveFile::load(const QString& path, HiveData* out, QString* error) {
  QByteArray text;
  FileStamp stamp;
  if (readFile(path, &text, &stamp, error) != Read::Done) return false;
  return parse(text, path, out, error);
}


HiveFile::Read HiveFile::readFile(const QString& path, QByteArray* text, FileStamp* stamp, QString* error) {
  auto refuse = [&](Read how, const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return how;
  };
  // From the hive's own folder: a link is followed only while it stays in that folder.
  int fd = MachineFiles::openInOwnFolder(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    // A link to nothing is no missing hive: the hive it names is not there to be made anew.
    const int entry = MachineFiles::openInOwnFolder(path, O_PATH | O_NOFOLLOW);
    if (entry >= 0) {
      ::close(entry);
      errno = ELOOP;
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0 && (errno == EXDEV || errno == ELOOP))
    return refuse(Read::LinkOut, QStringLiteral("a link that leads out of its folder; not read as a hive"));
  if (fd < 0) {
    const int err = errno;
    return refuse(err == ENOENT ? Read::Missing : Read::Refused,
                  QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return refuse(Read::Refused, QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  if (!S_ISREG(st.st_mode)) return refuse(Read::Refused, QStringLiteral("not a regular file; not read as a hive"));
  const QString tooLarge = QStringLiteral("larger than %1 MiB; not read as a hive").arg(kMaxFileSize >> 20);
  if (st.st_size > kMaxFileSize) return refuse(Read::Refused, tooLarge);
  // Room past the size for the read that finds the end: growing a large text copies it.
  QByteArray bytes = LargePages::bytes(qsizetype(std::min<qint64>(st.st_size + 65536, kMaxFileSize + 1)));
  qsizetype got = 0;
  for (;;) {
    // Read on to its end, also when the file grew since, within the limit.
    if (got == bytes.size()) {
      if (got > kMaxFileSize) return refuse(Read::Refused, tooLarge);
      bytes.resize(got + qsizetype(std::min<qint64>(65536, kMaxFileSize + 1 - got)));
    }
    const ssize_t n = ::pread(fd, bytes.data() + got, std::size_t(bytes.size() - got), off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return refuse(Read::Refused, QStringLiteral("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  *text = std::move(bytes);
  *stamp = stampOf(st);
  return Read::Done;
}

} // namespace platform
