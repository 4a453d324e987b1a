#pragma once
// Picks as a person makes them in the picker, for tests that stand in for the window.
#include "platform/MachineBounds.h"

namespace platform::MachineBounds::testing {

struct Picks {
  static void look(const QString& windowsPath) { markPicked(windowsPath, Purpose::Look, PickKey()); }
  static void change(const QString& windowsPath) { markPicked(windowsPath, Purpose::Change, PickKey()); }
};

} // namespace platform::MachineBounds::testing
