/*
 * Runs the driver as a separate host program and plugs it into the service manager as a runner.
 * Starting the matching service launches the host detached, notes its process number in a pid file
 * and waits until its socket accepts a connection; stopping it signals that process and removes
 * both files. Since the host outlives its starter, the pid file is the link between processes. Its
 * number may be stale, so it is checked against owner, arguments and program before it is
 * signalled.
 */
#include "platform/DriverHost.h"

#include "platform/HostFiles.h"
#include "platform/LocalSocket.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/ServiceManager.h"
#include "platform/StateFolder.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <QDebug>
#include <QMutex>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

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
  // Without a backslash the search gives -1, so the part from index 0, the whole string, is
  // compared.
  const QString file = program.mid(program.lastIndexOf(u'\\') + 1);
  return file.compare(QStringLiteral("Kinetra32.sys"), Qt::CaseInsensitive) == 0 ||
         file.compare(QStringLiteral("Kinetra64.sys"), Qt::CaseInsensitive) == 0;
}

// A process that ended but was not reaped yet (a zombie) counts as gone.
bool alive(qint64 pid) {
  if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
    return false;
  const QByteArray text = HostFiles::readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
  if (text.isEmpty())
    return true;
  // The state letter comes two places after the last ')'. The search runs from the end because the
  // process name may hold a ')' itself: in "12 (a) b) Z" the last one is at 8 and the state at 10.
  // If the text cannot be read, the process counts as alive.
  const qsizetype close = text.lastIndexOf(')');
  return !(close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z');
}

QString currentPrefix() {
  const Machine* machine = Machine::current();
  return machine ? machine->prefix() : QString();
}

qint64 readPid() {
  QByteArray text;
  const QString prefix = currentPrefix();
  if (prefix.isEmpty() || !StateFolder::read(prefix, kPidFile, &text, 64))
    return 0;
  // Text that is no number gives 0, the same as a missing file, and the callers treat 0 as no
  // process.
  return text.trimmed().toLongLong();
}

bool writePid(qint64 pid) {
  const QString prefix = currentPrefix();
  const int fd = prefix.isEmpty() ? -1 : StateFolder::openFile(prefix, kPidFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return false;
  const QByteArray text = QByteArray::number(pid);
  // The mode given at opening applies to a newly created file; fchmod also sets it on one that was
  // already there.
  const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

QMutex g_programLock;
QString g_program;  // the host program the registered runner starts

QString hostProgram() {
  QMutexLocker lock(&g_programLock);
  return g_program.isEmpty() ? defaultHostProgram() : g_program;
}

QByteArrayList commandLineOf(qint64 pid) {
  const int fd = HostFiles::open(QStringLiteral("/proc/%1/cmdline").arg(pid), O_RDONLY);
  if (fd < 0)
    return {};
  QByteArray text;
  char chunk[4096];
  for (ssize_t n; text.size() < (1 << 16) && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, n);
  ::close(fd);
  // Each argument ends in a NUL, so the last one would otherwise add an empty entry and upset the
  // count of three that isOwnHost expects.
  if (text.endsWith('\0'))
    text.chop(1);
  return text.split('\0');
}

} // namespace

// Accepts a process when it belongs to this user, has exactly the arguments startHost gives it,
// with this machine's socket path, and runs the expected program. The socket path keeps the hosts
// of two machines apart, which may share one program.
bool isOwnHost(qint64 pid, const QString& program, const QString& socketPath) {
  if (pid <= 0 || program.isEmpty() || socketPath.isEmpty())
    return false;
  struct stat st;
  const QByteArray proc = "/proc/" + QByteArray::number(pid);
  if (!HostFiles::status(QFile::decodeName(proc), &st) || st.st_uid != ::geteuid())
    return false;
  // The program it runs, and the device of this machine it serves.
  const QByteArrayList args = commandLineOf(pid);
  if (args.size() != 3 || args.at(1) != "--socket" || QFile::decodeName(args.at(2)) != socketPath)
    return false;
  const QString wanted = HostFiles::realPath(program);
  QString exe = HostFiles::linkTarget(QFile::decodeName(proc + "/exe"));
  // Linux adds these 10 characters to the link when the running program's file was removed or
  // replaced. Cutting them lets a host started before a replacement still match the path.
  if (exe.endsWith(QLatin1String(" (deleted)")))
    exe.chop(10);
  return !wanted.isEmpty() && (exe == wanted || HostFiles::realPath(QFile::decodeName(args.at(0))) == wanted);
}

namespace {

enum class Ended { Signalled, NotOurs, Gone };

// Signals the process the pid file names only when it is this machine's driver host of this
// user; the process is held by a descriptor from the check to the signal, so a number used
// again by then reaches no one else.
Ended signalHost(qint64 pid, int signal) {
  const int handle = pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
  if (handle < 0)
    return Ended::Gone;
  Ended result = Ended::NotOurs;
  if (isOwnHost(pid, hostProgram(), runPath(kSocketFile)))
    result = ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0 ? Ended::Signalled : Ended::Gone;
  else
    qWarning().noquote() << "refused" << runPath(kPidFile) + QStringLiteral(":") << "process" << pid
                         << "is not the driver host of this machine; it is not ended";
  ::close(handle);
  return result;
}

bool deviceAnswers(const QString& socketPath) {
  // A missing socket fails the connection at once.
  return LocalSocket::connectTo(socketPath, 200).isOpen();
}

win::DWORD startHost(const QString& hostProgram) {
  const QString socketPath = runPath(kSocketFile);
  if (socketPath.isEmpty() || hostProgram.isEmpty() || !HostFiles::isExecutable(hostProgram))
    return win::ERROR_FILE_NOT_FOUND;
  // A host that is alive, ours and answering is reused, so starting twice does not launch a second
  // one.
  const qint64 running = readPid();
  if (alive(running) && isOwnHost(running, hostProgram, socketPath) && deviceAnswers(socketPath))
    return 0;
  // The run folder as the layer keeps it: no link out of the machine.
  const int folder = StateFolder::openFolder(currentPrefix(), QString(), true);
  if (folder < 0)
    return win::ERROR_PATH_NOT_FOUND;
  ::close(folder);
  // An old socket file goes before the launch, so an answer in the loop below comes from a socket
  // made afterwards.
  StateFolder::remove(currentPrefix(), kSocketFile);
  qint64 pid = 0;
  if (!QProcess::startDetached(hostProgram, {QStringLiteral("--socket"), socketPath}, QString(), &pid))
    return win::ERROR_FILE_NOT_FOUND;
  writePid(pid);
  QElapsedTimer clock;
  clock.start();
  // Coming up means accepting a connection, not merely running. The wait lasts about 5 seconds but
  // ends early when the process dies, so a host that fails at once is reported at once.
  while (clock.elapsed() < 5000) {
    if (deviceAnswers(socketPath))
      return 0;
    if (!alive(pid))
      break;
    QThread::msleep(10);
  }
  // The driver did not come up: as a driver whose entry failed.
  if (alive(pid))
    ::kill(pid_t(pid), SIGTERM);  // our own child, started just now
  StateFolder::remove(currentPrefix(), kPidFile);
  return 31;  // ERROR_GEN_FAILURE
}

} // namespace

QString defaultHostProgram() {
  // The environment comes first, then the application's own folder, then the path built in. A
  // candidate that is not executable is passed over for the next; an empty result means there is
  // none. The folder needs an application object, hence the test for one.
  const QString fromEnv = qEnvironmentVariable("TRV_KINETRA32");
  if (!fromEnv.isEmpty() && HostFiles::isExecutable(fromEnv))
    return fromEnv;
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Kinetra32");
    if (HostFiles::isExecutable(beside))
      return beside;
  }
#ifdef TRV_KINETRA32_PATH
  if (HostFiles::isExecutable(QStringLiteral(TRV_KINETRA32_PATH)))
    return QStringLiteral(TRV_KINETRA32_PATH);
#endif
  return {};
}

static std::atomic<bool> g_registered{false};

void registerRunner(const QString& hostProgram) {
  g_registered = true;
  // Resolved once here, then both captured by the start callback and kept in g_program, so that
  // stopping checks the process against the same program that starting launches.
  const QString program = hostProgram.isEmpty() ? defaultHostProgram() : hostProgram;
  {
    QMutexLocker lock(&g_programLock);
    g_program = program;
  }
  ServiceRunner runner;
  runner.start = [program](const ServiceConfig&) { return startHost(program); };
  runner.stop = [](const ServiceConfig&) { stopHost(); };
  // The driver lives in its host program, which outlives the process that started it.
  runner.hostProcess = [] { return readPid(); };
  ServiceManager::addRunner(kRunnerId, isDriverService, runner);
}

void unregisterRunner() {
  // g_program stays set, so stopHost can still recognise a host that runs on after this.
  ServiceManager::removeRunner(kRunnerId);
  g_registered = false;
}

void ensureRunner() {
  // Does nothing once a runner is registered, so a program chosen earlier is not replaced by the
  // default.
  if (!g_registered)
    registerRunner();
}

bool installDriverFiles(const QString& appFolderWindowsPath) {
  bool ok = true;
  const QString prefix = currentPrefix();
  for (const QString& name : {QStringLiteral("Kinetra32.sys"), QStringLiteral("Kinetra64.sys")}) {
    const QString host = WinPath::toHost(appFolderWindowsPath + u'\\' + name);
    // Written only inside the machine, through no link.
    const QString relative = StateFolder::relativeInside(prefix, host);
    if (relative.isEmpty()) {
      ok = false;
      continue;
    }
    struct stat st;
    if (StateFolder::noLinkBelow(prefix, relative) && MachineFiles::statHost(host, &st))
      continue;
    // The write stands before "&& ok" so that it is still tried when the first file failed; the
    // result is true only if neither failed. A file already there is left as it is.
    ok = StateFolder::writeInPrefix(prefix, relative,
                                    "Process-monitor driver; on this machine the driver host Kinetra32 runs it.\n") &&
         ok;
  }
  return ok;
}

bool stopHost() {
  const qint64 pid = readPid();
  bool ended = true;
  // SIGTERM gives the host up to 3 seconds to end by itself, polled every 10 ms, before SIGKILL.
  // The second signal goes through signalHost too, so the identity is checked anew. With no live
  // host of ours to signal, the result stays true.
  if (alive(pid) && signalHost(pid, SIGTERM) == Ended::Signalled) {
    QElapsedTimer clock;
    clock.start();
    while (alive(pid) && clock.elapsed() < 3000)
      QThread::msleep(10);
    if (alive(pid))
      signalHost(pid, SIGKILL);
    ended = !alive(pid);
  }
  // A file naming another process goes all the same: that process is left alone.
  StateFolder::remove(currentPrefix(), kPidFile);
  // The socket file stays while our host is still alive, as it may yet be serving it.
  if (ended)
    StateFolder::remove(currentPrefix(), kSocketFile);
  return ended;
}

} // namespace platform::DriverHost
