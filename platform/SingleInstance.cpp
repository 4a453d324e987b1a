#include "platform/SingleInstance.h"

#include "platform/HostFiles.h"
#include "platform/LocalSocket.h"
#include "platform/StateFolder.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// A connection whose request has not come in whole yet.
struct SingleInstance::Caller {
  LocalSocket socket;
  QSocketNotifier* notifier = nullptr;
  QByteArray received;

  ~Caller() {
    // Deleted later: this may run inside the notifier's own signal.
    if (notifier) {
      notifier->setEnabled(false);
      notifier->deleteLater();
    }
  }
};

SingleInstance::SingleInstance(const QString& runFolder, const QString& name, QObject* parent)
    : QObject(parent), m_runFolder(runFolder), m_name(name) {}

SingleInstance::~SingleInstance() {
  m_callers.clear();
  if (m_serverNotifier)
    m_serverNotifier->setEnabled(false);
  m_server.reset();
  if (m_lockFd >= 0)
    ::close(m_lockFd);
}

namespace {

// A folder only this user can reach: a real folder (not a link), owned by the user, with no
// rights for group or others. Made so when missing and MayCreate.
bool privateFolder(const QString& path, bool mayCreate) {
  struct stat st {};
  if (mayCreate && !HostFiles::status(path, &st, false) && !HostFiles::makeFolders(path, 0700))
    return false;
  if (!HostFiles::status(path, &st, false) || !S_ISDIR(st.st_mode))
    return false;
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Name in Folder, spelled as a path.
QString inFolder(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// The first line of Bytes as a line read of 64 bytes gives it, without surrounding spaces.
QByteArray firstLine(const QByteArray& bytes) {
  const qsizetype end = bytes.indexOf('\n');
  return bytes.left(qMin<qsizetype>(end < 0 ? bytes.size() : end + 1, 63)).trimmed();
}

} // namespace

QString SingleInstance::socketPath(const QString& runFolder, const QString& name) {
  const QString path = inFolder(runFolder, name + QStringLiteral(".sock"));
  // Local socket addresses hold about 100 bytes; a deep run folder gets a short stand-in named
  // after it in a folder no other user can reach (another user could take a name in /tmp
  // first and answer in our place).
  if (path.toLocal8Bit().size() < 100)
    return path;
  const QByteArray hash =
      QCryptographicHash::hash(HostFiles::absolute(runFolder).toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  const QString file = name + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".sock");
  // The session's runtime folder as it stands, else our own folder in the temporary folder.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QList<QPair<QString, bool>> folders = {
      {QDir::isAbsolutePath(runtime) ? runtime : QString(), false},
      {inFolder(HostFiles::tempFolder(), QStringLiteral("trevanto-%1").arg(::geteuid())), true}};
  for (const auto& [folder, mayCreate] : folders) {
    const QString candidate = inFolder(folder, file);
    if (!folder.isEmpty() && candidate.toLocal8Bit().size() < 100 && privateFolder(folder, mayCreate))
      return candidate;
  }
  return {};
}

bool SingleInstance::acquire() {
  if (m_owner)
    return true;
  // The run folder and every file in it are used through the folder's descriptor: a link in
  // its place or in place of the lock is refused, never followed.
  const int folder = StateFolder::openHostFolder(m_runFolder, true);
  if (folder < 0)
    return false;
  // The system's lock on the file, not a file's existence: it ends with its holder however the
  // holder ends, so a live holder keeps it and one that died leaves nothing behind.
  const QString lockName = m_name + QStringLiteral(".lock");
  const int fd = StateFolder::openFileAt(folder, lockName, O_RDWR | O_CREAT, 0600, inFolder(m_runFolder, lockName));
  if (fd < 0) {
    ::close(folder);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_heldByAnother = errno == EWOULDBLOCK;
    ::close(fd);
    ::close(folder);
    return false;
  }
  m_lockFd = fd;
  m_owner = true;
  const QString path = socketPath(m_runFolder, m_name);
  // Only the lock holder gets here, so a socket file left behind is stale.
  if (path.isEmpty()) {
    ::close(folder);
    qWarning().noquote() << "*** no private folder for the single-instance socket; later starts are not passed on";
    return true;
  }
  auto server = std::make_unique<LocalListener>();
  const QString besideLock = inFolder(m_runFolder, m_name + QStringLiteral(".sock"));
  const bool listening = path == besideLock ? server->listenAt(folder, m_name + QStringLiteral(".sock"), path)
                                          : server->listen(path);
  ::close(folder);
  if (listening) {
    m_serverNotifier = new QSocketNotifier(server->descriptor(), QSocketNotifier::Read, this);
    connect(m_serverNotifier, &QSocketNotifier::activated, this, &SingleInstance::onNewConnection);
    m_server = std::move(server);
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
  for (;;) {
    LocalSocket socket = m_server->accept(0);
    if (!socket.isOpen())
      return;
    if (!socket.peerIsThisUser())
      continue;
    auto caller = std::make_unique<Caller>();
    caller->socket = std::move(socket);
    caller->notifier = new QSocketNotifier(caller->socket.descriptor(), QSocketNotifier::Read, this);
    connect(caller->notifier, &QSocketNotifier::activated, this,
            [this, raw = caller.get()] { onCallerReadable(raw); });
    m_callers.push_back(std::move(caller));
  }
}

void SingleInstance::onCallerReadable(Caller* caller) {
  char chunk[256];
  WaitBudget noWait(0);
  const qint64 got = caller->socket.readSome(chunk, sizeof chunk, noWait);
  if (got == LocalSocket::NothingYet)
    return;
  if (got <= 0) {
    drop(caller);
    return;
  }
  caller->received.append(chunk, got);
  if (!caller->received.contains('\n'))
    return;
  const QByteArray request = firstLine(caller->received);
  const bool known = request == RequestRestore || request == RequestClose || request == RequestTask;
  const bool declined = known && m_declined.contains(request);
  QByteArray answer = declined ? m_declinedAnswer : QByteArray("NOWINDOW");
  if (!known)
    answer = "UNKNOWN";
  // Answer first: a close request may end this process before the handler returns.
  const bool willAct = known && !declined && m_handler;
  if (willAct)
    answer = "OK";
  answer += '\n';
  // A few bytes into a connection that got nothing yet: they fit at once, the GUI never waits.
  caller->socket.writeAll(answer.constData(), answer.size(), noWait);
  drop(caller);
  if (willAct) {
    Handler handler = m_handler;
    handler(request);
  }
}

void SingleInstance::drop(Caller* caller) {
  std::erase_if(m_callers, [caller](const std::unique_ptr<Caller>& c) { return c.get() == caller; });
}

QByteArray SingleInstance::send(const QString& runFolder, const QString& name,
                                const QByteArray& request, int timeoutMs) {
  const QString path = socketPath(runFolder, name);
  if (path.isEmpty())
    return {};
  WaitBudget budget(timeoutMs);
  LocalSocket socket = LocalSocket::connectTo(path, timeoutMs);
  if (!socket.isOpen())
    return {};
  // Whoever listens there must be this user: another one would learn our requests and could
  // answer in the owner's place.
  if (!socket.peerIsThisUser())
    return {};
  const QByteArray line = request + '\n';
  if (!socket.writeAll(line.constData(), line.size(), budget))
    return {};
  QByteArray received;
  char chunk[64];
  while (!received.contains('\n')) {
    const qint64 got = socket.readSome(chunk, sizeof chunk, budget);
    if (got <= 0)
      break;
    received.append(chunk, got);
  }
  return firstLine(received);
}

} // namespace platform
