/*
 * Checks the system information model against hosts whose every file is made up by the test. The
 * core is a table that pairs a getter with the text expected on a desktop and on a virtual
 * machine; one test builds both hosts, fills the model and runs down that table. The other tests
 * put in their own registry text, SMBIOS devices or WMI classes for cases the two hosts do not
 * have. The disk tables and registered WMI classes outlive a model, so tests that use them reset
 * them before and after.
 */
#include "FixtureHost.h"
#include "foundation/quib_apptools2.h"
#include "platform/host/Wmi.h"
#include "foundation/nogui_SSD_Detect.h"
#include "sysinfo/nogui_SystemInformation.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>
#include <functional>

namespace {

using Getter = std::function<QString(TSystemInformation&)>;
QString n(qint64 v) { return QString::number(v); }

// Numbers, lists and whole trees are turned into one text, so a single comparison serves them all.
// The expected texts are read as UTF-8, which the no-break space in the virtual machine's
// processor name needs.
struct Field {
  const char* name;
  Getter get;
  const char* desktop;
  const char* vm;
};

// Every field the fixture hosts decide, with what each host must give.
const std::vector<Field>& fields() {
  // Built on the first call and kept. Most getters read what fillAll() has stored, but the USB,
  // driver and disk getters do their own search when they are called.
  static const std::vector<Field> list = {
      {"Memory.ullTotalPhys", [](auto& s) -> QString { return n(qint64(s.Memory.ullTotalPhys)); }, "16705990656", "8337293312"},
      {"Memory.dwLength", [](auto& s) -> QString { return n(s.Memory.dwLength); }, "64", "64"},
      {"CPU_Name", [](auto& s) -> QString { return s.CPU_Name; }, "Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz", "AMD EPYC 7B13 @ 2450\u00A0MHz"},
      {"CPU_Socket", [](auto& s) -> QString { return s.CPU_Socket; }, "1200 LGA", ""},
      {"CPU_Manufacturer", [](auto& s) -> QString { return s.CPU_Manufacturer; }, "Intel(R) Corporation", "AuthenticAMD"},
      {"CPU_CurrentVoltage", [](auto& s) -> QString { return s.CPU_CurrentVoltage; }, "1 Volt", ""},
      {"CPU_ModellString", [](auto& s) -> QString { return s.CPU_ModellString; }, "Family 6 Model 5(Extended 165) Stepping 3",
       "Family 25 Model 1 Stepping 0"},
      {"CPU_PhysicalCPUCount", [](auto& s) -> QString { return n(s.CPU_PhysicalCPUCount); }, "1", "1"},
      {"CPU_Cores_Physical", [](auto& s) -> QString { return n(s.CPU_Cores_Physical); }, "6", "2"},
      {"CPU_Cores_Logical", [](auto& s) -> QString { return n(s.CPU_Cores_Logical); }, "12", "4"},
      {"CPU_L2Cache", [](auto& s) -> QString { return n(s.CPU_L2Cache); }, "256", "0"},
      {"CPU_L3Cache", [](auto& s) -> QString { return n(s.CPU_L3Cache); }, "12288", "0"},
      {"CPU_CacheSize", [](auto& s) -> QString { return n(s.CPU_CacheSize); }, "0", "512"},
      {"CPU_L2CacheDESC", [](auto& s) -> QString { return s.CPU_L2CacheDESC; },
       "256 KB, 4-way set associative, 64 byte line size (*6 Cores)", ""},
      {"CPU_L3CacheDESC", [](auto& s) -> QString { return s.CPU_L3CacheDESC; },
       "12288 KB, 16-way set associative, 64 byte line size", ""},
      {"CPU_Features", [](auto& s) -> QString { return s.CPU_Features.join(u','); },
       "FPU,VME,DE,PSE,TSC,SSE,SSE2,HTT,SSE3,SSSE3,SSE4.1,SSE4.2,AVX,NX,LM", "FPU,SSE,SSE2,HYPERVISOR,LM,SVM"},
      {"Hardware_RAM", [](auto& s) -> QString {
         // Reads as filled slots, all slots, speed, type and form: 1/2/2666/DDR4/DIMM is one
         // module in a board with two slots.
         const auto& r = s.Hardware_RAM;
         return n(r.Count) + u'/' + n(r.CountMAX) + u'/' + n(r.Speed) + u'/' + r.MemoryType_String + u'/' + r.FormFactor_String;
       }, "1/2/2666/DDR4/DIMM", "0/0/0//"},
      {"Mainboard", [](auto& s) -> QString { return s.Mainboard_Manufacturer + u'|' + s.Mainboard_Modell + u'|' + s.Mainboard_SN; },
       "Micro-Star International Co., Ltd.|B460M PRO-VDH (MS-7C56)|07C5611_K91E123456", "||"},
      {"BIOS", [](auto& s) -> QString { return s.BIOS_Manufacturer + u'|' + s.BIOS_Version + u'|' + s.BIOS_Date; },
       "American Megatrends Inc.|2.10|20210415000000.000000+000", "||"},
      {"Slots", [](auto& s) -> QString {
         // The list starts with a blank entry, seen as ":0-", ahead of the table's three slots, so
         // the first real slot has index 1. A host without a table gives no entries at all, not
         // even the blank one.
         QStringList out;
         for (const auto& x : s.Mainboard_Slots) out << x.Typ + u':' + n(x.BitWidth) + (x.in_Use ? u"+" : u"-");
         return out.join(u',');
       }, ":0-,J6B2:8+,PCI1:32-,PCI2:128+", ""},
      {"OnBoardDevices", [](auto& s) -> QString {
         // After the blank entry come the single device of the older SMBIOS list and the two of
         // the extended list, joined into one.
         QStringList out;
         for (const auto& x : s.Mainboard_OnBoardDevices) out << x.Name + u':' + x.Typ + (x.in_Use ? u"+" : u"-");
         return out.join(u',');
       }, ":-,Onboard IGD:Video+,Onboard SATA:SATA Controller+,Onboard Thing:Unknown-", ""},
      {"Connectors", [](auto& s) -> QString {
         // Here too the first entry is blank, followed by the table's four connectors.
         QStringList out;
         for (const auto& x : s.Mainboard_Connectors) out << x.Name + u':' + x.ConnectorType;
         return out.join(u',');
       }, ":,JUSB1:USB,JKBMS1:Keyboard Port,COM1:8251 Compatible,JSATA1:None", ""},
      {"VideoCard_Names", [](auto& s) -> QString { return s.VideoCard_Names.join(u'|'); },
       "NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]", ""},
      {"VideoCard_FirstRunning", [](auto& s) -> QString { return s.VideoCard_FirstRunning; },
       "NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]", ""},
      {"Network_Adapters", [](auto& s) -> QString { return s.Network_Adapters.join(u'|'); },
       "Physical Adapter: Intel Corporation Ethernet Connection (7) I219-V|Physical Adapter: Realtek Semiconductor Corp. "
       "RTL8153 Gigabit Ethernet Adapter|docker0",
       "Physical Adapter: 1af4:1000"},
      {"Network_MAC_Addresses", [](auto& s) -> QString { return s.Network_MAC_Addresses.join(u'|'); },
       "2C:F0:5D:01:02:03|00:E0:4C:68:00:01|02:42:AC:11:00:01", "52:54:00:12:34:56"},
      {"Network_IP_Addresses", [](auto& s) -> QString { return s.Network_IP_Addresses.join(u'|'); },
       "192.168.1.10|10.0.0.5|172.17.0.1", "10.0.2.15"},
      {"Network_Domain", [](auto& s) -> QString { return s.Network_Domain; }, "WORKGROUP", "WORKGROUP"},
      {"Monitor_PhysicalSize", [](auto& s) -> QString { return s.Monitor_PhysicalSize; }, "53 * 30 cm = 24 inch", ""},
      {"Monitor_Manufactured", [](auto& s) -> QString { return n(s.Monitor_ManufacturerYear) + u'/' + n(s.Monitor_ManufacturerWeek); },
       "2018/12", "0/0"},
      {"Monitor_AvailableResolutions", [](auto& s) -> QString { return s.Monitor_AvailableResolutions.join(u'|'); },
       "800*600 32Bit , 60 Hz|1024*768 32Bit , 60 Hz|1280*720 32Bit , 60 Hz|1920*1080 32Bit , 60 Hz|"
       "1920*1080 32Bit , 75 Hz",
       ""},
      {"USB", [](auto& s) -> QString {
         TNodeTree<TTreeData_USB> tree;
         // Items in braces are evaluated from left to right, so Update_USB() has run before the
         // total power is read. The desktop's 650 is 100 + 350 + 200 mA from its three devices.
         QStringList out{n(s.Update_USB(tree)), n(s.USB_TotalMaxPower)};
         for (const auto& node : tree) {
           out << node.Data.Text;
           // Details follow their device. The keyboard has no serial number, and its list then
           // simply lacks that line.
           for (const auto& c : node.Children) out << c.Data.Text;
         }
         return out.join(u'|');
       },
       "3|650|USB Keyboard|Manufacturer: Unknown/not defined by vendor|Class: Human interface|Power consumption: 100 mA|"
       "USB-Specification: 1.1|USB 10/100/1000 LAN|Manufacturer: Realtek|Class: Vendor Specific|"
       "Power consumption: 350 mA|USB-Specification: 3.0|Serialnumber: 000001|Cruzer Blade|Manufacturer: SanDisk|"
       "Class: Storage|Power consumption: 200 mA|USB-Specification: 2.0|Serialnumber: 4C530001220528117093",
       "0|0"},
      {"Drivers", [](auto& s) -> QString {
         // Modules are listed by their path on Z:, the letter for the host's root, and a
         // compressed .ko.xz counts as well as a plain .ko.
         QStringList list;
         s.Search_Installed_Drivers(list);
         return list.join(u'|');
       },
       "Z:\\lib\\modules\\6.1.0-test-amd64\\kernel\\drivers\\nvme\\host\\nvme.ko|"
       "Z:\\lib\\modules\\6.1.0-test-amd64\\kernel\\drivers\\net\\usb\\r8152.ko.xz",
       ""},
      {"IDE", [](auto& s) -> QString {
         TNodeTree<TTreeData_IDE> tree;
         s.Update_IDE(tree);
         QStringList out;
         for (const auto& node : tree) {
           const auto& d = node.Data;
           // A fact the disk does not give leaves nothing between its slashes: the USB stick has
           // no serial and no media type. On the virtual machine the unknown bus is the word
           // Unknown, while serial, firmware and media stay empty.
           QString line = d.Display + u'/' + d.Vendor + u'/' + d.SerialNumber + u'/' + d.FirmwareRevision + u'/' +
                          d.MediaTypeText + u'/' + d.BusTypeText + u'/' + n(d.Index) + u'/' + n(d.DiskNode);
           // Each drive letter is added as [letter>disk number], so [C:>0][Z:>0] are two letters
           // on disk 0.
           for (const auto& c : node.Children) line += u'[' + c.Data.Caption + u'>' + n(c.Data.DiskNode) + u']';
           out << line;
         }
         return out.join(u'|');
       },
       "Samsung SSD 970 EVO Plus 1TB/Samsung/S4EWNX0R123456/2B2QEXM7/SSD/NVMe/0/0[C:>0][Z:>0]|"
       "Samsung SSD 860 EVO 500GB/Samsung/S3Z1NB0K123456A/4B6Q/SSD/SATA/1/1[D:>1]|"
       "SanDisk Cruzer Blade USB Device/SanDisk//1.00//USB/2/2[E:>2]",
       "1af4:1001/1af4:1001////Unknown/0/0[C:>0][Z:>0]"},
  };
  return list;
}

// Fills what the plain getters read. USB devices, drivers and disks are left to their own getters.
void fillAll(TSystemInformation& s) {
  s.Update_Memory();
  s.Update_OS();
  s.Update_Hardware_RAM();
  s.Update_Network();
  s.Update_VideoCard_List();
  s.Update_Monitor();
  s.Update_Mainboard();
  s.Update_CPU(false);
}

} // namespace

