/*
 * Runs one child through a QProcess, with blocking waits in place of signals. The setters only
 * store what start and startDetached read, so they must come first. waitForEnd leaves the child
 * running when time runs out; end stops it, and the destructor calls end. A detached child is not
 * tracked by this object, so end does not touch it.
 */
#include "platform/HostProcess.h"

#include <QElapsedTimer>
#include <QProcess>

namespace platform {

HostProcess::HostProcess() : m_process(std::make_unique<QProcess>()) {
  m_process->setProcessChannelMode(QProcess::MergedChannels);
}

HostProcess::~HostProcess() { end(); }

void HostProcess::setProgram(const QString& program, const QStringList& arguments) {
  m_process->setProgram(program);
  m_process->setArguments(arguments);
}

void HostProcess::setEnvironment(const QProcessEnvironment& environment) {
  m_process->setProcessEnvironment(environment);
}

void HostProcess::setWorkingFolder(const QString& hostFolder) { m_process->setWorkingDirectory(hostFolder); }

void HostProcess::setMergedOutput(bool merged) {
  // With separate channels readAll returns standard output alone, as that is the channel QProcess
  // reads by default.
  m_process->setProcessChannelMode(merged ? QProcess::MergedChannels : QProcess::SeparateChannels);
}

bool HostProcess::start() {
  m_process->start();
  return m_process->waitForStarted(-1);
}

bool HostProcess::startDetached() { return m_process->startDetached(); }

// Waits in slices so that whileWaiting runs between them: with a timeout of 250 and a poll of 100
// the slices are about 100, 100 and 50, then the result is false. A negative timeout waits without
// limit, and 0 only asks whether the child has ended.
bool HostProcess::waitForEnd(int timeoutMs, const std::function<void()>& whileWaiting, int pollMs) {
  QElapsedTimer clock;
  clock.start();
  // A negative slice would make waitForFinished wait without limit, and 0 would keep the loop
  // spinning.
  const int poll = qMax(1, pollMs);
  while (m_process->state() != QProcess::NotRunning) {
    int slice = poll;
    if (timeoutMs >= 0) {
      const qint64 left = timeoutMs - clock.elapsed();
      if (left <= 0)
        return false;
      slice = int(qMin<qint64>(slice, left));
    }
    if (m_process->waitForFinished(slice))
      break;
    // waitForFinished also returns false for a child that is no longer running, so the state is
    // asked before the callback runs.
    if (m_process->state() == QProcess::NotRunning)
      break;
    if (whileWaiting)
      whileWaiting();
  }
  return true;
}

void HostProcess::end(int graceMs) {
  if (m_process->state() == QProcess::NotRunning)
    return;
  // A child still starting gets graceMs to come up before it is asked to stop, so a slow one can
  // take twice that time before the kill.
  if (m_process->state() == QProcess::Starting && !m_process->waitForStarted(graceMs)) {
    m_process->kill();
    m_process->waitForFinished(-1);
    return;
  }
  m_process->terminate();
  if (!m_process->waitForFinished(graceMs)) {
    m_process->kill();
    m_process->waitForFinished(-1);
  }
}

bool HostProcess::running() const { return m_process->state() != QProcess::NotRunning; }

qint64 HostProcess::processId() const { return m_process->processId(); }

// Has a meaning only after the child ended by itself, with crashed() false.
int HostProcess::exitCode() const { return m_process->exitCode(); }

bool HostProcess::crashed() const { return m_process->exitStatus() == QProcess::CrashExit; }

QByteArray HostProcess::readAll() { return m_process->readAll(); }

} // namespace platform
