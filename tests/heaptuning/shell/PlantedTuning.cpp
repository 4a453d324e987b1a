// A start that sets the allocator itself: the heap-tuning check refuses both calls.
#include <malloc.h>
#include <sys/mman.h>

void plantedStart(void* p) {
  ::mallopt(M_TOP_PAD, 1 << 25);
  madvise(p, 1 << 21, MADV_HUGEPAGE);
}
