/*
 * Writes make-believe Linux hosts into a temporary folder and makes that folder the root that the
 * platform layer reads from. The constructor sets the root, write(), link() and remove() change
 * files below it, and the two build functions compose a whole machine from them through small
 * local lambdas, one per device kind. SMBIOS tables are put together in memory by SmbiosBuilder
 * and then written like any other file. The root, the address source and the cpuid hook are set
 * through static calls, so they do not belong to one object: the destructor resets them, and two
 * hosts alive at once would disturb each other.
 */
#include "FixtureHost.h"

#include "platform/host/CpuInfo.h"
#include "platform/host/HostDevices.h"
#include "platform/host/HostRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sysinfotest {

// Low byte first: 0x1000 becomes 00 10. Bits above the sixteenth are dropped.
QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
// The lower half goes first. The 64-bit parameter lets an unsigned 32-bit value such as 0xFFFFFFFF
// pass without turning negative.
QByteArray le32(qint64 v) { return le16(int(v & 0xFFFF)) + le16(int((v >> 16) & 0xFFFF)); }

// Appends one structure: type, length, a handle that counts up from 0 in the order of the calls,
// the formatted bytes, then the strings. It returns the builder so that calls can be chained.
SmbiosBuilder& SmbiosBuilder::add(int type, const QByteArray& formatted, const QStringList& strings) {
  table.append(char(type));
  // The length covers the header and the formatted bytes but not the strings, so 5 formatted bytes
  // give 9. It is a single byte, so formatted may hold at most 251 bytes.
  table.append(char(4 + formatted.size()));
  table.append(le16(handle++));
  table.append(formatted);
  if (strings.isEmpty()) {
    // A structure without strings still ends in two zero bytes, because readers find the next
    // structure by looking for that pair.
    table.append(2, '\0');
  } else {
    // The position in the list is the number by which the formatted bytes refer to a string, the
    // first being 1. An empty string would put two zeros together and end the set early, so each
    // one needs text.
    for (const QString& s : strings) {
      table.append(s.toLatin1());
      table.append('\0');
    }
    // Together with the zero of the last string this makes the closing pair.
    table.append('\0');
  }
  return *this;
}

// Type 127 marks the end of the table. With nothing formatted it takes six bytes: the header and
// the two zeros.
SmbiosBuilder& SmbiosBuilder::end() { return add(127, {}); }

FixtureHost::FixtureHost() { platform::HostRoot::setRoot(m_dir.path()); }

// The body runs before m_dir is destroyed, so the root is back at "/" before the temporary folder
// is deleted. The cpuid hook is cleared too, for tests that install one while the host lives.
FixtureHost::~FixtureHost() {
  platform::HostDevices::setAddressSource({});
  platform::CpuInfo::setCpuid({});
  platform::HostRoot::setRoot(QStringLiteral("/"));
}

// The path is the one on the pretended host and must begin with a slash, since it is simply
// appended to the folder's path. Missing parent folders are created, so callers can write files in
// any order.
void FixtureHost::write(const QString& absolute, const QByteArray& content) const {
  const QString path = m_dir.path() + absolute;
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  platform::HostRoot::setRoot(m_dir.path());  // drop caches of the old contents
}

void FixtureHost::link(const QString& absolute, const QString& target) const {
  const QString path = m_dir.path() + absolute;
  QDir().mkpath(QFileInfo(path).path());
  // QFile::link() does not replace an existing file, so an older entry has to go first. The target
  // is stored as given and need not exist.
  QFile::remove(path);
  QFile::link(target, path);
}

void FixtureHost::remove(const QString& absolute) const {
  const QString path = m_dir.path() + absolute;
  // isDir() follows links. Without the second test a link to a folder would have the contents of
  // its target deleted instead of just the link.
  if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) QDir(path).removeRecursively();
  else QFile::remove(path);
  // Set again for the same reason as in write(): results cached before the removal must not
  // survive it.
  platform::HostRoot::setRoot(m_dir.path());
}

void FixtureHost::setAddresses(const QHash<QString, QStringList>& addresses) const {
  // The lambda holds its own copy of the hash, so the source stays valid after the caller's
  // argument is gone.
  platform::HostDevices::setAddressSource([addresses] { return addresses; });
}

