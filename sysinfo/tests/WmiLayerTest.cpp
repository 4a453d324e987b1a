/*
 * Sends WQL text to Wmi::query and compares the tables that come back with what a made-up host
 * holds. A table is a list of rows: row 0 has the column names, each later row is one instance,
 * and a query that has no answer gives a table without even the names. The tests first set up a
 * FixtureHost, then, where registry or drive letters matter, a TestMachine, and query last. The
 * final test reads the host's processor through the registry instead and checks that those keys
 * stay out of the saved hive.
 */
#include "FixtureHost.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"
#include "platform/host/HostRoot.h"
#include "platform/host/Wmi.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace platform;

namespace {
// Most queries here go to CIMV2; the disk queries on MSFT_PhysicalDisk have to name the Storage
// namespace.
Wmi::Table q(const QString& wql, const QString& ns = Wmi::CIMV2) { return Wmi::query(ns, wql); }
}

TEST(WmiLayer, QueryFormsAndUnknowns) {
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::TestMachine machine;
  const auto all = q(QStringLiteral("SELECT * FROM Win32_ComputerSystem"));
  // Two rows are the names and one computer.
  ASSERT_EQ(all.size(), 2);
  EXPECT_GE(Wmi::column(all, QStringLiteral("Domain")), 0);
  // Keywords, properties and the class match in any case and with extra spaces. The names row
  // answers in the order asked, but in the class's own spelling.
  const auto two = q(QStringLiteral("select domain,  NAME from win32_computersystem"));
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two.first(), (QStringList{QStringLiteral("Domain"), QStringLiteral("Name")}));
  EXPECT_EQ(two.at(1).at(0), u"WORKGROUP");  // no domain in Tcpip\Parameters
  // An unknown class, a class asked in the wrong namespace, a statement other than SELECT and a
  // WHERE clause must each give an empty table. The desktop host does have disks, so it is the
  // query that is refused, not the data that is lacking.
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_NoSuchClass")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_DiskDrive"), QStringLiteral("root\\wmi")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("DELETE FROM Win32_DiskDrive")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_DiskDrive WHERE Index=0")).isEmpty());
}

TEST(WmiLayer, DomainFromTheMachine) {
  sysinfotest::FixtureHost host;
  testkit::TestMachineOptions o;
  // The C++ escapes leave two backslashes in the text, as Wine's registry files write them in key
  // names. A domain found here takes the place of the WORKGROUP default.
  o.systemReg = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\Tcpip\\\\Parameters] 1\n\"Domain\"=\"corp.example\"\n");
  testkit::TestMachine machine(o);
  EXPECT_EQ(Wmi::value(q(QStringLiteral("SELECT Domain FROM Win32_ComputerSystem")), 1, QStringLiteral("Domain")),
            u"corp.example");
}

