#include "foundation/TCPUUsage.h"

#include "platform/OsInfo.h"

#include <algorithm>
#include <cmath>

namespace {

bool layerTimes(TSystemTimes* times) {
  platform::OsInfo::SystemTimes t;
  if (!platform::OsInfo::systemTimes(&t))
    return false;
  times->idle = t.idle;
  times->kernel = t.kernel;
  times->user = t.user;
  return true;
}

} // namespace

TCPUUsage::TCPUUsage() : m_source(layerTimes) {}

TCPUUsage::TCPUUsage(TSystemTimesSource source)
    : m_source(source ? std::move(source) : TSystemTimesSource(layerTimes)) {}

int TCPUUsage::Get_CPU_UsagePercent() {
  TSystemTimes now;
  if (!m_source(&now))
    return 0;

  std::int64_t sample = 0;
  if (nCPU_last_Idle != 0) {
    // Differences as signed values: a counter that went back gives a negative sample (0).
    const double dIdle = double(std::int64_t(now.idle - nCPU_last_Idle));
    const double dKernel = double(std::int64_t(now.kernel - nCPU_last_Kernel));
    const double dUser = double(std::int64_t(now.user - nCPU_last_User));
    const double total = dKernel + dUser;
    if (total != 0) {
      // Round half to even, as the default rounding mode does.
      sample = std::int64_t(std::nearbyint(100.0 * (dKernel - dIdle + dUser) / total)) + 1;
    } else {
      // No time passed between two calls: the load is what it was.
      sample = CPU_Usage_Array[5];
    }
  }
  if (sample < 0)
    sample = 0;
  nCPU_last_Idle = now.idle;
  nCPU_last_Kernel = now.kernel;
  nCPU_last_User = now.user;

  std::rotate(CPU_Usage_Array, CPU_Usage_Array + 1, CPU_Usage_Array + 6);
  CPU_Usage_Array[5] = std::int32_t(std::min<std::int64_t>(sample, 100));

  std::int64_t sum = 0;
  for (std::int32_t s : CPU_Usage_Array)
    sum += s;
  return int(std::clamp<std::int64_t>(sum / 6, 0, 100));
}
