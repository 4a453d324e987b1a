/*
 * Runs DO_Drive on a worker thread while a local event loop keeps the caller responsive, with
 * progress and errors brought back to the caller's side.
 */
#include "drivetools/diskspace/nogui_DiskSpaceScan.h"

#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

TDiskSpaceScan::TDiskSpaceScan(TDiskSpaceExplorer* Engine, QObject* parent) : QObject(parent), m_engine(Engine) {}

TDiskSpaceScan::~TDiskSpaceScan() = default;

void TDiskSpaceScan::Run(const QString& Drive) {
  // The local loop can deliver another request to start, which is ignored here.
  if (m_running || !m_engine)
    return;
  m_running = true;
  const auto previous = m_engine->ProgressBar;
  QPointer<TDiskSpaceScan> self(this);
  m_engine->ProgressBar = [self](int position, int maximum) {
    QMetaObject::invokeMethod(
        self.data(), [self, position, maximum] { if (self) Q_EMIT self->Progress(position, maximum); },
        Qt::QueuedConnection);
  };
  // The error boxes belong to the caller's thread: collected here, shown afterwards.
  const auto onError = m_engine->OnError;
  QStringList errors;
  m_engine->OnError = [&errors](const QString& text) { errors << text; };
  QEventLoop loop;
  QThread* worker = QThread::create([this, Drive] { m_engine->DO_Drive(Drive); });
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  // The finished signal comes shortly before the thread ends, so it is awaited before deletion.
  worker->wait();
  delete worker;
  m_engine->ProgressBar = previous;
  m_engine->OnError = onError;
  if (onError)
    for (const QString& e : errors)
      onError(e);
  m_running = false;
  // Sent after m_running is cleared, so a handler may start the next scan.
  Q_EMIT Finished();
}
