#include "platform/VersionInfo.h"

#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QStringList>

#include <cstring>

namespace {

constexpr quint32 kRtVersion = 16;
constexpr int kMaxDepth = 3;  // type, name, language

quint16 u16(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 2 > d.size())
    return 0;
  return quint16(quint8(d.at(at)) | (quint8(d.at(at + 1)) << 8));
}

quint32 u32(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 4 > d.size())
    return 0;
  return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16);
}

struct Section {
  quint32 virtualAddress = 0;
  quint32 virtualSize = 0;
  quint32 rawSize = 0;
  quint32 rawOffset = 0;
};

// File offset of a relative virtual address; -1 when no section holds it.
qint64 rvaToOffset(const QList<Section>& sections, quint32 rva) {
  for (const Section& s : sections) {
    const quint32 size = qMax(s.virtualSize, s.rawSize);
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
      const quint32 delta = rva - s.virtualAddress;
      if (delta >= s.rawSize)
        return -1;
      return qint64(s.rawOffset) + delta;
    }
  }
  return -1;
}

// One level of the resource tree: the entry with the given id (or the first entry when id
// is 0), as its offset field.
bool resourceEntry(const QByteArray& image, qint64 base, qint64 directory, quint32 id, quint32* offsetField) {
  if (directory + 16 > image.size())
    return false;
  const int named = u16(image, directory + 12);
  const int ids = u16(image, directory + 14);
  const qint64 first = directory + 16;
  for (int i = 0; i < named + ids; ++i) {
    const qint64 entry = first + qint64(i) * 8;
    if (entry + 8 > image.size())
      return false;
    const quint32 name = u32(image, entry);
    if (id == 0 || (!(name & 0x80000000u) && name == id)) {
      *offsetField = u32(image, entry + 4);
      return true;
    }
  }
  Q_UNUSED(base);
  return false;
}

struct Node {
  QString key;
  qint64 valueAt = 0;
  int valueSize = 0;
  bool text = false;
  qint64 childrenAt = 0;
  qint64 end = 0;
};

qint64 align4(qint64 offset) { return (offset + 3) & ~qint64(3); }

bool readNode(const QByteArray& block, qint64 at, qint64 limit, Node* node) {
  if (at + 6 > limit)
    return false;
  const quint16 length = u16(block, at);
  const quint16 valueLength = u16(block, at + 2);
  const quint16 type = u16(block, at + 4);
  if (length < 6 || at + length > limit)
    return false;
  node->end = at + length;
  qint64 p = at + 6;
  QString key;
  while (p + 2 <= node->end) {
    const quint16 c = u16(block, p);
    p += 2;
    if (c == 0)
      break;
    key += QChar(c);
  }
  node->key = key;
  p = align4(p);
  node->text = type == 1;
  // Some tools count a text value in bytes rather than characters: never read past the block.
  qint64 size = node->text ? qint64(valueLength) * 2 : valueLength;
  if (p + size > node->end)
    size = qMax<qint64>(0, node->end - p);
  node->valueAt = p;
  node->valueSize = int(size);
  node->childrenAt = align4(p + size);
  return true;
}

} // namespace

