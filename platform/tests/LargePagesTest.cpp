#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

} // namespace

// A text of a large page or more begins on a large page and, written, lies in large pages where
// the system offers them; a smaller one is plain bytes of its size.
TEST(LargePages, LargeBytesBeginOnALargePageAndLieInLargePages) {
  const auto page = qsizetype(LargePages::kSize);
  for (const qsizetype size : {qsizetype(0), page - 1, page, 3 * page + 5}) {
    SCOPED_TRACE(size);
    QByteArray bytes = LargePages::bytes(size);
    ASSERT_EQ(bytes.size(), size);
    if (size < page) continue;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.constData()) % LargePages::kSize, 0u);
    std::memset(bytes.data(), 1, std::size_t(size));
    if (largePagesOffered()) EXPECT_GE(largePageKbAt(bytes.constData() + page / 2), 2048);
    // Grown past its room, it is an ordinary text.
    bytes.append(QByteArray(page, '\2'));
    EXPECT_EQ(bytes.at(size - 1), '\1');
    EXPECT_EQ(bytes.at(bytes.size() - 1), '\2');
  }
}
