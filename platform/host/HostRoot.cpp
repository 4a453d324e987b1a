/*
 * Maps absolute host paths below a replaceable root folder and reads them through HostFiles. The
 * readers build on each other: readNumber parses what readText trims, and readText decodes what
 * readFile returns, so a failed open ends as an empty result or the caller's fallback. The root is
 * guarded by a mutex, and a counter tells caches elsewhere when it has changed.
 */
#include "platform/host/HostRoot.h"

#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <QDir>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // cleanPath removes a trailing slash, which path() relies on when it puts the root directly
  // before an absolute path.
  g_root = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
  // Moves on every call, even when the folder is the same, so setting the root again also makes
  // caches reload.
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
  // Read straight from the descriptor: sysfs attributes must be read in one go from offset 0.
  const MachineFiles::Fd file(HostFiles::open(path(absolute), O_RDONLY));
  if (!file.valid())
    return {};
  QByteArray out;
  // A plain file says its size: read into one block instead of growing it (sysfs and proc
  // files say 4096 or 0).
  struct stat st;
  if (::fstat(file.get(), &st) == 0 && st.st_size > 0)
    out.reserve(qsizetype(qMin<qint64>(maxBytes, st.st_size)));
  char buffer[16384];
  // The size above is only a hint for the allocation; the loop reads until end of file, an error
  // or maxBytes. An error after some data returns what was read so far.
  while (out.size() < maxBytes) {
    const ssize_t n = ::read(file.get(), buffer, std::size_t(qMin<qint64>(sizeof buffer, maxBytes - out.size())));
    if (n < 0 && errno == EINTR)
      continue;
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
  // The base is explicit, so a leading zero does not mean octal: "010" is 10, while "0x10" is 16.
  const qint64 value = text.startsWith(u"0x") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
  return ok ? value : fallback;
}

QStringList list(const QString& absolute) {
  QStringList names = HostFiles::list(path(absolute));
  names.sort();
  return names;
}

bool exists(const QString& absolute) {
  return HostFiles::exists(path(absolute));  // a link counts, wherever it leads
}

QString linkName(const QString& absolute) {
  const QString target = HostFiles::linkTarget(path(absolute));
  return target.isEmpty() ? QString() : HostFiles::fileNameOf(QDir::cleanPath(target));
}

QString resolve(const QString& absolute) {
  QString target = HostFiles::realPath(path(absolute));
  if (target.isEmpty())
    return {};
  // The root is resolved as well, because the target has had its links followed and would not
  // match a root that is itself reached through a link.
  const QString r = HostFiles::realPath(root());
  if (r != u"/" && !r.isEmpty()) {
    // The added slash keeps a sibling such as "/tmp/host2" from counting as below "/tmp/host". A
    // target outside the root gives an empty result.
    if (!target.startsWith(r + u'/'))
      return {};
    target = target.mid(r.size());
  }
  return target;
}

} // namespace platform::HostRoot