TEST(SystemInformation, FixtureHostsGiveTheirFields) {
  // Host, machine and model are made anew for each of the two hosts, so no field can keep a value
  // from the desktop when the virtual machine has none.
  for (const bool desktop : {true, false}) {
    sysinfotest::FixtureHost host;
    if (desktop) host.buildDesktop();
    else host.buildVirtualMachine();
    testkit::TestMachine machine;
    if (desktop) {
      // The desktop's D: and E: must be linked before the disk getter runs, or disks 1 and 2 would
      // have no letters.
      QFile::link(host.root() + QStringLiteral("/mnt/data"), machine.prefix() + QStringLiteral("/dosdevices/d:"));
      QFile::link(host.root() + QStringLiteral("/media/stick"), machine.prefix() + QStringLiteral("/dosdevices/e:"));
    }
    quib_apptools2::Detect();
    // The disk tables do not belong to the model, so the desktop's disks could otherwise turn up
    // in the second round.
    nogui_SSD_Detect::ResetTables();
    TSystemInformation s;
    fillAll(s);
    // A mismatch does not stop the loop, so one run names every wrong field together with its
    // host.
    for (const Field& f : fields())
      EXPECT_EQ(f.get(s), QString::fromUtf8(desktop ? f.desktop : f.vm)) << (desktop ? "desktop: " : "vm: ") << f.name;
  }
  nogui_SSD_Detect::ResetTables();
}

