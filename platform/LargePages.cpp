#include "platform/LargePages.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>

namespace platform::LargePages {

void ask(void* p, std::size_t n) {
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (begin + kSize - 1) & ~(kSize - 1);
  const std::uintptr_t to = (begin + n) & ~(kSize - 1);
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void askForThreadHeap(std::size_t bytes) {
  // Where the heap goes on: a block too large for the thread's cache of freed blocks, which may
  // hold blocks of other threads' heaps, comes from the thread's own.
  constexpr std::size_t kProbe = 4096;
  constexpr std::uintptr_t kHeapSpan = std::uintptr_t(64) << 20;
  void* probe = std::malloc(kProbe);
  if (!probe) return;
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  const std::uintptr_t heapEnd = (at + kHeapSpan) & ~(kHeapSpan - 1);
  // Not a byte past them: a header the allocator writes there would be backed by a large page.
  ask(probe, std::size_t(std::min<std::uintptr_t>(heapEnd - at, bytes)));
  std::free(probe);
}

} // namespace platform::LargePages
