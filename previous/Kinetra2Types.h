#pragma once
// The records the previous release exchanges with the background tuning service. Byte layouts
// are fixed (little-endian, no padding); the static_asserts pin them.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");

namespace kinetra2 {

constexpr std::uint32_t REQ_READ_HISTORY = 101;
constexpr std::uint32_t REQ_CLEAR_HISTORY = 103;
constexpr std::uint32_t REQ_SERVICE_STATUS = 245;
constexpr std::uint32_t REQ_GAMEMODE_ON = 246;
constexpr std::uint32_t REQ_GAMEMODE_OFF = 247;
constexpr std::uint32_t REQ_READ_OPTIONS = 310;
constexpr std::uint32_t REQ_WRITE_OPTIONS = 311;
constexpr std::uint32_t REQ_STOP_NOTICE = 561;

// Words of the service status.
constexpr int WORD_GAMEMODE_ACTIVE = 0;
constexpr int WORD_SERVICE_ACTIVE = 1;
constexpr int WORD_GAMEMODE_BUSY = 7;
constexpr int WORD_PROCESS_TUNING = 9;
constexpr int WORD_AUTO_CLEANING = 10;

constexpr int kHistorySlots = 10;
constexpr int kProcessNameChars = 256;

} // namespace kinetra2

// Reply of request 245.
struct TKinetra2ServiceStatus {
  std::uint32_t dw_Words[27];
};
static_assert(sizeof(TKinetra2ServiceStatus) == 108);

// The service's options record (requests 310 and 311); only the two switches are ours.
struct TKinetra2Options {
  std::uint8_t b_Head[40];
  std::uint32_t dw_ProcessTuning;  // 1 on, 0 off
  std::uint32_t dw_AutoCleaning;   // 1 on, 0 off
  std::uint8_t b_Rest[5424 - 48];
};
static_assert(sizeof(TKinetra2Options) == 5424);
static_assert(offsetof(TKinetra2Options, dw_ProcessTuning) == 40);
static_assert(offsetof(TKinetra2Options, dw_AutoCleaning) == 44);

struct TKinetra2SystemTime {
  std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(TKinetra2SystemTime) == 16);

// One action of the service's history.
#pragma pack(push, 4)
struct TKinetra2HistoryEntry {
  std::uint32_t dw_Action;        // 0: empty slot
  TKinetra2SystemTime st_Time;
  std::uint32_t dw_TimeIndex;     // changes when the history changes
  std::uint64_t u64_Bytes;        // cleaning actions
  std::uint8_t b_Unused1[4];
  std::uint32_t dw_Kind;          // kind of a process action (action 1)
  std::uint8_t b_Unused2[8];
  char16_t ws_Process[kinetra2::kProcessNameChars];
};
#pragma pack(pop)
static_assert(sizeof(TKinetra2HistoryEntry) == 560);
static_assert(offsetof(TKinetra2HistoryEntry, st_Time) == 4);
static_assert(offsetof(TKinetra2HistoryEntry, dw_TimeIndex) == 20);
static_assert(offsetof(TKinetra2HistoryEntry, u64_Bytes) == 24);
static_assert(offsetof(TKinetra2HistoryEntry, dw_Kind) == 36);
static_assert(offsetof(TKinetra2HistoryEntry, ws_Process) == 48);

// Reply of request 101: ten entries, the last one the newest.
struct TKinetra2StatusBlock {
  TKinetra2HistoryEntry Entries[kinetra2::kHistorySlots];
};
static_assert(sizeof(TKinetra2StatusBlock) == 5600);
static_assert(offsetof(TKinetra2StatusBlock, Entries[9]) == 5040);
