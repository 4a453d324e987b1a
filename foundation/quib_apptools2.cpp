/*
 * Takes the machine's Windows version, browser version and folders into namespace variables,
 * starts programs, switches WOW64 file redirection and answers small system questions through the
 * platform layer. Detect fills the variables and has to run before code that builds on them:
 * Temp_FilePath and Shell_RunAsAndWait here, the file look-up in quib_cmdline. Program starts meet
 * in runCommandLine or Shell::execute. Failures travel three ways: the runners return -1 and the
 * redirection switches return false, both leaving a last-error code, while the shell routines and
 * Temp_FilePath raise ESystemError.
 */
#include "foundation/quib_apptools2.h"

#include "foundation/StepOutcome.h"
#include "platform/CommandLine.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QDebug>

namespace quib_apptools2 {

// These hold defaults until Detect has run: flags false, folders empty. No lock guards them, so
// Detect belongs before any thread that reads them.
bool RunningUnderWow64 = false;
bool IsWin7OrLater = false;
bool IsWin8OrLater = false;
bool IsWin10OrLater = false;
bool IsWin11 = false;
std::int32_t IEMajorVersion = 6;
QString WindowsDisplayName;
QString AppFolder;
QString WindowsFolder;
QString SystemFolder;
QString WindowsTempFolder;
QString UserTempFolder;

ESystemError::ESystemError(win::DWORD code, const QString& text)
    : std::runtime_error(text.toStdString()), m_code(code), m_text(text) {}

QString ESystemError::shown() const { return m_code ? StepOutcome::shownReason(m_code) : logWords(); }

namespace {

constexpr win::DWORD ERROR_INVALID_FUNCTION = 1;
constexpr win::WORD EWX_SHUTDOWN = 0x1;
constexpr win::WORD EWX_REBOOT = 0x2;

// A text value of HKLM in the 64-bit view; *exists tells a missing value from an empty one.
QString readMachineString(const QString& subKey, const QString& name, bool* exists = nullptr) {
  if (exists)
    *exists = false;
  if (!platform::Machine::current())
    return {};
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, subKey, 0, win::KEY_READ | win::KEY_WOW64_64KEY,
                         &key) != win::ERROR_SUCCESS)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  const win::LONG result = win::RegQueryValue(key, name, &type, &data);
  win::RegCloseKey(key);
  if (result != win::ERROR_SUCCESS)
    return {};
  // Set before the type test: a value of another type, such as a number, counts as existing but
  // gives empty text.
  if (exists)
    *exists = true;
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
    return {};
  // Registry text is UTF-16, two bytes a unit, hence the halved size; an odd last byte is dropped.
  // The data may carry its terminating null, or more text behind it, so the result ends at the
  // first null.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()),
                                    data.size() / 2);
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0)
    text.truncate(nul);
  return text;
}

void throwSystemError(win::DWORD code) { throw ESystemError(code, platform::OsInfo::errorText(code)); }

int runCommandLine(const QString& commandLine, const QString& workingFolder, bool wait, bool onClick = false,
                   const std::function<void()>& whileWaiting = {}) {
  platform::RunOptions options;
  options.wait = wait;
  options.whileWaiting = whileWaiting;
  if (onClick)
    options.askHostProgram = platform::ProcessRunner::hostProgramQuestion();
  const platform::RunResult result = platform::ProcessRunner::run(commandLine, workingFolder, options);
  if (!result.started) {
    win::SetLastError(result.error);
    return -1;
  }
  return result.exitCode;
}

QString withoutTrailingBackslash(QString path) {
  while (path.endsWith(u'\\'))
    path.chop(1);
  return path;
}

// The redirection states Wow64_DisableRedirectionEx hands out.
void* encodeState(bool enabled) { return reinterpret_cast<void*>(std::uintptr_t(enabled ? 1 : 2)); }

} // namespace

