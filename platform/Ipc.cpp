#include "platform/Ipc.h"

#include "platform/Machine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <future>

namespace platform {

namespace {

QMutex g_ipcMutex;
int g_timeoutMs = 10000;
std::function<void()> g_pump;

constexpr int kSliceMs = 20;

void putU32(QByteArray& bytes, quint32 value) {
  char raw[4];
  qToLittleEndian(value, raw);
  bytes.append(raw, 4);
}

quint32 getU32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The time an exchange may wait for its peer. Time the caller spends in its own pump (a GUI
// thread handling its messages, perhaps making exchanges of its own) is not the peer's delay
// and does not count against it.
class WaitBudget {
public:
  explicit WaitBudget(int timeoutMs) : m_timeoutMs(timeoutMs) { m_clock.start(); }
  qint64 left() const { return m_timeoutMs - (m_clock.elapsed() - m_pumped); }
  void pump(const std::function<void()>& pump) {
    if (!pump)
      return;
    const qint64 from = m_clock.elapsed();
    pump();
    m_pumped += m_clock.elapsed() - from;
  }

private:
  QElapsedTimer m_clock;
  qint64 m_timeoutMs;
  qint64 m_pumped = 0;
};

// Waits until Need bytes are buffered; false at the deadline or when the peer went away first.
// Bytes that arrived are taken even when the peer has closed or the deadline has just passed.
bool waitForBytes(QLocalSocket& socket, qint64 need, WaitBudget& budget, const std::function<void()>& pump) {
  for (;;) {
    if (socket.bytesAvailable() >= need)
      return true;
    if (socket.state() != QLocalSocket::ConnectedState)
      return false;
    const qint64 left = budget.left();
    socket.waitForReadyRead(int(qBound(qint64(0), left, qint64(kSliceMs))));
    if (socket.bytesAvailable() >= need)
      return true;
    if (left <= 0)
      return false;
    budget.pump(pump);
  }
}

} // namespace

QString Ipc_SocketPath(const QString& queueName) {
  const Machine* machine = Machine::current();
  if (!machine || queueName.isEmpty() || queueName.contains(u'/') || queueName.contains(u'\\') ||
      queueName.startsWith(u'.'))
    return {};
  return machine->runFolder() + u'/' + queueName;
}

void Ipc_SetTimeout(int milliseconds) {
  QMutexLocker lock(&g_ipcMutex);
  g_timeoutMs = qMax(1, milliseconds);
}

int Ipc_Timeout() {
  QMutexLocker lock(&g_ipcMutex);
  return g_timeoutMs;
}

void Ipc_SetWhileWaiting(std::function<void()> pump) {
  QMutexLocker lock(&g_ipcMutex);
  g_pump = std::move(pump);
}

bool Ipc_SendRequest(const QString& queueName, const void* request, quint32 requestSize,
                     void* answer, quint32 answerSize) {
  const QString path = Ipc_SocketPath(queueName);
  if (path.isEmpty() || !QFile::exists(path))
    return false;  // nobody listens: fails at once, as a missing queue does
  int timeoutMs;
  std::function<void()> pump;
  {
    QMutexLocker lock(&g_ipcMutex);
    timeoutMs = g_timeoutMs;
    pump = g_pump;
  }
  WaitBudget budget(timeoutMs);

  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs))
    return false;

  QByteArray block;
  block.reserve(8 + qsizetype(requestSize));
  putU32(block, requestSize);
  putU32(block, answerSize);
  block.append(static_cast<const char*>(request), qsizetype(requestSize));
  if (socket.write(block) != block.size())
    return false;
  while (socket.bytesToWrite() > 0) {
    const qint64 left = budget.left();
    if (left <= 0 || socket.state() != QLocalSocket::ConnectedState)
      return false;
    socket.waitForBytesWritten(int(qMin<qint64>(left, kSliceMs)));
  }

  if (!waitForBytes(socket, 4, budget, pump))
    return false;
  const QByteArray header = socket.read(4);
  const quint32 length = getU32(header, 0);
  if (length != answerSize)
    return false;
  if (!waitForBytes(socket, length, budget, pump))
    return false;
  const QByteArray data = socket.read(length);
  if (data.size() != qsizetype(length))
    return false;
  if (length > 0)
    std::memcpy(answer, data.constData(), length);
  socket.disconnectFromServer();
  return true;
}

// --- the listening end -------------------------------------------------------------------------

struct IpcServer::Impl {
  QString queueName;
  Handler handler;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  QThread* thread = nullptr;

  void serve(QLocalSocket& socket) {
    WaitBudget budget(5000);
    if (!waitForBytes(socket, 8, budget, {}))
      return;
    const QByteArray header = socket.read(8);
    const quint32 requestSize = getU32(header, 0);
    const quint32 answerSize = getU32(header, 4);
    if (requestSize > 1024 * 1024)
      return;
    if (!waitForBytes(socket, requestSize, budget, {}))
      return;
    const QByteArray request = socket.read(requestSize);
    // A caller that already gave up was told the exchange failed: carry nothing out for it.
    if (socket.state() != QLocalSocket::ConnectedState)
      return;
    QByteArray answer;
    if (!handler(request, answerSize, &answer)) {
      socket.abort();
      return;
    }
    QByteArray reply;
    putU32(reply, quint32(answer.size()));
    reply += answer;
    socket.write(reply);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
      socket.waitForBytesWritten(kSliceMs);
    // The answer is in the caller's buffer now; closing keeps it readable there. Waiting here
    // for the caller to hang up would stall every other caller behind this one, including an
    // exchange the caller itself makes while it waits (its GUI pump runs timer ticks).
    socket.disconnectFromServer();
  }
};

IpcServer::IpcServer(const QString& queueName, Handler handler) : d(std::make_unique<Impl>()) {
  d->queueName = queueName;
  d->handler = std::move(handler);
}

IpcServer::~IpcServer() { stop(); }

bool IpcServer::start(QString* error) {
  if (d->thread)
    return true;
  const QString path = Ipc_SocketPath(d->queueName);
  if (path.isEmpty()) {
    if (error)
      *error = QStringLiteral("No machine or a bad queue name");
    return false;
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  d->stopRequested = false;
  auto listening = std::make_shared<std::promise<QString>>();
  std::future<QString> result = listening->get_future();
  Impl* impl = d.get();
  d->thread = QThread::create([impl, path, listening] {
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
      listening->set_value(server.errorString().isEmpty() ? QStringLiteral("listen failed") : server.errorString());
      return;
    }
    impl->running = true;
    listening->set_value(QString());
    while (!impl->stopRequested) {
      if (!server.waitForNewConnection(kSliceMs))
        continue;
      while (QLocalSocket* socket = server.nextPendingConnection()) {
        impl->serve(*socket);
        delete socket;
      }
    }
    server.close();
    impl->running = false;
  });
  d->thread->start();
  const QString failure = result.get();
  if (!failure.isEmpty()) {
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
    if (error)
      *error = failure;
    return false;
  }
  return true;
}

void IpcServer::stop() {
  if (!d->thread)
    return;
  d->stopRequested = true;
  d->thread->wait();
  delete d->thread;
  d->thread = nullptr;
}

bool IpcServer::isRunning() const { return d->running; }

} // namespace platform
