#include "platform/MessageTable.h"

#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <cstring>

namespace {

constexpr quint32 kRtMessageTable = 11;
constexpr qint64 kMaxImage = 256 * 1024 * 1024;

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
  quint32 va = 0, vsize = 0, rawSize = 0, rawOffset = 0;
};

qint64 rvaToOffset(const QList<Section>& sections, quint32 rva) {
  for (const Section& s : sections) {
    const quint32 size = qMax(s.vsize, s.rawSize);
    if (rva >= s.va && rva - s.va < size) {
      const quint32 delta = rva - s.va;
      return delta >= s.rawSize ? -1 : qint64(s.rawOffset) + delta;
    }
  }
  return -1;
}

struct Entry {
  quint32 name = 0;
  quint32 field = 0;
};

QList<Entry> entries(const QByteArray& image, qint64 directory) {
  QList<Entry> out;
  if (directory < 0 || directory + 16 > image.size())
    return out;
  const int count = u16(image, directory + 12) + u16(image, directory + 14);
  for (int i = 0; i < count; ++i) {
    const qint64 entry = directory + 16 + qint64(i) * 8;
    if (entry + 8 > image.size())
      break;
    out.append({u32(image, entry), u32(image, entry + 4)});
  }
  return out;
}

// The message table of the chosen language, as bytes.
bool messageTable(const QByteArray& image, win::LANGID language, QByteArray* data) {
  if (image.size() < 64 || image.at(0) != 'M' || image.at(1) != 'Z')
    return false;
  const qint64 pe = u32(image, 0x3C);
  if (pe <= 0 || pe + 24 > image.size() || std::memcmp(image.constData() + pe, "PE\0\0", 4) != 0)
    return false;
  const int sectionCount = u16(image, pe + 6);
  const int optionalSize = u16(image, pe + 20);
  const qint64 optional = pe + 24;
  qint64 directories = 0;
  quint32 directoryCount = 0;
  switch (u16(image, optional)) {
  case 0x10B: directoryCount = u32(image, optional + 92); directories = optional + 96; break;
  case 0x20B: directoryCount = u32(image, optional + 108); directories = optional + 112; break;
  default: return false;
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
  auto subdirectory = [&](const QList<Entry>& list, quint32 id, qint64* out) {
    for (const Entry& e : list)
      if (!(e.name & 0x80000000u) && e.name == id && (e.field & 0x80000000u)) {
        *out = root + (e.field & 0x7FFFFFFFu);
        return true;
      }
    return false;
  };
  qint64 names = 0, languages = 0;
  if (!subdirectory(entries(image, root), kRtMessageTable, &names))
    return false;
  if (!subdirectory(entries(image, names), 1, &languages))
    return false;
  const QList<Entry> langs = entries(image, languages);
  if (langs.isEmpty())
    return false;
  // Language 0: neutral, the user's, English (United States), then the first there is.
  QList<quint32> order;
  if (language != 0) {
    order = {language};
  } else {
    const win::LANGID user = win::GetUserDefaultLangID();
    order = {0u, quint32(user), quint32(win::PRIMARYLANGID(user)), 0x409u, 0x9u};
  }
  const Entry* chosen = nullptr;
  for (quint32 want : order) {
    for (const Entry& e : langs)
      if (!(e.name & 0x80000000u) && e.name == want) {
        chosen = &e;
        break;
      }
    if (chosen)
      break;
  }
  if (!chosen && language == 0)
    chosen = &langs.first();
  if (!chosen || (chosen->field & 0x80000000u))
    return false;
  const qint64 entry = root + chosen->field;
  if (entry + 16 > image.size())
    return false;
  const qint64 at = rvaToOffset(sections, u32(image, entry));
  const quint32 size = u32(image, entry + 4);
  if (at < 0 || at + qint64(size) > image.size())
    return false;
  *data = image.mid(at, size);
  return true;
}

QMutex g_lock;
QHash<std::intptr_t, QByteArray> g_modules;
std::intptr_t g_next = 0x7C000000;

} // namespace