TEST(WmiLayer, DesktopDisksLettersAndMedia) {
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::TestMachine machine;
  // Drive letters are symbolic links in the prefix's dosdevices folder. They have to be there
  // before the queries that pair letters with partitions.
  QFile::link(host.root() + QStringLiteral("/mnt/data"), machine.prefix() + QStringLiteral("/dosdevices/d:"));
  QFile::link(host.root() + QStringLiteral("/media/stick"), machine.prefix() + QStringLiteral("/dosdevices/e:"));

  const auto disks = q(QStringLiteral("SELECT Index, Caption, Size, FirmwareRevision, SerialNumber FROM Win32_DiskDrive"));
  ASSERT_EQ(disks.size(), 4);  // loop and zram are no disks
  // Sorted by name: nvme0n1, sda, sdb.
  const struct { const char* caption; const char* firmware; const char* serial; qint64 size; } expected[] = {
      {"Samsung SSD 970 EVO Plus 1TB", "2B2QEXM7", "S4EWNX0R123456", 2000409264LL * 512},
      {"Samsung SSD 860 EVO 500GB", "4B6Q", "S3Z1NB0K123456A", 976773168LL * 512},
      {"SanDisk Cruzer Blade USB Device", "1.00", "NULL", 30031872LL * 512}};
  // Row i + 1 holds disk i because of the names row. Columns follow the SELECT list, so Size is
  // column 2, and its expected value is sectors times 512: 976773168 sectors are 500107862016
  // bytes. A missing serial reads as the text NULL.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(disks.at(i + 1).at(0), QString::number(i));
    EXPECT_EQ(disks.at(i + 1).at(1), QLatin1String(expected[i].caption));
    EXPECT_EQ(disks.at(i + 1).at(2), QString::number(expected[i].size));
    EXPECT_EQ(disks.at(i + 1).at(3), QLatin1String(expected[i].firmware));
    EXPECT_EQ(disks.at(i + 1).at(4), QLatin1String(expected[i].serial));
  }
  const auto physical = q(QStringLiteral("SELECT DeviceId, MediaType, BusType, PhysicalLocation FROM MSFT_PhysicalDisk"),
                          Wmi::Storage);
  ASSERT_EQ(physical.size(), 4);
  // Media type 4 is an SSD, and bus 17 is NVMe, 11 SATA and 7 USB. The location is a PCI address
  // for the NVMe disk, but adapter, port, target and LUN for the SATA one.
  EXPECT_EQ(physical.at(1), (QStringList{QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("17"),
                                         QStringLiteral("Integrated : Bus 2 : Device 0 : Function 0")}));
  EXPECT_EQ(physical.at(2), (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("11"),
                                         QStringLiteral("Integrated : Adapter 0 : Port 0 : Target 0 : LUN 0")}));
  // A rotating USB stick is unspecified media.
  EXPECT_EQ(physical.at(3).mid(0, 3), (QStringList{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("7")}));

  const auto parts = q(QStringLiteral("SELECT * FROM Win32_LogicalDiskToPartition"));
  QStringList pairs;
  // Both cells are object paths such as Win32_LogicalDisk.DeviceID="C:". Section 1 between quotes
  // is the bare name, so a row shrinks to "Disk #0, Partition #0=C:". Row 0 is skipped.
  for (qsizetype r = 1; r < parts.size(); ++r)
    pairs << parts.at(r).at(0).section(u'"', 1, 1) + u'=' + parts.at(r).at(1).section(u'"', 1, 1);
  // Rows come in the order of the letters. C: and Z: both lie on the first partition of disk 0, so
  // one partition may appear twice.
  EXPECT_EQ(pairs, (QStringList{QStringLiteral("Disk #0, Partition #0=C:"), QStringLiteral("Disk #1, Partition #1=D:"),
                                QStringLiteral("Disk #2, Partition #0=E:"), QStringLiteral("Disk #0, Partition #0=Z:")}));
}

TEST(WmiLayer, DevicesAndNamesWithAndWithoutPciIds) {
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::TestMachine machine;
  const auto video = q(QStringLiteral("SELECT Caption, Availability, AdapterRAM, DriverVersion FROM Win32_VideoController"));
  ASSERT_EQ(video.size(), 2);
  // The memory size is not known for this card and reads as NULL, not as 0.
  EXPECT_EQ(video.at(1), (QStringList{QStringLiteral("NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]"),
                                      QStringLiteral("3"), QStringLiteral("NULL"), QStringLiteral("1.3.1")}));
  const auto nics = q(QStringLiteral("SELECT Description, MACAddress, PhysicalAdapter FROM Win32_NetworkAdapter"));
  ASSERT_EQ(nics.size(), 4);  // lo left out
  EXPECT_EQ(nics.at(1), (QStringList{QStringLiteral("Intel Corporation Ethernet Connection (7) I219-V"),
                                     QStringLiteral("2C:F0:5D:01:02:03"), QStringLiteral("True")}));
  EXPECT_EQ(nics.at(2), (QStringList{QStringLiteral("Realtek Semiconductor Corp. RTL8153 Gigabit Ethernet Adapter"),
                                     QStringLiteral("00:E0:4C:68:00:01"), QStringLiteral("True")}));
  // A bridge made by software keeps its interface name and is not a physical adapter.
  EXPECT_EQ(nics.at(3), (QStringList{QStringLiteral("docker0"), QStringLiteral("02:42:AC:11:00:01"), QStringLiteral("False")}));
  const auto config = q(QStringLiteral("SELECT IPAddress FROM Win32_NetworkAdapterConfiguration"));
  // Several addresses share one cell, joined by "|".
  EXPECT_EQ(config.at(1).at(0), u"192.168.1.10|fe80::2ef0:5dff:fe01:203");

  // The file goes away after names were already looked up, so the next query has to notice that.
  // Without it a device is named by its vendor and device numbers in hex.
  host.remove(QStringLiteral("/usr/share/hwdata/pci.ids"));
  const auto unnamed = q(QStringLiteral("SELECT Caption FROM Win32_VideoController"));
  EXPECT_EQ(unnamed.at(1).at(0), u"10de:1c03");
}

