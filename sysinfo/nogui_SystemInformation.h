#pragma once
// The model of Windows and hardware facts: each group is filled by its own Update_ method, so a
// caller pays only for what it shows. Windows facts come from the machine's registry, hardware
// facts from WMI and the layer's processor, SMBIOS and USB readers.
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// MEMORYSTATUSEX (dwLength 64).
struct MEMORYSTATUSEX {
  win::DWORD dwLength = 0;
  win::DWORD dwMemoryLoad = 0;
  win::QWORD ullTotalPhys = 0;
  win::QWORD ullAvailPhys = 0;
  win::QWORD ullTotalPageFile = 0;
  win::QWORD ullAvailPageFile = 0;
  win::QWORD ullTotalVirtual = 0;
  win::QWORD ullAvailVirtual = 0;
  win::QWORD ullAvailExtendedVirtual = 0;
};

// OSVERSIONINFOEXW (dwOSVersionInfoSize 284).
struct OSVERSIONINFOEXW {
  win::DWORD dwOSVersionInfoSize = 0;
  win::DWORD dwMajorVersion = 0;
  win::DWORD dwMinorVersion = 0;
  win::DWORD dwBuildNumber = 0;
  win::DWORD dwPlatformId = 0;
  QString szCSDVersion;
  win::WORD wServicePackMajor = 0;
  win::WORD wServicePackMinor = 0;
  win::WORD wSuiteMask = 0;
  win::BYTE wProductType = 0;
  win::BYTE wReserved = 0;
};

struct THardwareInfo_RAM {
  quint32 Count = 0;
  quint32 CountMAX = 0;
  quint32 Speed = 0;
  quint32 MemoryType = 0;
  QString MemoryType_String;
  QString FormFactor_String;
};

struct TSlot {
  QString Typ;
  qint32 BitWidth = 0;
  bool in_Use = false;
};

struct TOnBoardDevice {
  QString Name;
  QString Typ;
  bool in_Use = false;
};

struct TConnectors {
  QString Name;
  QString ConnectorType;
};

// One node of the disk tree: a physical disk or one of its volumes.
struct TTreeData_IDE {
  QString Display;
  bool IsDisk = false;
  int DiskNode = -1;  // position of the disk's node among the tree's root nodes
  qint32 Index = -1;
  QString MediaTypeText, BusTypeText, PhysicalLocation;
  QString Caption;
  QString Vendor, Model, SerialNumber, FirmwareRevision;
  QString DriveLetter;
  qint64 Size = 0;
  bool SMART_Enabled = false, SMART_Active = false;
  qint32 TotalCylinders = 0, TracksPerCylinder = 0, SectorsPerTrack = 0, BytesPerSector = 0;
};

// A tree as the engine builds it for a window to show: root nodes with their children.
template <class T>
struct TNode {
  T Data;
  std::vector<TNode> Children;
};
template <class T>
using TNodeTree = std::vector<TNode<T>>;

// A line of the USB tree with its image (0 device, 1 detail).
struct TTreeData_USB {
  QString Text;
  int ImageIndex = 0;
};

// The current display mode as the window system reports it (the GUI plugs in the source).
struct TDisplayMode {
  quint32 Width = 0, Height = 0, BitsPerPixel = 32, Frequency = 0, Dpi = 0;
};

class TSystemInformation {
public:
  TSystemInformation();
  ~TSystemInformation();

  // Name tables.
  static const QStringList MemoryTypes;        // entry k: SMBIOS memory type k+1
  static const QStringList MemoryFormFactors;  // entry k: SMBIOS form factor k+1
  static const QStringList OnBoardDeviceTypesEx;
  static const QStringList PortConnectorTypes;  // entry k: WMI PortType k
  static const QStringList DiskBusTypes;        // entry k: MSFT_PhysicalDisk BusType k

  MEMORYSTATUSEX Memory;
  OSVERSIONINFOEXW OS;
  bool OS_UAC_Active = false;
  bool OS_Virtualization_Active = false;
  QString OS_Username, OS_MachineName, OS_FullWindowsVersionText;
  QString OS_RegisteredOwner, OS_RegisteredOrganization, OS_ProductID;
  QDateTime OS_BootTime, OS_InstalledTime;
  THardwareInfo_RAM Hardware_RAM;
  QStringList Network_IP_Addresses, Network_MAC_Addresses, Network_Adapters;
  QString Network_HostName, Network_Domain;
  QStringList VideoCard_Names;
  QString VideoCard_FirstRunning;
  QString Monitor_Resolution, Monitor_PhysicalSize;
  quint32 Monitor_ManufacturerYear = 0, Monitor_ManufacturerWeek = 0;
  quint32 Monitor_PixelWidth = 0, Monitor_Pixelheight = 0, Monitor_DPI = 0, Monitor_RefreshRate = 0;
  QStringList Monitor_AvailableResolutions;
  QString Mainboard_Manufacturer, Mainboard_Modell, Mainboard_SN;
  std::vector<TSlot> Mainboard_Slots;
  std::vector<TOnBoardDevice> Mainboard_OnBoardDevices;
  std::vector<TConnectors> Mainboard_Connectors;
  QString BIOS_Manufacturer, BIOS_Version, BIOS_Date;
  quint32 CPU_PhysicalCPUCount = 1;
  QString CPU_Name, CPU_Socket, CPU_Manufacturer, CPU_ModellString;
  quint32 CPU_CurrentClockSpeed = 0;
  QString CPU_CurrentVoltage;
  QString CPU_L1CodeCacheDESC, CPU_L1DataCacheDESC, CPU_L2CacheDESC, CPU_L3CacheDESC;
  quint32 CPU_L2Cache = 0, CPU_L3Cache = 0;
  quint32 CPU_CacheSize = 0;  // KB, of no known level (the kernel's "cache size")
  quint32 CPU_Cores_Physical = 0, CPU_Cores_Logical = 0;
  QStringList CPU_Features;
  quint16 USB_TotalMaxPower = 0;

  void Update_Memory();
  void Update_OS();
  void Update_Hardware_RAM();
  void Update_Network();
  void Update_VideoCard_List();
  void Update_VideoCard(int ID, qint64& VideoCard_RAM, QString& VideoCard_ChipName, QString& VideoCard_DriverVersion,
                        quint32& VideoCard_RefreshRate_Min, quint32& VideoCard_RefreshRate_Max,
                        quint32& VideoCard_RefreshRate_Current);
  void Update_Monitor();
  void Update_Mainboard();
  void Update_CPU(bool ReadNameOnly);
  int Update_USB(TNodeTree<TTreeData_USB>& TreeView);
  void Update_IDE(TNodeTree<TTreeData_IDE>& Tree);
  bool Search_Installed_Drivers(QStringList& Liste);

  // Where Update_Monitor takes the current mode and DPI from; the window side installs the
  // screen's. Without one the mode reads as unknown (0 x 0, 32 bit, 0 Hz).
  using TCurrentModeSource = std::function<bool(TDisplayMode&)>;
  static void SetCurrentModeSource(TCurrentModeSource source);

  // Applies the clock suffix and socket corrections of Update_CPU to a name and socket.
  static QString CPU_NameWithClock(const QString& name, quint32 mhz);
  static QString CPU_CorrectedSocket(const QString& socket, const QString& cpuName);
  // Decodes a hexadecimal serial (longer than 16 characters, even length) pairwise.
  static QString DecodeSerial(const QString& serial);
};

// "C:\" -> "1234 - ABCD"; two groups of zeros for serial 0 or an unknown drive.
QString Drive_GetSerialText(const QString& RootPath);
