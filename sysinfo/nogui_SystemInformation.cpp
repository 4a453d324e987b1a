/*
 * Collects facts about the machine and its Windows into the fields of TSystemInformation, or into
 * trees and lists the caller passes. Each Update_ method covers one group and can run alone; the
 * constructor reads nothing, so a group's fields mean something only after its own call. Sources
 * are WMI, SMBIOS, the registry and the host's device lists, and several groups use one as the
 * fallback for another. In WMI tables the instances start at row 1. The source of the current
 * display mode is shared by all objects and must be set before Update_Monitor.
 */
#include "sysinfo/nogui_SystemInformation.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ShownText.h"
#include "foundation/quib_files.h"
#include "platform/OsInfo.h"
#include "platform/Volumes.h"
#include "platform/host/CpuInfo.h"
#include "platform/host/HostDevices.h"
#include "platform/host/Smbios.h"
#include "platform/host/Wmi.h"
#include "foundation/nogui_SSD_Detect.h"

#include <QDebug>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using platform::Wmi::Table;

namespace {

const QString kCurrentVersion = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// Guards g_modeSource, which SetCurrentModeSource writes and Update_Monitor copies, possibly on
// different threads.
QMutex g_modeLock;
TSystemInformation::TCurrentModeSource g_modeSource;

// Any exception becomes an empty table. Callers need no error path of their own: a loop that
// starts at row 1 simply does not run.
Table wmi(const QString& wql) {
  try {
    return platform::Wmi::query(platform::Wmi::CIMV2, wql);
  } catch (...) {
    return {};
  }
}

// A value that is there: neither missing nor "NULL".
bool present(const QString& v) { return !v.isEmpty() && v != platform::Wmi::Null; }

// The single value of "SELECT p FROM c": only when exactly one instance answers.
QString singleValue(const QString& property, const QString& className) {
  const Table t = wmi(QStringLiteral("SELECT ") + property + QStringLiteral(" FROM ") + className);
  // Row 0 is no instance, so a size of 2 means exactly one answer.
  if (t.size() != 2) return {};
  const QString v = platform::Wmi::value(t, 1, property);
  return present(v) ? v : QString();
}

// The fallback stands in for anything that is not a whole int: an empty text, "NULL", or a number
// too large.
int toInt(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

// First item of a "|" array, trimmed.
QString firstItem(const QString& value) {
  QString v = value.trimmed();
  const qsizetype bar = v.indexOf(u'|');
  if (bar >= 0) v.truncate(bar);
  return v.trimmed();
}

QString regText(const QString& name) {
  return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, kCurrentVersion, name).trimmed();
}

} // namespace

// The position is the SMBIOS memory type minus 1: type 26 is found at 25, "DDR4". The reserved
// entries hold places, and removing one would shift every name behind it.
const QStringList TSystemInformation::MemoryTypes = {
    QStringLiteral("Other"), QStringLiteral("Unknown"), QStringLiteral("DRAM"), QStringLiteral("EDRAM"),
    QStringLiteral("VRAM"), QStringLiteral("SRAM"), QStringLiteral("RAM"), QStringLiteral("ROM"),
    QStringLiteral("FLASH"), QStringLiteral("EEPROM"), QStringLiteral("FEPROM"), QStringLiteral("EPROM"),
    QStringLiteral("CDRAM"), QStringLiteral("3DRAM"), QStringLiteral("SDRAM"), QStringLiteral("SGRAM"),
    QStringLiteral("RDRAM"), QStringLiteral("DDR"), QStringLiteral("DDR2"), QStringLiteral("DDR 2FB-DIMM"),
    QStringLiteral("Reserved15h"), QStringLiteral("Reserved16h"), QStringLiteral("Reserved17h"),
    QStringLiteral("DDR3"), QStringLiteral("FBD2"), QStringLiteral("DDR4"), QStringLiteral("LPDDR"),
    QStringLiteral("LPDDR2"), QStringLiteral("LPDDR3"), QStringLiteral("LPDDR4"),
    QStringLiteral("Logical non-volatile device"), QStringLiteral("HBM (High Bandwidth Memory)"),
    QStringLiteral("HBM2 (High Bandwidth Memory Generation 2)"), QStringLiteral("DDR5"), QStringLiteral("LPDDR5")};

// For SMBIOS codes the position is the code minus 1, so 9 finds "DIMM" at 8. Update_Hardware_RAM
// uses the WMI number directly as the position.
const QStringList TSystemInformation::MemoryFormFactors = {
    QStringLiteral("Other"), QStringLiteral("Unknown"), QStringLiteral("SIMM"), QStringLiteral("SIP"),
    QStringLiteral("Chip"), QStringLiteral("DIP"), QStringLiteral("ZIP"), QStringLiteral("PropCard"),
    QStringLiteral("DIMM"), QStringLiteral("TSOP"), QStringLiteral("RowChip"), QStringLiteral("RIMM"),
    QStringLiteral("SODIMM"), QStringLiteral("SRIMM"), QStringLiteral("FB-DIMM"), QStringLiteral("Die")};

// The position is the device type minus 1. Update_Mainboard accepts types 1 to 10, which is
// exactly the length of this list; both must change together.
const QStringList TSystemInformation::OnBoardDeviceTypesEx = {
    QStringLiteral("Other"), QStringLiteral("Unknown"), QStringLiteral("Video"), QStringLiteral("SCSI Controller"),
    QStringLiteral("Ethernet"), QStringLiteral("TokenRing"), QStringLiteral("Sound"), QStringLiteral("PATA Controller"),
    QStringLiteral("SATA Controller"), QStringLiteral("SAS Controller")};

