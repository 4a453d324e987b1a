#pragma once
// Finding running processes by executable name, as the Windows process list shows them: a
// program that Wine runs is found by its Windows image name, a host program by its own.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::ProcessLookup {

// True when a process with this executable file name runs (any case; "x.exe" also matches a
// host program named "x").
bool existsByExeName(const QString& exeName);

// Tests: answer from this list of executable names instead of the host's processes;
// std::nullopt goes back to the host.
void setFakeProcesses(std::optional<QStringList> exeNames);

} // namespace platform::ProcessLookup
