// A large hive text read in parts, each on a thread of its own, joined as one read makes it.
#include "platform/HiveFile.h"

#include "platform/HiveMerge.h"
#include "platform/HiveParser.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace hive {

namespace {

// Where the text splits into at most Parts parts: at the first key line past each equal share,
// fewer where a share holds no key line.
std::vector<const char*> keyLineSplits(const char* begin, const char* end, int parts) {
  std::vector<const char*> at;
  const qsizetype size = end - begin;
  for (int k = 1; k < parts; ++k) {
    const char* p = std::max(begin + size / parts * k, at.empty() ? begin : at.back());
    const char* split = nullptr;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (!nl || nl + 1 >= end) break;
      if (nl[1] == '[') {
        split = nl + 1;
        break;
      }
      p = nl + 1;
    }
    if (!split) break;
    at.push_back(split);
  }
  return at;
}

// One part of a hive text read on a thread of its own, and what it tells of its keys.
struct ReadPart {
  const char* begin = nullptr;
  const char* end = nullptr;
  HiveData data;
  PartInfo info;
  bool read = false;
};

} // namespace

} // namespace hive

bool HiveFile::parseInTwo(const QByteArray& text, const QString& fileName, HiveData* out, QString* error,
                          const std::function<void()>& onThread) {
  return parseInParts(text, fileName, out, error, 2, onThread);
}

bool HiveFile::parseInParts(const QByteArray& text, const QString& fileName, HiveData* out, QString* error, int parts,
                            const std::function<void()>& onThread) {
  // The hive reader's own pieces.
  using namespace hive;
  const char* const begin = text.constData();
  const char* const end = begin + text.size();
  const std::vector<const char*> splits = keyLineSplits(begin, end, parts);
  if (splits.empty()) return parse(text, fileName, out, error);
  std::vector<ReadPart> read(splits.size() + 1);
  std::atomic<bool> givenUp{false};
  for (std::size_t k = 0; k < read.size(); ++k) {
    read[k].begin = k ? splits[k - 1] : begin;
    read[k].end = k < splits.size() ? splits[k] : end;
    read[k].info.givenUp = &givenUp;
  }
  const auto readPart = [&](std::size_t k) {
    ReadPart& r = read[k];
    r.read = parsePart(r.begin, r.end, k ? Part::Tail : Part::Head, fileName, &r.data, nullptr, &r.info);
    if (!r.read) givenUp = true;
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(splits.size());
    std::vector<std::size_t> here{0};
    for (std::size_t k = 1; k < read.size(); ++k) {
      try {
        threads.emplace_back([&, k] {
          // The room first: what OnThread takes then comes from it, in large pages.
          makeRoomForTree(read[k].end - read[k].begin);
          if (onThread) onThread();
          readPart(k);
        });
      } catch (const std::system_error&) {
        here.push_back(k);  // no thread to be had: read here
      }
    }
    for (const std::size_t k : here) readPart(k);
  }
  // A file that does not read is read whole, to say where.
  for (const ReadPart& r : read)
    if (!r.read) return parse(text, fileName, out, error);
  // Each part joins the parts before it as the two halves of a text join: the head so far is
  // what a read of its text alone makes.
  HiveData& head = read[0].data;
  bool inOrder = read[0].info.inOrder;
  RegNode* lastKey = read[0].info.lastKey;
  for (std::size_t k = 1; k < read.size(); ++k) {
    PartInfo& tailInfo = read[k].info;
    RegNode* const tailRoot = read[k].data.root.get();
    if (inOrder && tailInfo.inOrder && lastKey && tailInfo.firstKey && keyBefore(lastKey, tailInfo.firstKey)) {
      // In Wine's order the tail's keys all come after the head's.
      if (!graft(head.root.get(), tailRoot)) return parse(text, fileName, out, error);
      lastKey = tailInfo.lastKey;
    } else {
      std::sort(tailInfo.ownLines.begin(), tailInfo.ownLines.end());
      mergeTail(head.root.get(), tailRoot, tailInfo.ownLines);
      inOrder = false;
    }
  }
  if (head.root->modified == 0) head.root->modified = now();
  *out = std::move(head);
  return true;
}

int HiveFile::partsFor(qsizetype textBytes) {
  if (textBytes < kPartsFrom) return 1;
  int cores = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
  return int(std::min<qsizetype>({qsizetype(cores), qsizetype(kMaxParts), textBytes / (kPartsFrom / 2)}));
}

void HiveFile::makeRoomForTree(qsizetype textBytes) {
  // A tree takes one and a half times its text, keys out of order up to three quarters; room
  // never touched costs nothing.
  LargePages::makeRoom(std::size_t(textBytes) * 2);
}

} // namespace platform
