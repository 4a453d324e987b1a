#include "foundation/nLang3.h"

#include "platform/Locale.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <utility>
#include <QFile>
#include <QStringDecoder>
#include <QSysInfo>
#include <QVarLengthArray>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// TNameValueList

namespace {

// Names compare as QString::toLower makes them. Names are ASCII in practice and fold here
// without a copy; any other name is folded by toLower, so two names that fold equal always
// meet in one hash.
bool isAscii(QStringView s) {
  for (QChar c : s)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

size_t hashFolded(QStringView folded, bool ascii) {
  size_t h = 14695981039346656037ull;
  for (QChar c : folded) {
    h ^= ascii ? asciiLower(c.unicode()) : c.unicode();
    h *= 1099511628211ull;
  }
  return h;
}

size_t nameHash(QStringView name) {
  if (isAscii(name))
    return hashFolded(name, true);
  return hashFolded(name.toString().toLower(), false);
}

bool sameName(QStringView a, QStringView b) {
  if (isAscii(a) && isAscii(b)) {
    if (a.size() != b.size())
      return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
        return false;
    return true;
  }
  return a.toString().toLower() == b.toString().toLower();
}

} // namespace

QStringList TNameValueList::lines() const {
  QStringList out;
  out.reserve(qsizetype(m_lines.size()));
  for (const Line& l : m_lines)
    out.append(m_text.mid(l.start, l.length));
  return out;
}

QStringView TNameValueList::line(int index) const {
  if (index < 0 || index >= count())
    return {};
  const Line& l = m_lines[size_t(index)];
  return QStringView(m_text).sliced(l.start, l.length);
}

void TNameValueList::setLines(const QStringList& lines) {
  qsizetype size = 0;
  for (const QString& line : lines)
    size += line.size();
  QString text;
  text.reserve(size);
  std::vector<Line> spans;
  spans.reserve(size_t(lines.size()));
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    spans.push_back({qint32(text.size()), qint32(line.size()), eq > 0 ? qint32(eq) : -1});
    text += line;
  }
  adopt(std::move(text), std::move(spans));
}

void TNameValueList::adopt(QString text, std::vector<Line> lines) {
  m_text = std::move(text);
  m_lines = std::move(lines);
  m_slots.clear();
  m_named = 0;
  rehash(qsizetype(m_lines.size()));
  // In file order, so that the first line of a doubled name wins.
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const Line& l = m_lines[i];
    if (l.nameLength <= 0)
      continue;
    const QStringView name = nameOf(l);
    const size_t hash = nameHash(name);
    if (find(name, hash) < 0)
      insertName(int(i), hash);
  }
}

void TNameValueList::clear() {
  m_text.clear();
  m_lines.clear();
  m_slots.clear();
  m_named = 0;
}

int TNameValueList::find(QStringView name, size_t hash) const {
  if (m_slots.empty())
    return -1;
  const size_t mask = m_slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const qint32 index = m_slots[at];
    if (index < 0)
      return -1;
    if (sameName(nameOf(m_lines[size_t(index)]), name))
      return index;
  }
}

void TNameValueList::insertName(int index, size_t hash) {
  if ((m_named + 1) * 2 > qsizetype(m_slots.size()))
    rehash(m_named + 1);
  const size_t mask = m_slots.size() - 1;
  size_t at = hash & mask;
  while (m_slots[at] >= 0)
    at = (at + 1) & mask;
  m_slots[at] = index;
  ++m_named;
}

void TNameValueList::rehash(qsizetype names) {
  size_t capacity = 16;
  while (capacity < size_t(names) * 2)
    capacity *= 2;
  if (capacity <= m_slots.size())
    return;
  std::vector<qint32> old = std::exchange(m_slots, std::vector<qint32>(capacity, -1));
  const size_t mask = capacity - 1;
  for (qint32 index : old) {
    if (index < 0)
      continue;
    size_t at = nameHash(nameOf(m_lines[size_t(index)])) & mask;
    while (m_slots[at] >= 0)
      at = (at + 1) & mask;
    m_slots[at] = index;
  }
}

