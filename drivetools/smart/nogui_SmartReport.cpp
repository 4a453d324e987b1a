/*
 * Turns evaluated drive records into what a user reads: attribute names, temperature texts, a
 * status per drive and a complete text log. It only reads the records, so Evaluate_Smart has to
 * run first for ratings, counts and temperature to mean anything. HasSmartData decides throughout
 * whether figures are shown as numbers or as unknown. Get_DrivesLogText collects the log as lines,
 * and SaveLines can write such a list to disk.
 */
#include "drivetools/smart/nogui_SmartReport.h"

#include "foundation/ProjectMessages.h"
#include "drivetools/smart/nogui_SmartAta.h"

#include "foundation/BackupFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Locale.h"

#include <QHash>

namespace nogui_SmartReport {

QString Get_AttributeName(int id) {
  static const QHash<int, const char*> names = {
      {1, "Read Error Rate"}, {2, "Throughput Performance"}, {3, "Spin-Up Time"}, {4, "Start/Stop Count"},
      {5, "Reallocated Sectors Count"}, {6, "Read Channel Margin"}, {7, "Seek Error Rate"},
      {8, "Seek Time Performance"}, {9, "Power On Count"}, {10, "Spin Retry Count"}, {11, "Recalibration Retries"},
      {12, "Power Cycle Count"}, {13, "Soft Read Error Rate"}, {171, "Program Fail Block Count"},
      {172, "Erase Fail Block Count"}, {174, "Unexpected Power Loss Count"}, {175, "Program Fail Count (Chip)"},
      {176, "Erase Fail Count (Chip)"}, {177, "Wear Range Delta"}, {178, "Used Reserved Block Count (Chip)"},
      {179, "Used Reserved Block Count (Total)"}, {180, "Unused Reserved Block Count (Total)"},
      {181, "Program Fail Count"}, {182, "Erase Fail Count"}, {183, "Runtime Bad Block (Total)"},
      {184, "End-to-End error"}, {187, "Reported Uncorrectable Errors"}, {188, "Command Timeout"},
      {189, "High Fly Writes"}, {190, "Airflow Temperature"}, {191, "G-sense error rate"},
      {192, "Power-off Retract Count"}, {193, "Load/Unload Cycle Count"}, {194, "Temperature"},
      {195, "Hardware ECC Recovered"}, {196, "Reallocation Event Count"}, {197, "Current Pending Sectors"},
      {198, "Uncorrectable Sector Count"}, {199, "UltraDMA CRC Error Rate"}, {200, "Multi-Zone Error Rate"},
      {201, "Soft Read Error Rate"}, {202, "Data Address Mark errors"}, {203, "ECC Errors"},
      {204, "Soft ECC Correction"}, {205, "Thermal Asperity Rate"}, {206, "Flying Height"},
      {207, "Spin High Current"}, {208, "Spin Buzz"}, {209, "Offline Seek Performance"},
      {211, "Vibration During Write"}, {212, "Shock During Write"}, {220, "Disk Shift"},
      {221, "G-Sense Error Rate"}, {222, "Loaded Hours"}, {223, "Load/Unload Retry Count"}, {224, "Load Friction"},
      {225, "Host Writes"}, {226, "Load 'In'-time"}, {227, "Torque Amplification Count"},
      {228, "Power-Off Retract Cycle"}, {230, "GMR Head Amplitude"}, {231, "SSD Life Left"},
      {232, "Reserved Space"}, {233, "Wearout Indicator"}, {240, "Head Flying Hours"},
      {241, "Lifetime Writes from Host"}, {242, "Lifetime Reads from Hist"}, {250, "Read Error Retry Rate"},
      {254, "Free Fall Protection"}};
  // The null default tells an unlisted id apart from a listed one, so ids missing from the table
  // get the general text.
  const char* name = names.value(id, nullptr);
  return name ? QLatin1String(name) : QStringLiteral("Unknown/Vendor-specific");
}

// Sets a dot before each group of three digits, working from the right so that the positions still
// to come do not move: 1234567 becomes 1234.567 and then 1.234.567. The loop stops above 0, so 123
// gets no leading dot.
QString Thousands(quint64 value) {
  QString digits = QString::number(value);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
    digits.insert(i, u'.');
  return digits;
}

// 9.0 keeps the division from dropping the fraction: 37 gives 98.6 and is rounded to 99.
int Fahrenheit(int celsius) { return int(nogui_SmartDrives::RoundHalfEven(celsius * 9.0 / 5.0 + 32)); }

QString TemperatureText(int celsius) {
  // This covers the -1 that the evaluation stores when there is no usable sensor value.
  if (celsius <= 0)
    return QStringLiteral("(n/a - SSD/no sensor)");
  return QString::number(celsius) + QStringLiteral(" °C (") + QString::number(Fahrenheit(celsius)) + QStringLiteral(" °F)");
}

// Keeps two cases apart: a drive that gave no values at all is unknown, while one that gave values
// but no temperature gets the "no sensor" text.
QString TemperatureShown(const TTreeData_SMART& drive) {
  return drive.HasSmartData() ? TemperatureText(drive.Temperature) : QString(ProjectMessages::MESSAGE_UNKNOWN);
}

// Returns the id of a message, not its text. The limits are inclusive and tested in rising order,
// so 39 is still OK and 40 is HIGH. A missing temperature of -1 would land in the lowest band, so
// callers need to sort that out first.
QString TemperatureRemarkId(int t) {
  if (t <= 25) return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_VERYLOW");
  if (t <= 30) return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_LOW");
  if (t <= 39) return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_OK");
  if (t <= 47) return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_HIGH");
  if (t <= 54) return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_HIGHER");
  return QStringLiteral("MESSAGE_SMART_OVERVIEW_TEMPERATUR_CRITICAL");
}

QString ListModel(const QString& model) {
  QString m = model.trimmed();
  const QString upper = m.toUpper();
  // The order matters because the first match ends the loop. "ATA DISK DEVICE" also fits the end
  // of "SATA DISK DEVICE"; tested first, it would leave "Model S" instead of "Model".
  for (const char* ending : {"SATA DISK DEVICE", "ATA DISK DEVICE", "IDE DISK DEVICE", "SATA DEVICE", "ATA DEVICE", "IDE DEVICE"})
    if (upper.endsWith(QLatin1String(ending))) {
      m.chop(qsizetype(qstrlen(ending)));
      return m.trimmed();
    }
  return m;
}

// The checks run by rank: without values nothing can be judged, and a failed attribute outweighs a
// high temperature. Too hot starts at 55, the same limit at which TemperatureRemarkId turns
// critical.
DriveStatus StatusOf(const TTreeData_SMART& d) {
  if (!d.HasSmartData())
    return d.AccessDenied ? DriveStatus::NoAccess : DriveStatus::NoData;
  if (d.AttributesFailed > 0) return DriveStatus::Failed;
  if (d.Temperature != -1 && d.Temperature > 54) return DriveStatus::TooHot;
  return DriveStatus::Good;
}

// Each drive is counted at most once, so one that is both failed and too hot adds to failed only.
// Drives without access or data appear in neither count.
void ReturnErrors(const TSmartDriveList& drives, int& failed, int& tooHot) {
  failed = tooHot = 0;
  for (const TTreeData_SMART& d : drives) {
    const DriveStatus s = StatusOf(d);
    if (s == DriveStatus::Failed) ++failed;
    else if (s == DriveStatus::TooHot) ++tooHot;
  }
}

// Appends to the lines already there and does not clear them, so a caller can put its own heading
// first.
void Get_DrivesLogText(QStringList& lines, const TSmartDriveList& drives) {
  const auto n = [](qint64 v) { return QString::number(v); };
  const auto percent = [&](int v) -> QString { return v == -1 ? QStringLiteral("N/A") : n(v) + u'%'; };
  // Four upper-case hex digits with leading zeros, so 1204 is written as 04B4. The mask keeps a
  // negative number from printing more digits.
  const auto hex4 = [](int v) { return QStringLiteral("%1").arg(v & 0xffff, 4, 16, QLatin1Char('0')).toUpper(); };
  const auto d3 = [](int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
  lines.append(QStringLiteral("Harddisks detected: ") + n(drives.size()));
  lines.append(QString());
  for (const TTreeData_SMART& d : drives) {
    lines.append(QStringLiteral("[Harddisk ") + n(d.PhysicalDriveIndex) + QStringLiteral(" ; Modell=") + d.Model +
                 QStringLiteral(" ; Size=") + n(d.SizeGB) + QStringLiteral(" GB ; SN=") + d.SerialNumber + u']');
    // The line appears only when both ids are known; zero means that no bridge chip was found.
    if (d.BridgeVendorID != 0 && d.BridgeProductID != 0)
      lines.append(QStringLiteral("USB-Bridge chip: Vendor ID = $") + hex4(d.BridgeVendorID) + QStringLiteral(" ; Product ID = $") +
                   hex4(d.BridgeProductID));
    lines.append(QStringLiteral("Physical Drive Index : ") + n(d.PhysicalDriveIndex));
    lines.append(QStringLiteral("Interface (SMART) : ") + nogui_SmartAta::Get_InterfaceName(d.SmartInterface));
    lines.append(QStringLiteral("Interface (COMMANDS) : ") + nogui_SmartAta::Get_InterfaceName(d.CommandsInterface));
    lines.append(QStringLiteral("Interface (IDENTIFY) : ") + nogui_SmartAta::Get_InterfaceName(d.IdentifyInterface));
    lines.append(QStringLiteral("SCSI Bus : ") + n(d.SCSIBus));
    lines.append(QStringLiteral("SCSI LogicalUnit : ") + n(d.SCSILogicalUnit));
    lines.append(QStringLiteral("SCSI Port : ") + n(d.SCSIPort));
    lines.append(QStringLiteral("SCSI TargetID : ") + n(d.SCSITargetId));
    lines.append(QStringLiteral("Current Health: ") + percent(d.Health));
    lines.append(QStringLiteral("Current Performance: ") + percent(d.Performance));
    // A drive that gave no values has unknown figures, not zeros.
    const bool read = d.HasSmartData();
    const auto figure = [&](qint64 v) { return read ? n(v) : QStringLiteral("unknown"); };
    lines.append(!read               ? QStringLiteral("Current Temperature: unknown")
                 : d.Temperature > 0 ? QStringLiteral("Current Temperature: ") + n(d.Temperature) + QStringLiteral(" °C")
                                     : QStringLiteral("Current Temperature: N/A"));
    lines.append(QStringLiteral("Contains Partitions: ") + d.Partitions);
    lines.append(QStringLiteral("HDD-Firmware Revision: ") + d.Firmware);
    lines.append(QStringLiteral("Reallocated Sectors: ") + figure(d.ReallocatedSectors));
    lines.append(QStringLiteral("Attributes failed: ") + figure(d.AttributesFailed));
    lines.append(QStringLiteral("Attributes warnings: ") + figure(d.AttributesWarnings));
    lines.append(QStringLiteral("RAW-Values (") + n(d.AttributeCount) + QStringLiteral(" found):"));
    // AttributeCount comes from the evaluation, and the second limit keeps the index inside the
    // table whatever the count says.
    for (int k = 0; k < d.AttributeCount && k < kSmartEntries; ++k) {
      // Only the lower 32 bits are printed, so a larger raw value appears without its upper part.
      const quint64 raw = nogui_SmartAta::Get_RawValue48(d.AttrRaw(k), 5) & 0xffffffffu;
      // The fixed three-digit numbers keep the columns aligned, as in "005 Value=100 Worst=100
      // Threshold=036 Condition=100% RAW=0". An attribute that was not rated shows dashes instead
      // of a percentage.
      lines.append(d3(d.AttrId(k)) + QStringLiteral(" Value=") + d3(d.AttrValue(k)) + QStringLiteral(" Worst=") +
                   d3(d.AttrWorst(k)) + QStringLiteral(" Threshold=") + d3(d.AttrThreshold(k)) + u' ' +
                   (d.AttrPercent[k] < 0 ? QStringLiteral("Condition=----") : QStringLiteral("Condition=") + d3(d.AttrPercent[k]) + u'%') +
                   QStringLiteral(" RAW=") + Thousands(raw) + u' ');
    }
    lines.append(QString());
  }
}

// Joins all lines in memory and writes them with a single call, whose result is returned. Each
// line, including the last, ends with CR LF. The text is converted to ANSI, so characters outside
// that code page may not survive.
bool SaveLines(const QStringList& lines, const QString& windowsPath) {
  QByteArray bytes;
  for (const QString& line : lines)
    bytes += platform::Locale::unicodeToAnsi(line) + "\r\n";
  return BackupFiles::write(windowsPath, bytes, false);
}

} // namespace nogui_SmartReport
