// Drive discovery and probing on fixture hosts, the WMI S.M.A.R.T. rows, re-reads, the report
// and the error counts.
#include "DriveHosts.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "drivetools/smart/nogui_SmartEval.h"
#include "drivetools/smart/nogui_SmartReport.h"
#include "foundation/quib_apptools2.h"
#include "platform/host/Wmi.h"

#include <gtest/gtest.h>

using namespace drivetest;
namespace SDSmartDrives = nogui_SmartDrives;

namespace {

// Builds hosts of scripted drives, runs drive discovery on them and checks both the records that
// come out and the commands each drive received. A test usually creates the host, fills a
// TSmartDriveList through Read_AllDrives or the WMI reader, then passes records on to
// Read_SmartValues, Evaluate_Smart and the report. The Windows generation is a process-wide flag:
// WinVersion sets it and puts the old value back in its destructor, so the object has to live
// across the discovery call. The WMI class table and the sleep function are shared in the same way
// and are put back by the tests that change them.
struct WinVersion {
  bool old;
  explicit WinVersion(bool win8OrLater) : old(quib_apptools2::IsWin8OrLater) { quib_apptools2::IsWin8OrLater = win8OrLater; }
  ~WinVersion() { quib_apptools2::IsWin8OrLater = old; }
};

// Returns the first record whose model begins with the text, or null, so callers assert the result
// before using it. The pointer goes into the list itself and is good only until the list is
// changed or refilled.
const TTreeData_SMART* byModelStart(const TSmartDriveList& list, const QString& start) {
  for (const auto& d : list)
    if (d.Model.startsWith(start)) return &d;
  return nullptr;
}

} // namespace

// With the flag set, only the SATA side may be probed. The USB, NVMe and virtio drives are checked
// twice: by the kinds in their records and by their empty command logs, which show that no probe
// was sent and then discarded.
TEST(SmartDrives, Windows10ProbesAtaPassThroughOnlyAndLeavesUsbAndNvmeWithout) {
  DriveHost host;
  host.buildStandard();
  WinVersion v(true);
  TSmartDriveList list;
  SDSmartDrives::Read_AllDrives(list);
  // The five are sda, sdb, sdc, nvme0n1 and vda, so drives that cannot be probed still get a
  // record.
  ASSERT_EQ(list.size(), 5);
  const auto* hdd = byModelStart(list, QStringLiteral("ST1000DM003"));
  ASSERT_TRUE(hdd);
  EXPECT_EQ(hdd->Model, QStringLiteral("ST1000DM003-1CH162")) << "the full ATA model, not the SCSI layer's 16 characters";
  EXPECT_EQ(hdd->IdentifyInterface, dik_AtaPassThrough);
  EXPECT_EQ(hdd->SmartInterface, dik_AtaPassThrough);
  EXPECT_EQ(hdd->SerialNumber, QStringLiteral("Z1D5K3QX"));
  EXPECT_EQ(hdd->Firmware, QStringLiteral("CC47"));
  EXPECT_EQ(hdd->SizeGB, 1000);
  const auto* usb = byModelStart(list, QStringLiteral("JMicron"));
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->InterfaceType, QStringLiteral("USB"));
  EXPECT_EQ(usb->BridgeVendorID, 0x152D);
  EXPECT_EQ(usb->BridgeProductID, 0x0578);
  // All three kinds hold the same value, and the next check shows that it was reached without a
  // single command to the bridge.
  EXPECT_EQ((QList<int>{usb->IdentifyInterface, usb->SmartInterface, usb->CommandsInterface}), (QList<int>{1, 1, 1}));
  EXPECT_TRUE(host.drives.drive(QStringLiteral("sdc"))->received.isEmpty());
  for (const auto& d : list)
    if (d.InterfaceType == u"SCSI" && !d.Model.contains(u"JMicron")) {  // NVMe and virtio
      EXPECT_EQ(d.IdentifyInterface, dik_None) << d.Model.toStdString();
      EXPECT_EQ(d.SmartInterface, dik_None) << d.Model.toStdString();
    }
  EXPECT_TRUE(host.drives.drive(QStringLiteral("nvme0n1"))->received.isEmpty());
  EXPECT_TRUE(host.drives.drive(QStringLiteral("vda"))->received.isEmpty());
}

