#pragma once
// The processes of the current machine as Windows would list them: only programs that Wine
// runs for this machine's prefix count, found by their Windows image name, never a host
// program of the same name nor a Wine program of another prefix. Also the holders of a
// browser's profile lock inside the machine, since a browser run from elsewhere on that
// profile holds its databases just the same.
//
// A process is named by its pid and start time, so a pid reused after the process ended is
// never taken for it.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace platform::MachineProcesses {

struct Process {
  qint64 pid = 0;
  quint64 startTime = 0;  // clock ticks after boot, from /proc/<pid>/stat
  QString imageName;      // Windows image name ("chrome.exe"), or the host program's name
};

// The Wine processes of the prefix whose image name is exeName (any case).
QList<Process> byImageName(const QString& exeName);
// The Wine processes of a given prefix (host path) whose image name is exeName.
QList<Process> byImageName(const QString& prefixHostPath, const QString& exeName);

// True while pid is still the process that started at startTime.
bool stillRunning(const Process& p);
// The process of pid as it is now; nullopt when there is none.
std::optional<Process> processOf(qint64 pid);

// Holder of a Chromium profile lock in the host folder "User Data": the process named by the
// SingletonLock link ("host-pid") while it lives and holds files of that folder, or a process
// holding the Windows "lockfile" open.
std::optional<Process> chromiumLockHolder(const QString& userDataHostPath);
// Holder of a Firefox profile lock in the host profile folder: the fcntl lock on
// ".parentlock", the "lock" link ("ip:+pid") while its process lives and holds files of that
// folder, or a process holding the Windows "parent.lock" open.
std::optional<Process> firefoxLockHolder(const QString& profileHostPath);

// Tests: answer from this list instead of the host (image names are matched as given; lock
// holders are still looked up on the host).
void setFakeProcesses(std::optional<QList<Process>> processes);

} // namespace platform::MachineProcesses
