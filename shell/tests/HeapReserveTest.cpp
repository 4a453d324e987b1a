#include "shell/nogui_HeapReserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool largePagesOffered() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

struct Mapping {
  std::string name;
  long hugeKb = -1;
};

// The mapping of this process that holds p, as /proc/self/smaps tells it.
Mapping mappingAt(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  Mapping found;
  while (std::getline(in, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      if (inside)
        break;
      inside = at >= from && at < to;
      if (inside) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6 && fields >> field; ++i)
          if (i == 5)
            found.name = field;
      }
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      found.hugeKb = std::strtol(line.c_str() + 14, nullptr, 10);
    }
  }
  return found;
}

enum Outcome { InLargePages = 0, NoReserve = 1, OwnMapping = 2, SmallPages = 3, ReserveInTests = 4, NotBacked = 5 };

// A block of the given size, written through, where the reserve put it.
Outcome placeBlock(std::size_t size, bool inMainHeap) {
  auto* block = static_cast<char*>(std::malloc(size));
  std::memset(block, 1, size);
  const Mapping m = mappingAt(block + size / 2);
  if (inMainHeap && m.name != "[heap]")
    return OwnMapping;
  return m.hugeKb >= 2048 ? InLargePages : SmallPages;
}

// Whether every page of the range is backed, before anything was written to it.
bool resident(const void* p, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + size + page - 1) & ~(page - 1);
  std::vector<unsigned char> pages((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0)
    return false;
  for (unsigned char in : pages)
    if (!(in & 1))
      return false;
  return true;
}

// The allocator's settings and the heap are the whole process's: each check runs in a fresh
// copy of this test program, whose heap is as small as a start's.
constexpr const char* kChildVariable = "TRV_HEAP_RESERVE_CHILD";

Outcome check(const std::string& which) {
  if (which == "thread-without-program") {
    Outcome outcome = NoReserve;
    std::thread([&] { outcome = HeapReserve::ReserveForThisThread() ? ReserveInTests : NoReserve; }).join();
    return outcome;
  }
  if (which == "ahead-without-program")
    return HeapReserve::BackMainHeapAhead(4u << 20) ? ReserveInTests : NoReserve;
  if (!HeapReserve::ReserveForProgram())
    return NoReserve;
  // Backed from another thread; a block the main thread then takes is there, in large pages,
  // and what it already held is unchanged.
  if (which == "ahead") {
    auto* held = static_cast<char*>(std::malloc(4096));
    std::memset(held, 7, 4096);
    bool backed = false;
    std::thread([&] { backed = HeapReserve::BackMainHeapAhead(16u << 20); }).join();
    if (!backed)
      return NoReserve;
    for (int i = 0; i < 4096; ++i)
      if (held[i] != 7)
        return NotBacked;
    // The allocator writes at the ends of a block itself: the middle tells.
    constexpr std::size_t size = 12u << 20;
    auto* block = static_cast<char*>(std::malloc(size));
    if (!resident(block + (2u << 20), size - (4u << 20)))
      return NotBacked;
    return mappingAt(block + size / 2).hugeKb >= 2048 ? InLargePages : SmallPages;
  }
  // A 1122x737 window's backing picture: far above the allocator's usual limit for the heap.
  if (which == "main")
    return placeBlock(1122 * 737 * 4, true);
  // The text of a real prefix's system.reg, read on the hive thread.
  Outcome outcome = NoReserve;
  std::thread([&] {
    if (HeapReserve::ReserveForThisThread())
      outcome = placeBlock(1700000, false);
  }).join();
  return outcome;
}

Outcome inFreshProcess(const std::string& which) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildVariable, which.c_str(), 1);
    execl("/proc/self/exe", "shell_core_tests", "--gtest_filter=HeapReserve.*", static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : Outcome(100);
}

} // namespace

TEST(HeapReserve, LargeBlocksOfTheStartLieInLargePages) {
  if (const char* which = std::getenv(kChildVariable))
    _exit(check(which));
  if (!largePagesOffered())
    GTEST_SKIP() << "this system offers no large pages to programs";
  struct Case {
    const char* which;
    Outcome expected;
  } const cases[] = {
      {"main", InLargePages},                  // the window's picture in the main heap
      {"thread", InLargePages},                // the hive text on the thread reading it
      {"thread-without-program", NoReserve},   // tests and tools keep the allocator as it is
      {"ahead", InLargePages},                 // the main heap backed ahead by another thread
      {"ahead-without-program", NoReserve},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inFreshProcess(c.which), c.expected) << c.which << " (1: no reserve, 2: a mapping of its own, "
                                                   << "3: small pages, 4: a reserve outside the program, 5: not backed)";
}