// The counterpart of the Windows 10 case: on the same host, clearing the flag makes discovery
// probe the USB bridge too. The second half needs no probing; it tests the serial lookup directly.
TEST(SmartDrives, Windows7ProbesInKindOrderAndKeepsSerialsUnique) {
  DriveHost host;
  host.buildStandard();
  WinVersion v(false);
  TSmartDriveList list;
  SDSmartDrives::Read_AllDrives(list);
  const auto* usb = byModelStart(list, QStringLiteral("JMicron"));
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->IdentifyInterface, dik_AtaPassThrough) << "a SAT bridge answers pass-through";
  EXPECT_EQ(usb->SmartInterface, dik_AtaPassThrough);
  // Same serial on two drives: the second may not take kind 6 from the unique step.
  TSmartDriveList twins;
  SDSmartDrives::Read_DiskDrives_WMI(twins);
  for (auto& d : twins) {
    d.SerialNumber = QStringLiteral("SAME");
  }
  // The searched text is padded with blanks and still matches, so blanks around it do not count.
  // The third argument is the record to skip: record 0 has the same serial, yet the answer is 1.
  EXPECT_EQ(SDSmartDrives::FindDriveNode_BySerial(twins, QStringLiteral(" SAME "), &twins[0]), 1);
  twins[1].SerialNumber.clear();
  // Record 1 now has an empty serial and is passed over, so the search goes on to index 2.
  EXPECT_EQ(SDSmartDrives::FindDriveNode_BySerial(twins, QStringLiteral("SAME"), &twins[0]), 2);
}

// A page with a single attribute makes Read_SmartValues read again. The record is filled by hand
// with a drive index and a kind, so no discovery is needed.
TEST(SmartDrives, ADriveWithOneAttributeIsReadThreeTimes200MsApart) {
  DriveHost host;
  auto sda = host.addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), {{5, 100, 100, 36}}, 1000204886016, true);
  QList<int> sleeps;
  // The replacement records the pauses instead of waiting. It holds a reference to the local list,
  // so it must be removed before the test ends; the check between uses EXPECT, which does not
  // return early and skip that removal.
  SDSmartDrives::SetSleepFunction([&](int ms) { sleeps.append(ms); });
  TTreeData_SMART d;
  d.PhysicalDriveIndex = 0;
  d.SmartInterface = d.CommandsInterface = dik_AtaPassThrough;
  EXPECT_TRUE(SDSmartDrives::Read_SmartValues(d));
  SDSmartDrives::SetSleepFunction({});
  // Three reads have two pauses between them, and no pause follows the last one. Six commands over
  // three reads make two for each read.
  EXPECT_EQ(sleeps, (QList<int>{200, 200}));
  EXPECT_EQ(sda->received.size(), 6);
}

TEST(SmartDrives, WmiRowsCarryThePnpIdWithUnderscoreZeroAndFeedTheWmiKind) {
  DriveHost host;
  host.buildStandard();
  const auto data = platform::Wmi::query(platform::Wmi::RootWmi, QStringLiteral("SELECT * FROM MSStorageDriver_FailurePredictData"));
  const auto disks = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT PNPDeviceID FROM Win32_DiskDrive"));
  // Row 0 of a WMI table holds the column names, hence the 1 in the sum and the loops that start
  // at 1.
  ASSERT_EQ(data.size(), 1 + 3);  // the two SATA disks and the USB disk answer
  for (int r = 1; r < data.size(); ++r) {
    const QString instance = platform::Wmi::value(data, r, QStringLiteral("InstanceName"));
    EXPECT_TRUE(instance.endsWith(u"_0"));
    bool found = false;
    // The instance name must equal the PNP id of some disk with "_0" appended; this is what ties a
    // S.M.A.R.T. row to its disk.
    for (int i = 1; i < disks.size(); ++i) found |= disks.at(i).at(0) + QStringLiteral("_0") == instance;
    EXPECT_TRUE(found) << instance.toStdString();
  }
  TSmartDriveList list;
  SDSmartDrives::Read_DiskDrives_WMI(list);
  // Loads the S.M.A.R.T. rows before a record of kind dik_WMI is read, since that kind gets its
  // values from them and not from a command to the drive.
  ASSERT_TRUE(SDSmartDrives::Read_Smart_WMI());
  // Record 1 is the failing hard disk, as the attribute count and the one failed attribute below
  // confirm.
  TTreeData_SMART& hdd = list[1];
  hdd.SmartInterface = dik_WMI;
  ASSERT_TRUE(SDSmartDrives::Read_SmartValues(hdd));
  nogui_SmartEval::Evaluate_Smart(hdd, {});
  EXPECT_EQ(hdd.AttributeCount, hddAttributes(true).size());
  EXPECT_EQ(hdd.AttributesFailed, 1);
  // A host that refuses every open answers no rows.
  for (const QString& n : {QStringLiteral("sda"), QStringLiteral("sdb"), QStringLiteral("sdc")})
    host.drives.drive(n)->refusal = platform::ScriptedDrive::Refusal::OpenDenied;
  // The rows are made anew for each query, so a refusal set after the first query takes effect
  // here. The result is wholly empty, without even the row of column names.
  EXPECT_TRUE(platform::Wmi::query(platform::Wmi::RootWmi, QStringLiteral("SELECT * FROM MSStorageDriver_FailurePredictThresholds")).isEmpty());
}

