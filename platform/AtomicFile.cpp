#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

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

} // namespace platform::AtomicFile
