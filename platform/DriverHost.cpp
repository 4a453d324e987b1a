#include "platform/DriverHost.h"

#include "platform/LocalSocket.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <sys/types.h>

namespace platform::DriverHost {

namespace {

const QString kRunnerId = QStringLiteral("Kinetra32 driver host");
const QString kSocketFile = QStringLiteral("Kinetra2PM.sock");
const QString kPidFile = QStringLiteral("Kinetra2PM.pid");

QString runPath(const QString& file) {
  const Machine* machine = Machine::current();
  return machine ? machine->runFolder() + u'/' + file : QString();
}

bool isDriverService(const ServiceConfig& config) {
  if (!(config.type & win::SERVICE_KERNEL_DRIVER))
    return false;
  const QString program = ServiceManager::programPath(config);
  const QString file = program.mid(program.lastIndexOf(u'\\') + 1);
  return file.compare(QStringLiteral("Kinetra32.sys"), Qt::CaseInsensitive) == 0 ||
         file.compare(QStringLiteral("Kinetra64.sys"), Qt::CaseInsensitive) == 0;
}

// A process that ended but was not reaped yet (a zombie) counts as gone.
bool alive(qint64 pid) {
  if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
    return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return !(close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z');
}

qint64 readPid() {
  QFile file(runPath(kPidFile));
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  return file.readAll().trimmed().toLongLong();
}

bool deviceAnswers(const QString& socketPath) {
  if (!QFileInfo::exists(socketPath))
    return false;
  return LocalSocket::connectTo(socketPath, 200).isOpen();
}

win::DWORD startHost(const QString& hostProgram) {
  const QString socketPath = runPath(kSocketFile);
  if (socketPath.isEmpty() || hostProgram.isEmpty() || !QFileInfo(hostProgram).isExecutable())
    return win::ERROR_FILE_NOT_FOUND;
  if (alive(readPid()) && deviceAnswers(socketPath))
    return 0;
  QDir().mkpath(QFileInfo(socketPath).absolutePath());
  QFile::remove(socketPath);
  qint64 pid = 0;
  if (!QProcess::startDetached(hostProgram, {QStringLiteral("--socket"), socketPath}, QString(), &pid))
    return win::ERROR_FILE_NOT_FOUND;
  QFile pidFile(runPath(kPidFile));
  if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    pidFile.write(QByteArray::number(pid));
  pidFile.close();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000) {
    if (deviceAnswers(socketPath))
      return 0;
    if (!alive(pid))
      break;
    QThread::msleep(10);
  }
  // The driver did not come up: as a driver whose entry failed.
  if (alive(pid))
    ::kill(pid_t(pid), SIGTERM);
  QFile::remove(runPath(kPidFile));
  return 31;  // ERROR_GEN_FAILURE
}

} // namespace

QString defaultHostProgram() {
  const QString fromEnv = qEnvironmentVariable("TRV_KINETRA32");
  if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isExecutable())
    return fromEnv;
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Kinetra32");
    if (QFileInfo(beside).isExecutable())
      return beside;
  }
#ifdef TRV_KINETRA32_PATH
  if (QFileInfo(QStringLiteral(TRV_KINETRA32_PATH)).isExecutable())
    return QStringLiteral(TRV_KINETRA32_PATH);
#endif
  return {};
}

static std::atomic<bool> g_registered{false};

void registerRunner(const QString& hostProgram) {
  g_registered = true;
  const QString program = hostProgram.isEmpty() ? defaultHostProgram() : hostProgram;
  ServiceRunner runner;
  runner.start = [program](const ServiceConfig&) { return startHost(program); };
  runner.stop = [](const ServiceConfig&) { stopHost(); };
  ServiceManager::addRunner(kRunnerId, isDriverService, runner);
}

void unregisterRunner() {
  ServiceManager::removeRunner(kRunnerId);
  g_registered = false;
}

void ensureRunner() {
  if (!g_registered)
    registerRunner();
}

bool installDriverFiles(const QString& appFolderWindowsPath) {
  bool ok = true;
  for (const QString& name : {QStringLiteral("Kinetra32.sys"), QStringLiteral("Kinetra64.sys")}) {
    const QString host = WinPath::toHost(appFolderWindowsPath + u'\\' + name);
    if (host.isEmpty()) {
      ok = false;
      continue;
    }
    if (QFileInfo::exists(host))
      continue;
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    ok = file.open(QIODevice::WriteOnly) &&
         file.write("Process-monitor driver; on this machine the driver host Kinetra32 runs it.\n") > 0 && ok;
  }
  return ok;
}

bool stopHost() {
  const qint64 pid = readPid();
  if (alive(pid)) {
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (alive(pid) && clock.elapsed() < 3000)
      QThread::msleep(10);
    if (alive(pid))
      ::kill(pid_t(pid), SIGKILL);
  }
  QFile::remove(runPath(kPidFile));
  QFile::remove(runPath(kSocketFile));
  return !alive(pid);
}

} // namespace platform::DriverHost
