// Many threads reporting processes while one client reads: no event lost or doubled. Also built
// with the thread sanitizer (driver_tsan_tests).
#include "driver/tests/DriverFixture.h"

#include <atomic>
#include <thread>

using namespace drvtest;

namespace {

constexpr ULONG kProducers = 8;
constexpr ULONG kPerProducer = 3000;
constexpr ULONG kWatched = 1;

ULONG pidOf(ULONG producer, ULONG i) { return 1000 + producer * kPerProducer + i; }

class Stress : public LoadedDriver {
protected:
  // Producers report alternately starts and ends of distinct processes; the client reads until
  // every producer is done and the list is empty. Returns how often each pid arrived.
  std::vector<int> run(const std::function<void()>& alongside = {}) {
    std::vector<int> seen(pidOf(kProducers, 0), 0);
    std::atomic<ULONG> running{kProducers};
    std::vector<std::thread> producers;
    for (ULONG p = 0; p < kProducers; ++p) {
      producers.emplace_back([p, &running] {
        for (ULONG i = 0; i < kPerProducer; ++i)
          kl::notifyProcess(kWatched, pidOf(p, i), i % 2 == 0);
        running.fetch_sub(1);
      });
    }
    std::thread side;
    if (alongside)
      side = std::thread(alongside);
    for (;;) {
      const bool last = running.load() == 0;
      const GetResult r = getEvent();
      EXPECT_EQ(r.status, STATUS_SUCCESS);
      if (r.event.ProcessId == 0) {
        if (last)
          break;
        std::this_thread::yield();
        continue;
      }
      EXPECT_EQ(r.event.Kind, (r.event.ProcessId - 1000) % kPerProducer % 2 == 0 ? PM_EVENT_CREATED : PM_EVENT_ENDED);
      if (r.event.ProcessId < seen.size())
        ++seen[r.event.ProcessId];
      else
        ADD_FAILURE() << "unknown pid " << r.event.ProcessId;
    }
    for (auto& t : producers)
      t.join();
    if (side.joinable())
      side.join();
    return seen;
  }
};

TEST_F(Stress, EveryEventArrivesOnce) {
  WaitList_SetLimit(kProducers * kPerProducer);
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ASSERT_EQ(watch(kWatched), STATUS_SUCCESS);
  const std::vector<int> seen = run();
  for (ULONG p = 0; p < kProducers; ++p)
    for (ULONG i = 0; i < kPerProducer; ++i)
      ASSERT_EQ(seen[pidOf(p, i)], 1) << "pid " << pidOf(p, i);
  EXPECT_EQ(WaitList_Dropped(), 0u);
}

TEST_F(Stress, BoundedListDropsButNeverDoubles) {
  WaitList_SetLimit(64);
  ASSERT_EQ(start(), STATUS_SUCCESS);
  ASSERT_EQ(watch(kWatched), STATUS_SUCCESS);
  const std::vector<int> seen = run();
  ULONG received = 0;
  for (int n : seen) {
    ASSERT_LE(n, 1);
    received += static_cast<ULONG>(n);
  }
  EXPECT_EQ(received + WaitList_Dropped(), kProducers * kPerProducer);
}

TEST_F(Stress, StartAndStopRacingProducers) {
  ASSERT_EQ(watch(kWatched), STATUS_SUCCESS);
  // A second handle, as a second client thread would use, switching the monitor on and off.
  kl::FileObject* other = nullptr;
  ASSERT_EQ(kl::openDevice(u"\\\\.\\Kinetra2PM", geteuid(), &other), STATUS_SUCCESS);
  const std::vector<int> seen = run([other] {
    for (int i = 0; i < 200; ++i) {
      ULONG_PTR information = 0;
      EXPECT_EQ(kl::deviceIoControl(other, i % 2 ? IOCTL_PM_STOP : IOCTL_PM_START, nullptr, 0, nullptr, 0,
                                    &information),
                STATUS_SUCCESS);
    }
  });
  kl::closeFile(other);
  for (int n : seen)
    ASSERT_LE(n, 1);
  EXPECT_FALSE(ProcessNotify_IsRegistered()) << "the last request was a stop";
  EXPECT_EQ(kl::notifyRoutineCount(), 0);
}

} // namespace
