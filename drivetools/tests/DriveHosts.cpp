/*
 * Populates a fixture host with disks, each made of two halves that share the block name: files
 * and links under /sys, and a scripted drive that holds the ATA pages. The add methods lay out a
 * device directory for their bus, link it from /sys/block and then register the drive. The SATA
 * and USB variants load all three pages and return the drive, so a test can change it further; the
 * NVMe and virtio variants set only an IDENTIFY page. The standard set calls them with names,
 * hosts and device numbers that do not collide.
 */
#include "DriveHosts.h"

namespace drivetest {
namespace {

QByteArray line(const QString& text) { return text.toLatin1() + '\n'; }

} // namespace

std::shared_ptr<platform::ScriptedDrive> DriveHost::addAtaDisk(const QString& name, int ata, const Identify& identify,
                                                               const QList<Attribute>& attributes, qint64 sizeBytes,
                                                               bool rotational) {
  // Ports count from 1 and SCSI hosts from 0: port 2 is host 1, so its disk is 1:0:0:0.
  const int host = ata - 1;
  const QString port = QStringLiteral("pci0000:00/0000:00:17.0/ata%1").arg(ata);
  const QString dev = port + QStringLiteral("/host%1/target%1:0:0/%1:0:0:0").arg(host);
  const QString dir = QStringLiteral("/sys/devices/") + dev + QStringLiteral("/block/") + name;
  // Each sd disk owns 16 minor numbers for itself and its partitions: port 1 gives 8:0, port 2
  // gives 8:16.
  write(dir + QStringLiteral("/dev"), line(QStringLiteral("8:%1").arg(host * 16)));
  // The kernel counts this file in 512-byte sectors whatever the logical block size: 1000204886016
  // bytes become 1953525168.
  write(dir + QStringLiteral("/size"), QByteArray::number(sizeBytes / 512) + '\n');
  write(dir + QStringLiteral("/queue/rotational"), rotational ? "1\n" : "0\n");
  write(dir + QStringLiteral("/queue/logical_block_size"), "512\n");
  write(dir + QStringLiteral("/removable"), "0\n");
  link(QStringLiteral("/sys/block/") + name, QStringLiteral("../devices/") + dev + QStringLiteral("/block/") + name);
  // Relative to the disk's own directory: three steps up pass block and the SCSI device and reach
  // the target directory, from which the path goes down to the device again.
  link(dir + QStringLiteral("/device"), QStringLiteral("../../../%1:0:0:0").arg(host));
  // The SCSI layer's view: the model cut to 16 characters.
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/model"), line(identify.model.left(16)));
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/vendor"), "ATA     \n");
  // Only the last four characters fit the SCSI revision: "RVT04B6Q" becomes "4B6Q", while "CC47"
  // stays whole.
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/rev"), line(identify.firmware.right(4)));
  const QByteArray page = identifyPage(identify);
  // The uncut model, serial and firmware are found in these words. They come from the same page
  // the scripted drive gets, so both sources agree unless a test changes one.
  write(QStringLiteral("/sys/devices/") + port + QStringLiteral("/link%1/dev%1.0/ata_device/dev%1.0/id").arg(ata),
        identifyWords(page));
  auto drive = drives.add(name);
  drive->identify = page;
  drive->smartData = smartDataPage(attributes);
  drive->thresholds = thresholdsPage(attributes);
  return drive;
}

std::shared_ptr<platform::ScriptedDrive> DriveHost::addUsbDisk(const QString& name, int host, int vendor, int product,
                                                               const Identify& identify,
                                                               const QList<Attribute>& attributes, qint64 sizeBytes) {
  // The port is fixed, so a host has room for one USB disk: a second would land on the same
  // idVendor and idProduct files.
  const QString usb = QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1");
  // Four lower-case hex digits padded with zeros, as the kernel writes them: 0x0578 gives "0578",
  // not "578".
  write(QStringLiteral("/sys/devices/") + usb + QStringLiteral("/idVendor"), line(QStringLiteral("%1").arg(vendor, 4, 16, QLatin1Char('0'))));
  write(QStringLiteral("/sys/devices/") + usb + QStringLiteral("/idProduct"), line(QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0'))));
  const QString dev = usb + QStringLiteral("/2-1:1.0/host%1/target%1:0:0/%1:0:0:0").arg(host);
  const QString dir = QStringLiteral("/sys/devices/") + dev + QStringLiteral("/block/") + name;
  // This is also the number addAtaDisk derives for port 3 (host 2, 2 * 16 = 32), so the two should
  // not share a host.
  write(dir + QStringLiteral("/dev"), "8:32\n");
  write(dir + QStringLiteral("/size"), QByteArray::number(sizeBytes / 512) + '\n');
  write(dir + QStringLiteral("/queue/rotational"), "1\n");
  write(dir + QStringLiteral("/queue/logical_block_size"), "512\n");
  write(dir + QStringLiteral("/removable"), "0\n");
  link(QStringLiteral("/sys/block/") + name, QStringLiteral("../devices/") + dev + QStringLiteral("/block/") + name);
  link(dir + QStringLiteral("/device"), QStringLiteral("../../../%1:0:0:0").arg(host));
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/model"), line(identify.model.left(16)));
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/vendor"), "JMicron \n");
  write(QStringLiteral("/sys/devices/") + dev + QStringLiteral("/rev"), "0204\n");
  auto drive = drives.add(name);
  // No IDENTIFY words are written to /sys here, unlike for a SATA disk: the serial and the full
  // model can be had only by asking the drive through the bridge.
  drive->identify = identifyPage(identify);
  drive->smartData = smartDataPage(attributes);
  drive->thresholds = thresholdsPage(attributes);
  return drive;
}

void DriveHost::addNvmeDisk(const QString& name, qint64 sizeBytes) {
  const QString ctl = QStringLiteral("pci0000:00/0000:00:1d.0/0000:02:00.0/nvme/nvme0");
  const QString dir = QStringLiteral("/sys/devices/") + ctl + QStringLiteral("/") + name;
  write(dir + QStringLiteral("/dev"), "259:0\n");
  write(dir + QStringLiteral("/size"), QByteArray::number(sizeBytes / 512) + '\n');
  write(dir + QStringLiteral("/queue/rotational"), "0\n");
  write(dir + QStringLiteral("/queue/logical_block_size"), "512\n");
  link(QStringLiteral("/sys/block/") + name, QStringLiteral("../devices/") + ctl + u'/' + name);
  // The namespace sits directly in the controller's directory, without a block level, so two steps
  // up reach the nvme directory and the link comes back down to the controller.
  link(dir + QStringLiteral("/device"), QStringLiteral("../../nvme0"));
  write(QStringLiteral("/sys/devices/") + ctl + QStringLiteral("/model"), "Samsung SSD 970 EVO Plus 1TB\n");
  write(QStringLiteral("/sys/devices/") + ctl + QStringLiteral("/serial"), "S4EWNX0R123456\n");
  // Answers as an ATA drive would, to show that nothing reaches it.
  auto drive = drives.add(name);
  drive->identify = identifyPage(ssdIdentify());
}

void DriveHost::addVirtioDisk(const QString& name, qint64 sizeBytes) {
  const QString dev = QStringLiteral("pci0000:00/0000:00:02.0/virtio1");
  const QString dir = QStringLiteral("/sys/devices/") + dev + QStringLiteral("/block/") + name;
  write(dir + QStringLiteral("/dev"), "254:0\n");
  write(dir + QStringLiteral("/size"), QByteArray::number(sizeBytes / 512) + '\n');
  write(dir + QStringLiteral("/queue/rotational"), "1\n");
  write(dir + QStringLiteral("/queue/logical_block_size"), "512\n");
  // No device link, model, vendor or serial file is written for this disk, so /sys gives it no
  // identity.
  link(QStringLiteral("/sys/block/") + name, QStringLiteral("../devices/") + dev + QStringLiteral("/block/") + name);
  auto drive = drives.add(name);
  // The HDD's identity exists only behind the scripted drive; its model showing up for this disk
  // would mean that a command was sent to it.
  drive->identify = identifyPage(hddIdentify());
}

void DriveHost::buildStandard() {
  addNvmeDisk(QStringLiteral("nvme0n1"), 1000204886016);
  addAtaDisk(QStringLiteral("sda"), 1, hddIdentify(), hddAttributes(true), 1000204886016, true);
  addAtaDisk(QStringLiteral("sdb"), 2, ssdIdentify(), ssdAttributes(), 500107862016, false);
  // A copy with its own model and serial keeps this disk distinct from sda, which shares the
  // firmware and the remaining words.
  Identify usb = hddIdentify();
  usb.model = QStringLiteral("WDC WD20EARX-00PASB0");
  usb.serial = QStringLiteral("WD-WMAZA1234567");
  // Host 6 stays clear of hosts 0 and 1, which the two SATA ports above take.
  addUsbDisk(QStringLiteral("sdc"), 6, 0x152D, 0x0578, usb, hddAttributes(false), 2000398934016);
  addVirtioDisk(QStringLiteral("vda"), 21474836480);
}

} // namespace drivetest
