#include "platform/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <vector>

namespace platform::LargePages {

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

std::atomic<bool> g_off{false};

// Asks for large pages over the whole large pages within [P, P + N).
void ask(void* p, std::size_t n) {
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (begin + kSize - 1) & ~(kSize - 1);
  const std::uintptr_t to = (begin + n) & ~(kSize - 1);
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Asks for large pages over the next Bytes of the calling thread's heap, before the thread
// carves blocks from it: a page the allocator touches first (the header it writes past a block)
// would take its whole large page in small ones. Threads other than the main one only: their
// heaps span an aligned 64 MiB at most, and the request stays within the heap.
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

} // namespace

void setUpHeap() {
  if (g_off) return;
  // Blocks up to this size come from the heap instead of a mapping of their own (a maximised
  // window's backing picture is about 8 MB).
  constexpr int kLargestHeapBlock = int(16 * kMB);
  // What the main heap grows by beyond a request.
  constexpr int kGrowth = int(32 * kMB);
  // Free memory at a heap's end is given back only past this, so room made is not given back
  // at once.
  constexpr int kGiveBackAbove = int(64 * kMB);
  ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  ::mallopt(M_TOP_PAD, kGrowth);
  ::mallopt(M_TRIM_THRESHOLD, kGiveBackAbove);
}

QByteArray bytes(qsizetype size) {
  constexpr auto kPage = qsizetype(kSize);
  if (size < kPage || g_off) return QByteArray(size, Qt::Uninitialized);
  const qsizetype room = (size + kPage - 1) / kPage * kPage;
  QByteArray bytes;
  bytes.reserve(room + kPage);
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.constData());
  const auto pad = qsizetype(((at + kSize - 1) & ~(kSize - 1)) - at);
  bytes.resize(pad + size);
  // Taken from the front, the bytes stay where they are: the text begins past them.
  bytes.remove(0, pad);
  ask(bytes.data(), std::size_t(room));
  return bytes;
}

void makeRoom(std::size_t bytes) {
  if (g_off) return;
  // Blocks below the program's mmap threshold come from the thread's own heap and grow it in
  // one step each; given back, they stay its room (the program trims a heap only far past it).
  constexpr std::size_t kStep = 8 * kMB;
  askForThreadHeap(bytes);
  std::vector<void*> blocks;
  for (std::size_t got = 0; got < bytes; got += kStep) {
    void* block = std::malloc(kStep);
    if (!block) break;
    blocks.push_back(block);
  }
  // The last first: a heap whose neighbour below is still full is not let go while it empties.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

void fill(void* p, std::size_t size) {
  if (g_off) return;
  ask(p, size);
#ifdef MADV_POPULATE_WRITE
  ::madvise(p, size, MADV_POPULATE_WRITE);
#endif
}

void turnOff() { g_off = true; }

} // namespace platform::LargePages
