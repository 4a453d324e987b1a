#pragma once
// The power-management library "powrprof.dll" the layer has built in: the 21 entries the
// program binds by name, with their Windows signatures and records. The plans live where
// Windows keeps them, HKLM\SYSTEM\CurrentControlSet\Control\Power; a machine that has no
// power settings there (a Wine prefix) gets the shipped store data\PowerStore.reg at the
// first plan call, a read-only machine reads that file without writing it.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

namespace win {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using UCHAR = unsigned char;
using ULONG = std::uint32_t;
using NTSTATUS = std::int32_t;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);

// POWER_DATA_ACCESSOR values of PowerEnumerate.
constexpr ULONG ACCESS_SCHEME = 16;
constexpr ULONG ACCESS_SUBGROUP = 17;
constexpr ULONG ACCESS_INDIVIDUAL_SETTING = 18;

// POWER_INFORMATION_LEVEL values the layer answers.
constexpr ULONG SystemPowerCapabilities = 4;
constexpr ULONG SystemBatteryState = 5;

#pragma pack(push, 1)
struct BATTERY_REPORTING_SCALE {
  DWORD Granularity;
  DWORD Capacity;
};

// 76 bytes, as Windows lays it out.
struct SYSTEM_POWER_CAPABILITIES {
  BYTE PowerButtonPresent;
  BYTE SleepButtonPresent;
  BYTE LidPresent;
  BYTE SystemS1;
  BYTE SystemS2;
  BYTE SystemS3;
  BYTE SystemS4;
  BYTE SystemS5;
  BYTE HiberFilePresent;
  BYTE FullWake;
  BYTE VideoDimPresent;
  BYTE ApmPresent;
  BYTE UpsPresent;
  BYTE ThermalControl;
  BYTE ProcessorThrottle;
  BYTE ProcessorMinThrottle;
  BYTE ProcessorMaxThrottle;
  BYTE FastSystemS4;
  BYTE Hiberboot;
  BYTE WakeAlarmPresent;
  BYTE AoAc;
  BYTE DiskSpinDown;
  BYTE HiberFileType;
  BYTE AoAcConnectivitySupported;
  BYTE spare3[6];
  BYTE SystemBatteriesPresent;
  BYTE BatteriesAreShortTerm;
  BATTERY_REPORTING_SCALE BatteryScale[3];
  DWORD AcOnLineWake;
  DWORD SoftLidWake;
  DWORD RtcWake;
  DWORD MinDeviceWakeState;
  DWORD DefaultLowLatencyWake;
};

// 32 bytes. Rate is signed in practice: negative while discharging.
struct SYSTEM_BATTERY_STATE {
  BYTE AcOnLine;
  BYTE BatteryPresent;
  BYTE Charging;
  BYTE Discharging;
  BYTE Spare1[3];
  BYTE Tag;
  DWORD MaxCapacity;
  DWORD RemainingCapacity;
  DWORD Rate;
  DWORD EstimatedTime;
  DWORD DefaultAlert1;
  DWORD DefaultAlert2;
};
#pragma pack(pop)
static_assert(sizeof(SYSTEM_POWER_CAPABILITIES) == 76);
static_assert(sizeof(SYSTEM_BATTERY_STATE) == 32);

// LocalAlloc / LocalFree for the buffers the library hands out (PowerGetActiveScheme).
constexpr ULONG LMEM_FIXED = 0;
constexpr ULONG LMEM_ZEROINIT = 0x40;
void* LocalAlloc(ULONG flags, std::size_t bytes);
void* LocalFree(void* memory);  // null on success, as on Windows

// The entries, in the shape the program calls them.
using PFN_CallNtPowerInformation = NTSTATUS (*)(ULONG level, void* input, ULONG inputLength,
                                                void* output, ULONG outputLength);
using PFN_PowerEnumerate = DWORD (*)(HKEY root, const GUID* scheme, const GUID* subGroup, ULONG accessFlags,
                                     ULONG index, UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadFriendlyName = DWORD (*)(HKEY root, const GUID* scheme, const GUID* subGroup,
                                            const GUID* setting, UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadDescription = PFN_PowerReadFriendlyName;
using PFN_PowerGetActiveScheme = DWORD (*)(HKEY root, GUID** activeScheme);
using PFN_PowerReadACValue = DWORD (*)(HKEY root, const GUID* scheme, const GUID* subGroup, const GUID* setting,
                                       ULONG* type, UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadDCValue = PFN_PowerReadACValue;
using PFN_PowerReadValueUnitsSpecifier = DWORD (*)(HKEY root, const GUID* subGroup, const GUID* setting,
                                                   UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadPossibleValue = DWORD (*)(HKEY root, const GUID* subGroup, const GUID* setting, ULONG* type,
                                             ULONG index, UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadPossibleFriendlyName = DWORD (*)(HKEY root, const GUID* subGroup, const GUID* setting,
                                                    ULONG index, UCHAR* buffer, DWORD* bufferSize);
using PFN_PowerReadValueMin = DWORD (*)(HKEY root, const GUID* subGroup, const GUID* setting, DWORD* value);
using PFN_PowerReadValueMax = PFN_PowerReadValueMin;
using PFN_PowerReadValueIncrement = PFN_PowerReadValueMin;
using PFN_PowerRestoreDefaultPowerSchemes = DWORD (*)();
using PFN_PowerSetActiveScheme = DWORD (*)(HKEY root, const GUID* scheme);
using PFN_PowerWriteACValueIndex = DWORD (*)(HKEY root, const GUID* scheme, const GUID* subGroup,
                                             const GUID* setting, DWORD valueIndex);
using PFN_PowerWriteDCValueIndex = PFN_PowerWriteACValueIndex;
using PFN_PowerRestoreIndividualDefaultPowerScheme = DWORD (*)(const GUID* scheme);
using PFN_PowerDuplicateScheme = DWORD (*)(HKEY root, const GUID* source, GUID** destination);
using PFN_PowerWriteFriendlyName = DWORD (*)(HKEY root, const GUID* scheme, const GUID* subGroup,
                                             const GUID* setting, UCHAR* buffer, DWORD bufferSize);
using PFN_PowerDeleteScheme = DWORD (*)(HKEY root, const GUID* scheme);

} // namespace win

namespace platform::PowrProf {

// Registers "powrprof.dll" with the library loader (done by the loader itself once).
void registerBuiltIn();

// Where the store lives, below HKEY_LOCAL_MACHINE.
QString storeKey();
// The shipped store file: the machine's program folder data\PowerStore.reg, else the copy that
// ships with the program. Empty when neither can be read.
QByteArray shippedStore();
// The shipped store as hive text for a new machine's system.reg (CurrentControlSet written as
// ControlSet001, which the template links it to).
QByteArray shippedStoreHiveText();

// "381b4222-f694-41f0-9685-ff5bb260df2e" (lower case, no braces) and back; false for anything else.
QString guidText(const win::GUID& guid);
bool parseGuid(const QString& text, win::GUID* guid);

// The battery state and capabilities as the host reports them (the host root's /sys).
win::SYSTEM_BATTERY_STATE batteryState();
win::SYSTEM_POWER_CAPABILITIES powerCapabilities();

} // namespace platform::PowrProf
