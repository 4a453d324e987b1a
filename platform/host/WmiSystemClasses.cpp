// The WMI classes of root\CIMV2 about Windows, the board, the processor, memory, video and
// network: answered from the machine's registry and the host.
#include "platform/host/CpuInfo.h"
#include "platform/host/HostDevices.h"
#include "platform/host/IpRoutes.h"
#include "platform/host/HostRoot.h"
#include "platform/host/HwIds.h"
#include "platform/host/Smbios.h"
#include "platform/host/Wmi.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"

#include <QDateTime>
#include <QTimeZone>

namespace platform::Wmi {
namespace {

// Answers the classes about system, firmware, memory, video and network, each from a table built
// afresh per query. Values come from the machine's registry, the SMBIOS tables and the host's
// device lists, with sysfs text as a stand-by where the SMBIOS data is empty. Small helpers turn
// them into WMI text, and a null string marks a value that is not known. Row values follow the
// order of the property list in front of them, so both must change together. Providers keep no
// state between queries.
const QString kNull;  // a null QString: TableBuilder writes "NULL"

// Reads one string value below HKEY_LOCAL_MACHINE, from the 64-bit view. A missing key, a missing
// value and a value of another type all give an empty string, so callers cannot tell these apart.
QString machineString(const QString& key, const QString& name) {
  win::HKEY h = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &h) != win::ERROR_SUCCESS)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  QString text;
  // The type check keeps numbers and binary data from being read as UTF-16. Variables in a
  // REG_EXPAND_SZ value are returned unexpanded.
  if (win::RegQueryValue(h, name, &type, &data) == win::ERROR_SUCCESS &&
      (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
    // The data is raw bytes, two per character, and usually includes the terminator: 8 bytes
    // holding "Pro" and a NUL become 4 characters, then 3 after the cut at the first NUL.
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
  }
  // Reached whether or not the value was read, so an opened key is closed on every path.
  win::RegCloseKey(h);
  return text.trimmed();
}

QString num(qint64 v) { return QString::number(v); }

// Converts to UTC first, which is what makes the fixed "+000" offset true. Fractions of a second
// are dropped and written as zeros.
QString cimTime(const QDateTime& t) {
  const QDateTime utc = t.toUTC();
  return utc.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".000000+000");
}

QString domainName() {
  const QString d = machineString(QStringLiteral("System\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
                                  QStringLiteral("Domain"));
  // A machine without a domain value counts as a member of WORKGROUP, so the result is never
  // empty.
  return d.isEmpty() ? QStringLiteral("WORKGROUP") : d;
}

Table operatingSystem() {
  const QString cv = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
  const QString product = machineString(cv, QStringLiteral("ProductName"));
  const auto version = OsInfo::version();
  HostDevices::MemoryStatus mem;
  // The return value is not looked at; a total of 0 below is what marks the memory as unknown.
  HostDevices::memoryStatus(&mem);
  TableBuilder t({QStringLiteral("Caption"), QStringLiteral("Name"), QStringLiteral("Version"),
                  QStringLiteral("BuildNumber"), QStringLiteral("CSName"), QStringLiteral("RegisteredUser"),
                  QStringLiteral("Organization"), QStringLiteral("SerialNumber"), QStringLiteral("LastBootUpTime"),
                  QStringLiteral("TotalVisibleMemorySize"), QStringLiteral("FreePhysicalMemory")});
  // "Windows 10 Pro" becomes "Microsoft Windows 10 Pro", and a name that already starts with
  // Microsoft is kept. Without a product name the caption stays null instead of a bare "Microsoft
  // ".
  const QString caption = product.isEmpty() ? QString()
                          : product.startsWith(u"Microsoft") ? product
                                                             : QStringLiteral("Microsoft ") + product;
  const quint64 ticks = HostDevices::tickCount64();
  // Boot time is now minus the uptime, worked out again for each query, so two answers may differ
  // by a second. The memory sizes here are in kilobytes: 8589934592 bytes are reported as 8388608.
  t.add({caption, caption, QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.build),
         num(version.build), OsInfo::computerName(), machineString(cv, QStringLiteral("RegisteredOwner")),
         machineString(cv, QStringLiteral("RegisteredOrganization")), machineString(cv, QStringLiteral("ProductId")),
         ticks ? cimTime(QDateTime::currentDateTimeUtc().addMSecs(-qint64(ticks))) : kNull,
         mem.ullTotalPhys ? num(qint64(mem.ullTotalPhys / 1024)) : kNull,
         mem.ullTotalPhys ? num(qint64(mem.ullAvailPhys / 1024)) : kNull});
  return t.table();
}

