#pragma once
// System CPU load sampler: one sample per call (a timer calls it about once a second), the
// result the average of the last six samples.
#include <cstdint>
#include <functional>

struct TSystemTimes {
  std::uint64_t idle = 0;    // FILETIME units
  std::uint64_t kernel = 0;  // includes idle
  std::uint64_t user = 0;
};
// Fills the system's idle, kernel and user times; false when they cannot be read.
using TSystemTimesSource = std::function<bool(TSystemTimes*)>;

class TCPUUsage {
public:
  TCPUUsage();  // times from the platform layer
  explicit TCPUUsage(TSystemTimesSource source);

  // Smoothed load in percent, 0..100.
  int Get_CPU_UsagePercent();

private:
  TSystemTimesSource m_source;
  std::uint64_t nCPU_last_Idle = 0;
  std::uint64_t nCPU_last_Kernel = 0;
  std::uint64_t nCPU_last_User = 0;
  std::int32_t CPU_Usage_Array[6] = {0, 0, 0, 0, 0, 0};  // oldest first
};
