#pragma once
// How a run that no person waits at ends: the scheduled task ("-TASK" with "-OCO" or
// "-STARTPAGE", "-CLOSE" third) and the installer's switches. The page that did the work tells
// its end here whatever the work found (findings, nothing, a step that failed, every part
// switched off): with "-CLOSE" the program ends, without it the result window stays for the
// person. What went wrong on the way is told here too and becomes the exit code.
#include <QString>
#include <QStringList>

#include "foundation/StepOutcome.h"
#include <functional>

namespace UnattendedRun {

// The program's exit codes (the README's table).
constexpr int ExitDone = 0;         // the work ran to its end, also when it found nothing to delete
constexpr int ExitRefused = 1;      // the work never started: a check said no, or another instance has the machine
constexpr int ExitFailed = 2;       // the machine could not be read or saved, or a step stopped (its backup failed)
constexpr int ExitNothingToDo = 3;  // the run had no work: every part of it switched off, or "-TASK" names no run
constexpr int ExitPartly = 4;       // the work ran to its end, but the machine refused some of its items

// Args: the program's arguments after its name (compared without regard to case).
bool IsTask(const QStringList& args);
// "-TASK" first and "-CLOSE" third; for a "-TASK" naming no run, "-CLOSE" second as well.
bool ClosesWhenDone(const QStringList& args);

// A step of the run failed: the reason goes to the run's log, the exit code is ExitFailed.
void Failed(const QString& reason);
// The work could not start (something it needs is missing): logged; the exit code is
// ExitRefused unless a step failed.
void Refused(const QString& reason);
// The run had no work: logged; the exit code is ExitNothingToDo unless a step failed.
void NothingToDo(const QString& reason);
// A step of the run ended with what the machine took (Step names it for the log): its refusals,
// keeps and items skipped without a backup are logged, a refusal makes the exit code ExitPartly
// unless a step failed, a skip makes it ExitFailed (the step stopped), and it joins the run's
// total.
void Record(const QString& step, const StepOutcome& outcome);
// What the run's steps recorded so far.
StepOutcome Total();

// The run's exit code so far (ExitDone when nothing was told).
int ExitCode();
// Forgets what was told (tests run many pages in one process).
void Reset();

// The work of a scheduled run is over; Summary says what the page did, for the log. True when
// the program is to end now ("-CLOSE"); false when its window stays for the person, which the
// log says too. The run's outcome line (OutcomeLine) is written last, by TellOutcome.
bool WorkDone(const QStringList& args, const QString& summary);

// The run's last line: its outcome in words of the exit code so far, with the counts of Total()
// ("done in part (exit code 4): 12 items done, 2 refused by the machine, 1 kept, 3 skipped
// without a backup.").
QString OutcomeLine();
// Writes OutcomeLine() once, as the program's last act, for a run whose work told its end
// (WorkDone): what its end changed (the save of its changes failed) is in it. Later calls, and
// a run that never got to its work, write nothing.
void TellOutcome();

// Called when a scheduled run's window stays after its work: from then on a later start may
// reach that window (during the work its pages are in use). Empty: nothing to call.
void SetWindowStaysHook(std::function<void()> hook);

// The log lines a run writes (tests wait for them).
QString WorkDoneLine();
QString WindowStaysLine();
// How OutcomeLine starts.
QString OutcomeLead();

} // namespace UnattendedRun
