/*
 * Parses LevelDB files byte by byte to collect their keys, and takes host names out of web-storage
 * keys. ReadKeys picks the numbered files of a folder and hands each to ReadLogKeys, which joins
 * record fragments into write batches, or to ReadTableKeys, which goes from the footer to the
 * index block and on to the data blocks. The parsers share the cursor Bytes, whose reads fail at
 * the end of the data. Keys are appended as they are found, so after a false the list may hold
 * part of them and must not be taken as complete. WebStorageHosts works on a single key and needs
 * no file.
 */
#include "cleaners/internet/nogui_IC2_LevelDB.h"

#include "platform/FolderWalk.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace nogui_IC2_LevelDB {

namespace {

// Files larger than this are not read: the store then counts as unknown.
constexpr qint64 kMaxFile = 128 * 1024 * 1024;

// A reading position over bytes it does not own, so the source must outlive it. A failed varint
// may already have moved pos; callers give up then rather than read on.
struct Bytes {
  const uchar* data;
  qsizetype size;
  qsizetype pos = 0;

  explicit Bytes(const QByteArray& b) : data(reinterpret_cast<const uchar*>(b.constData())), size(b.size()) {}
  Bytes(const uchar* d, qsizetype n) : data(d), size(n) {}

  // Seven bits per byte, lowest group first, the high bit saying that more follow: AC 02 gives 44
  // + (2 << 7) = 300. Fails when the data ends early or a tenth byte still asks for more.
  bool varint(quint64* v) {
    *v = 0;
    for (int shift = 0; shift <= 63 && pos < size; shift += 7) {
      const uchar b = data[pos++];
      *v |= quint64(b & 0x7f) << shift;
      if (!(b & 0x80))
        return true;
    }
    return false;
  }
  bool slice(quint64 length, QByteArray* out) {
    // Compared unsigned and before narrowing, so a huge length cannot turn negative and pass.
    if (length > quint64(size - pos))
      return false;
    *out = QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(length));
    pos += qsizetype(length);
    return true;
  }
  bool lengthPrefixed(QByteArray* out) {
    quint64 n = 0;
    return varint(&n) && slice(n, out);
  }
};

// A write batch: sequence (8), count (4), then per record a tag, the key, and for a value its value.
bool batchKeys(const QByteArray& batch, QList<QByteArray>* keys) {
  if (batch.size() < 12)
    return false;
  const quint32 count = qFromLittleEndian<quint32>(batch.constData() + 8);
  Bytes b(batch);
  b.pos = 12;
  for (quint32 i = 0; i < count; ++i) {
    if (b.pos >= b.size)
      return false;
    const uchar tag = b.data[b.pos++];
    QByteArray key, value;
    // Tag 0 is a deletion and has no value; tag 1 has one, which must be read to reach the next
    // record.
    if (tag > 1 || !b.lengthPrefixed(&key) || (tag == 1 && !b.lengthPrefixed(&value)))
      return false;
    *keys << key;
  }
  // Bytes left over mean that count and content disagree, so the batch is refused.
  return b.pos == b.size;
}

struct Entry {
  QByteArray key, value;
};

// A block's entries: keys share prefixes with the one before; the restart array closes it.
bool blockEntries(const QByteArray& block, QList<Entry>* out) {
  if (block.size() < 4)
    return false;
  const quint32 restarts = qFromLittleEndian<quint32>(block.constData() + block.size() - 4);
  // Keeps the length computed next from going negative: a block of 20 bytes has room for at most
  // (20 - 4) / 4 = 4 restarts.
  if (restarts > quint32((block.size() - 4) / 4))
    return false;
  Bytes b(reinterpret_cast<const uchar*>(block.constData()), block.size() - 4 - 4 * qsizetype(restarts));
  QByteArray key;
  while (b.pos < b.size) {
    quint64 shared = 0, own = 0, valueLength = 0;
    QByteArray tail, value;
    if (!b.varint(&shared) || !b.varint(&own) || !b.varint(&valueLength) || shared > quint64(key.size()) ||
        !b.slice(own, &tail) || !b.slice(valueLength, &value))
      return false;
    // After "apple", a shared length of 3 and the tail "ly" give "apply". The first entry must
    // share 0, as there is no earlier key.
    key = key.left(qsizetype(shared)) + tail;
    *out << Entry{key, value};
  }
  return true;
}