// Reads just the sources that the wanted properties need. The row still has every column, and one
// whose source was skipped shows "NULL".
Table computerSystem(const QStringList& wanted) {
  // An empty list means all properties. Names compare without case because query text may spell
  // them in any case. A new column with a costly source must be named in one of the calls below,
  // or a query for it alone finds no value.
  const auto wants = [&](std::initializer_list<const char*> names) {
    if (wanted.isEmpty()) return true;
    for (const char* n : names)
      if (wanted.contains(QLatin1String(n), Qt::CaseInsensitive)) return true;
    return false;
  };
  // Name and domain come from the machine; the firmware, processor and memory only when asked.
  Smbios::System sys;
  if (wants({"Manufacturer", "Model"})) {
    const auto smbios = Smbios::host();
    sys = smbios->system();
    // With no SMBIOS data, the kernel's own copies of the two names are used instead.
    if (smbios->isEmpty()) {
      sys.manufacturer = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
      sys.product = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/product_name"));
    }
  }
  // Stays at its defaults when no processor count is wanted; 0 packages then turns into null
  // below.
  CpuInfo::Processor cpu;
  if (wants({"NumberOfProcessors", "NumberOfLogicalProcessors"})) cpu = CpuInfo::host();
  HostDevices::MemoryStatus mem;
  if (wants({"TotalPhysicalMemory"})) HostDevices::memoryStatus(&mem);
  const QString domain = domainName();
  TableBuilder t({QStringLiteral("Name"), QStringLiteral("Domain"), QStringLiteral("Workgroup"),
                  QStringLiteral("Manufacturer"), QStringLiteral("Model"), QStringLiteral("NumberOfProcessors"),
                  QStringLiteral("NumberOfLogicalProcessors"), QStringLiteral("TotalPhysicalMemory"),
                  QStringLiteral("UserName")});
  // Domain and Workgroup carry the same text. The logical processor count is a total over all
  // packages, 2 packages of 16 giving 32, and TotalPhysicalMemory is in bytes, unlike the
  // kilobytes of Win32_OperatingSystem.
  t.add({OsInfo::computerName(), domain, domain, sys.manufacturer.isEmpty() ? kNull : sys.manufacturer,
         sys.product.isEmpty() ? kNull : sys.product, cpu.packages ? num(cpu.packages) : kNull,
         cpu.packages ? num(qint64(cpu.packages) * cpu.logicalPerPackage) : kNull,
         mem.ullTotalPhys ? num(qint64(mem.ullTotalPhys)) : kNull,
         OsInfo::computerName() + u'\\' + OsInfo::userName()});
  return t.table();
}

Table processor() {
  const auto cpu = CpuInfo::host();
  // Gives up only when both are missing; a name without a package count still gets a row.
  if (cpu.name.isEmpty() && cpu.packages == 0) return {};
  const auto smbios = Smbios::host()->processors();
  TableBuilder t({QStringLiteral("DeviceID"), QStringLiteral("Name"), QStringLiteral("Manufacturer"),
                  QStringLiteral("Description"), QStringLiteral("NumberOfCores"),
                  QStringLiteral("NumberOfLogicalProcessors"), QStringLiteral("MaxClockSpeed"),
                  QStringLiteral("CurrentClockSpeed"), QStringLiteral("SocketDesignation"),
                  QStringLiteral("L2CacheSize"), QStringLiteral("L3CacheSize")});
  // One row per package, and at least one when the count is 0.
  for (int i = 0; i < qMax(1, cpu.packages); ++i) {
    // Sockets are matched to packages by position in the SMBIOS list. A package beyond its end
    // gets no socket name.
    const QString socket = i < smbios.size() ? smbios.at(i).socket : QString();
    // Both clock columns come from the same figure, so CurrentClockSpeed does not follow the load.
    // Core and thread counts are per package, not for the whole host.
    t.add({QStringLiteral("CPU%1").arg(i), cpu.name, cpu.vendor, cpu.identifier, num(cpu.coresPerPackage),
           num(cpu.logicalPerPackage), cpu.mhz ? num(cpu.mhz) : kNull, cpu.mhz ? num(cpu.mhz) : kNull,
           socket.isEmpty() ? kNull : socket, cpu.l2.sizeKB ? num(cpu.l2.sizeKB) : kNull,
           cpu.l3.sizeKB ? num(cpu.l3.sizeKB) : kNull});
  }
  return t.table();
}

// Turns text that is empty but not null into null, so the cell reads "NULL" rather than being
// blank.
QString orNull(const QString& s) { return s.isEmpty() ? kNull : s; }

