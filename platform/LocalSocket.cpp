/*
 * Moves bytes over Unix stream sockets without blocking inside a send or receive: each call is
 * tried first, and only when it would block does the code poll, within the caller's WaitBudget,
 * and try again. A listener is built in a private folder and renamed into place once it is ready;
 * it then keeps a folder descriptor and the socket file's device and inode, by which close()
 * recognises its own file. Connections from connectTo() and accept() come back as LocalSocket
 * objects that own their descriptors.
 */
#include "platform/LocalSocket.h"
#include "platform/UnixSocketAddress.h"

#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How often a waiting caller's pump runs.
constexpr qint64 kSliceMs = 20;

QString failure(const QString& what, int code) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}


// Waits until Fd is ready for Events, at most Ms (negative: no limit). False on a time-out.
bool waitFor(int fd, short events, qint64 ms) {
  // Fixed once before the loop, so a poll interrupted by a signal resumes with the time that is
  // left instead of starting over.
  const QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms, Qt::PreciseTimer));
  pollfd entry{fd, events, 0};
  for (;;) {
    const int timeout = deadline.isForever() ? -1 : int(qMin<qint64>(deadline.remainingTime(), INT_MAX));
    const int ready = ::poll(&entry, 1, timeout);
    // An error or hang-up on the descriptor counts as ready too; the caller's next call on it then
    // reports what happened.
    if (ready >= 0)
      return ready > 0;
    if (errno != EINTR)
      return false;
  }
}

// How long the next wait may last: the budget's rest, in slices when a pump must run between.
qint64 nextWait(const WaitBudget& budget, qint64 left, bool sliced) {
  // With a pump and 1000 ms left the wait is 20 ms, with 5 ms left it is 5. An unlimited budget is
  // sliced as well, since its rest is the largest qint64.
  if (sliced)
    return qMin(left, kSliceMs);
  return budget.unlimited() ? -1 : left;
}

} // namespace

WaitBudget::WaitBudget(qint64 timeoutMs) : m_timeoutMs(timeoutMs) { m_clock.start(); }

qint64 WaitBudget::left() const {
  if (unlimited())
    return std::numeric_limits<qint64>::max();
  // With a time-out of 10000, 4000 ms elapsed and 1500 of them pumped, 7500 are left. The result
  // can fall below zero, so callers test for <= 0.
  return m_timeoutMs - (m_clock.elapsed() - m_pumped);
}

void WaitBudget::pump(const std::function<void()>& pump) {
  if (!pump)
    return;
  const qint64 from = m_clock.elapsed();
  pump();
  m_pumped += m_clock.elapsed() - from;
}

// --- a connection ------------------------------------------------------------------------------

LocalSocket::LocalSocket(LocalSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

void LocalSocket::close() {
  if (m_fd >= 0)
    ::close(m_fd);
  // Makes a repeated close harmless: the destructor calls it again, and by then the number may
  // belong to another open file.
  m_fd = -1;
}

LocalSocket LocalSocket::connectTo(const QString& path, int timeoutMs, QString* error) {
  const UnixSocketAddress address(QFile::encodeName(path).toStdString());
  if (!address.valid()) {
    if (error)
      *error = failure(QStringLiteral("connect to ") + path, path.isEmpty() ? EINVAL : errno);
    return {};
  }
  LocalSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isOpen()) {
    if (error)
      *error = failure(QStringLiteral("socket"), errno);
    return {};
  }
  // A negative time-out counts as 0 here, unlike in WaitBudget; one attempt to connect is still
  // made.
  const QDeadlineTimer deadline(qMax(0, timeoutMs));
  for (;;) {
    // EISCONN means that an attempt begun in an earlier round has succeeded meanwhile.
    if (::connect(socket.m_fd, address.address(), address.size()) == 0 || errno == EISCONN)
      return socket;
    const int code = errno;
    if (code == EINTR)
      continue;
    if (code == EINPROGRESS || code == EALREADY) {
      // Preset so that a wait that runs out is reported as a time-out; getsockopt replaces it with
      // the connection's own result.
      int result = ETIMEDOUT;
      socklen_t size = sizeof result;
      if (waitFor(socket.m_fd, POLLOUT, deadline.remainingTime()) &&
          ::getsockopt(socket.m_fd, SOL_SOCKET, SO_ERROR, &result, &size) == 0 && result == 0)
        return socket;
      if (error)
        *error = failure(QStringLiteral("connect to ") + path, result);
      return {};
    }
    // A listener whose queue of callers is full: it may take us shortly.
    if (code == EAGAIN && !deadline.hasExpired()) {
      ::poll(nullptr, 0, int(qMin<qint64>(deadline.remainingTime(), 10)));
      continue;
    }
    // EAGAIN gets this far only once the deadline has passed, so it is reported as a time-out.
    if (error)
      *error = failure(QStringLiteral("connect to ") + path, code == EAGAIN ? ETIMEDOUT : code);
    return {};
  }
}

