#include "platform/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using platform::LocalListener;
using platform::LocalSocket;
using platform::WaitBudget;

namespace {

// Long enough that a transfer which ends before it did so for a reason of its own.
constexpr int kPatientMs = 60000;

QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 4096) & 0xff);
  return bytes;
}

// A socket file whose listener has gone, as a program that died leaves it.
void leaveDeadSocket(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

} // namespace

// A listener in a temporary folder and one peer it serves on a thread of its own.
class LocalPair : public ::testing::Test {
protected:
  void SetUp() override {
    path = dir.filePath(QStringLiteral("pair.sock"));
    QString error;
    ASSERT_TRUE(listener.listen(path, &error)) << error.toStdString();
  }
  void TearDown() override {
    if (peer.joinable())
      peer.join();
  }
  // Runs Serve with the accepted connection, which closes when Serve returns.
  void servePeer(std::function<void(LocalSocket&)> serve) {
    peer = std::thread([this, serve = std::move(serve)] {
      LocalSocket accepted = listener.accept(kPatientMs);
      if (accepted.isOpen())
        serve(accepted);
    });
  }

  QTemporaryDir dir;
  QString path;
  LocalListener listener;
  std::thread peer;
};

// Several megabytes, far past what the socket buffers hold, each way: neither end may stop
// after a partial write or read.
TEST_F(LocalPair, AMessageLargerThanTheSocketBuffersCrossesWholeBothWays) {
  const QByteArray message = pattern(8 * 1024 * 1024 + 13);
  servePeer([&](LocalSocket& socket) {
    WaitBudget budget(kPatientMs);
    QByteArray got(message.size(), Qt::Uninitialized);
    if (socket.readExactly(got.data(), got.size(), budget))
      socket.writeAll(got.constData(), got.size(), budget);
  });
  LocalSocket socket = LocalSocket::connectTo(path, kPatientMs);
  ASSERT_TRUE(socket.isOpen());
  WaitBudget budget(kPatientMs);
  ASSERT_TRUE(socket.writeAll(message.constData(), message.size(), budget));
  QByteArray back(message.size(), Qt::Uninitialized);
  ASSERT_TRUE(socket.readExactly(back.data(), back.size(), budget));
  EXPECT_TRUE(back == message);
}

