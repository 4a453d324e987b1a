/*
 * Defines the binary contract with the service: request codes, the blocks that carry them and the
 * records that come back. IPCClient copies these structs byte for byte, so a field's offset is its
 * meaning on the wire and no conversion step could repair a shifted one. Members are therefore
 * ordered so that natural alignment leaves no gaps, and a changed size or a checked offset stops
 * the build.
 */
#pragma once
// The records exchanged with the background tuning service and kept in its protocol rings.
// Byte layouts are fixed (little-endian, no padding); the static_asserts below pin them.
#include <bit>
#include <cstddef>
#include <cstdint>

// Numbers are copied in memory order without byte swapping, so a big-endian build would send
// reversed codes and lengths.
static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");

namespace kinetra {

// A code is the first 32-bit word of a block and decides how the bytes after it are read.
constexpr std::uint32_t REQ_READ_OPTIONS = 310;
constexpr std::uint32_t REQ_OLD_SERVICE_STOP = 561;
constexpr std::uint32_t REQ_GET_STATUS = 1010;
constexpr std::uint32_t REQ_SET_STATUS = 1011;
constexpr std::uint32_t REQ_GET_STATS = 1101;
constexpr std::uint32_t REQ_SET_STATS = 1102;
constexpr std::uint32_t REQ_PREPARE_STOP = 1601;
constexpr std::uint32_t REQ_REGISTRY = 2002;
constexpr std::uint32_t REQ_PROFILE_PROCESS = 3001;
constexpr std::uint32_t REQ_PROFILE_STOP_SERVICE = 3011;
constexpr std::uint32_t REQ_PROFILE_START_SERVICE = 3012;

// Values for dw_Operation inside a REQ_REGISTRY block; they are not request codes themselves.
constexpr std::uint32_t REGOP_WRITE_VALUE = 1;
constexpr std::uint32_t REGOP_DELETE_VALUE = 2;
constexpr std::uint32_t REGOP_DELETE_KEY = 3;

// Texts in the blocks: at most 255 UTF-16 characters, so a terminating zero always remains.
constexpr int kMaxTextChars = 255;

// Same field order as the Windows SYSTEMTIME: the day of the week stands before the day of the
// month. Eight 16-bit fields give 16 bytes with 2-byte alignment.
struct SYSTEMTIME16 {
  std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME16) == 16);

} // namespace kinetra

struct TKinetra3Status {
  std::uint32_t dw_Active_Kinetra;
  std::uint32_t dw_Active_Rules;
  std::uint32_t dw_Active_AutoClean_Temp;
  std::uint32_t dw_Active_AutoClean_Browser;
  std::uint32_t dw_Active_CustomClean;
  std::uint32_t dw_Active_Profile;  // 0 standard, 1 games, 2 office, 3 custom
};
static_assert(sizeof(TKinetra3Status) == 24);
static_assert(offsetof(TKinetra3Status, dw_Active_CustomClean) == 16);
static_assert(offsetof(TKinetra3Status, dw_Active_Profile) == 20);

// The eight 32-bit counters fill 32 bytes, which puts the 64-bit byte total on a multiple of 8
// without padding. An odd number of counters before it would insert a 4-byte gap.
struct TKinetra3Stats {
  std::uint32_t dw_Stats_KN_Boosted;
  std::uint32_t dw_Stats_Rules_Applied;
  std::uint32_t dw_Stats_Rules_ProcsTerminated;
  std::uint32_t dw_Stats_Profile_Changed;
  std::uint32_t dw_Stats_Profile_ProcsChanged;
  std::uint32_t dw_Stats_Profile_ServicesChanged;
  std::uint32_t dw_Stats_AutoClean_Started;
  std::uint32_t dw_Stats_AutoClean_ObjsDeleted;
  std::uint64_t u64_Stats_AutoClean_Bytes;
};
static_assert(sizeof(TKinetra3Stats) == 40);
static_assert(offsetof(TKinetra3Stats, dw_Stats_Profile_ServicesChanged) == 20);
static_assert(offsetof(TKinetra3Stats, dw_Stats_AutoClean_ObjsDeleted) == 28);
static_assert(offsetof(TKinetra3Stats, u64_Stats_AutoClean_Bytes) == 32);

