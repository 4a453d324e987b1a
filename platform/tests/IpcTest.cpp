#include "platform/Ipc.h"
#include "tests/testkit/TestMachine.h"

#include <QThread>
#include <QtEndian>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using platform::IpcServer;

namespace {

const QString kQueue = QStringLiteral("IPC_Test_Queue");

// A server that answers each request with the request's first word plus one, and a caller
// whose pump can be scripted per test (as a GUI thread's message handling would be). With
// holdFirst, the first request is answered only once the caller has begun to pump, so the
// pump surely runs while an exchange is open.
class IpcExchange : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<IpcServer>(kQueue, [this](const QByteArray& request, quint32 answerSize, QByteArray* answer) {
      if (served++ == 0 && holdFirst)
        pumping.get_future().wait_for(std::chrono::seconds(5));
      const quint32 value = qFromLittleEndian<quint32>(request.constData()) + 1;
      answer->resize(answerSize);
      if (answerSize >= 4)
        qToLittleEndian(value, answer->data());
      return true;
    });
    ASSERT_TRUE(server->start());
    platform::Ipc_SetTimeout(5000);
  }
  void TearDown() override {
    platform::Ipc_SetWhileWaiting({});
    platform::Ipc_SetTimeout(10000);
    server.reset();
  }
  static bool ask(quint32 value, quint32* answer) {
    char request[4];
    qToLittleEndian(value, request);
    return platform::Ipc_SendRequest(kQueue, request, 4, answer, 4);
  }

  testkit::TestMachine machine;
  std::unique_ptr<IpcServer> server;
  std::atomic<int> served{0};
  std::atomic<bool> holdFirst{false};
  std::promise<void> pumping;
  bool pumpingSet = false;
  void markPumping() {
    if (!pumpingSet)
      pumping.set_value();
    pumpingSet = true;
  }
};

} // namespace

TEST_F(IpcExchange, AnswersOneRequestPerConnection) {
  for (quint32 i = 0; i < 3; ++i) {
    quint32 answer = 0;
    ASSERT_TRUE(ask(10 * i, &answer));
    EXPECT_EQ(answer, 10 * i + 1);
  }
  EXPECT_EQ(served.load(), 3);
}

// A caller's pump may make an exchange of its own while it waits (a window's timer tick
// during a click). The server must not hold the first caller's connection while the second
// queues behind it: both get their answers.
TEST_F(IpcExchange, AnExchangeMadeWhileWaitingSucceedsAndSoDoesTheOuterOne) {
  // Shorter than the time the server once waited for a caller to hang up, so a server that
  // waits again makes the inner exchange fail.
  platform::Ipc_SetTimeout(900);
  holdFirst = true;
  bool nestedDone = false;
  bool nestedOk = false;
  quint32 nestedAnswer = 0;
  platform::Ipc_SetWhileWaiting([&] {
    if (nestedDone)
      return;
    nestedDone = true;
    markPumping();
    nestedOk = ask(41, &nestedAnswer);
  });
  quint32 answer = 0;
  EXPECT_TRUE(ask(1, &answer));
  EXPECT_EQ(answer, 2u);
  ASSERT_TRUE(nestedDone);
  EXPECT_TRUE(nestedOk);
  EXPECT_EQ(nestedAnswer, 42u);
}

// Time the caller spends in its own pump is not the peer's delay: an answer that comes while
// the caller is busy past the time-out still completes the exchange.
TEST_F(IpcExchange, TimeSpentInThePumpDoesNotCountAgainstThePeer) {
  platform::Ipc_SetTimeout(300);
  holdFirst = true;
  int pumps = 0;
  platform::Ipc_SetWhileWaiting([&] {
    if (pumps++ == 0) {
      markPumping();
      QThread::msleep(500);  // a long handler on the caller's side; the answer comes meanwhile
    }
  });
  quint32 answer = 0;
  EXPECT_TRUE(ask(7, &answer));
  EXPECT_EQ(answer, 8u);
  EXPECT_GE(pumps, 1);
}

TEST_F(IpcExchange, AQueueNobodyListensOnFailsAndLeavesTheAnswerAlone) {
  quint32 answer = 99;
  char request[4] = {};
  EXPECT_FALSE(platform::Ipc_SendRequest(QStringLiteral("IPC_Nobody"), request, 4, &answer, 4));
  EXPECT_EQ(answer, 99u);
  server->stop();
  EXPECT_FALSE(ask(1, &answer));
  EXPECT_EQ(answer, 99u);
}
