#include "platform/AltStreams.h"

#include "platform/VolumeDevice.h"
#include "platform/WinPath.h"
#include "platform/WinFile.h"
#include "platform/WinTypes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/xattr.h>

namespace platform::AltStreams {

bool split(const QString& windowsPath, QString* file, QString* stream) {
  const qsizetype slash = windowsPath.lastIndexOf(u'\\');
  qsizetype colon = windowsPath.indexOf(u':', slash + 1);
  if (slash < 0 && colon == 1)
    colon = windowsPath.indexOf(u':', 2);
  if (colon < 0 || colon <= slash + 1 || colon + 1 >= windowsPath.size())
    return false;
  QString name = windowsPath.mid(colon + 1);
  if (name.endsWith(QStringLiteral(":$DATA"), Qt::CaseInsensitive))
    name.chop(6);
  if (name.isEmpty() || name.contains(u':') || name.contains(u'\\') || name.contains(u'/'))
    return false;
  *file = windowsPath.left(colon);
  *stream = name;
  return true;
}

bool keepsStreamsAsAttributes(const QString& hostFile) {
  VolumeDevice::MountFacts facts;
  if (!VolumeDevice::mountOf(hostFile, &facts))
    return false;
  const QString type = facts.type.toLower();
  return type == u"fuseblk" || type.contains(QStringLiteral("ntfs"));
}

QString siblingHostPath(const QString& hostFile, const QString& stream) { return hostFile + u':' + stream; }

bool writeStream(const QString& windowsFile, const QString& stream, const QByteArray& data) {
  const QString host = WinPath::toHost(windowsFile);
  if (host.isEmpty() || stream.isEmpty() || stream.contains(u'/') || stream.contains(QChar(0))) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!QFileInfo::exists(host)) {
    QFile f(host);
    if (!f.open(QIODevice::WriteOnly)) {
      win::SetLastError(win::ERROR_ACCESS_DENIED);
      return false;
    }
  }
  if (keepsStreamsAsAttributes(host)) {
    const QByteArray name = "user." + stream.toUtf8();
    if (::setxattr(QFile::encodeName(host).constData(), name.constData(), data.constData(), std::size_t(data.size()), 0) == 0)
      return true;
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  QFile f(siblingHostPath(host, stream));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

bool deleteStream(const QString& windowsFile, const QString& stream) {
  const QString host = WinPath::toHost(windowsFile);
  if (host.isEmpty() || stream.isEmpty() || stream.contains(u'/')) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  bool removed = false;
  const QString sibling = siblingHostPath(host, stream);
  // Only a sibling file, never the file itself (a stream name is never empty here).
  if (QFileInfo(sibling).isFile() && QFile::remove(sibling))
    removed = true;
  const QByteArray name = "user." + stream.toUtf8();
  if (name != "user.DOSATTRIB" && ::removexattr(QFile::encodeName(host).constData(), name.constData()) == 0)
    removed = true;
  if (!removed)
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
  return removed;
}

} // namespace platform::AltStreams
