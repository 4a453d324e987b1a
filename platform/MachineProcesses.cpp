/*
 * Answers who runs and who holds a lock by walking /proc. A pid becomes a Process through
 * processOf, which pairs it with its start time, and byImageName keeps those whose first argument
 * and Wine prefix both match. The two lock holder lookups first try what the browser itself left
 * behind, a link or a kernel lock, and then fall back to a search of the open files of other
 * processes. The one state kept between calls is the fake list, which replaces the host for
 * byImageName alone.
 */
#include "platform/MachineProcesses.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::MachineProcesses {

namespace {

QMutex g_mutex;
// Unset means that the host is asked; a set but empty list answers that nothing runs.
std::optional<QList<Process>> g_fake;

// Both kinds of slash are cut alike, so "C:\Apps\chrome.exe" and "/opt/chrome.exe" both give
// "chrome.exe". Without a slash lastIndexOf gives -1, and mid(0) keeps the whole name.
QString baseName(QString path) {
  path.replace(u'\\', u'/');
  return path.mid(path.lastIndexOf(u'/') + 1);
}

QString readLink(const QString& path) { return HostFiles::linkTarget(path); }

// Names such as "self" or "meminfo" fail the number test. The list is a snapshot: a pid in it may
// be gone before a caller looks at it.
QList<qint64> allPids() {
  QList<qint64> pids;
  const QStringList names = HostFiles::list(QStringLiteral("/proc"));
  for (const QString& name : names) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (ok && pid > 0)
      pids << pid;
  }
  return pids;
}

QString procPath(qint64 pid, const char* what) {
  return QStringLiteral("/proc/") + QString::number(pid) + u'/' + QLatin1String(what);
}

// Start time (field 22 of stat); 0 when the process is gone. The command name in field 2 may
// hold blanks and parentheses, so the fields are counted after its last ")".
quint64 startTimeOf(qint64 pid) {
  const QByteArray all = HostFiles::readSmall(procPath(pid, "stat"));
  const int close = int(all.lastIndexOf(')'));
  if (close < 0)
    return 0;
  // Skips the ")" and the blank after it: "1234 (a b) S 1 ..." leaves "S 1 ...", so the field
  // numbered n stands at index n - 3.
  const QList<QByteArray> fields = all.mid(close + 2).split(' ');
  // fields[0] is field 3 (state); starttime is field 22. An ended process waiting for its
  // parent (zombie) runs no more.
  if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X" || fields.at(0) == "x")
    return 0;
  return fields.at(19).toULongLong();
}

QByteArray firstArg(qint64 pid) {
  const MachineFiles::Fd fd(HostFiles::open(procPath(pid, "cmdline"), O_RDONLY));
  if (!fd.valid())
    return {};
  QByteArray all;
  char buffer[4096];
  // A /proc file tells no useful size beforehand, so it is read until nothing more comes. The size
  // test bounds the work for a process with a very long command line.
  for (ssize_t n; all.size() < 8192 && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
    all.append(buffer, n);
  all.truncate(8192);
  return all.left(all.indexOf('\0'));
}

// The "=" belongs to the compared text, so HOME does not match HOMEDRIVE. A variable that is
// absent and one set to nothing both come back empty.
QString envValue(const QByteArray& environ, const QByteArray& name) {
  for (const QByteArray& kv : environ.split('\0'))
    if (kv.startsWith(QByteArray(name + '=')))
      return QFile::decodeName(kv.mid(name.size() + 1));
  return {};
}

// Paths are compared as text, so both sides have to be in this form. A path that cannot be
// resolved is only tidied, which still lets two spellings of it meet.
QString canonical(const QString& hostPath) {
  const QString c = HostFiles::realPath(hostPath);
  return c.isEmpty() ? QDir::cleanPath(hostPath) : c;
}

// The prefix a Wine process runs for; empty for a process that is no Wine program.
QString winePrefixOf(qint64 pid) {
  const QString exe = baseName(readLink(procPath(pid, "exe")));
  if (!exe.contains(QLatin1String("wine"), Qt::CaseInsensitive))
    return {};
  QByteArray env;
  if (!HostFiles::read(procPath(pid, "environ"), qint64(16) << 20, &env))
    return {};
  // environ shows the environment the process was started with. Wine falls back to .wine in the
  // home folder when no prefix is named there.
  QString prefix = envValue(env, "WINEPREFIX");
  if (prefix.isEmpty()) {
    const QString home = envValue(env, "HOME");
    if (home.isEmpty())
      return {};
    prefix = home + QStringLiteral("/.wine");
  }
  return canonical(prefix);
}

// Wine's server keeps the files and locks of every program of its prefix: it is never taken for
// the holder of a profile, so ending a browser never ends the whole machine.
bool isWineServer(qint64 pid) {
  return baseName(readLink(procPath(pid, "exe"))).startsWith(QLatin1String("wineserver"));
}

bool sameImage(const QString& candidate, const QString& exeName) {
  return candidate.compare(exeName, Qt::CaseInsensitive) == 0;
}

// Expects a resolved folder path, since the links in fd show resolved ones. The added slash keeps
// "/p/Default" from matching files in "/p/Default2".
bool holdsFilesIn(qint64 pid, const QString& folderCanonical) {
  const QString dir = procPath(pid, "fd");
  const QStringList fds = HostFiles::list(dir);
  for (const QString& fd : fds) {
    const QString target = readLink(dir + u'/' + fd);
    if (target.startsWith(folderCanonical + u'/'))
      return true;
  }
  return false;
}

std::optional<Process> holderOfOpenFile(const QString& fileHostPath) {
  // The machine's file, looked at from the prefix's folder.
  struct stat st;
  if (!MachineFiles::statHost(fileHostPath, &st))
    return std::nullopt;
  // The fd links are compared with the resolved path, so a link anywhere in the given path does
  // not hide the holder.
  const QString wanted = canonical(fileHostPath);
  for (qint64 pid : allPids()) {
    // This program may have the file open itself, which does not make it the holder.
    if (pid == qint64(::getpid()) || isWineServer(pid))
      continue;
    const QString dir = procPath(pid, "fd");
    const QStringList fds = HostFiles::list(dir);
    for (const QString& fd : fds)
      if (readLink(dir + u'/' + fd) == wanted)
        return processOf(pid);
  }
  return std::nullopt;
}

// A lock link naming a pid after the last occurrence of sep: that process while it lives and
// holds files of the folder (a killed browser leaves its link behind).
std::optional<Process> linkHolder(const QString& folder, const QString& link, QChar sep) {
  const QString target = readLink(folder + u'/' + link);
  if (target.isEmpty())
    return std::nullopt;
  bool ok = false;
  // The last separator counts because a host name may hold dashes too: "my-host-4242" gives 4242.
  // Text that is no positive number names nobody.
  const qint64 pid = target.mid(target.lastIndexOf(sep) + 1).toLongLong(&ok);
  if (!ok || pid <= 0 || pid == qint64(::getpid()) || isWineServer(pid))
    return std::nullopt;
  std::optional<Process> p = processOf(pid);
  // A live pid is not enough: after a crash the number in the stale link may belong to an
  // unrelated process, which has no files of this folder open.
  if (p && holdsFilesIn(pid, canonical(folder)))
    return p;
  return std::nullopt;
}

} // namespace

