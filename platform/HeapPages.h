#pragma once
// A long listing grows the program's main heap by hundreds of megabytes, a row at a time. On a
// virtual machine the first touch of every small page is a trip to the host; the heap's new
// parts are asked for in large pages instead.
namespace platform::HeapPages {

// Asks large pages for what the main heap grew by since the last call (on the first, for its
// free end). Cheap when it did not grow: no system call. False when nothing was asked.
bool largeForGrowth();

} // namespace platform::HeapPages
