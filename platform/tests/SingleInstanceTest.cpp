/*
 * Checks that one holder at a time owns a name in a run folder and that later starts can pass it
 * short requests over a Unix socket. acquire() takes the ownership, send() brings a request to the
 * owner and returns its one-word answer, or nothing when there is no owner it may talk to. The
 * owner answers from its event loop, so the tests send from a second thread or process while this
 * one processes events. Forked children play holders that get killed and processes of another
 * user; the latter need root.
 */
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::SingleInstance;

TEST(SingleInstance, OneOwnerPerRunFolder) {
  QTemporaryDir dir;
  SingleInstance first(dir.path(), QStringLiteral("X"));
  ASSERT_TRUE(first.acquire());
  // Both objects live in this process, so the lock has to tell holders apart by object and not
  // just by process.
  SingleInstance second(dir.path(), QStringLiteral("X"));
  EXPECT_FALSE(second.acquire());
  EXPECT_FALSE(second.isOwner());
  // Another name is another mutex.
  SingleInstance other(dir.path(), QStringLiteral("Y"));
  EXPECT_TRUE(other.acquire());
  // Only this user can reach the owner's socket, whatever the folder allows.
  for (const char* name : {"X", "Y"}) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SingleInstance::socketPath(dir.path(), QLatin1String(name))), &st), 0) << name;
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << name;
    // 077 keeps the rights of group and others: a mode of 0700 gives 0, one of 0755 gives 055 and
    // fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
}

// The lock lives as long as its holder, however the holder ends.
TEST(SingleInstance, ALiveHolderKeepsTheLockAndOneThatDiedLeavesIt) {
  QTemporaryDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Empties the output buffers before the fork, so the child does not inherit pending text and
  // print it a second time.
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::alarm(20);  // never outlives a stuck test
    // Built after the fork, so the lock belongs to the child alone and goes when the child dies.
    SingleInstance held(dir.path(), QStringLiteral("X"));
    const char byte = held.acquire() ? 'y' : 'n';
    [[maybe_unused]] const ssize_t w = ::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // Waits until the child has tried to take the lock. Its byte carries the result, so no sleep is
  // needed to get the order right.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(byte, 'y');
  {
    SingleInstance second(dir.path(), QStringLiteral("X"));
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.heldByAnother());
  }
  // Killed: no unlock, no clean-up of its files.
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The wait above has seen the holder end, so only its files can remain, and those alone must not
  // keep a new owner out.
  SingleInstance next(dir.path(), QStringLiteral("X"));
  EXPECT_TRUE(next.acquire());
}

TEST(SingleInstance, RequestsReachTheWindowOnceItIsThere) {
  QTemporaryDir dir;
  SingleInstance owner(dir.path(), QStringLiteral("X"));
  ASSERT_TRUE(owner.acquire());
  // send() blocks until the answer is there, and the owner can answer only while this thread
  // processes events, so the request goes out from a second thread. Calling send() here directly
  // would wait for itself until the timeout.
  auto ask = [&](const QByteArray& request) {
    auto answer = std::async(std::launch::async, [&] {
      return SingleInstance::send(dir.path(), QStringLiteral("X"), request, 30000);
    });
    QElapsedTimer t;
    t.start();
    // The limit of 60 seconds lies above the 30 of send(), so send() gives up first and get() does
    // not block for long.
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && t.elapsed() < 60000)
      QCoreApplication::processEvents();
    return answer.get();
  };
  // Without a handler the owner still answers, so a caller can tell a run that has no window yet
  // from no run at all.
  EXPECT_EQ(ask(SingleInstance::RequestRestore), QByteArray("NOWINDOW"));
  QList<QByteArray> seen;
  owner.setHandler([&](const QByteArray& r) { seen << r; });
  EXPECT_EQ(ask(SingleInstance::RequestRestore), QByteArray("OK"));
  EXPECT_EQ(ask(SingleInstance::RequestClose), QByteArray("OK"));
  EXPECT_EQ(ask("FORMAT C:"), QByteArray("UNKNOWN"));
  // The unknown request was answered without reaching the handler.
  EXPECT_EQ(seen, (QList<QByteArray>{"RESTORE", "CLOSE"}));
  // A run that takes no scheduled run over says so, and its window never sees the request.
  owner.setDeclined({SingleInstance::RequestTask});
  EXPECT_EQ(ask(SingleInstance::RequestTask), QByteArray("BUSY"));
  // Only the listed request is declined; others still reach the handler.
  EXPECT_EQ(ask(SingleInstance::RequestRestore), QByteArray("OK"));
  EXPECT_EQ(seen, (QList<QByteArray>{"RESTORE", "CLOSE", "RESTORE"}));
  // Declined with the word that says what holds the machine.
  owner.setDeclined({SingleInstance::RequestTask}, "INUSE");
  EXPECT_EQ(ask(SingleInstance::RequestTask), QByteArray("INUSE"));
  EXPECT_EQ(seen, (QList<QByteArray>{"RESTORE", "CLOSE", "RESTORE"}));
}