namespace platform::MessageTable {

bool findMessage(const QByteArray& image, quint32 messageId, win::LANGID language, QString* text) {
  QByteArray data;
  if (!messageTable(image, language, &data))
    return false;
  const quint32 blocks = u32(data, 0);
  if (blocks > quint32(data.size() / 12))
    return false;
  for (quint32 b = 0; b < blocks; ++b) {
    const qint64 at = 4 + qint64(b) * 12;
    const quint32 low = u32(data, at), high = u32(data, at + 4), offset = u32(data, at + 8);
    if (messageId < low || messageId > high)
      continue;
    qint64 entry = offset;
    for (quint32 id = low; id <= high; ++id) {
      if (entry + 4 > data.size())
        return false;
      const quint16 length = u16(data, entry), flags = u16(data, entry + 2);
      if (length < 4 || entry + length > data.size())
        return false;
      if (id == messageId) {
        const QByteArray raw = data.mid(entry + 4, length - 4);
        QString t;
        if (flags & 1)
          t = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
        else
          t = Locale::ansiToUnicode(raw);
        const qsizetype nul = t.indexOf(QChar(0));
        if (nul >= 0)
          t.truncate(nul);
        *text = t;
        return true;
      }
      entry += length;
    }
  }
  return false;
}

QString resolveEscapes(const QString& text) {
  // As FormatMessageW does with inserts ignored: the line escapes and "%0" act, every other
  // escape ("%%", "%.", "%!") stays as written, and a bare LF becomes CR LF.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
      out += QStringLiteral("\r\n");
      continue;
    }
    if (c != u'%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar n = text.at(i + 1);
    switch (n.unicode()) {
    case u'0': return out;
    case u'n': out += QStringLiteral("\r\n"); ++i; break;
    case u'r': out += u'\r'; ++i; break;
    case u't': out += u'\t'; ++i; break;
    default: out += c; break;  // inserts and the other escapes: kept
    }
  }
  return out;
}

} // namespace platform::MessageTable

namespace win {

HDATAFILE LoadLibraryExW(const QString& path, DWORD flags) {
  Q_UNUSED(flags);
  QString p = platform::OsInfo::expandEnvironmentStrings(path.trimmed());
  if (p.isEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!platform::WinPath::isAbsolute(p))
    p = platform::OsInfo::systemFolder() + u'\\' + p;
  const bool previous = platform::WinPath::setFsRedirection(false);
  const QString host = platform::WinPath::toHost(p);
  platform::WinPath::setFsRedirection(previous);
  QFile file(host);
  if (host.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (file.size() > kMaxImage) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return 0;
  }
  const QByteArray image = file.readAll();
  if (image.size() < 64 || !image.startsWith("MZ")) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return 0;
  }
  QMutexLocker lock(&g_lock);
  const std::intptr_t handle = g_next;
  g_next += 4;
  g_modules.insert(handle, image);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

bool FreeLibrary(HDATAFILE module) {
  QMutexLocker lock(&g_lock);
  if (!g_modules.remove(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

DWORD FormatMessageW(DWORD flags, HDATAFILE module, DWORD messageId, LANGID language,
                     QString* buffer, DWORD size) {
  if (buffer)
    buffer->clear();
  if (!(flags & FORMAT_MESSAGE_FROM_HMODULE) || !(flags & FORMAT_MESSAGE_IGNORE_INSERTS) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  QByteArray image;
  {
    QMutexLocker lock(&g_lock);
    if (!g_modules.contains(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    image = g_modules.value(module);
  }
  QString raw;
  if (!platform::MessageTable::findMessage(image, messageId, language, &raw)) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const QString text = platform::MessageTable::resolveEscapes(raw);
  if (DWORD(text.size()) >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  *buffer = text;
  SetLastError(ERROR_SUCCESS);
  return DWORD(text.size());
}

} // namespace win
