#include "platform/Ipc.h"

#include "platform/LocalSocket.h"
#include "platform/Machine.h"
#include "platform/StateFolder.h"

#include <QMutex>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <future>
#include <unistd.h>

namespace platform {

namespace {

QMutex g_ipcMutex;
int g_timeoutMs = 10000;
std::function<void()> g_pump;

// How often the listening thread looks at its stop request.
constexpr int kSliceMs = 20;

void putU32(QByteArray& bytes, quint32 value) {
  char raw[4];
  qToLittleEndian(value, raw);
  bytes.append(raw, 4);
}

quint32 getU32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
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
  if (path.isEmpty())
    return false;  // no machine: fails at once, as a missing queue does (and so does a missing socket)
  int timeoutMs;
  std::function<void()> pump;
  {
    QMutexLocker lock(&g_ipcMutex);
    timeoutMs = g_timeoutMs;
    pump = g_pump;
  }
  WaitBudget budget(timeoutMs);

  LocalSocket socket = LocalSocket::connectTo(path, timeoutMs);
  if (!socket.isOpen())
    return false;

  QByteArray block;
  block.reserve(8 + qsizetype(requestSize));
  putU32(block, requestSize);
  putU32(block, answerSize);
  block.append(static_cast<const char*>(request), qsizetype(requestSize));
  if (!socket.writeAll(block.constData(), block.size(), budget))
    return false;

  QByteArray header(4, Qt::Uninitialized);
  if (!socket.readExactly(header.data(), 4, budget, pump))
    return false;
  const quint32 length = getU32(header, 0);
  if (length != answerSize)
    return false;
  QByteArray data(qsizetype(length), Qt::Uninitialized);
  if (!socket.readExactly(data.data(), length, budget, pump))
    return false;
  if (length > 0)
    std::memcpy(answer, data.constData(), length);
  return true;
}

// --- the listening end -------------------------------------------------------------------------

struct IpcServer::Impl {
  QString queueName;
  Handler handler;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  QThread* thread = nullptr;

  void serve(LocalSocket& socket) {
    WaitBudget budget(5000);
    QByteArray header(8, Qt::Uninitialized);
    if (!socket.readExactly(header.data(), 8, budget))
      return;
    const quint32 requestSize = getU32(header, 0);
    const quint32 answerSize = getU32(header, 4);
    if (requestSize > 1024 * 1024)
      return;
    QByteArray request(qsizetype(requestSize), Qt::Uninitialized);
    if (!socket.readExactly(request.data(), requestSize, budget))
      return;
    // A caller that already gave up was told the exchange failed: carry nothing out for it.
    if (socket.peerHasClosed())
      return;
    QByteArray answer;
    if (!handler(request, answerSize, &answer))
      return;
    QByteArray reply;
    putU32(reply, quint32(answer.size()));
    reply += answer;
    // Written for as long as the caller stays to take it; the connection closes right after.
    // The answer is in the caller's buffer then, and closing keeps it readable there. Waiting
    // for the caller to hang up would stall every other caller behind this one, including an
    // exchange the caller itself makes while it waits (its GUI pump runs timer ticks).
    WaitBudget untilTaken(-1);
    socket.writeAll(reply.constData(), reply.size(), untilTaken);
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
  // The run folder is reached from the prefix without a link on the way, and the socket is made
  // in it through its descriptor.
  const Machine* machine = Machine::current();
  const int folder = machine ? StateFolder::openFolder(machine->prefix(), QString(), true) : -1;
  if (folder < 0) {
    if (error)
      *error = QStringLiteral("cannot open the folder of ") + path;
    return false;
  }
  const QString name = d->queueName;
  d->stopRequested = false;
  auto listening = std::make_shared<std::promise<QString>>();
  std::future<QString> result = listening->get_future();
  Impl* impl = d.get();
  d->thread = QThread::create([impl, path, name, folder, listening] {
    LocalListener server;
    QString failure;
    const bool listens = server.listenAt(folder, name, path, &failure);
    ::close(folder);
    if (!listens) {
      listening->set_value(failure.isEmpty() ? QStringLiteral("listen failed") : failure);
      return;
    }
    impl->running = true;
    listening->set_value(QString());
    while (!impl->stopRequested) {
      // One caller at a time, each closed once served.
      if (LocalSocket socket = server.accept(kSliceMs); socket.isOpen())
        impl->serve(socket);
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