int TNameValueList::indexOfName(QStringView name) const { return find(name, nameHash(name)); }

QString TNameValueList::value(int index) const {
  const QStringView l = line(index);
  return l.sliced(l.indexOf(QLatin1Char('=')) + 1).toString();
}

void TNameValueList::setValue(const QString& name, const QString& value) {
  const Line l{qint32(m_text.size()), qint32(name.size() + 1 + value.size()), qint32(name.size())};
  const size_t hash = nameHash(name);
  const int at = find(name, hash);
  m_text += name + QLatin1Char('=') + value;
  if (at >= 0) {
    // The old text stays in the buffer unused; only the translators' tools edit.
    m_lines[size_t(at)] = l;
    return;
  }
  m_lines.push_back(l);
  insertName(count() - 1, hash);
}

// ---------------------------------------------------------------------------------------------
// Text files

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCrLfMark = QStringLiteral("%CRLF");

void debugOut(const QString& line) { qDebug().noquote() << line; }

QString hostPathOf(const QString& windowsPath) {
  return platform::WinPath::toHost(windowsPath);
}

bool fileExists(const QString& windowsPath) {
  struct stat st {};
  return platform::MachineFiles::statHost(hostPathOf(windowsPath), &st) && S_ISREG(st.st_mode);
}

bool writeFile(const QString& windowsPath, const QByteArray& bytes) {
  platform::MachineFiles::WriteOptions options;
  options.mode = 0644;
  options.keepExisting = true;
  options.makeFolders = false;
  return platform::MachineFiles::writeHostFile(hostPathOf(windowsPath), bytes, options);
}

QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < n)
    lines.append(text.mid(start));
  return lines;
}

using Line = TNameValueList::Line;

// Spans are 32-bit: a larger file is no language file.
constexpr qsizetype kMaxTextSize = 0x7FFFFFFF;

// What one pass over a text found: its lines (spans, names marked), which of them hold a
// character the file cannot have meant (what the decoder had to replace, or half of a UTF-16
// pair, which the UTF-16 decoder passes through), and how many non-empty lines can be used
// (a name before "=", no control character, no broken character) or cannot.
struct ScannedText {
  std::vector<Line> lines;
  std::vector<size_t> broken;
  int readable = 0;
  int unreadable = 0;
};

// Lines end at CR LF, LF or CR; text from `from` to `end`.
ScannedText scanLines(const QString& text, qsizetype from, qsizetype end) {
  ScannedText out;
  out.lines.reserve(size_t((end - from) / 64 + 16));
  const QChar* p = text.constData();
  qsizetype start = from;
  qsizetype eq = -1;
  bool control = false;
  bool broken = false;
  auto endLine = [&](qsizetype stop) {
    const qsizetype name = eq < 0 ? -1 : eq - start;
    out.lines.push_back({qint32(start), qint32(stop - start), name > 0 ? qint32(name) : -1});
    if (broken)
      out.broken.push_back(out.lines.size() - 1);
    if (stop > start) {
      if (name > 0 && !control && !broken)
        ++out.readable;
      else
        ++out.unreadable;
    }
    eq = -1;
    control = false;
    broken = false;
  };
  for (qsizetype i = from; i < end; ++i) {
    const char16_t c = p[i].unicode();
    // Letters and most other text: nothing to note.
    if (c > u'=' && c < 0xD800)
      continue;
    if (c >= 0x20) {
      if (c == u'=') {
        if (eq < 0)
          eq = i;
      } else if (QChar::isHighSurrogate(c)) {
        if (i + 1 < end && QChar::isLowSurrogate(p[i + 1].unicode()))
          ++i;
        else
          broken = true;
      } else if (QChar::isLowSurrogate(c) || c == QChar::ReplacementCharacter) {
        broken = true;
      }
    } else if (c == u'\r' || c == u'\n') {
      endLine(i);
      if (c == u'\r' && i + 1 < end && p[i + 1] == QLatin1Char('\n'))
        ++i;
      start = i + 1;
    } else if (c != u'\t') {
      control = true;
    }
  }
  if (start < end)
    endLine(end);
  return out;
}

