/*
 * Turns the text files of /proc and /sys into the structures of the header, reading them through
 * HostRoot so that a fixture folder can stand in for the host. The listing functions share one
 * pattern: list a folder, read one attribute that a real entry must have, skip the entry when it
 * is missing, then fill in the rest with defaults for what cannot be read. Resolved sysfs paths
 * tell which bus, controller or USB device an entry hangs from, and HwIds turns numeric ids into
 * names. Each call reads afresh; the only state kept between calls is the replaceable address
 * source.
 */
#include "platform/host/HostDevices.h"

#include "platform/host/HostRoot.h"
#include "platform/host/HwIds.h"

#include <QMutex>
#include <QRegularExpression>
#include <cmath>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform::HostDevices {
namespace {

QMutex g_lock;
AddressSource g_addressSource;

// Reads sysfs ids such as "0x10de" as well as bare "10de". Text that is not hexadecimal gives 0,
// and a larger number keeps just its low 16 bits, so wider fields need their own parsing.
quint16 hexWord(const QString& text) { return quint16(text.trimmed().remove(QStringLiteral("0x")).toUInt(nullptr, 16)); }

bool isPciSlot(const QString& name) {
  // Anchored at both ends so that a host bridge folder like "pci0000:00" does not pass for a
  // function.
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]$"));
  return re.match(name).hasMatch();
}

// The last PCI function on a resolved sysfs device path.
QString pciSlotOf(const QString& resolved) {
  // Bridges come before the device on the path, so later matches overwrite earlier ones:
  // ".../0000:00:1c.0/0000:02:00.0/nvme" gives 0000:02:00.0. The result is empty when no part is a
  // PCI function.
  QString slot;
  for (const QString& part : resolved.split(u'/', Qt::SkipEmptyParts))
    if (isPciSlot(part)) slot = part;
  return slot;
}

// Gathers the two families in separate tables, because getifaddrs gives one entry per address and
// an interface can appear many times in mixed order. A failed call gives an empty table.
QHash<QString, QStringList> kernelAddresses() {
  QHash<QString, QStringList> v4, v6;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // ifa_addr may be null for an interface without an address, and the family is read through it
    // below.
    if (!a->ifa_addr || !a->ifa_name) continue;
    char buffer[INET6_ADDRSTRLEN] = {};
    const QString name = QString::fromLocal8Bit(a->ifa_name);
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer)) v4[name].append(QString::fromLatin1(buffer));
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (::inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer)) v6[name].append(QString::fromLatin1(buffer));
    }
  }
  ::freeifaddrs(list);
  // Appending after the walk puts IPv6 behind IPv4 for each name; operator[] also creates the
  // entry of an interface that has IPv6 addresses only.
  for (auto it = v6.begin(); it != v6.end(); ++it) v4[it.key()].append(it.value());
  return v4;
}

} // namespace

// Parses each "Name:   number kB" line into a table first, so the order of the lines does not
// matter. A missing optional field counts as 0, but without MemTotal the call fails. The virtual
// memory fields keep their zeros.
bool memoryStatus(MemoryStatus* status) {
  *status = MemoryStatus{};
  const QByteArray text = HostRoot::readFile(QStringLiteral("/proc/meminfo"), 65536);
  if (text.isEmpty())
    return false;
  QHash<QByteArray, win::QWORD> kb;
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
    bool ok = false;
    const win::QWORD v = parts.value(0).toULongLong(&ok);
    if (ok) kb.insert(line.left(colon), v);
  }
  if (!kb.contains("MemTotal"))
    return false;
  status->ullTotalPhys = kb.value("MemTotal") * 1024;
  // Kernels without MemAvailable get an estimate from free memory plus the page cache and buffers.
  const win::QWORD avail = kb.contains("MemAvailable") ? kb.value("MemAvailable")
                                                       : kb.value("MemFree") + kb.value("Cached") + kb.value("Buffers");
  // The cap keeps the unsigned subtraction in the load below from wrapping round. With 16 GiB in
  // total and 12 GiB available the load becomes 25.
  status->ullAvailPhys = qMin(avail * 1024, status->ullTotalPhys);
  status->ullTotalPageFile = status->ullTotalPhys + kb.value("SwapTotal") * 1024;
  status->ullAvailPageFile = status->ullAvailPhys + kb.value("SwapFree") * 1024;
  if (status->ullTotalPhys)
    status->dwMemoryLoad = win::DWORD(std::lround(100.0 * double(status->ullTotalPhys - status->ullAvailPhys) /
                                                  double(status->ullTotalPhys)));
  return true;
}