TEST(SystemInformation, CreateReadsNothing) {
  sysinfotest::FixtureHost host;  // an empty host: nothing to read anyway
  TSystemInformation s;
  // The processor count starts at 1, not 0, before anything has been read.
  EXPECT_EQ(s.CPU_PhysicalCPUCount, 1u);
  EXPECT_TRUE(s.CPU_Name.isEmpty());
  EXPECT_EQ(s.Memory.ullTotalPhys, 0u);
  EXPECT_TRUE(s.VideoCard_Names.isEmpty());
}

TEST(SystemInformation, OsFactsAndTheBootTimePastA32BitTickCount) {
  sysinfotest::FixtureHost host;
  // A 32-bit count of milliseconds wraps after about 49.7 days. These 60 days are 5184000000 ms,
  // which would wrap to 889032704 ms, or about 10.3 days, and give a boot time far too late.
  host.write(QStringLiteral("/proc/uptime"), "5184000.00 1.00\n");  // 60 days
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral(
      "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1\n\"CurrentType\"=\"Multiprocessor Free\"\n"
      "\"InstallDate\"=dword:4be5c080\n\"RegisteredOwner\"=\"Owner\"\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\System] 1\n\"EnableLUA\"=dword:00000000\n");
  testkit::TestMachine machine(o);
  quib_apptools2::Detect();
  TSystemInformation s;
  s.Update_OS();
  // 284 is the size of OSVERSIONINFOEXW: five 4-byte numbers, 128 wide characters and 8 more
  // bytes.
  EXPECT_EQ(s.OS.dwOSVersionInfoSize, 284u);
  // The part in brackets comes from the CurrentType value above.
  EXPECT_EQ(s.OS_FullWindowsVersionText, u"Windows 10 Pro (Multiprocessor Free)");
  EXPECT_EQ(s.OS_RegisteredOwner, u"Owner");
  EXPECT_FALSE(s.OS_UAC_Active);
  EXPECT_TRUE(s.OS_Virtualization_Active);
  // InstallDate counts seconds since 1970: 0x4be5c080 is 1273348224, which is this moment in UTC.
  EXPECT_EQ(s.OS_InstalledTime.toUTC(), QDateTime(QDate(2010, 5, 8), QTime(19, 50, 24), Qt::UTC));
  const qint64 secondsAgo = s.OS_BootTime.secsTo(QDateTime::currentDateTime());
  // Time passes between the model's reading and this one, so five seconds either way are allowed.
  EXPECT_NEAR(double(secondsAgo), 5184000.0, 5.0);
}

