/*
 * Answers tick counts from a replaceable source, or from platform::TickCount64() when none is set.
 * The performance counter reads the monotonic clock and ignores that source.
 */
#include "platform/TickClock.h"
#include "platform/TickCount.h"

#include <QMutex>
#include <ctime>
#include <memory>

namespace platform::TickClock {
namespace {
QMutex g_lock;
std::shared_ptr<Source> g_source;

std::shared_ptr<Source> current() {
  QMutexLocker lock(&g_lock);
  return g_source;
}
} // namespace

void setSource(Source source) {
  QMutexLocker lock(&g_lock);
  g_source = source ? std::make_shared<Source>(std::move(source)) : nullptr;
}

} // namespace platform::TickClock

namespace win {

quint64 GetTickCount64() {
  // The copied pointer keeps the source alive while it runs outside the lock, even if setSource()
  // swaps it meanwhile.
  if (const auto s = platform::TickClock::current())
    return (*s)();
  return platform::TickCount64();
}

DWORD GetTickCount() { return DWORD(GetTickCount64() & 0xFFFFFFFFu); }

bool QueryPerformanceFrequency(qint64* frequency) {
  if (!frequency)
    return false;
  *frequency = 10000000;
  return true;
}

bool QueryPerformanceCounter(qint64* count) {
  // One count is 100 ns: 2 s and 500 ns give 20000005.
  timespec ts{};
  if (!count || clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    return false;
  *count = qint64(ts.tv_sec) * 10000000 + qint64(ts.tv_nsec / 100);
  return true;
}

} // namespace win
