/*
 * Keeps the services of the current machine: their configuration in the registry below the
 * Services key, their run states in small files in the prefix's state folder. Starting a service
 * checks its configuration, starts its dependencies, hands the work to the first registered runner
 * that matches and then records the state. No timer ends a pending state; it is settled when
 * currentState next reads it, which also notices a dead host process and carries out a delayed
 * deletion. Separate locks guard the clock, the runner list and the changes of run states. Runners
 * are called with none of these held.
 */
#include "platform/ServiceManager.h"

#include "platform/HostProcess.h"
#include "platform/Machine.h"
#include "platform/MachineProcesses.h"
#include "platform/OsInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/StateFolder.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <atomic>

namespace {

using platform::ServiceConfig;
using platform::ServiceRunner;

const QString kServicesKey = QStringLiteral("System\\CurrentControlSet\\Services");
constexpr win::REGSAM kView = win::KEY_WOW64_64KEY;

// With the default of 0 a start or stop takes effect at once, with no pending state between.
std::atomic<int> g_startDelayMs{0};
std::atomic<int> g_stopDelayMs{0};
// The clock pending states end by; empty for the host's.
QMutex g_clockLock;
platform::ServiceManager::Clock g_clock;

// The clock function runs under g_clockLock, so it must not call setClock itself.
qint64 nowMs() {
  QMutexLocker lock(&g_clockLock);
  return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch();
}

struct RunnerEntry {
  QString id;
  platform::ServiceManager::Matcher match;
  ServiceRunner runner;
};
QMutex g_runnersLock;
// Searched from the front, so of several matching runners the one added earliest serves the
// service.
QList<RunnerEntry> g_runners;
// One change of run states at a time within the process.
QMutex g_stateLock;

// The name becomes one registry key and part of a state file's name, so a separator in it would
// reach another key or folder.
bool validName(const QString& name) {
  return !name.isEmpty() && name.size() <= 256 && !name.contains(u'\\') && !name.contains(u'/') &&
         !name.contains(QChar(0));
}

// Gives the text up to the first NUL, or all of it when the data has none. Other value types give
// empty text, and environment variables stay unexpanded.
QString textOf(win::DWORD type, const QByteArray& data) {
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
    return {};
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0)
    s.truncate(nul);
  return s;
}

// The size includes the two-byte terminator that registry strings carry: "ab" gives 6 bytes.
QByteArray utf16z(const QString& text) {
  QByteArray out(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  out.append('\0').append('\0');
  return out;
}

// Each item ends with a NUL and one more NUL ends the list: "a" and "b" give 10 bytes, an empty
// list 2.
QByteArray multiSz(const QStringList& items) {
  QByteArray out;
  for (const QString& item : items)
    out += utf16z(item);
  out.append('\0').append('\0');
  return out;
}

QStringList fromMultiSz(const QByteArray& data) {
  const QString all = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  QStringList items = all.split(QChar(0), Qt::SkipEmptyParts);
  return items;
}

// An unusable name gives the same code as a missing key, so callers need only one case for a
// service that is not there. On success the caller must close the key.
win::LONG openService(const QString& name, win::REGSAM access, win::HKEY* key) {
  if (!validName(name))
    return win::ERROR_FILE_NOT_FOUND;
  return win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kServicesKey + u'\\' + name, 0, access | kView, key);
}

bool setDword(win::HKEY key, const QString& name, win::DWORD value) {
  return win::RegSetValueExW(key, name, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value),
                             sizeof value) == win::ERROR_SUCCESS;
}

bool setText(win::HKEY key, const QString& name, const QString& value, win::DWORD type = win::REG_SZ) {
  const QByteArray data = utf16z(value);
  return win::RegSetValueExW(key, name, type, reinterpret_cast<const win::BYTE*>(data.constData()),
                             win::DWORD(data.size())) == win::ERROR_SUCCESS;
}

// Run states: one small file per service in the machine's run folder.
struct RunState {
  // The defaults describe a stopped service with nothing to remember, which is also what a service
  // without a state file reads as.
  win::DWORD state = win::SERVICE_STOPPED;
  qint64 pendingUntil = 0;  // ms since epoch; a pending state ends then
  win::DWORD exitCode = 0;
  // A number made up for readers of the status; the real process is in hostPid.
  win::DWORD processId = 0;
  // Set when a service is removed while it is not stopped; the key goes once the service has
  // stopped.
  bool deletePending = false;
  qint64 hostPid = 0;       // the host process serving the service
  quint64 hostStart = 0;    // its start time, so a reused pid is not taken for it
};

