#pragma once
// The host's running processes as Windows would show them: the process object of the
// performance data (one instance per host process, "Idle" with id 0 holding the idle time,
// "System" with id 4 holding the kernel threads and interrupt time, so shares are shares of
// the whole machine), and the per-process questions a process list asks: the image in device
// form, the rights a caller gets, the priority class, the token user, the bitness, modules,
// handles and threads. Programs that Wine runs appear under the Windows path Wine gives them;
// host programs under Z:.
//
// A process is its id plus its start time: changes check the start time first and leave a
// process alone whose id was reused.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace platform::ProcessTable {

// One instance of the process object (230).
struct Instance {
  QString name;                  // instance name (image name without ".exe")
  win::DWORD pid = 0;            // counter 784
  win::DWORD parentPid = 0;      // counter 1410
  win::QWORD processorTime = 0;  // counter 6, 100-ns units
  win::QWORD workingSet = 0;     // counters 180 and 1478, bytes
  win::QWORD startTime = 0;      // counter 684: clock ticks after boot; 0 for Idle and System
  win::DWORD priorityClass = 0;  // the class GetPriorityClass gives at the same instant; 0 unknown
};

// The snapshot; false when /proc cannot be read.
bool read(QList<Instance>* instances);

// Access rights as OpenProcess grants them.
constexpr win::DWORD PROCESS_TERMINATE = 0x0001;
constexpr win::DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr win::DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr win::DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
// PROCESS_QUERY_INFORMATION when the caller may read the executable link (own processes; root
// all), PROCESS_QUERY_LIMITED_INFORMATION when only the status is readable, 0 for none.
win::DWORD openAccess(win::DWORD pid);

// GetProcessImageFileName: "\Device\HarddiskVolume3\windows\notepad.exe"; empty for a zombie
// or a process that cannot be read. limited: only the argument vector or command name counts.
QString imageFileName(win::DWORD pid, bool limited = false);
// The Windows path of an image (what the device form names); empty as above.
QString imagePath(win::DWORD pid, bool limited = false);
// QueryDosDevice("C:"): the volume device of a drive of the machine; Z: always answers.
QString queryDosDevice(const QString& drive);

// Priority classes (GetPriorityClass values).
constexpr win::DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr win::DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr win::DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr win::DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
constexpr win::DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr win::DWORD REALTIME_PRIORITY_CLASS = 0x100;
// From the main thread's nice value and policy; 0 when gone.
win::DWORD priorityClass(win::DWORD pid);
win::DWORD priorityClassOfNice(int nice, bool realtime);
int niceOfPriorityClass(win::DWORD priorityClass);  // INT_MIN for an unknown class
// Renices every thread of the process while it still started at startTime (0: unchecked).
// False when a thread refuses or the process is another one; real time is not offered.
bool setPriorityClass(win::DWORD pid, win::QWORD startTime, win::DWORD priorityClass);

// The process's start time (clock ticks after boot); 0 when gone or a zombie.
win::QWORD startTimeOf(win::DWORD pid);
// Ends the process with the caller's rights: the quit request (SIGTERM) first, the
// termination (SIGKILL) when the request could not be delivered. False when the id names
// another process now, or neither could be delivered.
bool endProcess(win::DWORD pid, win::QWORD startTime);

// Token user: root and system accounts S-1-5-18, the machine's user its SID, other users a
// SID with several sub-authorities. Empty when gone.
QString tokenUserSid(win::DWORD pid);
// A 32-bit image on a win64 machine (PE machine i386 or ELF class 32).
bool is32Bit(win::DWORD pid);
int threadCount(win::DWORD pid);

struct Module {
  QString path;           // Windows path
  win::QWORD size = 0;    // mapped bytes
};
QList<Module> modules(win::DWORD pid);
struct Handle {
  win::DWORD value = 0;   // the descriptor number
  win::DWORD type = 0;    // 2 folder, 28 file
  QString name;           // Windows path
};
QList<Handle> handles(win::DWORD pid);

// Tests: parse one stat line (the text of /proc/<pid>/stat).
struct StatFields {
  QString comm;
  char state = 0;
  win::DWORD ppid = 0;
  unsigned long long flags = 0, utime = 0, stime = 0, startTime = 0, rssPages = 0;
  int nice = 0, threads = 0, policy = 0;
};
bool parseStat(const QByteArray& text, StatFields* out);

} // namespace platform::ProcessTable
