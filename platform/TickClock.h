#pragma once
// The millisecond tick count (GetTickCount) as a clock a test can replace, and the
// high-resolution performance counter (QueryPerformanceCounter/Frequency) on the host's
// monotonic clock, counting at 10 MHz as Windows reports it.
#include "platform/WinTypes.h"

#include <QtGlobal>
#include <functional>

namespace win {
// Low 32 bits of the tick count; wraps after 49.7 days as on Windows.
DWORD GetTickCount();
quint64 GetTickCount64();
bool QueryPerformanceFrequency(qint64* frequency);
bool QueryPerformanceCounter(qint64* count);
} // namespace win

namespace platform::TickClock {
using Source = std::function<quint64()>;
// Replaces the tick source for every thread; an empty function restores the host's.
void setSource(Source source);
} // namespace platform::TickClock
