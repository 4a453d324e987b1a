#pragma once
// A few flags per file identity (device and inode), for hundreds of thousands of files: a run
// lists and removes each of them once and asks the table each time. Open addressing in one flat
// array, so a look costs one place in memory and the table grows in a few steps, not a node and
// a span's storage per file. IdentityFlagsPlain is its plain twin over QHash.
#include <QHash>
#include <QPair>
#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform::FolderWalk {

class IdentityFlags {
public:
  // The flags of an identity; 0 for one never set.
  quint8 value(quint64 device, quint64 inode) const {
    if (m_slots.empty())
      return 0;
    const Slot& s = m_slots[find(device, inode)];
    return s.used ? s.flags : 0;
  }
  // The flags of an identity to change, made (0) when new.
  quint8& operator[](QPair<quint64, quint64> id) {
    if ((m_used + 1) * 2 > m_slots.size())
      rebuild(std::max<size_t>(64, m_slots.size() * 2), 0xff);
    Slot& s = m_slots[find(id.first, id.second)];
    if (!s.used) {
      s = {id.first, id.second, 0, true};
      ++m_used;
    }
    return s.flags;
  }
  // Room for Count identities in all (those held among them), made in one step: a run that knows
  // how many files it handles spares the table growing through every size up to it. A run whose
  // files are held already (listed by the same listing run) finds the room there.
  void reserve(size_t count) {
    const size_t wanted = count * 2;
    if (wanted <= m_slots.size())
      return;
    size_t capacity = std::max<size_t>(64, m_slots.size());
    while (capacity < wanted)
      capacity *= 2;
    rebuild(capacity, 0xff, capacity);
  }
  // Clears Bits everywhere; identities left without flags go.
  void clearEverywhere(quint8 bits) { rebuild(m_slots.size(), quint8(~bits)); }
  // Identities with a flag set.
  qsizetype size() const {
    qsizetype n = 0;
    for (const Slot& s : m_slots)
      n += s.used && s.flags;
    return n;
  }

private:
  struct Slot {
    quint64 device = 0, inode = 0;
    quint8 flags = 0;
    bool used = false;
  };
  static size_t mix(quint64 device, quint64 inode) {
    quint64 k = inode * 0x9e3779b97f4a7c15ULL ^ (device + 0x632be59bd9b4e019ULL);
    k ^= k >> 32;
    k *= 0xd6e8feb86659fd93ULL;
    k ^= k >> 32;
    return size_t(k);
  }
  // The identity's slot, or the free one where it would go. Sixteen neighbouring inodes (files
  // made one after another) start in one run of sixteen slots in their order: a folder's files
  // are asked one after another in a few cache lines, and a growing table is copied in two
  // streams instead of one random place per identity.
  size_t find(quint64 device, quint64 inode) const {
    const size_t mask = m_slots.size() - 1;
    const size_t start = (mix(device, inode >> 4) << 4) | size_t(inode & 15);
    for (size_t i = start & mask;; i = (i + 1) & mask) {
      const Slot& s = m_slots[i];
      if (!s.used || (s.device == device && s.inode == inode))
        return i;
    }
  }
  // Into Capacity slots (a power of two, not below Least), each identity's flags masked by Keep;
  // those left without flags stay out.
  void rebuild(size_t capacity, quint8 keep, size_t least = 64) {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_used = 0;
    size_t live = 0;
    for (const Slot& s : old)
      live += s.used && (s.flags & keep);
    while (capacity > least && live * 4 < capacity)
      capacity /= 2;  // a table emptied at a run's end shrinks again
    if (capacity == 0)
      return;
    m_slots.assign(capacity, Slot{});
    for (const Slot& s : old)
      if (s.used && (s.flags & keep)) {
        m_slots[find(s.device, s.inode)] = {s.device, s.inode, quint8(s.flags & keep), true};
        ++m_used;
      }
  }

  std::vector<Slot> m_slots;  // empty, or a power of two slots at most half used
  size_t m_used = 0;
};

class IdentityFlagsPlain {
public:
  quint8 value(quint64 device, quint64 inode) const { return m_flags.value({device, inode}); }
  quint8& operator[](QPair<quint64, quint64> id) { return m_flags[id]; }
  void reserve(size_t count) { m_flags.reserve(std::max(m_flags.size(), qsizetype(count))); }
  void clearEverywhere(quint8 bits) {
    for (auto it = m_flags.begin(); it != m_flags.end();) {
      it.value() &= quint8(~bits);
      it = it.value() ? std::next(it) : m_flags.erase(it);
    }
  }
  qsizetype size() const {
    qsizetype n = 0;
    for (const quint8 f : m_flags)
      n += f != 0;
    return n;
  }

private:
  QHash<QPair<quint64, quint64>, quint8> m_flags;
};

} // namespace platform::FolderWalk
