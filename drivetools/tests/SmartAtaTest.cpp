// IDENTIFY decoding from pages in the published layout, and the four transports as the drive
// sees them.
#include "AtaPages.h"
#include "DriveHosts.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "foundation/StepOutcome.h"
#include "platform/StorageDevices.h"

#include <gtest/gtest.h>

using namespace drivetest;
namespace A = nogui_SmartAta;

namespace {

// Decodes a page without any device: the 512 bytes go into the record as a drive would deliver
// them, and the decoding then works on the record in place.
TTreeData_SMART decoded(const Identify& spec) {
  TTreeData_SMART d;
  const QByteArray page = identifyPage(spec);
  std::memcpy(d.IdentifyData.data(), page.constData(), 512);
  A::Decode_IdentifyData(d);
  return d;
}

} // namespace

TEST(SmartAta, RawValueCountsByteFourFromBit32) {
  const quint8 raw[6] = {1, 0, 0, 0, 1, 0};
  // The lowest byte comes first: 1 + 1 * 2^32 = 4294967297. Six bytes of 0xff below give the
  // largest value, 2^48 - 1.
  EXPECT_EQ(A::Get_RawValue48(raw, 5), 4294967297ull);
  const quint8 top[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(A::Get_RawValue48(top, 7), 0xffffffffffffull);
  // 4 and 8 lie outside the range accepted for the second argument and give 0, while 5 and 7 lie
  // inside.
  EXPECT_EQ(A::Get_RawValue48(raw, 4), 0u);
  EXPECT_EQ(A::Get_RawValue48(raw, 8), 0u);
}

TEST(SmartAta, AtaVersionFromMajorAndMinorWords) {
  struct Case {
    int w80, w81;
    const char* text;
  };
  // The highest set bit of word 80 gives the level: 0x01F0 reaches bit 8, 0x0070 ends at bit 6.
  // Word 81 adds its text only if that minor belongs to the level; otherwise the name keeps a
  // trailing space. With minor 0, level 8 shows its bare name, but level 2 is Unknown.
  const Case cases[] = {
      {0x01F0, 0, "ATA8-ACS"},
      {0x01F0, 0x29, "ATA8-ACS version 4"},
      {0x01F0, 0x99, "ATA8-ACS "},
      {0x01F0, 0x107, "ATA8-ACS version 2d"},
      {0x0070, 0x22, "ATA/ATAPI-6 published, ANSI INCITS 361-2002"},
      {0x0070, 0x29, "ATA/ATAPI-6 "},  // a minor of another level is not taken
      {0x0010, 0x12, "ATA/ATAPI-4 published, ANSI INCITS 317-1998"},
      {0x0006, 0x04, "ATA-2 published, ANSI X3.279-1996"},
      {0x0006, 0, "Unknown"},
      {0, 0, "Unknown"},
      {0x0080, 0x1D, "ATA/ATAPI-7 published ANSI INCITS 397-2005."},
      {0xFFFF, 0x1D, "ATA8-ACS "},  // the level comes from bits 1 to 8 only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(A::AtaVersionText(c.w80, c.w81), QLatin1String(c.text)) << std::hex << c.w80 << "/" << c.w81;
  }
}

TEST(SmartAta, BufferSizeRoundsTheOddMegabytes) {
  // The word counts 512-byte sectors: 0x4000 is 16384 sectors, 8 MB. 0x7800 makes 15 MB and 0x8800
  // makes 17 MB, both shown as 16.0; 0xF800 makes 31 MB and is shown as 32.0, like 0xFFFF, which
  // falls just short of 32.
  const std::pair<int, const char*> cases[] = {{0x4000, "8.00 MB"}, {0x7800, "16.0 MB"}, {1024, "512 KB"}, {2048, "1.00 MB"},
                                               {0x8800, "16.0 MB"}, {0xF800, "32.0 MB"}, {0, "0 Bytes"}, {0xFFFF, "32.0 MB"}};
  for (const auto& [word, text] : cases) EXPECT_EQ(A::BufferSizeText(word), QLatin1String(text)) << word;
}

TEST(SmartAta, IdentifyTextsFeaturesAndWwnDecode) {
  const TTreeData_SMART d = decoded(hddIdentify());
  // The decoding leaves the texts readable inside the page itself. Model and serial number are
  // read up to a zero byte, so they must also be terminated there; the firmware is taken by its
  // length.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.IdentifyData.data() + 54)), QByteArray("ST1000DM003-1CH162"));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.IdentifyData.data() + 20)), QByteArray("Z1D5K3QX"));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.IdentifyData.data() + 46), 4), QByteArray("CC47"));
  EXPECT_EQ(d.AtaVersion, QStringLiteral("ATA8-ACS version 4"));
  EXPECT_EQ(d.BufferSize, QStringLiteral("8.00 MB"));
  EXPECT_EQ(d.UdmaSupported, QStringLiteral("UDMA mode 6"));
  EXPECT_EQ(d.UdmaActive, QStringLiteral("UDMA mode 5"));
  EXPECT_TRUE(d.AAM_Supported);
  EXPECT_TRUE(d.AAM_Enabled);
  EXPECT_EQ(d.AAM_Current, 0xFE);
  EXPECT_EQ(d.AAM_Recommended, 0x80);
  EXPECT_TRUE(d.APM_Supported);
  EXPECT_FALSE(d.APM_Enabled);
  // The level is decoded even while APM is off, so a value here does not mean that it is in force.
  EXPECT_EQ(d.APM_Current, 0xFE);
  EXPECT_EQ(d.APM_HighByte, 0x80);
  ASSERT_TRUE(d.HasWWN);
  // As on the label: NAA 5, then the maker's OUI.
  EXPECT_EQ(d.WWN, QStringLiteral("5000C5006A4B3C21"));
  const TTreeData_SMART ssd = decoded(ssdIdentify());
  // Without a WWN the text stays empty instead of showing a row of zeros.
  EXPECT_FALSE(ssd.HasWWN);
  EXPECT_TRUE(ssd.WWN.isEmpty());
  EXPECT_EQ(ssd.UdmaActive, QStringLiteral("UDMA mode 6"));
}

TEST(SmartAta, StringsSwapPairsAndTrim) {
  // Each 16-bit word holds its two characters swapped: "AS", "SM", "NU" become "SA", "MS", "UN".
  // Only the space at the end is cut, the one inside stays.
  const quint8 model[12] = {'A', 'S', 'S', 'M', 'N', 'U', ' ', 'G', 'S', 'S', ' ', 'D'};
  EXPECT_EQ(A::ATA_String(model, 12), QStringLiteral("SAMSUNG SSD"));
  // Swapping comes before trimming: the pairs turn into "  ", "AB", "C ", "  ", and only then do
  // the outer spaces go.
  const quint8 padded[8] = {' ', ' ', 'B', 'A', ' ', 'C', ' ', ' '};
  EXPECT_EQ(A::ATA_String(padded, 8), QStringLiteral("ABC"));
  EXPECT_EQ(A::ATA_String(padded, 0), QString());
}

TEST(SmartAta, CommandsOnKindsWithoutTransportTouchNoDevice) {
  DriveHost host;
  // A disk that would answer is present, so the empty list of opens at the end shows that the kind
  // alone stopped each command.
  host.addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), hddAttributes(false), 1000204886016, true);
  for (int kind : {dik_NotTested, dik_None, dik_WMI, dik_UsbBridge_152D, dik_UsbBridge_0789, dik_UsbBridge_04BB, dik_UsbBridge_04FC}) {
    TTreeData_SMART d;
    d.IdentifyInterface = d.CommandsInterface = kind;
    quint8 page[512];
    EXPECT_FALSE(A::ATA_Command(d, page, 512, 0xEC, 0, 1)) << kind;
    EXPECT_FALSE(A::ATA_Command(d, page, 512, 0xB0, 0xD0, 1)) << kind;
  }
  EXPECT_TRUE(host.drives.opens().isEmpty());
}

