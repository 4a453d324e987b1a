#pragma once
// A scheduled run of the built program as the task starts it, and what it left on its output.
#include "tests/testkit/ChildHome.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

struct TaskRun {
  bool ended = false;
  int exitCode = -1;
  QString log;
  // The lines the run writes for its log ("*** ...").
  QStringList starLines() const {
    QStringList out;
    for (const QString& l : log.split(u'\n'))
      if (l.startsWith(QStringLiteral("*** ")))
        out << l;
    return out;
  }
};

// Runs the program with Args in Home's environment on Prefix; LimitMs is a watchdog only a run
// that hangs reaches. A run as root meets the file modes as any user does: the rights that pass
// over them leave its capability bounding set before it starts.
inline TaskRun runTask(const testkit::ChildHome& home, const QString& prefix, const QStringList& args, int limitMs) {
  TaskRun r;
  QProcess p;
  p.setProcessEnvironment(home.env(prefix));
  if (::getuid() == 0)
    p.setChildProcessModifier([] {
      if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
          ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
        ::_exit(126);
    });
  p.start(QStringLiteral(TRV_QX27_BINARY), args);
  if (!p.waitForStarted(limitMs))
    return r;
  r.ended = p.waitForFinished(limitMs);
  if (!r.ended) {
    p.kill();
    p.waitForFinished(limitMs);
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.log = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}
