#include "platform/IniProfile.h"

#include "platform/MachineFiles.h"
#include "platform/AtomicFile.h"

#include "platform/Locale.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <time.h>

namespace win {

namespace {

// One lock for all profile calls, so a write's read-modify-write is never interleaved with
// another call on the same file.
std::mutex& profileLock() {
  static std::mutex lock;
  return lock;
}

enum class Encoding { Ansi, Utf16Le, Utf16Be, Utf8 };

QString decodeUtf16(const char* data, qsizetype size, bool bigEndian) {
  QString text;
  text.reserve(size / 2);
  for (qsizetype i = 0; i + 1 < size; i += 2) {
    const auto lo = static_cast<unsigned char>(data[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(data[bigEndian ? i : i + 1]);
    text.append(QChar(char16_t(lo | (hi << 8))));
  }
  return text;
}

QByteArray encodeUtf16(const QString& text, bool bigEndian) {
  QByteArray bytes;
  bytes.reserve(text.size() * 2 + 2);
  auto put = [&](char16_t u) {
    if (bigEndian) {
      bytes.append(static_cast<char>(u >> 8));
      bytes.append(static_cast<char>(u & 0xFF));
    } else {
      bytes.append(static_cast<char>(u & 0xFF));
      bytes.append(static_cast<char>(u >> 8));
    }
  };
  put(0xFEFF);
  for (QChar c : text)
    put(c.unicode());
  return bytes;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimBlanks(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && isBlank(s.at(b)))
    ++b;
  while (e > b && isBlank(s.at(e - 1)))
    --e;
  return s.mid(b, e - b).toString();
}

// Names compare as QString::compare(..., Qt::CaseInsensitive) does: code point by code point,
// each case-folded.
QString foldKey(const QString& name) {
  QString key;
  key.reserve(name.size());
  for (char32_t c : name.toUcs4())
    key.append(QChar::fromUcs4(QChar::toCaseFolded(c)));
  return key;
}

// One line of the file as the profile functions see it.
struct Line {
  enum Kind { Other, Header, Entry, Comment, Blank };
  Kind kind = Other;
  QString name;   // section name (Header) or key (Entry, and text of a line without '=')
  QString value;  // value as read: trimmed, enclosing quotes removed
  bool hasValue = false;
};

Line parseLine(const QString& raw) {
  Line line;
  const QString text = trimBlanks(raw);
  if (text.isEmpty()) {
    line.kind = Line::Blank;
    return line;
  }
  if (text.startsWith(u';')) {
    line.kind = Line::Comment;
    return line;
  }
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    line.kind = Line::Header;
    line.name = trimBlanks(QStringView(text).mid(1, close < 0 ? -1 : close - 1));
    return line;
  }
  line.kind = Line::Entry;
  const qsizetype eq = text.indexOf(u'=');
  if (eq < 0) {
    line.name = text;
    return line;
  }
  line.name = trimBlanks(QStringView(text).left(eq));
  QString value = trimBlanks(QStringView(text).mid(eq + 1));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  line.value = value;
  line.hasValue = true;
  return line;
}

// A whole INI file in memory: its lines, how they were encoded and how they ended.
struct Document {
  Encoding encoding = Encoding::Ansi;
  QString eol = QStringLiteral("\r\n");
  QStringList raw;
  QList<Line> lines;
  bool exists = false;

  // Index of the header line of Section, or -1.
  qsizetype findSection(const QString& section) const {
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Header && lines[i].name.compare(section, Qt::CaseInsensitive) == 0)
        return i;
    return -1;
  }
  // First line after the section body (the next header or the end).
  qsizetype sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Header)
      ++i;
    return i;
  }
  qsizetype findKey(qsizetype header, const QString& key) const {
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
      if (lines[i].kind == Line::Entry && lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
        return i;
    return -1;
  }

  void insert(qsizetype at, const QString& text) {
    raw.insert(at, text);
    lines.insert(at, parseLine(text));
  }
  void replace(qsizetype at, const QString& text) {
    raw[at] = text;
    lines[at] = parseLine(text);
  }
  void remove(qsizetype from, qsizetype count) {
    raw.remove(from, count);
    lines.remove(from, count);
  }
};

// Text of a file: the byte-order mark decides the encoding, without one it is ANSI.
QString decode(const QByteArray& bytes, Encoding* encoding) {
  Encoding found = Encoding::Ansi;
  QString text;
  if (bytes.startsWith("\xFF\xFE")) {
    found = Encoding::Utf16Le;
    text = decodeUtf16(bytes.constData() + 2, bytes.size() - 2, false);
  } else if (bytes.startsWith("\xFE\xFF")) {
    found = Encoding::Utf16Be;
    text = decodeUtf16(bytes.constData() + 2, bytes.size() - 2, true);
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    found = Encoding::Utf8;
    text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  } else {
    text = platform::Locale::ansiToUnicode(bytes);
  }
  if (encoding)
    *encoding = found;
  return text;
}

Document parse(const QByteArray& bytes) {
  Document doc;
  doc.exists = true;
  QString text = decode(bytes, &doc.encoding);
  if (!text.contains(u"\r\n") && text.contains(u'\n'))
    doc.eol = QStringLiteral("\n");
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  doc.raw = text.split(u'\n');
  if (!doc.raw.isEmpty() && doc.raw.last().isEmpty())
    doc.raw.removeLast();  // the file's last line break
  doc.lines.reserve(doc.raw.size());
  for (const QString& line : std::as_const(doc.raw))
    doc.lines.append(parseLine(line));
  return doc;
}

QByteArray serialize(const Document& doc) {
  QString text;
  for (const QString& line : doc.raw)
    text += line + doc.eol;
  switch (doc.encoding) {
  case Encoding::Utf16Le: return encodeUtf16(text, false);
  case Encoding::Utf16Be: return encodeUtf16(text, true);
  case Encoding::Utf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  case Encoding::Ansi: break;
  }
  return platform::Locale::unicodeToAnsi(text);
}

// Parsed files kept by their identity: a skin's colours alone are read dozens of times per
// start. A file is kept only once it has been left alone for longer than the coarsest file
// system clock (FAT's two seconds), since a rewrite within one tick could keep size and times.
struct CachedDocument {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  Document doc;
};

int g_settleMs = 3000;
constexpr qsizetype kCachedFiles = 16;
constexpr off_t kCachedFileBytes = 1 << 20;

QHash<QString, CachedDocument>& documentCache() {
  static QHash<QString, CachedDocument> cache;
  return cache;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameIdentity(const CachedDocument& c, const struct stat& st) {
  return c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
         sameTime(c.modified, st.st_mtim) && sameTime(c.changed, st.st_ctim);
}

qint64 msOf(const timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

bool settled(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const qint64 latest = std::max(msOf(st.st_mtim), msOf(st.st_ctim));
  return msOf(now) - latest >= g_settleMs;
}

// Loads the file; a missing or unreadable file gives an empty document.
Document load(const QString& fileName) {
  const QString host = platform::WinPath::toHost(fileName);
  if (host.isEmpty())
    return {};
  QHash<QString, CachedDocument>& cache = documentCache();
  // Never through a link that leaves the machine; regular files only, of an INI file's size. The
  // cache is asked about the file that was opened, not about the path again.
  platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(host));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
    return {};
  if (const auto hit = cache.constFind(host); hit != cache.constEnd()) {
    // Rights taken away change the change time too.
    if (sameIdentity(*hit, st))
      return hit->doc;
  }
  QByteArray bytes;
  if (!platform::MachineFiles::readOpenFile(fd.get(), platform::MachineFiles::Cap::Ini, &bytes))
    return {};
  const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  Document doc = parse(bytes);
  if (regular && st.st_size <= kCachedFileBytes && settled(st)) {
    if (cache.size() >= kCachedFiles && !cache.contains(host))
      cache.clear();
    cache.insert(host, {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, doc});
  } else {
    cache.remove(host);
  }
  return doc;
}

// Writes the document beside the file and renames it over the old one, so that a process
// killed half-way leaves the old or the new file, never a cut one; the file keeps its mode,
// owner and DOS attributes. A read-only file refuses the write.
bool store(const QString& fileName, const Document& doc) {
  const QString host = platform::WinPath::toHost(fileName);
  if (host.isEmpty()) {
    SetLastError(static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    return false;
  }
  // The read-only attribute refuses writes for everyone, as on Windows (the host would let
  // a privileged user through).
  const DWORD attributes = GetFileAttributesW(fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return false;
  }
  documentCache().remove(host);
  errno = 0;
  if (!platform::AtomicFile::replace(host, serialize(doc), false)) {
    // A missing folder tells itself in the write.
    const bool noFolder = errno == ENOENT || errno == ENOTDIR;
    SetLastError(static_cast<DWORD>(noFolder ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED));
    return false;
  }
  return true;
}

} // namespace

QString GetPrivateProfileStringW(const QString& section, const QString& key,
                                 const QString& defaultValue, const QString& fileName) {
  std::lock_guard<std::mutex> guard(profileLock());
  const Document doc = load(fileName);
  const qsizetype header = doc.findSection(section);
  if (header < 0)
    return defaultValue;
  const qsizetype at = doc.findKey(header, key);
  if (at < 0)
    return defaultValue;
  const QString& value = doc.lines[at].value;
  return value.isNull() ? QStringLiteral("") : value;
}

QStringList GetPrivateProfileKeyNamesW(const QString& section, const QString& fileName) {
  std::lock_guard<std::mutex> guard(profileLock());
  const Document doc = load(fileName);
  QStringList names;
  const qsizetype header = doc.findSection(section);
  if (header < 0)
    return names;
  const qsizetype end = doc.sectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const Line& line = doc.lines[i];
    if (line.kind == Line::Entry && !names.contains(line.name, Qt::CaseInsensitive))
      names.append(line.name);
  }
  return names;
}

namespace {
// Section names in file order, each once; with the header line of each name's first section.
QStringList sectionNamesOf(const Document& doc, QHash<QString, qsizetype>* headers = nullptr) {
  QStringList names;
  QSet<QString> seen;
  for (qsizetype i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    if (line.kind != Line::Header)
      continue;
    const QString key = foldKey(line.name);
    if (seen.contains(key))
      continue;
    seen.insert(key);
    names.append(line.name);
    if (headers)
      headers->insert(key, i);
  }
  return names;
}
} // namespace

QStringList GetPrivateProfileSectionNamesW(const QString& fileName) {
  std::lock_guard<std::mutex> guard(profileLock());
  return sectionNamesOf(load(fileName));
}

QStringList GetPrivateProfileSectionW(const QString& section, const QString& fileName) {
  std::lock_guard<std::mutex> guard(profileLock());
  const Document doc = load(fileName);
  QStringList result;
  const qsizetype header = doc.findSection(section);
  if (header < 0)
    return result;
  const qsizetype end = doc.sectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const Line& line = doc.lines[i];
    if (line.kind != Line::Entry)
      continue;
    result.append(line.hasValue ? line.name + u'=' + line.value : line.name);
  }
  return result;
}

