// The storage device controls over scripted drives: buffers at the offsets a 32-bit Windows
// program uses, the task file that reaches the drive, and that nothing but the reading
// commands gets through.
#include "DriveHosts.h"
#include "platform/DeviceIo.h"
#include "platform/StorageDevices.h"
#include "platform/WinFile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

using namespace drivetest;
namespace SD = platform::StorageDevices;

namespace {

// Sends Windows device controls with hand-laid buffers to scripted drives, and checks the answer
// in the buffer as well as the task file that reached the drive. Each fixture test starts with one
// ATA disk, sda, opened as PhysicalDrive0 or through its SCSI host. The test and the host share
// that disk object, so a test can change its refusal while a handle is open and read its log of
// received commands. The log grows with each command, so loops clear it before each case.
struct Drive : ::testing::Test {
  DriveHost host;
  std::shared_ptr<platform::ScriptedDrive> sda;
  void SetUp() override { sda = host.addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), hddAttributes(false), 1000204886016, true); }

  // Asks for read and write access with shared reading and writing, as Windows wants for
  // pass-through controls even when they only read.
  win::HANDLE open(const QString& path) {
    return win::CreateFileW(path, 0xC0000000, 3, win::OPEN_EXISTING, 0);
  }
};

// Lays out a 32-bit ATA_PASS_THROUGH_EX by byte offset, because the structure compiled for 64 bits
// has wider fields and other offsets. The header is 40 bytes long and the data begins at 44. With
// size 0 the buffer ends there and no transfer direction is set.
std::vector<quint8> ataPassThrough(quint8 command, quint8 features, quint8 count, quint8 lbaLow, quint8 mid, quint8 high,
                                   int size) {
  // The data area starts as 0xEE, so bytes that the control did not write stand out; the header is
  // then cleared.
  std::vector<quint8> b(44 + size, 0xEE);
  std::memset(b.data(), 0, 44);
  // Flag 2 marks a transfer from the drive to the host.
  const quint16 length = 40, flags = size ? 2 : 0;
  std::memcpy(&b[0], &length, 2);
  std::memcpy(&b[2], &flags, 2);
  const quint32 transfer = quint32(size), timeout = 7, offset = 44;
  std::memcpy(&b[8], &transfer, 4);
  std::memcpy(&b[12], &timeout, 4);
  std::memcpy(&b[20], &offset, 4);
  // Bytes 32 to 38 are the current task file, in register order from features to command.
  b[32] = features;
  b[33] = count;
  b[34] = lbaLow;
  b[35] = mid;
  b[36] = high;
  b[37] = 0xE0;
  b[38] = command;
  return b;
}

} // namespace

TEST_F(Drive, AtaPassThroughReturnsThePageAfterTheHeaderAndSendsTheTaskFile) {
  const win::HANDLE h = open(QStringLiteral("\\\\.\\PhysicalDrive0"));
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  auto b = ataPassThrough(0xB0, 0xD0, 1, 1, 0x4F, 0xC2, 512);
  win::DWORD returned = 0;
  ASSERT_TRUE(win::DeviceIoControl(h, SD::IOCTL_ATA_PASS_THROUGH, b.data(), win::DWORD(b.size()), b.data(),
                                   win::DWORD(b.size()), &returned));
  // The count covers the header as well as the page, as both come back in the same buffer.
  EXPECT_EQ(returned, 44u + 512u);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data() + 44), 512), sda->smartData);
  // The slot that carried the command on the way in holds the status register on the way out.
  EXPECT_EQ(b[38], 0x50) << "status register: ready";
  ASSERT_EQ(sda->received.size(), 1);
  const auto tf = sda->received.first();
  EXPECT_EQ(tf.command, 0xB0);
  EXPECT_EQ(tf.features, 0xD0);
  EXPECT_EQ(tf.lbaMid, 0x4F);
  EXPECT_EQ(tf.lbaHigh, 0xC2);
  // The drive sits behind a SCSI layer, so the task file travels in a 16-byte ATA PASS-THROUGH
  // command; protocol 4 is PIO data-in.
  EXPECT_EQ(tf.cdbLength, 16);
  EXPECT_EQ(tf.protocol, 4);
  // The caller gives seconds and the drive gets milliseconds: 7 becomes 7000.
  EXPECT_EQ(sda->timeoutsMs.first(), 7000);
  win::CloseHandle(h);
}

