#include "platform/HiveMemory.h"

#include "platform/HiveFile.h"
#include "platform/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace platform {

namespace hive {

QByteArray largePageBytes(qsizetype size) {
  constexpr auto kPage = qsizetype(LargePages::kSize);
  if (size < kPage) return QByteArray(size, Qt::Uninitialized);
  const qsizetype room = (size + kPage - 1) / kPage * kPage;
  QByteArray bytes;
  bytes.reserve(room + kPage);
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.constData());
  const auto pad = qsizetype(((at + LargePages::kSize - 1) & ~(LargePages::kSize - 1)) - at);
  bytes.resize(pad + size);
  // Taken from the front, the bytes stay where they are: the text begins past them.
  bytes.remove(0, pad);
  LargePages::ask(bytes.data(), std::size_t(room));
  return bytes;
}

} // namespace hive

void HiveFile::makeRoomForTree(qsizetype textBytes) {
  // Blocks below the program's mmap threshold come from the thread's own heap and grow it in
  // one step each; given back, they stay its room (the program trims a heap only far past it).
  constexpr std::size_t kStep = std::size_t(8) << 20;
  // A tree takes one and a half times its text, keys out of order up to three quarters; past its
  // room a thread's heap grows a page at a time. Room never touched costs nothing.
  const std::size_t want = std::size_t(textBytes) * 2;
  LargePages::askForThreadHeap(want);
  std::vector<void*> blocks;
  for (std::size_t got = 0; got < want; got += kStep) {
    void* block = std::malloc(kStep);
    if (!block) break;
    blocks.push_back(block);
  }
  // The last first: a heap whose neighbour below is still full is not let go while it empties.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

} // namespace platform
