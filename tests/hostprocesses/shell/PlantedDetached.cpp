// A detached start, a reference and the environment type pass; so do names in comments
// (QProcess p;) and longer names.
#include <QProcess>

bool plantedOpen(const QString& program, QProcess& borrowed) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  struct QProcessLike {
    int x;
  } like{1};
  return QProcess::startDetached(program, {}) && borrowed.state() == QProcess::NotRunning && like.x == 1 &&
         !environment.isEmpty();
}
