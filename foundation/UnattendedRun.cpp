/*
 * Gathers what happens during a run without a person and turns it into an exit code, log lines and
 * one closing outcome line. Steps report through Failed, Refused, NothingToDo and Record, which
 * all work on one shared code; Record also adds to a total that the outcome line counts from.
 * WorkDone has to be called before TellOutcome, or no outcome is written. Code and flags are
 * atomic and the total has its mutex, so steps may report from several threads.
 */
#include "foundation/UnattendedRun.h"

#include <QDebug>

#include <atomic>
#include <mutex>
#include <utility>

namespace UnattendedRun {

namespace {

// ExitFailed stays until Reset. ExitNothingToDo replaces only ExitDone. Between ExitRefused and
// ExitPartly the later report stands.
std::atomic<int> g_code{ExitDone};
std::atomic<bool> g_workDone{false};      // WorkDone was told: the run ends with its outcome line
std::atomic<bool> g_outcomeTold{false};   // that line is written, once
std::function<void()> g_windowStays;
std::mutex g_totalMutex;
StepOutcome g_total;

// QStringList::value gives an empty string for an index past the end, so short argument lists
// simply do not match.
bool is(const QStringList& args, int i, const char* text) {
  return args.value(i).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

void log(const QString& text) {
  // One line each: the log is read line by line.
  qWarning().noquote() << QStringLiteral("*** ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

bool IsTask(const QStringList& args) { return is(args, 0, "-TASK"); }

bool ClosesWhenDone(const QStringList& args) {
  if (!IsTask(args))
    return false;
  if (is(args, 2, "-CLOSE"))
    return true;
  // A task naming no run has its "-CLOSE" where the run's name would stand.
  return is(args, 1, "-CLOSE");
}

void Failed(const QString& reason) {
  log(reason);
  g_code = ExitFailed;
}

void Refused(const QString& reason) {
  log(reason);
  int code = g_code;
  // A failed exchange loads the current code into the local variable, so the loop checks again
  // before it tries again. A plain store could overwrite an ExitFailed that another thread set in
  // between.
  while (code != ExitFailed && !g_code.compare_exchange_weak(code, ExitRefused)) {
  }
}

void NothingToDo(const QString& reason) {
  log(reason);
  int done = ExitDone;
  // One attempt is enough: if the code is no longer ExitDone, something was already reported that
  // must stay.
  g_code.compare_exchange_strong(done, ExitNothingToDo);
}

void Record(const QString& step, const StepOutcome& outcome) {
  {
    std::lock_guard<std::mutex> lock(g_totalMutex);
    g_total.add(outcome);
  }
  if (outcome.anyRefused()) {
    log(step + QStringLiteral(": ") + outcome.refusedLogText());
    int code = g_code;
    while (code != ExitFailed && code != ExitPartly && !g_code.compare_exchange_weak(code, ExitPartly)) {
    }
  }
  // Kept items, like the pending ones below, are logged and counted but leave the exit code as it
  // is.
  if (outcome.keptCount() > 0)
    log(step + QStringLiteral(": ") + outcome.keptLogText());
  // This stands after the refusals so that a skip has the last word: a step with 2 refused and 1
  // skipped item takes the code from 0 to 4 and then to 2.
  if (outcome.anySkipped()) {
    // A step that left items for want of their backup stopped: the run failed.
    log(step + QStringLiteral(": ") + outcome.skippedLogText());
    g_code = ExitFailed;
  }
  if (outcome.pendingCount() > 0)
    log(step + QStringLiteral(": ") + outcome.pendingLogText());
}

// Returns a copy made under the lock, so the caller can read it while other steps go on recording.
StepOutcome Total() {
  std::lock_guard<std::mutex> lock(g_totalMutex);
  return g_total;
}

int ExitCode() { return g_code; }

// The window hook is not cleared; it stays set for the next run in the process.
void Reset() {
  g_code = ExitDone;
  g_workDone = false;
  g_outcomeTold = false;
  std::lock_guard<std::mutex> lock(g_totalMutex);
  g_total.clear();
}

void SetWindowStaysHook(std::function<void()> hook) { g_windowStays = std::move(hook); }

QString WorkDoneLine() { return QStringLiteral("Scheduled run's work over"); }

QString WindowStaysLine() { return QStringLiteral("The result window stays open until it is closed."); }

QString OutcomeLead() { return QStringLiteral("Outcome: "); }

QString OutcomeLine() {
  const int code = ExitCode();
  const StepOutcome total = Total();
  QString what;
  switch (code) {
  case ExitDone: what = QStringLiteral("done"); break;
  case ExitPartly: what = QStringLiteral("done in part"); break;
  case ExitNothingToDo: what = QStringLiteral("nothing to do"); break;
  case ExitRefused: what = QStringLiteral("refused, nothing was changed"); break;
  default: what = QStringLiteral("failed"); break;
  }
  QString line = OutcomeLead() + what + QStringLiteral(" (exit code %1)").arg(code);
  // Only what the steps recorded is counted: a run whose steps recorded nothing names no count.
  if (!total.isEmpty()) {
    QStringList counts;
    // The done count is named even when it is 0, the others only above 0. A failed run with just 3
    // skipped items reads "Outcome: failed (exit code 2): before it failed, 0 items done, 3
    // skipped without a backup."
    counts << (total.doneCount() == 1 ? QStringLiteral("1 item done") : QStringLiteral("%1 items done").arg(total.doneCount()));
    if (total.refusedCount() > 0)
      counts << QStringLiteral("%1 refused by the machine").arg(total.refusedCount());
    if (total.keptCount() > 0)
      counts << QStringLiteral("%1 kept").arg(total.keptCount());
    if (total.skippedCount() > 0)
      counts << QStringLiteral("%1 skipped without a backup").arg(total.skippedCount());
    if (total.pendingCount() > 0)
      counts << QStringLiteral("%1 waiting for Wine's end").arg(total.pendingCount());
    // A failed run's counts are what its steps took before it failed.
    line += (code == ExitFailed ? QStringLiteral(": before it failed, ") : QStringLiteral(": ")) +
            counts.join(QStringLiteral(", "));
  }
  return line + QLatin1Char('.');
}

void TellOutcome() {
  // The order of the two tests matters: a call before WorkDone must not use up the flag, or the
  // real outcome line would never be written.
  if (g_workDone && !g_outcomeTold.exchange(true))
    log(OutcomeLine());
}

bool WorkDone(const QStringList& args, const QString& summary) {
  log(WorkDoneLine() + QStringLiteral(": ") + summary);
  g_workDone = true;
  const bool close = ClosesWhenDone(args);
  if (!close) {
    // The hook runs before the line is logged, so whoever waits for that line finds the hook's
    // work already done.
    if (g_windowStays)
      g_windowStays();
    log(WindowStaysLine());
  }
  return close;
}

} // namespace UnattendedRun
