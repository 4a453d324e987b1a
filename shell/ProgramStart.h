#pragma once
// The program block of QX27: single instance, the checks that refuse to run, the maintenance
// modes that do one job and end, the interactive start and the shutdown.
#include <functional>

namespace ProgramStart {

// The whole run; returns the process exit code.
int Run(int argc, char** argv);

// -SETUPKN2 (driver and background service set-up) is carried out here once that code is
// built; until then the mode only does the common work and ends.
extern std::function<void()> SetupKN2Handler;
// The internet library's shutdown at the end of the run (not called when a maintenance mode
// set InetLibShutDown).
extern std::function<void()> InetLibShutdown;
// Pages, module windows and dialogs register their factories here before the start.
extern std::function<void()> RegisterWindows;

// Ten times a 20 ms sleep followed by processing all pending events (about 200 ms).
void WaitPumpMessages();

// Exit codes.
constexpr int ExitOk = 0;
constexpr int ExitRefused = 1;     // a check refused to run
constexpr int ExitNoMachine = 2;   // the machine could not be opened

} // namespace ProgramStart
