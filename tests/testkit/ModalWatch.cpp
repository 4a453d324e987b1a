#include "tests/testkit/ModalWatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace testkit {

void WatchModalWindows() {
  auto* timer = new QTimer(qApp);
  timer->setInterval(1000);
  auto watched = std::make_shared<QPointer<QWidget>>();
  auto since = std::make_shared<QDeadlineTimer>();
  QObject::connect(timer, &QTimer::timeout, [watched, since]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != watched->data()) {
      *watched = modal;
      *since = QDeadlineTimer(60000);
      return;
    }
    if (!modal || !since->hasExpired())
      return;
    ADD_FAILURE() << "a modal window was left waiting for an answer: " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\"";
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    *watched = nullptr;
  });
  timer->start();
}

} // namespace testkit
