// The WMI classes about disks: Win32_DiskDrive, Win32_PhysicalMedia and
// Win32_LogicalDiskToPartition in root\CIMV2, MSFT_PhysicalDisk in the storage namespace.
// Disks are the host's whole block devices; drive letters are the machine's dosdevices links,
// placed on the disk whose partition (or whole disk) holds the mount behind the link.
#include "platform/host/HostDevices.h"
#include "platform/host/HostRoot.h"
#include "platform/host/HwIds.h"
#include "platform/host/SgIo.h"
#include "platform/host/Wmi.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/OsInfo.h"
#include "platform/Volumes.h"


namespace platform::Wmi {
namespace {

// Answers the disk classes from the host's block devices. Each provider enumerates the disks anew
// when asked and numbers them by their place in that list, so the disk numbers of the different
// classes match as long as the enumeration keeps its order. Helpers turn one disk into captions,
// codes and identifiers, and a further group reads S.M.A.R.T. pages straight from the drives. A
// null string in a row stands for a WMI null, and a class with nothing to report answers a table
// without even a header. Registration stores the provider functions and reads no disk.
const QString kNullWmiStorageClasses;

QString numWmiStorageClasses(qint64 v) { return QString::number(v); }

// Asked before the rotational flag is looked at, because that flag says nothing about the real
// medium behind a virtual disk.
bool isVirtual(const HostDevices::BlockDisk& d) {
  return d.transport == u"virtio" || d.transport == u"xen";
}

// Builds the display name from vendor and model. The final simplified() also collapses the runs of
// blanks that fixed-width identity fields leave inside the text.
QString caption(const HostDevices::BlockDisk& d) {
  QString model = d.model;
  // Disks that name no model (virtio) go by their controller's name.
  if (model.isEmpty() && !d.pciSlot.isEmpty()) {
    const QString dir = QStringLiteral("/sys/bus/pci/devices/") + d.pciSlot + u'/';
    // The sysfs files hold text such as "0x1af4": mid(2) drops the prefix and the rest is read as
    // hex. Text that does not parse gives 0.
    const auto id = [&](const char* f) { return quint16(HostRoot::readText(dir + QLatin1String(f)).mid(2).toUInt(nullptr, 16)); };
    model = HwIds::pciName(id("vendor"), id("device"));
  }
  // "ATA" is the SCSI layer's placeholder vendor, not a maker.
  const QString vendor = d.vendor.compare(u"ATA", Qt::CaseInsensitive) == 0 ? QString() : d.vendor;
  // The condition covers both tests: without a vendor, or with a model that already begins with
  // it, the model stands alone, so the maker is not named twice. The prefix test is
  // case-sensitive.
  QString text = vendor.isEmpty() || model.startsWith(vendor) ? model : vendor + u' ' + model;
  if (d.transport == u"usb") text += QStringLiteral(" USB Device");
  return text.simplified();
}

// MSFT_PhysicalDisk's numbering.
int mediaType(const HostDevices::BlockDisk& d) {
  // Must come first: a virtio disk that reports itself as non-rotational would otherwise be
  // answered as 4.
  if (isVirtual(d)) return 0;
  if (!d.rotational) return 4;
  // A rotating disk counts as 3 only on ata or scsi. On any other transport, usb included, the
  // flag is not relied on and the answer is 0.
  if (d.transport == u"ata" || d.transport == u"scsi") return 3;
  return 0;
}

// Transports without a line here, virtio and xen among them, fall through to 0.
int busType(const HostDevices::BlockDisk& d) {
  if (d.transport == u"ata") return 11;
  if (d.transport == u"nvme") return 17;
  if (d.transport == u"usb") return 7;
  if (d.transport == u"scsi") return 1;
  if (d.transport == u"mmc") return 12;
  return 0;
}

// Prefers the SCSI address and falls back to the PCI slot. A disk with neither returns a null
// string, which the table shows as "NULL".
QString physicalLocation(const HostDevices::BlockDisk& d) {
  if (d.scsiHost >= 0)
    return QStringLiteral("Integrated : Adapter %1 : Port %2 : Target %3 : LUN %4")
        .arg(d.scsiHost).arg(d.scsiChannel).arg(d.scsiTarget).arg(d.scsiLun);
  if (!d.pciSlot.isEmpty()) {
    // "0000:02:00.0" -> bus 2, device 0, function 0
    const QStringList parts = d.pciSlot.split(u':');
    // Bus and device are hex in the slot name but decimal in the answer: "0000:0a:1f.3" gives Bus
    // 10, Device 31, Function 3. A slot of another shape falls through to the null result.
    if (parts.size() == 3) {
      const QStringList df = parts.at(2).split(u'.');
      return QStringLiteral("Integrated : Bus %1 : Device %2 : Function %3")
          .arg(parts.at(1).toInt(nullptr, 16)).arg(df.value(0).toInt(nullptr, 16)).arg(df.value(1).toInt());
    }
  }
  return {};
}

// Everything that is neither ata nor usb is reported as SCSI, nvme and virtio disks included.
QString interfaceType(const HostDevices::BlockDisk& d) {
  if (d.transport == u"ata") return QStringLiteral("IDE");
  if (d.transport == u"usb") return QStringLiteral("USB");
  return QStringLiteral("SCSI");
}

// Makes the device instance path from the names as enumerated plus the disk's list index, so two
// equal models still differ: index 2 ends in "\4&2&0&000000". Callers must pass the unmodified
// disk, or the same drive gets different paths in different classes.
QString pnpId(const HostDevices::BlockDisk& d, int index) {
  QString model = d.model;
  model.replace(u' ', u'_');
  QString firmware = d.firmware;
  firmware.replace(u' ', u'_');
  const QString instance = QStringLiteral("\\4&%1&0&000000").arg(index);
  if (d.transport == u"ata") return (QStringLiteral("IDE\\DISK") + model + QStringLiteral("__") + firmware + instance).toUpper();
  if (d.transport == u"usb")
    return (QStringLiteral("USBSTOR\\DISK&VEN_") + QString(d.vendor).replace(u' ', u'_') + QStringLiteral("&PROD_") +
            model + QStringLiteral("&REV_") + firmware + instance).toUpper();
  // A disk without a vendor uses its transport in that place, for example VEN_VIRTIO. Unlike the
  // two forms above, this one carries no firmware revision.
  return (QStringLiteral("SCSI\\DISK&VEN_") + QString(d.vendor.isEmpty() ? d.transport : d.vendor).replace(u' ', u'_') +
          QStringLiteral("&PROD_") + model + instance).toUpper();
}

// IDENTIFY text: bytes swapped in pairs, trimmed.
QString ataText(const QByteArray& page, int word, int words) {
  // Offsets count 16-bit words: word 27 with 20 words is bytes 54 to 93, a text of 40 characters.
  QByteArray t = page.mid(word * 2, words * 2);
  // The i + 1 bound leaves a lone last byte in place instead of reading past the end.
  for (int i = 0; i + 1 < t.size(); i += 2) std::swap(t[i], t[i + 1]);
  return QString::fromLatin1(t).trimmed();
}

// Both fields stay empty when the disk gave no IDENTIFY page; callers then keep the enumerated
// values.
struct Identity {
  QString model, serial;
};
// The full model and serial of a libata disk (the SCSI layer cuts the model to 16 characters).
Identity ataIdentity(const HostDevices::BlockDisk& d) {
  const QByteArray page = HostDevices::ataIdentifyPage(d);
  // The word offsets below assume a full 512-byte page, so any other size counts as no answer.
  if (page.size() != 512) return {};
  return {ataText(page, 27, 20), ataText(page, 10, 10)};
}

// Ties one drive letter to a place in the disk list it was computed from; the index means nothing
// against another list.
struct Letter {
  QChar letter;
  int disk = -1;       // index into the disk list
  int partition = 0;   // 0-based, as Windows counts; 0 for a file system on the whole disk
};

// Letters of the current machine placed on the host's disks.
QList<Letter> letters(const QList<HostDevices::BlockDisk>& disks) {
  QList<Letter> out;
  const Machine* machine = Machine::current();
  // Drive letters belong to a machine, so without a current one there are none to place.
  if (!machine) return out;
  for (const QChar l : Volumes::logicalDrives()) {
    // Goes from the letter to its host folder and then to the device mounted there. A letter that
    // fails at either step is left out.
    const QString target = MachineBounds::driveOf(QString(l) + u':').hostFolder;
    if (target.isEmpty()) continue;
    const QString device = Volumes::mountDeviceOf(target);
    if (device.isEmpty()) continue;
    // The first disk that matches ends the search. A letter whose device is neither a listed disk
    // nor one of its partitions gets no entry.
    for (int i = 0; i < disks.size(); ++i) {
      const auto& d = disks.at(i);
      if (d.majorMinor == device) {
        out.append({l, i, 0});
        break;
      }
      const int p = int(d.partitionMajorMinor.indexOf(device));
      if (p >= 0) {
        // Partition numbers and device numbers are parallel lists, so the position found in one
        // indexes the other. Host partition 3 becomes 2, and qMax keeps a number of 0 from turning
        // negative.
        out.append({l, i, qMax(0, d.partitionNumbers.at(p) - 1)});
        break;
      }
    }
  }
  return out;
}

Table diskDrive() {
  const auto disks = HostDevices::blockDisks();
  // Returns no rows at all, not a lone header, so callers can tell "nothing" by an empty table.
  if (disks.isEmpty()) return {};
  TableBuilder t({QStringLiteral("Index"), QStringLiteral("DeviceID"), QStringLiteral("Caption"),
                  QStringLiteral("Model"), QStringLiteral("Size"), QStringLiteral("BytesPerSector"),
                  QStringLiteral("SectorsPerTrack"), QStringLiteral("TracksPerCylinder"),
                  QStringLiteral("TotalCylinders"), QStringLiteral("FirmwareRevision"),
                  QStringLiteral("SerialNumber"), QStringLiteral("InterfaceType"), QStringLiteral("MediaType"),
                  QStringLiteral("PNPDeviceID"), QStringLiteral("Partitions"), QStringLiteral("Status"),
                  QStringLiteral("SCSIBus"), QStringLiteral("SCSILogicalUnit"), QStringLiteral("SCSIPort"),
                  QStringLiteral("SCSITargetId")});
  for (int i = 0; i < disks.size(); ++i) {
    // A copy, because the model and serial are replaced below.
    auto d = disks.at(i);
    const Identity ata = ataIdentity(d);
    // Taken before the full IDENTIFY model replaces the short one, so the path equals the
    // InstanceName of the S.M.A.R.T. classes apart from their "_0" ending.
    const QString pnp = pnpId(d, i);
    if (!ata.model.isEmpty()) d.model = ata.model;
    if (!ata.serial.isEmpty()) d.serial = ata.serial;
    // Uses the fixed geometry of 255 heads and 63 sectors reported below. With 512-byte blocks a
    // cylinder is 8225280 bytes, so a disk of 500107862016 bytes has 60801; the rest is dropped.
    // The block size must not be 0.
    const qint64 cylinders = d.sizeBytes / (255LL * 63 * d.logicalBlockSize);
    const bool scsi = d.scsiHost >= 0;
    // Values are matched to properties by position alone, so a new property needs its value at the
    // same place here. A disk without partitions still counts one, in line with letters() placing
    // a whole-disk file system on partition 0.
    t.add({numWmiStorageClasses(i), QStringLiteral("\\\\.\\PHYSICALDRIVE") + numWmiStorageClasses(i), caption(d), caption(d), numWmiStorageClasses(d.sizeBytes),
           numWmiStorageClasses(d.logicalBlockSize), QStringLiteral("63"), QStringLiteral("255"), numWmiStorageClasses(cylinders),
           d.firmware.isEmpty() ? kNullWmiStorageClasses : d.firmware, d.serial.isEmpty() ? kNullWmiStorageClasses : d.serial, interfaceType(d),
           d.removable || d.transport == u"usb" ? QStringLiteral("Removable Media")
                                                : QStringLiteral("Fixed hard disk media"),
           pnp, numWmiStorageClasses(qMax<qsizetype>(1, d.partitions.size())), QStringLiteral("OK"),
           scsi ? numWmiStorageClasses(d.scsiChannel) : kNullWmiStorageClasses, scsi ? numWmiStorageClasses(d.scsiLun) : kNullWmiStorageClasses, scsi ? numWmiStorageClasses(d.scsiHost) : kNullWmiStorageClasses,
           scsi ? numWmiStorageClasses(d.scsiTarget) : kNullWmiStorageClasses});
  }
  return t.table();
}

Table physicalMedia() {
  const auto disks = HostDevices::blockDisks();
  if (disks.isEmpty()) return {};
  TableBuilder t({QStringLiteral("Tag"), QStringLiteral("SerialNumber")});
  // Uses the serial from the enumeration and sends no command to the drive.
  for (int i = 0; i < disks.size(); ++i)
    t.add({QStringLiteral("\\\\.\\PHYSICALDRIVE") + numWmiStorageClasses(i), disks.at(i).serial.isEmpty() ? kNullWmiStorageClasses : disks.at(i).serial});
  return t.table();
}

Table logicalDiskToPartition() {
  const auto disks = HostDevices::blockDisks();
  const auto list = letters(disks);
  if (list.isEmpty()) return {};
  // Object paths start with the computer name. It is joined outside the arg() calls below, so a
  // "%1" in it could not be taken for a placeholder.
  const QString host = QStringLiteral("\\\\") + OsInfo::computerName() + QStringLiteral("\\root\\cimv2:");
  TableBuilder t({QStringLiteral("Antecedent"), QStringLiteral("Dependent"), QStringLiteral("StartingAddress"),
                  QStringLiteral("EndingAddress")});
  // One row per placed letter. D: on the first partition of the second disk pairs "Disk #1,
  // Partition #0" with "D:"; the two addresses are left null.
  for (const Letter& l : list)
    t.add({host + QStringLiteral("Win32_DiskPartition.DeviceID=\"Disk #%1, Partition #%2\"").arg(l.disk).arg(l.partition),
           host + QStringLiteral("Win32_LogicalDisk.DeviceID=\"") + l.letter + QStringLiteral(":\""), kNullWmiStorageClasses, kNullWmiStorageClasses});
  return t.table();
}

Table msftPhysicalDisk() {
  const auto disks = HostDevices::blockDisks();
  if (disks.isEmpty()) return {};
  TableBuilder t({QStringLiteral("DeviceId"), QStringLiteral("FriendlyName"), QStringLiteral("Model"),
                  QStringLiteral("SerialNumber"), QStringLiteral("MediaType"), QStringLiteral("BusType"),
                  QStringLiteral("PhysicalLocation"), QStringLiteral("Size"), QStringLiteral("FirmwareVersion")});
  for (int i = 0; i < disks.size(); ++i) {
    const auto& d = disks.at(i);
    // Model and caption come from the enumeration without an IDENTIFY read, so a libata disk can
    // show a shorter model here than in Win32_DiskDrive.
    t.add({numWmiStorageClasses(i), caption(d), d.model, d.serial.isEmpty() ? kNullWmiStorageClasses : d.serial, numWmiStorageClasses(mediaType(d)), numWmiStorageClasses(busType(d)),
           physicalLocation(d), numWmiStorageClasses(d.sizeBytes), d.firmware.isEmpty() ? kNullWmiStorageClasses : d.firmware});
  }
  return t.table();
}

// Two S.M.A.R.T. pages of one ATA disk (READ DATA, READ THRESHOLDS); false when the disk may
// not be opened, does not speak ATA or refuses either command.
bool readSmartPages(const HostDevices::BlockDisk& d, QByteArray* values, QByteArray* thresholds) {
  // Sorts out nvme, virtio and the like before a device is opened, as the commands below are ATA
  // ones.
  if (d.transport != u"ata" && d.transport != u"scsi" && d.transport != u"usb") return false;
  const auto device = SgIo::open(d, nullptr);
  if (!device) return false;
  SgIo::TaskFile tf;
  tf.command = 0xB0;
  tf.count = 1;
  tf.lbaLow = 1;
  // ATA accepts the SMART command B0h only with 4Fh and C2h in these two registers.
  tf.lbaMid = 0x4F;
  tf.lbaHigh = 0xC2;
  tf.device = 0xA0;
  // Both reads share the one task file and differ in the feature register alone, so the fields set
  // above must stay valid for both.
  const auto read = [&](quint8 feature, QByteArray* page) {
    tf.features = feature;
    const SgIo::Reply r = device->execute({SgIo::ataCdb16(tf, true), 512, 10000});
    // A short reply is refused, so a page handed out has exactly 512 bytes.
    if (r.status != SgIo::Status::Ok || r.data.size() < 512) return false;
    *page = r.data.left(512);
    return true;
  };
  // The thresholds are not requested once the first read has failed. If only the second fails,
  // values is already filled, so the pages count only when the result is true.
  return read(0xD0, values) && read(0xD1, thresholds);
}

QString bytesText(const QByteArray& bytes) {
  QStringList items;
  items.reserve(bytes.size());
  // Plain char may be signed: without the cast a byte of FFh would print as -1 instead of 255.
  // Bytes 01h FFh give "1|255".
  for (const char c : bytes) items.append(numWmiStorageClasses(quint8(c)));
  return joinArray(items);
}

// One row per disk that answers both reads; none without rights.
Table failurePredict(bool thresholdsTable) {
  const auto disks = HostDevices::blockDisks();
  TableBuilder t(thresholdsTable ? QStringList{QStringLiteral("Active"), QStringLiteral("InstanceName"), QStringLiteral("VendorSpecific")}
                                 : QStringList{QStringLiteral("Active"), QStringLiteral("InstanceName"), QStringLiteral("Length"),
                                               QStringLiteral("VendorSpecific")});
  bool any = false;
  for (int i = 0; i < disks.size(); ++i) {
    QByteArray values, thresholds;
    // Both pages are needed whichever table is asked for, so the two classes list the same disks.
    // A skipped disk still uses up its index, which keeps the instance names in step with
    // Win32_DiskDrive.
    if (!readSmartPages(disks.at(i), &values, &thresholds)) continue;
    any = true;
    const QString instance = pnpId(disks.at(i), i) + QStringLiteral("_0");
    if (thresholdsTable)
      t.add({boolText(true), instance, bytesText(thresholds)});
    else
      t.add({boolText(true), instance, numWmiStorageClasses(values.size()), bytesText(values)});
  }
  return any ? t.table() : Table{};
}

} // namespace

// One provider serves both classes, and the flag picks the page and the header. Already called by
// registerStorageClasses(), so it needs no call of its own.
void registerSmartClasses() {
  registerClass(RootWmi, QStringLiteral("MSStorageDriver_FailurePredictData"), [] { return failurePredict(false); });
  registerClass(RootWmi, QStringLiteral("MSStorageDriver_FailurePredictThresholds"), [] { return failurePredict(true); });
}

void registerStorageClasses() {
  registerClass(CIMV2, QStringLiteral("Win32_DiskDrive"), diskDrive);
  registerClass(CIMV2, QStringLiteral("Win32_PhysicalMedia"), physicalMedia);
  registerClass(CIMV2, QStringLiteral("Win32_LogicalDiskToPartition"), logicalDiskToPartition);
  registerClass(Storage, QStringLiteral("MSFT_PhysicalDisk"), msftPhysicalDisk);
  registerSmartClasses();
}

} // namespace platform::Wmi