quint64 tickCount64() {
  const QByteArray text = HostRoot::readFile(QStringLiteral("/proc/uptime"), 256);
  bool ok = false;
  // The first number is the uptime in seconds with a fraction: "12345.67 54321.00" gives 12345670
  // ms.
  const double seconds = text.split(' ').value(0).toDouble(&ok);
  return ok && seconds >= 0 ? quint64(std::llround(seconds * 1000.0)) : 0;
}

QList<UsbDevice> usbDevices() {
  QList<UsbDevice> out;
  const QString base = QStringLiteral("/sys/bus/usb/devices/");
  for (const QString& name : HostRoot::list(base)) {
    if (name.contains(u':')) continue;  // interfaces
    const QString dir = base + name + u'/';
    const QString vendor = HostRoot::readText(dir + QStringLiteral("idVendor"));
    if (vendor.isEmpty()) continue;  // gone, or not a device
    UsbDevice d;
    d.sysName = name;
    d.vendor = hexWord(vendor);
    d.product = hexWord(HostRoot::readText(dir + QStringLiteral("idProduct")));
    bool ok = false;
    const int cls = HostRoot::readText(dir + QStringLiteral("bDeviceClass")).toInt(&ok, 16);
    d.deviceClass = ok ? cls : -1;
    // The interface folder repeats the device name, as in "1-1.2/1-1.2:1.0". A failed parse
    // becomes -1, which stays distinct from the valid class 0.
    const int icls = HostRoot::readText(dir + name + QStringLiteral(":1.0/bInterfaceClass")).toInt(&ok, 16);
    d.interfaceClass = ok ? icls : -1;
    d.manufacturer = HostRoot::readText(dir + QStringLiteral("manufacturer"));
    d.productName = HostRoot::readText(dir + QStringLiteral("product"));
    d.serial = HostRoot::readText(dir + QStringLiteral("serial"));
    QString power = HostRoot::readText(dir + QStringLiteral("bMaxPower"));
    power.remove(QStringLiteral("mA"));
    d.maxPowerMA = power.trimmed().toInt();
    const QStringList version = HostRoot::readText(dir + QStringLiteral("version")).split(u'.');
    d.versionMajor = version.value(0).trimmed().toInt();
    // Only the first digit after the point counts: "2.10" gives major 2 and minor 1, where the
    // whole part would give 10.
    d.versionMinor = version.value(1).trimmed().left(1).toInt();
    d.rootHub = name.startsWith(u"usb");
    out.append(d);
  }
  return out;
}

// Joins two kernel sources: /proc/modules says what is loaded and in which order, modules.dep says
// where each file lies. A loaded module without a line in modules.dep is left out.
QStringList kernelModulePaths() {
  const QString release = HostRoot::readText(QStringLiteral("/proc/sys/kernel/osrelease"));
  const QByteArray modules = HostRoot::readFile(QStringLiteral("/proc/modules"));
  if (release.isEmpty() || modules.isEmpty())
    return {};
  const QString folder = QStringLiteral("/lib/modules/") + release + u'/';
  QHash<QString, QString> pathOf;
  // The limit is raised to 16 MiB, since the default of readFile would cut a longer list at 1 MiB.
  for (const QByteArray& line : HostRoot::readFile(folder + QStringLiteral("modules.dep"), 16 << 20).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QString rel = QString::fromUtf8(line.left(colon));
    QString base = rel.section(u'/', -1);
    // Cutting at ".ko" also removes a compression suffix: "kernel/net/foo-bar.ko.zst" is stored
    // under "foo_bar". File names may have dashes where the kernel reports underscores, so both
    // sides of the lookup are brought to underscores.
    base = base.left(base.indexOf(QStringLiteral(".ko")));
    pathOf.insert(base.replace(u'-', u'_'), rel.startsWith(u'/') ? rel : folder + rel);
  }
  QStringList out;
  for (const QByteArray& line : modules.split('\n')) {
    const QString name = QString::fromUtf8(line.left(line.indexOf(' ')));
    if (name.isEmpty()) continue;
    const QString path = pathOf.value(QString(name).replace(u'-', u'_'));
    if (!path.isEmpty()) out.append(path);
  }
  return out;
}

