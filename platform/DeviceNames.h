#pragma once
// Names Windows keeps for its devices: no file of the machine can have one.
#include <QString>

namespace platform::WinPath {

// A name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), in any case, with or
// without an extension ("nul.txt", "Com1 .ini"): a file cannot have it.
bool isDeviceName(const QString& fileName);

} // namespace platform::WinPath