// Here the position is the port type itself, starting at 0: type 16 is "USB". Update_Mainboard
// relies on 33 being the last entry.
const QStringList TSystemInformation::PortConnectorTypes = {
    QStringLiteral("None"), QStringLiteral("Parallel Port XT/AT Compatible"), QStringLiteral("Parallel Port PS/2"),
    QStringLiteral("Parallel Port ECP"), QStringLiteral("Parallel Port EPP"), QStringLiteral("Parallel Port ECP/EPP"),
    QStringLiteral("Serial Port XT/AT Compatible"), QStringLiteral("Serial Port 16450 Compatible"),
    QStringLiteral("Serial Port 16550 Compatible"), QStringLiteral("Serial Port 16550A Compatible"),
    QStringLiteral("SCSI Port"), QStringLiteral("MIDI Port"), QStringLiteral("Joy Stick Port"),
    QStringLiteral("Keyboard Port"), QStringLiteral("Mouse Port"), QStringLiteral("SSA SCSI"), QStringLiteral("USB"),
    QStringLiteral("FireWire (IEEE P1394)"), QStringLiteral("PCMCIA Type I"), QStringLiteral("PCMCIA Type II"),
    QStringLiteral("PCMCIA Type III"), QStringLiteral("CardBus-2"), QStringLiteral("Access Bus Port"),
    QStringLiteral("SCSI II"), QStringLiteral("SCSI Wide"), QStringLiteral("PC-98"), QStringLiteral("PC-98-Hireso"),
    QStringLiteral("PC-H98"), QStringLiteral("Video Port"), QStringLiteral("Audio Port"), QStringLiteral("Modem Port"),
    QStringLiteral("Network Port"), QStringLiteral("8251 Compatible"), QStringLiteral("8251 FIFO Compatible")};

// The position is the bus number itself: 11 is "SATA" and 17 "NVMe". The empty entry at 14 keeps
// the later ones in place, and Update_IDE uses 17 as its upper limit.
const QStringList TSystemInformation::DiskBusTypes = {
    QStringLiteral("Unknown"), QStringLiteral("SCSI"), QStringLiteral("ATAPI"), QStringLiteral("ATA"),
    QStringLiteral("1394"), QStringLiteral("SSA"), QStringLiteral("Fibre Channel"), QStringLiteral("USB"),
    QStringLiteral("RAID"), QStringLiteral("iSCSI"), QStringLiteral("SAS"), QStringLiteral("SATA"),
    QStringLiteral("SD"), QStringLiteral("MMC"), QString(), QStringLiteral("File Backed Virtual"),
    QStringLiteral("Storage Spaces"), QStringLiteral("NVMe")};

TSystemInformation::TSystemInformation() {
  // Reads nothing: every group is read by its own Update_.
  CPU_PhysicalCPUCount = 1;
}

TSystemInformation::~TSystemInformation() = default;

// Replaces the source for all objects. An empty function is allowed: Update_Monitor then works
// with a default mode.
void TSystemInformation::SetCurrentModeSource(TCurrentModeSource source) {
  QMutexLocker lock(&g_modeLock);
  g_modeSource = std::move(source);
}

void TSystemInformation::Update_Memory() {
  Memory = MEMORYSTATUSEX{};
  // 64 is the size of the Windows structure: two 32-bit fields and seven 64-bit ones. It is set
  // before the reading, so when that fails the length is there and the other fields hold the
  // values of a fresh structure.
  Memory.dwLength = 64;
  platform::HostDevices::MemoryStatus s;
  if (!platform::HostDevices::memoryStatus(&s)) return;
  Memory.dwMemoryLoad = s.dwMemoryLoad;
  Memory.ullTotalPhys = s.ullTotalPhys;
  Memory.ullAvailPhys = s.ullAvailPhys;
  Memory.ullTotalPageFile = s.ullTotalPageFile;
  Memory.ullAvailPageFile = s.ullAvailPageFile;
  Memory.ullTotalVirtual = s.ullTotalVirtual;
  Memory.ullAvailVirtual = s.ullAvailVirtual;
  Memory.ullAvailExtendedVirtual = s.ullAvailExtendedVirtual;
}

void TSystemInformation::Update_OS() {
  const auto v = platform::OsInfo::version();
  OS = OSVERSIONINFOEXW{};
  // The size Windows gives this structure: 20 bytes for five 32-bit numbers, 256 for the service
  // pack text and 8 for the fields behind it. The literal does not depend on how the text is
  // stored here.
  OS.dwOSVersionInfoSize = 284;
  OS.dwMajorVersion = v.major;
  OS.dwMinorVersion = v.minor;
  OS.dwBuildNumber = v.build;
  // 2 is the platform number of the whole NT family.
  OS.dwPlatformId = 2;
  OS.szCSDVersion = regText(QStringLiteral("CSDVersion"));
  OS.wProductType = 1;

  OS_FullWindowsVersionText.clear();
  // On Windows 11 the registry's ProductName still says "Windows 10", so the name comes from
  // elsewhere.
  if (quib_apptools2::IsWin11) {
    OS_FullWindowsVersionText = quib_apptools2::WindowsDisplayName;
  } else {
    const QString name = regText(QStringLiteral("ProductName"));
    const QString type = regText(QStringLiteral("CurrentType"));
    if (!name.isEmpty()) {
      OS_FullWindowsVersionText = name;
      if (!type.isEmpty()) OS_FullWindowsVersionText += QStringLiteral(" (") + type + u')';
    } else {
      // WMI is asked only when the registry has no product name, which spares the query in the
      // usual case.
      const Table t = wmi(QStringLiteral("SELECT * FROM Win32_OperatingSystem"));
      const QString caption = platform::Wmi::value(t, 1, QStringLiteral("Caption"));
      if (present(caption)) {
        OS_FullWindowsVersionText = caption;
      } else {
        // Last resort when neither registry nor WMI gave a name. Version pairs that are not
        // listed, such as 5.2, keep this text.
        OS_FullWindowsVersionText = QStringLiteral("Unknown Windows-Version");
        if (v.major == 5 && v.minor == 0) OS_FullWindowsVersionText = QStringLiteral("Windows 2000");
        else if (v.major == 5 && v.minor == 1) OS_FullWindowsVersionText = QStringLiteral("Windows XP");
        else if (v.major == 6 && v.minor == 0) OS_FullWindowsVersionText = QStringLiteral("Windows Vista");
        else if (v.major == 6 && v.minor == 1) OS_FullWindowsVersionText = QStringLiteral("Windows 7");
        else if (v.major == 6 && v.minor == 2) OS_FullWindowsVersionText = QStringLiteral("Windows 8");
        else if (v.major == 6 && v.minor >= 3) OS_FullWindowsVersionText = QStringLiteral("Windows 10");
      }
    }
  }
  OS_RegisteredOwner = regText(QStringLiteral("RegisteredOwner"));
  OS_RegisteredOrganization = regText(QStringLiteral("RegisteredOrganization"));
  OS_ProductID = regText(QStringLiteral("ProductId"));
  OS_Username = platform::OsInfo::userName().left(1024);
  OS_MachineName = platform::OsInfo::computerName().left(1024);

  // Both features exist from version 6 on and count as active until a policy says otherwise;
  // before that both are false.
  OS_UAC_Active = OS_Virtualization_Active = v.major > 5;
  if (v.major > 5) {
    const QString policies = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
    // The existence test comes first so that a missing value is not taken for a 0. Only a value
    // that is there and differs from 1 switches the feature off, and the same holds for
    // EnableVirtualization.
    if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableLUA")) &&
        quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableLUA")) != 1)
      OS_UAC_Active = false;
    if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableVirtualization")) &&
        quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableVirtualization")) != 1)
      OS_Virtualization_Active = false;
  }

  // The tick count is 64-bit: a 32-bit one wraps after 49.7 days and would move the boot time.
  const QDateTime now = QDateTime::currentDateTime();
  const quint64 ticks = platform::HostDevices::tickCount64();
  // The ticks are milliseconds: 90500 put the start 90 seconds before now. A count of 0 means it
  // could not be read, and the current time stands in.
  OS_BootTime = ticks ? QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() - qint64(ticks / 1000)) : now;

  // InstallDate counts seconds since 1970. Taken as unsigned, it stays positive for dates after
  // January 2038, where a signed 32-bit number would turn negative. A 0 falls back to the current
  // time.
  const quint32 installed = quint32(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, kCurrentVersion,
                                                                QStringLiteral("InstallDate")));
  OS_InstalledTime = installed ? QDateTime::fromSecsSinceEpoch(qint64(installed)) : now;
}