// Where the last line of text[from, end) starts (its line break not counted), so that a cut
// last character drops the whole line it ends.
qsizetype lastLineStart(const QString& text, qsizetype from, qsizetype end) {
  qsizetype i = end;
  if (i > from && text[i - 1] == QLatin1Char('\n')) {
    --i;
    if (i > from && text[i - 1] == QLatin1Char('\r'))
      --i;
  } else if (i > from && text[i - 1] == QLatin1Char('\r')) {
    --i;
  }
  while (i > from && text[i - 1] != QLatin1Char('\r') && text[i - 1] != QLatin1Char('\n'))
    --i;
  return i;
}

// The text of a file in the encoding its byte-order mark names, else the ANSI code page;
// false when the bytes do not decode cleanly.
bool decodeText(const QByteArray& bytes, QString& text, TextFileEncoding& encoding) {
  auto decode = [&](QStringConverter::Encoding enc, qsizetype skip) {
    QStringDecoder decoder(enc, QStringConverter::Flag::Stateless);
    text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    return !decoder.hasError();
  };
  if (bytes.startsWith("\xFF\xFE")) {
    encoding = TextFileEncoding::Utf16LE;
    return (bytes.size() % 2 == 0) && decode(QStringConverter::Utf16LE, 2);
  }
  if (bytes.startsWith("\xFE\xFF")) {
    encoding = TextFileEncoding::Utf16BE;
    return (bytes.size() % 2 == 0) && decode(QStringConverter::Utf16BE, 2);
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    encoding = TextFileEncoding::Utf8;
    return decode(QStringConverter::Utf8, 3);
  }
  encoding = TextFileEncoding::Ansi;
  text = platform::Locale::ansiToUnicode(bytes);
  return true;
}

// What can still be read of a file that does not decode cleanly: the encoding its mark names,
// every undecodable sequence replaced (such lines are unreadable). Cut: the last character
// was cut, its line is to be dropped.
QString decodeReadable(const QByteArray& bytes, bool& cut) {
  QStringConverter::Encoding enc = QStringConverter::Utf8;
  qsizetype skip = 0;
  bool wide = false;
  if (bytes.startsWith("\xFF\xFE")) {
    enc = QStringConverter::Utf16LE;
    skip = 2;
    wide = true;
  } else if (bytes.startsWith("\xFE\xFF")) {
    enc = QStringConverter::Utf16BE;
    skip = 2;
    wide = true;
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    skip = 3;
  }
  QByteArrayView body = QByteArrayView(bytes).sliced(skip);
  cut = wide && body.size() % 2 != 0;
  if (cut)
    body.chop(1);
  QStringDecoder decoder(enc);
  return decoder.decode(body);
}

// A UTF-16LE file (mark, even length) read straight into the string: on a little-endian
// machine its bytes already are the code units, so nothing is decoded or copied. False for
// any other file; the caller then reads the bytes from the start.
bool readUtf16LE(int fd, QString& text) {
  if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const qint64 size = st.st_size;
  if (size < 2 || size % 2 != 0 || size / 2 > kMaxTextSize || size > platform::MachineFiles::Cap::Language)
    return false;
  char mark[2];
  if (::pread(fd, mark, 2, 0) != 2 || uchar(mark[0]) != 0xFF || uchar(mark[1]) != 0xFE)
    return false;
  const qint64 body = size - 2;
  text = QString(qsizetype(body / 2), Qt::Uninitialized);
  char* to = reinterpret_cast<char*>(text.data());
  qint64 have = 0;
  while (have < body) {
    const ssize_t n = ::pread(fd, to + have, std::size_t(body - have), off_t(2 + have));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    have += n;
  }
  char one;
  return ::pread(fd, &one, 1, off_t(size)) == 0;
}

