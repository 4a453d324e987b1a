#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

bool largePagesOffered() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

// The kilobytes in large pages of this process's mapping that holds P, as /proc/self/smaps
// tells it; -1 when no mapping holds it.
long largePageKbAt(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      if (inside) break;
      inside = at >= from && at < to;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::strtol(line.c_str() + 14, nullptr, 10);
    }
  }
  return -1;
}

// Where the text lies, in a fresh copy of this test program: memory the process has used before is
// backed already, in whatever pages it had. 0: in large pages, 1: not on a large page's start,
// 2: in small pages, 3: contents lost.
constexpr const char* kChildVariable = "TRV_LARGE_PAGES_CHILD";

int placeText(qsizetype size, bool checkPages) {
  const auto page = qsizetype(LargePages::kSize);
  QByteArray bytes = LargePages::bytes(size);
  if (reinterpret_cast<std::uintptr_t>(bytes.constData()) % LargePages::kSize != 0) return 1;
  std::memset(bytes.data(), 1, std::size_t(size));
  if (checkPages && largePageKbAt(bytes.constData() + page / 2) < 2048) return 2;
  // Grown past its room, it is an ordinary text.
  bytes.append(QByteArray(page, '\2'));
  return bytes.at(size - 1) == '\1' && bytes.at(bytes.size() - 1) == '\2' ? 0 : 3;
}

int inFreshProcess(qsizetype size) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildVariable, std::to_string(size).c_str(), 1);
    execl("/proc/self/exe", "platform_core_tests", "--gtest_filter=LargePages.*", static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

// A text of a large page or more begins on a large page and, written, lies in large pages where
// the system offers them; a smaller one is plain bytes of its size.
TEST(LargePages, LargeBytesBeginOnALargePageAndLieInLargePages) {
  if (const char* size = std::getenv(kChildVariable)) _exit(placeText(std::atoll(size), largePagesOffered()));
  const auto page = qsizetype(LargePages::kSize);
  for (const qsizetype size : {qsizetype(0), page - 1}) EXPECT_EQ(LargePages::bytes(size).size(), size);
  for (const qsizetype size : {page, 3 * page + 5})
    EXPECT_EQ(inFreshProcess(size), 0) << size << " (1: not on a large page's start, 2: small pages, 3: contents lost)";
}