// The service's run state in the layer folder (a name in it, relative to that folder).
QString stateFile(const QString& name) {
  // Lower case gives all spellings of a name the same file: "Spooler" and "SPOOLER" both use
  // services/spooler.state.
  return QStringLiteral("services/") + name.toLower() + QStringLiteral(".state");
}

QString machinePrefix() {
  const platform::Machine* machine = platform::Machine::current();
  return machine ? machine->prefix() : QString();
}

// Reads the file as it stands, without settling anything. It takes no lock, so a caller that
// writes the state back must hold g_stateLock from the read to the write.
RunState readStateRaw(const QString& name) {
  RunState s;
  QByteArray bytes;
  if (machinePrefix().isEmpty() || !platform::StateFolder::read(machinePrefix(), stateFile(name), &bytes, 1 << 16))
    return s;
  for (const QByteArray& line : bytes.split('\n')) {
    // Also skips the empty piece that split leaves after the last newline.
    const int eq = int(line.indexOf('='));
    if (eq < 0)
      continue;
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    if (key == "state")
      s.state = value.toUInt();
    else if (key == "until")
      s.pendingUntil = value.toLongLong();
    else if (key == "exit")
      s.exitCode = value.toUInt();
    else if (key == "pid")
      s.processId = value.toUInt();
    else if (key == "delete")
      s.deletePending = value == "1";
    else if (key == "host")
      s.hostPid = value.toLongLong();
    else if (key == "hoststart")
      s.hostStart = value.toULongLong();
  }
  return s;
}

// The caller holds g_stateLock. Without a current machine nothing is recorded.
void writeState(const QString& name, const RunState& s) {
  const QString prefix = machinePrefix();
  if (prefix.isEmpty())
    return;
  // This state equals the defaults of a missing file, so the file is removed instead of written. A
  // nonzero exit code or a pending deletion keeps it.
  if (s.state == win::SERVICE_STOPPED && !s.deletePending && s.exitCode == 0) {
    platform::StateFolder::remove(prefix, stateFile(name));
    return;
  }
  // These names must match the ones readStateRaw looks for; a new field has to be added in both
  // places.
  const QByteArray text = "state=" + QByteArray::number(s.state) + "\nuntil=" + QByteArray::number(s.pendingUntil) +
                          "\nexit=" + QByteArray::number(s.exitCode) + "\npid=" + QByteArray::number(s.processId) +
                          "\ndelete=" + (s.deletePending ? "1" : "0") + "\nhost=" + QByteArray::number(s.hostPid) +
                          "\nhoststart=" + QByteArray::number(s.hostStart) + '\n';
  platform::StateFolder::write(prefix, stateFile(name), text);
}

// The state file goes together with the key, so that a service created later under the same name
// does not inherit the old state.
void deleteServiceKey(const QString& name) {
  win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, kServicesKey + u'\\' + name);
  if (!machinePrefix().isEmpty())
    platform::StateFolder::remove(machinePrefix(), stateFile(name));
}

bool hostAlive(const RunState& s) {
  return platform::MachineProcesses::stillRunning({s.hostPid, s.hostStart, {}});
}

