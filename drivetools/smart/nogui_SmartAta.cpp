/*
 * Builds raw request buffers for Windows storage controls, sends them to a drive and turns the
 * replies into record data. ATA_Command picks a route from the record; each route lays out header
 * and registers by byte offset, passes the buffer to control(), checks the returned byte count and
 * copies out the data behind the header. Failures inside control() leave their code in
 * process-wide variables and may mark the drive as access denied. Read_IdentifyDevice runs on top
 * of this: it clears the decoded fields, fetches the 512-byte page and has Decode_IdentifyData
 * fill them.
 */
#include "drivetools/smart/nogui_SmartAta.h"

#include "foundation/ShownText.h"
#include "foundation/StepOutcome.h"
#include "platform/DeviceIo.h"
#include "platform/WinFile.h"

#include <QDebug>
#include <cstring>
#include <vector>

namespace nogui_SmartAta {
namespace {

// Bits 14 and 15 are set in all four control codes, which means read and write access is required,
// so control() must open its handle with both.
constexpr win::DWORD IOCTL_ATA_PASS_THROUGH = 0x4D02C;
constexpr win::DWORD IOCTL_SCSI_PASS_THROUGH = 0x4D004;
constexpr win::DWORD IOCTL_SCSI_MINIPORT = 0x4D008;
constexpr win::DWORD SMART_RCV_DRIVE_DATA = 0x7C088;
constexpr win::DWORD GENERIC_READ_WRITE = 0xC0000000;
constexpr win::DWORD FILE_SHARE_READ_WRITE = 3;

// Shared by all drives and not locked. A success does not reset them, and a request refused by an
// argument check does not set them, so they describe the last failed open or control only.
std::uint32_t g_lastError = 0;
QString g_lastErrorText;

// Must run directly after the failing call, before another system call can replace the error code.
// AccessDenied is only set here, so one refused attempt stays on the record even if another route
// works later.
void noteError(TTreeData_SMART& drive) {
  g_lastError = win::GetLastError();
  g_lastErrorText = StepOutcome::reasonOf(g_lastError);  // for the log lines
  if (g_lastError == win::ERROR_ACCESS_DENIED)
    drive.AccessDenied = true;
}

// Copying with memcpy allows offsets that are not aligned for the type; the bytes land in the
// machine's own little-endian order.
void put16(std::uint8_t* p, int offset, std::uint16_t v) { std::memcpy(p + offset, &v, 2); }
void put32(std::uint8_t* p, int offset, std::uint32_t v) { std::memcpy(p + offset, &v, 4); }

QString physicalDrive(const TTreeData_SMART& drive) {
  return QStringLiteral("\\\\.\\PhysicalDrive") + QString::number(drive.PhysicalDriveIndex);
}

// Opens, sends one control with one buffer as input and output, closes.
bool control(TTreeData_SMART& drive, const QString& path, win::DWORD code, std::uint8_t* buffer, win::DWORD inSize,
             win::DWORD outSize, win::DWORD* returned) {
  // Sharing for read and write is needed because a disk in use already has other handles open on
  // it.
  const win::HANDLE h = win::CreateFileW(path, GENERIC_READ_WRITE, FILE_SHARE_READ_WRITE, win::OPEN_EXISTING, 0);
  if (h == win::INVALID_HANDLE_VALUE) {
    noteError(drive);
    return false;
  }
  *returned = 0;
  // The reply overwrites the request in the same buffer, so a caller has to build the request anew
  // before sending again.
  const bool ok = win::DeviceIoControl(h, code, buffer, inSize, buffer, outSize, returned);
  // The error is read before CloseHandle, which could otherwise change it.
  if (!ok)
    noteError(drive);
  win::CloseHandle(h);
  return ok;
}

} // namespace

std::uint32_t LastDriveError() { return g_lastError; }
QString LastDriveErrorText() { return StepOutcome::shownReason(g_lastError); }

bool ATA_Command(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command, std::uint8_t features,
                 std::uint8_t count) {
  // 0xEC is IDENTIFY DEVICE. It has its own interface kind, so a drive can answer IDENTIFY on one
  // route and the other commands on another.
  const std::int32_t kind = command == 0xEC ? drive.IdentifyInterface : drive.CommandsInterface;
  switch (kind) {
  case dik_AtaPassThrough: return ATA_Command_ATA_PassThrough(drive, buffer, size, command, features, count);
  case dik_ScsiPassThrough:
  case dik_UsbBridge_04B4: return ATA_Command_SCSI_PassThrough(drive, buffer, size, command, features, count);
  case dik_ScsiMiniport: return ATA_Command_SCSI_Miniport(drive, buffer, size, command, features, count);
  case dik_DFP:
    // This route carries only IDENTIFY here; the S.M.A.R.T. pages over DFP are read by
    // ATA_ReadSmart_DFP, which fills the record directly.
    if (command == 0xEC)
      return ATA_Identify_DFP(drive, buffer, size);
    return false;
  default: return false;
  }
}

bool ATA_Command_ATA_PassThrough(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                                 std::uint8_t features, std::uint8_t count) {
  if (drive.PhysicalDriveIndex < 0 || size < 0 || (size > 0 && !buffer))
    return false;
  // The request is a 40-byte header, 4 bytes of padding and then the data, so a 512-byte read
  // needs 556 bytes and the data offset written at byte 20 is 44.
  std::vector<std::uint8_t> b(44 + size_t(size), 0);
  put16(b.data(), 0, 40);
  put32(b.data(), 12, 10);
  put32(b.data(), 20, 44);
  if (size > 0) {
    // Flag 2 asks for data from the drive. Without data, both flag and transfer length stay zero.
    put16(b.data(), 2, 2);
    put32(b.data(), 8, std::uint32_t(size));
  }
  std::uint8_t* task = b.data() + 32;
  task[0] = features;
  task[1] = count;
  task[6] = command;
  // For S.M.A.R.T. (0xB0) the caller's count goes into the sector-number register, where READ LOG
  // (0xD5) expects the log address, and the sector count becomes 1. The drive accepts the command
  // only with 0x4F and 0xC2 in the cylinder registers.
  if (command == 0xB0) {
    task[1] = 1;
    task[2] = count;
    task[3] = 0x4F;
    task[4] = 0xC2;
    task[5] = 0xE0;
  }
  win::DWORD returned = 0;
  if (!control(drive, physicalDrive(drive), IOCTL_ATA_PASS_THROUGH, b.data(), win::DWORD(b.size()),
               win::DWORD(b.size()), &returned))
    return false;
  // The data follows the header: count what came back after it.
  if (returned < win::DWORD(44 + size) && size > 0)
    return false;
  if (size > 0)
    std::memcpy(buffer, b.data() + 44, size_t(size));
  return true;
}

bool ATA_Command_SCSI_PassThrough(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                                  std::uint8_t features, std::uint8_t count) {
  // The limit of 512 matches the fixed buffer below: 80 bytes before the data plus 512 make 592.
  if (size < 0 || size > 512 || (size > 0 && !buffer))
    return false;
  // Cleared before the remaining checks, so after a later failure the caller finds zeros instead
  // of old data.
  if (size > 0)
    std::memset(buffer, 0, size_t(size));
  if (drive.PhysicalDriveIndex < 0)
    return false;
  std::uint8_t b[592] = {};
  // Layout: 44 bytes of header with the command block at 28, 24 bytes of sense data at 48, and the
  // transferred data at 80.
  put16(b, 0, 44);
  b[6] = 12;
  b[7] = 24;
  b[8] = 1;
  put32(b, 12, std::uint32_t(size));
  put32(b, 16, 10);
  put32(b, 20, 80);
  put32(b, 24, 48);
  std::uint8_t* cdb = b + 28;
  // 0xA1 is the 12-byte ATA PASS-THROUGH command. The next byte holds the protocol shifted left by
  // one: 8 is protocol 4 (PIO data in), 6 is protocol 3 (no data). 0x0E says that data comes from
  // the drive, in blocks, with the length in the sector count.
  cdb[0] = 0xA1;
  cdb[1] = size > 0 ? 8 : 6;
  cdb[2] = 0x0E;
  cdb[3] = features;
  cdb[4] = count;
  cdb[8] = std::uint8_t(drive.SCSITargetId & 0xff);
  cdb[9] = command;
  // The transfer length is taken from the sector count, so it must be 1 for a page and 0 without
  // data; the caller's count moves to the low address byte.
  if (command == 0xB0) {
    cdb[4] = size > 0 ? 1 : 0;
    cdb[5] = count;
    cdb[6] = 0x4F;
    cdb[7] = 0xC2;
  }
  win::DWORD returned = 0;
  if (!control(drive, physicalDrive(drive), IOCTL_SCSI_PASS_THROUGH, b, 44, win::DWORD(size + 80), &returned)) {
    qDebug().noquote() << QStringLiteral("SCSI_PASS_THROUGH failed! Error = ") + g_lastErrorText;
    return false;
  }
  if (size > 0 && returned < win::DWORD(80 + size))
    return false;
  if (size > 0)
    std::memcpy(buffer, b + 80, size_t(size));
  return true;
}

bool ATA_Command_SCSI_Miniport(TTreeData_SMART& drive, void* buffer, int size, std::uint8_t command,
                               std::uint8_t features, std::uint8_t count) {
  // The driver may return size + 45 bytes, which must fit the 2048-byte buffer; hence at most
  // 2003.
  if (size < 0 || size > 2048 - 45 || (size > 0 && !buffer))
    return false;
  if (size > 0)
    std::memset(buffer, 0, size_t(size));
  qDebug().noquote() << QStringLiteral("SCSI_MINIPORT opening -> Port=%1 ;TargetID=%2").arg(drive.SCSIPort).arg(drive.SCSITargetId);
  std::vector<std::uint8_t> b(2048, 0);
  // A 28-byte control header comes first, with the signature the miniport driver looks for. The
  // command parameters follow at 28 and the drive registers at 32, which puts the command register
  // at 38.
  put32(b.data(), 0, 28);
  std::memcpy(b.data() + 4, "SCSIDISK", 8);
  put32(b.data(), 12, 5);
  // Starts as the IDENTIFY code. The miniport goes by this code, so each S.M.A.R.T. feature used
  // on this route needs its own case in the switch below.
  std::uint32_t code = 0x1B0501;
  // 17 is the size of the output structure including its one-byte data placeholder; with the
  // 28-byte header that gives the size + 45 passed to control().
  put32(b.data(), 24, std::uint32_t(size + 17));
  put32(b.data(), 28, std::uint32_t(size));
  b[38] = command;
  b[40] = std::uint8_t(drive.SCSITargetId & 0xff);
  if (command == 0xB0) {
    b[32] = features;
    b[33] = size > 0 ? 1 : 0;
    b[34] = count;
    b[35] = 0x4F;
    b[36] = 0xC2;
    switch (features) {
    case 0xD0: code = 0x1B0502; break;
    case 0xD1: code = 0x1B0503; break;
    // ENABLE has its own code; without it the control would run IDENTIFY instead.
    case 0xD8: code = 0x1B0504; break;
    case 0xD5: code = 0x1B050B; break;
    case 0xD4: code = 0x1B0509; break;
    default: break;
    }
  }
  put32(b.data(), 16, code);
  win::DWORD returned = 0;
  // This route opens the adapter's port instead of the physical drive, so SCSIPort and
  // SCSITargetId select the drive and PhysicalDriveIndex is not used.
  const QString port = QStringLiteral("\\\\.\\Scsi") + QString::number(drive.SCSIPort) + u':';
  if (!control(drive, port, IOCTL_SCSI_MINIPORT, b.data(), 60, win::DWORD(size + 45), &returned)) {
    qDebug().noquote() << QStringLiteral("IOCTL_SCSI_MINIPORT failed! Error = %1 ; %2").arg(g_lastError).arg(g_lastErrorText);
    return false;
  }
  // Data starts at 44, after 28 bytes of control header and 16 of output header; the placeholder
  // byte need not come back.
  if (size > 0 && returned < win::DWORD(44 + size))
    return false;
  if (size > 0)
    std::memcpy(buffer, b.data() + 44, size_t(size));
  return true;
}

bool ATA_Identify_DFP(TTreeData_SMART& drive, void* buffer, int size) {
  if (drive.PhysicalDriveIndex < 0 || !buffer || size < 512)
    return false;
  std::memset(buffer, 0, size_t(size));
  // The reply has 16 bytes of header before the data: 512 bytes of data need 528, and the control
  // is offered 529 because of the placeholder byte.
  std::vector<std::uint8_t> b(16 + size_t(size) + 1 + 32, 0);
  put32(b.data(), 0, std::uint32_t(size));
  b[5] = 1;
  b[6] = 1;
  b[9] = 0xA0;
  b[10] = 0xEC;
  win::DWORD returned = 0;
  if (!control(drive, physicalDrive(drive), SMART_RCV_DRIVE_DATA, b.data(), 32, win::DWORD(size + 17), &returned)) {
    qDebug().noquote() << QStringLiteral("DFP failed! Error = %1 ; %2").arg(g_lastError).arg(g_lastErrorText);
    return false;
  }
  if (returned < win::DWORD(16 + size))
    return false;
  std::memcpy(buffer, b.data() + 16, size_t(size));
  return true;
}

bool ATA_ReadSmart_DFP(TTreeData_SMART& drive) {
  if (drive.PhysicalDriveIndex < 0)
    return false;
  // Both pages are cleared first, and the values again if the thresholds fail, so the record ends
  // up with both pages or neither.
  drive.SmartValues.fill(0);
  drive.SmartThresholds.fill(0);
  const auto send = [&](std::uint8_t features, std::vector<std::uint8_t>& b, win::DWORD* returned) {
    // Rebuilt for each command, since the previous reply has overwritten the request.
    b.assign(560, 0);
    put32(b.data(), 0, 512);
    b[4] = features;
    b[5] = 1;
    b[6] = 1;
    b[7] = 0x4F;
    b[8] = 0xC2;
    b[9] = 0xA0;
    b[10] = 0xB0;
    return control(drive, physicalDrive(drive), SMART_RCV_DRIVE_DATA, b.data(), 32, 529, returned);
  };
  std::vector<std::uint8_t> b;
  win::DWORD returned = 0;
  // The result of ENABLE is ignored on purpose of order only: whether the drive can be read is
  // decided by the READ DATA that follows.
  send(0xD8, b, &returned);
  if (!send(0xD0, b, &returned) || returned < 16 + 512)
    return false;
  // Only the first 374 of 512 bytes are kept; the 30 entries of 12 bytes start at byte 2 and end
  // at byte 361.
  std::memcpy(drive.SmartValues.data(), b.data() + 16, kSmartValuesSize);
  if (!send(0xD1, b, &returned) || returned < 16 + 512) {
    drive.SmartValues.fill(0);
    return false;
  }
  std::memcpy(drive.SmartThresholds.data(), b.data() + 16, 512);
  return true;
}

// The bytes "DW" in the page become "WD". With an odd length the last byte is ignored.
QString ATA_String(const std::uint8_t* source, int length) {
  QByteArray text;
  for (int i = 0; i + 1 < length; i += 2) {
    text.append(char(source[i + 1]));
    text.append(char(source[i]));
  }
  // A text shorter than its field ends in zero bytes.
  const qsizetype zero = text.indexOf('\0');
  if (zero >= 0)
    text.truncate(zero);
  return QString::fromLatin1(text).trimmed();
}

QString AtaVersionText(int word80, int word81) {
  struct Minor {
    int minor, level;
    const char* text;
  };
  static const Minor minors[] = {
      {1, 1, "ATA (ATA-1) X3T9.2 781D prior to revision 4"},
      {2, 1, "ATA-1 published, ANSI X3.221-1994"},
      {3, 1, "ATA (ATA-1) X3T10 781D revision 4"},
      {4, 2, "ATA-2 published, ANSI X3.279-1996"},
      {5, 2, "ATA-2 X3T10 948D prior to revision 2k"},
      {6, 3, "ATA-3 X3T10 2008D revision 1"},
      {7, 2, "ATA-2 X3T10 948D revision 2k"},
      {8, 3, "ATA-3 X3T10 2008D revision 0"},
      {9, 2, "ATA-2 X3T10 948D revision 3"},
      {10, 3, "ATA-3 published, ANSI X3.298-199x"},
      {11, 3, "ATA-3 X3T10 2008D revision 6"},
      {12, 3, "ATA-3 X3T13 2008D revision 7 and 7a"},
      {13, 4, "ATA/ATAPI-4 X3T13 1153D version 6"},
      {14, 4, "ATA/ATAPI-4 T13 1153D version 13"},
      {15, 4, "ATA/ATAPI-4 X3T13 1153D version 7"},
      {16, 4, "ATA/ATAPI-4 T13 1153D version 18"},
      {17, 4, "ATA/ATAPI-4 T13 1153D version 15"},
      {18, 4, "ATA/ATAPI-4 published, ANSI INCITS 317-1998"},
      {19, 5, "ATA/ATAPI-5 T13 1321D version 3"},
      {20, 4, "ATA/ATAPI-4 T13 1153D version 14"},
      {21, 5, "ATA/ATAPI-5 T13 1321D version 1"},
      {22, 5, "ATA/ATAPI-5 published, ANSI INCITS 340-2000"},
      {23, 4, "ATA/ATAPI-4 T13 1153D version 17"},
      {24, 6, "ATA/ATAPI-6 T13 1410D version 0"},
      {25, 6, "ATA/ATAPI-6 T13 1410D version 3a"},
      {26, 7, "ATA/ATAPI-7 T13 1532D version 1"},
      {27, 6, "ATA/ATAPI-6 T13 1410D version 2"},
      {28, 6, "ATA/ATAPI-6 T13 1410D version 1"},
      {29, 7, "ATA/ATAPI-7 published ANSI INCITS 397-2005."},
      {30, 7, "ATA/ATAPI-7 T13 1532D version 0"},
      {33, 7, "ATA/ATAPI-7 T13 1532D version 4a"},
      {34, 6, "ATA/ATAPI-6 published, ANSI INCITS 361-2002"},
      {39, 8, "ATA8-ACS version 3c"},
      {40, 8, "ATA8-ACS version 6"},
      {41, 8, "ATA8-ACS version 4"},
      {51, 8, "ATA8-ACS version 3e"},
      {57, 8, "ATA8-ACS version 4c"},
      {66, 8, "ATA8-ACS version 3f"},
      {82, 8, "ATA8-ACS version 3b"},
      {263, 8, "ATA8-ACS version 2d"},
  };
  // The highest set bit from 8 down to 1 gives the level. Word 80 = 0x01F0 has bits 4 to 8 set and
  // gives level 8; higher bits are not looked at.
  int level = 0;
  for (int bit = 8; bit >= 1; --bit)
    if (word80 & (1 << bit)) {
      level = bit;
      break;
    }
  static const char* names[] = {"ATA/ATAPI-4", "ATA/ATAPI-5", "ATA/ATAPI-6", "ATA/ATAPI-7", "ATA8-ACS"};
  // Names start at level 4, hence the index shift; lower levels read "Unknown" unless the table
  // supplies a text.
  QString text = level >= 4 ? QLatin1String(names[level - 4]) : QStringLiteral("Unknown");
  if (word81 != 0) {
    text += u' ';
    // Minor number and level must both match: 41 with level 8 gives "ATA8-ACS version 4", while 41
    // with level 7 keeps the family name.
    for (const Minor& m : minors)
      if (m.minor == word81 && m.level == level)
        return QLatin1String(m.text);
  }
  return text;
}

QString BufferSizeText(int word21) {
  // Word 21 counts 512-byte sectors: 16384 gives 8192 KB, shown as 8 MB.
  const qint64 kb = qint64(word21) * 512 / 1024;
  if (kb <= 1024)
    return ShownText::Bytes(kb * 1024);
  qint64 mb = kb / 1024;
  // Sizes just beside a usual one are snapped to it, as the division rounds down: 32767 sectors
  // are 16383 KB, thus 15 MB, shown as 16.
  if (mb == 15 || mb == 17) mb = 16;
  else if (mb == 31 || mb == 33) mb = 32;
  else if (mb == 63 || mb == 65) mb = 64;
  return ShownText::Bytes(mb << 20);
}

void Decode_IdentifyData(TTreeData_SMART& d) {
  // Replaces a text field inside the page by its readable form, padded with zeros. Decoding the
  // same page twice would swap the byte pairs back, so this must run once per freshly read page. A
  // text that fills its field has no terminating zero.
  const auto rewrite = [&](int word, int bytes) {
    const QByteArray text = ATA_String(d.IdentifyData.data() + word * 2, bytes).toLatin1();
    std::memset(d.IdentifyData.data() + word * 2, 0, size_t(bytes));
    std::memcpy(d.IdentifyData.data() + word * 2, text.constData(), size_t(qMin<qsizetype>(text.size(), bytes)));
  };
  // Serial number, firmware and model, in that order.
  rewrite(10, 20);
  rewrite(23, 8);
  rewrite(27, 40);
  d.AtaVersion = AtaVersionText(d.IdentifyWord(80), d.IdentifyWord(81));
  // The highest set bit names the mode. Word 88 = 0x207F gives mode 6 as supported (low byte) and
  // mode 5 as active (high byte).
  const auto udma = [](int bits) {
    for (int n = 7; n >= 0; --n)
      if (bits & (1 << n))
        return QString(QStringLiteral("UDMA mode ") + QString::number(n));
    return QStringLiteral("Unknown");
  };
  d.UdmaSupported = udma(d.IdentifyWord(88) & 0xff);
  d.UdmaActive = udma(d.IdentifyWord(88) >> 8);
  d.BufferSize = BufferSizeText(d.IdentifyWord(21));
  d.HasWWN = (d.IdentifyWord(84) & (1 << 8)) != 0;
  // The loop below appends four hex digits per word, so an old name has to go first.
  d.WWN.clear();
  if (d.HasWWN)
    // The name as printed on the label: words 108 to 111, each high byte first.
    for (int w = 108; w <= 111; ++w)
      d.WWN += QStringLiteral("%1").arg(d.IdentifyWord(w), 4, 16, QLatin1Char('0')).toUpper();
  // Word 83 tells what is supported and word 86 what is switched on, at the same bit. Word 94 =
  // 0xFE80 gives a current level of 128 and a recommended one of 254.
  d.AAM_Supported = (d.IdentifyWord(83) & (1 << 9)) != 0;
  d.AAM_Enabled = (d.IdentifyWord(86) & (1 << 9)) != 0;
  d.AAM_Current = std::uint8_t(d.IdentifyWord(94) & 0xff);
  d.AAM_Recommended = std::uint8_t(d.IdentifyWord(94) >> 8);
  d.APM_Supported = (d.IdentifyWord(83) & (1 << 3)) != 0;
  d.APM_Enabled = (d.IdentifyWord(86) & (1 << 3)) != 0;
  d.APM_Current = std::uint8_t(d.IdentifyWord(91) & 0xff);
  d.APM_HighByte = std::uint8_t(d.IdentifyWord(91) >> 8);
}

bool Read_IdentifyDevice(TTreeData_SMART& d) {
  d.AtaVersion.clear();
  d.BufferSize.clear();
  d.UdmaSupported.clear();
  d.UdmaActive.clear();
  d.HasWWN = false;
  d.WWN.clear();
  d.AAM_Supported = d.AAM_Enabled = d.APM_Supported = d.APM_Enabled = false;
  d.AAM_Current = d.AAM_Recommended = d.APM_Current = d.APM_HighByte = 0;
  d.IdentifyData.fill(0);
  // Read into a local page, because some routes write to their buffer before they fail; the record
  // takes it over only after success.
  std::array<std::uint8_t, 512> page{};
  if (!ATA_Command(d, page.data(), 512, 0xEC, 0, 1))
    return false;
  d.IdentifyData = page;
  Decode_IdentifyData(d);
  return true;
}

QString Get_InterfaceName(std::int32_t kind) {
  switch (kind) {
  case dik_NotTested: return QStringLiteral("Not yet tested");
  case dik_None: return QStringLiteral("None found");
  case dik_WMI: return QStringLiteral("WMI");
  case dik_DFP: return QStringLiteral("DFP");
  case dik_AtaPassThrough: return QStringLiteral("ATA_PASS_THROUGH");
  // The remaining kinds, SCSI and USB bridges among them, give an empty text.
  default: return {};
  }
}

std::uint64_t Get_RawValue48(const std::uint8_t* raw, int lastIndex) {
  // lastIndex is only checked; the same six bytes are read whichever permitted value it has. Bytes
  // 10 27 00 00 00 00 (hex) give 10000.
  if (lastIndex < 5 || lastIndex > 7 || !raw)
    return 0;
  std::uint64_t v = 0;
  for (int i = 5; i >= 0; --i)
    v = (v << 8) | raw[i];
  return v;
}

} // namespace nogui_SmartAta