// The reset has to come first: the steps below set flags to true but not back to false, so a
// second call for another machine would keep old answers. A version that matches no branch, such
// as 5.2, leaves the display name empty.
void Detect() {
  RunningUnderWow64 = Is_Wow64();
  IsWin7OrLater = IsWin8OrLater = IsWin10OrLater = IsWin11 = false;
  IEMajorVersion = 6;
  WindowsDisplayName.clear();

  // The machine's version values stand for both the standard values and RtlGetVersion.
  const platform::OsInfo::Version standard = platform::OsInfo::version();
  const platform::OsInfo::Version rtl = standard;
  const win::DWORD M = standard.major;
  const win::DWORD m = standard.minor;
  qDebug().noquote() << QStringLiteral("WindowsVersion=%1.%2").arg(M).arg(m);
  qDebug().noquote() << QStringLiteral("RTL WindowsVersion=%1.%2").arg(rtl.major).arg(rtl.minor);
  qDebug().noquote() << QStringLiteral("RTL WindowsVersion Build=%1").arg(rtl.build);

  // Neither helper sets IsWin7OrLater; the version tests below have done so by the time one of
  // them is called.
  auto setWin10 = [] {
    WindowsDisplayName = QStringLiteral("Windows 10");
    IsWin8OrLater = IsWin10OrLater = true;
  };
  auto setWin11 = [] {
    WindowsDisplayName = QStringLiteral("Windows 11");
    IsWin8OrLater = IsWin10OrLater = IsWin11 = true;
  };
  // Major versions above 6 need their own test, because the minor comparisons below fail for 10.0,
  // whose minor number is 0.
  if (M > 6)
    IsWin7OrLater = IsWin8OrLater = true;
  if (M >= 6 && m >= 1)
    IsWin7OrLater = true;
  if (M >= 6 && m >= 2)
    IsWin8OrLater = true;
  if (M == 5 && m == 1)
    WindowsDisplayName = QStringLiteral("Windows XP");
  if (M == 6) {
    switch (m) {
    case 0: WindowsDisplayName = QStringLiteral("Windows Vista"); break;
    case 1: WindowsDisplayName = QStringLiteral("Windows 7"); break;
    case 2: WindowsDisplayName = QStringLiteral("Windows 8"); break;
    case 3: WindowsDisplayName = QStringLiteral("Windows 8.1"); break;
    default: break;
    }
  }
  if (M == 6 && m > 3) {
    WindowsDisplayName = QStringLiteral("Windows 10");
    const QString product =
        readMachineString(QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                          QStringLiteral("ProductName")).trimmed().toUpper();
    if (product.contains(u"WINDOWS 10"))
      setWin10();
    if (product.contains(u"WINDOWS 11"))
      setWin11();
  }
  if (M >= 10)
    setWin10();
  if (M >= 11)
    setWin11();
  // Windows 11 still reports version 10.0, so the build number decides: 10.0.19045 stays Windows
  // 10, 10.0.22631 becomes Windows 11. This has to follow the setWin10 call above, which would
  // otherwise overwrite the display name.
  if ((rtl.major >= 10 || M >= 10) && rtl.build >= 22000)
    setWin11();
  if (IsWin11)
    qDebug().noquote() << QStringLiteral("Windows 11 detected");

  AppFolder = withoutTrailingBackslash(platform::Machine::appFolderWindowsPath());
  WindowsFolder = platform::OsInfo::windowsFolder();
  SystemFolder = platform::OsInfo::systemFolder();
  WindowsTempFolder = WindowsFolder + u"\\TEMP";

  // As the machine's environment names it: a Wine prefix keeps it in the profile itself
  // (C:\users\<user>\Temp), which it makes, and never makes AppData\Local\Temp.
  UserTempFolder = platform::OsInfo::tempFolder();

  bool exists = false;
  const QString ieVersion = readMachineString(QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer"),
                                              QStringLiteral("Version"), &exists);
  // Version 8.0.6001 gives 8. A missing value, one without a dot or one whose first part is no
  // number leaves 6.
  if (exists && ieVersion.contains(u'.')) {
    bool ok = false;
    const int major = ieVersion.left(ieVersion.indexOf(u'.')).toInt(&ok);
    IEMajorVersion = ok ? major : 6;
  }
}