// The state as it is now: a pending start or stop that has run its time is finished, and a
// service whose host process has ended (the program closed, the host killed) is stopped.
RunState currentState(const QString& name) {
  // Held over reading, settling and writing so that two threads do not settle the same state. The
  // mutex is not recursive: callers must call this before they take g_stateLock themselves.
  QMutexLocker lock(&g_stateLock);
  RunState s = readStateRaw(name);
  // Checked before the pending times, so a start whose host has died ends as stopped and not as
  // running.
  if (s.state != win::SERVICE_STOPPED && !hostAlive(s)) {
    s.state = win::SERVICE_STOPPED;
    s.processId = 0;
    s.hostPid = 0;
    s.hostStart = 0;
    // The service has stopped, which is what its deletion was waiting for.
    if (s.deletePending) {
      deleteServiceKey(name);
      return RunState{};
    }
    writeState(name, s);
    return s;
  }
  const qint64 now = nowMs();
  // A stop at 10000 with a delay of 500 ends at 10500: a read at 10499 still shows it pending, a
  // read at 10500 finds it stopped and writes that down.
  if ((s.state == win::SERVICE_START_PENDING || s.state == win::SERVICE_STOP_PENDING) && now >= s.pendingUntil) {
    s.state = s.state == win::SERVICE_START_PENDING ? win::SERVICE_RUNNING : win::SERVICE_STOPPED;
    if (s.state == win::SERVICE_STOPPED)
      s.processId = 0;
    if (s.state == win::SERVICE_STOPPED && s.deletePending) {
      deleteServiceKey(name);
      return RunState{};
    }
    writeState(name, s);
  }
  return s;
}

// Copies the runner out under the lock, so the caller can use it after the lock is released even
// if it is unregistered meanwhile. Matchers run under the lock and must not add or remove runners.
bool findRunner(const ServiceConfig& config, ServiceRunner* runner) {
  QMutexLocker lock(&g_runnersLock);
  for (const RunnerEntry& entry : g_runners) {
    if (entry.match && entry.match(config)) {
      *runner = entry.runner;
      return true;
    }
  }
  return false;
}

bool programExists(const QString& windowsPath) {
  // The manager runs native programs: no WOW64 redirection for its look-up.
  const bool previous = platform::WinPath::setFsRedirection(false);
  const bool exists = win::FileExists(windowsPath);
  platform::WinPath::setFsRedirection(previous);
  return exists;
}

// The configuration from an open service key.
void fillConfig(win::HKEY key, const QString& name, ServiceConfig* config) {
  *config = ServiceConfig{};
  // The name comes from the caller, since the key's values do not hold it; the caller also keeps
  // ownership of the key.
  config->name = name;
  // A value that is missing, of another type or shorter than four bytes gives the fallback.
  auto dword = [&](const QString& value, win::DWORD fallback) {
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegQueryValue(key, value, &type, &data) == win::ERROR_SUCCESS && type == win::REG_DWORD && data.size() >= 4)
      return *reinterpret_cast<const win::DWORD*>(data.constData());
    return fallback;
  };
  auto text = [&](const QString& value) {
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegQueryValue(key, value, &type, &data) != win::ERROR_SUCCESS)
      return QString();
    return textOf(type, data);
  };
  // A key without these values reads as a program in its own process that is started on demand.
  config->type = dword(QStringLiteral("Type"), win::SERVICE_WIN32_OWN_PROCESS);
  config->startType = dword(QStringLiteral("Start"), win::SERVICE_DEMAND_START);
  config->errorControl = dword(QStringLiteral("ErrorControl"), 1);
  config->delayedAutoStart = dword(QStringLiteral("DelayedAutostart"), 0) != 0;
  config->imagePath = text(QStringLiteral("ImagePath"));
  config->displayName = text(QStringLiteral("DisplayName"));
  if (config->displayName.isEmpty())
    config->displayName = config->name;
  config->description = text(QStringLiteral("Description"));
  config->objectName = text(QStringLiteral("ObjectName"));
  win::DWORD type = 0;
  QByteArray data;
  // A dependency stored as a plain string is taken as a list of one. A value of an unsuitable type
  // gives an empty name, which the removal below drops.
  if (win::RegQueryValue(key, QStringLiteral("DependOnService"), &type, &data) == win::ERROR_SUCCESS)
    config->dependencies = type == win::REG_MULTI_SZ ? fromMultiSz(data) : QStringList{textOf(type, data)};
  config->dependencies.removeAll(QString());
}

