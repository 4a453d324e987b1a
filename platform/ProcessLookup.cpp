/*
 * Answers whether a program runs by comparing bare file names: those of the fake list when one is
 * set, otherwise the first argument in the cmdline of each numeric folder under /proc. The fake
 * list is shared state and is touched only under the mutex.
 */
#include "platform/ProcessLookup.h"

#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <QMutex>
#include <fcntl.h>
#include <unistd.h>

namespace platform::ProcessLookup {

namespace {

QMutex g_mutex;
std::optional<QStringList> g_fake;

QString baseName(QString path) {
  // With one slash style left, C:\App\Tool.exe and /opt/Tool.exe both give Tool.exe.
  path.replace(u'\\', u'/');
  return path.mid(path.lastIndexOf(u'/') + 1);
}

bool sameExe(const QString& candidate, const QString& exeName) {
  if (candidate.compare(exeName, Qt::CaseInsensitive) == 0)
    return true;
  // Wanted "notepad.exe" also matches a process called "notepad", but wanted "notepad" does not
  // match "notepad.exe".
  if (exeName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
    return candidate.compare(exeName.chopped(4), Qt::CaseInsensitive) == 0;
  return false;
}

} // namespace

void setFakeProcesses(std::optional<QStringList> exeNames) {
  QMutexLocker lock(&g_mutex);
  g_fake = std::move(exeNames);
}

bool existsByExeName(const QString& exeName) {
  const QString wanted = baseName(exeName);
  if (wanted.isEmpty())
    return false;
  {
    QMutexLocker lock(&g_mutex);
    if (g_fake) {
      for (const QString& name : *g_fake)
        if (sameExe(baseName(name), wanted))
          return true;
      // An empty fake list still counts as set: nothing runs, and the host is not looked at.
      return false;
    }
  }
  const QStringList pids = HostFiles::list(QStringLiteral("/proc"));
  for (const QString& pid : pids) {
    bool numeric = false;
    pid.toUInt(&numeric);
    if (!numeric)
      continue;
    const MachineFiles::Fd cmdline(HostFiles::open(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"), O_RDONLY));
    if (cmdline.valid()) {
      // argv[0]: a Wine process shows its Windows image path there.
      char buffer[4096];
      const ssize_t n = ::read(cmdline.get(), buffer, sizeof buffer);
      // A failed read gives an empty array, so the process is skipped below.
      const QByteArray all(buffer, n > 0 ? n : 0);
      const QString first = QString::fromLocal8Bit(all.left(all.indexOf('\0')));
      if (!first.isEmpty() && sameExe(baseName(first), wanted))
        return true;
    }
  }
  return false;
}

} // namespace platform::ProcessLookup
