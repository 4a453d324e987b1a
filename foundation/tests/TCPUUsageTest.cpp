#include "foundation/TCPUUsage.h"

#include <gtest/gtest.h>

namespace {

// A clock whose times grow by fixed steps per call: busy parts of kernel and user time, and
// idle time (which kernel time includes).
struct ScriptedClock {
  TSystemTimes now{1000, 1000, 0};
  std::uint64_t idleStep = 0, kernelBusyStep = 0, userStep = 0;
  bool fail = false;
  bool read(TSystemTimes* out) {
    if (fail)
      return false;
    *out = now;
    now.idle += idleStep;
    now.kernel += idleStep + kernelBusyStep;
    now.user += userStep;
    return true;
  }
};

TEST(TCPUUsage, AveragesSixSamplesStartingFromZeros) {
  ScriptedClock clock;
  clock.idleStep = 500;
  clock.userStep = 500;  // half the time busy
  TCPUUsage usage([&](TSystemTimes* t) { return clock.read(t); });

  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 0);  // first call: no difference yet
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 8);  // (0*5 + 51) div 6
  for (int call = 3; call <= 6; ++call)
    usage.Get_CPU_UsagePercent();
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 51);  // seventh call: six samples of 51
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 51);
}

TEST(TCPUUsage, FullLoadIsCappedAndAFailedReadChangesNothing) {
  ScriptedClock clock;
  clock.kernelBusyStep = 300;
  clock.userStep = 700;
  TCPUUsage usage([&](TSystemTimes* t) { return clock.read(t); });
  for (int i = 0; i < 7; ++i)
    usage.Get_CPU_UsagePercent();
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 100);  // 101 per sample, capped

  clock.fail = true;
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 0);
  clock.fail = false;
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 100);
}

TEST(TCPUUsage, RoundsHalfToEven) {
  // 12.5 % busy: Round(12.5) = 12, +1 = 13 for the newest sample.
  ScriptedClock clock;
  clock.idleStep = 875;
  clock.userStep = 125;
  TCPUUsage usage([&](TSystemTimes* t) { return clock.read(t); });
  for (int i = 0; i < 6; ++i)
    usage.Get_CPU_UsagePercent();
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 13);
}

TEST(TCPUUsage, NoTimePassedKeepsTheLastLoad) {
  ScriptedClock clock;
  clock.idleStep = 500;
  clock.userStep = 500;
  TCPUUsage usage([&](TSystemTimes* t) { return clock.read(t); });
  for (int i = 0; i < 7; ++i)
    usage.Get_CPU_UsagePercent();
  clock.idleStep = clock.userStep = 0;
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 51);
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 51);
}

TEST(TCPUUsage, DefaultSourceReadsTheHost) {
  TCPUUsage usage;
  EXPECT_EQ(usage.Get_CPU_UsagePercent(), 0);
  const int second = usage.Get_CPU_UsagePercent();
  EXPECT_GE(second, 0);
  EXPECT_LE(second, 100);
}

} // namespace