// The block a handle (offset, size) names, its trailer's type telling whether it is compressed.
bool readBlock(const QByteArray& table, const QByteArray& handle, QByteArray* block) {
  Bytes h(handle);
  quint64 offset = 0, size = 0;
  if (!h.varint(&offset) || !h.varint(&size) || offset > quint64(table.size()) ||
      size + 5 > quint64(table.size()) - offset)
    return false;
  // The type byte follows the block directly: with offset 100 and size 50 the block is bytes 100
  // to 149 and its type is byte 150.
  const QByteArray raw = table.mid(qsizetype(offset), qsizetype(size));
  switch (uchar(table.at(qsizetype(offset + size)))) {
  case 0:
    *block = raw;
    return true;
  case 1:
    return SnappyUncompress(raw, block);
  default:
    return false;
  }
}

} // namespace

bool SnappyUncompress(const QByteArray& in, QByteArray* out) {
  Bytes b(in);
  quint64 length = 0;
  // The stated length is limited before memory is reserved for it.
  if (!b.varint(&length) || length > quint64(kMaxFile))
    return false;
  out->clear();
  out->reserve(qsizetype(length));
  while (b.pos < b.size) {
    const uchar tag = b.data[b.pos++];
    quint64 n = 0, offset = 0;
    auto little = [&](int count, quint64* v) {
      if (b.size - b.pos < count)
        return false;
      *v = 0;
      for (int i = 0; i < count; ++i)
        *v |= quint64(b.data[b.pos++]) << (8 * i);
      return true;
    };
    switch (tag & 3) {
    case 0: {
      // The upper six bits hold the length less one, up to 59; 60 to 63 say that it follows in 1
      // to 4 bytes. Tag F0 gives 60, so one byte follows; if that is 99, the literal has 100
      // bytes.
      n = tag >> 2;
      if (n >= 60 && !little(int(n) - 59, &n))
        return false;
      QByteArray literal;
      if (!b.slice(n + 1, &literal) || quint64(out->size()) + n + 1 > length)
        return false;
      out->append(literal);
      continue;
    }
    case 1:
      // A short copy: tag 25 (hex) gives length 1 + 4 = 5 and offset bits 1 << 8, so with a next
      // byte of 4 it reaches back 260 bytes.
      n = ((tag >> 2) & 7) + 4;
      if (!little(1, &offset))
        return false;
      offset |= quint64(tag >> 5) << 8;
      break;
    case 2:
      n = (tag >> 2) + 1;
      if (!little(2, &offset))
        return false;
      break;
    default:
      n = (tag >> 2) + 1;
      if (!little(4, &offset))
        return false;
      break;
    }
    // A copy must start within what is already written and end within the stated length. With "ab"
    // written, offset 2 and length 5 give "abababa".
    if (offset == 0 || offset > quint64(out->size()) || quint64(out->size()) + n > length)
      return false;
    // A copy may overlap what it writes (a run), so byte by byte.
    for (quint64 i = 0; i < n; ++i)
      out->append(out->at(out->size() - qsizetype(offset)));
  }
  return quint64(out->size()) == length;
}

bool ReadLogKeys(const QByteArray& log, QList<QByteArray>* keys) {
  constexpr qsizetype kBlock = 32768, kHeader = 7;
  QByteArray record;
  bool inRecord = false;
  qsizetype pos = 0;
  const auto* d = reinterpret_cast<const uchar*>(log.constData());
  while (pos < log.size()) {
    // Fragments never cross a block's end. At position 32765 only 3 bytes are left, too few for a
    // header, so reading goes on at 32768.
    const qsizetype left = kBlock - pos % kBlock;
    if (left < kHeader) {
      pos += left;  // the block's trailer
      continue;
    }
    if (log.size() - pos < kHeader)
      return true;  // torn tail
    const qsizetype length = qsizetype(d[pos + 4]) | qsizetype(d[pos + 5]) << 8;
    const uchar type = d[pos + 6];
    if (type == 0 && length == 0) {
      pos += left;  // zeroes the writer left ahead of itself
      continue;
    }
    // Tested before the end of the file: a fragment too long for its block is damage, while one
    // that merely runs past the file is a torn tail.
    if (kHeader + length > left)
      return false;
    if (pos + kHeader + length > log.size())
      return true;  // torn tail
    const QByteArray fragment = log.mid(pos + kHeader, length);
    pos += kHeader + length;
    switch (type) {
    case 1:  // whole
      if (inRecord || !batchKeys(fragment, keys))
        return false;
      break;
    case 2:  // first
      if (inRecord)
        return false;
      record = fragment;
      inRecord = true;
      break;
    case 3:  // middle
    case 4:  // last
      if (!inRecord)
        return false;
      record += fragment;
      if (type == 4) {
        inRecord = false;
        // Parsed only when the last fragment is in, since a key may be split between fragments.
        if (!batchKeys(record, keys))
          return false;
      }
      break;
    default:
      return false;
    }
  }
  return true;  // a record begun and never ended is a torn tail too
}

