#include "tests/testkit/TestText.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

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

QMap<QString, QByteArray> folderChecksums(const QString& folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly))
      out.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
  }
  return out;
}

} // namespace testkit
