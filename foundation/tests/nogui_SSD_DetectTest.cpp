/*
 * Feeds the SSD detection scripted rows for physical disks and for the links between partitions
 * and drive letters, then checks the media type, bus type and location it answers per letter.
 * Read_All joins the two tables by disk number and keeps the result in tables shared by the whole
 * process, so the fixture resets them before and after a test. quib_apptools2::Detect has to run
 * on the simulated machine first, because the Windows version it finds decides whether Read_All
 * reads anything. The last test shows the unknown answers on Windows 7.
 */
#include "foundation/quib_apptools2.h"
#include "platform/host/Wmi.h"
#include "foundation/nogui_SSD_Detect.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using platform::Wmi::Table;

namespace {

// Scripted answers of the storage provider, with the built-in classes restored afterwards.
class ScriptedStorage {
public:
  // Starts with empty tables, so a test that sets no rows does not see the answers of the built-in
  // classes.
  ScriptedStorage() { set({}, {}); }
  ~ScriptedStorage() { platform::Wmi::registerStorageClasses(); }
  void set(Table disks, Table parts) {
    // The lambdas hold their tables by copy, because they are called after set() has returned and
    // its parameters are gone.
    platform::Wmi::registerClass(platform::Wmi::Storage, QStringLiteral("MSFT_PhysicalDisk"), [disks] { return disks; });
    platform::Wmi::registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_LogicalDiskToPartition"), [parts] { return parts; });
  }
};

// Builds one row in the order of kPartHeader: part(10, 0, "K") links "Disk #10, Partition #0" to
// "K:".
QStringList part(int disk, int partition, const char* letter) {
  const QString base = QStringLiteral("\\\\PC\\root\\cimv2:");
  return {base + QStringLiteral("Win32_DiskPartition.DeviceID=\"Disk #%1, Partition #%2\"").arg(disk).arg(partition),
          base + QStringLiteral("Win32_LogicalDisk.DeviceID=\"%1:\"").arg(QLatin1String(letter))};
}

const QStringList kPartHeader{QStringLiteral("Antecedent"), QStringLiteral("Dependent")};
const QStringList kDiskHeader{QStringLiteral("DeviceId"), QStringLiteral("MediaType"), QStringLiteral("BusType"),
                              QStringLiteral("PhysicalLocation")};

class SsdDetect : public ::testing::Test {
protected:
  void SetUp() override {
    nogui_SSD_Detect::ResetTables();
    quib_apptools2::Detect();
    // Stops here on an older version, where Read_All gives 0 and the later checks would fail for a
    // misleading reason.
    ASSERT_TRUE(quib_apptools2::IsWin8OrLater);
  }
  void TearDown() override { nogui_SSD_Detect::ResetTables(); }
  // Declared before storage, so the scripted classes are registered on a finished machine and are
  // taken back before it goes away.
  testkit::TestMachine machine;
  ScriptedStorage storage;
};

} // namespace

TEST_F(SsdDetect, StoresPerLetterAndKeepsWhatLaterReadsDoNotFind) {
  storage.set({kDiskHeader,
               {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("11"), QStringLiteral("Slot 1")},
               {QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("11"), QStringLiteral("Slot 10")},
               {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("17"), QStringLiteral("Slot 2")},
               {QStringLiteral("3"), QStringLiteral("x"), QStringLiteral("7"), QStringLiteral("Slot 3")},
               {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("NULL"), QStringLiteral("NULL")},
               {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("11"), QStringLiteral("no volumes")}},
              {kPartHeader, part(1, 0, "C"), part(1, 1, "D"), part(10, 0, "K"), part(2, 0, "M"), part(3, 0, "N"),
               part(4, 0, "p")});
  // The result is not a count of disks: six disk rows give 1 here, and a single one gives 1
  // further down.
  EXPECT_EQ(nogui_SSD_Detect::Read_All(), 1);
  const struct { char letter; int media; int bus; const char* location; } cases[] = {
      {'C', 4, 11, "Slot 1"}, {'D', 4, 11, "Slot 1"},  // two volumes on disk 1
      {'K', 3, 11, "Slot 10"},                         // disk 10 is not disk 1
      {'M', 0, 17, "Slot 2"},                          // media 0 is kept
      {'N', -1, -1, ""},                               // media not a number: skipped
      {'P', 4, -1, ""},                                // lower-case letter in the path; bus unknown
      {'Q', -1, -1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(nogui_SSD_Detect::GetMediaType(QChar(char16_t(c.letter))), c.media) << c.letter;
    EXPECT_EQ(nogui_SSD_Detect::GetBusType(QChar(char16_t(c.letter))), c.bus) << c.letter;
    EXPECT_EQ(nogui_SSD_Detect::GetPhysicalLocation(QChar(char16_t(c.letter))), QLatin1String(c.location)) << c.letter;
  }
  // A lower-case letter finds the same entry, while a digit or a null character is answered as
  // unknown.
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'c'), 4);
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'1'), -1);
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(QChar()), -1);

  // D: is removed; its entries stay, C: is overwritten.
  storage.set({kDiskHeader, {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("New")}},
              {kPartHeader, part(1, 0, "C")});
  EXPECT_EQ(nogui_SSD_Detect::Read_All(), 1);
  // C: moves from media 4 to 3 with the new row for disk 1, while D: still answers from the first
  // read.
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'C'), 3);
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'D'), 4);
  EXPECT_EQ(nogui_SSD_Detect::GetPhysicalLocation(u'D'), u"Slot 1");

  // No rows: nothing changes, 0.
  storage.set({kDiskHeader}, {kPartHeader});
  EXPECT_EQ(nogui_SSD_Detect::Read_All(), 0);
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'C'), 3);
}

TEST(SsdDetectOld, Windows7AnswersUnknown) {
  testkit::TestMachineOptions o;
  // Windows 7 has no major and minor number values in the registry, so the version must come from
  // the text "6.1".
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("6.1");
  o.currentBuildNumber = QStringLiteral("7601");
  o.productName = QStringLiteral("Windows 7 Professional");
  testkit::TestMachine machine(o);
  quib_apptools2::Detect();
  ASSERT_FALSE(quib_apptools2::IsWin8OrLater);
  EXPECT_EQ(nogui_SSD_Detect::Read_All(), 0);
  EXPECT_EQ(nogui_SSD_Detect::GetMediaType(u'C'), -1);
  EXPECT_EQ(nogui_SSD_Detect::GetBusType(u'C'), -1);
  EXPECT_EQ(nogui_SSD_Detect::GetPhysicalLocation(u'C'), u"");
}
