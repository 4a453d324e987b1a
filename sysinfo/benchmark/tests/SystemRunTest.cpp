/*
 * Checks the system benchmark's phase loop, its points and the storing of its result, with no real
 * measuring. The kernels handed to TSystemBenchmarkRun move a fake tick clock by a chosen number
 * of milliseconds, so the passes in a phase, and with them the points, come out exact. Further
 * cases close a run midway and let the tick count wrap. The store tests write Points through
 * StoreResult on a TestMachine and read the values back; the last test checks the lists of a
 * memory pass.
 */
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/TickClock.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace nogui_SystemBenchmark;

namespace {

// A clock the fake kernels move: each pass takes as long as the case says.
struct FakeClock {
  quint64 now = 5000;
  // The source holds a pointer to this object, so a FakeClock must not be copied or moved, and the
  // destructor has to unhook it.
  FakeClock() { platform::TickClock::setSource([this] { return now; }); }
  ~FakeClock() { platform::TickClock::setSource({}); }
};

// Six inputs, then five expected results. complete is the sum of the rounded points: 18 + 35 + 29
// = 82 for two processors.
struct RunCase {
  quint32 cpus;
  double integerValue;   // what one integer pass returns
  quint64 integerMs;     // how long it takes
  double floatValue;
  quint64 floatMs;
  quint64 memoryMs;
  double dhry, whet, ram, complete;
  quint64 integerPasses;
};

class SystemRun : public ::testing::TestWithParam<RunCase> {};

// A phase repeats its pass until 20 s have gone by on the fake clock: 5000 ms a pass gives 4
// passes.
TEST_P(SystemRun, PointsFromInjectedKernels) {
  const RunCase c = GetParam();
  FakeClock clock;
  TSystemBenchmarkRun run;
  run.CPUCOUNT = c.cpus;
  run.IntegerPass = [&] { clock.now += c.integerMs; return c.integerValue; };
  run.FloatPass = [&] { clock.now += c.floatMs; return c.floatValue; };
  run.MemoryWork = [&] { clock.now += c.memoryMs; };
  QList<int> positions;
  run.OnProgress = [&](int p) { positions.append(p); };
  Points p;
  ASSERT_TRUE(run.Run(&p));
  EXPECT_EQ(p.passes[0], c.integerPasses);
  EXPECT_DOUBLE_EQ(p.Dhry, c.dhry);
  EXPECT_DOUBLE_EQ(p.Whet, c.whet);
  EXPECT_DOUBLE_EQ(p.RamMark, c.ram);
  EXPECT_DOUBLE_EQ(p.Complete, c.complete);
  EXPECT_DOUBLE_EQ(p.DiskMark, 0);
  // Each phase starts its bar at its offset and the bar never passes 60.
  EXPECT_EQ(positions.value(0), 0);
  // value(0) also yields 0 for an empty list; these two checks prove that progress was reported.
  EXPECT_TRUE(positions.contains(20));
  EXPECT_TRUE(positions.contains(40));
  for (int v : positions)
    EXPECT_LE(v, 60);
}

// In the last row one memory pass fills the phase, and 1 / 7 = 0.14 rounds to 0, so complete is 3
// + 3 + 0 = 6.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemRun,
    ::testing::Values(
        // One processor: no factor; 1000 / 200 = 5; 200 memory passes of 100 ms / 7 = 28.57.
        RunCase{1, 1000, 5000, 2000, 5000, 100, 5, 10, 29, 44, 4},
        // Two processors: 3.5 x 1000 / 200 = 17.5, halves to even: 18; 3.5 x 2000 / 200 = 35.
        RunCase{2, 1000, 5000, 2000, 5000, 100, 18, 35, 29, 82, 4},
        // Eight: 14 x 500 / 200 = 35.
        RunCase{8, 500, 5000, 500, 5000, 100, 35, 35, 29, 99, 4},
        // Halves to even on one processor: 500 / 200 = 2.5 -> 2, 700 / 200 = 3.5 -> 4.
        RunCase{1, 500, 5000, 700, 5000, 100, 2, 4, 29, 35, 4},
        // A pass longer than the phase still counts once: one pass, 7 memory passes -> 1.
        RunCase{1, 3000, 30000, 3000, 30000, 3000, 15, 15, 1, 31, 1},
        // 20.0 s is the end: 19.999 s is not enough for the last pass (2 x 9999 ms -> 3 passes).
        RunCase{1, 600, 9999, 600, 9999, 20000, 3, 3, 0, 6, 3}));