void TSystemInformation::Update_Hardware_RAM() {
  Hardware_RAM = THardwareInfo_RAM{};
  const auto devices = platform::Smbios::host()->memoryDevices();
  // CountMAX is the number of slots the firmware lists, empty ones included; Count covers only the
  // filled ones.
  Hardware_RAM.CountMAX = quint32(devices.size());
  for (const auto& d : devices) {
    if (d.speed == 0) continue;  // an empty slot reports speed 0
    // The first filled slot speaks for all: speed, type and form factor are taken from it and
    // later modules only raise the count.
    if (++Hardware_RAM.Count == 1) {
      Hardware_RAM.Speed = quint32(d.speed);
      Hardware_RAM.MemoryType = quint32(d.memoryType);
      // value() returns an empty text for a code outside the list, so a type of 0, which gives
      // position -1, does no harm here.
      Hardware_RAM.MemoryType_String = MemoryTypes.value(d.memoryType - 1);
      Hardware_RAM.FormFactor_String = MemoryFormFactors.value(d.formFactor - 1);
    }
  }
  // One filled slot is enough to do without WMI. Otherwise the fields are filled below, while
  // CountMAX keeps what the firmware said.
  if (Hardware_RAM.Count > 0) return;
  qDebug().noquote() << QStringLiteral("(debug) Update_Hardware_RAM - WMI needed");
  const Table t = wmi(QStringLiteral("SELECT * FROM Win32_PhysicalMemory"));
  if (t.size() > 1) {
    Hardware_RAM.Count = quint32(t.size() - 1);
    int speed = toInt(platform::Wmi::value(t, 1, QStringLiteral("Speed")), 0);
    // The configured clock stands in when Speed is missing, not a number or 0.
    if (speed == 0) speed = toInt(platform::Wmi::value(t, 1, QStringLiteral("ConfiguredClockSpeed")), 0);
    Hardware_RAM.Speed = quint32(qMax(0, speed));
    const int type = toInt(platform::Wmi::value(t, 1, QStringLiteral("SMBIOSMemoryType")), 0);
    Hardware_RAM.MemoryType = quint32(qMax(0, type));
    // at() must not get a position outside the list, hence the check. A missing type arrives as 0
    // and leaves the text empty.
    if (type >= 1 && type <= 34) Hardware_RAM.MemoryType_String = MemoryTypes.at(type - 1);
    const int form = toInt(platform::Wmi::value(t, 1, QStringLiteral("FormFactor")), 0);
    // No minus 1 here: WMI counts form factors differently, and its 8 for DIMM and 12 for SODIMM
    // match the positions directly.
    if (form >= 1 && form <= 15) Hardware_RAM.FormFactor_String = MemoryFormFactors.at(form);
  }
  qDebug().noquote() << QStringLiteral("(debug) Update_Hardware_RAM - WMI done");
}

void TSystemInformation::Update_Network() {
  Network_HostName.clear();
  Network_Domain.clear();
  Network_IP_Addresses.clear();
  Network_MAC_Addresses.clear();
  Network_Adapters.clear();
  const Table adapters = wmi(QStringLiteral("SELECT * FROM Win32_NetworkAdapter"));
  for (qsizetype r = 1; r < adapters.size(); ++r) {
    const QString desc = platform::Wmi::value(adapters, int(r), QStringLiteral("Description"));
    if (present(desc)) {
      // An adapter gets the prefix only if WMI calls it physical and its description does not
      // contain "virtual"; all others are listed by description alone.
      const bool physical = platform::Wmi::value(adapters, int(r), QStringLiteral("PhysicalAdapter")).toUpper() == u"TRUE" &&
                            !desc.toUpper().contains(u"VIRTUAL");
      Network_Adapters.append(physical ? QStringLiteral("Physical Adapter: ") + desc : desc);
    }
    const QString mac = platform::Wmi::value(adapters, int(r), QStringLiteral("MACAddress"));
    if (present(mac)) {
      // The lists of names, MAC addresses and IP addresses are filled independently and skip
      // missing values. The same position in two of them need not belong to the same adapter.
      const QString first = firstItem(mac);
      if (!first.isEmpty()) Network_MAC_Addresses.append(first);
    }
  }
  const Table configs = wmi(QStringLiteral("SELECT * FROM Win32_NetworkAdapterConfiguration"));
  for (qsizetype r = 1; r < configs.size(); ++r) {
    const QString ip = platform::Wmi::value(configs, int(r), QStringLiteral("IPAddress"));
    if (present(ip)) {
      // A configuration can hold several addresses separated by "|"; of "A|B" only "A" is listed.
      const QString first = firstItem(ip);
      if (!first.isEmpty()) Network_IP_Addresses.append(first);
    }
  }
  Network_Domain = singleValue(QStringLiteral("Domain"), QStringLiteral("Win32_ComputerSystem"));
  Network_HostName = singleValue(QStringLiteral("Name"), QStringLiteral("Win32_ComputerSystem"));
}

