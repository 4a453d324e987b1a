#pragma once
// The record of one physical drive in the S.M.A.R.T. drive list: what discovery found, which
// interfaces answer, the raw S.M.A.R.T. pages, the decoded IDENTIFY data and the figures the
// evaluation derives. Text fields keep at most the capacity a drive record has.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// How a drive is spoken to.
enum TDriveInterfaceKind : std::int32_t {
  dik_NotTested = 0,
  dik_None = 1,
  dik_WMI = 2,
  dik_DFP = 3,
  dik_AtaPassThrough = 4,
  dik_ScsiMiniport = 5,
  dik_ScsiPassThrough = 6,
  dik_UsbBridge_04B4 = 7,
  dik_UsbBridge_152D = 8,
  dik_UsbBridge_0789 = 9,
  dik_UsbBridge_04BB = 10,
  dik_UsbBridge_04FC = 11,
};

constexpr int kSmartEntries = 30;
constexpr int kSmartValuesSize = 374;

struct TTreeData_SMART {
  std::int32_t SmartInterface = dik_NotTested;
  std::int32_t CommandsInterface = dik_NotTested;
  std::int32_t IdentifyInterface = dik_NotTested;
  std::int32_t PhysicalDriveIndex = 0;
  QString PNPDeviceID;     // 255
  QString InterfaceType;   // 31
  QString Model;           // 127
  QString SerialNumber;    // 63
  QString Firmware;        // 31
  QString Partitions;      // 15
  std::int32_t BridgeVendorID = 0, BridgeProductID = 0;
  std::int32_t SizeGB = 0;
  std::int64_t SizeMB = 0;
  std::int32_t SCSIBus = 0, SCSILogicalUnit = 0, SCSIPort = 0, SCSITargetId = 0;
  std::int32_t Health = 0, Performance = 0;
  std::int32_t Temperature = 0;
  std::int32_t ReallocatedSectors = 0;
  std::int64_t PowerCycles = 0;
  std::int32_t AttributesFailed = 0, AttributesWarnings = 0;
  std::int32_t AttributeCount = 0;
  std::int64_t PowerOnHours = 0;
  std::array<std::uint8_t, kSmartValuesSize> SmartValues{};
  std::array<std::uint8_t, 512> SmartThresholds{};
  QString AtaVersion;      // 127
  QString BufferSize;      // 15
  QString UdmaSupported;   // 63
  QString UdmaActive;      // 63
  bool HasWWN = false;
  QString WWN;             // 31
  bool AAM_Supported = false, AAM_Enabled = false;
  std::uint8_t AAM_Current = 0, AAM_Recommended = 0;
  bool APM_Supported = false, APM_Enabled = false;
  std::uint8_t APM_Current = 0, APM_HighByte = 0;
  std::array<std::uint8_t, 512> IdentifyData{};
  std::array<std::uint8_t, kSmartEntries> AttrNorm{};
  std::array<std::int32_t, kSmartEntries> AttrPercent{};
  std::array<std::int32_t, kSmartEntries> AttrState{};
  std::int32_t LowestPercent = 0;
  std::int32_t EvaluatedAttributes = 0;
  bool NormsSet = false;
  bool IsSSD = false;
  // The host refused to open the drive (no rights, a sandbox): shown as no access, not as good.
  bool AccessDenied = false;

  // Entry k of the values page: id, flags, value, worst, raw bytes.
  int AttrId(int k) const { return SmartValues[2 + k * 12]; }
  int AttrFlags(int k) const { return SmartValues[3 + k * 12] | (SmartValues[4 + k * 12] << 8); }
  int AttrValue(int k) const { return SmartValues[5 + k * 12]; }
  int AttrWorst(int k) const { return SmartValues[6 + k * 12]; }
  const std::uint8_t* AttrRaw(int k) const { return &SmartValues[7 + k * 12]; }
  int AttrThreshold(int k) const { return SmartThresholds[3 + k * 12]; }
  int IdentifyWord(int w) const { return IdentifyData[w * 2] | (IdentifyData[w * 2 + 1] << 8); }
  // S.M.A.R.T. values were read and hold attributes.
  bool HasSmartData() const { return AttributeCount > 0; }
};
