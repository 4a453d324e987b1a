#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(const QString& runFolder, const QString& name, QObject* parent)
    : QObject(parent), m_runFolder(runFolder), m_name(name) {}

SingleInstance::~SingleInstance() {
  if (m_server)
    m_server->close();
  if (m_lockFd >= 0)
    ::close(m_lockFd);
}

namespace {

// A folder only this user can reach: a real folder (not a link), owned by the user, with no
// rights for group or others. Made so when missing and MayCreate.
bool privateFolder(const QString& path, bool mayCreate) {
  const QByteArray native = QFile::encodeName(path);
  if (mayCreate && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A connected local socket's other end runs as this user.
bool peerIsThisUser(qintptr descriptor) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return false;
  return credentials.uid == ::geteuid();
}

// A listening socket at path that only this user can reach: made this user's before it
// listens, so no other user gets in between (what the server's user-access option does through
// a temporary folder, with two more changes to the disk). -1 when it cannot be made.
int listenPrivately(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (native.isEmpty() || std::size_t(native.size()) >= sizeof address.sun_path)
    return -1;
  std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (::chmod(native.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    ::unlink(native.constData());
    return -1;
  }
  return fd;
}

} // namespace

QString SingleInstance::socketPath(const QString& runFolder, const QString& name) {
  const QString path = QDir(runFolder).filePath(name + QStringLiteral(".sock"));
  // Local socket addresses hold about 100 bytes; a deep run folder gets a short stand-in named
  // after it in a folder no other user can reach (another user could take a name in /tmp
  // first and answer in our place).
  if (path.toLocal8Bit().size() < 100)
    return path;
  const QByteArray hash =
      QCryptographicHash::hash(QDir(runFolder).absolutePath().toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  const QString file = name + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".sock");
  // The session's runtime folder as it stands, else our own folder in the temporary folder.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QList<QPair<QString, bool>> folders = {
      {QDir::isAbsolutePath(runtime) ? runtime : QString(), false},
      {QDir(QDir::tempPath()).filePath(QStringLiteral("trevanto-%1").arg(::geteuid())), true}};
  for (const auto& [folder, mayCreate] : folders) {
    const QString candidate = QDir(folder).filePath(file);
    if (!folder.isEmpty() && candidate.toLocal8Bit().size() < 100 && privateFolder(folder, mayCreate))
      return candidate;
  }
  return {};
}

bool SingleInstance::acquire() {
  if (m_owner)
    return true;
  QDir().mkpath(m_runFolder);
  // The system's lock on the file, not a file's existence: it ends with its holder however the
  // holder ends, so a live holder keeps it and one that died leaves nothing behind.
  const QByteArray lockPath = QFile::encodeName(QDir(m_runFolder).filePath(m_name + QStringLiteral(".lock")));
  const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_heldByAnother = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  m_lockFd = fd;
  m_owner = true;
  const QString path = socketPath(m_runFolder, m_name);
  // Only the lock holder gets here, so a socket file left behind is stale.
  if (path.isEmpty()) {
    qWarning().noquote() << "*** no private folder for the single-instance socket; later starts are not passed on";
    return true;
  }
  QLocalServer::removeServer(path);
  m_server = new QLocalServer(this);
  if (const int fd = listenPrivately(path); fd >= 0) {
    if (m_server->listen(fd))
      connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    else
      ::close(fd);
  }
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
    if (!peerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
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
  const QString path = socketPath(runFolder, name);
  if (path.isEmpty())
    return {};
  QLocalSocket socket;
  socket.connectToServer(path);
  QDeadlineTimer deadline(timeoutMs);
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    return {};
  // Whoever listens there must be this user: another one would learn our requests and could
  // answer in the owner's place.
  if (!peerIsThisUser(socket.socketDescriptor()))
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
