#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace platform {

SingleInstance::SingleInstance(const QString& runFolder, const QString& name, QObject* parent)
    : QObject(parent), m_runFolder(runFolder), m_name(name) {}

SingleInstance::~SingleInstance() {
  if (m_server)
    m_server->close();
  if (m_lock)
    m_lock->unlock();
}

QString SingleInstance::socketPath(const QString& runFolder, const QString& name) {
  const QString path = QDir(runFolder).filePath(name + QStringLiteral(".sock"));
  // Local socket addresses hold about 100 bytes; a deep run folder gets a short stand-in
  // named after it in the temporary folder.
  if (path.toLocal8Bit().size() < 100)
    return path;
  const QByteArray hash =
      QCryptographicHash::hash(QDir(runFolder).absolutePath().toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::fromLatin1(hash) +
                                         QStringLiteral(".sock"));
}

bool SingleInstance::acquire() {
  if (m_owner)
    return true;
  QDir().mkpath(m_runFolder);
  m_lock = std::make_unique<QLockFile>(QDir(m_runFolder).filePath(m_name + QStringLiteral(".lock")));
  // A lock left by a process that died is taken over; a live holder keeps it.
  m_lock->setStaleLockTime(0);
  if (!m_lock->tryLock(0)) {
    m_heldByAnother = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    return false;
  }
  m_owner = true;
  const QString path = socketPath(m_runFolder, m_name);
  // Only the lock holder gets here, so a socket file left behind is stale.
  QLocalServer::removeServer(path);
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (m_server->listen(path))
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  return true;
}

bool SingleInstance::isOwner() const {
  return m_owner;
}

void SingleInstance::setHandler(Handler handler) {
  m_handler = std::move(handler);
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine())
        return;
      const QByteArray request = socket->readLine(64).trimmed();
      const bool known = request == RequestRestore || request == RequestClose;
      QByteArray answer = "NOWINDOW";
      if (!known)
        answer = "UNKNOWN";
      // Answer first: a close request may end this process before the handler returns.
      const bool willAct = known && m_handler;
      if (willAct)
        answer = "OK";
      socket->write(answer + '\n');
      socket->flush();
      socket->disconnectFromServer();
      if (willAct) {
        Handler handler = m_handler;
        handler(request);
      }
    });
  }
}

QByteArray SingleInstance::send(const QString& runFolder, const QString& name,
                                const QByteArray& request, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath(runFolder, name));
  QDeadlineTimer deadline(timeoutMs);
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    return {};
  socket.write(request + '\n');
  if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
    return {};
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
      break;
  }
  return socket.readLine(64).trimmed();
}

} // namespace platform
