#pragma once
// SHChangeNotify: on Windows the desktop hears that associations or files changed. Here no
// desktop listens; the layer records each call so callers can be checked.
#include "platform/WinTypes.h"

#include <QList>

namespace win {

constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr DWORD SHCNF_IDLIST = 0x0000;

void SHChangeNotify(LONG eventId, DWORD flags, const void* item1, const void* item2);

} // namespace win

namespace platform::ShellNotify {

// The event ids told since the last clear (at most the last 100).
QList<win::LONG> recorded();
void clearRecorded();

} // namespace platform::ShellNotify
