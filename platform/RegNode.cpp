// Keys of a hive tree: names compared as Wine compares them, keys and values found and added.
#include "platform/HiveFile.h"

#include "platform/HiveChars.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// ASCII folded by a table; the rest by Unicode's lower case.
constexpr std::array<char16_t, 128> kAsciiFold = [] {
  std::array<char16_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[std::size_t(c)] = char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}();

inline int compareNames(const char16_t* pa, qsizetype na, const char16_t* pb, qsizetype nb) noexcept {
  const qsizetype n = std::min(na, nb);
  qsizetype i = 0;
  // Names are mostly looked up in the spelling they are stored in: equal stretches go four
  // units at a time, folding starts at the first unit that differs.
  for (; i + 4 <= n; i += 4) {
    quint64 wa, wb;
    std::memcpy(&wa, pa + i, sizeof wa);
    std::memcpy(&wb, pb + i, sizeof wb);
    if (wa != wb) break;
  }
  for (; i < n; ++i) {
    char16_t ca = pa[i], cb = pb[i];
    if (ca == cb) continue;
    if ((ca | cb) < 128) {
      ca = kAsciiFold[ca];
      cb = kAsciiFold[cb];
    } else {
      ca = hive::foldChar(ca);
      cb = hive::foldChar(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The sizes bound the compare, so the data need no terminator (utf16() would make sure of
// one, out of line, on every call).
inline int compareNames(const QString& a, QStringView b) noexcept {
  return compareNames(reinterpret_cast<const char16_t*>(a.constData()), a.size(), b.utf16(), b.size());
}

} // namespace

int regNameCompare(QStringView a, QStringView b) noexcept {
  return compareNames(a.utf16(), a.size(), b.utf16(), b.size());
}

RegNode* RegNode::findSubkey(QStringView n, std::size_t* index) const noexcept {
  std::size_t lo = 0, hi = subkeys.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int r = compareNames(subkeys[mid]->name, n);
    if (r == 0) {
      if (index) *index = mid;
      return subkeys[mid].get();
    }
    if (r < 0) lo = mid + 1;
    else hi = mid;
  }
  if (index) *index = lo;
  return nullptr;
}

const RegValue* RegNode::findValue(QStringView n, std::size_t* index) const noexcept {
  std::size_t lo = 0, hi = values.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int r = compareNames(values[mid].name, n);
    if (r == 0) {
      if (index) *index = mid;
      return &values[mid];
    }
    if (r < 0) lo = mid + 1;
    else hi = mid;
  }
  if (index) *index = lo;
  return nullptr;
}

RegValue* RegNode::findValue(QStringView n, std::size_t* index) noexcept {
  return const_cast<RegValue*>(static_cast<const RegNode*>(this)->findValue(n, index));
}

RegNode* RegNode::addSubkey(const QString& n, std::size_t index) {
  auto child = std::make_shared<RegNode>();
  child->name = n;
  child->parent = this;
  child->hive = hive;
  child->isVolatile = false;
  RegNode* raw = child.get();
  subkeys.insert(subkeys.begin() + qsizetype(index), std::move(child));
  return raw;
}

win::FILETIME64 HiveFile::now() noexcept {
  using namespace std::chrono;
  const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return win::FILETIME64(us * 10 + hive::kTicks1601To1970);
}

} // namespace platform