QString Temp_FilePath(const QString& name) {
  QString folder = UserTempFolder.trimmed();
  if (folder.isEmpty())
    folder = WindowsTempFolder.trimmed();
  if (folder.isEmpty())
    folder = AppFolder;
  folder = withoutTrailingBackslash(folder);
  if (!win::DirectoryExists(folder)) {
    // Each missing folder from the drive down, by the layer's confined calls.
    const QStringList parts = folder.split(u'\\');
    // The walk starts at the drive, then for C:\Data\Temp it tests C:\Data and C:\Data\Temp in
    // turn, because CreateDirectoryW makes one level at a time.
    QString path = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
      path += u'\\' + parts.at(i);
      if (parts.at(i).isEmpty() || win::DirectoryExists(path))
        continue;
      // A failed create is accepted when the folder exists by now, for another program may have
      // made it in between. A last error of 0 is replaced by ERROR_PATH_NOT_FOUND, so the
      // exception carries a reason.
      if (!win::CreateDirectoryW(path) && !win::DirectoryExists(path))
        throwSystemError(win::GetLastError() ? win::GetLastError() : win::DWORD(win::ERROR_PATH_NOT_FOUND));
    }
  }
  return folder + u'\\' + name;
}

int Run_AndWait(const QString& commandLine, const QString& workingFolder, win::WORD showMode) {
  // Hidden or shown makes no difference to the layer's programs.
  Q_UNUSED(showMode);
  return runCommandLine(commandLine, workingFolder, true);
}

int Run_NoWait(const QString& commandLine, const QString& workingFolder, win::WORD showMode) {
  Q_UNUSED(showMode);
  return runCommandLine(commandLine, workingFolder, false);
}

int Run_AndWaitOnClick(const QString& commandLine, const QString& workingFolder, const std::function<void()>& whileWaiting) {
  return runCommandLine(commandLine, workingFolder, true, true, whileWaiting);
}

namespace {
platform::RunOptions onClick() {
  platform::RunOptions options;
  options.askHostProgram = platform::ProcessRunner::hostProgramQuestion();
  return options;
}
} // namespace

void Shell_Open(QObject* owner, const QString& file, const QString& parameters) {
  Q_UNUSED(owner);
  // A No or a cancelled prompt ends quietly here; Shell_RunAs reports the same case as false.
  const auto result = platform::Shell::execute(QStringLiteral("open"), file, parameters, QString(), onClick());
  if (result.error && result.error != win::DWORD(win::ERROR_CANCELLED))
    throwSystemError(result.error);
}

bool Shell_RunAs(QObject* owner, const QString& file, const QString& parameters) {
  Q_UNUSED(owner);
  const auto result = platform::Shell::execute(QStringLiteral("runas"), file, parameters, QString(), onClick());
  if (result.error == win::DWORD(win::ERROR_CANCELLED))
    return false;
  if (result.error)
    throwSystemError(result.error);
  return true;
}

void Shell_RunAsAndWait(QObject* owner, const QString& file, const QString& parameters,
                        win::WORD showMode, int pollIntervalMs) {
  Q_UNUSED(owner);
  Q_UNUSED(showMode);
  if (platform::OsInfo::version().major <= 5) {
    // No elevation before Vista: a plain start with the parameters kept.
    const QString commandLine = parameters.isEmpty()
                                    ? platform::CommandLine::quote(file)
                                    : platform::CommandLine::quote(file) + u' ' + parameters;
    Q_UNUSED(showMode);
    // Handling events keeps windows answering during the wait, but also lets a further click run
    // code before this call returns. Callers have to allow for that, here and in the elevated
    // start below.
    Run_AndWaitOnClick(commandLine, AppFolder, [] { QCoreApplication::processEvents(); });
    return;
  }
  platform::RunOptions options = onClick();
  options.wait = true;
  options.pollMs = pollIntervalMs > 0 ? pollIntervalMs : 1;
  options.whileWaiting = [] { QCoreApplication::processEvents(); };
  const auto result = platform::Shell::execute(QStringLiteral("runas"), file, parameters, QString(), options);
  if (result.error && result.error != win::DWORD(win::ERROR_CANCELLED))
    throwSystemError(result.error);
}

bool Is_Wow64() {
  const platform::Machine* machine = platform::Machine::current();
  return machine && machine->isWin64();
}

