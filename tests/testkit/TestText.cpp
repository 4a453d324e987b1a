#include "tests/testkit/TestText.h"

namespace testkit {

QByteArray utf16WithBom(const QString& text) {
  QByteArray out("\xFF\xFE", 2);
  out.reserve(2 + text.size() * 2);
  // Byte by byte, so the result does not depend on the host's byte order.
  for (const QChar c : text) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

} // namespace testkit
