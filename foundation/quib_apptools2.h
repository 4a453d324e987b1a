#pragma once
// OS and folder state of the process, the program runner, shell execution and the small
// system services every module shares, over the platform layer.
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace quib_apptools2 {

// Raised where a routine fails with a system error. A window shows its reason in the
// interface's language (shown); a log line keeps the system's English words (logWords).
class ESystemError : public std::runtime_error {
public:
  ESystemError(win::DWORD code, const QString& text);
  win::DWORD code() const { return m_code; }
  QString shown() const;
  QString logWords() const { return m_text.trimmed(); }

private:
  win::DWORD m_code;
  QString m_text;
};

// Set by Detect(), read-only afterwards.
extern bool RunningUnderWow64;
extern bool IsWin7OrLater;
extern bool IsWin8OrLater;
extern bool IsWin10OrLater;
extern bool IsWin11;
extern std::int32_t IEMajorVersion;
extern QString WindowsDisplayName;
extern QString AppFolder;
extern QString WindowsFolder;
extern QString SystemFolder;
extern QString WindowsTempFolder;
extern QString UserTempFolder;  // platform::OsInfo::tempFolder() at Detect

// The way to a file the program writes into the user's temporary folder (UserTempFolder, else
// WindowsTempFolder, else AppFolder): the folder is made when missing. Raises ESystemError with
// the reason when it cannot be made.
QString Temp_FilePath(const QString& name);

// The start-up detection: called once by the program's start (after the registry layer is
// ready) and by tests after they set up a machine. Everything starts from its defaults.
void Detect();

// Program runner: -1 when the program cannot be started. The command line and the working
// folder are used whole, whatever their length.
// A program of the host (outside the machine's drives) is refused: these are the program's own
// starts. -1 with the last error set.
int Run_AndWait(const QString& commandLine, const QString& workingFolder, win::WORD showMode);
int Run_NoWait(const QString& commandLine, const QString& workingFolder, win::WORD showMode);
// A command line from the machine started on a person's click: a program of the host starts
// only after a Yes to the question naming it (ERROR_CANCELLED after a No). WhileWaiting is called
// between short waits until the program, and Wine with what it started, have ended (a window
// keeps answering there).
int Run_AndWaitOnClick(const QString& commandLine, const QString& workingFolder,
                       const std::function<void()>& whileWaiting = {});

// Shell execution, on a person's click: a program of the host asks first. Raise ESystemError on
// a failure other than cancellation.
void Shell_Open(QObject* owner, const QString& file, const QString& parameters);
bool Shell_RunAs(QObject* owner, const QString& file, const QString& parameters);
void Shell_RunAsAndWait(QObject* owner, const QString& file, const QString& parameters,
                        win::WORD showMode, int pollIntervalMs);

// WOW64.
bool Is_Wow64();
// The pseudo handle of the own process is -1.
constexpr std::intptr_t CurrentProcessHandle = -1;
bool Is_Wow64Process(std::intptr_t processHandle);
bool Wow64_DisableRedirection();
bool Wow64_DisableRedirectionEx(void** previousState);
bool Wow64_EnableRedirection();
bool Wow64_RevertRedirection(void* previousState);

// OS facts.
std::uint64_t Get_TotalRAM();
int Get_CPUCount();
QString Get_UserName();
QString Get_ComputerName();
QString Get_InteractiveUserSID();
bool Is_Admin();
QString Get_SpecialFolder(QObject* owner, int csidl);
QString Get_LastErrorText();
QString Get_ErrorText(win::DWORD code);

// Privileges and power.
bool Set_Privilege(const QString& privilegeName, bool enable);
bool Exit_Windows(win::WORD flags);
bool Shutdown_Windows();
bool Reboot_Windows();
void Trim_WorkingSet();

std::uint64_t Snap_OffByOneToMultiple(std::uint64_t value, std::uint64_t unit, std::uint64_t count);

} // namespace quib_apptools2
