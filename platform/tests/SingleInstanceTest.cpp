#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <future>

using platform::SingleInstance;

TEST(SingleInstance, OneOwnerPerRunFolder) {
  QTemporaryDir dir;
  SingleInstance first(dir.path(), QStringLiteral("X"));
  ASSERT_TRUE(first.acquire());
  SingleInstance second(dir.path(), QStringLiteral("X"));
  EXPECT_FALSE(second.acquire());
  EXPECT_FALSE(second.isOwner());
  // Another name is another mutex.
  SingleInstance other(dir.path(), QStringLiteral("Y"));
  EXPECT_TRUE(other.acquire());
}

TEST(SingleInstance, RequestsReachTheWindowOnceItIsThere) {
  QTemporaryDir dir;
  SingleInstance owner(dir.path(), QStringLiteral("X"));
  ASSERT_TRUE(owner.acquire());
  auto ask = [&](const QByteArray& request) {
    auto answer = std::async(std::launch::async, [&] {
      return SingleInstance::send(dir.path(), QStringLiteral("X"), request, 2000);
    });
    QElapsedTimer t;
    t.start();
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && t.elapsed() < 3000)
      QCoreApplication::processEvents();
    return answer.get();
  };
  EXPECT_EQ(ask(SingleInstance::RequestRestore), QByteArray("NOWINDOW"));
  QList<QByteArray> seen;
  owner.setHandler([&](const QByteArray& r) { seen << r; });
  EXPECT_EQ(ask(SingleInstance::RequestRestore), QByteArray("OK"));
  EXPECT_EQ(ask(SingleInstance::RequestClose), QByteArray("OK"));
  EXPECT_EQ(ask("FORMAT C:"), QByteArray("UNKNOWN"));
  EXPECT_EQ(seen, (QList<QByteArray>{"RESTORE", "CLOSE"}));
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