bool Is_Wow64Process(std::intptr_t processHandle) {
  // The layer knows only its own process as a Windows one.
  return processHandle == CurrentProcessHandle && Is_Wow64();
}

bool Wow64_DisableRedirection() {
  void* ignored = nullptr;
  return Wow64_DisableRedirectionEx(&ignored);
}

// The previous state goes out through the pointer so that calls can nest: if redirection was
// already off, the matching Wow64_RevertRedirection leaves it off, where Wow64_EnableRedirection
// would turn it on regardless. A null pointer is accepted, and the state is then lost.
bool Wow64_DisableRedirectionEx(void** previousState) {
  // As on 32-bit Windows, a process outside WOW64 has no redirection to switch.
  if (!Is_Wow64()) {
    win::SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  const bool previous = platform::WinPath::setFsRedirection(false);
  if (previousState)
    *previousState = encodeState(previous);
  return true;
}

bool Wow64_EnableRedirection() {
  if (!Is_Wow64()) {
    win::SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  platform::WinPath::setFsRedirection(true);
  return true;
}

bool Wow64_RevertRedirection(void* previousState) {
  // Just the two values made by encodeState pass, 1 for on and 2 for off. Null is neither, so a
  // state variable that was never filled is refused instead of being taken for off. Outside WOW64
  // the error is ERROR_INVALID_FUNCTION whatever the state.
  if (!Is_Wow64() || (previousState != encodeState(true) && previousState != encodeState(false))) {
    win::SetLastError(Is_Wow64() ? win::DWORD(win::ERROR_INVALID_PARAMETER) : ERROR_INVALID_FUNCTION);
    return false;
  }
  platform::WinPath::setFsRedirection(previousState == encodeState(true));
  return true;
}

std::uint64_t Get_TotalRAM() { return platform::OsInfo::totalPhysicalMemory(); }

int Get_CPUCount() {
  const int count = platform::OsInfo::processorCount();
  return count > 0 ? count : 1;
}

QString Get_UserName() { return platform::OsInfo::userName(); }

QString Get_ComputerName() { return platform::OsInfo::computerName(); }

QString Get_InteractiveUserSID() { return platform::OsInfo::interactiveUserSid(); }

bool Is_Admin() { return platform::OsInfo::isAdmin(); }

QString Get_SpecialFolder(QObject* owner, int csidl) {
  Q_UNUSED(owner);
  return platform::OsInfo::specialFolder(csidl);
}

// Has to be called right after the failure, because a later call of the layer may replace the last
// error.
QString Get_LastErrorText() { return platform::OsInfo::errorText(win::GetLastError()); }

QString Get_ErrorText(win::DWORD code) { return platform::OsInfo::errorText(code); }

bool Set_Privilege(const QString& privilegeName, bool enable) {
  // The program already runs with every right the machine gives it.
  Q_UNUSED(privilegeName);
  Q_UNUSED(enable);
  return true;
}

bool Exit_Windows(win::WORD flags) { return platform::OsInfo::requestExitWindows(flags); }

bool Shutdown_Windows() { return Exit_Windows(EWX_SHUTDOWN); }

bool Reboot_Windows() { return Exit_Windows(EWX_REBOOT); }

void Trim_WorkingSet() {}

// Moves a value that misses a multiple of unit by exactly one onto that multiple, looking at the
// first count multiples. With unit 1024 and count 4, both 1023 and 1025 give 1024, while 1024
// itself and 2000 come back unchanged. A zero in any argument returns value as it is.
std::uint64_t Snap_OffByOneToMultiple(std::uint64_t value, std::uint64_t unit, std::uint64_t count) {
  if (value == 0 || unit == 0 || count == 0)
    return value;
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (k > UINT64_MAX / unit)
      break;
    const std::uint64_t p = unit * k;
    // Multiples only grow, so once one lies more than 1 above value no later one can match: for
    // 2000, the second multiple 2048 ends the search.
    if (p - 1 > value)
      return value;
    if (p == value + 1 || p == value - 1)
      return p;
  }
  return value;
}

} // namespace quib_apptools2