// Commands are passed by a list of permitted ones, so what is not on it fails with
// ERROR_NOT_SUPPORTED before the drive sees anything. For SMART commands the feature code and the
// signature 0x4F/0xC2 are both part of the decision.
TEST_F(Drive, OnlyReadingCommandsPassAndNoneOtherReachesTheDrive) {
  struct Case {
    quint8 command, features, mid, high;
    bool passes;
  };
  const Case cases[] = {
      {0xEC, 0, 0, 0, true},            // IDENTIFY DEVICE
      {0xB0, 0xD8, 0x4F, 0xC2, true},   // ENABLE OPERATIONS
      {0xB0, 0xD1, 0x4F, 0xC2, true},   // READ THRESHOLDS
      {0xB0, 0xD0, 0x00, 0x00, false},  // READ DATA without the signature
      {0xB0, 0xD6, 0x4F, 0xC2, false},  // WRITE LOG
      {0xB0, 0xD4, 0x4F, 0xC2, false},  // EXECUTE OFF-LINE IMMEDIATE
      {0xB0, 0xD9, 0x4F, 0xC2, false},  // DISABLE OPERATIONS
      {0xB0, 0xD3, 0x4F, 0xC2, false},  // SAVE ATTRIBUTE VALUES
      {0xCA, 0, 0, 0, false},           // WRITE DMA
      {0x30, 0, 0, 0, false},           // WRITE SECTORS
      {0xF4, 0, 0, 0, false},           // SECURITY ERASE UNIT
      {0x92, 0, 0, 0, false},           // DOWNLOAD MICROCODE
      {0xEF, 0x02, 0, 0, false},        // SET FEATURES
  };
  const win::HANDLE h = open(QStringLiteral("\\\\.\\PhysicalDrive0"));
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    // Without this a command that passed earlier would still be in the log and break the check for
    // an empty one.
    sda->received.clear();
    // Only these cases ask for a 512-byte page; the others are sent as non-data commands with the
    // bare header.
    const bool data = c.command == 0xEC || c.features == 0xD1;
    auto b = ataPassThrough(c.command, c.features, 1, 1, c.mid, c.high, data ? 512 : 0);
    win::DWORD returned = 0;
    const bool ok = win::DeviceIoControl(h, SD::IOCTL_ATA_PASS_THROUGH, b.data(), win::DWORD(b.size()), b.data(),
                                         win::DWORD(b.size()), &returned);
    EXPECT_EQ(ok, c.passes) << std::hex << int(c.command) << "/" << int(c.features);
    if (!c.passes) {
      EXPECT_EQ(win::GetLastError(), SD::ERROR_NOT_SUPPORTED);
      EXPECT_TRUE(sda->received.isEmpty()) << std::hex << int(c.command);
    }
  }
  win::CloseHandle(h);
}

TEST_F(Drive, ScsiPassThroughSendsTheGivenCdbAndChecksItsProtocol) {
  const win::HANDLE h = open(QStringLiteral("\\\\.\\PhysicalDrive0"));
  // The 44-byte header ends with the CDB at offset 28. The data is placed at 80, which makes 80 +
  // 512 = 592 bytes in all.
  std::vector<quint8> b(592, 0);
  const quint16 length = 44;
  std::memcpy(&b[0], &length, 2);
  b[6] = 12;
  b[8] = 1;
  const quint32 size = 512, timeout = 10, offset = 80;
  std::memcpy(&b[12], &size, 4);
  std::memcpy(&b[16], &timeout, 4);
  std::memcpy(&b[20], &offset, 4);
  // This is ATA PASS-THROUGH(12). Byte 1 holds the protocol shifted left by one, so 8 means
  // protocol 4, PIO data-in; byte 9 is the ATA command, here IDENTIFY DEVICE.
  const quint8 cdb[12] = {0xA1, 8, 0x0E, 0, 1, 0, 0, 0, 0, 0xEC, 0, 0};
  std::memcpy(&b[28], cdb, 12);
  win::DWORD returned = 0;
  // The input length covers only the header and the output length the whole buffer, since the page
  // is written behind the header.
  ASSERT_TRUE(win::DeviceIoControl(h, SD::IOCTL_SCSI_PASS_THROUGH, b.data(), 44, b.data(), 592, &returned));
  EXPECT_EQ(returned, 592u);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data() + 80), 512), sda->identify);
  ASSERT_EQ(sda->received.size(), 1);
  EXPECT_EQ(sda->received.first().cdbLength, 12);

  // A write disguised as a non-data command, and a read that claims to be non-data.
  b[28 + 9] = 0xCA;
  EXPECT_FALSE(win::DeviceIoControl(h, SD::IOCTL_SCSI_PASS_THROUGH, b.data(), 44, b.data(), 592, &returned));
  // The permitted command is put back first, so that the next refusal can only come from the
  // protocol: 6 stands for protocol 3, non-data, which does not suit a command that returns a
  // page.
  b[28 + 9] = 0xEC;
  b[28 + 1] = 6;
  EXPECT_FALSE(win::DeviceIoControl(h, SD::IOCTL_SCSI_PASS_THROUGH, b.data(), 44, b.data(), 592, &returned));
  // Still the one command from the successful call, so neither refused CDB reached the drive.
  EXPECT_EQ(sda->received.size(), 1);
  win::CloseHandle(h);
}

