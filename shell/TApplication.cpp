/*
 * Each event passes through an exception barrier here: notify hands it to deliver, which runs Qt's
 * own notify and turns an escaping exception into a line on stderr, a call of ErrorReporter and a
 * result of false. Deliveries on the GUI thread also raise m_depth while they run, and
 * handlerDepth reads that count.
 */
#include "shell/TApplication.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

#include <QThread>
#include <cstdio>
#include <exception>
#include <QWidget>

std::function<void(const QString&)> TApplication::ErrorReporter = [](const QString& text) {
  // Shown from the GUI thread's event loop, not from inside the handler that failed.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [text] {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            ProjectMessages::MESSAGE_UNEXPECTED_ERROR.arg(text));
  }, Qt::QueuedConnection);
};

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

namespace {

bool deliver(QObject* receiver, QEvent* event, bool (*base)(QApplication*, QObject*, QEvent*),
             QApplication* app) {
  QString what;
  try {
    return base(app, receiver, event);
  } catch (const std::exception& e) {
    what = QString::fromLocal8Bit(e.what());
  } catch (...) {
    what = QStringLiteral("Unknown error.");
  }
  std::fprintf(stderr, "%s\n", qPrintable(what));
  if (TApplication::ErrorReporter)
    TApplication::ErrorReporter(what);
  return false;
}

bool baseNotify(QApplication* app, QObject* receiver, QEvent* event) {
  return app->QApplication::notify(receiver, event);
}

} // namespace

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Only deliveries on the GUI thread nest into the windows' handlers.
  if (QThread::currentThread() != thread())
    return deliver(receiver, event, baseNotify, this);
  // A negative duration means the widget has set none. The pause is then stored in the widget, so
  // a later change of HintHidePause no longer reaches it.
  if (event->type() == QEvent::ToolTip && HintHidePause > 0)
    if (auto* w = qobject_cast<QWidget*>(receiver); w && w->toolTipDuration() < 0)
      w->setToolTipDuration(HintHidePause);
  ++m_depth;
  // The destructor lowers the count on each way out, even if ErrorReporter itself throws out of
  // deliver.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{m_depth};
  return deliver(receiver, event, baseNotify, this);
}

int TApplication::handlerDepth() {
  auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
  return app ? app->m_depth : -1;
}
