/*
 * Turns a path that leads out of the machine into one shared failure, and can tell beforehand
 * whether a change would meet it.
 */
#include "platform/NotPicked.h"

#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <cerrno>

namespace platform::NotPicked {

bool refuse(const QString& path) {
  MachineBounds::tellNotPicked(path);
  win::SetLastError(ERROR_NOT_PICKED);
  return false;
}

bool refused(const QString& windowsPath) {
  namespace MF = MachineFiles;
  const Machine* machine = Machine::current();
  const QString host = machine ? WinPath::toHost(windowsPath) : QString();
  if (host.isEmpty())
    return false;
  const MF::Place place = MF::placeOfHost(machine->prefix(), host);
  if (!place.inPrefix())
    return !MachineBounds::mayChange(windowsPath);
  MF::Parent parent;
  // Only EXDEV counts as refused; a parent that is missing or fails to open otherwise gives false.
  return !MF::openParent(place.root, place.relative, false, &parent) && errno == EXDEV;
}

} // namespace platform::NotPicked
