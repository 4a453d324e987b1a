/*
 * Installs, starts and stops the background tuning, which consists of a kernel driver, a Windows
 * service and a tray program. Each step first asks the registry, the device or the process list
 * whether its work is already done, so starting again repeats only what is missing. The driver
 * comes before the service and the tray program last; a failed driver or service step ends the
 * start with an error text and leaves earlier steps in place. Waiting goes through one replaceable
 * pause function, which keeps the window painted on the GUI thread.
 */
#include "shell/Kinetra_Interface.h"

#include "foundation/ProjectMessages.h"
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "platform/DeviceIo.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"
#include "platform/OsInfo.h"
#include "platform/ProcessLookup.h"
#include "shell/IPCClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <sys/stat.h>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);
constexpr win::WORD SW_HIDE = 0;
constexpr win::WORD SW_SHOWNORMAL = 1;

// On the GUI thread a pause keeps the window painting (input waits until it ends).
void pumpingPause(int ms) {
  auto* app = QCoreApplication::instance();
  // Without an application object, or on a worker thread, there are no GUI events to pump here, so
  // a plain sleep is enough.
  if (!app || app->thread() != QThread::currentThread()) {
    QThread::msleep(ms);
    return;
  }
  QDeadlineTimer deadline(ms);
  // processEvents returns at once when nothing is pending, so the short sleep keeps the loop from
  // spinning. The sleep is at most 5 ms and never longer than the time left; a pause of 0 skips
  // the loop.
  while (!deadline.hasExpired()) {
    app->processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
  }
}

// The function-local static is created on first use, so the pause is ready whichever caller comes
// first.
std::function<void(int)>& pauseFunction() {
  static std::function<void(int)> pause = pumpingPause;
  return pause;
}

void Pause(int ms) { pauseFunction()(ms); }

QString quoted(const QString& text) { return u'"' + text + u'"'; }

const QString kCrLf = QStringLiteral("\r\n");
const QString kStartText =
    QStringLiteral("Unable to start \"Vantrelle Kinetra Service (QX_KinService)\" - please start the service manually!");
const QString kStopText =
    QStringLiteral("Unable to stop \"Vantrelle Kinetra Service (QX_KinService)\" - please stop the service manually!");
const QString kDriverText = QStringLiteral("Unable to start the required Driver! Please re-install the software.");

bool windowsVistaOrLater() { return platform::OsInfo::version().major >= 6; }

bool machineFileExists(const QString& windowsPath) {
  // A directory with the right name does not count; only a regular file does.
  struct stat st {};
  return platform::MachineFiles::statHost(platform::WinPath::toHost(windowsPath), &st) && S_ISREG(st.st_mode);
}

// wineboot leaves this stamp in every prefix it makes or updates; our own template has none.
bool wineStartsThisMachine() {
  const platform::Machine* m = platform::Machine::current();
  struct stat st {};
  // With no current machine the root is -1 and the answer is false.
  const int root = m ? platform::MachineFiles::prefixRoot(m->prefix()) : -1;
  return root >= 0 && platform::MachineFiles::statEntry(root, ".update-timestamp", &st, true);
}

} // namespace