void TSystemInformation::Update_VideoCard_List() {
  VideoCard_Names.clear();
  VideoCard_FirstRunning.clear();
  const Table t = wmi(QStringLiteral("SELECT * FROM Win32_VideoController"));
  bool found = false;
  for (qsizetype r = 1; r < t.size(); ++r) {
    QString name = platform::Wmi::value(t, int(r), QStringLiteral("Caption"));
    // Name is the second choice; if it is missing too, the row still gets an empty line.
    if (!present(name)) name = platform::Wmi::value(t, int(r), QStringLiteral("Name"));
    if (!present(name)) name.clear();
    VideoCard_Names.append(name);  // one line per row, so positions match
    // The flag is needed because the first matching card may have an empty name, so an empty
    // VideoCard_FirstRunning does not prove that none was found.
    if (!found && platform::Wmi::value(t, int(r), QStringLiteral("Availability")).trimmed() == u"3") {
      found = true;
      VideoCard_FirstRunning = name;
      qDebug().noquote() << QStringLiteral("QX25: First ACTIVE GfxCard=") + name;
    }
  }
}

void TSystemInformation::Update_VideoCard(int ID, qint64& VideoCard_RAM, QString& VideoCard_ChipName,
                                          QString& VideoCard_DriverVersion, quint32& VideoCard_RefreshRate_Min,
                                          quint32& VideoCard_RefreshRate_Max, quint32& VideoCard_RefreshRate_Current) {
  const Table t = wmi(QStringLiteral("SELECT * FROM Win32_VideoController"));
  // ID is a WMI row and starts at 1, so the entry at position 0 of VideoCard_Names belongs to ID 1
  // as long as WMI keeps its order. With an ID out of range the caller's variables stay untouched,
  // as they do for each column that is absent; set them before the call.
  if (ID < 1 || ID >= t.size()) return;
  const auto has = [&](const char* p) { return platform::Wmi::column(t, QLatin1String(p)) >= 0; };
  const auto val = [&](const char* p) { return platform::Wmi::value(t, ID, QLatin1String(p)); };
  if (has("VideoProcessor")) VideoCard_ChipName = val("VideoProcessor");
  if (has("AdapterRAM")) {
    bool ok = false;
    qint64 ram = val("AdapterRAM").toLongLong(&ok);
    if (ok) {
      // WMI delivers sizes from 2^31 bytes up as negative 32-bit numbers.
      if (ram < -1) ram = ram > -0x80000001LL ? ram + 0x100000000LL : -ram;
      // A wrapped size is positive again here: -1073741824 + 4294967296 = 3221225472, which is 3
      // GB. Exactly -2147483648 is just negated, and -1 passes through unchanged.
      VideoCard_RAM = ram;
    }
  }
  if (has("DriverVersion")) VideoCard_DriverVersion = val("DriverVersion");
  // The rate is clamped before the cast, since a negative number would become a huge unsigned one.
  // Text that is no number gives 0.
  if (has("MinRefreshRate")) VideoCard_RefreshRate_Min = quint32(qMax(0, toInt(val("MinRefreshRate"), 0)));
  if (has("MaxRefreshRate")) VideoCard_RefreshRate_Max = quint32(qMax(0, toInt(val("MaxRefreshRate"), 0)));
  if (has("CurrentRefreshRate"))
    VideoCard_RefreshRate_Current = quint32(qMax(0, toInt(val("CurrentRefreshRate"), 0)));
}

void TSystemInformation::Update_Monitor() {
  Monitor_Resolution.clear();
  Monitor_PhysicalSize.clear();
  Monitor_ManufacturerYear = Monitor_ManufacturerWeek = 0;
  Monitor_PixelWidth = Monitor_Pixelheight = Monitor_DPI = Monitor_RefreshRate = 0;
  Monitor_AvailableResolutions.clear();

  TDisplayMode mode;
  TCurrentModeSource source;
  {
    // The lock covers only the copy. The source is called after its release, so it may take its
    // time or call SetCurrentModeSource itself without blocking on this mutex.
    QMutexLocker lock(&g_modeLock);
    source = g_modeSource;
  }
  // When a source reports failure, whatever it has already written to mode is thrown away.
  if (!source || !source(mode)) mode = TDisplayMode{};
  Monitor_Resolution = QString::number(mode.Width) + QStringLiteral(" * ") + QString::number(mode.Height) +
                       QStringLiteral(" , ") + QString::number(mode.BitsPerPixel) + QStringLiteral(" Bit");
  Monitor_RefreshRate = mode.Frequency;
  Monitor_DPI = mode.Dpi;
  Monitor_PixelWidth = mode.Width;
  Monitor_Pixelheight = mode.Height;

  const auto displays = platform::HostDevices::displays();
  QByteArray edid;
  if (!displays.isEmpty()) {
    // In number order (a text order would put 640 after 1920), each mode once.
    std::vector<std::array<quint32, 4>> modes;
    // The listed modes get the colour depth of the current mode. Depth is the third sort key,
    // after width and height and before the refresh rate.
    for (const auto& m : displays.first().timedModes) modes.push_back({m.width, m.height, mode.BitsPerPixel, m.refresh});
    std::sort(modes.begin(), modes.end());
    // unique removes only neighbours that are equal, so it depends on the sort before it.
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    for (const auto& m : modes)
      Monitor_AvailableResolutions.append(QString::number(m[0]) + u'*' + QString::number(m[1]) + u' ' +
                                          QString::number(m[2]) + QStringLiteral("Bit , ") + QString::number(m[3]) +
                                          QStringLiteral(" Hz"));
    edid = displays.first().edid;
  }
  if (edid.isEmpty()) {
    // Without a host display the machine's own record of its monitor.
    const QString base = QStringLiteral("SYSTEM\\CurrentControlSet\\Enum\\DISPLAY");
    QStringList first, second;
    // The path goes through the first monitor key and its first instance. The order of the tests
    // matters: first.first() may be called only once the list is known to have an entry.
    if (quib_REG::Reg_GetSubKeyNames(win::HKEY_LOCAL_MACHINE, base, first) && !first.isEmpty() &&
        quib_REG::Reg_GetSubKeyNames(win::HKEY_LOCAL_MACHINE, base + u'\\' + first.first(), second) &&
        !second.isEmpty()) {
      QByteArray buffer(8192, '\0');
      const int n = quib_REG::Reg_ReadBinaryTo(win::HKEY_LOCAL_MACHINE,
                                               base + u'\\' + first.first() + u'\\' + second.first() +
                                                   QStringLiteral("\\Device Parameters"),
                                               QStringLiteral("EDID"), buffer.size(), buffer.data());
      // Cut to the number of bytes read; otherwise the zero-filled rest of the buffer would pass
      // the length test below.
      edid = buffer.left(n);
    }
  }
  // The basic EDID block has 128 bytes, and a shorter one is ignored. Bytes 21 and 22 hold width
  // and height in centimetres, 16 the week and 17 the year of manufacture. The casts to quint8
  // keep values above 127 from turning negative.
  if (edid.size() > 127) {
    const int h = quint8(edid.at(21)), v = quint8(edid.at(22));
    // A 0 means that the size is not stated, and the text stays empty. The inches are the
    // diagonal: 60 * 34 cm gives 68.96 cm, times 0.39 about 26.9, shown as 27.
    if (h != 0 && v != 0)
      Monitor_PhysicalSize = QString::number(h) + QStringLiteral(" * ") + QString::number(v) + QStringLiteral(" cm = ") +
                             QString::number(qRound(std::sqrt(double(h * h + v * v)) * 0.39)) + QStringLiteral(" inch");
    // The byte counts from 1990, so 30 means 2020.
    Monitor_ManufacturerYear = quint8(edid.at(17)) + 1990u;
    Monitor_ManufacturerWeek = quint8(edid.at(16));
  }
}

