#include "platform/HeapPages.h"

#include <atomic>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::HeapPages {

namespace {
// Where the heap ended at the last call (0: never called).
std::atomic<std::uintptr_t> g_heapAdvisedTo{0};
} // namespace

bool largeForGrowth() {
  // sbrk(0) reads the break the allocator keeps; it asks the system nothing.
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (end == std::uintptr_t(-1))
    return false;
  std::uintptr_t from = g_heapAdvisedTo.load();
  if (end == from)
    return false;
  if (!g_heapAdvisedTo.compare_exchange_strong(from, end))
    return false;  // another thread asks for this growth
  // A heap given back below the last mark grows again from where it ends now.
  if (end < from)
    return false;
  if (from == 0) {
    // The free end of the heap, not yet handed out.
    const std::size_t top = mallinfo2().keepcost;
    if (top == 0 || top > end)
      return false;
    from = end - top;
  }
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  from = (from + page - 1) & ~(page - 1);
  const std::uintptr_t to = end & ~(page - 1);
  return from < to && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
}

} // namespace platform::HeapPages
