#pragma once
// An allocator of the hive parser.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstring>

namespace platform::hive {

// The texts of a hive's names and values, many to a block: a hive holds about a million of
// them, each an allocation of its own with Qt's header and the allocator's bytes otherwise, a
// third of its memory. Each text is a Qt array of its own that shares its block the way a copy
// shares its text (by the block's count of users): the block lives while any text in it does,
// and a change to one copies it first, as to any shared text. Each ends in a zero unit, as
// Qt's own arrays do.
template <class T>
class Slab {
public:
  using Pointer = QArrayDataPointer<T>;
  // A copy of N units at P.
  Pointer take(const T* p, qsizetype n) {
    if (n > kLargest) {
      const auto [header, units] = QTypedArrayData<T>::allocate(n + 1);
      return fill(header, units, p, n);
    }
    if (m_used + n + 1 > m_block.constAllocatedCapacity()) {
      m_block = Pointer(QTypedArrayData<T>::allocate(kBlockUnits));
      m_used = 0;
    }
    // The text's own count on its block.
    m_block.d_ptr()->ref();
    T* const at = m_block.data() + m_used;
    m_used += n + 1;
    return fill(m_block.d_ptr(), at, p, n);
  }

private:
  static constexpr qsizetype kBlockUnits = qsizetype(64 << 10) / qsizetype(sizeof(T));
  // A longer text takes an allocation of its own: a block's unused end stays small.
  static constexpr qsizetype kLargest = kBlockUnits / 16;
  static Pointer fill(QTypedArrayData<T>* header, T* to, const T* p, qsizetype n) {
    if (n) std::memcpy(to, p, std::size_t(n) * sizeof(T));
    to[n] = T(0);
    return Pointer(header, to, n);
  }
  Pointer m_block;
  qsizetype m_used = 0;
};

} // namespace platform::hive