void TSystemInformation::Update_Mainboard() {
  Mainboard_Manufacturer.clear();
  Mainboard_Modell.clear();
  Mainboard_SN.clear();
  BIOS_Manufacturer.clear();
  BIOS_Version.clear();
  BIOS_Date.clear();
  Mainboard_Slots.clear();
  Mainboard_OnBoardDevices.clear();
  Mainboard_Connectors.clear();
  const auto clean = [](const QString& v) { return v == platform::Wmi::Null ? QString() : v; };

  const Table board = wmi(QStringLiteral("SELECT * FROM Win32_BaseBoard"));
  Mainboard_Manufacturer = clean(platform::Wmi::value(board, 1, QStringLiteral("Manufacturer")));
  Mainboard_Modell = clean(platform::Wmi::value(board, 1, QStringLiteral("Product")));
  Mainboard_SN = clean(platform::Wmi::value(board, 1, QStringLiteral("SerialNumber")));
  const Table bios = wmi(QStringLiteral("SELECT * FROM Win32_BIOS"));
  BIOS_Manufacturer = clean(platform::Wmi::value(bios, 1, QStringLiteral("Manufacturer")));
  BIOS_Version = clean(platform::Wmi::value(bios, 1, QStringLiteral("SMBIOSBIOSVersion")));
  BIOS_Date = clean(platform::Wmi::value(bios, 1, QStringLiteral("ReleaseDate")));

  const Table slots = wmi(QStringLiteral("SELECT * FROM Win32_SystemSlot"));
  // All three columns must be there, otherwise the list of slots stays empty.
  if (platform::Wmi::column(slots, QStringLiteral("SlotDesignation")) >= 0 &&
      platform::Wmi::column(slots, QStringLiteral("MaxDataWidth")) >= 0 &&
      platform::Wmi::column(slots, QStringLiteral("CurrentUsage")) >= 0) {
    // Sized like the table, so slot r is WMI row r and element 0 is a blank that readers must pass
    // over. The on-board devices and connectors below are laid out the same way.
    Mainboard_Slots.resize(slots.size());
    for (qsizetype r = 1; r < slots.size(); ++r) {
      TSlot& s = Mainboard_Slots[r];
      const QString designation = platform::Wmi::value(slots, int(r), QStringLiteral("SlotDesignation"));
      // The type is the part before the first underscore: "PCIEX16_1" gives "PCIEX16". Without an
      // underscore the whole designation is kept.
      s.Typ = designation.left(designation.indexOf(u'_') < 0 ? designation.size() : designation.indexOf(u'_'));
      s.in_Use = toInt(platform::Wmi::value(slots, int(r), QStringLiteral("CurrentUsage")), 0) == 4;
      const int width = toInt(platform::Wmi::value(slots, int(r), QStringLiteral("MaxDataWidth")), 0);
      // The code is a power of two above 8 bits: 1 gives 16, 3 gives 64 and 6 gives 512. Codes
      // outside 1 to 6 read as 8.
      s.BitWidth = width >= 1 && width <= 6 ? (8 << width) : 8;
    }
  }

  const Table devices = wmi(QStringLiteral("SELECT * FROM Win32_OnBoardDevice"));
  if (platform::Wmi::column(devices, QStringLiteral("Description")) >= 0 &&
      platform::Wmi::column(devices, QStringLiteral("Enabled")) >= 0 &&
      platform::Wmi::column(devices, QStringLiteral("DeviceType")) >= 0) {
    Mainboard_OnBoardDevices.resize(devices.size());
    for (qsizetype r = 1; r < devices.size(); ++r) {
      TOnBoardDevice& d = Mainboard_OnBoardDevices[r];
      d.Name = platform::Wmi::value(devices, int(r), QStringLiteral("Description"));
      d.in_Use = platform::Wmi::value(devices, int(r), QStringLiteral("Enabled")).toUpper() == u"TRUE";
      // The default of 2 is not among the cases, so a missing or unreadable type ends as
      // "Unknown".
      switch (toInt(platform::Wmi::value(devices, int(r), QStringLiteral("DeviceType")), 2)) {
        case 1: d.Typ = QStringLiteral("Other"); break;
        case 3: d.Typ = QStringLiteral("Video"); break;
        case 4: d.Typ = QStringLiteral("SCSI Controller"); break;
        case 5: d.Typ = QStringLiteral("Ethernet"); break;
        case 6: d.Typ = QStringLiteral("Token Ring"); break;
        case 7: d.Typ = QStringLiteral("Sound"); break;
        default: d.Typ = QStringLiteral("Unknown"); break;
      }
    }
  }

  qDebug().noquote() << QStringLiteral("QX:SystemInfo: Update_Mainboard 5");
  // The extended devices of the firmware table are added behind those from WMI; devices present in
  // both are not merged.
  const auto extended = platform::Smbios::host()->onBoardDevicesExtended();
  qDebug().noquote() << QStringLiteral("OnBoardDeviceExCount=") + QString::number(extended.size());
  for (const auto& e : extended) {
    // If WMI gave no list, the blank element 0 is made here, so that real devices start at 1 in
    // either case.
    if (Mainboard_OnBoardDevices.empty()) Mainboard_OnBoardDevices.resize(1);
    TOnBoardDevice d;
    d.Name = e.description;
    d.Typ = e.type >= 1 && e.type <= 10 ? OnBoardDeviceTypesEx.at(e.type - 1) : QStringLiteral("Unknown");
    d.in_Use = e.enabled;
    Mainboard_OnBoardDevices.push_back(d);
  }

  const Table ports = wmi(QStringLiteral("SELECT * FROM Win32_PortConnector"));
  if (platform::Wmi::column(ports, QStringLiteral("InternalReferenceDesignator")) >= 0 &&
      platform::Wmi::column(ports, QStringLiteral("PortType")) >= 0) {
    Mainboard_Connectors.resize(ports.size());
    for (qsizetype r = 1; r < ports.size(); ++r) {
      TConnectors& c = Mainboard_Connectors[r];
      c.Name = platform::Wmi::value(ports, int(r), QStringLiteral("InternalReferenceDesignator"));
      // The default is -1 because 0 is a valid code; a missing type then fails the range test and
      // reads "None".
      const int type = toInt(platform::Wmi::value(ports, int(r), QStringLiteral("PortType")), -1);
      c.ConnectorType = type >= 0 && type <= 33 ? PortConnectorTypes.at(type) : QStringLiteral("None");
    }
  }
}