// The service's option set; the program reads only the ring size and carries the rest.
struct TKinetra3Options {
  // Seven words take 28 bytes, which places the ring size at offset 28.
  std::uint32_t dw_Words[7];
  std::int32_t dw_ProtocolLimit;
  // The 32 bytes subtracted are the seven words plus the limit, leaving 5368 bytes that are
  // carried unread.
  std::uint8_t b_Rest[5400 - 32];
};
static_assert(sizeof(TKinetra3Options) == 5400);
static_assert(offsetof(TKinetra3Options, dw_ProtocolLimit) == 28);

// Five words take 20 bytes, and each text takes 256 * 2 = 512. So the key starts at 20, the value
// name at 532 and the data at 1044, and the block ends at 1556.
struct TKinetraRegistryRequest {
  std::uint32_t dw_Code;       // 2002
  std::uint32_t dw_Operation;  // 1 write a value, 2 delete a value, 3 delete the key
  std::uint32_t dw_ValueType;
  std::uint32_t dw_RootKey;
  std::uint32_t dw_DataLength;
  char16_t ws_Key[256];
  char16_t ws_ValueName[256];
  std::uint8_t b_Data[512];
};
static_assert(sizeof(TKinetraRegistryRequest) == 1556);
static_assert(offsetof(TKinetraRegistryRequest, dw_Operation) == 4);
static_assert(offsetof(TKinetraRegistryRequest, dw_ValueType) == 8);
static_assert(offsetof(TKinetraRegistryRequest, dw_RootKey) == 12);
static_assert(offsetof(TKinetraRegistryRequest, dw_DataLength) == 16);
static_assert(offsetof(TKinetraRegistryRequest, ws_Key) == 20);
static_assert(offsetof(TKinetraRegistryRequest, ws_ValueName) == 532);
static_assert(offsetof(TKinetraRegistryRequest, b_Data) == 1044);

// Shared by the process and service profile requests; dw_Code alone tells whether ws_Name is a
// program or a service.
struct TKinetraNameRequest {
  std::uint32_t dw_Code;
  char16_t ws_Name[256];
};
static_assert(sizeof(TKinetraNameRequest) == 516);
static_assert(offsetof(TKinetraNameRequest, ws_Name) == 4);

// The name takes 64 bytes, two words and the 16 service bytes bring the time to offset 88, and the
// record ends at 104.
struct TProtocolRecord_KN {
  char16_t ws_Name[32];
  std::uint32_t dw_InUse;
  std::uint32_t dw_Action;  // 2 ended, 3 adjusted, 4 start accelerated
  std::uint8_t b_Service[16];
  kinetra::SYSTEMTIME16 st_Time;
};
static_assert(sizeof(TProtocolRecord_KN) == 104);
static_assert(offsetof(TProtocolRecord_KN, dw_InUse) == 64);
static_assert(offsetof(TProtocolRecord_KN, dw_Action) == 68);
static_assert(offsetof(TProtocolRecord_KN, st_Time) == 88);

struct TProtocolRecord_AC {
  std::uint32_t dw_Action;   // 11 temp, 12 custom, 13 browser; 0 none
  std::uint32_t dw_Browser;  // 21..24
  std::uint32_t dw_Objects;
  std::uint32_t dw_Service;
  std::uint64_t u64_Bytes;
  kinetra::SYSTEMTIME16 st_Time;
};
static_assert(sizeof(TProtocolRecord_AC) == 40);
static_assert(offsetof(TProtocolRecord_AC, dw_Objects) == 8);
static_assert(offsetof(TProtocolRecord_AC, u64_Bytes) == 16);
static_assert(offsetof(TProtocolRecord_AC, st_Time) == 24);

struct TProtocolRecord_PB {
  std::uint32_t dw_Profile;
  std::uint32_t dw_ProcsChanged;
  std::uint32_t dw_ServicesChanged;
  // Without this word the time would move from offset 16 to 12 and the record would shrink from 32
  // to 28 bytes.
  std::uint32_t dw_Reserved;
  kinetra::SYSTEMTIME16 st_Time;
};
static_assert(sizeof(TProtocolRecord_PB) == 32);
static_assert(offsetof(TProtocolRecord_PB, dw_ServicesChanged) == 8);
static_assert(offsetof(TProtocolRecord_PB, st_Time) == 16);

// Process-wide records, zero at program start (the automatic page keeps what it last showed).
extern TKinetra3Status LastKinetraStatus;
// These are declarations only; IPCClient.cpp holds the single definitions.
extern TKinetra3Stats LastKinetraStats;
extern TKinetra3Options KinetraOptions;
