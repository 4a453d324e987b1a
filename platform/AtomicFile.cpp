#include "platform/AtomicFile.h"

#include "platform/Machine.h"
#include "platform/MachineFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace platform::AtomicFile {

namespace {

// What a replaced file had that the new one must keep: user.* extended attributes (Wine's DOS
// attributes, streams on an ntfs-3g drive).
void copyUserAttributes(const QByteArray& from, int toFd) {
  const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
  if (size <= 0)
    return;
  QByteArray names(size, '\0');
  const ssize_t got = ::listxattr(from.constData(), names.data(), std::size_t(names.size()));
  if (got <= 0)
    return;
  for (const QByteArray& name : names.left(got).split('\0')) {
    if (!name.startsWith("user."))
      continue;
    const ssize_t length = ::getxattr(from.constData(), name.constData(), nullptr, 0);
    if (length < 0)
      continue;
    QByteArray value(length, '\0');
    const ssize_t read = ::getxattr(from.constData(), name.constData(), value.data(), std::size_t(value.size()));
    if (read >= 0)
      ::fsetxattr(toFd, name.constData(), value.constData(), std::size_t(read), 0);
  }
}

} // namespace

void syncFolderOf(const QString& hostFile) {
  const QByteArray dir = QFile::encodeName(QFileInfo(hostFile).absolutePath());
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool replace(const QString& hostPath, const QByteArray& data, bool durable) {
  if (hostPath.isEmpty())
    return false;
  // A file of the current machine: from the prefix's folder, never through a link that leaves it.
  if (const Machine* machine = Machine::current()) {
    const MachineFiles::Place place = MachineFiles::placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) {
      if (MachineFiles::replaceContent(place.root, place.relative, data, durable))
        return true;
      if (errno == EXDEV)
        qWarning().noquote() << "refused" << hostPath + QStringLiteral(":") << MachineFiles::errorText(errno);
      return false;
    }
  }
  QString target = hostPath;
  const QFileInfo info(hostPath);
  if (info.isSymLink()) {
    const QString resolved = info.canonicalFilePath();
    if (!resolved.isEmpty())
      target = resolved;
  }
  const QByteArray native = QFile::encodeName(target);
  struct stat old {};
  const bool existed = ::stat(native.constData(), &old) == 0;
  // Root passes every mode check of the host; the read-only attribute holds for everyone.
  if (existed && (S_ISDIR(old.st_mode) || !(old.st_mode & S_IWUSR))) {
    errno = EACCES;
    return false;
  }
  QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
  temp.setAutoRemove(true);
  if (!temp.open() || temp.write(data) != data.size() || !temp.flush())
    return false;
  const int fd = temp.handle();
  if (existed) {
    // Owner first: a change of owner clears set-id bits that the mode then puts back. Only
    // root may give the file back to another owner; anyone else keeps a file of their own.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
    copyUserAttributes(native, fd);
  } else {
    ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  }
  if (durable && ::fsync(fd) != 0)
    return false;
  temp.close();
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp.fileName()).toStdString()),
                          std::filesystem::path(native.toStdString()), error);
  if (error)
    return false;
  temp.setAutoRemove(false);
  if (durable)
    syncFolderOf(target);
  return true;
}

namespace {

// Folders this thread holds: flock() locks of two descriptors conflict even within one
// process, so a nested lock would wait for itself.
thread_local QSet<QString> t_held;

} // namespace

FolderLock::FolderLock(const QString& hostFolder)
    : m_key(QDir::cleanPath(QFileInfo(hostFolder).absoluteFilePath())) {
  if (hostFolder.isEmpty())
    return;
  if (t_held.contains(m_key)) {
    m_nested = true;
    return;
  }
  const QByteArray path = QFile::encodeName(m_key);
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  t_held.insert(m_key);
}

FolderLock::~FolderLock() {
  if (m_fd < 0)
    return;
  t_held.remove(m_key);
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
}

} // namespace platform::AtomicFile
