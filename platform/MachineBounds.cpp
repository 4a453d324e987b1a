#include "platform/MachineBounds.h"

#include "platform/Machine.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform::MachineBounds {

namespace {

bool within(const QString& path, const QString& folder) {
  if (folder == u"/")
    return path.startsWith(u'/');
  return path == folder || path.startsWith(folder + u'/');
}

bool isLinkOnHost(const QString& hostPath) {
  struct stat st;
  return ::lstat(QFile::encodeName(hostPath).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDriveRoot(const QString& windowsPath) {
  const QString p = WinPath::normalize(windowsPath);
  return p.size() <= 3 && WinPath::isAbsolute(p);
}

} // namespace

QString realHostPath(const QString& hostPath) {
  if (hostPath.isEmpty())
    return {};
  QString path = QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
  QString tail;
  // The deepest part that resolves; what is missing below it keeps its spelling.
  for (;;) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
      return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + tail);
    const int slash = int(path.lastIndexOf(u'/'));
    if (slash < 0 || path == u"/")
      return QDir::cleanPath(hostPath);
    const QString name = path.mid(slash + 1);
    tail = tail.isEmpty() ? name : name + u'/' + tail;
    path = slash == 0 ? QStringLiteral("/") : path.left(slash);
  }
}

Bounds::Bounds() {
  if (!Machine::current())
    return;
  const QString home = realHostPath(QDir::homePath());
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const QString target = WinPath::toHost(QString(QChar(letter)) + u":\\");
    if (target.isEmpty() || !QFileInfo(target).isDir())
      continue;
    const QString real = realHostPath(target);
    // The host root, the home and the folders above it are not the machine: deleting through
    // them reaches the user's own files.
    if (real.isEmpty() || real == u"/" || (!home.isEmpty() && within(home, real)))
      continue;
    if (!m_drives.contains(real))
      m_drives << real;
  }
}

bool Bounds::inside(const QString& realHostPath) const {
  if (realHostPath.isEmpty())
    return false;
  for (const QString& drive : m_drives)
    if (within(realHostPath, drive))
      return true;
  return false;
}

Reach Bounds::reach(const QString& windowsPath) const {
  Reach r;
  r.windowsPath = windowsPath;
  const QString mapped = WinPath::toHost(windowsPath);
  if (mapped.isEmpty())
    return r;
  r.link = !isDriveRoot(windowsPath) && isLinkOnHost(mapped);
  r.hostPath = realHostPath(mapped);
  r.throughLink = r.hostPath != QDir::cleanPath(mapped);
  r.inside = inside(r.hostPath);
  return r;
}

Reach reach(const QString& windowsPath) { return Bounds().reach(windowsPath); }

} // namespace platform::MachineBounds