// The flag is raised inside a float pass, after the integer phase has ended normally.
TEST(SystemRunFrame, ClosingEndsTheRunWithoutPoints) {
  FakeClock clock;
  std::atomic<bool> closing{false};
  TSystemBenchmarkRun run;
  run.Closing = &closing;
  run.IntegerPass = [&] { clock.now += 1000; return 100.0; };
  run.FloatPass = [&] { closing = true; clock.now += 1000; return 100.0; };
  run.MemoryWork = [&] { clock.now += 1000; };
  Points p;
  // A marker no run would produce: finding it afterwards shows that Run left the caller's Points
  // alone.
  p.Complete = -1;
  EXPECT_FALSE(run.Run(&p));
  EXPECT_EQ(p.Complete, -1);
}

TEST(SystemRunFrame, ElapsedTimeIsAnUnsignedDifference) {
  // The tick count wraps mid-phase: the 32-bit difference still counts 20 s.
  FakeClock clock;
  // The first pass crosses 2^32. Cut to 32 bits, the start is 4294965295 and the next reading
  // 2999; their unsigned difference is 5000.
  clock.now = 0xFFFFFFFFull - 2000;
  TSystemBenchmarkRun run;
  run.IntegerPass = [&] { clock.now += 5000; return 1000.0; };
  run.FloatPass = [&] { clock.now += 5000; return 1000.0; };
  run.MemoryWork = [&] { clock.now += 5000; };
  Points p;
  ASSERT_TRUE(run.Run(&p));
  EXPECT_EQ(p.passes[0], 4u);
  EXPECT_EQ(p.passes[2], 4u);
}

TEST(SystemRunStore, WritesAllSixValuesAndZeroesTheDiskMark) {
  testkit::TestMachine machine;
  const auto root = win::HKEY_LOCAL_MACHINE;
  // A nonzero leftover, so the 0 expected below has to come from StoreResult.
  quib_REG::Reg_WriteDWord(root, global::ProductKey, QStringLiteral("Benchmark_Last_Disk"), 77);
  Points p;
  p.Dhry = 18;
  p.Whet = 35;
  p.RamMark = 29;
  p.Complete = 82;
  const QDateTime ended(QDate(2026, 3, 14), QTime(15, 9, 26));
  const QString date = StoreResult(p, ended);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(root, global::ProductKey, QStringLiteral("Benchmark_LastResult")), 82);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(root, global::ProductKey, QStringLiteral("Benchmark_Last_Dhry")), 18);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(root, global::ProductKey, QStringLiteral("Benchmark_Last_Whet")), 35);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(root, global::ProductKey, QStringLiteral("Benchmark_Last_Ram")), 29);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(root, global::ProductKey, QStringLiteral("Benchmark_Last_Disk")), 0);
  EXPECT_EQ(quib_REG::Reg_ReadString(root, global::ProductKey, QStringLiteral("Benchmark_LastDate")), date);
  const QLocale l;
  EXPECT_EQ(date, l.toString(ended.date(), QLocale::ShortFormat) + u' ' + l.toString(ended.time(), QLocale::LongFormat));
}

TEST(SystemRunStore, MidnightStoresTheDateAlone) {
  const QLocale l;
  const QDate day(2026, 1, 31);
  EXPECT_EQ(DateTimeText(QDateTime(day, QTime(0, 0))), l.toString(day, QLocale::ShortFormat));
  EXPECT_NE(DateTimeText(QDateTime(day, QTime(0, 0, 1))), l.toString(day, QLocale::ShortFormat));
}

TEST(SystemRunStore, MemoryPassBuildsItsLists) {
  QStringList first, second;
  MemoryPass(&first, &second);
  // 6 x 51 = 306. A wrong size must stop the test here, as at() below needs valid indexes.
  ASSERT_EQ(first.size(), 306);
  ASSERT_EQ(second.size(), 306);
  int k = 0;
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 50; ++j, ++k) {
      // For i = 2 and j = 3, k is 105, the first text ends in 6 and the second in 2 * 3 * 2 * 3 =
      // 36.
      EXPECT_EQ(first.at(k), QStringLiteral("This is just a test ") + QString::number(i * j));
      EXPECT_EQ(second.at(k), QStringLiteral("Ignoring all common sense mankind still marches on - but for how long? ") +
                                  QString::number(i * j * i * 3));
    }
}

} // namespace