namespace Treiber {

QString DriverFile() {
  // A kernel driver must match the bitness of Windows, not that of the program: a 32-bit process
  // under WOW64 needs the 64-bit file.
  return quib_apptools2::AppFolder +
         (quib_apptools2::RunningUnderWow64 ? QStringLiteral("\\Kinetra64.sys") : QStringLiteral("\\Kinetra32.sys"));
}

QString DriverInstallCommand() {
  // The driver gets the start type "demand" when the wineboot stamp is found and "auto" otherwise.
  // The blank after each equals sign in the command is part of sc.exe's syntax.
  const QString start = wineStartsThisMachine() ? QStringLiteral("demand") : QStringLiteral("auto");
  return QStringLiteral("sc.exe create Kinetra2PM type= kernel start= ") + start + QStringLiteral(" binPath= \"") + DriverFile() +
         QStringLiteral("\" DisplayName= \"Vantrelle Kinetra 2 Driver\"");
}

// Tells only that the service key exists, not that the driver is loaded.
bool Driver_IsInstalled() { return quib_REG::Reg_KeyExists(HKLM, DriverServiceKey); }

bool Driver_Install() {
  // On this machine the driver files stand for the layer's driver host, which runs the service.
  platform::DriverHost::installDriverFiles(quib_apptools2::AppFolder);
  if (!machineFileExists(DriverFile()))
    return false;  // never a service entry that points at a missing file
  platform::DriverHost::ensureRunner();
  const QString command = DriverInstallCommand();
  qDebug().noquote() << QStringLiteral("(Kinetra Driver_Install) -> ") + command;
  const int code = quib_apptools2::Run_AndWait(command, quib_apptools2::AppFolder, SW_HIDE);
  qDebug().noquote() << QStringLiteral("(Kinetra Driver_Install) -> errorcode=") + QString::number(code);
  // Both signs are needed. sc.exe reports an error for an entry that already exists, so callers
  // ask Driver_IsInstalled first.
  return Driver_IsInstalled() && code == 0;
}

bool Driver_IsRunning() {
  // Opening the device with no access rights is only a probe: it succeeds when the driver has made
  // its device available. The handle must be closed again, since this is called repeatedly.
  const win::HANDLE h = win::CreateFileW(DriverDevicePath, 0, 0, win::OPEN_EXISTING, 0x80);
  if (h == win::INVALID_HANDLE_VALUE)
    return false;
  win::CloseHandle(h);
  return true;
}

bool Driver_Start() {
  platform::DriverHost::ensureRunner();
  const int code = quib_apptools2::Run_AndWait(QStringLiteral("sc.exe start Kinetra2PM"), quib_apptools2::AppFolder,
                                               SW_HIDE);
  // The exit code goes only to the log. Callers learn the outcome from Driver_IsRunning, not from
  // the return value.
  qDebug().noquote() << QStringLiteral("(Kinetra Driver_Start) -> errorcode=") + QString::number(code);
  return true;
}

} // namespace Treiber

