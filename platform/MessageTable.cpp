/*
 * Loads PE files as plain bytes and looks up texts in their message-table resource. LoadLibraryExW
 * keeps the whole file under a made-up handle in a map shared with FormatMessageW and FreeLibrary,
 * guarded by one mutex. FormatMessageW fetches the bytes for a handle, finds the stored message,
 * resolves its escapes and hands the text out only if it fits. The lookup and escape steps work on
 * their arguments alone and need no handle.
 */
#include "platform/MessageTable.h"

#include "platform/MachineFiles.h"

#include <cerrno>

#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/ResourceStrings.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>

namespace {

constexpr quint32 kRtMessageTable = 11;
constexpr qint64 kMaxImage = 256 * 1024 * 1024;

// Little-endian, so the bytes 34 12 give 0x1234. A position outside the data reads as 0 instead of
// failing.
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

// The message table of the chosen language, as bytes.
bool messageTable(const QByteArray& image, win::LANGID language, QByteArray* data) {
  // Language 0: neutral, the user's, English (United States), then the first there is.
  QList<quint32> order;
  // A language given explicitly is the only one tried; falling back to whichever language comes
  // first is left to language 0.
  if (language != 0) {
    order = {language};
  } else {
    const win::LANGID user = win::GetUserDefaultLangID();
    order = {0u, quint32(user), quint32(win::PRIMARYLANGID(user)), 0x409u, 0x9u};
  }
  return platform::ResourceStrings::findResource(image, kRtMessageTable, 1, order, language == 0, data);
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
    // A block descriptor takes 12 bytes after the 4-byte count: lowest id, highest id, offset of
    // the first entry. Block 2 thus starts at 4 + 24 = 28.
    const qint64 at = 4 + qint64(b) * 12;
    const quint32 low = u32(data, at), high = u32(data, at + 4), offset = u32(data, at + 8);
    if (messageId < low || messageId > high)
      continue;
    qint64 entry = offset;
    // Entries vary in length and have no index, so every entry before the wanted id is stepped
    // over. The length includes the 4-byte header: 12 means 8 bytes of text, and anything below 4
    // ends the search as damaged.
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
    // The index stays on the percent sign, so the next character gets its own turn: "%1" gives "%"
    // and then "1".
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
  // Redirection is off while the path is mapped, so a System32 path is not turned to the 32-bit
  // folder; the caller's setting is then restored.
  const bool previous = platform::WinPath::setFsRedirection(false);
  const QString host = platform::WinPath::toHost(p);
  platform::WinPath::setFsRedirection(previous);
  QByteArray image;
  if (!platform::MachineFiles::readHostFile(host, kMaxImage, &image)) {
    SetLastError(errno == EFBIG ? DWORD(ERROR_BAD_EXE_FORMAT) : DWORD(ERROR_FILE_NOT_FOUND));
    return 0;
  }
  if (image.size() < 64 || !image.startsWith("MZ")) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return 0;
  }
  QMutexLocker lock(&g_lock);
  const std::intptr_t handle = g_next;
  // Each load gets its own handle, even for the same file, and needs its own FreeLibrary to drop
  // the bytes.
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
    // Taking a copy under the lock keeps the bytes alive if another thread frees the module, so
    // the search can run unlocked.
    image = g_modules.value(module);
  }
  QString raw;
  if (!platform::MessageTable::findMessage(image, messageId, language, &raw)) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const QString text = platform::MessageTable::resolveEscapes(raw);
  // The size leaves room for a closing NUL: a text of 10 characters needs at least 11.
  if (DWORD(text.size()) >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  *buffer = text;
  SetLastError(ERROR_SUCCESS);
  return DWORD(text.size());
}

} // namespace win