// After a false return part of the data may already have gone out, so the same connection cannot
// simply be given the block again.
bool LocalSocket::writeAll(const void* data, qint64 size, WaitBudget& budget) {
  if (m_fd < 0)
    return false;
  const char* bytes = static_cast<const char*>(data);
  qint64 done = 0;
  while (done < size) {
    // No SIGPIPE from a peer that has gone: the send fails instead.
    const ssize_t sent = ::send(m_fd, bytes + done, std::size_t(size - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += sent;
      continue;
    }
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      return false;
    // The budget is consulted only when the socket takes no more, so even a spent one lets through
    // what fits at once.
    const qint64 left = budget.left();
    if (left <= 0)
      return false;
    // The result is not needed: the next send shows whether there is room, and the budget check
    // above ends the loop.
    waitFor(m_fd, POLLOUT, nextWait(budget, left, false));
  }
  return true;
}

qint64 LocalSocket::readSome(void* buffer, qint64 size, WaitBudget& budget, const std::function<void()>& pump) {
  // A read of 0 bytes would return 0, which callers would take for Closed.
  if (m_fd < 0 || size <= 0)
    return Failed;
  for (;;) {
    // Reading comes before the budget check, so bytes already here are delivered even when no time
    // is left. A 0 from recv is the end of the stream and equals Closed.
    const ssize_t got = ::recv(m_fd, buffer, std::size_t(size), MSG_DONTWAIT);
    if (got >= 0)
      return got;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return Failed;
    const qint64 left = budget.left();
    if (left <= 0)
      return NothingYet;
    waitFor(m_fd, POLLIN, nextWait(budget, left, bool(pump)));
    // Runs after each wait, also one that data ended. The loop then reads again before it looks at
    // the budget, so what arrived during the pump is not lost.
    budget.pump(pump);
  }
}

// All the pieces share one budget: 8 bytes may come as 3 and then 5. On false the buffer may be
// partly filled; a Size of 0 succeeds without touching the socket.
bool LocalSocket::readExactly(void* buffer, qint64 size, WaitBudget& budget, const std::function<void()>& pump) {
  char* bytes = static_cast<char*>(buffer);
  qint64 got = 0;
  while (got < size) {
    const qint64 n = readSome(bytes + got, size - got, budget, pump);
    if (n <= 0)
      return false;
    got += n;
  }
  return true;
}

bool LocalSocket::peerHasClosed() const {
  if (m_fd < 0)
    return true;
  pollfd entry{m_fd, POLLIN | POLLRDHUP, 0};
  int ready;
  do
    ready = ::poll(&entry, 1, 0);
  while (ready < 0 && errno == EINTR);
  // Unread data alone sets only POLLIN and does not count as closed. POLLRDHUP also appears when
  // the peer has merely shut down its sending side.
  return ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool LocalSocket::peerIsThisUser() const {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return false;
  // The kernel recorded these credentials when the connection was set up. If they cannot be read,
  // the answer is false.
  return credentials.uid == ::geteuid();
}

// --- the listening end -------------------------------------------------------------------------

bool LocalListener::listen(const QString& path, QString* error) {
  close();
  const qsizetype slash = path.lastIndexOf(u'/');
  // "/run/a.sock" gives "/run", "/a.sock" gives "/", and a bare "a.sock" gives the current folder.
  const QString folderPath = slash > 0 ? path.left(slash) : slash == 0 ? QStringLiteral("/") : QStringLiteral(".");
  // A host folder named by its caller (the machine's own run folder is listened in by listenAt).
  const int folder = HostFiles::open(folderPath, O_RDONLY | O_DIRECTORY);
  if (folder < 0) {
    if (error)
      *error = failure(QStringLiteral("cannot listen on ") + path, errno);
    return false;
  }
  const bool ok = listenAt(folder, path.mid(slash + 1), path, error);
  ::close(folder);
  return ok;
}

bool LocalListener::listenAt(int folder, const QString& name, const QString& shown, QString* error) {
  close();
  const QByteArray file = QFile::encodeName(name);
  auto failed = [&](int code) {
    if (error)
      *error = failure(QStringLiteral("cannot listen on ") + shown, code);
    return false;
  };
  // The name must be a single entry of the folder, or the socket could end up outside it.
  if (file.isEmpty() || file.contains('/') || file == "." || file == "..")
    return failed(EINVAL);
  // Used in turn for the entry in place, the private folder and the new socket; the last filling
  // supplies the identity stored at the end.
  struct stat st {};
  // Another kind of file in its place is left alone.
  if (MachineFiles::statEntry(folder, file, &st) && !S_ISSOCK(st.st_mode))
    return failed(EEXIST);
  // Made in a folder only this user can enter, made private there and moved into place by name:
  // nothing is ever changed by a path another user could swap for a link.
  QByteArray aside;
  // A name already taken leads to another random one, eight tries at most; any error other than a
  // missing entry ends the attempt.
  for (int attempt = 0; attempt < 8 && aside.isEmpty(); ++attempt) {
    const QByteArray name = ".listen-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    struct stat taken;
    if (MachineFiles::statEntry(folder, name, &taken))
      continue;
    if (errno != ENOENT || !MachineFiles::makePrivateFolder(folder, name, 0700))
      return failed(errno);
    aside = name;
  }
  if (aside.isEmpty())
    return failed(EEXIST);
  const int privateFolder = MachineFiles::openBeneath(folder, aside, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  int code = privateFolder < 0 ? errno : 0;
  int fd = -1;
  // Owner and mode are handled on the open descriptor, so they concern the very folder the bind
  // goes through. A foreign owner sets no errno, hence the fallback to EPERM.
  if (!code && (::fstat(privateFolder, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(privateFolder, 0700) != 0))
    code = errno ? errno : EPERM;
  if (!code) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
      code = errno;
  }
  if (!code) {
    // Bound through the folder's descriptor: a short address however deep the folder lies.
    const UnixSocketAddress address(QStringLiteral("/proc/self/fd/%1/").arg(privateFolder).toStdString() + file.toStdString());
    // The order matters: the file gets its mode and its identity is read before listen, and the
    // rename comes last, so the final name appears only with a socket that already takes callers.
    // A rename keeps the inode, so the identity stays valid.
    if (!address.valid())
      code = ENAMETOOLONG;
    else if (::bind(fd, address.address(), address.size()) != 0 ||
             !MachineFiles::setMode(privateFolder, file, 0600) || !MachineFiles::statEntry(privateFolder, file, &st) ||
             !S_ISSOCK(st.st_mode) || ::listen(fd, SOMAXCONN) != 0 ||
             !MachineFiles::renameEntry(folder, aside + '/' + file, file, true))
      code = errno ? errno : EPERM;
  }
  if (privateFolder >= 0) {
    // After a successful rename nothing is left under this name; after a failure this takes away
    // the unfinished socket file.
    MachineFiles::removeEntry(privateFolder, file);
    ::close(privateFolder);
  }
  MachineFiles::removeTreeAt(folder, aside);
  if (code) {
    if (fd >= 0)
      ::close(fd);
    return failed(code);
  }
  m_fd = fd;
  // A duplicate, because the caller keeps its own descriptor and may close it at once, as listen()
  // does.
  m_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  m_name = file;
  m_device = st.st_dev;
  m_inode = st.st_ino;
  return true;
}

void LocalListener::close() {
  if (m_fd < 0)
    return;
  ::close(m_fd);
  m_fd = -1;
  // Only our own file: a later owner may have put its socket there since.
  struct stat st {};
  if (m_folder >= 0 && MachineFiles::statEntry(m_folder, m_name, &st) && S_ISSOCK(st.st_mode) &&
      st.st_dev == m_device && st.st_ino == m_inode)
    MachineFiles::removeIfSame(m_folder, m_name, st);
  if (m_folder >= 0)
    ::close(m_folder);
  m_folder = -1;
  m_name.clear();
}

LocalSocket LocalListener::accept(int timeoutMs) {
  // A negative time-out is raised to 0, since waitFor would take it as no limit.
  if (m_fd < 0 || !waitFor(m_fd, POLLIN, qMax(0, timeoutMs)))
    return {};
  for (;;) {
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
      return LocalSocket(fd);
    // A caller that gave up while queued is skipped for the next one. The listening socket is
    // non-blocking, so an emptied queue ends the loop with EAGAIN.
    if (errno != EINTR && errno != ECONNABORTED)
      return {};
  }
}

} // namespace platform
