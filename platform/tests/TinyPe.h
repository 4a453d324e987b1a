#pragma once
// Test helper: a minimal PE32 image written byte by byte, with or without a version resource.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace testhelpers {

inline void putU16(QByteArray& b, int at, quint16 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void putU32(QByteArray& b, int at, quint32 v) {
  putU16(b, at, quint16(v & 0xFFFF));
  putU16(b, at + 2, quint16(v >> 16));
}
inline void pad4(QByteArray& b) {
  while (b.size() % 4)
    b.append('\0');
}
inline QByteArray utf16z(const QString& s) {
  QByteArray out(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  return out.append('\0').append('\0');
}

// One node of a version block: header, key, value, children.
inline QByteArray versionNode(const QString& key, const QByteArray& value, bool text, quint16 valueLength,
                              const QList<QByteArray>& children = {}) {
  QByteArray b(6, '\0');
  b += utf16z(key);
  pad4(b);
  b += value;
  for (const QByteArray& child : children) {
    pad4(b);
    b += child;
  }
  putU16(b, 0, quint16(b.size()));
  putU16(b, 2, valueLength);
  putU16(b, 4, text ? 1 : 0);
  return b;
}

inline QByteArray stringNode(const QString& key, const QString& value) {
  return versionNode(key, utf16z(value), true, quint16(value.size() + 1));
}

// VS_VERSIONINFO with one string table (language/code page as 8 hex digits) and its
// translation entry.
inline QByteArray versionBlock(quint16 language, quint16 codePage, const QList<QPair<QString, QString>>& strings) {
  QByteArray fixed(52, '\0');
  putU32(fixed, 0, 0xFEEF04BDu);
  putU32(fixed, 4, 0x00010000u);
  QList<QByteArray> entries;
  for (const auto& [k, v] : strings)
    entries.append(stringNode(k, v));
  const QString table = QStringLiteral("%1%2").arg(language, 4, 16, QLatin1Char('0')).arg(codePage, 4, 16, QLatin1Char('0')).toUpper();
  const QByteArray stringTable = versionNode(table, {}, true, 0, entries);
  const QByteArray stringInfo = versionNode(QStringLiteral("StringFileInfo"), {}, true, 0, {stringTable});
  QByteArray translation(4, '\0');
  putU16(translation, 0, language);
  putU16(translation, 2, codePage);
  const QByteArray var = versionNode(QStringLiteral("Translation"), translation, false, 4);
  const QByteArray varInfo = versionNode(QStringLiteral("VarFileInfo"), {}, true, 0, {var});
  return versionNode(QStringLiteral("VS_VERSION_INFO"), fixed, false, 52, {stringInfo, varInfo});
}

// A PE32 image with one .rsrc section; an empty Block leaves the resource directory out.
inline QByteArray tinyPe(const QByteArray& block) {
  QByteArray image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  putU32(image, 0x3C, 0x40);
  image.replace(0x40, 4, QByteArray("PE\0\0", 4));
  const int coff = 0x44;
  putU16(image, coff + 0, 0x14C);   // i386
  putU16(image, coff + 2, 1);       // one section
  putU16(image, coff + 16, 224);    // optional header size
  putU16(image, coff + 18, 0x0102);
  const int opt = coff + 20;
  putU16(image, opt, 0x10B);        // PE32
  putU32(image, opt + 92, 16);      // data directories
  QByteArray rsrc;
  if (!block.isEmpty()) {
    rsrc = QByteArray(0x58, '\0');
    // Root: one id entry, type 16 (version) -> name level at 0x18.
    putU16(rsrc, 14, 1);
    putU32(rsrc, 16, 16);
    putU32(rsrc, 20, 0x80000000u | 0x18);
    // Name level: id 1 -> language level at 0x30.
    putU16(rsrc, 0x18 + 14, 1);
    putU32(rsrc, 0x18 + 16, 1);
    putU32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // Language level: 0x409 -> data entry at 0x48.
    putU16(rsrc, 0x30 + 14, 1);
    putU32(rsrc, 0x30 + 16, 0x409);
    putU32(rsrc, 0x30 + 20, 0x48);
    putU32(rsrc, 0x48, 0x1000 + 0x58);
    putU32(rsrc, 0x48 + 4, quint32(block.size()));
    rsrc += block;
    pad4(rsrc);
    putU32(image, opt + 96 + 2 * 8, 0x1000);
    putU32(image, opt + 96 + 2 * 8 + 4, quint32(rsrc.size()));
  } else {
    rsrc = QByteArray(16, '\0');
  }
  const int section = opt + 224;
  image.replace(section, 5, QByteArray(".rsrc"));
  putU32(image, section + 8, quint32(rsrc.size()));
  putU32(image, section + 12, 0x1000);
  putU32(image, section + 16, quint32(rsrc.size()));
  putU32(image, section + 20, 0x200);
  putU32(image, section + 36, 0x40000040u);
  return image + rsrc;
}

} // namespace testhelpers