enum class ListLoad { Ok, Damaged, Failed };

// Reads a language file or index and checks its lines in one pass. Damaged: it did not
// decode cleanly, only its readable lines are kept. Failed (and the file skipped): it cannot
// be opened or holds no readable line.
ListLoad loadListFile(const QString& file, QString& text, std::vector<Line>& lines,
                      TextFileEncoding& encoding) {
  platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(hostPathOf(file)));
  if (!fd.valid()) {
    debugOut(QStringLiteral("*** nLang3: cannot open ") + file);
    return ListLoad::Failed;
  }
  bool damaged = false;
  bool cut = false;
  qsizetype from = 0;
  if (readUtf16LE(fd.get(), text)) {
    encoding = TextFileEncoding::Utf16LE;
    // The decoder drops a second mark after the first; so does the direct read.
    if (text.startsWith(QChar::ByteOrderMark))
      from = 1;
  } else {
    QByteArray bytes;
    if (!platform::MachineFiles::readOpenFile(fd.get(), platform::MachineFiles::Cap::Language, &bytes)) {
      debugOut(QStringLiteral("*** nLang3: cannot open ") + file);
      return ListLoad::Failed;
    }
    if (!decodeText(bytes, text, encoding)) {
      damaged = true;
      text = decodeReadable(bytes, cut);
    }
  }
  fd.reset();
  if (text.size() > kMaxTextSize) {
    debugOut(QStringLiteral("*** nLang3: too large, skipped: ") + file);
    text.clear();
    return ListLoad::Failed;
  }
  const qsizetype end = cut ? lastLineStart(text, from, text.size()) : text.size();
  ScannedText scan = scanLines(text, from, end);
  damaged = damaged || !scan.broken.empty();
  if (scan.readable == 0 && (scan.unreadable > 0 || damaged)) {
    debugOut(QStringLiteral("*** nLang3: no readable line in ") + file);
    return ListLoad::Failed;
  }
  if (damaged) {
    // Lines with a broken character would show wrong texts: they are never found.
    for (auto it = scan.broken.rbegin(); it != scan.broken.rend(); ++it)
      scan.lines.erase(scan.lines.begin() + qsizetype(*it));
    debugOut(QStringLiteral("*** nLang3: damaged, ") + QString::number(scan.unreadable) +
             QStringLiteral(" unreadable lines left out of ") + file);
  } else if (scan.unreadable > 0) {
    debugOut(QStringLiteral("*** nLang3: ") + QString::number(scan.unreadable) +
             QStringLiteral(" unreadable lines ignored in ") + file);
  }
  lines = std::move(scan.lines);
  return damaged ? ListLoad::Damaged : ListLoad::Ok;
}

// Section.Component in a buffer on the stack: a lookup allocates nothing.
using KeyBuffer = QVarLengthArray<QChar, 256>;

QStringView joinKey(KeyBuffer& buffer, QStringView section, QStringView component) {
  buffer.clear();
  buffer.append(section.data(), section.size());
  buffer.append(QLatin1Char('.'));
  buffer.append(component.data(), component.size());
  return QStringView(buffer.constData(), buffer.size());
}

bool isDecimal(const QString& s) {
  if (s.isEmpty() || s.size() > 9)
    return false;
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  return true;
}

} // namespace

