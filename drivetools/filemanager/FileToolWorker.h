#pragma once
// Long file work off the GUI thread: the work runs on a worker thread while the GUI thread
// keeps its events going (Stop sets the stop flag the engines poll); Tick runs on the GUI
// thread every 50 ms while the work runs and once after it ended, for the progress bar.
#include <functional>

namespace drivetools {

void RunFileWork(const std::function<void()>& work, const std::function<void()>& tick = {});

} // namespace drivetools