Table baseBoard() {
  const auto smbios = Smbios::host();
  Smbios::Board b = smbios->board();
  // The sysfs files replace the board fields only when there is no SMBIOS data at all. A single
  // field left blank by the firmware is not filled in from there.
  if (smbios->isEmpty()) {
    b.manufacturer = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/board_vendor"));
    b.product = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/board_name"));
    b.version = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/board_version"));
    b.serial = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/board_serial"));
  }
  // A serial or version alone does not make a board; without maker and product the class has no
  // instance.
  if (b.manufacturer.isEmpty() && b.product.isEmpty()) return {};
  TableBuilder t({QStringLiteral("Manufacturer"), QStringLiteral("Product"), QStringLiteral("SerialNumber"),
                  QStringLiteral("Version")});
  t.add({orNull(b.manufacturer), orNull(b.product), orNull(b.serial), orNull(b.version)});
  return t.table();
}

Table bios() {
  const auto smbios = Smbios::host();
  Smbios::Bios b = smbios->bios();
  if (smbios->isEmpty()) {
    b.vendor = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/bios_vendor"));
    b.version = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/bios_version"));
    b.releaseDate = HostRoot::readText(QStringLiteral("/sys/class/dmi/id/bios_date"));
  }
  // Checked after the sysfs values are in, so either source can supply the instance. A release
  // date alone is not enough.
  if (b.vendor.isEmpty() && b.version.isEmpty()) return {};
  TableBuilder t({QStringLiteral("Manufacturer"), QStringLiteral("SMBIOSBIOSVersion"), QStringLiteral("Version"),
                  QStringLiteral("ReleaseDate"), QStringLiteral("SMBIOSMajorVersion"),
                  QStringLiteral("SMBIOSMinorVersion")});
  // The one firmware version fills both version columns. The minor number is tested by the major
  // one, because 0 is a valid minor: version 3.0 must give "3" and "0", not "3" and "NULL".
  t.add({orNull(b.vendor), orNull(b.version), orNull(b.version), orNull(Smbios::cimDate(b.releaseDate)),
         smbios->versionMajor() ? num(smbios->versionMajor()) : kNull,
         smbios->versionMajor() ? num(smbios->versionMinor()) : kNull});
  return t.table();
}

Table systemSlot() {
  const auto slots = Smbios::host()->slots();
  if (slots.isEmpty()) return {};
  TableBuilder t({QStringLiteral("SlotDesignation"), QStringLiteral("MaxDataWidth"), QStringLiteral("CurrentUsage")});
  for (const auto& s : slots) {
    // The table's widths 8..128 bit (3..7) are WMI's 0..4; lane counts have no WMI value.
    const QString width = s.dataWidth >= 3 && s.dataWidth <= 7 ? num(s.dataWidth - 3) : kNull;
    // A width code of 5 is reported as 2, while 8 and above give "NULL". The usage code is passed
    // on as it stands.
    t.add({s.designation, width, num(s.currentUsage)});
  }
  return t.table();
}

Table onBoardDevice() {
  const auto devices = Smbios::host()->onBoardDevices();
  if (devices.isEmpty()) return {};
  TableBuilder t({QStringLiteral("Description"), QStringLiteral("Enabled"), QStringLiteral("DeviceType")});
  // The device type keeps its SMBIOS number; no mapping is applied, unlike port types and form
  // factors.
  for (const auto& d : devices) t.add({d.description, boolText(d.enabled), num(d.type)});
  return t.table();
}

// The table's port types 0..1Fh are WMI's; its 8251 types (A0h, A1h) are WMI's 32 and 33;
// newer types have no WMI value below 34.
int wmiPortType(int smbios) {
  if (smbios <= 0x1F) return smbios;
  if (smbios == 0xA0) return 32;
  if (smbios == 0xA1) return 33;
  // Moves other types clear of WMI's own range instead of letting them pass for a different port:
  // 22h becomes 290.
  return 0x100 + smbios;
}

Table portConnector() {
  const auto ports = Smbios::host()->portConnectors();
  if (ports.isEmpty()) return {};
  TableBuilder t({QStringLiteral("InternalReferenceDesignator"), QStringLiteral("ExternalReferenceDesignator"),
                  QStringLiteral("PortType"), QStringLiteral("ConnectorType")});
  // ConnectorType is an array with the internal connector first, so internal 0 and external 11
  // read "0|11". Only the port type is renumbered.
  for (const auto& p : ports)
    t.add({p.internalReference, p.externalReference, num(wmiPortType(p.portType)),
           joinArray({num(p.internalType), num(p.externalType)})});
  return t.table();
}