// While Wine runs on the prefix its own service manager has started the automatic services and
// ends them with it; only it knows their states then, so Wine's sc.exe is asked. Asked only for
// an automatic Win32 service the layer holds stopped, and only while a server runs, so that
// asking never starts Wine (whose start would start those services).
win::DWORD wineRunState(const QString& name) {
  // The result 0 means that Wine gave no state, and the layer's own then stands.
  win::HKEY key = 0;
  if (openService(name, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return 0;
  ServiceConfig c;
  fillConfig(key, name, &c);
  win::RegCloseKey(key);
  const platform::Machine* machine = platform::Machine::current();
  const QString wine = platform::ProcessRunner::wineProgram();
  if (c.startType != win::SERVICE_AUTO_START ||
      !(c.type & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)) || !machine || wine.isEmpty() ||
      !platform::Machine::wineServerRunning(machine->prefix()))
    return 0;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Points Wine at this machine's prefix and silences its debug output, which could otherwise mix
  // with the answer.
  environment.insert(QStringLiteral("WINEPREFIX"), machine->prefix());
  environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  platform::HostProcess sc;
  sc.setProgram(wine, {QStringLiteral("sc"), QStringLiteral("query"), name});
  sc.setEnvironment(environment);
  // The caller may be blocked here for up to 30 seconds.
  if (!sc.start() || !sc.waitForEnd(30000))
    return 0;
  // Takes the number from a line such as "STATE : 4 RUNNING", which gives 4. Output without such a
  // line, as for a service Wine does not know, gives 0.
  static const QRegularExpression kState(QStringLiteral("STATE\\s*:\\s*([1-7])\\b"));
  const QRegularExpressionMatch m = kState.match(QString::fromLocal8Bit(sc.readAll()));
  return m.hasMatch() ? win::DWORD(m.captured(1).toUInt()) : 0;
}

// The state as a reader sees it: the layer's own, or Wine's while Wine serves the service.
RunState shownState(const QString& name) {
  RunState s = currentState(name);
  // Only the state is replaced; the exit code and process id stay the layer's. Starting and
  // stopping go by currentState and do not ask Wine.
  if (s.state == win::SERVICE_STOPPED) {
    if (const win::DWORD wine = wineRunState(name))
      s.state = wine;
  }
  return s;
}

// Declared ahead because starting a service and starting its dependencies call each other.
win::DWORD startService(const QString& name, int depth);

// Starts them in their listed order and gives up at the first failure. Dependencies started before
// that keep running.
win::DWORD startDependencies(const ServiceConfig& config, int depth) {
  for (const QString& dependency : config.dependencies) {
    if (dependency.startsWith(u'+'))
      continue;  // load-order groups are not tracked here
    if (!platform::ServiceManager::exists(dependency))
      return 1075;  // ERROR_SERVICE_DEPENDENCY_DELETED
    const RunState s = currentState(dependency);
    // A dependency still starting counts as started. One that is stopping does not: startService
    // refuses it as already running, and that becomes a dependency failure below.
    if (s.state == win::SERVICE_RUNNING || s.state == win::SERVICE_START_PENDING)
      continue;
    if (startService(dependency, depth + 1) != 0)
      return win::ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  return 0;
}

// Returns 0 or a Windows error. The run state is written only after the runner has succeeded, so a
// failed start leaves the recorded state alone.
win::DWORD startService(const QString& name, int depth) {
  // In a circle neither service is recorded as running yet, so the state check cannot end the
  // recursion and the depth has to. A chain may reach 17 services, depth 0 to 16.
  if (depth > 16)
    return win::ERROR_SERVICE_DEPENDENCY_FAIL;  // a dependency circle
  ServiceConfig config;
  win::DWORD error = 0;
  if (!platform::ServiceManager::config(name, &config, &error))
    return error;
  RunState s = currentState(config.name);
  if (s.deletePending)
    return win::ERROR_SERVICE_MARKED_FOR_DELETE;
  if (config.startType == win::SERVICE_DISABLED)
    return win::ERROR_SERVICE_DISABLED;
  if (s.state != win::SERVICE_STOPPED)
    return win::ERROR_SERVICE_ALREADY_RUNNING;
  if (const win::DWORD e = startDependencies(config, depth))
    return e;
  const QString program = platform::ServiceManager::programPath(config);
  if (program.isEmpty() || !programExists(program))
    return win::ERROR_FILE_NOT_FOUND;
  ServiceRunner runner;
  // With no runner nothing can answer the start request, so it fails as a service that did not
  // respond in time.
  if (!findRunner(config, &runner) || !runner.start)
    return win::ERROR_SERVICE_REQUEST_TIMEOUT;
  // Called without g_stateLock, so a slow start does not hold up readers of other states.
  if (const win::DWORD e = runner.start(config))
    return e;
  QMutexLocker lock(&g_stateLock);
  // Read again under the lock, since another call may have changed the state while the runner
  // worked; a deletion mark set meanwhile is kept.
  s = readStateRaw(config.name);
  const int delay = g_startDelayMs.load();
  s.state = delay > 0 ? win::SERVICE_START_PENDING : win::SERVICE_RUNNING;
  s.pendingUntil = nowMs() + delay;
  s.exitCode = 0;
  // Derived from the name and lying between 4000 and 53999; drivers get 0. It is stored with the
  // state, so readers see one number until the service stops.
  s.processId = (config.type & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)) ? 4000u + win::DWORD(qHash(config.name.toLower()) % 50000) : 0;
  // A runner without its own host process serves from this program, so the service counts as
  // stopped once this program ends.
  const qint64 host = runner.hostProcess ? runner.hostProcess() : QCoreApplication::applicationPid();
  const std::optional<platform::MachineProcesses::Process> served = platform::MachineProcesses::processOf(host);
  s.hostPid = served ? served->pid : 0;
  s.hostStart = served ? served->startTime : 0;
  writeState(config.name, s);
  return 0;
}

} // namespace

