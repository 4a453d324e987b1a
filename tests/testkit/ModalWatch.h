#pragma once

namespace testkit {

// A modal window that nobody answers would hang a test until ctest kills it, with nothing said.
// Watched, such a window fails the running test with its class and title after a minute and is
// closed, so the test goes on to its end. Call once, after the application object exists.
void WatchModalWindows();

} // namespace testkit