QByteArray FixtureHost::desktopSmbios() {
  // The byte literals below are given with their length, because a QByteArray made from a bare
  // pointer would stop at the first zero byte.
  SmbiosBuilder b;
  // BIOS: vendor 1, version 2, start segment, release date 3, ROM size, characteristics.
  b.add(0, QByteArray("\x01\x02\x00\xF0\x03\xFF", 6) + QByteArray(8, '\0'),
        {QStringLiteral("American Megatrends Inc."), QStringLiteral("2.10"), QStringLiteral("04/15/2021")});
  // A string number of 0 means that no string is given: here the third byte, the version, is left
  // out while the serial number is string 3.
  b.add(1, QByteArray("\x01\x02\x00\x03", 4), {QStringLiteral("Micro-Star International Co., Ltd."),
                                               QStringLiteral("MS-7C56"), QStringLiteral("To be filled")});
  b.add(2, QByteArray("\x01\x02\x03\x04", 4), {QStringLiteral("Micro-Star International Co., Ltd."),
                                               QStringLiteral("B460M PRO-VDH (MS-7C56)"), QStringLiteral("1.0"),
                                               QStringLiteral("07C5611_K91E123456")});
  // Processor: socket 1, type, family, maker 2, id (8), version 3, voltage 1.0 V, clocks, status.
  QByteArray cpu;
  // The order of these appends is the layout, so no field can be left out or moved. With the 4
  // header bytes, the 31 bytes up to the part number put the core count at offset 35 (0x23), where
  // SMBIOS expects it.
  cpu += char(1); cpu += char(3); cpu += char(0xC6); cpu += char(2); cpu += QByteArray(8, '\0');
  // With bit 7 of the voltage byte set, the other bits are tenths of a volt: 0x8A gives 10, so 1.0
  // V. The clocks are in MHz: external, maximum, current.
  cpu += char(3); cpu += char(0x8A); cpu += le16(100); cpu += le16(4300); cpu += le16(2900); cpu += char(0x41);
  cpu += char(1); cpu += le16(0); cpu += le16(0); cpu += le16(0);  // upgrade, cache handles (2.1)
  cpu += char(0); cpu += char(0); cpu += char(0);                  // serial, asset, part (2.3)
  cpu += char(6); cpu += char(6); cpu += char(12);                 // cores, enabled, threads (2.5)
  b.add(4, cpu, {QStringLiteral("U3E1"), QStringLiteral("Intel(R) Corporation"),
                 QStringLiteral("Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz")});
  // Ports: internal designator 1, internal type, external designator 2, external type, port type.
  b.add(8, QByteArray("\x01\x00\x02\x12\x10", 5), {QStringLiteral("JUSB1"), QStringLiteral("USB 1")});
  b.add(8, QByteArray("\x01\x00\x02\x0F\x0D", 5), {QStringLiteral("JKBMS1"), QStringLiteral("PS/2 Keyboard")});
  b.add(8, QByteArray("\x01\x00\x02\x08\xA0", 5), {QStringLiteral("COM1"), QStringLiteral("Serial")});
  b.add(8, QByteArray("\x01\x00\x02\x22\x22", 5), {QStringLiteral("JSATA1"), QStringLiteral("SATA")});
  // Slots: designation 1, type, data width, usage, length, id (2), characteristics.
  b.add(9, QByteArray("\x01\xA5\x0D\x04\x04\x01\x00\x0C\x01", 9), {QStringLiteral("J6B2_PCIE1")});
  // The fourth byte is the usage: 3 is a free slot and 4 an occupied one, so of the three slots
  // only PCI1 is empty.
  b.add(9, QByteArray("\x01\x06\x05\x03\x03\x02\x00\x0C\x01", 9), {QStringLiteral("PCI1")});
  b.add(9, QByteArray("\x01\x06\x07\x04\x03\x03\x00\x0C\x01", 9), {QStringLiteral("PCI2_WIDE")});
  // On-board devices (old form): one pair, type video (3), enabled.
  b.add(10, QByteArray("\x83\x01", 2), {QStringLiteral("Onboard IGD")});
  // Extended on-board devices: designation 1, type SATA controller (9) enabled, instance, bus.
  b.add(41, QByteArray("\x01\x89\x01\x00\x00\x00\xFA", 7), {QStringLiteral("Onboard SATA")});
  // Bit 7 of the type byte is the enabled flag: 0x89 above is an enabled type 9, while 0x0C is a
  // disabled device. The last byte packs the PCI device into its upper five bits and the function
  // into the lower three, so 0xFB is 1f.3.
  b.add(41, QByteArray("\x01\x0C\x01\x00\x00\x00\xFB", 7), {QStringLiteral("Onboard Thing")});
  // Memory devices: array handle, error handle, widths, size, form factor, set, locators, type,
  // detail, speed, maker, serial, asset, part, attributes, extended size, configured speed.
  const auto memory = [](int sizeMb, int speed, const QString& locator) {
    QByteArray m;
    // The size is in megabytes as long as bit 15 is clear, so 8192 can stand here directly and the
    // extended size further down stays 0.
    m += le16(0x1000); m += le16(0xFFFE); m += le16(64); m += le16(64); m += le16(sizeMb);
    m += char(0x09); m += char(0); m += char(1); m += char(2); m += char(0x1A); m += le16(0x80);
    // The numbers 3, 4 and 5 are maker, serial and part in the string list returned below; the 0
    // between them says there is no asset tag.
    m += le16(speed); m += char(3); m += char(4); m += char(0); m += char(5); m += char(1); m += le32(0);
    m += le16(speed);
    return std::make_pair(m, QStringList{locator, QStringLiteral("BANK 0"), QStringLiteral("Kingston"),
                                         QStringLiteral("1234ABCD"), QStringLiteral("KHX2666C16/8G")});
  };
  const auto m1 = memory(8192, 2666, QStringLiteral("DIMM_A1"));
  b.add(17, m1.first, m1.second);
  // A size of 0 is an empty socket. The maker, serial and part strings are still there, so only
  // size and speed tell it from a fitted module.
  const auto m2 = memory(0, 0, QStringLiteral("DIMM_B1"));
  b.add(17, m2.first, m2.second);
  b.end();
  return b.table;
}