QString TSystemInformation::CPU_NameWithClock(const QString& name, quint32 mhz) {
  // A name that states its clock is left alone, as with "CPU @ 3.20GHz", where the "@" decides.
  // With 3593 a name without one gets " @ 3593 MHz" added, and a clock of 0 adds nothing.
  if (mhz == 0 || name.contains(u"Mhz") || name.contains(u"Ghz") || name.contains(u'@'))
    return name;
  // The unit keeps to its number (a no-break space): a narrow box wraps before the figure.
  return name + QStringLiteral(" @ ") + QString::number(mhz) + QStringLiteral(u"\u00A0MHz");
}

QString TSystemInformation::CPU_CorrectedSocket(const QString& socket, const QString& cpuName) {
  static const char* const k1200[] = {"I3-10100", "I3-10300", "I5-10400", "I5-10500", "I5-10600",
                                      "I7-10700", "I9-10850", "I9-10900", "I9-10910", "I5-11400",
                                      "I5-11500", "I5-11600", "I7-11700", "I9-11900"};
  QString result = socket.toUpper() == u"U3E1" ? QStringLiteral("1151 LGA") : socket;
  // Compared in capitals like the table. A model is found anywhere in the name, so "i5-10400F"
  // matches "I5-10400" too, and a match overrides any socket passed in, even the replaced "U3E1".
  const QString upper = cpuName.toUpper();
  for (const char* model : k1200)
    if (upper.contains(QLatin1String(model))) return QStringLiteral("1200 LGA");
  return result;
}

void TSystemInformation::Update_CPU(bool ReadNameOnly) {
  Q_UNUSED(ReadNameOnly);  // the reading is not shortened
  CPU_Name.clear(); CPU_Socket.clear(); CPU_Manufacturer.clear(); CPU_ModellString.clear();
  CPU_CurrentVoltage.clear();
  CPU_L1CodeCacheDESC.clear(); CPU_L1DataCacheDESC.clear(); CPU_L2CacheDESC.clear(); CPU_L3CacheDESC.clear();
  CPU_CurrentClockSpeed = CPU_L2Cache = CPU_L3Cache = CPU_CacheSize = CPU_Cores_Physical = CPU_Cores_Logical = 0;
  CPU_Features.clear();
  // Stays 1 if CpuInfo reports no package, since there is at least one processor.
  CPU_PhysicalCPUCount = 1;

  const auto smbios = platform::Smbios::host()->processors();
  if (!smbios.isEmpty()) {
    // Maker, voltage and socket come from the first processor the firmware lists; further ones are
    // not looked at.
    const auto& p = smbios.first();
    CPU_Manufacturer = p.manufacturer;
    // A negative value means that the voltage is not known, and the text stays empty; 12 tenths
    // read "1.2 Volt".
    if (p.voltageTenths >= 0)
      CPU_CurrentVoltage = QString::number(p.voltageTenths / 10.0, 'g', 3) + QStringLiteral(" Volt");
    CPU_Socket = p.socket;
  }
  const auto cpu = platform::CpuInfo::host();
  if (cpu.packages > 0) CPU_PhysicalCPUCount = quint32(cpu.packages);
  CPU_Name = cpu.name;
  // Without a readable firmware table the processor still names its maker.
  if (CPU_Manufacturer.trimmed().isEmpty())
    CPU_Manufacturer = cpu.vendor;
  // A negative family means unknown and leaves the text empty. Otherwise the parts add up to, for
  // example, "Family 6 Model 14(Extended 158) Stepping 10"; the bracket is left out when both
  // models are equal.
  if (cpu.family >= 0) {
    CPU_ModellString = QStringLiteral("Family ") + QString::number(cpu.family) + QStringLiteral(" Model ") +
                       QString::number(cpu.model);
    if (cpu.extendedModel != cpu.model)
      CPU_ModellString += QStringLiteral("(Extended ") + QString::number(cpu.extendedModel) + u')';
    CPU_ModellString += QStringLiteral(" Stepping ") + QString::number(cpu.stepping);
    if (!cpu.revision.isEmpty()) CPU_ModellString += QStringLiteral(" Revision ") + cpu.revision;
  }
  // The counts are clamped at 0 because a negative number would turn into a huge one in the
  // unsigned fields.
  CPU_CurrentClockSpeed = quint32(qMax(0, cpu.mhz));
  CPU_Cores_Physical = quint32(qMax(0, cpu.coresPerPackage));
  CPU_Cores_Logical = quint32(qMax(0, cpu.logicalPerPackage));
  CPU_L2Cache = quint32(cpu.l2.sizeKB);
  CPU_L3Cache = quint32(cpu.l3.sizeKB);
  CPU_CacheSize = quint32(qMax<qint64>(0, cpu.cacheSizeKB));
  CPU_L1CodeCacheDESC = cpu.l1Code.description;
  CPU_L1DataCacheDESC = cpu.l1Data.description;
  CPU_L2CacheDESC = cpu.l2.description;
  CPU_L3CacheDESC = cpu.l3.description;
  if (CPU_Cores_Physical > 1) {
    // The count is added to the L1 and L2 texts only; CPU_L3CacheDESC keeps the text CpuInfo gave.
    const QString cores = QStringLiteral(" (*") + QString::number(CPU_Cores_Physical) + QStringLiteral(" Cores)");
    // Only a known cache gets the core count; on its own it would describe nothing.
    for (QString* d : {&CPU_L2CacheDESC, &CPU_L1CodeCacheDESC, &CPU_L1DataCacheDESC})
      if (!d->isEmpty()) *d += cores;
  }
  CPU_Features = cpu.features;
  // Needs the clock set further up. The socket is corrected afterwards with the completed name,
  // which works because CPU_CorrectedSocket searches for the model anywhere in it.
  CPU_Name = CPU_NameWithClock(CPU_Name, CPU_CurrentClockSpeed);
  CPU_Socket = CPU_CorrectedSocket(CPU_Socket, CPU_Name);
}

