#include "platform/TickClock.h"
#include "sysinfo/benchmark/Benchmark_Dhrystones.h"
#include "sysinfo/benchmark/Benchmark_Whetstones.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The clock stands still: both kernels see an elapsed time of 0 ms.
struct FrozenClock {
  FrozenClock() { platform::TickClock::setSource([] { return quint64(123456); }); }
  ~FrozenClock() { platform::TickClock::setSource({}); }
};

TEST(Kernels, DhrystoneEndsInThePublishedState) {
  FrozenClock clock;
  const double perSecond = Benchmark_Dhrystones::Dhrystone(10000);
  const auto e = Benchmark_Dhrystones::LastEndState();
  EXPECT_EQ(e.runs, 666867);
  // 0 ms counts as 1 ms.
  EXPECT_DOUBLE_EQ(perSecond, 666867.0 * 1000.0);
  // The values the published benchmark prints as "should be".
  EXPECT_EQ(e.intGlob, 5);
  EXPECT_TRUE(e.boolGlob);
  EXPECT_EQ(e.ch1Glob, 'A');
  EXPECT_EQ(e.ch2Glob, 'B');
  EXPECT_EQ(e.arr1Glob8, 7);
  EXPECT_EQ(e.arr2Glob87, 666867 + 10);
  EXPECT_EQ(e.ptrDiscr, 0);
  EXPECT_EQ(e.ptrEnum, 2);
  EXPECT_EQ(e.ptrInt, 17);
  EXPECT_EQ(e.ptrStr, QStringLiteral("DHRYSTONE PROGRAM, SOME STRING"));
  EXPECT_TRUE(e.nextPtrCompSame);
  EXPECT_EQ(e.nextDiscr, 0);
  EXPECT_EQ(e.nextEnum, 1);
  EXPECT_EQ(e.nextInt, 18);
  EXPECT_EQ(e.nextStr, QStringLiteral("DHRYSTONE PROGRAM, SOME STRING"));
  EXPECT_EQ(e.int1Loc, 5);
  EXPECT_EQ(e.int2Loc, 13);
  EXPECT_EQ(e.int3Loc, 7);
  EXPECT_EQ(e.enumLoc, 1);
  EXPECT_EQ(e.str1Loc, QStringLiteral("DHRYSTONE PROGRAM, 1'ST STRING"));
  EXPECT_EQ(e.str2Loc, QStringLiteral("DHRYSTONE PROGRAM, 2'ND STRING"));
}

TEST(Kernels, WhetstoneCountsAndTimesItsBatch) {
  FrozenClock clock;
  const double score = Benchmark_Whetstones::Whetstone(10000);
  const auto e = Benchmark_Whetstones::LastEndState();
  EXPECT_EQ(e.iterations, 3334);
  // 100 * I per second, 0 ms taken as 1 ms.
  EXPECT_DOUBLE_EQ(score, 100.0 * 3334 / 0.001);
  // Module 9 runs last on E1: from 1, 2, 3 its calls alternate between (2, 3, 2) and
  // (3, 2, 3); 616 * 3334 is even.
  EXPECT_EQ(e.e1[1], 3.0);
  EXPECT_EQ(e.e1[2], 2.0);
  EXPECT_EQ(e.e1[3], 3.0);
  // Module 11 converges on the fixed point of sqrt(exp(ln X / T1)).
  EXPECT_TRUE(std::isfinite(e.x11));
  EXPECT_GT(e.x11, 0.75);
  EXPECT_TRUE(std::isfinite(e.z8));
}

TEST(Kernels, ScoresFollowTheClock) {
  // Each tick read moves the clock 50 ms: the batch takes 50 ms.
  quint64 now = 1000;
  platform::TickClock::setSource([&now] { now += 50; return now; });
  const double d = Benchmark_Dhrystones::Dhrystone(10000);
  const double w = Benchmark_Whetstones::Whetstone(10000);
  platform::TickClock::setSource({});
  EXPECT_DOUBLE_EQ(d, 1000.0 / 50.0 * 666867.0);
  EXPECT_DOUBLE_EQ(w, 100.0 * 3334 / (50 * 0.001));
}

} // namespace