namespace nLang3 {

bool DecodeTextFile(const QByteArray& bytes, QStringList& lines, TextFileEncoding& encoding) {
  QString text;
  if (!decodeText(bytes, text, encoding))
    return false;
  lines = splitLines(text);
  return true;
}

QByteArray EncodeTextFile(const QStringList& lines, TextFileEncoding encoding) {
  QString text;
  for (const QString& line : lines)
    text += line + kCrLf;
  switch (encoding) {
  case TextFileEncoding::Utf16LE: {
    QStringEncoder enc(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc.encode(text));
  }
  case TextFileEncoding::Utf16BE: {
    QStringEncoder enc(QStringConverter::Utf16BE);
    return QByteArray("\xFE\xFF", 2) + QByteArray(enc.encode(text));
  }
  case TextFileEncoding::Utf8:
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  case TextFileEncoding::Ansi:
    break;
  }
  return platform::Locale::unicodeToAnsi(text);
}

} // namespace nLang3

// ---------------------------------------------------------------------------------------------
// TLang

bool TLang::Load_Translation(const QString& translationFile, const QString& indexFile) {
  bool ok = true;
  if (fileExists(translationFile)) {
    QString text;
    std::vector<Line> lines;
    TextFileEncoding encoding;
    const ListLoad load = loadListFile(translationFile, text, lines, encoding);
    if (load != ListLoad::Failed)
      Translation.adopt(std::move(text), std::move(lines));
    ok = load == ListLoad::Ok;
  }
  if (fileExists(indexFile)) {
    QString text;
    std::vector<Line> lines;
    TextFileEncoding encoding;
    const ListLoad load = loadListFile(indexFile, text, lines, encoding);
    if (load != ListLoad::Failed) {
      Index.adopt(std::move(text), std::move(lines));
      m_indexEncoding = encoding;
    }
    ok = ok && load == ListLoad::Ok;
  }
  debugOut(QStringLiteral("TranslationCount=") + QString::number(Translation.count()));
  return ok;
}

bool TLang::Save_Translation(const QString& translationFile, const QString& indexFile) const {
  const bool indexOk = writeFile(indexFile, nLang3::EncodeTextFile(Index.lines(), m_indexEncoding));
  const bool textOk = writeFile(
      translationFile, nLang3::EncodeTextFile(Translation.lines(), TextFileEncoding::Utf16LE));
  if (!indexOk || !textOk)
    debugOut(QStringLiteral("*** nLang3: cannot write ") + (indexOk ? translationFile : indexFile));
  return indexOk && textOk;
}

QString TLang::Get_StringW(QStringView sectionId, QStringView component) const {
  return TextAt(GetStringWIndex(sectionId, component));
}

int TLang::GetStringWIndex(QStringView sectionId, QStringView component) const {
  KeyBuffer key;
  return Translation.indexOfName(joinKey(key, sectionId, component));
}

QString TLang::TextAt(int index) const {
  if (index < 0)
    return {};
  QString text = Translation.value(index);
  if (text.contains(QLatin1Char('%')))
    text.replace(kCrLfMark, kCrLf, Qt::CaseInsensitive);
  return nLang3::WithoutResourceNames(text);
}

void TLang::Add_StringW(const QString& sectionId, const QString& componentName,
                        const QString& text) {
  // A lone CR or LF (Qt's own line break) would split the line in the file and lose the
  // rest of the text, so every kind of line break is stored as "%CRLF".
  QString stored = text;
  stored.replace(kCrLf, kCrLfMark);
  stored.replace(QLatin1Char('\n'), kCrLfMark);
  stored.replace(QLatin1Char('\r'), kCrLfMark);
  Translation.setValue(sectionId + QLatin1Char('.') + componentName, stored);
}

bool TLang::Read_FromIndex(const QString& sectionId, const QString& componentName,
                           QString& version, int& maxWidth, bool& html) const {
  KeyBuffer key;
  const QStringView name = joinKey(key, sectionId, componentName);
  const int at = Index.indexOfName(name);
  if (at < 0)
    return false;
  const QString entry = Index.value(at);
  const QString rest = entry.mid(5);
  const qsizetype comma = rest.indexOf(QLatin1Char(','));
  const QString width = comma < 0 ? rest : rest.left(comma);
  if (!isDecimal(width)) {
    // A width a translator mistyped must not stop the export; the entry is rewritten.
    debugOut(QStringLiteral("*** nLang3: index width is not a number: ") + name);
    return false;
  }
  html = entry.left(4) == QLatin1String("HTML");
  maxWidth = width.toInt();
  version = comma < 0 ? QString() : rest.mid(comma + 1);
  return true;
}