bool ReadTableKeys(const QByteArray& table, QList<QByteArray>* keys) {
  constexpr qsizetype kFooter = 48;
  if (table.size() < kFooter ||
      qFromLittleEndian<quint64>(table.constData() + table.size() - 8) != 0xdb4775248b80fb57ULL)
    return false;
  const QByteArray footer = table.right(kFooter);
  Bytes f(footer);
  quint64 skip = 0;
  // A handle is two varints of varying length, so reading them is what brings f.pos to the index
  // handle behind.
  if (!f.varint(&skip) || !f.varint(&skip))  // the meta index: filters, no keys
    return false;
  QByteArray indexBlock;
  QList<Entry> index;
  if (!readBlock(table, footer.mid(f.pos), &indexBlock) || !blockEntries(indexBlock, &index))
    return false;
  // Only the value of an index entry matters here: it is the handle of a data block. The stored
  // keys come from the blocks themselves.
  for (const Entry& i : std::as_const(index)) {
    QByteArray block;
    QList<Entry> entries;
    if (!readBlock(table, i.value, &block) || !blockEntries(block, &entries))
      return false;
    for (const Entry& e : std::as_const(entries)) {
      if (e.key.size() < 8)  // a user key and its sequence and kind
        return false;
      *keys << e.key.chopped(8);
    }
  }
  return true;
}

bool ReadKeys(const platform::FolderWalk::Folder& folder, QList<QByteArray>* keys) {
  QList<platform::FolderWalk::Entry> entries;
  if (!folder.list(&entries))
    return false;
  for (const platform::FolderWalk::Entry& e : std::as_const(entries)) {
    // "000012.ldb" splits into 000012 and ldb. A name without a dot gives -1 and fails the
    // numbered test, as does a stem with anything but digits.
    const qsizetype dot = e.name.lastIndexOf(u'.');
    const QString stem = e.name.left(dot), ext = e.name.mid(dot + 1);
    bool numbered = dot > 0;
    for (QChar c : stem)
      numbered = numbered && c.isDigit();
    const bool log = ext == u"log"_s, table = ext == u"ldb"_s || ext == u"sst"_s;
    if (!numbered || (!log && !table))
      continue;
    QByteArray bytes;
    if (!e.regular || !folder.readFile(e.name, kMaxFile, &bytes))
      return false;
    if (!(log ? ReadLogKeys(bytes, keys) : ReadTableKeys(bytes, keys)))
      return false;
  }
  return true;
}

QSet<QString> WebStorageHosts(const QByteArray& key) {
  QByteArray storageKey;
  // The storage key ends at the first zero byte; without one, the rest of the key is taken.
  if (key.startsWith('_')) {
    const qsizetype end = key.indexOf('\0', 1);
    storageKey = end < 0 ? key.mid(1) : key.mid(1, end - 1);
  } else if (key.startsWith("METAACCESS:")) {
    storageKey = key.mid(11);
  } else if (key.startsWith("META:")) {
    storageKey = key.mid(5);
  } else {
    return {};
  }
  QSet<QString> hosts;
  // A storage key may name several origins, so the search goes on behind each "://" found.
  for (qsizetype at = storageKey.indexOf("://"); at >= 0; at = storageKey.indexOf("://", at + 3)) {
    const qsizetype start = at + 3;
    qsizetype end = start;
    if (end < storageKey.size() && storageKey.at(end) == '[') {
      end = storageKey.indexOf(']', start);
      end = end < 0 ? storageKey.size() : end + 1;
    } else {
      while (end < storageKey.size() && storageKey.at(end) != ':' && storageKey.at(end) != '/' &&
             storageKey.at(end) != '^')
        ++end;
    }
    const QString host = QString::fromUtf8(storageKey.mid(start, end - start)).toLower();
    if (!host.isEmpty())
      hosts.insert(host);
  }
  return hosts;
}

} // namespace nogui_IC2_LevelDB
