/*
 * Decides for each box whether a person, a test or nobody answers it. The order is fixed: an
 * unattended run takes the default, then a queued answer is used, then a run without a desktop
 * takes the default, and only then is a box shown. The switch, the queue and the log share one
 * locked state.
 */
#include "foundation/MessageBoxes.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QTextStream>

#include <cstdio>

namespace MessageBoxes {

namespace {

struct Answer {
  int answer;
  bool remember;
};

// The lock is not recursive, so no function here may call another that takes it while holding it.
struct State {
  QMutex lock;
  bool unattended = false;
  QQueue<Answer> answers;
  QList<Shown> shown;
};

State& state() {
  static State s;
  return s;
}

// Leaves *out untouched and returns false when the queue is empty.
bool takeAnswer(Answer* out) {
  QMutexLocker locker(&state().lock);
  if (state().answers.isEmpty())
    return false;
  *out = state().answers.dequeue();
  return true;
}

void record(const Shown& what) {
  QMutexLocker locker(&state().lock);
  state().shown.append(what);
  while (state().shown.size() > 100)
    state().shown.removeFirst();
}

// Nobody sees the box: keep its text where a person can find it.
void toStderr(const Shown& what) {
  QTextStream err(stderr);
  err << what.caption << QStringLiteral(": ") << what.text << Qt::endl;
}

// The run's log line of a box nobody may see.
void toRunLog(const Shown& what) {
  // Line breaks become spaces so that one box stays one line of the log.
  qWarning().noquote() << QStringLiteral("*** ") + what.caption + QStringLiteral(": ") +
                              QString(what.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

void setUnattended(bool on) {
  QMutexLocker locker(&state().lock);
  state().unattended = on;
}

bool unattended() {
  QMutexLocker locker(&state().lock);
  return state().unattended;
}

void setNextAnswer(int answer, bool remember) {
  QMutexLocker locker(&state().lock);
  state().answers.enqueue({answer, remember});
}

void clearAnswers() {
  QMutexLocker locker(&state().lock);
  state().answers.clear();
}

int queuedAnswers() {
  QMutexLocker locker(&state().lock);
  return int(state().answers.size());
}

QList<Shown> log() {
  QMutexLocker locker(&state().lock);
  return state().shown;
}

void clearLog() {
  QMutexLocker locker(&state().lock);
  state().shown.clear();
}

bool interactiveDesktop() {
  // The cast fails without an application object or with a console-only one, where no widget could
  // be shown.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The lock is held only inside the helpers, never during exec(), so a box opened from within this
// dialog does not block.
int run(QDialog& dialog, Shown what, int defaultAnswer,
        const std::function<void(int, bool)>& apply, const std::function<int()>& result,
        const std::function<bool()>& rememberState) {
  Answer queued{};
  // Returns before the queue and the record: queued answers stay queued, and the box shows up in
  // the run's log but not in log().
  if (unattended()) {
    toRunLog(what);
    apply(defaultAnswer, false);
    return result();
  }
  if (takeAnswer(&queued)) {
    apply(queued.answer, queued.remember);
  } else if (!interactiveDesktop()) {
    toStderr(what);
    apply(defaultAnswer, false);
  } else {
    dialog.exec();
  }
  // Read back from the dialog rather than copied from the queue, so the log holds what the caller
  // really gets.
  what.answer = result();
  what.remember = rememberState ? rememberState() : false;
  record(what);
  return what.answer;
}

void systemBox(Icon icon, const QString& caption, const QString& text) {
  Shown what{QStringLiteral("System"), caption, text, IDOK, false};
  if (unattended()) {
    toRunLog(what);
    return;
  }
  Answer queued{};
  // The queued entry is used up but its value is ignored: with a single button the logged answer
  // stays IDOK.
  if (takeAnswer(&queued)) {
    record(what);
    return;
  }
  if (!interactiveDesktop()) {
    toStderr(what);
    record(what);
    return;
  }
  QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
  switch (icon) {
  case Icon::Information: boxIcon = QMessageBox::Information; break;
  case Icon::Warning: boxIcon = QMessageBox::Warning; break;
  case Icon::Error: boxIcon = QMessageBox::Critical; break;
  case Icon::Question: boxIcon = QMessageBox::Question; break;
  case Icon::None: break;
  }
  QMessageBox box(boxIcon, caption, text, QMessageBox::Ok);
  box.exec();
  record(what);
}

} // namespace MessageBoxes