TEST(WmiLayer, VirtualMachineAnswersOnlyWhatItHas) {
  sysinfotest::FixtureHost host;
  host.buildVirtualMachine();
  testkit::TestMachine machine;
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_VideoController")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_BaseBoard")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_BIOS")).isEmpty());
  EXPECT_TRUE(q(QStringLiteral("SELECT * FROM Win32_PhysicalMemory")).isEmpty());
  const auto disk = q(QStringLiteral("SELECT MediaType, BusType FROM MSFT_PhysicalDisk"), Wmi::Storage);
  ASSERT_EQ(disk.size(), 2);
  // The virtual disk tells neither its media nor its bus, so both are 0.
  EXPECT_EQ(disk.at(1), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
  const auto nic = q(QStringLiteral("SELECT Description FROM Win32_NetworkAdapter"));
  EXPECT_EQ(nic.at(1).at(0), u"1af4:1000");  // no pci.ids on this host
}

TEST(WmiLayer, BiosFromDmiFolderWhenTheTableIsUnreadable) {
  sysinfotest::FixtureHost host;
  // This host has just three text files and no SMBIOS table. Their line ends must not reach the
  // answer, and the date still turns into the CIM form.
  host.write(QStringLiteral("/sys/class/dmi/id/bios_vendor"), "SeaBIOS\n");
  host.write(QStringLiteral("/sys/class/dmi/id/bios_version"), "1.16.2\n");
  host.write(QStringLiteral("/sys/class/dmi/id/bios_date"), "04/01/2014\n");
  const auto bios = q(QStringLiteral("SELECT Manufacturer, SMBIOSBIOSVersion, ReleaseDate FROM Win32_BIOS"));
  ASSERT_EQ(bios.size(), 2);
  EXPECT_EQ(bios.at(1), (QStringList{QStringLiteral("SeaBIOS"), QStringLiteral("1.16.2"),
                                     QStringLiteral("20140401000000.000000+000")}));
}

TEST(HardwareDescription, VolatileKeysFromTheHostAreNeverSaved) {
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::TestMachine machine;
  const QString cpu0 = QStringLiteral("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
  win::HKEY key = 0;
  ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, cpu0, 0, win::KEY_READ, &key), win::ERROR_SUCCESS);
  win::DWORD type = 0;
  QByteArray data;
  ASSERT_EQ(win::RegQueryValue(key, QStringLiteral("ProcessorNameString"), &type, &data), win::ERROR_SUCCESS);
  // The value is UTF-16 with a closing zero. Half the byte count less one leaves that zero out.
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2 - 1),
            u"Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz");
  ASSERT_EQ(win::RegQueryValue(key, QStringLiteral("~MHz"), &type, &data), win::ERROR_SUCCESS);
  EXPECT_EQ(type, win::REG_DWORD);
  win::RegCloseKey(key);
  // The fixture's processor has 12 logical ones, numbered from 0, so 11 is the last key.
  EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\11"),
                               0, win::KEY_READ, &key), win::ERROR_SUCCESS);
  win::RegCloseKey(key);
  // A change elsewhere makes the hive save; the volatile keys stay out of the file.
  win::HKEY soft = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Probe"), 0,
                                 win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &soft, nullptr), win::ERROR_SUCCESS);
  win::RegCloseKey(soft);
  ASSERT_TRUE(machine.machine()->flush());
  const QByteArray text = machine.hiveText(QStringLiteral("system.reg"));
  // Finding the probe shows that the hive really was written, without which the next check would
  // prove nothing.
  EXPECT_TRUE(text.contains("Probe"));
  EXPECT_FALSE(text.toLower().contains("[hardware"));
}
