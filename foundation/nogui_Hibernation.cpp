/*
 * Looks for hiberfil.sys on the drive whose letter starts the system folder path; an empty path
 * gives false.
 */
#include "foundation/nogui_Hibernation.h"

#include "foundation/quib_apptools2.h"
#include "platform/WinFile.h"

namespace nogui_Hibernation {

bool Is_HiberFilePresent() {
  const QString sys = quib_apptools2::SystemFolder;
  if (sys.isEmpty())
    return false;
  return win::FileExists(sys.left(1) + QStringLiteral(":\\hiberfil.sys"));
}

} // namespace nogui_Hibernation
