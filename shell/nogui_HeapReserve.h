#pragma once

#include <cstddef>

// The program's heap in large pages: a start touches tens of megabytes of fresh memory, and on
// virtual machines every first touch of a small page is expensive. Tests and tools keep the
// allocator's defaults.
namespace HeapReserve {

// First thing of the program: keeps large blocks (window pictures, the hive files' text) in
// the heap and reserves room at the end of the main heap that the system is asked to back with
// large pages. False when the system offers no large pages or the heap could not grow; the
// allocator then works as before.
bool ReserveForProgram();

// First thing on a thread that allocates megabytes during the start: a few megabytes of its
// own heap in large pages. Does nothing unless the program's reserve was made.
bool ReserveForThisThread();

// From another thread: backs the next bytes of the main heap's free end now, in steps of one
// large page, so the main thread does not wait for the system to clear them when it gets
// there. Contents are left as they are. False when there is no reserve or nothing was backed.
bool BackMainHeapAhead(std::size_t bytes);

} // namespace HeapReserve