// Rebuilds the tree with one node per shown device and its details as children, and returns the
// number of devices. USB_TotalMaxPower is reset and summed in the same pass, so it belongs to the
// same set of devices.
int TSystemInformation::Update_USB(TNodeTree<TTreeData_USB>& TreeView) {
  TreeView.clear();
  USB_TotalMaxPower = 0;
  int count = 0;
  for (const auto& d : platform::HostDevices::usbDevices()) {
    if (d.rootHub) continue;
    int cls = d.deviceClass;
    // In USB a device class of 0 means that the class is given per interface. If no interface
    // class is known either, 0 remains and reads "Reserved".
    if (cls == 0 && d.interfaceClass > 0) cls = d.interfaceClass;  // the interfaces say what it is
    QString className;
    switch (cls) {
      case -1: className = QStringLiteral("<unknown>"); break;
      case 0x00: className = QStringLiteral("Reserved"); break;
      case 0x01: className = QStringLiteral("Audio"); break;
      case 0x02: case 0x0A: className = QStringLiteral("Communications"); break;
      case 0x03: className = QStringLiteral("Human interface"); break;
      case 0x05: className = QStringLiteral("Physical interface"); break;
      case 0x07: className = QStringLiteral("Printer"); break;
      case 0x08: className = QStringLiteral("Storage"); break;
      case 0xFF: className = QStringLiteral("Vendor Specific"); break;
      // This continue belongs to the for loop, not the switch: the device is dropped entirely,
      // with neither a node nor a share in the power total.
      default: continue;  // hubs and classes the list does not show
    }
    const QString product = d.productName.trimmed();
    if (product.isEmpty()) continue;
    TNode<TTreeData_USB> node;
    // The second value is the depth of the row: 0 for the device, 1 for each of its details.
    node.Data = {product, 0};
    const QString maker = d.manufacturer.isEmpty() || d.manufacturer == u"?" ? QStringLiteral("Unknown/not defined by vendor")
                                                                              : d.manufacturer;
    node.Children.push_back({{QStringLiteral("Manufacturer: ") + maker, 1}, {}});
    node.Children.push_back({{QStringLiteral("Class: ") + className, 1}, {}});
    node.Children.push_back({{QStringLiteral("Power consumption: ") + QString::number(d.maxPowerMA) + QStringLiteral(" mA"), 1}, {}});
    // Reached only by devices that are listed; root hubs, dropped classes and devices without a
    // product name do not count.
    USB_TotalMaxPower = quint16(USB_TotalMaxPower + d.maxPowerMA);
    node.Children.push_back({{QStringLiteral("USB-Specification: ") + QString::number(d.versionMajor) + u'.' +
                                  QString::number(d.versionMinor), 1}, {}});
    if (!d.serial.isEmpty() && d.serial != u"?")
      node.Children.push_back({{QStringLiteral("Serialnumber: ") + d.serial, 1}, {}});
    // The list thus ends up in reverse order of the host's.
    TreeView.insert(TreeView.begin(), std::move(node));  // each device at the top
    ++count;
  }
  return count;
}

QString TSystemInformation::DecodeSerial(const QString& serial) {
  // Up to 16 characters, or an odd number of them, is taken as a plain serial and returned
  // unchanged; anything longer is read as pairs of hexadecimal digits.
  if (serial.size() <= 16 || serial.size() % 2 != 0) return serial;
  QString out;
  for (qsizetype i = 0; i + 1 < serial.size(); i += 2) {
    bool ok = false;
    // "2020202057442D3132" has 18 characters and gives four blanks followed by "WD-12". A pair
    // that is no hexadecimal number becomes a blank, so the remaining characters keep their
    // places. The blanks are not trimmed here.
    const int c = serial.mid(i, 2).toInt(&ok, 16);
    out += ok ? QChar(c) : QChar(u' ');
  }
  return out;
}

