#pragma once
// Picks as a person makes them in the picker, for tests that stand in for the window: the test
// holds what it picked for as long as the window would.
#include "platform/MachineBounds.h"

#include <QDir>
#include <QFileInfo>

namespace platform::MachineBounds::testing {

struct Picks {
  static PickHold look(const QString& windowsPath) { return markPicked(windowsPath, Purpose::Look, PickKey()); }
  static PickHold change(const QString& windowsPath) { return markPicked(windowsPath, Purpose::Change, PickKey()); }
};

// How many handles this process holds open on the host folder or file (its real path): what keeps
// a drive busy.
inline int handlesOn(const QString& realHostPath) {
  int n = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    n += QFileInfo(fds.filePath(fd)).symLinkTarget() == realHostPath;
  return n;
}

} // namespace platform::MachineBounds::testing
