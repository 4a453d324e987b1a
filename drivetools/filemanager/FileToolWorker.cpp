/*
 * Runs a blocking job on its own thread while a local event loop keeps the calling thread's timers
 * and clicks alive until the job ends.
 */
#include "drivetools/filemanager/FileToolWorker.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <memory>

namespace drivetools {

void RunFileWork(const std::function<void()>& work, const std::function<void()>& tick) {
  std::unique_ptr<QThread> thread(QThread::create(work));
  QEventLoop loop;
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer timer;
  timer.setInterval(50);
  if (tick)
    QObject::connect(&timer, &QTimer::timeout, &loop, [&tick] { tick(); });
  thread->start();
  timer.start();
  if (!thread->isFinished())
    loop.exec(QEventLoop::AllEvents);
  // Joins the thread, so results the work stored through captured references can be read after the
  // return.
  thread->wait();
  timer.stop();
  if (tick)
    tick();
}

} // namespace drivetools
