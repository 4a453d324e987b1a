#pragma once
// Memory filled in one go (a hive's text and tree, a heap's reserve) asked for in large pages:
// on a virtual machine every first touch of a small page is a trip to the host.
#include <cstddef>
#include <cstdint>

namespace platform::LargePages {

// The unit of a large page.
constexpr std::uintptr_t kSize = std::uintptr_t(2) << 20;

// Asks for large pages over the whole large pages within [P, P + N).
void ask(void* p, std::size_t n);

// Asks for large pages over the next Bytes of the calling thread's heap, before the thread
// carves blocks from it: a page the allocator touches first (the header it writes past a block)
// would take its whole large page in small ones. Threads other than the main one only: their
// heaps span an aligned 64 MiB at most, and the request stays within the heap.
void askForThreadHeap(std::size_t bytes);

} // namespace platform::LargePages