// Here the ATA command comes from the control code in the header. The register bytes behind the
// header stay zero in each case, yet the drive must receive the right command and feature.
TEST_F(Drive, MiniportPicksTheCommandByControlCodeOnTheScsiHost) {
  const win::HANDLE h = open(QStringLiteral("\\\\.\\Scsi0:"));
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  struct Case {
    quint32 code;
    quint8 command, features;
    bool passes;
  };
  const Case cases[] = {{0x1B0501, 0xEC, 0, true}, {0x1B0502, 0xB0, 0xD0, true}, {0x1B0503, 0xB0, 0xD1, true},
                        {0x1B0504, 0xB0, 0xD8, true}, {0x1B0509, 0, 0, false}, {0x1B0505, 0, 0, false},
                        {0x1B050C, 0, 0, false}};
  for (const Case& c : cases) {
    sda->received.clear();
    std::vector<quint8> b(2048, 0);
    const quint32 header = 28, timeout = 5;
    std::memcpy(&b[0], &header, 4);
    std::memcpy(&b[4], "SCSIDISK", 8);
    std::memcpy(&b[12], &timeout, 4);
    std::memcpy(&b[16], &c.code, 4);
    win::DWORD returned = 0;
    // The input is the 28-byte header plus 32 bytes of parameters. The output is the same header,
    // 16 bytes of result fields and the page, with one spare byte: 28 + 16 + 512 + 1 = 557.
    const bool ok = win::DeviceIoControl(h, SD::IOCTL_SCSI_MINIPORT, b.data(), 60, b.data(), 512 + 45, &returned);
    EXPECT_EQ(ok, c.passes) << std::hex << c.code;
    if (c.passes) {
      ASSERT_EQ(sda->received.size(), 1);
      EXPECT_EQ(sda->received.first().command, c.command);
      EXPECT_EQ(sda->received.first().features, c.features);
      // ENABLE OPERATIONS returns no page, so there is nothing to compare for it.
      if (c.features != 0xD8) {
        EXPECT_EQ(returned, 44u + 512u);
        const QByteArray expected = c.command == 0xEC ? sda->identify : c.features == 0xD0 ? sda->smartData : sda->thresholds;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data() + 44), 512), expected);
      }
    } else {
      EXPECT_TRUE(sda->received.isEmpty());
    }
  }
  win::CloseHandle(h);
  // A host number without a drive already fails at the open, with file not found, and no control
  // is needed to notice it.
  EXPECT_EQ(open(QStringLiteral("\\\\.\\Scsi5:")), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
}