namespace Kinetra_Interface {

// The quotes are part of the text. StartBackgroundTuning compares ImagePath with it, so the same
// path without quotes counts as different.
QString ServiceProgramPath() { return quoted(quib_apptools2::AppFolder + QStringLiteral("\\KinetraService.exe")); }

bool ServiceProgramPresent() {
  return machineFileExists(quib_apptools2::AppFolder + QStringLiteral("\\KinetraService.exe"));
}

QString ServiceProgramMissingText() { return ProjectMessages::MESSAGE_KN3_SERVICEPROGRAM_MISSING; }

QString ServiceCreateCommand() {
  return QStringLiteral("sc.exe create QX_KinService2 type= share start= auto binPath= \"") + quib_apptools2::AppFolder +
         QStringLiteral("\\KinetraService.exe\" DisplayName= \"Vantrelle Kinetra 2 Service\"");
}

QString TrayProgram() { return quib_apptools2::AppFolder + u'\\' + TrayExe; }

QString ExpectedTrayText() { return u'"' + TrayProgram() + QStringLiteral("\" -TRAY"); }

void SetPauseFunction(std::function<void(int)> pause) {
  // An empty function restores the default, because calling an empty std::function would throw.
  pauseFunction() = pause ? std::move(pause) : std::function<void(int)>(pumpingPause);
}

void Pause(int milliseconds) { pauseFunction()(milliseconds); }

bool IsActive() {
  // All four parts must be up. The checks stop at the first that fails, so a running service
  // without its tray program still counts as inactive.
  return quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath")) &&
         quib_services::Service_IsRunning(ServiceName) && Treiber::Driver_IsRunning() &&
         platform::ProcessLookup::existsByExeName(TrayExe);
}

bool SetServiceStartType(std::uint32_t startType) {
  // Only a registered service gets a start type: a lone "Start" would be a broken entry.
  if (!quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath")))
    return false;
  try {
    // The callers here pass 2 for automatic and 3 for manual start. An exception from the registry
    // write becomes false.
    return quib_REG::Reg_WriteDWord(HKLM, ServiceKey, QStringLiteral("Start"), startType);
  } catch (...) {
    return false;
  }
}

void SetTrayAutostart(bool on) {
  if (on) {
    const QString expected = ExpectedTrayText();
    // The entry is rewritten only when it differs, for instance after the program folder has
    // changed.
    if (quib_REG::Reg_ReadString(HKLM, RunKey, TrayValue) != expected)
      quib_REG::Reg_WriteString(HKLM, RunKey, TrayValue, expected);
  } else if (quib_REG::Reg_ValueExists(HKLM, RunKey, TrayValue)) {
    quib_REG::Reg_DeleteValue(HKLM, RunKey, TrayValue);
  }
}

bool ReadOptions(TKinetra3Options& options) {
  const std::uint32_t code = kinetra::REQ_READ_OPTIONS;
  return IPCClient::Send(IPCClient::QueueName, &code, 4, &options, sizeof options);
}

bool StartBackgroundTuning(QString& errorText, bool withService, bool withDriver, bool withTray) {
  errorText.clear();
  // Checked before anything is changed, so a missing program leaves the machine as it was.
  if (withService && !ServiceProgramPresent()) {
    errorText = ServiceProgramMissingText();
    return false;
  }
  // 1. The service of the earlier release goes.
  if (withService && quib_REG::Reg_ValueExists(HKLM, OldServiceKey, QStringLiteral("ImagePath")) &&
      quib_services::Service_IsRunning(OldServiceName)) {
    // The old service is told over its own queue first and stopped afterwards. The answers are not
    // evaluated; start type 3 and the removed tray entry keep both from returning at the next
    // start of Windows.
    const std::uint32_t code = kinetra::REQ_OLD_SERVICE_STOP;
    std::uint32_t answer = 0;
    IPCClient::Send(IPCClient::OldQueueName, &code, 4, &answer, 4);
    Pause(200);
    quib_services::Service_Stop(OldServiceName);
    Pause(200);
    quib_REG::Reg_WriteDWord(HKLM, OldServiceKey, QStringLiteral("Start"), 3);
    quib_REG::Reg_DeleteValue(HKLM, RunKey, OldTrayValue);
  }
  // 2. Driver.
  if (withDriver) {
    if (!Treiber::Driver_IsInstalled()) {
      Treiber::Driver_Install();
      Pause(100);
    }
    if (!Treiber::Driver_IsRunning()) {
      Treiber::Driver_Start();
      Pause(100);
    }
    // This probe alone decides, whatever the install and start calls returned.
    if (!Treiber::Driver_IsRunning()) {
      errorText = kDriverText;
      return false;
    }
  }
  if (withService) {
    // 3. Registration.
    if (!quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath"))) {
      quib_apptools2::Run_AndWait(ServiceCreateCommand(), quib_apptools2::AppFolder, SW_HIDE);
      Pause(200);
    }
    // 4. Start, with one repair of a wrong program path.
    if (!quib_services::Service_IsRunning(ServiceName)) {
      // Five tries with 100 ms after each failure, so a round that fails spends 500 ms in pauses.
      auto attempts = [] {
        for (int i = 0; i < 5; ++i) {
          if (quib_services::Service_Start(ServiceName))
            return true;
          Pause(100);
        }
        return false;
      };
      bool started = attempts();
      if (!started) {
        const QString image = quib_REG::Reg_ReadString(HKLM, ServiceKey, QStringLiteral("ImagePath"));
        const QString expected = ServiceProgramPath();
        // Only a path that is present and differs is repaired, ignoring case as Windows paths do.
        // A correct path gets no second round, since repeating it would change nothing; with a
        // repair there are up to ten tries.
        if (!image.isEmpty() && image.compare(expected, Qt::CaseInsensitive) != 0) {
          quib_REG::Reg_WriteExpandString(HKLM, ServiceKey, QStringLiteral("ImagePath"), expected);
          started = attempts();
        }
      }
      if (!started) {
        errorText = kStartText + kCrLf + QStringLiteral("Reason: ServiceStart failed.");
        return false;
      }
      // 5a. Wait until it reports running.
      bool running = false;
      // A successful start call does not yet mean a running service. Up to 20 checks, 100 ms
      // apart, allow it about two seconds.
      for (int i = 0; i < 20; ++i) {
        if (quib_services::Service_IsRunning(ServiceName)) {
          running = true;
          break;
        }
        Pause(100);
      }
      if (!running) {
        errorText = kStartText + kCrLf + QStringLiteral("Reason: ServiceRunning failed.");
        return false;
      }
      Pause(50);
    }
    // 5c.
    SetServiceStartType(2);
    // Delayed start exists since Windows Vista, version 6.0, and modifies the automatic start type
    // set just before. Both are written even when the service was already running, which undoes
    // the manual type a previous stop left.
    if (windowsVistaOrLater())
      quib_REG::Reg_WriteDWord(HKLM, ServiceKey, QStringLiteral("DelayedAutostart"), 1);
  }
  // 6. Tray program.
  if (withTray) {
    SetTrayAutostart(true);
    // A tray program that is already running is not started a second time.
    if (!platform::ProcessLookup::existsByExeName(TrayExe)) {
      quib_apptools2::Run_NoWait(quoted(TrayProgram()), quib_apptools2::AppFolder, SW_SHOWNORMAL);
      Pause(200);
    }
  }
  return true;
}

bool StopBackgroundTuning(QString& errorText) {
  errorText.clear();
  // The result is ignored on purpose of the flow below: a service that does not answer is still
  // stopped through Service_Stop.
  IPCClient::PrepareServiceStop();
  Pause(200);
  if (quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath")) &&
      quib_services::Service_IsRunning(ServiceName)) {
    IPCClient::PrepareServiceStop();
    Pause(200);
    bool stopped = false;
    // A pass that stops the service does not set the flag; the next pass confirms it. If
    // Service_Stop succeeds only in the fifth pass, the loop ends unconfirmed, and the check after
    // it settles the matter.
    for (int pass = 0; pass < 5 && !stopped; ++pass) {
      if (!quib_services::Service_IsRunning(ServiceName)) {
        stopped = true;
      } else if (!quib_services::Service_Stop(ServiceName)) {
        Pause(100);
      }
    }
    if (!stopped && !quib_services::Service_IsRunning(ServiceName))
      stopped = true;
    if (!stopped) {
      errorText = kStopText + kCrLf + QStringLiteral("Reason: ServiceStop failed.");
      return false;
    }
  }
  // Reached only once the service is stopped or was never running, so a failed stop keeps the
  // autostart settings. The driver and a tray program already running are left alone.
  SetTrayAutostart(false);
  SetServiceStartType(3);
  return true;
}

void Setup_KN2() {
  global::InetLibShutDown = true;
  // Registers the service and gets the driver running, but does not start the service or the tray
  // program. Problems are reported through UnattendedRun, as there is no return value.
  if (!ServiceProgramPresent()) {
    UnattendedRun::Refused(ServiceProgramMissingText());
    return;
  }
  if (!Treiber::Driver_IsInstalled()) {
    Treiber::Driver_Install();
    Pause(100);
  }
  if (!Treiber::Driver_IsRunning()) {
    Treiber::Driver_Start();
    Pause(100);
  }
  if (!quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath"))) {
    quib_apptools2::Run_AndWait(ServiceCreateCommand(), quib_apptools2::AppFolder, SW_HIDE);
    Pause(500);
  }
  // Told from what the machine holds afterwards, not from the commands' answers.
  if (!Treiber::Driver_IsInstalled())
    UnattendedRun::Failed(QStringLiteral("The driver %1 could not be installed.").arg(Treiber::DriverServiceName));
  else if (!Treiber::Driver_IsRunning())
    UnattendedRun::Failed(QStringLiteral("The driver %1 could not be started.").arg(Treiber::DriverServiceName));
  // Checked apart from the driver, so one run can report a driver failure and a service failure
  // together.
  if (!quib_REG::Reg_ValueExists(HKLM, ServiceKey, QStringLiteral("ImagePath")))
    UnattendedRun::Failed(QStringLiteral("The service %1 could not be registered.").arg(ServiceName));
}

} // namespace Kinetra_Interface