void TLang::Save_ToIndex(const QString& sectionId, const QString& componentName,
                         const QString& version, int maxWidth, bool html) {
  const bool isHtml = html || componentName.contains(QLatin1String("MESSAGEHTML_"));
  Index.setValue(sectionId + QLatin1Char('.') + componentName,
                 (isHtml ? QStringLiteral("HTML") : QStringLiteral("TEXT")) + QLatin1Char(',') +
                     QString::number(maxWidth) + QLatin1Char(',') + version);
}

// ---------------------------------------------------------------------------------------------
// Texts as a window shows them

namespace nLang3 {

namespace {

// Text formatting only: none of these loads anything by a name, as long as it carries no style
// or background attribute.
bool formattingTag(QStringView name) {
  static constexpr const char16_t* tags[] = {
      u"a", u"b", u"big", u"blockquote", u"br", u"center", u"code", u"div", u"em", u"font", u"h1", u"h2",
      u"h3", u"h4", u"h5", u"h6", u"hr", u"i", u"ind", u"li", u"nobr", u"ol", u"p", u"pre", u"s", u"small",
      u"span", u"strong", u"sub", u"sup", u"table", u"tbody", u"td", u"th", u"thead", u"tr", u"tt", u"u",
      u"ul"};
  for (const char16_t* t : tags)
    if (name.compare(QStringView(t), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// A tag's whole text (from its "<" to its ">", or to the text's end) that could make the engine
// read something: the words of a picture's source, a style, a background or a style sheet's
// import, or a second "<" inside (where another reading of the quotes could find a tag).
bool namesAResource(QStringView tag) {
  static constexpr const char16_t* words[] = {u"src", u"style", u"background", u"url", u"import"};
  for (const char16_t* word : words)
    if (tag.contains(QStringView(word), Qt::CaseInsensitive))
      return true;
  return tag.sliced(1).contains(u'<');
}

// One pass: every tag that is not plain formatting is left out with its attributes; the text
// around it stays.
QString dropResourceTags(const QString& text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (text.at(i) != u'<') {
      out += text.at(i++);
      continue;
    }
    // Qt's reading: spaces and a "/" may stand before the name.
    qsizetype j = i + 1;
    while (j < n && (text.at(j).isSpace() || text.at(j) == u'/'))
      ++j;
    const qsizetype nameStart = j;
    while (j < n && text.at(j).isLetterOrNumber())
      ++j;
    if (j == nameStart || !text.at(nameStart).isLetter()) {
      out += text.at(i++);  // "a < b": no tag
      continue;
    }
    // The tag ends at the first ">" outside quotes; without one, with the text (Qt still
    // takes it as a tag).
    qsizetype end = j;
    QChar quote;
    for (; end < n; ++end) {
      const QChar c = text.at(end);
      if (!quote.isNull()) {
        if (c == quote)
          quote = QChar();
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'>') {
        break;
      }
    }
    const qsizetype after = end < n ? end + 1 : n;
    const QStringView tag = QStringView(text).sliced(i, after - i);
    if (formattingTag(QStringView(text).sliced(nameStart, j - nameStart)) && !namesAResource(tag))
      out += tag;
    i = after;
  }
  return out;
}

} // namespace

QString WithoutResourceNames(const QString& text) {
  if (!text.contains(u'<'))
    return text;
  // Leaving a tag out can join what stood around it into a new one: again until nothing changes.
  QString current = text;
  for (;;) {
    QString next = dropResourceTags(current);
    if (next == current)
      return current;
    current = std::move(next);
  }
}

} // namespace nLang3

// ---------------------------------------------------------------------------------------------
// Available languages and the LANGID table

namespace nLang3 {


QStringList LangList_Ids;
QStringList LangList_Files;
QStringList LangList_Codes;

namespace {

struct CodeRow {
  const char* code;
  win::LANGID id;
};

// Code to LANGID, in the order translators know it. A bare language names sublanguage 1,
// except the few historic rows (en, pt, sr, gd-ie, ge, in, ji, sz, sx, sb).
constexpr CodeRow kCodes[] = {
    {"af", 1078},    {"sq", 1052},    {"ar-sa", 1025}, {"ar-iq", 2049}, {"ar-eg", 3073},
    {"ar-ly", 4097}, {"ar-dz", 5121}, {"ar-ma", 6145}, {"ar-tn", 7169}, {"ar-om", 8193},
    {"ar-ye", 9217}, {"ar-sy", 10241}, {"ar-jo", 11265}, {"ar-lb", 12289}, {"ar-kw", 13313},
    {"ar-ae", 14337}, {"ar-bh", 15361}, {"ar-qa", 16385}, {"hy", 1067},  {"eu", 1069},
    {"bg", 1026},    {"be", 1059},    {"ca", 1027},    {"zh-tw", 1028}, {"zh-cn", 2052},
    {"zh-hk", 3076}, {"zh-sg", 4100}, {"hr", 1050},    {"cs", 1029},    {"da", 1030},
    {"nl", 1043},    {"nl-nl", 1043}, {"nl-be", 2067}, {"en", 9},       {"en-us", 1033},
    {"en-gb", 2057}, {"en-au", 3081}, {"en-ca", 4105}, {"en-nz", 5129}, {"en-ie", 6153},
    {"en-za", 7177}, {"en-jm", 8201}, {"en-bz", 10249}, {"en-tt", 11273}, {"et", 1061},
    {"fo", 1080},    {"fa", 1065},    {"fi", 1035},    {"fr", 1036},    {"fr-be", 2060},
    {"fr-ca", 3084}, {"fr-ch", 4108}, {"fr-lu", 5132}, {"mk", 1071},    {"gd", 1084},
    {"gd-ie", 2108}, {"de", 1031},    {"de-ch", 2055}, {"de-at", 3079}, {"de-lu", 4103},
    {"de-li", 5127}, {"el", 1032},    {"he", 1037},    {"hi", 1081},    {"hu", 1038},
    {"is", 1039},    {"in", 1057},    {"it", 1040},    {"it-ch", 2064}, {"ja", 1041},
    {"ko", 1042},    {"lv", 1062},    {"lt", 1063},    {"ms", 1086},    {"mt", 1082},
    {"no", 1044},    {"no-no", 1044}, {"nb-no", 1044}, {"nn-no", 2068}, {"pl", 1045},
    {"pt-br", 1046}, {"pt", 2070},    {"rm", 1047},    {"ro", 1048},    {"ro-mo", 2072},
    {"ru", 1049},    {"ru-mo", 2073}, {"sz", 1083},    {"sr", 3098},    {"sk", 1051},
    {"sb", 1070},    {"es", 1034},    {"es-mx", 2058}, {"es-gt", 4106}, {"es-cr", 5130},
    {"es-pa", 6154}, {"es-do", 7178}, {"es-ve", 8202}, {"es-co", 9226}, {"es-pe", 10250},
    {"es-ar", 11274}, {"es-ec", 12298}, {"es-cl", 13322}, {"es-uy", 14346}, {"es-py", 15370},
    {"es-bo", 16394}, {"es-sv", 17418}, {"es-hn", 18442}, {"es-ni", 19466}, {"es-pr", 20490},
    {"sx", 1072},    {"sv", 1053},    {"sv-fi", 2077}, {"th", 1054},    {"ts", 1073},
    {"tn", 1074},    {"tr", 1055},    {"uk", 1058},    {"ur", 1056},    {"ve", 1075},
    {"vi", 1066},    {"xh", 1076},    {"ji", 1085},    {"zu", 1077},    {"ge", 1079},
    {"ka-ge", 1079}, {"sl", 1060},    {"sl-si", 1060}, {"kk-kz", 1087},
};
static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == 129);

QString twoLetterFallback(win::LCID lcid, win::LCTYPE iso, win::LCTYPE abbrev) {
  const QString name = win::GetLocaleInfoW(lcid, iso);
  if (!name.isEmpty())
    return name;
  return win::GetLocaleInfoW(lcid, abbrev).left(2);
}

bool isPositiveDecimal(const QString& s, win::DWORD& value) {
  if (s.isEmpty() || s.size() > 9)
    return false;
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  value = s.toUInt();
  return value != 0;
}

} // namespace

win::LANGID LanguageCodeToLangId(const QString& code) {
  for (const CodeRow& row : kCodes)
    if (code == QLatin1String(row.code))
      return row.id;
  return 0;
}

QString LcidToLanguageCode(win::DWORD lcid) {
  if (lcid == 1044)
    return QStringLiteral("no-no");
  const QString language = twoLetterFallback(lcid, win::LOCALE_SISO639LANGNAME,
                                             win::LOCALE_SABBREVLANGNAME);
  const QString country = twoLetterFallback(lcid, win::LOCALE_SISO3166CTRYNAME,
                                            win::LOCALE_SABBREVCTRYNAME);
  return (language + QLatin1Char('-') + country).toLower();
}

QString Get_UserLanguageCode() {
  return twoLetterFallback(win::GetUserDefaultLCID(), win::LOCALE_SISO639LANGNAME,
                           win::LOCALE_SABBREVLANGNAME);
}

QString Get_UserCountryCode() {
  return twoLetterFallback(win::GetUserDefaultLCID(), win::LOCALE_SISO3166CTRYNAME,
                           win::LOCALE_SABBREVCTRYNAME);
}

QString Get_LanguageDisplayName(win::LANGID langId) { return win::VerLanguageNameW(langId); }

void Scan_LanguageFiles(const QString& folder) {
  LangList_Ids.clear();
  LangList_Files.clear();
  LangList_Codes.clear();
  QString windowsFolder = folder;
  if (!windowsFolder.endsWith(QLatin1Char('\\')))
    windowsFolder += QLatin1Char('\\');
  // Directory order, as the file system returns it.
  QList<platform::MachineFiles::Entry> entries;
  if (!platform::MachineFiles::listHostFolder(platform::WinPath::toHost(windowsFolder), &entries))
    return;
  for (const platform::MachineFiles::Entry& entry : entries) {
    if (!S_ISREG(entry.st.st_mode))
      continue;
    const QString name = QFile::decodeName(entry.name).toLower();
    if (!name.endsWith(QLatin1String(".nlang3")))
      continue;
    const QString base = name.left(name.indexOf(QLatin1Char('.')));
    const qsizetype underscore = base.indexOf(QLatin1Char('_'));
    const QString s = underscore >= 0 ? base.mid(underscore + 1) : base;
    QString code = s;
    QString lang = s;
    QString country;
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
      lang = s.left(dash);
      country = s.mid(dash + 1);
    }
    win::DWORD id = 0;
    win::DWORD lcid = 0;
    if (isPositiveDecimal(s, lcid)) {
      id = lcid;
      code = LcidToLanguageCode(lcid);
    } else if (!lang.isEmpty()) {
      if (!country.isEmpty())
        id = LanguageCodeToLangId(lang + QLatin1Char('-') + country);
      if (id == 0)
        id = LanguageCodeToLangId(lang);
      if (id == 0)
        id = LanguageCodeToLangId(lang + QLatin1Char('-') + lang);
    }
    if (id == 0)
      continue;
    LangList_Ids.append(QString::number(id));
    LangList_Files.append(base);
    LangList_Codes.append(code);
  }
}

} // namespace nLang3
