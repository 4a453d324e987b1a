#pragma once
// The layer's one answer for a path it does not walk, write or delete because it leads out of
// the machine and the user did not pick it this session (MachineBounds::mayChange), or because
// a link on its way leaves the prefix. One code for both, so every page, count, outcome record
// and log line says the same thing for it, instead of "Access is denied." or a missing path for
// a folder that exists. Windows leaves the codes with bit 29 set to applications: no system
// code means this one too.
#include "platform/WinTypes.h"

#include <QString>

namespace platform {

constexpr win::DWORD ERROR_NOT_PICKED = 0x20000000u | 0x0101u;

namespace NotPicked {

// Says the refusal of Path (host or Windows) on the log and makes ERROR_NOT_PICKED the last
// error; false, for "return refuse(...)".
bool refuse(const QString& path);

// Whether the layer refuses a change at a Windows path for that reason before it looks at the
// entry: outside the prefix and not picked, or reached only through a link that leaves it.
// Nothing is logged: for a question that is not to be asked about such an item.
bool refused(const QString& windowsPath);

} // namespace NotPicked

} // namespace platform