DWORD GetPrivateProfileIntW(const QString& section, const QString& key, int defaultValue,
                            const QString& fileName) {
  const QString text = GetPrivateProfileStringW(section, key, QString(), fileName);
  if (text.isNull())
    return static_cast<DWORD>(defaultValue);
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
    negative = text.at(i++) == u'-';
  DWORD value = 0;
  for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
    value = value * 10 + DWORD(text.at(i).unicode() - u'0');
  return negative ? DWORD(0) - value : value;
}

bool ReadProfileText(const QString& fileName, QString* text) {
  const QString host = platform::WinPath::toHost(fileName);
  platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(host));
  if (!fd.valid()) {
    SetLastError(static_cast<DWORD>(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED));
    return false;
  }
  QByteArray bytes;
  if (!platform::MachineFiles::readOpenFile(fd.get(), platform::MachineFiles::Cap::Ini, &bytes)) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return false;
  }
  *text = decode(bytes, nullptr);
  return true;
}

bool ProfileSectionExists(const QString& section, const QString& fileName) {
  std::lock_guard<std::mutex> guard(profileLock());
  return load(fileName).findSection(section) >= 0;
}

struct ProfileSnapshot::Data {
  Document doc;
  QStringList names;
  QHash<QString, qsizetype> headers;  // folded name: header line
};