TEST(SystemInformation, MemoryFallsBackToWmiAndKeepsTheSlotCount) {
  sysinfotest::FixtureHost host;
  sysinfotest::SmbiosBuilder b;
  // Lays out the body of an SMBIOS memory device from offset 4 on, since the header is not part of
  // it. Field order and widths must match the standard, because a byte too many would move
  // everything after it. The one string used is number 1, the slot's name.
  const auto device = [](int sizeMb, int form, int type, int configured) {
    QByteArray m;
    m += sysinfotest::le16(0x1000); m += sysinfotest::le16(0xFFFE); m += sysinfotest::le16(64); m += sysinfotest::le16(64);
    m += sysinfotest::le16(sizeMb); m += char(form); m += char(0); m += char(1); m += char(0); m += char(type);
    // Type detail and speed. With the speed at 0, the 3200 expected below can come only from the
    // configured speed at the end of the body.
    m += sysinfotest::le16(0); m += sysinfotest::le16(0);  // speed 0
    m += QByteArray(5, '\0'); m += sysinfotest::le32(0); m += sysinfotest::le16(configured);
    return m;
  };
  // SMBIOS numbers start at 1 and the name lists at 0, so 0x1A is entry 25, DDR4. Numbers 0x10 and
  // 0x23 fall on the last entries of the 16 and 35 names and are expected to read as empty text.
  const struct { int form; int type; const char* formText; const char* typeText; } cases[] = {
      {0x09, 0x1A, "DIMM", "DDR4"}, {0x0D, 0x22, "SODIMM", "DDR5"}, {0x02, 0x18, "", "DDR3"}, {0x10, 0x23, "", ""}};
  for (const auto& c : cases) {
    sysinfotest::SmbiosBuilder t;
    t.add(17, device(4096, c.form, c.type, 3200), {QStringLiteral("A")});
    // A size of 0 is an empty slot. It counts towards CountMAX but not towards Count, so these
    // three devices give 3 and 1.
    t.add(17, device(0, c.form, c.type, 0), {QStringLiteral("B")});
    t.add(17, device(0, c.form, c.type, 0), {QStringLiteral("C")});
    // Each case overwrites the table of the one before, and a new model reads it.
    host.write(QStringLiteral("/sys/firmware/dmi/tables/DMI"), t.end().table);
    TSystemInformation s;
    s.Update_Hardware_RAM();
    EXPECT_EQ(s.Hardware_RAM.CountMAX, 3u);
    EXPECT_EQ(s.Hardware_RAM.Count, 1u);
    EXPECT_EQ(s.Hardware_RAM.Speed, 3200u);
    EXPECT_EQ(s.Hardware_RAM.FormFactor_String, QLatin1String(c.formText)) << c.form;
    EXPECT_EQ(s.Hardware_RAM.MemoryType_String, QLatin1String(c.typeText)) << c.type;
  }
}