// Builds one node per disk with its drive letters as children. The disks and their partitions are
// read once up front, and each disk's gaps are then filled from other sources: the plug-and-play
// ID for the firmware, Win32_PhysicalMedia for the serial number and nogui_SSD_Detect for media
// and bus type.
void TSystemInformation::Update_IDE(TNodeTree<TTreeData_IDE>& Tree) {
  Tree.clear();
  const Table disks = wmi(QStringLiteral("SELECT * FROM Win32_DiskDrive"));
  const Table parts = wmi(QStringLiteral("SELECT * FROM Win32_LogicalDiskToPartition"));
  // Runs once, ahead of the GetMediaType, GetBusType and GetPhysicalLocation lookups in the loop,
  // which are made under the same Windows 8 condition.
  if (quib_apptools2::IsWin8OrLater) nogui_SSD_Detect::Read_All();
  Table media;
  // Win32_PhysicalMedia is queried only when a disk lacks a serial number, and then once for all
  // disks. The flag is needed because the result may itself be empty.
  bool mediaRead = false;
  const auto clean = [](const QString& v) { return v == platform::Wmi::Null ? QString() : v; };
  for (qsizetype r = 1; r < disks.size(); ++r) {
    const auto val = [&](const char* p) { return clean(platform::Wmi::value(disks, int(r), QLatin1String(p))); };
    const QString caption = val("Caption");
    if (caption.isEmpty()) continue;
    TNode<TTreeData_IDE> node;
    TTreeData_IDE& d = node.Data;
    d.Display = d.Caption = caption;
    d.IsDisk = true;
    // The position this node will have after the push_back at the end of the loop. The row number
    // would not do, since disks without a caption are skipped.
    d.DiskNode = int(Tree.size());
    // -1 marks an unknown disk number; no drive letters are looked up for it.
    d.Index = toInt(val("Index"), -1);
    // 512 bytes per sector and 63 sectors per track are the usual geometry, used when WMI gives no
    // number.
    d.BytesPerSector = toInt(val("BytesPerSector"), 512);
    d.SectorsPerTrack = toInt(val("SectorsPerTrack"), 63);
    d.TotalCylinders = toInt(val("TotalCylinders"), 0);
    d.TracksPerCylinder = toInt(val("TracksPerCylinder"), 0);
    d.Model = val("Model");
    d.Size = val("Size").toLongLong();
    d.SMART_Enabled = d.SMART_Active = true;
    d.FirmwareRevision = val("FirmwareRevision");
    // The plug-and-play ID pads its fields with underscores. From "...DISKWDC_WD10____01.01A01\5"
    // the text behind the last "__" up to the backslash is taken: "01.01A01".
    if (d.FirmwareRevision.isEmpty()) {
      const QString pnp = val("PNPDeviceID");
      const qsizetype at = pnp.lastIndexOf(QStringLiteral("__"));
      if (at >= 0) d.FirmwareRevision = pnp.mid(at + 2).section(u'\\', 0, 0);
    }
    const QString serial = val("SerialNumber").trimmed();
    // A serial with an underscore is not accepted and is treated as missing, so the lookup in
    // Win32_PhysicalMedia follows.
    if (!serial.contains(u'_')) d.SerialNumber = serial;
    if (d.SerialNumber.isEmpty()) {
      if (!mediaRead) {
        media = wmi(QStringLiteral("SELECT * FROM Win32_PhysicalMedia"));
        mediaRead = true;
      }
      const QString id = val("DeviceID");
      for (qsizetype m = 1; m < media.size(); ++m)
        if (platform::Wmi::value(media, int(m), QStringLiteral("Tag")).compare(id, Qt::CaseInsensitive) == 0) {
          d.SerialNumber = DecodeSerial(clean(platform::Wmi::value(media, int(m), QStringLiteral("SerialNumber"))).trimmed());
          break;
        }
    }
    // The first word of the caption is the maker: "WDC WD10EZEX" gives "WDC", shown as "Western
    // Digital". Words not translated below stay as they are.
    d.Vendor = caption.section(u' ', 0, 0);
    const QString upper = d.Vendor.toUpper();
    if (upper == u"WDC") d.Vendor = QStringLiteral("Western Digital");
    else if (upper == u"ST") d.Vendor = QStringLiteral("Seagate");
    else if (upper == u"HGST") d.Vendor = QStringLiteral("Hitachi");

    const QString letters = d.Index >= 0 ? nogui_SSD_Detect::LettersOfDisk(parts, d.Index) : QString();
    if (quib_apptools2::IsWin8OrLater && !letters.isEmpty()) {
      // The details are asked by drive letter, and any letter of the disk leads to the same disk,
      // so the first will do. A disk without letters keeps these fields empty.
      const QChar first = letters.at(0);
      switch (nogui_SSD_Detect::GetMediaType(first)) {
        case 3: d.MediaTypeText = QStringLiteral("HDD"); break;
        case 4: d.MediaTypeText = QStringLiteral("SSD"); break;
        case 5: d.MediaTypeText = QStringLiteral("SCM"); break;
        default: break;
      }
      const int bus = nogui_SSD_Detect::GetBusType(first);
      // The range test guards at(), and 17 is the last entry of DiskBusTypes.
      if (bus >= 0 && bus <= 17) d.BusTypeText = DiskBusTypes.at(bus);
      d.PhysicalLocation = nogui_SSD_Detect::GetPhysicalLocation(first);
    }
    for (const QChar l : letters) {
      TNode<TTreeData_IDE> child;
      TTreeData_IDE& v = child.Data;
      qint64 free = 0, total = 0;
      quib_files::Drive_GetFreeSpace(l, free, total);
      v.Display = QString(l) + QStringLiteral(" (") + ShownText::Bytes(total) + u')';
      v.Caption = QString(l) + u':';
      v.IsDisk = false;
      v.DiskNode = d.DiskNode;
      v.Index = -1;
      // A volume repeats its disk's details, so its row can be shown without looking up the
      // parent. Its own are the letter, the size of the volume instead of the disk, and the index
      // of -1.
      v.Vendor = d.Vendor; v.Model = d.Model; v.SerialNumber = d.SerialNumber;
      v.FirmwareRevision = d.FirmwareRevision;
      v.SMART_Enabled = d.SMART_Enabled; v.SMART_Active = d.SMART_Active;
      v.TotalCylinders = d.TotalCylinders; v.TracksPerCylinder = d.TracksPerCylinder;
      v.SectorsPerTrack = d.SectorsPerTrack; v.BytesPerSector = d.BytesPerSector;
      v.DriveLetter = QString(l);
      v.Size = total;
      node.Children.push_back(std::move(child));
    }
    // Must stay last in the loop: d refers into node, which is moved away here.
    Tree.push_back(std::move(node));
  }
}

bool TSystemInformation::Search_Installed_Drivers(QStringList& Liste) {
  // The host's paths are given a Windows form: "/lib/a.ko" becomes "Z:\lib\a.ko". The loop takes
  // each path by value because replace changes it in place. New entries are added behind what
  // Liste already holds, and the result is true even when there are none.
  for (QString path : platform::HostDevices::kernelModulePaths())
    Liste.append(QStringLiteral("Z:") + path.replace(u'/', u'\\'));
  return true;
}

QString Drive_GetSerialText(const QString& RootPath) {
  platform::Volumes::VolumeInfo info;
  // A volume that cannot be read gives serial 0 and thus the text "0000 - 0000", which callers
  // cannot tell from a real 0.
  const win::DWORD serial = platform::Volumes::volumeInformation(RootPath, &info) ? info.serialNumber : 0;
  // High and low half, each as four hexadecimal digits with leading zeros: 0x1A2B3C4D reads "1A2B
  // - 3C4D".
  return QStringLiteral("%1 - %2")
      .arg(serial >> 16, 4, 16, QChar(u'0'))
      .arg(serial & 0xFFFF, 4, 16, QChar(u'0'))
      .toUpper();
}
