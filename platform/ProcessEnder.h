#pragma once
// Ends a process at once, as TerminateProcess does: SIGKILL, and only while its pid still
// names the process that started at the recorded time. Tests swap the ender for a recorder.
#include "platform/MachineProcesses.h"

#include <functional>

namespace platform::ProcessEnder {

// True when the process was ended (or had ended already).
bool terminate(const MachineProcesses::Process& p);

// Asks the process to quit (SIGTERM), with the same check of its start time; false when the
// request could not be delivered or the id names another process now.
bool quit(const MachineProcesses::Process& p);

// Replaces the ender (null restores the real one); returns the previous replacement.
using Ender = std::function<bool(const MachineProcesses::Process&)>;
Ender setEnder(Ender ender);

} // namespace platform::ProcessEnder
