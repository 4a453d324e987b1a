#include "foundation/stats.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace stats;

namespace {

class Stats : public ::testing::Test {
protected:
  testkit::TestMachine machine;
};

TEST_F(Stats, AddCreatesThenGrowsAQword) {
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_deleted")), 0);
  EXPECT_TRUE(Stats_Add(QStringLiteral("Files_deleted"), 5));
  EXPECT_TRUE(Stats_Add(QStringLiteral("Files_deleted"), 5000000000LL));
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_deleted")), 5000000005LL);
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, StatsKey(),
                                      QStringLiteral("Files_deleted"), size, type));
  EXPECT_EQ(type, win::REG_QWORD);
  EXPECT_EQ(size, 8u);
}

TEST_F(Stats, DwordCounterIsReadUnsignedAndRewrittenAsQword) {
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, StatsKey(),
                                       QStringLiteral("Deleted_Bytes"), 0xFFFFFFF0u));
  EXPECT_EQ(Stats_Get(QStringLiteral("Deleted_Bytes")), 0xFFFFFFF0LL);
  ASSERT_TRUE(Stats_Add(QStringLiteral("Deleted_Bytes"), 0x20));
  EXPECT_EQ(Stats_Get(QStringLiteral("Deleted_Bytes")), 0x100000010LL);
  win::DWORD size = 0, type = 0;
  quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, StatsKey(), QStringLiteral("Deleted_Bytes"),
                          size, type);
  EXPECT_EQ(type, win::REG_QWORD);
}

TEST_F(Stats, ResetRemovesCountersAndFavourites) {
  Stats_Add(QStringLiteral("QX_Starts"), 3);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, StatsKey() + QStringLiteral("\\Favorites"),
                           QStringLiteral("DC"), 1);
  EXPECT_TRUE(Stats_Reset());
  EXPECT_EQ(Stats_Get(QStringLiteral("QX_Starts")), 0);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE,
                                       StatsKey() + QStringLiteral("\\Favorites")));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, global::ProductKey));
}

TEST_F(Stats, ModuleStartsAreCounted) {
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  Stats_CountModuleStart(QStringLiteral("DC"));
  Stats_CountModuleStart(QStringLiteral("DC"));
  Stats_CountModuleStart(QStringLiteral("RC"));
  const QString key = ModuleStartsKey();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("DC_Count")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("RC_Count")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("TotalStartCount")), 3);
  win::DWORD size = 0, type = 0;
  quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("DC_Count"), size, type);
  EXPECT_EQ(type, win::REG_DWORD);
  const QDateTime last = global::TextToDateTime(
      quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("DC_Last")));
  ASSERT_TRUE(last.isValid());
  EXPECT_GE(last, before);
}

// Concurrent additions must all count.
TEST_F(Stats, ConcurrentAddsAreNeverLost) {
  constexpr int kThreads = 8;
  constexpr int kAdds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kAdds; ++i)
        Stats_Add(QStringLiteral("Files_scanned"), 1);
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_scanned")), kThreads * kAdds);
}

} // namespace