namespace platform::VersionInfo {

bool blockFromImage(const QByteArray& image, QByteArray* block) {
  block->clear();
  if (image.size() < 64 || image.at(0) != 'M' || image.at(1) != 'Z')
    return false;
  const qint64 pe = u32(image, 0x3C);
  if (pe <= 0 || pe + 24 > image.size() || std::memcmp(image.constData() + pe, "PE\0\0", 4) != 0)
    return false;
  const int sectionCount = u16(image, pe + 6);
  const int optionalSize = u16(image, pe + 20);
  const qint64 optional = pe + 24;
  const quint16 magic = u16(image, optional);
  qint64 directories = 0;
  quint32 directoryCount = 0;
  if (magic == 0x10B) {  // PE32
    directoryCount = u32(image, optional + 92);
    directories = optional + 96;
  } else if (magic == 0x20B) {  // PE32+
    directoryCount = u32(image, optional + 108);
    directories = optional + 112;
  } else {
    return false;
  }
  if (directoryCount < 3)
    return false;
  const quint32 resourceRva = u32(image, directories + 2 * 8);
  if (resourceRva == 0)
    return false;

  QList<Section> sections;
  const qint64 table = optional + optionalSize;
  for (int i = 0; i < sectionCount; ++i) {
    const qint64 s = table + qint64(i) * 40;
    if (s + 40 > image.size())
      return false;
    sections.append({u32(image, s + 12), u32(image, s + 8), u32(image, s + 16), u32(image, s + 20)});
  }
  const qint64 root = rvaToOffset(sections, resourceRva);
  if (root < 0)
    return false;

  // Type RT_VERSION, then the first name and the first language.
  qint64 directory = root;
  quint32 field = 0;
  const quint32 wanted[kMaxDepth] = {kRtVersion, 0, 0};
  for (int level = 0; level < kMaxDepth; ++level) {
    if (!resourceEntry(image, root, directory, wanted[level], &field))
      return false;
    const bool isDirectory = field & 0x80000000u;
    if (level < kMaxDepth - 1) {
      if (!isDirectory)
        return false;
      directory = root + (field & 0x7FFFFFFFu);
    } else if (isDirectory) {
      return false;
    }
  }
  const qint64 dataEntry = root + field;
  if (dataEntry + 16 > image.size())
    return false;
  const quint32 dataRva = u32(image, dataEntry);
  const quint32 dataSize = u32(image, dataEntry + 4);
  const qint64 data = rvaToOffset(sections, dataRva);
  if (data < 0 || dataSize < 6 || data + dataSize > image.size())
    return false;
  *block = image.mid(data, dataSize);
  Node top;
  if (!readNode(*block, 0, block->size(), &top) || top.key != u"VS_VERSION_INFO") {
    block->clear();
    return false;
  }
  return true;
}

bool read(const QString& windowsPath, QByteArray* block) {
  block->clear();
  const QString host = WinPath::toHost(windowsPath);
  QFile file(host);
  if (host.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return false;
  }
  const qint64 size = file.size();
  const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
  bool ok = false;
  if (mapped) {
    ok = blockFromImage(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size), block);
    // The block must outlive the mapping.
    block->detach();
    file.unmap(const_cast<uchar*>(mapped));
  } else {
    ok = blockFromImage(file.readAll(), block);
  }
  // ERROR_RESOURCE_TYPE_NOT_FOUND, as the version functions report a file without one.
  win::SetLastError(ok ? win::DWORD(win::ERROR_SUCCESS) : 1813u);
  return ok;
}

bool queryValue(const QByteArray& block, const QString& subBlock, QByteArray* value, bool* isText) {
  value->clear();
  Node node;
  if (!readNode(block, 0, block.size(), &node))
    return false;
  const QStringList path = QString(subBlock).split(u'\\', Qt::SkipEmptyParts);
  for (const QString& name : path) {
    qint64 at = node.childrenAt;
    bool found = false;
    Node child;
    while (at + 6 <= node.end) {
      if (!readNode(block, at, node.end, &child))
        break;
      if (child.key.compare(name, Qt::CaseInsensitive) == 0) {
        found = true;
        break;
      }
      at = align4(child.end);
    }
    if (!found)
      return false;
    node = child;
  }
  *value = block.mid(node.valueAt, node.valueSize);
  if (isText)
    *isText = node.text;
  return true;
}

QString queryString(const QByteArray& block, const QString& subBlock) {
  QByteArray value;
  bool text = false;
  if (!queryValue(block, subBlock, &value, &text) || !text)
    return {};
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(value.constData()), value.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0)
    s.truncate(nul);
  return s;
}

} // namespace platform::VersionInfo
