#include "platform/host/HostRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <atomic>

namespace platform::HostRoot {
namespace {
QMutex g_lock;
QString g_root = QStringLiteral("/");
std::atomic<int> g_generation{0};
} // namespace

QString root() {
  QMutexLocker lock(&g_lock);
  return g_root;
}

void setRoot(const QString& folder) {
  QMutexLocker lock(&g_lock);
  g_root = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
  ++g_generation;
}

bool isRealHost() { return root() == u"/"; }
int generation() { return g_generation.load(); }

QString path(const QString& absolute) {
  const QString r = root();
  if (r == u"/")
    return absolute;
  return r + absolute;
}

QByteArray readFile(const QString& absolute, qint64 maxBytes) {
  QFile file(path(absolute));
  // Unbuffered: sysfs attributes must be read in one go from offset 0.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return {};
  QByteArray out;
  // A plain file says its size: read into one block instead of growing it (sysfs and proc
  // files say 4096 or 0).
  if (const qint64 size = file.size(); size > 0)
    out.reserve(qsizetype(qMin(maxBytes, size)));
  char buffer[16384];
  while (out.size() < maxBytes) {
    const qint64 n = file.read(buffer, qMin<qint64>(sizeof buffer, maxBytes - out.size()));
    if (n <= 0)
      break;
    out.append(buffer, n);
  }
  return out;
}

QString readText(const QString& absolute) {
  return QString::fromUtf8(readFile(absolute, 65536)).trimmed();
}

qint64 readNumber(const QString& absolute, qint64 fallback) {
  const QString text = readText(absolute);
  if (text.isEmpty())
    return fallback;
  bool ok = false;
  const qint64 value = text.startsWith(u"0x") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
  return ok ? value : fallback;
}

QStringList list(const QString& absolute) {
  return QDir(path(absolute)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                         QDir::Name);
}

bool exists(const QString& absolute) {
  const QFileInfo info(path(absolute));
  return info.exists() || info.isSymLink();
}

QString linkName(const QString& absolute) {
  const QFileInfo info(path(absolute));
  if (!info.isSymLink())
    return {};
  return QFileInfo(info.symLinkTarget()).fileName();
}

QString resolve(const QString& absolute) {
  QString target = QFileInfo(path(absolute)).canonicalFilePath();
  if (target.isEmpty())
    return {};
  const QString r = QFileInfo(root()).canonicalFilePath();
  if (r != u"/" && !r.isEmpty()) {
    if (!target.startsWith(r + u'/'))
      return {};
    target = target.mid(r.size());
  }
  return target;
}

} // namespace platform::HostRoot
