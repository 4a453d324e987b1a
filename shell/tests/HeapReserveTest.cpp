#include "shell/nogui_HeapReserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

enum Outcome { InLargePages = 0, NoReserve = 1, OwnMapping = 2, SmallPages = 3, ReserveInTests = 4 };

// A block of the given size, written through, where the reserve put it.
Outcome placeBlock(std::size_t size, bool inMainHeap) {
  auto* block = static_cast<char*>(std::malloc(size));
  std::memset(block, 1, size);
  const Mapping m = mappingAt(block + size / 2);
  if (inMainHeap && m.name != "[heap]")
    return OwnMapping;
  return m.hugeKb >= 2048 ? InLargePages : SmallPages;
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
  if (!HeapReserve::ReserveForProgram())
    return NoReserve;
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
  };
  for (const Case& c : cases)
    EXPECT_EQ(inFreshProcess(c.which), c.expected) << c.which << " (1: no reserve, 2: a mapping of its own, "
                                                   << "3: small pages, 4: a reserve outside the program)";
}