TEST(SystemInformation, NameTables) {
  // Names are found by position, so an entry added or lost would shift those after it. The sizes
  // and some entries near the end are checked for that reason.
  EXPECT_EQ(TSystemInformation::MemoryTypes.size(), 35);
  EXPECT_EQ(TSystemInformation::MemoryTypes.at(0x1A - 1), u"DDR4");
  EXPECT_EQ(TSystemInformation::MemoryFormFactors.size(), 16);
  EXPECT_EQ(TSystemInformation::MemoryFormFactors.at(8), u"DIMM");
  EXPECT_EQ(TSystemInformation::MemoryFormFactors.at(12), u"SODIMM");
  EXPECT_EQ(TSystemInformation::PortConnectorTypes.size(), 34);
  EXPECT_EQ(TSystemInformation::PortConnectorTypes.at(33), u"8251 FIFO Compatible");
  EXPECT_EQ(TSystemInformation::DiskBusTypes.size(), 18);
  // Bus types are looked up by their own number, with no shift by one. Number 14 has a place but
  // no name, which keeps 17 at NVMe.
  EXPECT_EQ(TSystemInformation::DiskBusTypes.at(14), u"");
  EXPECT_EQ(TSystemInformation::DiskBusTypes.at(17), u"NVMe");
}

TEST(SystemInformation, SocketCorrectionsAndClockSuffix) {
  // For these Intel names the model decides, not what the board reports: an i5-10400 becomes 1200
  // LGA even when the table says LGA1151. The AMD socket passes through unchanged.
  const struct { const char* socket; const char* name; const char* expected; } sockets[] = {
      {"U3E1", "Intel Core i7-8700", "1151 LGA"},
      {"u3e1", "Intel Core i7-8700", "1151 LGA"},
      {"LGA1151", "Intel(R) Core(TM) i5-10400 CPU", "1200 LGA"},
      {"Socket 0", "intel core i9-11900k", "1200 LGA"},
      {"AM4", "AMD Ryzen 5 3600", "AM4"}};
  for (const auto& c : sockets)
    EXPECT_EQ(TSystemInformation::CPU_CorrectedSocket(QLatin1String(c.socket), QLatin1String(c.name)),
              QLatin1String(c.expected)) << c.name;
  // The clock is added only when the name does not already show one. A clock of 0 means unknown
  // and adds nothing.
  const struct { const char* name; quint32 mhz; const char* expected; } clocks[] = {
      {"Intel Core i5 @ 2.90GHz", 2900, "Intel Core i5 @ 2.90GHz"},
      {"AMD Athlon 3.2 GHZ", 3200, "AMD Athlon 3.2 GHZ @ 3200\u00A0MHz"},  // case-sensitive "Ghz"; the unit never wraps alone
      {"Pentium 4 2.4Ghz", 2400, "Pentium 4 2.4Ghz"},
      {"AMD EPYC", 0, "AMD EPYC"}};
  for (const auto& c : clocks)
    EXPECT_EQ(TSystemInformation::CPU_NameWithClock(QLatin1String(c.name), c.mhz), QString::fromUtf8(c.expected));
}

