#include "tests/testkit/LeftoverProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace {

struct Child {
  qint64 pid;
  bool zombie;
  QByteArray command;
};

QList<Child> children() {
  QList<Child> out;
  const qint64 self = ::getpid();
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    const int close = s.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(1).toLongLong() != self) continue;
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray command;
    if (cmd.open(QIODevice::ReadOnly)) command = cmd.readAll().replace('\0', ' ').trimmed();
    if (command.isEmpty()) command = s.mid(s.indexOf('(') + 1, close - s.indexOf('(') - 1);
    out << Child{pid, fields.at(0) == "Z", command};
  }
  return out;
}

} // namespace

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

namespace {

// Kills every child of this process, inside a signal handler: system calls only, no memory.
void killChildrenNow() {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0)
    return;
  const long self = long(::getpid());
  alignas(8) char entries[4096];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (got <= 0)
      break;
    for (long at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
      at += e->d_reclen;
      long pid = 0;
      const char* c = e->d_name;
      for (; *c >= '0' && *c <= '9'; ++c)
        pid = pid * 10 + (*c - '0');
      if (*c != '\0' || pid <= 0)
        continue;
      char path[64] = "/proc/";
      int n = 6;
      for (const char* d = e->d_name; *d && n < 50; ++d)
        path[n++] = *d;
      const char tail[] = "/stat";
      for (const char t : tail)
        path[n++] = t;
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        continue;
      char stat[512];
      const ssize_t len = ::read(fd, stat, sizeof stat - 1);
      ::close(fd);
      if (len <= 0)
        continue;
      // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
      ssize_t close = len - 1;
      while (close > 0 && stat[close] != ')')
        --close;
      long ppid = 0;
      ssize_t i = close + 4;  // past ") S "
      for (; i < len && stat[i] >= '0' && stat[i] <= '9'; ++i)
        ppid = ppid * 10 + (stat[i] - '0');
      if (close > 0 && ppid == self)
        ::kill(pid_t(pid), SIGKILL);
    }
  }
  ::close(proc);
}

void onFatalSignal(int sig) {
  killChildrenNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

} // namespace

void EndChildrenOnCrash() {
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT})
    ::signal(sig, onFatalSignal);
}

int EndLeftoverChildren() {
  // A program the test started a moment ago (fire and forget, as the code under test does) may
  // still be ending on a busy machine: only what is still there after a while was left running.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    bool running = false;
    for (const Child& c : children()) {
      if (c.zombie)
        ::waitpid(pid_t(c.pid), nullptr, WNOHANG);
      else
        running = true;
    }
    if (!running || waited.elapsed() > 10000)
      break;
    QThread::msleep(50);
  }
  int found = 0;
  for (int round = 0; round < 3; ++round) {
    const QList<Child> list = children();
    bool any = false;
    for (const Child& c : list) {
      if (c.zombie) {
        ::waitpid(pid_t(c.pid), nullptr, WNOHANG);
        continue;
      }
      any = true;
      ++found;
      std::fprintf(stderr, "test left a process running: pid %lld: %s (ended now)\n", c.pid, c.command.constData());
      ::kill(pid_t(c.pid), SIGKILL);
      ::waitpid(pid_t(c.pid), nullptr, 0);
    }
    if (!any) break;
    // What the ended ones started may now be ours.
    QThread::msleep(50);
  }
  return found;
}

} // namespace testkit