TEST(SingleInstance, NoOwnerNoAnswer) {
  QTemporaryDir dir;
  EXPECT_TRUE(SingleInstance::send(dir.path(), QStringLiteral("X"), "RESTORE", 200).isEmpty());
  // A long run folder still gets a usable socket address.
  const QString deep = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
  SingleInstance owner(deep, QStringLiteral("X"));
  ASSERT_TRUE(owner.acquire());
  EXPECT_LT(SingleInstance::socketPath(deep, QStringLiteral("X")).toLocal8Bit().size(), 100);
}

namespace {

// Sets an environment variable (or removes it) while the object lives.
class EnvSetting {
public:
  // A null value removes the variable, while an empty but non-null one sets it to empty.
  EnvSetting(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
    m_old = qgetenv(name);
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvSetting() {
    if (m_had)
      qputenv(m_name, m_old);
    else
      qunsetenv(m_name);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* m_name;
  // Tells a variable that was not set from one that was empty, which the saved value alone does
  // not show.
  bool m_had;
  QByteArray m_old;
};

constexpr uid_t kOtherUser = 65534;

// Runs Child in a process of another user (needs root); its exit code, or -1.
int runAsOtherUser(const std::function<void(int readyFd)>& child, const std::function<void()>& whileWaiting = {}) {
  // The pipe is the child's signal that it is ready. The parent closes its own writing end, so a
  // child that ends early makes the read return 0 instead of blocking.
  int ready[2];
  if (::pipe(ready) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);  // never outlives a stuck test
    ::close(ready[0]);
    // The group goes first: once the user id is given up, the process no longer has the right to
    // change its group.
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
      ::_exit(99);
    child(ready[1]);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool started = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  int status = -1;
  if (pid > 0) {
    if (started && whileWaiting) {
      // Polls instead of blocking, so whileWaiting runs again and again while the child lives. It
      // can turn the event loop that the child is waiting on.
      while (::waitpid(pid, &status, WNOHANG) == 0)
        whileWaiting();
    } else {
      ::waitpid(pid, &status, 0);
    }
  }
  // A child that failed before its ready byte gives -1, even the one that left with 99, and so
  // does one ended by a signal.
  return started && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un socketAddress(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  // Copies at most one byte less than the field holds. The address was zeroed above, so the path
  // always ends in a zero.
  std::memcpy(address.sun_path, native.constData(), size_t(qMin<qsizetype>(native.size(), sizeof address.sun_path - 1)));
  return address;
}

} // namespace

TEST(SingleInstance, DeepRunFolderSocketOnlyInAFolderOfThisUser) {
  QTemporaryDir dir;
  const QString deep = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
  const QString runtime = dir.filePath(QStringLiteral("run"));
  const QString temp = dir.filePath(QStringLiteral("tmp"));
  const QString own = temp + QStringLiteral("/trevanto-%1").arg(::geteuid());
  // The order of choice behind the rows: the runtime folder if it is closed to others, else a
  // folder for this user under the temporary one. If that exists but is open to others, a link or
  // another user's, there is no socket path at all.
  struct Case {
    const char* what;
    mode_t runtimeMode;  // 0: no runtime folder set
    std::function<void()> prepare;
    QString expectedFolder;  // empty: refused
  } cases[] = {
      {"private runtime folder", 0700, [] {}, runtime},
      {"runtime folder others can enter", 0755, [] {}, own},
      {"no runtime folder", 0, [] {}, own},
      {"own folder open to others", 0, [&] { QDir().mkpath(own); ::chmod(QFile::encodeName(own), 0777); }, QString()},
      {"own folder is a link", 0,
       [&] {
         QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
         ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))), 0700);
         QFile::link(dir.filePath(QStringLiteral("elsewhere")), own);
       },
       QString()},
      {"own folder of another user", 0,
       [&] {
         QDir().mkpath(own);
         ::chmod(QFile::encodeName(own), 0700);
         // Only root can give a folder away. For other users it stays their own, and the expected
         // folder below changes to match.
         if (::geteuid() == 0)
           [[maybe_unused]] const int r = ::chown(QFile::encodeName(own), kOtherUser, kOtherUser);
       },
       ::geteuid() == 0 ? QString() : own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(runtime).removeRecursively();
    QDir(temp).removeRecursively();
    QFile::remove(own);
    QDir().mkpath(temp);
    if (c.runtimeMode) {
      QDir().mkpath(runtime);
      ::chmod(QFile::encodeName(runtime), c.runtimeMode);
    }
    // Both variables are set before socketPath() is asked and go back to their old values at the
    // end of each round.
    EnvSetting runtimeSetting("XDG_RUNTIME_DIR", c.runtimeMode ? QFile::encodeName(runtime) : QByteArray());
    EnvSetting tempSetting("TMPDIR", QFile::encodeName(temp));
    c.prepare();
    const QString path = SingleInstance::socketPath(deep, QStringLiteral("X"));
    EXPECT_EQ(path.isEmpty() ? QString() : QFileInfo(path).absolutePath(), c.expectedFolder);
    if (!c.expectedFolder.isEmpty()) {
      struct stat st {};
      // lstat() looks at the folder entry itself, so a link would not pass with the rights of its
      // target.
      ASSERT_EQ(::lstat(QFile::encodeName(c.expectedFolder), &st), 0);
      EXPECT_EQ(st.st_mode & 077, 0u);
    }
    // Without a safe place the first start still runs; later ones find no one to ask.
    SingleInstance owner(deep, QStringLiteral("X"));
    // Ownership does not depend on the socket: acquire() succeeds even where socketPath() gave
    // nothing.
    EXPECT_TRUE(owner.acquire());
    if (c.expectedFolder.isEmpty()) {
      EXPECT_TRUE(SingleInstance::send(deep, QStringLiteral("X"), "RESTORE", 200).isEmpty());
    }
  }
}