TEST(SmartAta, EachTransportReadsTheDriveAndSendsTheSmartSignature) {
  DriveHost host;
  auto sda = host.addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), hddAttributes(false), 1000204886016, true);
  for (int kind : {dik_AtaPassThrough, dik_ScsiPassThrough, dik_UsbBridge_04B4, dik_ScsiMiniport}) {
    // Emptied for each transport, so that identify is entry 0 and the SMART command entry 1 below.
    sda->received.clear();
    TTreeData_SMART d;
    d.PhysicalDriveIndex = 0;
    d.SCSIPort = 0;
    d.IdentifyInterface = d.CommandsInterface = kind;
    ASSERT_TRUE(A::Read_IdentifyDevice(d)) << kind;
    // A successful identify also decodes the page; nothing else fills this text.
    EXPECT_EQ(d.BufferSize, QStringLiteral("8.00 MB"));
    quint8 page[512] = {};
    ASSERT_TRUE(A::ATA_Command(d, page, 512, 0xB0, 0xD0, 1)) << kind;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(page), 512), sda->smartData);
    ASSERT_EQ(sda->received.size(), 2);
    const auto tf = sda->received.at(1);
    EXPECT_EQ(tf.command, 0xB0);
    EXPECT_EQ(tf.features, 0xD0);
    EXPECT_EQ(tf.lbaLow, 1) << "count doubles as LBA low";
    // The drive carries out a SMART command only with 0x4F and 0xC2 in these two registers and
    // aborts it otherwise.
    EXPECT_EQ(tf.lbaMid, 0x4F);
    EXPECT_EQ(tf.lbaHigh, 0xC2);
    // Plain SCSI pass-through and the 04B4 bridge send the 12-byte command block, the other two
    // the 16-byte one.
    EXPECT_EQ(tf.cdbLength, kind == dik_ScsiPassThrough || kind == dik_UsbBridge_04B4 ? 12 : 16);
  }
  // DFP: identify, then enable, read data and thresholds straight into the record.
  sda->received.clear();
  TTreeData_SMART d;
  d.PhysicalDriveIndex = 0;
  d.IdentifyInterface = dik_DFP;
  ASSERT_TRUE(A::Read_IdentifyDevice(d));
  ASSERT_TRUE(A::ATA_ReadSmart_DFP(d));
  // The record keeps only the first kSmartValuesSize bytes of the data page, but the whole
  // threshold page.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.SmartValues.data()), kSmartValuesSize), sda->smartData.left(kSmartValuesSize));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.SmartThresholds.data()), 512), sda->thresholds);
  QList<int> features;
  for (const auto& tf : sda->received) features.append(tf.features);
  // Identify carries feature 0. Enable (0xD8) must come before the reads 0xD0 and 0xD1, because a
  // drive with SMART switched off refuses them.
  EXPECT_EQ(features, (QList<int>{0, 0xD8, 0xD0, 0xD1}));
}

