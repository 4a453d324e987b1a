#pragma once
// What the hive reader and writer share: Wine's time base, the folding of names, hex digits.
#include <QChar>
#include <QtGlobal>

namespace platform::hive {

constexpr qint64 kTicks1601To1970 = 116444736000000000LL;
constexpr qint64 kTicksPerSecond = 10000000LL;

inline char16_t foldChar(char16_t c) noexcept {
  if (c < 128) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return char16_t(QChar::toLower(char32_t(c)));
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace platform::hive