TEST(SystemInformation, SerialDecodingAndBusTexts) {
  EXPECT_EQ(TSystemInformation::DecodeSerial(QStringLiteral("3132333435")), u"3132333435");  // 10 digits kept
  // Longer hex text is read two digits at a time: 53 33 34 31 gives S341. In the next line the
  // pair zz is not hex and becomes a space, while the pairs after it still decode.
  EXPECT_EQ(TSystemInformation::DecodeSerial(QStringLiteral("533334314E5842304B313233")), u"S341NXB0K123");
  EXPECT_EQ(TSystemInformation::DecodeSerial(QStringLiteral("53zz34314E5842304B313233")), u"S 41NXB0K123");

  // Bus types -1 and 14 read as empty texts in the disk tree.
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  nogui_SSD_Detect::ResetTables();
  using platform::Wmi::Table;
  // Neither disk has a usable serial of its own: one is NULL, the other contains "_". Both must
  // therefore be looked up in the media table.
  const Table disks{{QStringLiteral("Index"), QStringLiteral("Caption"), QStringLiteral("DeviceID"),
                     QStringLiteral("SerialNumber")},
                    {QStringLiteral("0"), QStringLiteral("WDC WD10EZEX"), QStringLiteral("\\\\.\\PHYSICALDRIVE0"),
                     QStringLiteral("NULL")},
                    {QStringLiteral("1"), QStringLiteral("HGST HTS721010A9E630"), QStringLiteral("\\\\.\\PHYSICALDRIVE1"),
                     QStringLiteral("AB_CD")}};
  // The first Tag differs from the DeviceID in case and must still match. Its serial is padded
  // outside, and its hex starts with four encoded spaces.
  const Table media{{QStringLiteral("Tag"), QStringLiteral("SerialNumber")},
                    {QStringLiteral("\\\\.\\physicaldrive0"), QStringLiteral("  202020205758313233343536  ")},
                    {QStringLiteral("\\\\.\\PHYSICALDRIVE1"), QStringLiteral("Z1D12345")}};
  const QString p = QStringLiteral("\\\\PC\\root\\cimv2:");
  const Table parts{{QStringLiteral("Antecedent"), QStringLiteral("Dependent")},
                    {p + QStringLiteral("Win32_DiskPartition.DeviceID=\"Disk #0, Partition #0\""),
                     p + QStringLiteral("Win32_LogicalDisk.DeviceID=\"C:\"")},
                    {p + QStringLiteral("Win32_DiskPartition.DeviceID=\"Disk #1, Partition #0\""),
                     p + QStringLiteral("Win32_LogicalDisk.DeviceID=\"D:\"")}};
  const Table physical{{QStringLiteral("DeviceId"), QStringLiteral("MediaType"), QStringLiteral("BusType")},
                       {QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("-1")},
                       {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("14")}};
  using platform::Wmi::registerClass;
  // The four classes now answer with these tables, whatever the host has. This has to happen
  // before Update_IDE() asks for them.
  registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_DiskDrive"), [disks] { return disks; });
  registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_PhysicalMedia"), [media] { return media; });
  registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_LogicalDiskToPartition"), [parts] { return parts; });
  registerClass(platform::Wmi::Storage, QStringLiteral("MSFT_PhysicalDisk"), [physical] { return physical; });
  TSystemInformation s;
  TNodeTree<TTreeData_IDE> tree;
  s.Update_IDE(tree);
  // Put back before the checks, because a failing ASSERT leaves the test at once and would let the
  // made-up disks reach later tests.
  platform::Wmi::registerStorageClasses();
  nogui_SSD_Detect::ResetTables();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].Data.Vendor, u"Western Digital");
  // The outer spaces are trimmed before decoding, but the four that come out of 20202020 are kept.
  EXPECT_EQ(tree[0].Data.SerialNumber, u"    WX123456");
  EXPECT_EQ(tree[0].Data.MediaTypeText, u"HDD");
  EXPECT_EQ(tree[0].Data.BusTypeText, u"");
  // The maker is worked out from the caption's first word: HGST gives Hitachi, as WDC gives
  // Western Digital above.
  EXPECT_EQ(tree[1].Data.Vendor, u"Hitachi");
  EXPECT_EQ(tree[1].Data.SerialNumber, u"Z1D12345");  // "_" in the disk's own serial: asked the media
  EXPECT_EQ(tree[1].Data.BusTypeText, u"");
}