// A drive that cannot be opened must not look like a failed one, nor spoil the result of the
// others: the SSD on the same host is still Good.
TEST(SmartDrives, ARefusedOpenShowsNoAccessAndCountsNeitherWay) {
  DriveHost host;
  host.buildStandard();
  host.drives.drive(QStringLiteral("sda"))->refusal = platform::ScriptedDrive::Refusal::OpenDenied;
  WinVersion v(true);
  TSmartDriveList list;
  SDSmartDrives::Read_AllDrives(list);
  for (auto& d : list)
    if (d.SmartInterface != dik_NotTested && d.SmartInterface != dik_None && SDSmartDrives::Read_SmartValues(d))
      nogui_SmartEval::Evaluate_Smart(d, {});
  const auto* hdd = byModelStart(list, QStringLiteral("ST1000DM003"));
  ASSERT_TRUE(hdd);
  EXPECT_EQ(nogui_SmartReport::StatusOf(*hdd), nogui_SmartReport::DriveStatus::NoAccess);
  const auto* ssd = byModelStart(list, QStringLiteral("Samsung SSD 860"));
  ASSERT_TRUE(ssd);
  EXPECT_EQ(nogui_SmartReport::StatusOf(*ssd), nogui_SmartReport::DriveStatus::Good);
  // Starting at -1 makes the zeros below prove that ReturnErrors wrote both counts.
  int failed = -1, hot = -1;
  nogui_SmartReport::ReturnErrors(list, failed, hot);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(hot, 0);

  // With access the failing HDD counts once, as failed, even when it is also hot.
  host.drives.drive(QStringLiteral("sda"))->refusal = platform::ScriptedDrive::Refusal::None;
  // The version object is still alive, so this second discovery runs under the same flag. It gets
  // the list that already holds the first records.
  SDSmartDrives::Read_AllDrives(list);
  for (auto& d : list)
    if (d.SmartInterface > dik_None && SDSmartDrives::Read_SmartValues(d)) nogui_SmartEval::Evaluate_Smart(d, {});
  for (auto& d : list)
    if (d.Model.startsWith(u"ST1000")) d.Temperature = 70;
  nogui_SmartReport::ReturnErrors(list, failed, hot);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(hot, 0);
}

TEST(SmartDrives, WmiRowsBecomeRecordsOnceEach) {
  platform::Wmi::Table rows = {
      {QStringLiteral("DeviceID"), QStringLiteral("PNPDeviceID"), QStringLiteral("Index"), QStringLiteral("Model"),
       QStringLiteral("Size"), QStringLiteral("InterfaceType"), QStringLiteral("SCSITargetId"), QStringLiteral("SerialNumber")},
      {QStringLiteral("\\\\.\\PHYSICALDRIVE0"), QStringLiteral("IDE\\DISKST1000__CC47\\4&1"), QStringLiteral("0"),
       QStringLiteral("ST1000 ATA Disk Device"), QStringLiteral("1000204886016"), QStringLiteral("IDE"), QStringLiteral("x"),
       QStringLiteral("NULL")},
      {QStringLiteral("\\\\.\\PHYSICALDRIVE1"), QStringLiteral("IDE\\DISKST1000__CC47\\4&1_0"), QStringLiteral("1"),
       QStringLiteral("dup"), QStringLiteral("1"), QStringLiteral("IDE"), QStringLiteral("1"), QStringLiteral("NULL")},
      {QStringLiteral("\\\\.\\PHYSICALDRIVE2"), QStringLiteral("USBSTOR\\CARD"), QStringLiteral("2"),
       QStringLiteral("Card Reader"), QStringLiteral("NULL"), QStringLiteral("USB"), QStringLiteral("0"), QString()},
      {QStringLiteral("\\\\.\\PHYSICALDRIVE3"), QStringLiteral("SCSI\\DISK&VEN_X\\5"), QStringLiteral("junk"),
       QStringLiteral("Y ATA Device"), QStringLiteral("9000000000"), QStringLiteral("SCSI"), QStringLiteral("2"),
       QStringLiteral("  S3YJNX0K  ")},
      {QStringLiteral("short")},
  };
  // The provider holds its own copy of the rows and replaces the class for the whole process.
  platform::Wmi::registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_DiskDrive"), [rows] { return rows; });
  TSmartDriveList list;
  SDSmartDrives::Read_DiskDrives_WMI(list);
  // Puts the normal classes back before the first ASSERT, which could leave the test and let the
  // made-up rows reach later tests.
  platform::Wmi::registerStorageClasses();
  // The second row differs from the first by "_0" at the end of the PNP id and still counts as the
  // same drive.
  ASSERT_EQ(list.size(), 2);  // a duplicate, a card reader without media and a broken row give none
  // The ending " ATA Disk Device" is cut off. "Y ATA Device" below lacks that exact ending and
  // stays whole.
  EXPECT_EQ(list.at(0).Model, QStringLiteral("ST1000"));
  // Taken from the PNP id, between "__" and the next backslash: "DISKST1000__CC47\4&1" gives CC47.
  EXPECT_EQ(list.at(0).Firmware, QStringLiteral("CC47"));
  EXPECT_EQ(list.at(0).SCSITargetId, 0);
  EXPECT_EQ(list.at(1).Model, QStringLiteral("Y ATA Device"));
  // An unreadable index becomes -1, because 0 would point at a real drive; the unreadable target
  // id "x" above simply becomes 0.
  EXPECT_EQ(list.at(1).PhysicalDriveIndex, -1);
  // Sizes are decimal: 9000000000 bytes are 9000 MB and 9 GB.
  EXPECT_EQ(list.at(1).SizeMB, 9000);
  EXPECT_EQ(list.at(1).SizeGB, 9);
  EXPECT_TRUE(list.at(1).Firmware.isEmpty()) << "no \"__\": no preliminary firmware";
  // WMI's NULL is no serial number.
  EXPECT_EQ(list.at(0).SerialNumber, QString());
  EXPECT_EQ(list.at(1).SerialNumber.trimmed(), QStringLiteral("S3YJNX0K"));
}

