#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform::AtomicFile {

bool replace(const QString& hostPath, const QByteArray& data, bool durable) {
  if (hostPath.isEmpty())
    return false;
  if (durable) {
    QSaveFile out(hostPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
      return false;
    return out.commit();
  }
  QTemporaryFile temp(hostPath + QStringLiteral(".XXXXXX"));
  temp.setAutoRemove(true);
  if (!temp.open() || temp.write(data) != data.size() || !temp.flush())
    return false;
  // Keep the mode an existing file had (QTemporaryFile creates 0600).
  if (QFileInfo::exists(hostPath))
    temp.setPermissions(QFile::permissions(hostPath));
  else
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                        QFile::ReadOther);
  temp.close();
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp.fileName()).toStdString()),
                          std::filesystem::path(QFile::encodeName(hostPath).toStdString()), error);
  if (error)
    return false;
  temp.setAutoRemove(false);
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