TEST(SystemInformation, UnreadableHostReadsAsUnknown) {
  sysinfotest::FixtureHost host;  // nothing at all
  testkit::TestMachine machine;
  TSystemInformation s;
  s.Update_Memory();
  s.Update_CPU(true);
  s.Update_Hardware_RAM();
  s.Update_Mainboard();
  s.Update_VideoCard_List();
  EXPECT_EQ(s.Memory.ullTotalPhys, 0u);
  // The structure's length is filled in even though no memory figures were found.
  EXPECT_EQ(s.Memory.dwLength, 64u);
  EXPECT_TRUE(s.CPU_Name.isEmpty());
  // With no processor data to read, the count stays at its starting value of 1.
  EXPECT_EQ(s.CPU_PhysicalCPUCount, 1u);
  EXPECT_EQ(s.Hardware_RAM.CountMAX, 0u);
  EXPECT_TRUE(s.Mainboard_Slots.empty());
  EXPECT_TRUE(s.VideoCard_Names.isEmpty());
  TNodeTree<TTreeData_USB> usb;
  EXPECT_EQ(s.Update_USB(usb), 0);
  EXPECT_TRUE(usb.empty());
}

TEST(SystemInformation, DriveSerialText) {
  testkit::TestMachine machine;
  // The drive's serial is read from this file in its root: eight hex digits, shown in upper case
  // in two groups of four. A letter without a drive reads as zeros.
  machine.writeFile(QStringLiteral("C:\\.windows-serial"), "1a2b3c4d\n");
  EXPECT_EQ(Drive_GetSerialText(QStringLiteral("C:\\")), u"1A2B - 3C4D");
  EXPECT_EQ(Drive_GetSerialText(QStringLiteral("Q:\\")), u"0000 - 0000");
}