// The table's memory form factors in WMI's numbering.
int wmiFormFactor(int smbios) {
  // The two numberings differ without a fixed offset (9 becomes 8, but 3 becomes 7), so each value
  // is listed. Anything not listed answers 0.
  switch (smbios) {
    case 1: return 1;    // Other
    case 3: return 7;    // SIMM
    case 4: return 2;    // SIP
    case 6: return 3;    // DIP
    case 7: return 4;    // ZIP
    case 8: return 6;    // Proprietary card
    case 9: return 8;    // DIMM
    case 10: return 9;   // TSOP
    case 12: return 11;  // RIMM
    case 13: return 12;  // SODIMM
    case 14: return 13;  // SRIMM
    default: return 0;
  }
}

Table physicalMemory() {
  const auto devices = Smbios::host()->memoryDevices();
  TableBuilder t({QStringLiteral("Capacity"), QStringLiteral("Speed"), QStringLiteral("ConfiguredClockSpeed"),
                  QStringLiteral("SMBIOSMemoryType"), QStringLiteral("FormFactor"), QStringLiteral("DeviceLocator"),
                  QStringLiteral("BankLabel"), QStringLiteral("Manufacturer"), QStringLiteral("SerialNumber"),
                  QStringLiteral("PartNumber")});
  // Tells a table with modules from one with empty slots only; the latter must come out as no
  // table, not as a bare header.
  bool any = false;
  for (const auto& m : devices) {
    if (m.sizeMB <= 0) continue;  // an empty slot is no module
    any = true;
    // Capacity goes from megabytes to bytes: 1024 becomes 1073741824. A speed of 0 means not known
    // and is shown as null.
    t.add({num(m.sizeMB * 1024 * 1024), m.speed ? num(m.speed) : kNull,
           m.configuredSpeed ? num(m.configuredSpeed) : kNull, num(m.memoryType), num(wmiFormFactor(m.formFactor)),
           m.locator, m.bankLocator, orNull(m.manufacturer), orNull(m.serial), orNull(m.partNumber)});
  }
  return any ? t.table() : Table{};
}

// Four upper-case digits with leading zeros, as PCI ids are written in device paths: 8Ah becomes
// "008A".
QString hex4(quint16 v) { return QString::number(v, 16).toUpper().rightJustified(4, u'0'); }

Table videoController() {
  TableBuilder t({QStringLiteral("Caption"), QStringLiteral("Name"), QStringLiteral("Description"),
                  QStringLiteral("AdapterCompatibility"), QStringLiteral("VideoProcessor"),
                  QStringLiteral("AdapterRAM"), QStringLiteral("Availability"), QStringLiteral("DriverVersion"),
                  QStringLiteral("PNPDeviceID"), QStringLiteral("CurrentRefreshRate"),
                  QStringLiteral("MinRefreshRate"), QStringLiteral("MaxRefreshRate")});
  bool any = false;
  for (const auto& d : HostDevices::pciDevices()) {
    // The top byte of the 24-bit class code is the base class, and 03h is display. 030000h and
    // 030200h both pass; a USB controller with 0C0330h does not.
    if ((d.classCode >> 16) != 0x03) continue;
    any = true;
    const QString dir = QStringLiteral("/sys/bus/pci/devices/") + d.slot + u'/';
    // Only DRM drivers that say how much memory the card has are believed.
    const qint64 vram = HostRoot::readNumber(dir + QStringLiteral("mem_info_vram_total"), -1);
    // The version file exists only for modules that declare a version; otherwise the column
    // becomes null.
    const QString version = d.driver.isEmpty() ? QString()
                            : HostRoot::readText(QStringLiteral("/sys/module/") + d.driver + QStringLiteral("/version"));
    // AdapterRAM is a 32-bit property, so sizes from 2 GB up to just below 4 GB are written as the
    // negative number with the same bits: 3221225472 becomes -1073741824. From 4 GB on the full
    // size is given. Availability depends on whether a driver is bound, and the refresh rates are
    // left null.
    t.add({d.name, d.name, d.name, orNull(HwIds::pciVendor(d.vendor)), d.name,
           vram >= 0 ? num(vram >= 0x80000000LL && vram < 0x100000000LL ? vram - 0x100000000LL : vram) : kNull,
           d.driver.isEmpty() ? QStringLiteral("8") : QStringLiteral("3"), orNull(version),
           QStringLiteral("PCI\\VEN_") + hex4(d.vendor) + QStringLiteral("&DEV_") + hex4(d.device) + u'\\' +
               QString(d.slot).toUpper(),
           kNull, kNull, kNull});
  }
  return any ? t.table() : Table{};
}

