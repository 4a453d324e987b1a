#pragma once
// A table of the hive parser.
#include "platform/HiveSlab.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstring>

namespace platform::hive {

// Names and small data repeat all over a hive ("DisplayName", "InprocServer32", dword:00000000):
// a repeat shares the text read before instead of allocating its own copy.
class Repeats {
public:
  // Texts from the blocks of a slab (the fast reader) or each in an allocation of its own (its
  // plain twin), until the parse ends (clear).
  void setPooled(bool pooled) { m_pooled = pooled; }
  QString name(QStringView text) {
    const std::size_t bytes = std::size_t(text.size()) * 2;
    const quint64 h = hashOf(reinterpret_cast<const unsigned char*>(text.utf16()), bytes);
    Slot<QString>& slot = m_nameSlots[slotOf(h)];
    // The hash first: a name seen once and pushed out is cold, its text not worth a look.
    if (slot.hash != h || slot.value.size() != text.size() || std::memcmp(slot.value.constData(), text.utf16(), bytes) != 0) {
      slot.hash = h;
      slot.value = m_pooled ? QString(m_names.take(text.utf16(), text.size())) : text.toString();
    }
    return slot.value;
  }
  QByteArray data(const char* bytes, qsizetype n) {
    if (n > 8) return copy(bytes, n);
    const quint64 h = hashOf(reinterpret_cast<const unsigned char*>(bytes), std::size_t(n));
    Slot<QByteArray>& slot = m_data[slotOf(h)];
    if (slot.hash != h || slot.value.size() != n || std::memcmp(slot.value.constData(), bytes, std::size_t(n)) != 0) {
      slot.hash = h;
      slot.value = copy(bytes, n);
    }
    return slot.value;
  }

  // Lets go of every text it holds.
  void clear() {
    for (auto& slot : m_nameSlots) slot = {};
    for (auto& slot : m_data) slot = {};
    m_names = {};
    m_bytes = {};
    m_pooled = false;
  }

private:
  QByteArray copy(const char* bytes, qsizetype n) { return m_pooled ? QByteArray(m_bytes.take(bytes, n)) : QByteArray(bytes, n); }
  static constexpr std::size_t kSlots = 1024;
  template <class T>
  struct Slot {
    quint64 hash = 0;
    T value;
  };
  // Eight bytes a step, a multiply and a fold each.
  static quint64 hashOf(const unsigned char* p, std::size_t n) {
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ULL;
    quint64 h = quint64(n) * kMul;
    for (; n >= 8; p += 8, n -= 8) {
      quint64 w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    if (n) {
      quint64 w = 0;
      std::memcpy(&w, p, n);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    return h;
  }
  static std::size_t slotOf(quint64 h) { return std::size_t((h ^ (h >> 32)) & (kSlots - 1)); }
  std::array<Slot<QString>, kSlots> m_nameSlots;
  std::array<Slot<QByteArray>, kSlots> m_data;
  Slab<char16_t> m_names;
  Slab<char> m_bytes;
  bool m_pooled = false;
};

} // namespace platform::hive
