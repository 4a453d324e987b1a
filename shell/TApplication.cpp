#include "shell/TApplication.h"

#include <QThread>
#include <QWidget>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Only deliveries on the GUI thread nest into the windows' handlers.
  if (QThread::currentThread() != thread())
    return QApplication::notify(receiver, event);
  if (event->type() == QEvent::ToolTip && HintHidePause > 0)
    if (auto* w = qobject_cast<QWidget*>(receiver); w && w->toolTipDuration() < 0)
      w->setToolTipDuration(HintHidePause);
  ++m_depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{m_depth};
  return QApplication::notify(receiver, event);
}

int TApplication::handlerDepth() {
  auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
  return app ? app->m_depth : -1;
}