ProfileSnapshot::ProfileSnapshot(const QString& fileName) {
  auto data = std::make_unique<Data>();
  {
    std::lock_guard<std::mutex> guard(profileLock());
    data->doc = load(fileName);
  }
  data->names = sectionNamesOf(data->doc, &data->headers);
  d = std::move(data);
}

ProfileSnapshot::~ProfileSnapshot() = default;

QStringList ProfileSnapshot::sectionNames() const { return d->names; }

QString ProfileSnapshot::value(const QString& section, const QString& key, const QString& defaultValue) const {
  const auto header = d->headers.constFind(foldKey(section));
  if (header == d->headers.constEnd())
    return defaultValue;
  const qsizetype at = d->doc.findKey(*header, key);
  if (at < 0)
    return defaultValue;
  const QString& value = d->doc.lines[at].value;
  return value.isNull() ? QStringLiteral("") : value;
}

bool ProfileSnapshot::contains(const QString& section, const QString& key) const {
  const auto header = d->headers.constFind(foldKey(section));
  return header != d->headers.constEnd() && d->doc.findKey(*header, key) >= 0;
}

bool WritePrivateProfileStringW(const QString& section, const QString& key, const QString& value,
                                const QString& fileName) {
  // Names and values that would change the file's structure (a line break, a key holding
  // "=", a section holding "]") are refused rather than written as extra lines or sections.
  auto hasBreak = [](const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); };
  const QString trimmedKey = trimBlanks(key);
  if (section.isEmpty() || hasBreak(section) || section.contains(u']') || hasBreak(key) ||
      hasBreak(value) ||
      (!key.isNull() && (trimmedKey.isEmpty() || trimmedKey.contains(u'=') ||
                         trimmedKey.startsWith(u';') || trimmedKey.startsWith(u'[')))) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return false;
  }
  if (!platform::FileOps::validName(fileName)) {
    SetLastError(static_cast<DWORD>(platform::FileOps::ERROR_INVALID_NAME));
    return false;
  }
  std::lock_guard<std::mutex> guard(profileLock());
  Document doc = load(fileName);
  const qsizetype header = doc.findSection(section);

  if (key.isNull()) {  // delete the section
    if (header < 0)
      return true;
    doc.remove(header, doc.sectionEnd(header) - header);
    return store(fileName, doc);
  }
  const QString& name = trimmedKey;
  if (value.isNull()) {  // delete the key
    const qsizetype at = header < 0 ? -1 : doc.findKey(header, name);
    if (at < 0)
      return true;
    doc.remove(at, 1);
    return store(fileName, doc);
  }
  const QString& text = value;

  if (header < 0) {
    doc.insert(doc.raw.size(), u'[' + section + u']');
    doc.insert(doc.raw.size(), name + u'=' + text);
    return store(fileName, doc);
  }
  const qsizetype at = doc.findKey(header, name);
  if (at >= 0) {
    doc.replace(at, doc.lines[at].name + u'=' + text);
    return store(fileName, doc);
  }
  // A new key goes after the section's last non-blank line.
  qsizetype insertAt = doc.sectionEnd(header);
  while (insertAt > header + 1 && doc.lines[insertAt - 1].kind == Line::Blank)
    --insertAt;
  doc.insert(insertAt, name + u'=' + text);
  return store(fileName, doc);
}

void SetProfileCacheSettleMs(int ms) {
  std::lock_guard<std::mutex> guard(profileLock());
  g_settleMs = ms;
  documentCache().clear();
}

} // namespace win
