/*
 * Checks the usage counters kept in the registry: adding, reading, resetting, counting module
 * starts and booking a deletion's record. Values go in through the stats functions and are then
 * read back, partly through the plain registry helpers, so that the stored type is checked as well
 * as the number. The fixture builds a new machine for each test, which is why the counters can be
 * expected to start at zero.
 */
#include "foundation/stats.h"

#include "foundation/StepOutcome.h"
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
  // Five thousand million does not fit into 32 bits, so the sum is right only if the counter is 64
  // bits wide throughout.
  EXPECT_TRUE(Stats_Add(QStringLiteral("Files_deleted"), 5000000000LL));
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_deleted")), 5000000005LL);
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, StatsKey(),
                                      QStringLiteral("Files_deleted"), size, type));
  EXPECT_EQ(type, win::REG_QWORD);
  EXPECT_EQ(size, 8u);
}

TEST_F(Stats, DwordCounterIsReadUnsignedAndRewrittenAsQword) {
  // Read as a signed number this value would be -16. Read unsigned, adding 0x20 carries past 32
  // bits to 0x100000010, which only a QWORD can hold.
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
  // The reset must stop at the statistics: the product's own key stays.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, global::ProductKey));
}

TEST_F(Stats, ModuleStartsAreCounted) {
  // The start time is stored as text; two seconds of slack let the comparison hold even if that
  // text carries whole seconds only.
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
  // Module starts are stored as DWORD, unlike the QWORD counters of Stats_Add.
  EXPECT_EQ(type, win::REG_DWORD);
  const QDateTime last = global::TextToDateTime(
      quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("DC_Last")));
  ASSERT_TRUE(last.isValid());
  EXPECT_GE(last, before);
}

// Concurrent additions must all count.
// A deletion's counters are read from its record: each kind into its counter, the folders left
// empty with the folders, only what grew is written.
TEST_F(Stats, ADeletionCountsWhatItsRecordHoldsDone) {
  using Kind = StepOutcome::Kind;
  // The bytes add up to 10 + 6 + 7 = 23; the 100 of the refused item are left out. Folders come to
  // 1 + 3 emptied = 4. The registry key is done once and undone once, so it ends at 0. The total
  // is 2 + 1 + 4 + 1 + 5 + 1 - 1 = 13: the undone key is taken off again, and the emptied folders
  // are not part of it.
  StepOutcome o;
  o.done(2, 10, Kind::File);
  o.done(1, 0, Kind::Folder);
  o.emptiedFolders(3);
  o.done(4, 6, Kind::RegistryValue);
  o.done(1, 0, Kind::RegistryKey);
  o.done(5, 7, Kind::DatabaseEntry);
  o.done(1, 0, Kind::Item);  // gone before its turn: counted in the total only
  o.refused(QStringLiteral("Access is denied."), QStringLiteral("C:\\x"), 100);
  o.undone(QStringLiteral("not saved"), 1, 0, Kind::RegistryKey);
  Stats_AddDeletion(o, QStringLiteral("IC_TotalObjectsDeleted"));
  const struct {
    const char* counter;
    qint64 value;
  } expected[] = {
      {"Files_deleted", 2},          {"Folders_deleted", 4},   {"Registry_ValuesDeleted", 4},
      {"Registry_KeysDeleted", 0},   {"DBEntries_deleted", 5}, {"Deleted_Bytes", 23},
      {"IC_TotalObjectsDeleted", 13},
  };
  for (const auto& e : expected)
    EXPECT_EQ(Stats_Get(QString::fromLatin1(e.counter)), e.value) << e.counter;
  // Nothing grew: no counter is written, none created.
  Stats_AddDeletion(StepOutcome());
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, StatsKey(), QStringLiteral("Registry_KeysDeleted")));
  // The same record counts a second time, so files go from 2 to 4, but without a counter name the
  // total stays at 13.
  Stats_AddDeletion(o);
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_deleted")), 4);
  EXPECT_EQ(Stats_Get(QStringLiteral("IC_TotalObjectsDeleted")), 13);
}

// An addition reads the old value and writes a new one; if two threads could interleave there, one
// would overwrite the other and the sum would fall short of 8 * 100 = 800.
TEST_F(Stats, ConcurrentAddsAreNeverLost) {
  constexpr int kThreads = 8;
  constexpr int kAdds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      // kAdds needs no capture, since it is a constant used only for its value.
      for (int i = 0; i < kAdds; ++i)
        Stats_Add(QStringLiteral("Files_scanned"), 1);
    });
  // The sum is final only once all threads have ended, and the machine must outlive them.
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(Stats_Get(QStringLiteral("Files_scanned")), kThreads * kAdds);
}

} // namespace
