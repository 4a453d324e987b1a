#pragma once
// The program block of QX27: single instance, the checks that refuse to run, the maintenance
// modes that do one job and end, the interactive start and the shutdown.
#include "foundation/UnattendedRun.h"
#include "shell/nogui_Startup.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <functional>

namespace platform { class Machine; }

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
// Started on a thread once the machine is open, when the main page comes up at the start: the
// start page's system probe, so its information bar need not wait for it.
extern std::function<void()> StartFirstPageProbe;

// Registry saves held back (Wine runs) or failed (full disk, rights) are told to the user once;
// a failed save offers a retry.
void WatchSaves(platform::Machine& machine);
QString SaveFailedText(const QString& reason);
// The question after a failed save in the interface's language, beside its picture: true to
// try again.
bool AskSaveAgain(const QString& reason);
QPixmap SaveQuestionIcon();
// In the interface's language for a person; in English for a run nobody waits at (its log).
QString SaveHeldText(const QString& reason);

// Runs no person waits at: the scheduled task (-TASK with any P2) and the maintenance switches
// an installer runs (all but -SAVE). They show no box; errors go to the run's log.
bool IsUnattended(const nogui_Startup::StartArgs& args);
// Host folder of the program folder (C:\Program Files\Vantrelle\...) in a prefix not opened yet.
QString ProgramFolderOf(const QString& prefix);
// Refusal of a scheduled run on a machine without the program folder.
QString ProgramFolderMissingText(const QString& prefix);

// Ten times a 20 ms sleep followed by processing all pending events (about 200 ms).
void WaitPumpMessages();

// Exit codes, from the one table of UnattendedRun.
constexpr int ExitOk = UnattendedRun::ExitDone;
constexpr int ExitRefused = UnattendedRun::ExitRefused;    // a check refused to run
constexpr int ExitNoMachine = UnattendedRun::ExitFailed;   // the machine could not be opened
constexpr int ExitSaveFailed = UnattendedRun::ExitFailed;  // the machine's changes could not be saved

// A run that found another instance holding the machine: an unattended run says on its log
// what holds it (Answer, the holder's HolderAnswer) and ends ExitRefused, since it did
// nothing; a person's start ends ExitOk, the holder's window came forward.
int AnotherInstance(const nogui_Startup::StartArgs& args, const QByteArray& answer);
// The request a later start sends to the instance holding the machine.
QByteArray RequestOf(const nogui_Startup::StartArgs& args);
// What an instance answers a run nobody waits at, which it never takes over: "BUSY" from a
// scheduled run (and its result window), "SETUP" from an installer's switch, "INUSE" from a
// person's start.
QByteArray HolderAnswer(const nogui_Startup::StartArgs& args);

} // namespace ProgramStart
