/*
 * Finds the version resource in a PE image and looks up values in its tree of nested nodes. The
 * node reader turns a header into offsets from the start of the block, checked against the end of
 * the enclosing node, and the lookups descend from the top node by name. The image readers test
 * the top key before they hand out a block; the queries do not repeat that test and rely on the
 * bounds checks alone.
 */
#include "platform/VersionInfo.h"

#include "platform/MachineFiles.h"
#include "platform/ResourceStrings.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QStringList>

#include <sys/mman.h>
#include <sys/stat.h>

namespace {

constexpr quint32 kRtVersion = 16;

// Reads a little-endian word; an offset outside the data gives 0 instead of a read past it.
quint16 u16(const QByteArray& d, qint64 at) {
  if (at < 0 || at + 2 > d.size())
    return 0;
  return quint16(quint8(d.at(at)) | (quint8(d.at(at + 1)) << 8));
}

// Offsets count from the start of the block. childrenAt can lie at or past end, which means there
// are no children.
struct Node {
  QString key;
  qint64 valueAt = 0;
  int valueSize = 0;
  bool text = false;
  qint64 childrenAt = 0;
  qint64 end = 0;
};

qint64 align4(qint64 offset) { return (offset + 3) & ~qint64(3); }

// The top node shows the steps: 6 header bytes and the 32 of "VS_VERSION_INFO" with its zero end
// at 38, the value starts at 40, and 52 value bytes put the children at 92.
bool readNode(const QByteArray& block, qint64 at, qint64 limit, Node* node) {
  if (at + 6 > limit)
    return false;
  const quint16 length = u16(block, at);
  const quint16 valueLength = u16(block, at + 2);
  const quint16 type = u16(block, at + 4);
  // A length of at least 6 also makes the sibling walk in queryValue move forward, so that it
  // ends.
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
  // The first name and language of the version type.
  if (!ResourceStrings::findResource(image, kRtVersion, 0, block) || block->size() < 6) {
    block->clear();
    return false;
  }
  Node top;
  if (!readNode(*block, 0, block->size(), &top) || top.key != u"VS_VERSION_INFO") {
    block->clear();
    return false;
  }
  return true;
}

bool read(const QString& windowsPath, QByteArray* block) {
  block->clear();
  // A file of the machine, never read through a link that leaves it; a regular file only.
  MachineFiles::Fd fd(MachineFiles::openForRead(WinPath::toHost(windowsPath)));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return false;
  }
  const qint64 size = qint64(st.st_size);
  // An empty file cannot be mapped; it and a failed mapping take the plain read below.
  void* mapped = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd.get(), 0) : MAP_FAILED;
  bool ok = false;
  if (mapped != MAP_FAILED) {
    ok = blockFromImage(QByteArray::fromRawData(static_cast<const char*>(mapped), size), block);
    // The block must outlive the mapping.
    block->detach();
    ::munmap(mapped, size_t(size));
  } else {
    QByteArray image;
    ok = MachineFiles::readOpenFile(fd.get(), MachineFiles::Cap::Text, &image) && blockFromImage(image, block);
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
  // Each name goes one level down. For "\" there are no names, so the top node's own value is
  // returned.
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
  // A text whose length was counted in bytes is read at up to twice its size, so the first zero
  // ends it.
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0)
    s.truncate(nul);
  return s;
}

} // namespace platform::VersionInfo
