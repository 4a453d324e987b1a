#pragma once
// Saving and replacing whole hives, in the shape of RegFlushKey, RegSaveKey and RegReplaceKey,
// on the current machine. A hive root is HKEY_LOCAL_MACHINE (system.reg), HKEY_USERS\.DEFAULT
// (userdef.reg) or HKEY_USERS\<SID> (user.reg).
#include "platform/WinTypes.h"

#include <QString>

namespace win {

// Saves the machine's hives that have unsaved changes.
LONG RegFlushKey(HKEY key);
// Writes the hive whose root Key is into a new file (a Windows path) as Wine writes it:
// ERROR_ALREADY_EXISTS for an existing file, ERROR_INVALID_PARAMETER for a key that is no
// hive root. The file equals what the store would save now.
LONG RegSaveKeyW(HKEY key, const QString& file, const void* securityAttributes = nullptr);
// Records that the hive of Key\SubKey (a hive root; SubKey empty) is replaced by NewFile at
// the machine's next writable opening, the old hive going into OldFile. ERROR_ACCESS_DENIED
// on a read-only machine or hive, ERROR_FILE_NOT_FOUND for a missing NewFile, ERROR_BADDB
// when NewFile does not load.
LONG RegReplaceKeyW(HKEY key, const QString& subKey, const QString& newFile, const QString& oldFile);

} // namespace win
