/*
 * Builds a list of drive records and tries access paths until a drive answers; the path that
 * worked stays in the record and steers later reads. Read_AllDrives runs the steps in the order
 * they need: partition map, drive list, then detection, which compares serial numbers across the
 * finished list. Read_SmartValues then follows the stored path. Drives left on the WMI path also
 * need Read_Smart_WMI beforehand, because it fills the tables and column numbers kept in
 * file-level variables. Nothing here locks those variables, so calls must not overlap.
 */
#include "drivetools/smart/nogui_SmartDrives.h"
#include "drivetools/smart/nogui_SmartAta.h"

#include "foundation/quib_apptools2.h"
#include "platform/StorageDevices.h"
#include "platform/host/Wmi.h"
#include "foundation/nogui_SSD_Detect.h"

#include <QDebug>
#include <QThread>
#include <cmath>
#include <cstring>

namespace nogui_SmartDrives {
namespace {

using platform::Wmi::Table;

// Filled by Read_AllDrives and used by Read_DiskDrives_WMI. When the latter runs alone it works
// with the map of the last full reading, or leaves Partitions untouched if there was none.
Table g_partitionMap;
Table g_wmiData, g_wmiThresholds;
// Column numbers within the two tables above; -1 means not found or not loaded, and makes
// Read_SmartValues refuse the WMI path.
int g_dataInstance = -1, g_dataVendor = -1, g_thresholdInstance = -1, g_thresholdVendor = -1;
std::function<void(int)> g_sleep;

void sleepMs(int ms) {
  if (g_sleep)
    g_sleep(ms);
  else
    QThread::msleep(ms);
}

bool isNull(const QString& v) { return v.isEmpty() || v.compare(u"NULL", Qt::CaseInsensitive) == 0; }

// Row 0 of a table holds the column titles. The title is upper-cased before comparing, so the name
// passed in must be upper case or it can't match.
int columnOf(const Table& t, const char* upperName) {
  if (t.isEmpty())
    return -1;
  for (int c = 0; c < t.first().size(); ++c)
    if (t.first().at(c).toUpper() == QLatin1String(upperName))
      return c;
  return -1;
}

int exactColumn(const Table& t, const char* name) {
  if (t.isEmpty())
    return -1;
  return int(t.first().indexOf(QLatin1String(name)));
}

// A column of -1 or a row that is too short gives an empty text, so optional columns need no check
// by the caller. The row itself must exist.
QString cell(const Table& t, int row, int column) {
  return column >= 0 && column < t.at(row).size() ? t.at(row).at(column) : QString();
}

bool isUsb(const TTreeData_SMART& d) { return d.InterfaceType.contains(u"USB", Qt::CaseInsensitive); }

// "Model SATA Disk Device" -> "Model".
QString cutBefore(QString model, const QString& ending) {
  const qsizetype at = model.indexOf(ending, 0, Qt::CaseInsensitive);
  return at >= 0 ? model.left(at) : model;
}

// Turns a text such as "16|0|5" into the bytes 16, 0, 5. The position of an item is its offset in
// the S.M.A.R.T. page.
QByteArray bytesOf(const QString& joined) {
  QByteArray out;
  if (isNull(joined))
    return out;
  for (const QString& item : joined.split(u'|')) {
    bool ok = false;
    const int v = item.trimmed().toInt(&ok);
    // One bad item discards the whole result; skipping it would shift every later byte to a wrong
    // offset.
    if (!ok || v < 0 || v > 255)
      return {};
    out.append(char(v));
  }
  return out;
}

// A successful command is not enough: one of the bytes 54 to 56, the start of the model text, must
// be set. A reply of zeros thus counts as no answer and the next interface gets its turn.
bool identifyTest(TTreeData_SMART& d) {
  return nogui_SmartAta::Read_IdentifyDevice(d) &&
         (d.IdentifyData[54] != 0 || d.IdentifyData[55] != 0 || d.IdentifyData[56] != 0);
}

} // namespace

void SetSleepFunction(std::function<void(int)> sleep) { g_sleep = std::move(sleep); }

// 2.5 gives 2 and 3.5 gives 4. The evaluation and the report round through this too, so a change
// here shifts their percentages and temperatures.
qint64 RoundHalfEven(double value) {
  const double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  return qint64(r);
}

int FindDriveNode_ByName(const TSmartDriveList& list, const QString& pnpId) {
  for (int i = 0; i < list.size(); ++i) {
    const QString& id = list.at(i).PNPDeviceID;
    // Records without an id are passed over; otherwise two drives that both lack one would count
    // as the same drive.
    if (id.isEmpty())
      continue;
    if (id.compare(pnpId, Qt::CaseInsensitive) == 0 || QString(id + QStringLiteral("_0")).compare(pnpId, Qt::CaseInsensitive) == 0 ||
        id.compare(QString(pnpId + QStringLiteral("_0")), Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

int FindDriveNode_BySerial(const TSmartDriveList& list, const QString& serial, const TTreeData_SMART* self) {
  for (int i = 0; i < list.size(); ++i) {
    const TTreeData_SMART& d = list.at(i);
    // The drive itself is recognised by its address, so self must point into this very list; a
    // copy would find its own original as a duplicate.
    if (&d == self || d.SerialNumber.isEmpty())
      continue;
    if (d.SerialNumber.trimmed() == serial.trimmed())
      return i;
  }
  return -1;
}

void Read_DiskDrives_WMI(TSmartDriveList& list) {
  list.clear();
  const Table t = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_DiskDrive"));
  // The first row is the titles, so fewer than two rows means no drive.
  if (t.size() < 2)
    return;
  const int cDevice = columnOf(t, "DEVICEID"), cPnp = columnOf(t, "PNPDEVICEID"), cIndex = columnOf(t, "INDEX");
  const int cModel = columnOf(t, "MODEL"), cSize = columnOf(t, "SIZE"), cType = columnOf(t, "INTERFACETYPE");
  const int cSerial = columnOf(t, "SERIALNUMBER");
  if (cDevice < 0 || cPnp < 0 || cIndex < 0)
    return;
  const int cBus = exactColumn(t, "SCSIBus"), cLun = exactColumn(t, "SCSILogicalUnit");
  const int cPort = exactColumn(t, "SCSIPort"), cTarget = exactColumn(t, "SCSITargetId");
  for (int r = 1; r < t.size(); ++r) {
    const QString size = cell(t, r, cSize);
    // A drive that reports no size is left out. If the size column is missing altogether, drives
    // are kept and their sizes stay -1.
    if (cSize >= 0 && isNull(size))
      continue;
    const QString pnp = cell(t, r, cPnp);
    if (FindDriveNode_ByName(list, pnp) >= 0)
      continue;
    TTreeData_SMART d;
    // -1 stands for "not known" in these fields, and in AttrPercent for "not rated"; the
    // evaluation and the report both test for it.
    d.PhysicalDriveIndex = -1;
    d.SizeGB = -1;
    d.SizeMB = -1;
    d.Health = d.Performance = d.Temperature = d.LowestPercent = -1;
    d.AttrPercent.fill(-1);
    d.PNPDeviceID = pnp.left(255);
    // Preliminary model and firmware from the PNP id.
    const qsizetype underscores = pnp.indexOf(QStringLiteral("__"));
    // For "IDE\DISKABC123____FW10__\5" the part before the first "__" is "IDE\DISKABC123", which
    // gives the model "ABC123". The rest loses its leading underscores and is cut at the
    // backslash, which gives the firmware "FW10__".
    QString model = underscores >= 0 ? pnp.left(underscores) : pnp;
    const qsizetype disk = model.toUpper().indexOf(QStringLiteral("DISK"));
    if (disk >= 0)
      model = model.mid(disk + 4);
    d.Model = model.left(127);
    if (underscores >= 0) {
      QString fw = pnp.mid(underscores);
      while (fw.startsWith(u'_'))
        fw.remove(0, 1);
      d.Firmware = fw.section(u'\\', 0, 0).left(31);
    }
    // WMI's empty value reads "NULL": no serial number, not one of that name.
    if (cSerial >= 0 && !isNull(cell(t, r, cSerial).trimmed()))
      d.SerialNumber = cell(t, r, cSerial).left(63);
    const QString index = cell(t, r, cIndex);
    if (!isNull(index)) {
      bool ok = false;
      const int n = index.trimmed().toInt(&ok);
      d.PhysicalDriveIndex = ok ? n : -1;
    }
    // The model column, when there is one, replaces the text taken from the PNP id.
    if (cModel >= 0)
      d.Model = cell(t, r, cModel).left(127);
    if (!isNull(size)) {
      bool ok = false;
      const double bytes = size.trimmed().toDouble(&ok);
      if (ok && bytes >= 0) {
        // Sizes are decimal: 500107862016 bytes become 500108 MB and then 500 GB.
        d.SizeMB = RoundHalfEven(bytes / 1000000.0);
        d.SizeGB = std::int32_t(RoundHalfEven(double(d.SizeMB) / 1000.0));
      }
    }
    d.InterfaceType = cell(t, r, cType).left(31);
    // The bridge chip is looked up by drive index, so this has to come after the index is set. The
    // vendor id later decides which bridge interfaces are tried.
    if (isUsb(d)) {
      int vendor = 0, product = 0;
      if (platform::StorageDevices::usbBridgeIds(d.PhysicalDriveIndex, &vendor, &product)) {
        d.BridgeVendorID = vendor;
        d.BridgeProductID = product;
      }
    }
    if (g_partitionMap.size() > 1)
      d.Partitions = nogui_SSD_Detect::LettersOfDisk(g_partitionMap, d.PhysicalDriveIndex).left(15);
    // A missing column leaves the field as it was, while a text that is no number sets it to 0.
    const auto number = [&](int column, std::int32_t& field) {
      if (column >= 0)
        field = cell(t, r, column).trimmed().toInt();
    };
    number(cBus, d.SCSIBus);
    number(cLun, d.SCSILogicalUnit);
    number(cPort, d.SCSIPort);
    number(cTarget, d.SCSITargetId);
    if (!d.Model.isEmpty()) {
      // The general ending must come last: cutting " DISK DEVICE" first would turn "Model SATA
      // Disk Device" into "Model SATA", and the longer endings would no longer match.
      d.Model = cutBefore(d.Model, QStringLiteral(" SATA DISK DEVICE"));
      d.Model = cutBefore(d.Model, QStringLiteral(" ATA DISK DEVICE"));
      d.Model = cutBefore(d.Model, QStringLiteral(" DISK DEVICE"));
    }
    list.append(d);
  }
}

// Tries the interfaces in a fixed order and stops at the first that delivers identify data.
// IdentifyInterface then names it, and IdentifyData holds the reply. From Windows 8 on, USB drives
// are not probed at all.
bool Probe_IdentifyInterface(TTreeData_SMART& d) {
  const bool before8 = !quib_apptools2::IsWin8OrLater;
  if (!before8 && isUsb(d)) {
    d.IdentifyInterface = d.SmartInterface = d.CommandsInterface = dik_None;
    return false;
  }
  // The kind is handed over in the record, so it has to be set before the test; a failed try is
  // simply overwritten by the next one.
  const auto tryKind = [&](int kind) {
    d.IdentifyInterface = kind;
    return identifyTest(d);
  };
  // Repeats a try with SCSI target 1. On success the record keeps that target for later commands;
  // on failure the old one comes back so that the next try is not misdirected.
  const auto tryKindTarget1 = [&](int kind) {
    const std::int32_t old = d.SCSITargetId;
    d.SCSITargetId = 1;
    if (tryKind(kind))
      return true;
    d.SCSITargetId = old;
    return false;
  };
  const auto usbVendor = [&](int vendor) { return isUsb(d) && d.BridgeVendorID == vendor; };
  if (tryKind(dik_AtaPassThrough))
    return true;
  if (before8) {
    if (tryKind(dik_ScsiPassThrough) || tryKind(dik_ScsiMiniport))
      return true;
    static const int bridges[][2] = {{0x04B4, dik_UsbBridge_04B4}, {0x152D, dik_UsbBridge_152D}, {0x0789, dik_UsbBridge_0789},
                                     {0x04BB, dik_UsbBridge_04BB}, {0x04FC, dik_UsbBridge_04FC}};
    // A bridge interface is tried only on a USB drive whose vendor id matches its table row.
    for (const auto& b : bridges)
      if (usbVendor(b[0]) && tryKind(b[1]))
        return true;
    if (tryKindTarget1(dik_ScsiPassThrough))
      return true;
    if (usbVendor(0x04B4) && tryKindTarget1(dik_UsbBridge_04B4))
      return true;
    if (usbVendor(0x152D) && tryKindTarget1(dik_UsbBridge_152D))
      return true;
  }
  if (tryKind(dik_DFP))
    return true;
  d.IdentifyInterface = dik_None;
  return false;
}

// Identification runs first because it refreshes the serial number, which the duplicate check in
// readData relies on. The reference d points into the list, so the list must not grow or shrink
// during the call.
bool Detect_DriveInterfaces(TSmartDriveList& list, int index) {
  TTreeData_SMART& d = list[index];
  if (Probe_IdentifyInterface(d)) {
    // The texts were already rewritten in place; read them as plain bytes.
    const auto plain = [&](int offset, int length) {
      return QString::fromLatin1(reinterpret_cast<const char*>(d.IdentifyData.data() + offset),
                                 qstrnlen(reinterpret_cast<const char*>(d.IdentifyData.data() + offset), size_t(length)))
          .trimmed();
    };
    // An empty text in the identify data keeps the firmware or serial number that WMI supplied.
    if (const QString fw = plain(46, 8); !fw.isEmpty())
      d.Firmware = fw.left(31);
    if (const QString sn = plain(20, 20); !sn.isEmpty())
      d.SerialNumber = sn.left(63);
  }
  const bool before8 = !quib_apptools2::IsWin8OrLater;
  if (!before8 && isUsb(d)) {
    d.IdentifyInterface = d.SmartInterface = d.CommandsInterface = dik_None;
    return false;
  }
  // Tries one interface for reading S.M.A.R.T. values. With enable set it first sends the command
  // that switches S.M.A.R.T. on and ignores its result, as the read that follows decides.
  const auto readData = [&](int kind, bool enable, bool unique, bool target1) {
    const std::int32_t oldTarget = d.SCSITargetId;
    if (target1)
      d.SCSITargetId = 1;
    d.SmartInterface = d.CommandsInterface = kind;
    if (enable)
      nogui_SmartAta::ATA_Command(d, nullptr, 0, 0xB0, 0xD8, 1);
    std::uint8_t page[512] = {};
    // Byte 2 holds the id of the first attribute; zero there means an empty table, which counts as
    // no answer.
    bool ok = nogui_SmartAta::ATA_Command(d, page, 512, 0xB0, 0xD0, 1) && page[2] != 0;
    if (ok)
      std::memcpy(d.SmartValues.data(), page, kSmartValuesSize);
    // If another record already has this serial number, the answer is taken to come from that
    // drive and is rejected, so one drive does not supply values for two records.
    if (ok && unique && FindDriveNode_BySerial(list, d.SerialNumber, &d) >= 0)
      ok = false;
    if (!ok && target1)
      d.SCSITargetId = oldTarget;
    return ok;
  };
  const auto usbVendor = [&](int vendor) { return isUsb(d) && d.BridgeVendorID == vendor; };
  if (readData(dik_AtaPassThrough, true, false, false))
    return true;
  if (before8) {
    if (readData(dik_ScsiPassThrough, true, true, false) || readData(dik_ScsiMiniport, true, true, false))
      return true;
    static const int bridges[][2] = {{0x04B4, dik_UsbBridge_04B4}, {0x152D, dik_UsbBridge_152D}, {0x0789, dik_UsbBridge_0789},
                                     {0x04BB, dik_UsbBridge_04BB}, {0x04FC, dik_UsbBridge_04FC}};
    for (const auto& b : bridges)
      if (usbVendor(b[0]) && readData(b[1], false, false, false))
        return true;
    if (readData(dik_ScsiPassThrough, true, true, true))
      return true;
    if (usbVendor(0x04B4) && readData(dik_UsbBridge_04B4, false, false, true))
      return true;
    if (usbVendor(0x152D) && readData(dik_UsbBridge_152D, false, false, true))
      return true;
  }
  // Here the two interfaces differ: values are read through DFP, other commands go through ATA
  // pass-through.
  d.SmartInterface = dik_DFP;
  d.CommandsInterface = dik_AtaPassThrough;
  if (nogui_SmartAta::ATA_ReadSmart_DFP(d) && d.SmartValues[2] != 0)
    return true;
  // Before Windows 8, WMI remains as the last source. On later systems the interface becomes
  // dik_None, and Read_SmartValues then returns false at once.
  if (before8) {
    d.SmartInterface = dik_WMI;
    d.CommandsInterface = dik_AtaPassThrough;
  } else {
    d.SmartInterface = d.CommandsInterface = dik_None;
  }
  return true;
}

void Read_AllDrives(TSmartDriveList& list) {
  g_partitionMap = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_LogicalDiskToPartition"));
  Read_DiskDrives_WMI(list);
  for (int i = 0; i < list.size(); ++i)
    Detect_DriveInterfaces(list, i);
}

bool Read_Smart_WMI() {
  // Resetting the columns first means that each early return below leaves the WMI path switched
  // off instead of pairing old column numbers with new tables.
  g_dataInstance = g_dataVendor = g_thresholdInstance = g_thresholdVendor = -1;
  g_wmiData = platform::Wmi::query(platform::Wmi::RootWmi, QStringLiteral("SELECT * FROM MSStorageDriver_FailurePredictData"));
  if (g_wmiData.size() < 2)
    return false;
  g_wmiThresholds = platform::Wmi::query(platform::Wmi::RootWmi, QStringLiteral("SELECT * FROM MSStorageDriver_FailurePredictThresholds"));
  if (g_wmiThresholds.size() < 2)
    return false;
  g_dataInstance = columnOf(g_wmiData, "INSTANCENAME");
  g_dataVendor = columnOf(g_wmiData, "VENDORSPECIFIC");
  g_thresholdInstance = columnOf(g_wmiThresholds, "INSTANCENAME");
  g_thresholdVendor = columnOf(g_wmiThresholds, "VENDORSPECIFIC");
  bool bad = false;
  // Both tables are checked before returning, so the log names both when both are unusable.
  if (g_dataInstance < 0 || g_dataVendor < 0) {
    qDebug().noquote() << QStringLiteral("Zendrik2_Service: ***Refresh WMI failed -> MSStorageDriver_FailurePredictData not correct");
    bad = true;
  }
  if (g_thresholdInstance < 0 || g_thresholdVendor < 0) {
    qDebug().noquote() << QStringLiteral("Zendrik2_Service: ***Refresh WMI failed -> MSStorageDriver_FailurePredictThresholds not correct");
    bad = true;
  }
  if (bad) {
    g_dataInstance = g_dataVendor = g_thresholdInstance = g_thresholdVendor = -1;
    return false;
  }
  return true;
}

// The table ends at the first entry with id 0; entries behind such a gap are not counted and
// therefore not evaluated.
int Count_SmartAttributes(const TTreeData_SMART& d) {
  int n = 0;
  while (n < kSmartEntries && d.AttrId(n) != 0)
    ++n;
  return n;
}

bool Read_SmartValues(TTreeData_SMART& d) {
  d.AttrPercent.fill(-1);
  d.AttrState.fill(0);
  bool result = false;
  // Up to three readings, 200 ms apart, while at most one attribute turns up. The third result is
  // accepted as it is, so true does not promise any attributes.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Cleared on each round so that no bytes of an earlier reading survive a shorter or failed
    // one.
    d.SmartValues.fill(0);
    d.SmartThresholds.fill(0);
    result = false;
    if (d.SmartInterface == dik_NotTested || d.SmartInterface == dik_None)
      return false;
    // This relies on the order of the interface numbers: dik_DFP and dik_WMI must lie below
    // dik_AtaPassThrough, or their branches would never be reached.
    if (d.SmartInterface >= dik_AtaPassThrough) {
      std::uint8_t page[512] = {};
      if (!nogui_SmartAta::ATA_Command(d, page, 512, 0xB0, 0xD0, 1)) {
        qDebug().noquote() << QStringLiteral("***ATA_SMART_READ_VALUES failed!");
        return false;
      }
      std::memcpy(d.SmartValues.data(), page, kSmartValuesSize);
      if (!nogui_SmartAta::ATA_Command(d, d.SmartThresholds.data(), 512, 0xB0, 0xD1, 1)) {
        qDebug().noquote() << QStringLiteral("***ATA_SMART_READ_THRESHOLDS failed!");
        // Values without their thresholds are wiped, so a failed reading leaves no half-filled
        // record.
        d.SmartValues.fill(0);
        return false;
      }
      result = true;
    } else if (d.SmartInterface == dik_DFP) {
      if (!nogui_SmartAta::ATA_ReadSmart_DFP(d)) {
        qDebug().noquote() << QStringLiteral("***DFP ReadSmart+Thresholds failed!");
        return false;
      }
      result = true;
    } else if (d.SmartInterface == dik_WMI) {
      if (g_dataInstance < 0 || g_dataVendor < 0 || g_thresholdVendor < 0)
        return false;
      const QString id = d.PNPDeviceID.toUpper();
      int match = -1;
      for (int r = 1; r < g_wmiData.size(); ++r) {
        const QString name = cell(g_wmiData, r, g_dataInstance).toUpper();
        if (name == id || id + QStringLiteral("_0") == name || name + QStringLiteral("_0") == id)
          match = r;
      }
      if (match < 0)
        return false;
      const QByteArray values = bytesOf(cell(g_wmiData, match, g_dataVendor));
      // Fewer than 373 bytes, which includes a list that bytesOf rejected, ends the reading. The
      // bytes beyond 373 stay zero.
      if (values.size() < 373)
        return false;
      std::memcpy(d.SmartValues.data(), values.constData(), 373);
      if (match < g_wmiThresholds.size()) {
        const QByteArray thresholds = bytesOf(cell(g_wmiThresholds, match, g_thresholdVendor));
        // Thresholds that are missing or too short stay zero; the evaluation then falls back on
        // rating values without thresholds.
        if (thresholds.size() >= 362)
          std::memcpy(d.SmartThresholds.data(), thresholds.constData(), 362);
      }
      result = true;
    }
    if (result && Count_SmartAttributes(d) <= 1 && attempt < 3) {
      sleepMs(200);
      continue;
    }
    break;
  }
  return result;
}

} // namespace nogui_SmartDrives
