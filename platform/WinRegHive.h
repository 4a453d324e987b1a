#pragma once
// Loading a user's registry hive file below HKEY_USERS and unloading it again, in the shape of
// RegLoadKey / RegUnLoadKey, on the current machine. The file is a hive in Wine's text format;
// it is saved back (a new file renamed over the old one) on unload and with the machine's
// hives. Refused: another root than HKEY_USERS (ERROR_INVALID_PARAMETER), a binary Windows hive
// or any file that does not parse (ERROR_BADDB), a file already loaded, the machine's own
// hives among them (ERROR_SHARING_VIOLATION), a name in use (ERROR_ALREADY_EXISTS).
#include "platform/WinTypes.h"

#include <QString>

namespace win {

// File is a Windows path on the machine.
LONG RegLoadKeyW(HKEY root, const QString& subKey, const QString& file);
LONG RegUnLoadKeyW(HKEY root, const QString& subKey);

} // namespace win
