#include "platform/TickCount.h"

#include <ctime>

namespace platform {

quint64 TickCount64() {
  timespec ts{};
  // Boot-based clock: counts suspended time too, as the Windows tick count does.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
    return 0;
  return quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec / 1000000);
}

} // namespace platform