// Describes one machine in several places that have to agree: the network and disk sections put
// their folders below the PCI and USB devices made by the pci and usb lambdas, and mountinfo
// repeats the disks' device numbers. A changed path or number must be changed in each of them.
// Existing files are overwritten but none are removed, so it is best called on a fresh object.
void FixtureHost::buildDesktop() const {
  QByteArray cpuinfo;
  // Twelve threads on six cores: core id is i / 2, so processors 0 and 1 share core 0 and
  // processors 10 and 11 share core 5. The SMBIOS processor gives the same 6 and 12.
  for (int i = 0; i < 12; ++i)
    cpuinfo += "processor\t: " + QByteArray::number(i) +
               "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 165\n"
               "model name\t: Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz\nstepping\t: 3\ncpu MHz\t\t: 2904.002\n"
               "physical id\t: 0\nsiblings\t: 12\ncore id\t\t: " + QByteArray::number(i / 2) +
               "\ncpu cores\t: 6\nflags\t\t: fpu vme de pse tsc sse sse2 ht pni ssse3 sse4_1 sse4_2 avx lm nx\n\n";
  write(QStringLiteral("/proc/cpuinfo"), cpuinfo);
  // Only cpu0 gets cache entries. Index 0 and index 1 are both level 1 and differ by their type.
  const auto cache = [this](int index, const char* level, const char* type, const char* size, const char* ways) {
    const QString dir = QStringLiteral("/sys/devices/system/cpu/cpu0/cache/index%1/").arg(index);
    write(dir + QStringLiteral("level"), level);
    write(dir + QStringLiteral("type"), type);
    write(dir + QStringLiteral("size"), size);
    write(dir + QStringLiteral("ways_of_associativity"), ways);
    write(dir + QStringLiteral("coherency_line_size"), "64\n");
  };
  cache(0, "1\n", "Data\n", "32K\n", "8\n");
  cache(1, "1\n", "Instruction\n", "32K\n", "8\n");
  cache(2, "2\n", "Unified\n", "256K\n", "4\n");
  cache(3, "3\n", "Unified\n", "12288K\n", "16\n");
  write(QStringLiteral("/proc/meminfo"),
        "MemTotal:       16314444 kB\nMemFree:         1000000 kB\nMemAvailable:   12000000 kB\n"
        "SwapTotal:       2097148 kB\nSwapFree:        2097148 kB\n");
  // In milliseconds this is 5,184,000,500, above the 4,294,967,295 that 32 bits can hold.
  write(QStringLiteral("/proc/uptime"), "5184000.50 100.00\n");  // 60 days: past a 32-bit tick count

  // Indentation carries the meaning: no tab is a vendor, one tab a device, two tabs a subsystem,
  // which must not be taken for a device. The ids have no 0x here, unlike in the sysfs files
  // below.
  write(QStringLiteral("/usr/share/hwdata/pci.ids"),
        "# test ids\n8086  Intel Corporation\n\t15bc  Ethernet Connection (7) I219-V\n\ta352  Cannon Lake PCH SATA AHCI Controller\n"
        "10de  NVIDIA Corporation\n\t1c03  GP106 [GeForce GTX 1060 6GB]\n\t\t1043 85ab  Subsystem line\n"
        "144d  Samsung Electronics Co Ltd\n\ta808  NVMe SSD Controller SM981/PM981/PM983\n");
  // Only the stick's and the network adapter's makers are listed, so the keyboard has neither a
  // manufacturer file nor an entry here.
  write(QStringLiteral("/usr/share/hwdata/usb.ids"),
        "0781  SanDisk Corp.\n\t5567  Cruzer Blade\n0bda  Realtek Semiconductor Corp.\n\t8153  RTL8153 Gigabit Ethernet Adapter\n");
  // A slot may be a path through a bridge. Only its last part becomes a bus entry, so the bridge
  // is a mere folder and not a listed device.
  const auto pci = [this](const QString& slot, const char* cls, const char* vendor, const char* device, const QString& driver) {
    const QString dir = QStringLiteral("/sys/devices/pci0000:00/") + slot;
    write(dir + QStringLiteral("/class"), cls);
    write(dir + QStringLiteral("/vendor"), vendor);
    write(dir + QStringLiteral("/device"), device);
    // No driver folder is created, so this link leads nowhere and just the last part of its
    // target, the driver's name, can be used.
    if (!driver.isEmpty()) link(dir + QStringLiteral("/driver"), QStringLiteral("../../../bus/pci/drivers/") + driver);
    link(QStringLiteral("/sys/bus/pci/devices/") + slot.section(u'/', -1),
         QStringLiteral("../../../devices/pci0000:00/") + slot);
  };
  // The first byte of the class is the kind of device: 03 display, 02 network, 01 storage.
  pci(QStringLiteral("0000:00:01.0/0000:01:00.0"), "0x030000\n", "0x10de\n", "0x1c03\n", QStringLiteral("nouveau"));
  pci(QStringLiteral("0000:00:1f.6"), "0x020000\n", "0x8086\n", "0x15bc\n", QStringLiteral("e1000e"));
  pci(QStringLiteral("0000:00:17.0"), "0x010601\n", "0x8086\n", "0xa352\n", QStringLiteral("ahci"));
  pci(QStringLiteral("0000:00:1d.0/0000:02:00.0"), "0x010802\n", "0x144d\n", "0xa808\n", QStringLiteral("nvme"));
  write(QStringLiteral("/sys/module/nouveau/version"), "1.3.1\n");

  // Network: the on-board NIC, a USB NIC and a bridge without device.
  const auto net = [this](const QString& name, const QString& device, const char* mac, int index) {
    const QString dir = QStringLiteral("/sys/devices/") + (device.isEmpty() ? QStringLiteral("virtual") : device) +
                        QStringLiteral("/net/") + name;
    write(dir + QStringLiteral("/address"), mac);
    write(dir + QStringLiteral("/ifindex"), QByteArray::number(index) + '\n');
    write(dir + QStringLiteral("/operstate"), "up\n");
    // Three levels up from net/<name> is the parent of the device, hence its own name at the end.
    // Interfaces without a device get no such link, which is what sets them apart.
    if (!device.isEmpty()) link(dir + QStringLiteral("/device"), QStringLiteral("../../../") + device.section(u'/', -1));
    link(QStringLiteral("/sys/class/net/") + name, QStringLiteral("../../devices/") +
         (device.isEmpty() ? QStringLiteral("virtual") : device) + QStringLiteral("/net/") + name);
  };
  net(QStringLiteral("lo"), {}, "00:00:00:00:00:00\n", 1);
  net(QStringLiteral("eno1"), QStringLiteral("pci0000:00/0000:00:1f.6"), "2c:f0:5d:01:02:03\n", 2);
  // The name is enx followed by the digits of the MAC address. The folder lies below 2-3, the USB
  // device that is described further down.
  net(QStringLiteral("enx00e04c680001"), QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-3/2-3:1.0"),
      "00:e0:4c:68:00:01\n", 3);
  net(QStringLiteral("docker0"), {}, "02:42:ac:11:00:01\n", 4);
  // The link-local address follows from the MAC 2c:f0:5d:01:02:03: ff:fe goes into the middle and
  // the first byte changes from 2c to 2e. The loopback interface has no entry at all.
  setAddresses({{QStringLiteral("eno1"), {QStringLiteral("192.168.1.10"), QStringLiteral("fe80::2ef0:5dff:fe01:203")}},
                {QStringLiteral("enx00e04c680001"), {QStringLiteral("10.0.0.5")}},
                {QStringLiteral("docker0"), {QStringLiteral("172.17.0.1")}}});

  // USB: root hub, an external hub, the stick, the NIC, a keyboard without maker.
  const auto usb = [this](const QString& path, const char* vendor, const char* product, const char* cls,
                          const char* iface, const char* maker, const char* name, const char* serial,
                          const char* power, const char* version) {
    const QString dir = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/") + path;
    // The last part of the path is the name on the bus: usb2/2-1 is listed as 2-1, and its
    // interface folder is 2-1/2-1:1.0.
    const QString sys = path.section(u'/', -1);
    write(dir + QStringLiteral("/idVendor"), vendor);
    write(dir + QStringLiteral("/idProduct"), product);
    write(dir + QStringLiteral("/bDeviceClass"), cls);
    if (iface) write(dir + u'/' + sys + QStringLiteral(":1.0/bInterfaceClass"), iface);
    // A null pointer leaves the file out altogether, as sysfs does for a device without that
    // string; an empty file would be another case.
    if (maker) write(dir + QStringLiteral("/manufacturer"), maker);
    if (name) write(dir + QStringLiteral("/product"), name);
    if (serial) write(dir + QStringLiteral("/serial"), serial);
    write(dir + QStringLiteral("/bMaxPower"), power);
    write(dir + QStringLiteral("/version"), version);
    link(QStringLiteral("/sys/bus/usb/devices/") + sys, QStringLiteral("../../../devices/pci0000:00/0000:00:14.0/") + path);
  };
  usb(QStringLiteral("usb2"), "1d6b\n", "0003\n", "09\n", "09\n", "Linux Foundation\n", "xHCI Host Controller\n",
      "0000:00:14.0\n", "0mA\n", " 3.10\n");
  usb(QStringLiteral("usb2/2-2"), "05e3\n", "0610\n", "09\n", "09\n", "GenesysLogic\n", "USB2.0 Hub\n", nullptr,
      "100mA\n", " 2.10\n");
  // A device class of 00 refers to the interface for the kind: 08 is storage here, and 03 marks
  // the keyboard below as an input device.
  usb(QStringLiteral("usb2/2-1"), "0781\n", "5567\n", "00\n", "08\n", "SanDisk\n", "Cruzer Blade\n",
      "4C530001220528117093\n", "200mA\n", " 2.00\n");
  usb(QStringLiteral("usb2/2-3"), "0bda\n", "8153\n", "00\n", "ff\n", "Realtek\n", "USB 10/100/1000 LAN\n",
      "000001\n", "350mA\n", " 3.00\n");
  usb(QStringLiteral("usb2/2-4"), "046d\n", "c31c\n", "00\n", "03\n", nullptr, "USB Keyboard\n", nullptr, "100mA\n",
      " 1.10\n");

  // Disks: SATA SSD with two partitions, NVMe with one, a USB stick formatted whole, a loop.
  const auto disk = [this](const QString& devpath, const QString& name, const char* dev, qint64 sectors,
                           const char* rotational, const char* removable) {
    const QString dir = QStringLiteral("/sys/devices/") + devpath + QStringLiteral("/block/") + name;
    write(dir + QStringLiteral("/dev"), dev);
    // The size counts units of 512 bytes whatever the logical block size: 976773168 of them are
    // 500,107,862,016 bytes. The folder is returned so that partitions and the device link can be
    // added to it.
    write(dir + QStringLiteral("/size"), QByteArray::number(sectors) + '\n');
    write(dir + QStringLiteral("/queue/rotational"), rotational);
    write(dir + QStringLiteral("/queue/logical_block_size"), "512\n");
    write(dir + QStringLiteral("/removable"), removable);
    link(QStringLiteral("/sys/block/") + name, QStringLiteral("../devices/") + devpath + QStringLiteral("/block/") + name);
    return dir;
  };
  const auto partition = [this](const QString& diskDir, const QString& name, int number, const char* dev) {
    write(diskDir + u'/' + name + QStringLiteral("/partition"), QByteArray::number(number) + '\n');
    write(diskDir + u'/' + name + QStringLiteral("/dev"), dev);
  };
  const QString sataDev = QStringLiteral("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0");
  const QString sda = disk(sataDev, QStringLiteral("sda"), "8:0\n", 976773168, "0\n", "0\n");
  link(sda + QStringLiteral("/device"), QStringLiteral("../../../0:0:0:0"));
  write(QStringLiteral("/sys/devices/") + sataDev + QStringLiteral("/model"), "Samsung SSD 860 EVO 500GB\n");
  // SCSI pads the vendor to eight characters, so a reader has to trim it.
  write(QStringLiteral("/sys/devices/") + sataDev + QStringLiteral("/vendor"), "ATA     \n");
  write(QStringLiteral("/sys/devices/") + sataDev + QStringLiteral("/rev"), "4B6Q\n");
  // A four-byte header comes before the serial number: its last two bytes are the length, high
  // byte first. 0x000f stands for the 15 characters, which makes 19 bytes in all.
  write(QStringLiteral("/sys/devices/") + sataDev + QStringLiteral("/vpd_pg80"),
        QByteArray("\x00\x80\x00\x0fS3Z1NB0K123456A", 19));
  partition(sda, QStringLiteral("sda1"), 1, "8:1\n");
  partition(sda, QStringLiteral("sda2"), 2, "8:2\n");

  const QString nvmeCtl = QStringLiteral("pci0000:00/0000:00:1d.0/0000:02:00.0/nvme/nvme0");
  const QString nvme = disk(nvmeCtl, QStringLiteral("nvme0n1"), "259:0\n", 2000409264, "0\n", "0\n");
  link(nvme + QStringLiteral("/device"), QStringLiteral("../../../nvme0"));
  write(QStringLiteral("/sys/devices/") + nvmeCtl + QStringLiteral("/model"), "Samsung SSD 970 EVO Plus 1TB\n");
  write(QStringLiteral("/sys/devices/") + nvmeCtl + QStringLiteral("/serial"), "S4EWNX0R123456\n");
  write(QStringLiteral("/sys/devices/") + nvmeCtl + QStringLiteral("/firmware_rev"), "2B2QEXM7\n");
  partition(nvme, QStringLiteral("nvme0n1p1"), 1, "259:1\n");

  // The path runs through usb2/2-1, so climbing up from the disk reaches the serial number and
  // speed data written by the usb lambda.
  const QString stickDev = QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
  // Reports itself as rotational although it is flash memory, so that flag alone does not make a
  // hard disk.
  const QString sdb = disk(stickDev, QStringLiteral("sdb"), "8:16\n", 30031872, "1\n", "1\n");
  link(sdb + QStringLiteral("/device"), QStringLiteral("../../../6:0:0:0"));
  write(QStringLiteral("/sys/devices/") + stickDev + QStringLiteral("/model"), "Cruzer Blade    \n");
  write(QStringLiteral("/sys/devices/") + stickDev + QStringLiteral("/vendor"), "SanDisk \n");
  write(QStringLiteral("/sys/devices/") + stickDev + QStringLiteral("/rev"), "1.00\n");
  // These two have a size but no device link, unlike the three real disks.
  disk(QStringLiteral("virtual"), QStringLiteral("loop0"), "7:0\n", 1000, "0\n", "0\n");
  disk(QStringLiteral("virtual"), QStringLiteral("zram0"), "252:0\n", 1000, "0\n", "0\n");

  QDir().mkpath(root() + QStringLiteral("/mnt/data"));
  QDir().mkpath(root() + QStringLiteral("/media/stick"));
  // The device numbers tie mounts to disks: 8:2 is sda2 and 8:16 the whole stick, while sda1 is
  // not mounted. The canonical path is used because the temporary folder may itself lie behind a
  // symbolic link.
  write(QStringLiteral("/proc/self/mountinfo"),
        "21 1 259:1 / / rw,relatime - ext4 /dev/nvme0n1p1 rw\n"
        "30 21 8:2 / " + QFile::encodeName(QFileInfo(root()).canonicalFilePath()) + "/mnt/data rw - ext4 /dev/sda2 rw\n"
        "31 21 8:16 / " + QFile::encodeName(QFileInfo(root()).canonicalFilePath()) + "/media/stick rw - vfat /dev/sdb rw\n");

  // Display: one connected connector with modes and an EDID of 53 x 30 cm, week 12 of 2018,
  // announcing 1920x1080 at 60 Hz (detailed) and 75 Hz, 1280x720 at 60 Hz (standard timings),
  // 800x600 and 1024x768 at 60 Hz (established timings).
  QByteArray edid(128, '\0');
  edid.replace(0, 8, QByteArray("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8));
  // The year counts from 1990, so 28 is 2018. Bytes 18 and 19 are the EDID version, 1.4.
  edid[16] = 12; edid[17] = 28; edid[18] = 1; edid[19] = 4; edid[21] = 53; edid[22] = 30;
  edid[35] = 0x01; edid[36] = 0x08;
  // The eight standard timings take two bytes each, and 01 01 marks an unused one. The two real
  // ones are set afterwards.
  for (int i = 38; i < 54; ++i) edid[i] = 0x01;
  // The width is (byte + 31) * 8: 0xD1 is 209, giving 1920. In 0xCF the top two bits mean 16:9,
  // hence 1080 lines, and the lower six add 15 to 60 Hz. 0x81 and 0xC0 give 1280x720 at 60 Hz in
  // the same way.
  edid[38] = char(0xD1); edid[39] = char(0xCF); edid[40] = char(0x81); edid[41] = char(0xC0);
  const char dtd[] = "\x02\x3A\x80\x18\x71\x38\x2D\x40";  // 148.5 MHz, 1920+280 x 1080+45
  // Copies eight bytes and not the literal's closing zero. 148,500,000 / (2200 * 1125) gives the
  // 60 Hz.
  for (int i = 0; i < 8; ++i) edid[54 + i] = dtd[i];
  write(QStringLiteral("/sys/class/drm/card0-HDMI-A-1/status"), "connected\n");
  // Resolutions repeat because the kernel prints a line for each mode without its refresh rate.
  write(QStringLiteral("/sys/class/drm/card0-HDMI-A-1/modes"), "1920x1080\n1920x1080\n1280x720\n1024x768\n800x600\n1280x720\n");
  write(QStringLiteral("/sys/class/drm/card0-HDMI-A-1/edid"), edid);
  write(QStringLiteral("/sys/class/drm/card0-DP-1/status"), "disconnected\n");

  // The release is also the folder name below /lib/modules, so both must change together.
  write(QStringLiteral("/proc/sys/kernel/osrelease"), "6.1.0-test-amd64\n");
  // out_of_tree has no line in modules.dep, and r8152 is listed there with a compressed file name.
  write(QStringLiteral("/proc/modules"), "nvme 57344 2 - Live 0x0\nr8152 126976 0 - Live 0x0\nout_of_tree 1 0 - Live 0x0\n");
  write(QStringLiteral("/lib/modules/6.1.0-test-amd64/modules.dep"),
        "kernel/drivers/nvme/host/nvme.ko: kernel/drivers/nvme/host/nvme-core.ko\n"
        "kernel/drivers/net/usb/r8152.ko.xz: kernel/drivers/net/mii.ko\n");

  // The last two bytes are the major and minor version, 3.2.
  write(QStringLiteral("/sys/firmware/dmi/tables/smbios_entry_point"), QByteArray("_SM3_\x00\x18\x03\x02", 9));
  write(QStringLiteral("/sys/firmware/dmi/tables/DMI"), desktopSmbios());
}

void FixtureHost::buildVirtualMachine() const {
  QByteArray cpuinfo;
  // Four threads on two cores, but without core id lines, so the cores can only come from the
  // counts. The cache size stands here too, as this host has no cache folders.
  for (int i = 0; i < 4; ++i)
    cpuinfo += "processor\t: " + QByteArray::number(i) +
               "\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 1\nmodel name\t: AMD EPYC 7B13\n"
               "stepping\t: 0\ncpu MHz\t\t: 2449.998\ncache size\t: 512 KB\nphysical id\t: 0\nsiblings\t: 4\ncpu cores\t: 2\n"
               "flags\t\t: fpu sse sse2 hypervisor lm svm\n\n";
  write(QStringLiteral("/proc/cpuinfo"), cpuinfo);
  write(QStringLiteral("/proc/meminfo"), "MemTotal:        8141888 kB\nMemAvailable:    7000000 kB\n");
  write(QStringLiteral("/proc/uptime"), "360.25 100.00\n");
  const auto pci = [this](const QString& slot, const char* cls, const char* vendor, const char* device) {
    const QString dir = QStringLiteral("/sys/devices/pci0000:00/") + slot;
    write(dir + QStringLiteral("/class"), cls);
    write(dir + QStringLiteral("/vendor"), vendor);
    write(dir + QStringLiteral("/device"), device);
    link(QStringLiteral("/sys/bus/pci/devices/") + slot, QStringLiteral("../../../devices/pci0000:00/") + slot);
  };
  pci(QStringLiteral("0000:00:02.0"), "0x010000\n", "0x1af4\n", "0x1001\n");
  pci(QStringLiteral("0000:00:03.0"), "0x020000\n", "0x1af4\n", "0x1000\n");
  // The interface hangs below virtio2, so its device link ends there and the PCI device is one
  // level further up.
  const QString netDir = QStringLiteral("/sys/devices/pci0000:00/0000:00:03.0/virtio2/net/eth0");
  write(netDir + QStringLiteral("/address"), "52:54:00:12:34:56\n");
  write(netDir + QStringLiteral("/ifindex"), "2\n");
  write(netDir + QStringLiteral("/operstate"), "up\n");
  link(netDir + QStringLiteral("/device"), QStringLiteral("../../../virtio2"));
  link(QStringLiteral("/sys/class/net/eth0"), QStringLiteral("../../devices/pci0000:00/0000:00:03.0/virtio2/net/eth0"));
  setAddresses({{QStringLiteral("eth0"), {QStringLiteral("10.0.2.15"), QStringLiteral("fec0::5054:ff:fe12:3456")}}});
  const QString vda = QStringLiteral("/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda");
  write(vda + QStringLiteral("/dev"), "254:0\n");
  // 104857600 units of 512 bytes are 50 GiB. This disk has no device link and no block size file.
  write(vda + QStringLiteral("/size"), "104857600\n");
  write(vda + QStringLiteral("/queue/rotational"), "1\n");
  write(vda + QStringLiteral("/removable"), "0\n");
  write(vda + QStringLiteral("/vda1/partition"), "1\n");
  write(vda + QStringLiteral("/vda1/dev"), "254:1\n");
  link(QStringLiteral("/sys/block/vda"), QStringLiteral("../devices/pci0000:00/0000:00:02.0/virtio1/block/vda"));
  write(QStringLiteral("/proc/self/mountinfo"), "21 1 254:1 / / rw,relatime - ext4 /dev/vda1 rw\n");
}

} // namespace sysinfotest