TEST(SmartDrives, ReportLinesAndAnsiFile) {
  TTreeData_SMART d;
  d.PhysicalDriveIndex = 0;
  d.Model = QStringLiteral("ST1000DM003-1CH162");
  d.SizeGB = 1000;
  d.SerialNumber = QStringLiteral("Z1D5K3QX");
  d.BridgeVendorID = 0x152D;
  d.BridgeProductID = 0x578;
  d.Health = -1;
  d.Performance = 80;
  d.Temperature = -1;
  // Only the value page is copied into the record. The threshold 36 given here therefore never
  // arrives, and the report prints Threshold=000.
  const QByteArray values = smartDataPage({{5, 100, 100, 36, 1234567}, {9, 77, 77, 0, 20452}});
  std::memcpy(d.SmartValues.data(), values.constData(), kSmartValuesSize);
  // No evaluation runs in this test, so the count and the conditions it would work out are set by
  // hand.
  d.AttributeCount = 2;
  d.AttrPercent = {};
  // A condition of -1 prints as "----", while the zeros set above print as 000%.
  d.AttrPercent[1] = -1;
  QStringList lines;
  nogui_SmartReport::Get_DrivesLogText(lines, {d});
  EXPECT_EQ(lines.at(0), QStringLiteral("Harddisks detected: 1"));
  EXPECT_EQ(lines.at(2), QStringLiteral("[Harddisk 0 ; Modell=ST1000DM003-1CH162 ; Size=1000 GB ; SN=Z1D5K3QX]"));
  EXPECT_EQ(lines.at(3), QStringLiteral("USB-Bridge chip: Vendor ID = $152D ; Product ID = $0578"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Current Health: N/A")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Current Performance: 80%")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Current Temperature: N/A")));
  EXPECT_TRUE(lines.contains(QStringLiteral("005 Value=100 Worst=100 Threshold=000 Condition=000% RAW=1.234.567 ")));
  EXPECT_TRUE(lines.contains(QStringLiteral("009 Value=077 Worst=077 Threshold=000 Condition=---- RAW=20.452 ")));
  // The line prints the record's own counter, which only an evaluation would fill from the raw
  // value 1234567.
  EXPECT_TRUE(lines.contains(QStringLiteral("Reallocated Sectors: 0")));

  // A drive that gave no values: its figures are unknown, not zero.
  TTreeData_SMART closed;
  closed.Model = QStringLiteral("Closed");
  closed.AccessDenied = true;
  closed.Temperature = -1;
  // Without this the first report's "Reallocated Sectors: 0" could still be in the list and upset
  // the last check.
  lines.clear();
  nogui_SmartReport::Get_DrivesLogText(lines, {closed});
  for (const char* line : {"Current Temperature: unknown", "Reallocated Sectors: unknown", "Attributes failed: unknown",
                           "Attributes warnings: unknown"})
    EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
  EXPECT_FALSE(lines.contains(QStringLiteral("Reallocated Sectors: 0")));
}