TEST(SingleInstance, TalksOnlyToPeersOfThisUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "another user's process needs root";
  QTemporaryDir dir;
  // A run folder every user can write to, as a shared or foreign prefix may have.
  ::chmod(QFile::encodeName(dir.path()), 0777);
  const QString path = SingleInstance::socketPath(dir.path(), QStringLiteral("X"));

  const sockaddr_un address = socketAddress(path);
  // Another user listens where our socket belongs: a later start must not take its answer.
  QByteArray answer = "unset";
  runAsOtherUser(
      [&](int readyFd) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding happens in the child after the change of user, so the socket file belongs to the
        // other user.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
          ::_exit(2);
        ::chmod(address.sun_path, 0777);
        [[maybe_unused]] ssize_t w = ::write(readyFd, "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        // MSG_NOSIGNAL turns a connection that is already closed into an error; otherwise SIGPIPE
        // would end the child here.
        w = ::send(peer, "OK\n", 3, MSG_NOSIGNAL);
        ::_exit(0);
      },
      [&] {
        if (answer == "unset")
          answer = SingleInstance::send(dir.path(), QStringLiteral("X"), "RESTORE", 2000);
      });
  EXPECT_TRUE(answer.isEmpty()) << answer.constData();
  ::unlink(QFile::encodeName(path));

  // Another user reaches our socket (its rights opened up): its request is not acted on.
  SingleInstance owner(dir.path(), QStringLiteral("X"));
  ASSERT_TRUE(owner.acquire());
  ::chmod(QFile::encodeName(path), 0777);
  QList<QByteArray> seen;
  owner.setHandler([&](const QByteArray& r) { seen << r; });
  // The child's exit codes tell the outcomes apart: 0 means connected but no reply, 1 that a reply
  // came, 3 that it could not connect. A result of 0 thus shows that the owner was reached and
  // stayed silent.
  const int exitCode = runAsOtherUser(
      [&](int readyFd) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
          ::_exit(3);
        [[maybe_unused]] ssize_t w = ::write(readyFd, "r", 1);
        w = ::send(fd, "CLOSE\n", 6, MSG_NOSIGNAL);
        char reply[16];
        const ssize_t got = ::read(fd, reply, sizeof reply);
        ::_exit(got > 0 ? 1 : 0);
      },
      [] { QCoreApplication::processEvents(); });
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(seen.isEmpty());
}
