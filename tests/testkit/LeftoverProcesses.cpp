#include "tests/testkit/LeftoverProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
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
