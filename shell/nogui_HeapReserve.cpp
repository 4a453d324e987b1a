#include "shell/nogui_HeapReserve.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace HeapReserve {

namespace {
constexpr std::size_t kMB = 1024 * 1024;
// Blocks up to this size come from the heap instead of a mapping of their own (a maximised
// window's backing picture is about 8 MB).
constexpr int kLargestHeapBlock = 16 * kMB;
// What the main heap grows by beyond a request: its first growth is most of its reserve.
constexpr int kGrowth = 32 * kMB;
// Free memory at a heap's end is given back only past this; above the reserve, so the reserve
// is not given back at once.
constexpr int kGiveBackAbove = 64 * kMB;
// Larger than the free end of a heap at the start: taken and given back to make the reserve.
constexpr std::size_t kBlock = 8 * kMB;
// The unit of a large page.
constexpr std::uintptr_t kLargePage = 2 * kMB;

// Blocks that keep the small-page part of a heap out of its reserve; kept for good.
void keep(void* filler) {
  static std::mutex mutex;
  static std::vector<void*> kept;
  const std::lock_guard<std::mutex> lock(mutex);
  kept.push_back(filler);
}

std::atomic<bool> g_programReserve{false};

// Reserves the free end of the calling thread's heap.
bool reserve() {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The block is carved from the free end of the thread's heap and makes the heap grow; freed,
  // it joins that end again, and the large pages are asked for from where it began.
  // Volatile: the pair must not be optimised away.
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile block = std::malloc(kBlock);
  const auto begin = reinterpret_cast<std::uintptr_t>(static_cast<void*>(block));
  std::free(block);
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (begin == 0)
    return false;
  std::uintptr_t end = begin + kBlock;
  // In the main heap the break moved past the block: the reserve reaches to it.
  if (after != before && begin < after && end <= after)
    end = after;
  const std::uintptr_t from = begin & ~(page - 1);
  const std::uintptr_t to = (end + page - 1) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0)
    return false;
  // The large page the free end begins in has small pages already (the heap's own header, or
  // its last blocks): what follows is allocated from the next whole large page on.
  const std::uintptr_t boundary = (begin + kLargePage - 1) & ~(kLargePage - 1);
  if (boundary > begin && boundary < to)
    keep(std::malloc(boundary - begin));
  return true;
}
} // namespace

bool ReserveForProgram() {
  static const bool done = [] {
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) != 1 || mallopt(M_TOP_PAD, kGrowth) != 1 ||
        mallopt(M_TRIM_THRESHOLD, kGiveBackAbove) != 1)
      return false;
    const bool made = reserve();
    g_programReserve = made;
    return made;
  }();
  return done;
}

bool ReserveForThisThread() { return g_programReserve && reserve(); }

bool BackMainHeapAhead(std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (!g_programReserve)
    return false;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // The main heap's free end is its top block, keepcost bytes long.
  const std::size_t top = mallinfo2().keepcost;
  if (top == 0 || top > end)
    return false;
  std::uintptr_t from = (end - top + page - 1) & ~(page - 1);
  const std::uintptr_t to = std::min<std::uintptr_t>(end & ~(page - 1), from + bytes);
  bool backed = false;
  // A step at a time: the system holds the address space's lock while it backs a step.
  while (from < to) {
    const std::uintptr_t step = std::min<std::uintptr_t>(to, (from + kLargePage) & ~(kLargePage - 1));
    if (madvise(reinterpret_cast<void*>(from), step - from, MADV_POPULATE_WRITE) != 0)
      break;
    backed = true;
    from = step;
  }
  return backed;
#else
  (void)bytes;
  return false;
#endif
}

} // namespace HeapReserve