namespace platform {

// Lists every subkey, drivers included, in the registry's order. An unopenable Services key gives
// an empty list.
QStringList ServiceManager::serviceNames() {
  QStringList names;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kServicesKey, 0, win::KEY_READ | kView, &key) != win::ERROR_SUCCESS)
    return names;
  QString name;
  for (win::DWORD i = 0; win::RegEnumKeyExW(key, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    names.append(name);
  win::RegCloseKey(key);
  return names;
}

QList<ServiceConfig> ServiceManager::win32Services() {
  QList<ServiceConfig> services;
  for (const QString& name : serviceNames()) {
    win::HKEY key = 0;
    if (openService(name, win::KEY_READ, &key) != win::ERROR_SUCCESS)
      continue;
    win::DWORD type = 0;
    QByteArray data;
    const bool typed = win::RegQueryValue(key, QStringLiteral("Type"), &type, &data) == win::ERROR_SUCCESS &&
                       type == win::REG_DWORD && data.size() >= 4;
    // A key without a usable Type counts as 0 here and is left out, whereas fillConfig would take
    // it for a program service.
    const win::DWORD serviceType = typed ? *reinterpret_cast<const win::DWORD*>(data.constData()) : 0;
    if (serviceType & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)) {
      ServiceConfig c;
      fillConfig(key, name, &c);
      services.append(c);
    }
    win::RegCloseKey(key);
  }
  return services;
}

// Finds direct dependents only, whatever their state, by reading the configuration of every other
// service.
QStringList ServiceManager::dependents(const QString& name) {
  QStringList result;
  for (const QString& other : serviceNames()) {
    if (other.compare(name, Qt::CaseInsensitive) == 0)
      continue;
    win::HKEY key = 0;
    if (openService(other, win::KEY_READ, &key) != win::ERROR_SUCCESS)
      continue;
    ServiceConfig oc;
    fillConfig(key, other, &oc);
    win::RegCloseKey(key);
    for (const QString& d : oc.dependencies) {
      if (d.compare(name, Qt::CaseInsensitive) == 0) {
        result.append(oc.name);
        // A service that lists the name twice is still reported once.
        break;
      }
    }
  }
  return result;
}