void setAddressSource(AddressSource source) {
  QMutexLocker lock(&g_lock);
  // An empty function removes the replacement and brings back the default lookup in netInterfaces.
  g_addressSource = std::move(source);
}

QList<NetInterface> netInterfaces() {
  AddressSource source;
  {
    // The source is copied under the lock and called after its release, so a slow source blocks
    // nobody and one that calls setAddressSource does not deadlock on this non-recursive mutex.
    QMutexLocker lock(&g_lock);
    source = g_addressSource;
  }
  QHash<QString, QStringList> addresses;
  // The kernel's addresses belong to the running machine, so with another root and no source set
  // the lists stay empty rather than mixing two hosts.
  if (source) addresses = source();
  else if (HostRoot::isRealHost()) addresses = kernelAddresses();

  QList<NetInterface> out;
  const QString base = QStringLiteral("/sys/class/net/");
  for (const QString& name : HostRoot::list(base)) {
    if (name == u"lo") continue;
    const QString dir = base + name + u'/';
    // This also drops plain files in the folder, such as bonding_masters, which have neither
    // attribute below them.
    if (!HostRoot::exists(dir + QStringLiteral("address")) && !HostRoot::exists(dir + QStringLiteral("ifindex")))
      continue;  // gone
    NetInterface n;
    n.name = name;
    n.ifIndex = int(HostRoot::readNumber(dir + QStringLiteral("ifindex"), 0));
    const QString mac = HostRoot::readText(dir + QStringLiteral("address")).toUpper();
    // Tunnels and the like have no 6-byte hardware address.
    if (mac.size() == 17 && mac != u"00:00:00:00:00:00") n.mac = mac;
    n.up = HostRoot::readText(dir + QStringLiteral("operstate")) == u"up";
    n.physical = HostRoot::exists(dir + QStringLiteral("device"));
    if (n.physical) {
      const QString device = HostRoot::resolve(dir + QStringLiteral("device"));
      // Tested before PCI because a USB adapter's path also runs through the PCI function of its
      // USB controller, which would otherwise lend the adapter its name.
      if (device.contains(QStringLiteral("/usb"))) {
        // The interface's parent is the USB device.
        const QString usb = device.section(u'/', 0, -2);
        const QString v = HostRoot::readText(usb + QStringLiteral("/idVendor"));
        if (!v.isEmpty()) {
          n.bus = QStringLiteral("usb");
          n.deviceName = HwIds::usbName(hexWord(v), hexWord(HostRoot::readText(usb + QStringLiteral("/idProduct"))));
        }
      } else {
        const QString slot = pciSlotOf(device);
        if (!slot.isEmpty()) {
          // Cuts the path back to the PCI function itself. For a virtio card,
          // ".../0000:00:03.0/virtio0" becomes ".../0000:00:03.0", the folder that has the PCI
          // ids.
          const QString pci = device.left(device.indexOf(slot) + slot.size());
          n.bus = QStringLiteral("pci");
          n.deviceName = HwIds::pciName(hexWord(HostRoot::readText(pci + QStringLiteral("/vendor"))),
                                        hexWord(HostRoot::readText(pci + QStringLiteral("/device"))));
        }
      }
    }
    n.addresses = addresses.value(name);
    out.append(n);
  }
  // Replaces the name order of the listing by the kernel's index order. Entries with equal
  // indexes, such as 0 for unreadable ones, have no fixed order among themselves.
  std::sort(out.begin(), out.end(), [](const NetInterface& a, const NetInterface& b) { return a.ifIndex < b.ifIndex; });
  return out;
}

QList<PciDevice> pciDevices() {
  QList<PciDevice> out;
  const QString base = QStringLiteral("/sys/bus/pci/devices/");
  for (const QString& slot : HostRoot::list(base)) {
    const QString dir = base + slot + u'/';
    const QString cls = HostRoot::readText(dir + QStringLiteral("class"));
    if (cls.isEmpty()) continue;
    PciDevice d;
    d.slot = slot;
    // The class has 24 bits, so hexWord would cut it; mid(2) drops the "0x". "0x030000" gives
    // 196608.
    d.classCode = cls.mid(2).toUInt(nullptr, 16);
    d.vendor = hexWord(HostRoot::readText(dir + QStringLiteral("vendor")));
    d.device = hexWord(HostRoot::readText(dir + QStringLiteral("device")));
    d.driver = HostRoot::linkName(dir + QStringLiteral("driver"));
    d.name = HwIds::pciName(d.vendor, d.device);
    out.append(d);
  }
  return out;
}

