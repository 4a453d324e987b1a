#pragma once
// Facts about the Windows of the current machine and the host it runs on: version values,
// user and computer names, rights, memory and processor figures, shell folders, error texts,
// and the record of shutdown requests (the layer never shuts the host down).
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace platform::OsInfo {

struct Version {
  win::DWORD major = 0;
  win::DWORD minor = 0;
  win::DWORD build = 0;
};
// From HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion (64-bit view): the major/minor
// DWORDs when present, else CurrentVersion ("6.1"); build from CurrentBuildNumber. Zeros when
// no machine is current.
Version version();

// Account name of the machine's user: the last folder of its profile, else $USER.
QString userName();
// The user's profile folder (Windows path), from the ProfileList.
QString profileFolder();
// NetBIOS name: the machine's ComputerName value, else the host name upper-cased.
QString computerName();
// SID of the interactive user (the machine's user).
QString interactiveUserSid();
// The machine's hives can be written: administrator rights as the program sees them.
bool isAdmin();

// Host figures.
win::QWORD totalPhysicalMemory();  // bytes; 0 when unknown
int processorCount();              // logical processors; 0 when unknown
struct SystemTimes {
  win::QWORD idle = 0;    // FILETIME units, summed over processors
  win::QWORD kernel = 0;  // includes idle, as GetSystemTimes gives it
  win::QWORD user = 0;
};
bool systemTimes(SystemTimes* times);

// Folders (Windows paths, no trailing backslash).
QString windowsFolder();  // C:\Windows
QString systemFolder();   // C:\Windows\System32
// Shell folder by CSIDL (flags in the high byte are ignored); empty when unknown.
QString specialFolder(int csidl);
// %NAME% references expanded from the user's and the machine's environment; unknown names
// stay as written, as ExpandEnvironmentStrings leaves them.
QString expandEnvironmentStrings(const QString& text);
// The user's temporary folder as the machine's environment names it (TEMP, else TMP, expanded;
// Wine keeps it at C:\users\<user>\Temp), when it is a folder of the machine; else the profile's
// (the local application-data folder's Temp). Empty when neither is known.
QString tempFolder();

// English system text of an error code, ending with CR LF as the system gives it.
QString errorText(win::DWORD code);

// Shutdown and restart requests (ExitWindowsEx flags), recorded instead of carried out.
constexpr win::DWORD EWX_LOGOFF = 0x0;
constexpr win::DWORD EWX_SHUTDOWN = 0x1;
constexpr win::DWORD EWX_REBOOT = 0x2;
constexpr win::DWORD EWX_FORCE = 0x4;
constexpr win::DWORD EWX_POWEROFF = 0x8;
bool requestExitWindows(win::DWORD flags);
QList<win::DWORD> exitWindowsRequests();
void clearExitWindowsRequests();

} // namespace platform::OsInfo
