/*
 * Runs host command-line programs with a time limit, finds the first one that is not installed,
 * and makes repeatable byte data; the functions share no state.
 */
#include "tests/testkit/HostTools.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace testkit {

int RunTool(const QString& program, const QStringList& args, QByteArray* out, const QString& cwd) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // mtools refuses images whose geometry it does not know unless told not to check.
  env.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  if (!cwd.isEmpty())
    p.setWorkingDirectory(cwd);
  p.start(program, args);
  // Also false when the program could not start, so that and a run over 60 seconds both give -1
  // and leave out untouched.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (out)
    *out = p.readAllStandardOutput();
  // A crash gives -1 too, but out is already filled by then.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// An empty result means every tool was found, in PATH or the sbin folders.
QString MissingTool(const QStringList& tools) {
  for (const QString& t : tools)
    if (QStandardPaths::findExecutable(t).isEmpty() &&
        QStandardPaths::findExecutable(t, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
      return t;
  return {};
}

QByteArray RandomBytes(qsizetype n, quint32 seed) {
  QByteArray b(n, 0);
  QRandomGenerator g(seed);
  // bounded(256) gives 0 to 255; the same seed and n repeat the same bytes.
  for (char& c : b)
    c = char(g.bounded(256));
  return b;
}

} // namespace testkit
