#pragma once
// Milliseconds since the system started, 64-bit (the host's uptime stands in for Windows').
#include <QtGlobal>

namespace platform {
quint64 TickCount64();
} // namespace platform