void setFakeProcesses(std::optional<QList<Process>> processes) {
  QMutexLocker lock(&g_mutex);
  g_fake = std::move(processes);
}

std::optional<Process> processOf(qint64 pid) {
  const quint64 start = startTimeOf(pid);
  if (start == 0)
    return std::nullopt;
  Process p;
  p.pid = pid;
  p.startTime = start;
  p.imageName = baseName(QFile::decodeName(firstArg(pid)));
  return p;
}

bool stillRunning(const Process& p) {
  if (p.pid <= 0)
    return false;
  const quint64 start = startTimeOf(p.pid);
  // The test for 0 matters for a Process whose startTime was never filled in: it would otherwise
  // equal the 0 of a process that is gone.
  return start != 0 && start == p.startTime;
}

QList<Process> byImageName(const QString& prefixHostPath, const QString& exeName) {
  const QString wanted = baseName(exeName);
  QList<Process> found;
  if (wanted.isEmpty())
    return found;
  {
    // A set fake list answers before the prefix is looked at, so a test needs no machine.
    QMutexLocker lock(&g_mutex);
    if (g_fake) {
      for (const Process& p : *g_fake)
        if (sameImage(p.imageName, wanted))
          found << p;
      return found;
    }
  }
  if (prefixHostPath.isEmpty())
    return found;
  const QString prefix = canonical(prefixHostPath);
  for (qint64 pid : allPids()) {
    // The name is compared first because it is the cheaper test; the environment is read just for
    // the processes that pass it.
    const QByteArray arg = firstArg(pid);
    if (arg.isEmpty() || !sameImage(baseName(QFile::decodeName(arg)), wanted))
      continue;
    if (winePrefixOf(pid) != prefix)
      continue;
    if (std::optional<Process> p = processOf(pid))
      found << *p;
  }
  return found;
}

// With no current machine the prefix is empty, which finds nothing unless a fake list is set.
QList<Process> byImageName(const QString& exeName) {
  Machine* m = Machine::current();
  return byImageName(m ? m->prefix() : QString(), exeName);
}

std::optional<Process> chromiumLockHolder(const QString& userDataHostPath) {
  if (std::optional<Process> p = linkHolder(userDataHostPath, QStringLiteral("SingletonLock"), u'-'))
    return p;
  return holderOfOpenFile(userDataHostPath + QStringLiteral("/lockfile"));
}

std::optional<Process> firefoxLockHolder(const QString& profileHostPath) {
  struct stat st {};
  QByteArray locks;
  if (MachineFiles::statHost(profileHostPath + QStringLiteral("/.parentlock"), &st)) {
    if (HostFiles::read(QStringLiteral("/proc/locks"), qint64(64) << 20, &locks)) {
      // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
      for (const QByteArray& line : locks.split('\n')) {
        // simplified() folds the double blanks, so the sample line gives "POSIX" at 1, the pid
        // 1234 at 4 and "08:01:5678" at 5. A waiting request has "->" at 1 and is passed over: it
        // does not hold the lock.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || (f.at(1) != "POSIX" && f.at(1) != "FLOCK" && f.at(1) != "OFDLCK"))
          continue;
        const QList<QByteArray> id = f.at(5).split(':');
        if (id.size() != 3 || id.at(2).toULongLong() != quint64(st.st_ino))
          continue;
        const qint64 pid = f.at(4).toLongLong();
        // A lock with no single owner, such as an open file description lock, is listed with pid
        // -1 and names nobody.
        if (pid > 0 && pid != qint64(::getpid()) && !isWineServer(pid))
          if (std::optional<Process> p = processOf(pid))
            return p;
      }
    }
  }
  if (std::optional<Process> p = linkHolder(profileHostPath, QStringLiteral("lock"), u'+'))
    return p;
  return holderOfOpenFile(profileHostPath + QStringLiteral("/parent.lock"));
}

} // namespace platform::MachineProcesses
