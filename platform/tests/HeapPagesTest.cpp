// The heap's new parts are asked for in large pages: the part it grew by carries the system's
// large-page mark afterwards, what was written there stays, and a call without growth asks
// nothing.
#include "platform/HeapPages.h"

#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace heap_pages_test {

// The VmFlags of the mapping that holds Address, from /proc/self/smaps.
QList<QByteArray> mappingFlagsOf(std::uintptr_t address) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly))
    return {};
  bool inside = false;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    // A mapping's line begins with its range ("from-to perms ..."), a field's with its name.
    const int dash = int(line.indexOf('-'));
    const int space = int(line.indexOf(' '));
    bool a = false, b = false;
    const std::uintptr_t from = dash > 0 ? line.left(dash).toULongLong(&a, 16) : 0;
    const std::uintptr_t to = space > dash && dash > 0 ? line.mid(dash + 1, space - dash - 1).toULongLong(&b, 16) : 0;
    if (a && b) {
      inside = from <= address && address < to;
    } else if (inside && line.startsWith("VmFlags:")) {
      return line.mid(8).simplified().split(' ');
    }
  }
  return {};
}

TEST(HeapPages, TheHeapsGrowthIsMarkedForLargePagesAndKeepsItsContent) {
  QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
  if (!thp.open(QIODevice::ReadOnly) || thp.readAll().contains("[never]"))
    GTEST_SKIP() << "no large pages on this system";
  platform::HeapPages::largeForGrowth();
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::vector<unsigned char*> blocks;
  constexpr std::size_t kBlock = 64 * 1024;
  while (reinterpret_cast<std::uintptr_t>(::sbrk(0)) < before + 16 * 1024 * 1024 && blocks.size() < 4096) {
    blocks.push_back(static_cast<unsigned char*>(std::malloc(kBlock)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), int(blocks.size() & 0xff), kBlock);
  }
  ASSERT_GE(reinterpret_cast<std::uintptr_t>(::sbrk(0)), before + 16 * 1024 * 1024) << "the heap did not grow";
  EXPECT_TRUE(platform::HeapPages::largeForGrowth());
  EXPECT_FALSE(platform::HeapPages::largeForGrowth()) << "asked again without growth";
  // A block wholly in the grown part: its mapping is marked.
  const auto last = reinterpret_cast<std::uintptr_t>(blocks.back());
  ASSERT_GT(last, before);
  EXPECT_TRUE(mappingFlagsOf(last).contains("hg")) << "flags: " << mappingFlagsOf(last).join(' ').constData();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const unsigned char expected = static_cast<unsigned char>((i + 1) & 0xff);
    EXPECT_TRUE(blocks[i][0] == expected && blocks[i][kBlock - 1] == expected) << "block " << i;
    std::free(blocks[i]);
  }
}

} // namespace heap_pages_test
