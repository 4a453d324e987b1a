#pragma once
// Every message box and question dialog of the program runs through here. Tests answer boxes
// in advance (setNextAnswer), so none of them ever waits on a dialog; and a run without an
// interactive desktop (no display, offscreen) never blocks on a box nobody can see: it writes
// the text to stderr and takes the box's default answer. An unattended run (a scheduled task,
// an installer's maintenance switch) shows no box even on a desktop: each becomes a log line.
#include <QList>
#include <QString>
#include <functional>

class QDialog;

namespace MessageBoxes {

// Results of the question dialogs, as the Windows message box returns them.
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class Icon { None, Information, Warning, Error, Question };

// One box as it was put up.
struct Shown {
  QString kind;     // "YesNo", "OkAbort", "Custom", "Ok", "System"
  QString caption;
  QString text;
  int answer = 0;   // what the caller got back
  bool remember = false;
};

// Queues the answer (and the state of the "remember" box) for the next box; boxes take
// queued answers in order.
void setNextAnswer(int answer, bool remember = false);
void clearAnswers();
int queuedAnswers();

// The boxes put up since the last clearLog() (at most the last 100).
QList<Shown> log();
void clearLog();

// True while a person can see and answer a box: a GUI application on a real display.
bool interactiveDesktop();

// No person waits at this run: from now on no box is shown or queued answer taken. Every box
// writes "*** <caption>: <text>" as a warning to the run's log and gives its default answer.
void setUnattended(bool unattended);
bool unattended();

// Runs a modal dialog. With a queued answer the dialog is not shown: apply(answer, remember)
// puts it into the answered state. Without an interactive desktop apply(defaultAnswer, false)
// is used and the text goes to stderr. Otherwise the dialog runs modally. The dialog's result
// is read back by the caller afterwards; `what` is logged with the answer reported by
// result().
int run(QDialog& dialog, Shown what, int defaultAnswer,
        const std::function<void(int answer, bool remember)>& apply,
        const std::function<int()>& result, const std::function<bool()>& rememberState = {});

// A plain system message box with one OK button (start-up refusals, "Translation saved...").
void systemBox(Icon icon, const QString& caption, const QString& text);

} // namespace MessageBoxes