QList<BlockDisk> blockDisks() {
  QList<BlockDisk> out;
  // Matches prefixes, so "sr0" or "md127" is dropped along with the loop and RAM devices.
  static const QRegularExpression skip(QStringLiteral("^(loop|ram|zram|dm-|sr|nbd|md|fd)"));
  for (const QString& name : HostRoot::list(QStringLiteral("/sys/block"))) {
    if (skip.match(name).hasMatch()) continue;
    const QString dir = QStringLiteral("/sys/block/") + name + u'/';
    BlockDisk d;
    d.name = name;
    d.majorMinor = HostRoot::readText(dir + QStringLiteral("dev"));
    if (d.majorMinor.isEmpty()) continue;  // removed while we looked
    // sysfs counts in units of 512 bytes whatever the logical block size is, so the factor is
    // fixed: 1953525168 gives 1000204886016 bytes.
    d.sizeBytes = qMax<qint64>(0, HostRoot::readNumber(dir + QStringLiteral("size"), 0)) * 512;
    d.logicalBlockSize = int(HostRoot::readNumber(dir + QStringLiteral("queue/logical_block_size"), 512));
    d.rotational = HostRoot::readNumber(dir + QStringLiteral("queue/rotational"), 0) == 1;
    d.removable = HostRoot::readNumber(dir + QStringLiteral("removable"), 0) == 1;
    d.model = HostRoot::readText(dir + QStringLiteral("device/model"));
    d.vendor = HostRoot::readText(dir + QStringLiteral("device/vendor"));
    d.serial = HostRoot::readText(dir + QStringLiteral("device/serial"));
    d.firmware = HostRoot::readText(dir + QStringLiteral("device/firmware_rev"));
    if (d.firmware.isEmpty()) d.firmware = HostRoot::readText(dir + QStringLiteral("device/rev"));
    if (d.serial.isEmpty()) {
      // VPD page 80: four header bytes, then the unit serial number.
      const QByteArray vpd = HostRoot::readFile(dir + QStringLiteral("device/vpd_pg80"), 512);
      if (vpd.size() > 4) d.serial = QString::fromLatin1(vpd.mid(4)).trimmed();
    }
    const QString resolved = HostRoot::resolve(QStringLiteral("/sys/block/") + name);
    // The order of the tests matters. USB, virtio and ATA disks can also sit below a SCSI
    // "/target" folder, so that general test comes last and the specific buses are tried first. A
    // path that fits none leaves the transport empty.
    if (name.startsWith(u"nvme") || resolved.contains(QStringLiteral("/nvme"))) d.transport = QStringLiteral("nvme");
    else if (resolved.contains(QStringLiteral("/usb"))) d.transport = QStringLiteral("usb");
    else if (resolved.contains(QStringLiteral("/virtio"))) d.transport = QStringLiteral("virtio");
    else if (resolved.contains(QStringLiteral("/mmc"))) d.transport = QStringLiteral("mmc");
    else if (resolved.contains(QStringLiteral("/vbd-")) || resolved.contains(QStringLiteral("/xen"))) d.transport = QStringLiteral("xen");
    else if (QRegularExpression(QStringLiteral("/ata\\d+/")).match(resolved).hasMatch()) d.transport = QStringLiteral("ata");
    else if (resolved.contains(QStringLiteral("/target"))) d.transport = QStringLiteral("scsi");
    // ".../2:0:1:0/block/sdb" gives host 2, channel 0, target 1 and LUN 0. Disks outside the SCSI
    // layer do not match and keep -1 in all four.
    static const QRegularExpression scsi(QStringLiteral("/(\\d+):(\\d+):(\\d+):(\\d+)/block/"));
    if (const auto m = scsi.match(resolved); m.hasMatch()) {
      d.scsiHost = m.captured(1).toInt();
      d.scsiChannel = m.captured(2).toInt();
      d.scsiTarget = m.captured(3).toInt();
      d.scsiLun = m.captured(4).toInt();
    }
    d.pciSlot = pciSlotOf(resolved);
    if (d.transport == u"usb") {
      // The nearest folder above the disk that is a USB device (has idVendor).
      QString up = resolved;
      // Each round drops the last path part. Interface and SCSI folders have no idVendor, so the
      // climb passes them and stops at the device; the slash count ends it near the top of /sys
      // when nothing is found.
      while (up.count(u'/') > 2 && d.usbVendor == 0) {
        up = up.section(u'/', 0, -2);
        const QString v = HostRoot::readText(up + QStringLiteral("/idVendor"));
        if (!v.isEmpty()) {
          d.usbVendor = int(v.toUInt(nullptr, 16));
          d.usbProduct = int(HostRoot::readText(up + QStringLiteral("/idProduct")).toUInt(nullptr, 16));
        }
      }
    }
    if (d.transport == u"ata") {
      // Captures the path up to and including the port folder, as in ".../0000:00:17.0/ata1",
      // below which the link and device folders are listed.
      static const QRegularExpression port(QStringLiteral("^(.*/ata\\d+)/"));
      if (const auto m = port.match(resolved); m.hasMatch()) {
        const QString ata = m.captured(1);
        for (const QString& link : HostRoot::list(ata))
          for (const QString& dev : link.startsWith(u"link") ? HostRoot::list(ata + u'/' + link) : QStringList())
            if (dev.startsWith(u"dev") && d.ataIdPath.isEmpty()) {
              const QString id = ata + u'/' + link + u'/' + dev + QStringLiteral("/ata_device/") + dev + QStringLiteral("/id");
              if (HostRoot::exists(id)) d.ataIdPath = id;
            }
      }
    }
    for (const QString& part : HostRoot::list(dir)) {
      if (!part.startsWith(name)) continue;
      // Other folders may share the disk's prefix, but only a partition has this attribute; -1
      // marks its absence.
      const qint64 number = HostRoot::readNumber(dir + part + QStringLiteral("/partition"), -1);
      if (number < 0) continue;
      // The three lists grow together, so one index addresses the same partition in each. The
      // order is that of sorted text, in which "sda10" comes before "sda2"; use partitionNumbers
      // for the numeric order.
      d.partitions.append(part);
      d.partitionNumbers.append(int(number));
      d.partitionMajorMinor.append(HostRoot::readText(dir + part + QStringLiteral("/dev")));
    }
    out.append(d);
  }
  return out;
}

