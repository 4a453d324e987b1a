/*
 * Checks the arguments of a hive load or unload, then hands over to the current machine's registry
 * store and returns its result.
 */
#include "platform/WinRegHive.h"

#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"

namespace win {

LONG RegLoadKeyW(HKEY root, const QString& subKey, const QString& file) {
  if (root != HKEY_USERS || subKey.isEmpty())
    return ERROR_INVALID_PARAMETER;
  platform::Machine* machine = platform::Machine::current();
  if (!machine)
    return ERROR_INVALID_HANDLE;
  const QString host = platform::WinPath::toHost(file);
  // Empty means a path that cannot be mapped, such as a relative one; a merely missing file still
  // reaches mountHive.
  if (host.isEmpty())
    return ERROR_FILE_NOT_FOUND;
  return machine->registry().mountHive(subKey, host);
}

LONG RegUnLoadKeyW(HKEY root, const QString& subKey) {
  if (root != HKEY_USERS || subKey.isEmpty())
    return ERROR_INVALID_PARAMETER;
  platform::Machine* machine = platform::Machine::current();
  if (!machine)
    return ERROR_INVALID_HANDLE;
  // Takes the name given at mounting, not the file.
  return machine->registry().unmountHive(subKey);
}

} // namespace win