// A peer that goes away mid-message fails the transfer at once: no hang until the time-out,
// and no broken-pipe signal ending the program.
TEST_F(LocalPair, APeerThatClosesMidMessageFailsTheTransfer) {
  struct Case {
    const char* what;
    std::function<void(LocalSocket&)> peerDoes;
    std::function<bool(LocalSocket&, WaitBudget&)> weDo;
  } cases[] = {
      {"reading: half the bytes, then closed",
       [](LocalSocket& socket) {
         WaitBudget budget(kPatientMs);
         socket.writeAll("12345", 5, budget);
       },
       [](LocalSocket& socket, WaitBudget& budget) {
         char buffer[10];
         return socket.readExactly(buffer, sizeof buffer, budget);
       }},
      {"writing: closed without reading",
       [](LocalSocket&) {},
       [](LocalSocket& socket, WaitBudget& budget) {
         const QByteArray message = pattern(4 * 1024 * 1024);
         return socket.writeAll(message.constData(), message.size(), budget);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    servePeer(c.peerDoes);
    LocalSocket socket = LocalSocket::connectTo(path, kPatientMs);
    ASSERT_TRUE(socket.isOpen());
    WaitBudget budget(kPatientMs);
    EXPECT_FALSE(c.weDo(socket, budget));
    EXPECT_GT(budget.left(), 0) << "it waited for the time-out";
    EXPECT_TRUE(socket.peerHasClosed());
    peer.join();
  }
}

TEST_F(LocalPair, BytesSentBeforeThePeerClosedAreStillRead) {
  servePeer([](LocalSocket& socket) {
    WaitBudget budget(kPatientMs);
    socket.writeAll("answer", 6, budget);
  });
  LocalSocket socket = LocalSocket::connectTo(path, kPatientMs);
  ASSERT_TRUE(socket.isOpen());
  peer.join();
  EXPECT_TRUE(socket.peerHasClosed());
  WaitBudget budget(kPatientMs);
  char buffer[6];
  ASSERT_TRUE(socket.readExactly(buffer, sizeof buffer, budget));
  EXPECT_EQ(QByteArray(buffer, 6), QByteArray("answer"));
  EXPECT_EQ(socket.readSome(buffer, sizeof buffer, budget), LocalSocket::Closed);
}

TEST_F(LocalPair, NothingArrivingRunsOutTheBudgetAndThePumpRunsMeanwhile) {
  LocalSocket held;
  servePeer([&](LocalSocket& socket) { held = std::move(socket); });  // connected, silent
  LocalSocket socket = LocalSocket::connectTo(path, kPatientMs);
  ASSERT_TRUE(socket.isOpen());
  peer.join();
  WaitBudget budget(50);
  int pumps = 0;
  char buffer[4];
  EXPECT_EQ(socket.readSome(buffer, sizeof buffer, budget, [&] { ++pumps; }), LocalSocket::NothingYet);
  EXPECT_GE(pumps, 1);
  EXPECT_FALSE(socket.peerHasClosed());
}

TEST(LocalSocket, ConnectingWhereNobodyListensFailsWithoutWaiting) {
  QTemporaryDir dir;
  const QString dead = dir.filePath(QStringLiteral("dead.sock"));
  leaveDeadSocket(dead);
  const QString plain = dir.filePath(QStringLiteral("plain"));
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const struct {
    const char* what;
    QString path;
  } cases[] = {
      {"socket file of a listener that has gone", dead},
      {"no file", dir.filePath(QStringLiteral("missing.sock"))},
      {"a plain file", plain},
      {"a name longer than a socket address holds", dir.filePath(QString(120, u'x'))},
      {"no path", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaitBudget clock(kPatientMs);
    QString error;
    EXPECT_FALSE(LocalSocket::connectTo(c.path, kPatientMs, &error).isOpen());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_GT(clock.left(), 0) << "it waited for the time-out";
  }
}

// Only this user can reach a listener, whatever the creation mask allows; a socket left
// behind is replaced, anything else at the path is left alone.
TEST(LocalListener, MakesAPrivateSocketAndReplacesOnlyAStaleOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("queue"));
  const QByteArray native = QFile::encodeName(path);
  leaveDeadSocket(path);
  const mode_t oldMask = ::umask(0);
  LocalListener listener;
  const bool listening = listener.listen(path);
  ::umask(oldMask);
  ASSERT_TRUE(listening);
  struct stat st {};
  ASSERT_EQ(::lstat(native.constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(LocalSocket::connectTo(path, kPatientMs).isOpen());
  listener.close();
  EXPECT_NE(::lstat(native.constData(), &st), 0) << "closing leaves its socket file";

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("data");
  file.close();
  QString error;
  EXPECT_FALSE(listener.listen(path, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("data"));
  EXPECT_FALSE(listener.listen(dir.filePath(QString(120, u'x')), &error));
}

// A socket in a folder deeper than an address holds (a long TMPDIR, a prefix far down) is
// listened on and reached all the same; only a name that alone is too long is refused.
TEST(LocalListener, ADeepFolderIsListenedInAndReached) {
  QTemporaryDir dir;
  QString folder = dir.path();
  while (folder.size() < 200)
    folder += QStringLiteral("/a-folder-of-a-deep-path");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/queue.sock");
  ASSERT_GT(QFile::encodeName(path).size(), qsizetype(sizeof(sockaddr_un::sun_path)));
  LocalListener listener;
  QString error;
  ASSERT_TRUE(listener.listen(path, &error)) << error.toStdString();
  std::thread peer([&] {
    LocalSocket accepted = listener.accept(kPatientMs);
    EXPECT_TRUE(accepted.isOpen());
    WaitBudget budget(kPatientMs);
    if (accepted.isOpen())
      EXPECT_TRUE(accepted.writeAll("hi", 2, budget));
  });
  LocalSocket caller = LocalSocket::connectTo(path, kPatientMs, &error);
  EXPECT_TRUE(caller.isOpen()) << error.toStdString();
  char got[2] = {};
  WaitBudget budget(kPatientMs);
  if (caller.isOpen())
    EXPECT_TRUE(caller.readExactly(got, 2, budget));
  peer.join();
  EXPECT_EQ(QByteArray(got, 2), QByteArray("hi"));
}

// A later owner took the path over: the earlier one closing must not take its socket away.
TEST(LocalListener, ClosingLeavesASocketThatReplacedItsOwn) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("queue"));
  LocalListener earlier;
  ASSERT_TRUE(earlier.listen(path));
  LocalListener later;
  ASSERT_TRUE(later.listen(path));
  earlier.close();
  EXPECT_TRUE(LocalSocket::connectTo(path, kPatientMs).isOpen());
}
