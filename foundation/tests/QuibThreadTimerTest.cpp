/*
 * Checks when a timer calls its handler, on which thread, and that calls stop once it is disabled
 * or destroyed. The tests wait with QTest::qWait and qWaitFor, which keep the event loop running
 * so that ticks can arrive. The 60000 ms limits only bound a failing run, since qWaitFor returns
 * as soon as its condition holds.
 */
#include "foundation/QuibThreadTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

TEST(QuibThreadTimer, StartsDisabledAndTicksOnTheGuiThreadOnceEnabled) {
  TQuibThreadTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 0);
  int calls = 0;
  QObject* sender = nullptr;
  bool onGuiThread = false;
  timer.setInterval(50);
  timer.OnTimer = [&](QObject* s) {
    ++calls;
    sender = s;
    onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  // Three intervals of 50 ms pass with a handler assigned but the timer disabled, so an interval
  // alone must not start it.
  QTest::qWait(150);
  EXPECT_EQ(calls, 0);
  timer.setEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
  EXPECT_EQ(sender, &timer);
  EXPECT_TRUE(onGuiThread);
}

TEST(QuibThreadTimer, AHandlerThatDisablesGetsExactlyOneCall) {
  TQuibThreadTimer timer;
  timer.setInterval(20);
  int calls = 0;
  timer.OnTimer = [&](QObject*) {
    timer.setEnabled(false);
    ++calls;
  };
  timer.setEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 60000));
  // Time for fifteen more ticks, had the handler's switching off not held.
  QTest::qWait(300);
  EXPECT_EQ(calls, 1);
}

TEST(QuibThreadTimer, IntervalZeroStillLeavesTenMillisecondsBetweenTicks) {
  TQuibThreadTimer timer;
  QList<qint64> stamps;
  QElapsedTimer clock;
  clock.start();
  timer.OnTimer = [&](QObject*) { stamps << clock.elapsed(); };
  timer.setEnabled(true);
  QTest::qWaitFor([&] { return stamps.size() >= 10; }, 60000);
  timer.setEnabled(false);
  // Ten ticks are waited for but three suffice, so a slow machine still gets gaps to check. The
  // bound of 9 below leaves one millisecond of tolerance.
  ASSERT_GE(stamps.size(), 3);
  for (int i = 1; i < stamps.size(); ++i) EXPECT_GE(stamps[i] - stamps[i - 1], 9);
}

TEST(QuibThreadTimer, ALongHandlerIsNotFollowedByABurst) {
  TQuibThreadTimer timer;
  timer.setInterval(40);
  // A start and an end are noted per call. A nested call would start before the previous one ended
  // and make the difference below negative.
  QList<qint64> starts, ends;
  QElapsedTimer clock;
  clock.start();
  timer.OnTimer = [&](QObject*) {
    starts << clock.elapsed();
    // Three intervals of 40 ms go by inside the handler, so ticks that piled up would follow at
    // once.
    QTest::qWait(120);  // pumps messages, as long handlers do
    ends << clock.elapsed();
  };
  timer.setEnabled(true);
  QTest::qWaitFor([&] { return starts.size() >= 3; }, 60000);
  timer.setEnabled(false);
  ASSERT_GE(starts.size(), 3);
  // One call at a time, and the next one only after a pause of at least 10 ms.
  for (int i = 1; i < starts.size() && i - 1 < ends.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], 9);
}

TEST(QuibThreadTimer, NothingIsDeliveredAfterDestruction) {
  int calls = 0;
  auto* owner = new QObject;
  auto* timer = new TQuibThreadTimer(owner);
  timer->setInterval(10);
  timer->OnTimer = [&](QObject*) { ++calls; };
  timer->setEnabled(true);
  QTest::qWaitFor([&] { return calls > 0; }, 60000);
  // Deleting the parent deletes the timer as its child. The count is taken after that, so a tick
  // still queued would show as an extra call.
  delete owner;
  const int seen = calls;
  QTest::qWait(100);
  EXPECT_EQ(calls, seen);
}

TEST(QuibThreadTimer, AHandlerMayDestroyItsTimer) {
  QPointer<TQuibThreadTimer> timer = new TQuibThreadTimer;
  timer->setInterval(10);
  int calls = 0;
  timer->OnTimer = [&](QObject*) {
    ++calls;
    // Last statement on purpose: OnTimer is destroyed with its timer, so the lambda must not use
    // its captures after this.
    delete timer.data();
  };
  timer->setEnabled(true);
  QTest::qWaitFor([&] { return timer.isNull(); }, 60000);
  QTest::qWait(100);  // room for a tick after the destruction
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timer.isNull());
}