// A window says the failure's reason in the interface's language (the built-in German here).
TEST(SmartAta, AFailedCommandCopiesNothingAndLeavesIdentifyCleared) {
  DriveHost host;
  auto sda = host.addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), hddAttributes(false), 1000204886016, true);
  struct Case {
    platform::ScriptedDrive::Refusal refusal;
    QString shown;
  };
  // A short transfer counts as an I/O error just like an aborted command, so both show the same
  // text.
  const Case cases[] = {
      {platform::ScriptedDrive::Refusal::Aborted,
       QStringLiteral("Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden.")},
      {platform::ScriptedDrive::Refusal::ShortTransfer,
       QStringLiteral("Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden.")},
      {platform::ScriptedDrive::Refusal::TimedOut, QStringLiteral("Das Zeitlimit für die Semaphore wurde erreicht.")},
      {platform::ScriptedDrive::Refusal::OpenDenied, QStringLiteral("Zugriff verweigert.")},
  };
  for (const Case& c : cases) {
    const auto refusal = c.refusal;
    sda->refusal = refusal;
    for (int kind : {dik_AtaPassThrough, dik_ScsiPassThrough, dik_ScsiMiniport, dik_DFP}) {
      TTreeData_SMART d;
      d.PhysicalDriveIndex = 0;
      d.IdentifyInterface = d.CommandsInterface = kind;
      // An old text that the failed identify has to clear, so that a record used again never shows
      // another drive's values.
      d.BufferSize = QStringLiteral("stale");
      EXPECT_FALSE(A::Read_IdentifyDevice(d)) << kind;
      EXPECT_TRUE(d.BufferSize.isEmpty());
      EXPECT_TRUE(std::all_of(d.IdentifyData.begin(), d.IdentifyData.end(), [](quint8 b) { return b == 0; }));
      quint8 page[512];
      // The pattern shows that the caller's buffer is left alone, even after a short transfer,
      // when part of the data had already arrived.
      std::memset(page, 0xEE, sizeof page);
      // Goes through ATA pass-through whatever the kind is. The error text below is read after
      // this call, not straight after identify.
      EXPECT_FALSE(A::ATA_Command_ATA_PassThrough(d, page, 512, 0xB0, 0xD0, 1));
      EXPECT_TRUE(std::all_of(page, page + 512, [](quint8 b) { return b == 0xEE; }));
      // Set only when opening was denied, which lets a caller tell missing rights from a drive
      // that fails.
      EXPECT_EQ(d.AccessDenied, refusal == platform::ScriptedDrive::Refusal::OpenDenied);
      EXPECT_EQ(A::LastDriveErrorText(), c.shown) << kind;
    }
  }
}