Table networkAdapter() {
  TableBuilder t({QStringLiteral("Index"), QStringLiteral("DeviceID"), QStringLiteral("Caption"),
                  QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("MACAddress"),
                  QStringLiteral("PhysicalAdapter"), QStringLiteral("NetConnectionID"), QStringLiteral("NetEnabled"),
                  QStringLiteral("AdapterType")});
  const auto list = HostDevices::netInterfaces();
  if (list.isEmpty()) return {};
  for (const auto& n : list) {
    // Interfaces without a device name, as virtual ones may be, go by their interface name.
    const QString desc = n.deviceName.isEmpty() ? n.name : n.deviceName;
    // The index is padded to eight digits, so index 2 gives "[00000002] " and the description. The
    // description is added after arg(), so a percent sign in it stays as it is. An adapter without
    // a MAC address gets no adapter type.
    t.add({num(n.ifIndex), num(n.ifIndex), QStringLiteral("[%1] ").arg(n.ifIndex, 8, 10, QChar(u'0')) + desc, desc,
           desc, orNull(n.mac), boolText(n.physical), n.name, boolText(n.up),
           n.mac.isEmpty() ? kNull : QStringLiteral("Ethernet 802.3")});
  }
  return t.table();
}

Table networkAdapterConfiguration() {
  TableBuilder t({QStringLiteral("Index"), QStringLiteral("Description"), QStringLiteral("MACAddress"),
                  QStringLiteral("IPAddress"), QStringLiteral("IPEnabled"), QStringLiteral("InterfaceIndex")});
  const auto list = HostDevices::netInterfaces();
  if (list.isEmpty()) return {};
  // Index is the same interface index as in Win32_NetworkAdapter, so rows of the two classes can
  // be joined on it. An interface without addresses keeps its row, with "NULL" for the array and
  // IPEnabled "False".
  for (const auto& n : list)
    t.add({num(n.ifIndex), n.deviceName.isEmpty() ? n.name : n.deviceName, orNull(n.mac), joinArray(n.addresses),
           boolText(!n.addresses.isEmpty()), num(n.ifIndex)});
  return t.table();
}

// The host's main IPv4 table; InterfaceIndex is the host's interface index.
Table ip4RouteTable() {
  TableBuilder t({QStringLiteral("Destination"), QStringLiteral("Mask"), QStringLiteral("NextHop"),
                  QStringLiteral("InterfaceIndex"), QStringLiteral("Metric1")});
  const auto routes = IpRoutes::ReadIp4Routes();
  if (routes.isEmpty()) return {};
  // InterfaceIndex matches the property of that name in Win32_NetworkAdapterConfiguration, which
  // is how a route is traced to its adapter.
  for (const auto& r : routes)
    t.add({r.Destination, r.Mask, r.NextHop, num(r.InterfaceIndex), num(r.Metric1)});
  return t.table();
}

} // namespace

// Binds class names to the providers above; nothing is read from the host until a class is
// queried.
void registerSystemClasses() {
  registerClass(CIMV2, QStringLiteral("Win32_OperatingSystem"), operatingSystem);
  // Registered as selective so that a query for just the name or domain does not touch firmware,
  // processor or memory. The other classes here are built in full each time.
  registerSelectiveClass(CIMV2, QStringLiteral("Win32_ComputerSystem"), computerSystem);
  registerClass(CIMV2, QStringLiteral("Win32_Processor"), processor);
  registerClass(CIMV2, QStringLiteral("Win32_BaseBoard"), baseBoard);
  registerClass(CIMV2, QStringLiteral("Win32_BIOS"), bios);
  registerClass(CIMV2, QStringLiteral("Win32_SystemSlot"), systemSlot);
  registerClass(CIMV2, QStringLiteral("Win32_OnBoardDevice"), onBoardDevice);
  registerClass(CIMV2, QStringLiteral("Win32_PortConnector"), portConnector);
  registerClass(CIMV2, QStringLiteral("Win32_PhysicalMemory"), physicalMemory);
  registerClass(CIMV2, QStringLiteral("Win32_VideoController"), videoController);
  registerClass(CIMV2, QStringLiteral("Win32_NetworkAdapter"), networkAdapter);
  registerClass(CIMV2, QStringLiteral("Win32_NetworkAdapterConfiguration"), networkAdapterConfiguration);
  registerClass(CIMV2, QStringLiteral("Win32_IP4RouteTable"), ip4RouteTable);
}

} // namespace platform::Wmi