// A command that fails at the drive must give its own error code, a returned count of 0 and an
// untouched output buffer, so a caller cannot take half a page for data.
TEST_F(Drive, RefusalsFailTheControlAndLeaveTheBufferAlone) {
  struct Case {
    platform::ScriptedDrive::Refusal refusal;
    win::DWORD error;
  };
  const Case cases[] = {{platform::ScriptedDrive::Refusal::Aborted, SD::ERROR_IO_DEVICE},
                        {platform::ScriptedDrive::Refusal::ShortTransfer, SD::ERROR_IO_DEVICE},
                        {platform::ScriptedDrive::Refusal::TimedOut, SD::ERROR_SEM_TIMEOUT}};
  const win::HANDLE h = open(QStringLiteral("\\\\.\\PhysicalDrive0"));
  for (const Case& c : cases) {
    // The handle stays the same for all cases; the refusal is looked up for each command.
    sda->refusal = c.refusal;
    std::vector<quint8> in(32, 0), out(16 + 512 + 1, 0xEE);
    // The drive registers start at offset 4 of the input: byte 5 is the sector count, byte 9 the
    // device register and byte 10 the command.
    in[5] = 1;
    in[9] = 0xA0;
    in[10] = 0xEC;
    win::DWORD returned = 0;
    EXPECT_FALSE(win::DeviceIoControl(h, SD::SMART_RCV_DRIVE_DATA, in.data(), 32, out.data(), win::DWORD(out.size()), &returned));
    EXPECT_EQ(win::GetLastError(), c.error);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](quint8 v) { return v == 0xEE; }));
  }
  win::CloseHandle(h);
  // Unlike the refusals above, this one acts on the open itself, so it is tested with a new
  // handle.
  sda->refusal = platform::ScriptedDrive::Refusal::OpenDenied;
  EXPECT_EQ(open(QStringLiteral("\\\\.\\PhysicalDrive0")), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_ACCESS_DENIED));
}

// The second disk is removed before it is opened, so its path answers file not found, while disk 0
// keeps its number and still opens. Number 9 never existed and fails to open too.
TEST_F(Drive, ADriveGoneAfterOpeningFailsOnlyThatCommand) {
  host.addAtaDisk(QStringLiteral("sdb"), 2, ssdIdentify(), ssdAttributes(), 500107862016, false);
  host.drives.remove(QStringLiteral("sdb"));
  EXPECT_EQ(open(QStringLiteral("\\\\.\\PhysicalDrive1")), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::DWORD(win::ERROR_FILE_NOT_FOUND));
  EXPECT_NE(open(QStringLiteral("\\\\.\\PhysicalDrive0")), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(QStringLiteral("\\\\.\\PhysicalDrive9")), win::INVALID_HANDLE_VALUE);
}

// Uses its own host without the fixture's ATA disk, so the two drives take numbers 0 and 1.
// Opening them works; only the control is refused, and it is refused before a command is sent.
TEST(StorageDevices, NvmeAndVirtioDisksAnswerNotSupportedWithoutACommand) {
  DriveHost host;
  host.addNvmeDisk(QStringLiteral("nvme0n1"), 1000204886016);
  host.addVirtioDisk(QStringLiteral("vda"), 21474836480);
  for (const char* path : {"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive1"}) {
    const win::HANDLE h = win::CreateFileW(QLatin1String(path), 0xC0000000, 3, win::OPEN_EXISTING, 0);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE) << path;
    std::vector<quint8> in(32, 0), out(16 + 512 + 1, 0);
    in[10] = 0xEC;
    win::DWORD returned = 0;
    EXPECT_FALSE(win::DeviceIoControl(h, SD::SMART_RCV_DRIVE_DATA, in.data(), 32, out.data(), win::DWORD(out.size()), &returned));
    EXPECT_EQ(win::GetLastError(), SD::ERROR_NOT_SUPPORTED);
    win::CloseHandle(h);
  }
  EXPECT_TRUE(host.drives.drive(QStringLiteral("nvme0n1"))->received.isEmpty());
  EXPECT_TRUE(host.drives.drive(QStringLiteral("vda"))->received.isEmpty());
}

// Case does not matter and numbers may have several digits, but the whole path has to fit: a
// number is required, the Scsi form needs its closing colon, and nothing may follow. Sharing the
// "\\.\" prefix is not enough.
TEST(StorageDevices, PathsAreRecognisedExactly) {
  for (const char* yes : {"\\\\.\\PhysicalDrive0", "\\\\.\\PHYSICALDRIVE12", "\\\\.\\Scsi3:", "\\\\.\\scsi0:"})
    EXPECT_TRUE(SD::isStoragePath(QLatin1String(yes))) << yes;
  for (const char* no : {"\\\\.\\PhysicalDrive", "\\\\.\\Scsi3", "\\\\.\\PhysicalDrive0\\x", "\\\\.\\Kinetra2PM", "C:\\x"})
    EXPECT_FALSE(SD::isStoragePath(QLatin1String(no))) << no;
}