// Rebuilds the bytes from the kernel's words, low byte first: "0c5a" gives 5a 0c. Any irregularity
// gives an empty page, never a partial one, so a result has exactly 512 bytes.
QByteArray identifyPageFromWords(const QByteArray& text) {
  const QList<QByteArray> words = text.simplified().split(' ');
  if (words.size() != 256) return {};
  QByteArray page;
  page.reserve(512);
  for (const QByteArray& w : words) {
    bool ok = false;
    const uint v = w.toUInt(&ok, 16);
    // More than four digits could exceed 16 bits, and the high part would be lost in the two
    // appends below.
    if (!ok || w.size() > 4) return {};
    page.append(char(v & 0xff));
    page.append(char(v >> 8));
  }
  return page;
}

QByteArray ataIdentifyPage(const BlockDisk& disk) {
  if (disk.ataIdPath.isEmpty()) return {};
  return identifyPageFromWords(HostRoot::readFile(disk.ataIdPath, 8192));
}

QList<DisplayInfo> displays() {
  QList<DisplayInfo> out;
  const QString base = QStringLiteral("/sys/class/drm/");
  for (const QString& name : HostRoot::list(base)) {
    if (!name.contains(u'-')) continue;  // cards and render nodes, not connectors
    const QString dir = base + name + u'/';
    // An exact comparison, so "disconnected" and "unknown" are both skipped.
    if (HostRoot::readText(dir + QStringLiteral("status")) != u"connected") continue;
    DisplayInfo d;
    d.connector = name;
    d.modes = HostRoot::readText(dir + QStringLiteral("modes")).split(u'\n', Qt::SkipEmptyParts);
    d.edid = HostRoot::readFile(dir + QStringLiteral("edid"), 32768);
    // Needs both reads above. Its entries follow the order of d.modes, so the same index refers to
    // the same mode in both lists.
    d.timedModes = Edid::kernelModes(d.modes, d.edid);
    out.append(d);
  }
  return out;
}

} // namespace platform::HostDevices