// Goes by the key alone, so a service marked for deletion exists until it has stopped.
bool ServiceManager::exists(const QString& name) {
  win::HKEY key = 0;
  if (openService(name, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(key);
  return true;
}

bool ServiceManager::config(const QString& name, ServiceConfig* config, win::DWORD* error) {
  win::HKEY key = 0;
  if (openService(name, win::KEY_READ, &key) != win::ERROR_SUCCESS) {
    if (error)
      *error = win::ERROR_SERVICE_DOES_NOT_EXIST;
    return false;
  }
  // The key's own spelling of the name.
  QString spelled = name;
  // The registry finds keys whatever their case, so "spooler" may have opened "Spooler".
  // Enumerating the keys gives the stored spelling; without a match the caller's stays.
  const QStringList all = serviceNames();
  for (const QString& n : all)
    if (n.compare(name, Qt::CaseInsensitive) == 0)
      spelled = n;
  fillConfig(key, spelled, config);
  win::RegCloseKey(key);
  if (error)
    *error = 0;
  return true;
}

bool ServiceManager::status(const QString& name, ServiceStatus* status, win::DWORD* error) {
  ServiceConfig c;
  if (!config(name, &c, error))
    return false;
  // A pending deletion that has finished removes the service.
  const RunState s = shownState(c.name);
  // Looking up the state may have deleted the key after the configuration was read, so its
  // presence is checked again.
  if (!exists(c.name)) {
    if (error)
      *error = win::ERROR_SERVICE_DOES_NOT_EXIST;
    return false;
  }
  status->type = c.type;
  status->state = s.state;
  status->win32ExitCode = s.exitCode;
  status->processId = s.processId;
  return true;
}

// Skips the configuration that status reads first. A name without a state reads as stopped, not as
// an error.
win::DWORD ServiceManager::runState(const QString& keyName) { return shownState(keyName).state; }

win::DWORD ServiceManager::create(const ServiceConfig& c) {
  if (!validName(c.name))
    return win::ERROR_INVALID_SERVICE_NAME;
  if (c.imagePath.isEmpty())
    return win::ERROR_INVALID_PARAMETER;
  // A service that still waits for its deletion blocks its name too.
  if (exists(c.name))
    return win::ERROR_SERVICE_EXISTS;
  win::HKEY key = 0;
  const win::LONG r = win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, kServicesKey + u'\\' + c.name, 0,
                                           win::KEY_ALL_ACCESS | kView, &key, nullptr);
  if (r != win::ERROR_SUCCESS)
    return win::DWORD(r);
  // Each write happens only if those before it succeeded; after a failure the half-made key is
  // removed below.
  bool ok = setDword(key, QStringLiteral("Type"), c.type) && setDword(key, QStringLiteral("Start"), c.startType) &&
            setDword(key, QStringLiteral("ErrorControl"), c.errorControl) &&
            setText(key, QStringLiteral("ImagePath"), c.imagePath, win::REG_EXPAND_SZ);
  if (ok && !c.displayName.isEmpty())
    ok = setText(key, QStringLiteral("DisplayName"), c.displayName);
  if (ok && !c.description.isEmpty())
    ok = setText(key, QStringLiteral("Description"), c.description);
  if (ok && !c.dependencies.isEmpty()) {
    const QByteArray data = multiSz(c.dependencies);
    ok = win::RegSetValueExW(key, QStringLiteral("DependOnService"), win::REG_MULTI_SZ,
                             reinterpret_cast<const win::BYTE*>(data.constData()), win::DWORD(data.size())) == win::ERROR_SUCCESS;
  }
  // Programs run as LocalSystem unless told otherwise; drivers have no account.
  const bool driver = c.type & (win::SERVICE_KERNEL_DRIVER | win::SERVICE_FILE_SYSTEM_DRIVER);
  if (ok && !driver)
    ok = setText(key, QStringLiteral("ObjectName"), c.objectName.isEmpty() ? QStringLiteral("LocalSystem") : c.objectName);
  // Written only when on, since a missing value reads as off.
  if (ok && c.delayedAutoStart)
    ok = setDword(key, QStringLiteral("DelayedAutostart"), 1);
  win::RegCloseKey(key);
  if (!ok) {
    deleteServiceKey(c.name);
    return win::ERROR_ACCESS_DENIED;
  }
  return 0;
}

// Writes only the values named in fields and ignores the rest of c; field names not handled below
// are skipped.
win::DWORD ServiceManager::changeConfig(const QString& name, const ServiceConfig& c, const QStringList& fields) {
  win::HKEY key = 0;
  const win::LONG r = openService(name, win::KEY_ALL_ACCESS, &key);
  if (r == win::ERROR_FILE_NOT_FOUND)
    return win::ERROR_SERVICE_DOES_NOT_EXIST;
  if (r != win::ERROR_SUCCESS)
    return win::DWORD(r);
  // Reads just the mark and settles nothing, so this call does not delete the key it has open.
  if (readStateRaw(name).deletePending) {
    win::RegCloseKey(key);
    return win::ERROR_SERVICE_MARKED_FOR_DELETE;
  }
  // In the lines below the write stands before "&& ok", so the remaining fields are still written
  // after one has failed. The failure is reported at the end, and nothing is rolled back.
  bool ok = true;
  for (const QString& field : fields) {
    if (field == u"type")
      ok = setDword(key, QStringLiteral("Type"), c.type) && ok;
    else if (field == u"start")
      ok = setDword(key, QStringLiteral("Start"), c.startType) && ok;
    else if (field == u"error")
      ok = setDword(key, QStringLiteral("ErrorControl"), c.errorControl) && ok;
    else if (field == u"binPath")
      ok = setText(key, QStringLiteral("ImagePath"), c.imagePath, win::REG_EXPAND_SZ) && ok;
    else if (field == u"displayName")
      ok = setText(key, QStringLiteral("DisplayName"), c.displayName) && ok;
    else if (field == u"description")
      ok = setText(key, QStringLiteral("Description"), c.description) && ok;
    else if (field == u"obj")
      ok = setText(key, QStringLiteral("ObjectName"), c.objectName) && ok;
    else if (field == u"delayed") {
      // Off is stored by removing the value. The result is ignored because the value may not have
      // been there.
      if (c.delayedAutoStart)
        ok = setDword(key, QStringLiteral("DelayedAutostart"), 1) && ok;
      else
        win::RegDeleteValueW(key, QStringLiteral("DelayedAutostart"));
    } else if (field == u"depend") {
      if (c.dependencies.isEmpty()) {
        win::RegDeleteValueW(key, QStringLiteral("DependOnService"));
      } else {
        const QByteArray data = multiSz(c.dependencies);
        ok = win::RegSetValueExW(key, QStringLiteral("DependOnService"), win::REG_MULTI_SZ,
                                 reinterpret_cast<const win::BYTE*>(data.constData()), win::DWORD(data.size())) == win::ERROR_SUCCESS && ok;
      }
    }
  }
  win::RegCloseKey(key);
  return ok ? 0 : win::DWORD(win::ERROR_ACCESS_DENIED);
}

// Deletes a stopped service at once and only marks any other. The marked one goes when stop
// finishes without a delay, or when currentState finds it stopped.
win::DWORD ServiceManager::remove(const QString& name) {
  ServiceConfig c;
  win::DWORD error = 0;
  if (!config(name, &c, &error))
    return error;
  RunState s = currentState(c.name);
  if (s.deletePending)
    return win::ERROR_SERVICE_MARKED_FOR_DELETE;
  if (s.state == win::SERVICE_STOPPED) {
    deleteServiceKey(c.name);
    // deleteServiceKey reports nothing, so whether the key is still there decides the result.
    return exists(c.name) ? win::DWORD(win::ERROR_ACCESS_DENIED) : 0;
  }
  QMutexLocker lock(&g_stateLock);
  // The state may have changed since the check above, so the mark is put on a fresh copy.
  s = readStateRaw(c.name);
  s.deletePending = true;
  writeState(c.name, s);
  return 0;
}

win::DWORD ServiceManager::start(const QString& name) { return startService(name, 0); }

win::DWORD ServiceManager::stop(const QString& name) {
  ServiceConfig c;
  win::DWORD error = 0;
  if (!config(name, &c, &error))
    return error;
  const RunState s = currentState(c.name);
  if (s.state == win::SERVICE_STOPPED)
    return win::ERROR_SERVICE_NOT_ACTIVE;
  // A service between states takes no stop request; the caller has to wait until the pending time
  // is over.
  if (s.state == win::SERVICE_STOP_PENDING || s.state == win::SERVICE_START_PENDING)
    return win::ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  // Services that need this one must stop first.
  for (const QString& other : serviceNames()) {
    if (other.compare(c.name, Qt::CaseInsensitive) == 0)
      continue;
    ServiceConfig oc;
    if (!config(other, &oc))
      continue;
    bool needs = false;
    for (const QString& d : oc.dependencies)
      needs = needs || d.compare(c.name, Qt::CaseInsensitive) == 0;
    // Anything but stopped blocks the stop, so a dependent that is itself still stopping does too.
    // Dependents are not stopped from here.
    if (needs && currentState(oc.name).state != win::SERVICE_STOPPED)
      return win::ERROR_DEPENDENT_SERVICES_RUNNING;
  }
  ServiceRunner runner;
  // Without a matching runner, or with one that has no stop function, the service is still
  // recorded as stopped.
  if (findRunner(c, &runner) && runner.stop)
    runner.stop(c);
  QMutexLocker lock(&g_stateLock);
  RunState next = readStateRaw(c.name);
  const int delay = g_stopDelayMs.load();
  next.state = delay > 0 ? win::SERVICE_STOP_PENDING : win::SERVICE_STOPPED;
  next.pendingUntil = nowMs() + delay;
  // Only a stop without delay can finish a waiting deletion here; after a delay currentState does
  // it.
  if (next.state == win::SERVICE_STOPPED) {
    next.processId = 0;
    if (next.deletePending) {
      deleteServiceKey(c.name);
      return 0;
    }
  }
  writeState(c.name, next);
  return 0;
}

// Cuts the program out of an ImagePath and makes it an absolute Windows path, or gives empty text
// when that is not possible. It does not check that the file exists.
QString ServiceManager::programPath(const ServiceConfig& config) {
  QString path = config.imagePath.trimmed();
  const bool driver = config.type & (win::SERVICE_KERNEL_DRIVER | win::SERVICE_FILE_SYSTEM_DRIVER);
  // A driver may leave out its path and then means the .sys file of its own name in the drivers
  // folder.
  if (path.isEmpty())
    return driver ? QStringLiteral("C:\\Windows\\System32\\drivers\\") + config.name + QStringLiteral(".sys") : QString();
  // Quotes end the program exactly, so spaces in the path survive and the arguments are dropped.
  // With the closing quote missing the whole rest is taken.
  if (path.startsWith(u'"')) {
    const int end = int(path.indexOf(u'"', 1));
    path = end < 0 ? path.mid(1) : path.mid(1, end - 1);
  } else if (!driver) {
    // Arguments follow the first ".exe".
    const int exe = int(path.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive));
    // "C:\a\svc.exe -run" becomes "C:\a\svc.exe". Text without ".exe" stays whole, including
    // anything that follows the program.
    if (exe >= 0)
      path = path.left(exe + 4);
  }
  path = OsInfo::expandEnvironmentStrings(path);
  if (path.startsWith(QStringLiteral("\\??\\")))
    path = path.mid(4);
  // The prefix has 12 characters, and cutting 11 keeps its last backslash as the separator:
  // "\SystemRoot\a.sys" becomes the Windows folder followed by "\a.sys".
  if (path.startsWith(QStringLiteral("\\SystemRoot\\"), Qt::CaseInsensitive))
    path = OsInfo::windowsFolder() + path.mid(11);
  else if (path.startsWith(QStringLiteral("System32\\"), Qt::CaseInsensitive))
    path = OsInfo::windowsFolder() + u'\\' + path;
  if (!WinPath::isAbsolute(path))
    return {};
  return WinPath::normalize(path);
}

// Negative delays count as 0. A change affects later starts only, because a pending state already
// has its end time stored.
void ServiceManager::setStartDelayMs(int ms) { g_startDelayMs = qMax(0, ms); }
void ServiceManager::setStopDelayMs(int ms) { g_stopDelayMs = qMax(0, ms); }
void ServiceManager::setClock(Clock clock) {
  // End times already stored are compared with the new clock from now on, so pending states may
  // end earlier or later than planned.
  QMutexLocker lock(&g_clockLock);
  g_clock = std::move(clock);
}

void ServiceManager::addRunner(const QString& id, Matcher match, ServiceRunner runner) {
  QMutexLocker lock(&g_runnersLock);
  // An id is registered once. Registering it again drops the old entry and appends the new one,
  // which then comes after all others in the search.
  for (int i = 0; i < g_runners.size(); ++i)
    if (g_runners.at(i).id == id) {
      g_runners.removeAt(i);
      break;
    }
  // An empty matcher adds nothing, which leaves just the removal; removeRunner relies on this.
  if (match)
    g_runners.append({id, std::move(match), std::move(runner)});
}

void ServiceManager::removeRunner(const QString& id) { addRunner(id, {}, {}); }

} // namespace platform
