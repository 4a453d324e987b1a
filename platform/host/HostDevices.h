#pragma once
// Devices and figures of the host that Windows gets from its kernel: USB devices, loaded
// kernel modules, the memory status, the time since boot, network interfaces, block devices
// and the display's modes. All read below the host root; a device that vanishes during a read
// is skipped.
#include "platform/WinTypes.h"
#include "platform/host/Edid.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::HostDevices {

// MEMORYSTATUSEX as GlobalMemoryStatusEx fills it (dwLength 64).
struct MemoryStatus {
  win::DWORD dwLength = 64;
  win::DWORD dwMemoryLoad = 0;
  win::QWORD ullTotalPhys = 0;
  win::QWORD ullAvailPhys = 0;
  win::QWORD ullTotalPageFile = 0;
  win::QWORD ullAvailPageFile = 0;
  win::QWORD ullTotalVirtual = 0;
  win::QWORD ullAvailVirtual = 0;
  win::QWORD ullAvailExtendedVirtual = 0;
};
// From /proc/meminfo; false (all zero) when unreadable.
bool memoryStatus(MemoryStatus* status);

// Milliseconds since the host started (GetTickCount64); 0 when unknown.
quint64 tickCount64();

struct UsbDevice {
  QString sysName;  // "1-1.2"
  quint16 vendor = 0, product = 0;
  int deviceClass = -1;      // bDeviceClass; -1 when unreadable
  int interfaceClass = -1;   // class of the first interface, for devices that leave it there
  QString manufacturer, productName, serial;
  int maxPowerMA = 0;
  int versionMajor = 0, versionMinor = 0;
  bool rootHub = false;
};
QList<UsbDevice> usbDevices();

// Full host paths of the loaded kernel modules, in /proc/modules order, from modules.dep.
QStringList kernelModulePaths();

struct NetInterface {
  QString name;           // "eth0"
  QString mac;            // "AA:BB:CC:DD:EE:FF"; empty when none
  QString deviceName;     // pci.ids / usb.ids name of its device; empty when virtual
  QString bus;            // "pci", "usb", "" for virtual
  int ifIndex = 0;
  bool physical = false;  // has a device
  bool up = false;
  QStringList addresses;  // IPv4 first, then IPv6
};
// Every interface of /sys/class/net except lo.
QList<NetInterface> netInterfaces();
// Addresses per interface name. The real host asks the kernel; a test may install its own.
using AddressSource = std::function<QHash<QString, QStringList>()>;
void setAddressSource(AddressSource source);

struct PciDevice {
  QString slot;  // "0000:01:00.0"
  quint32 classCode = 0;  // 0x030000
  quint16 vendor = 0, device = 0;
  QString driver;
  QString name;  // as lspci -vmm: vendor and device
};
QList<PciDevice> pciDevices();

struct BlockDisk {
  QString name;            // "sda", "nvme0n1"
  QString majorMinor;      // "8:0"
  qint64 sizeBytes = 0;
  int logicalBlockSize = 512;
  bool rotational = false;
  bool removable = false;
  QString model, vendor, serial, firmware;
  QString transport;       // "ata", "nvme", "usb", "scsi", "virtio", "mmc", "xen", ""
  int scsiHost = -1, scsiChannel = -1, scsiTarget = -1, scsiLun = -1;
  QString pciSlot;         // "0000:02:00.0" of the controller, when known
  QStringList partitions;  // "sda1", ... with their numbers in partitionNumbers
  QList<int> partitionNumbers;
  QStringList partitionMajorMinor;
  QString ataIdPath;       // the ATA device's IDENTIFY words in /sys (libata disks), else empty
  int usbVendor = 0, usbProduct = 0;  // the USB device above a USB disk (its bridge), else 0
};
// IDENTIFY DEVICE of a libata disk as the kernel keeps it (256 hex words, readable without
// rights), as the 512 bytes the drive sent; empty when there is none or it is malformed.
QByteArray ataIdentifyPage(const BlockDisk& disk);
// The 512 bytes of 256 hex words ("0c5a 3fff ..."); empty unless exactly 256 words.
QByteArray identifyPageFromWords(const QByteArray& text);

// Whole disks of /sys/block, without loop, ram, zram and device-mapper devices, sorted by name.
QList<BlockDisk> blockDisks();

struct DisplayInfo {
  QString connector;        // "card0-HDMI-A-1"
  QStringList modes;        // "1920x1080", as the kernel lists them (preferred first)
  QByteArray edid;          // empty when none
  QList<Edid::Timing> timedModes;  // the kernel's modes with the monitor's refresh rates
};
// Connected connectors of /sys/class/drm, in name order.
QList<DisplayInfo> displays();

} // namespace platform::HostDevices
