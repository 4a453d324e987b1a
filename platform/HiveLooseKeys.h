#pragma once
// An index of the hive parser.
#include "platform/HiveChars.h"
#include "platform/HiveFile.h"

#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::hive {

// Keys whose subkeys came out of Wine's order (appended by another tool, or a merged hive): a
// new subkey goes to the end of their list instead of into its middle, which costs a shift of
// the whole list each time, and the lists are sorted once the text is read. Until then their
// subkeys are found by name through this index.
class LooseKeys {
public:
  bool empty() const { return m_keys.empty(); }
  // Null unless Key is loose; else where the subkey found or added last below it is kept (Key
  // itself before the first): key lines of one key come together, so it is tried first.
  RegNode** lastBelow(RegNode* key) {
    const auto it = m_keys.find(key);
    return it == m_keys.end() ? nullptr : &it->second;
  }
  // From now on Key takes new subkeys at its end.
  void loosen(RegNode* key) {
    m_keys.emplace(key, key);
    for (const auto& sub : key->subkeys) put(key, sub.get());
  }
  // The subkey of a loose key by name, or null.
  RegNode* find(const RegNode* key, QStringView name) const {
    if (m_slots.empty()) return nullptr;
    const std::size_t h = hashOf(key, name);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      const Slot& s = m_slots[i];
      if (!s.sub) return nullptr;
      if (s.hash == h && s.key == key && regNameEquals(s.sub->name, name)) return s.sub;
    }
  }
  // A new subkey at the end of a loose key's list.
  RegNode* add(RegNode* key, const QString& name) {
    RegNode* sub = key->addSubkey(name, key->subkeys.size());
    put(key, sub);
    m_keys[key] = sub;
    return sub;
  }
  // Puts every loose list in Wine's order.
  void sort() {
    for (const auto& [key, last] : m_keys) {
      auto& subs = const_cast<RegNode*>(key)->subkeys;
      std::sort(subs.begin(), subs.end(), [](const auto& a, const auto& b) { return regNameCompare(a->name, b->name) < 0; });
    }
  }

private:
  // The subkeys by loose key and name, in one open table: a subkey is found with one look at
  // memory in most cases, where a table of linked entries takes several.
  struct Slot {
    std::size_t hash = 0;
    const RegNode* key = nullptr;
    RegNode* sub = nullptr;  // null: an empty slot
  };
  static std::size_t hashOf(const RegNode* key, QStringView name) {
    quint64 h = quint64(reinterpret_cast<std::uintptr_t>(key));
    for (const QChar c : name) h = (h ^ foldChar(c.unicode())) * 0x100000001b3ULL;
    // The table takes the low bits: the high ones are folded into them.
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ULL;
    return std::size_t(h ^ (h >> 29));
  }
  // Every name is put once: a key's own list holds each name once, and a new one only after
  // find did not have it.
  void put(const RegNode* key, RegNode* sub) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    place(Slot{hashOf(key, sub->name), key, sub});
    ++m_used;
  }
  void place(const Slot& slot) {
    std::size_t i = slot.hash & m_mask;
    while (m_slots[i].sub) i = (i + 1) & m_mask;
    m_slots[i] = slot;
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (const Slot& s : old)
      if (s.sub) place(s);
  }
  std::unordered_map<const RegNode*, RegNode*> m_keys;
  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::size_t m_used = 0;
};

} // namespace platform::hive
