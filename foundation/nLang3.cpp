#include "foundation/nLang3.h"

#include "platform/Locale.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// ---------------------------------------------------------------------------------------------
// TNameValueList

void TNameValueList::setLines(const QStringList& lines) {
  m_lines = lines;
  m_index.clear();
  m_index.reserve(m_lines.size());
  // Backwards, so that the first line of a doubled name wins.
  for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
    const qsizetype eq = m_lines[i].indexOf(QLatin1Char('='));
    if (eq > 0)
      m_index.insert(fold(m_lines[i].left(eq)), i);
  }
}

void TNameValueList::clear() {
  m_lines.clear();
  m_index.clear();
}

int TNameValueList::indexOfName(const QString& name) const {
  return m_index.value(fold(name), -1);
}

QString TNameValueList::value(int index) const {
  if (index < 0 || index >= m_lines.size())
    return {};
  const QString& line = m_lines[index];
  return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TNameValueList::setValue(const QString& name, const QString& value) {
  const QString line = name + QLatin1Char('=') + value;
  const int at = indexOfName(name);
  if (at >= 0) {
    m_lines[at] = line;
    return;
  }
  m_lines.append(line);
  m_index.insert(fold(name), int(m_lines.size()) - 1);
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

bool readFile(const QString& windowsPath, QByteArray& bytes) {
  const QString host = hostPathOf(windowsPath);
  if (host.isEmpty())
    return false;
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  bytes = f.readAll();
  return true;
}

bool fileExists(const QString& windowsPath) {
  const QString host = hostPathOf(windowsPath);
  return !host.isEmpty() && QFileInfo(host).isFile();
}

bool writeFile(const QString& windowsPath, const QByteArray& bytes) {
  const QString host = hostPathOf(windowsPath);
  if (host.isEmpty())
    return false;
  QSaveFile f(host);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(bytes);
  return f.commit();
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

// A character the file cannot have meant: what the decoder had to replace, or half of a
// UTF-16 pair (the UTF-16 decoder passes those through).
bool hasBrokenChar(const QString& line) {
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QChar::ReplacementCharacter)
      return true;
    if (c.isHighSurrogate()) {
      if (i + 1 >= line.size() || !line[i + 1].isLowSurrogate())
        return true;
      ++i;
    } else if (c.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

// A line a language file or index can use: a key before "=", no control characters and no
// broken character.
bool isReadableLine(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq <= 0)
    return false;
  for (QChar c : line)
    if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
      return false;
  return !hasBrokenChar(line);
}

// What can still be read of a file that does not decode cleanly: the encoding its mark names,
// every undecodable sequence replaced (such lines are unreadable), a cut last character
// dropping its line.
QStringList decodeReadable(const QByteArray& bytes) {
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
  const bool cut = wide && body.size() % 2 != 0;
  if (cut)
    body.chop(1);
  QStringDecoder decoder(enc);
  QStringList lines = splitLines(decoder.decode(body));
  if (cut && !lines.isEmpty())
    lines.removeLast();
  return lines;
}

enum class ListLoad { Ok, Damaged, Failed };

// Reads a language file or index and checks its lines. Damaged: it did not decode cleanly,
// only its readable lines are kept. Failed (and the file skipped): it cannot be opened or
// holds no readable line.
ListLoad loadListFile(const QString& file, QStringList& lines, TextFileEncoding& encoding) {
  QByteArray bytes;
  if (!readFile(file, bytes)) {
    debugOut(QStringLiteral("*** nLang3: cannot open ") + file);
    return ListLoad::Failed;
  }
  bool damaged = false;
  if (!nLang3::DecodeTextFile(bytes, lines, encoding)) {
    damaged = true;
    lines = decodeReadable(bytes);
  } else {
    damaged = std::any_of(lines.cbegin(), lines.cend(), hasBrokenChar);
  }
  int readable = 0;
  int unreadable = 0;
  for (const QString& line : lines) {
    if (line.isEmpty())
      continue;
    if (isReadableLine(line))
      ++readable;
    else
      ++unreadable;
  }
  if (readable == 0 && (unreadable > 0 || damaged)) {
    debugOut(QStringLiteral("*** nLang3: no readable line in ") + file);
    return ListLoad::Failed;
  }
  if (damaged) {
    // Lines with a broken character would show wrong texts: they are never found.
    lines.removeIf(hasBrokenChar);
    debugOut(QStringLiteral("*** nLang3: damaged, ") + QString::number(unreadable) +
             QStringLiteral(" unreadable lines left out of ") + file);
    return ListLoad::Damaged;
  }
  if (unreadable > 0)
    debugOut(QStringLiteral("*** nLang3: ") + QString::number(unreadable) +
             QStringLiteral(" unreadable lines ignored in ") + file);
  return ListLoad::Ok;
}

QString joinKey(const QString& section, const QString& component) {
  return section + QLatin1Char('.') + component;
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
  auto decode = [&](QStringConverter::Encoding enc, qsizetype skip) {
    QStringDecoder decoder(enc, QStringConverter::Flag::Stateless);
    text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    return !decoder.hasError();
  };
  bool ok = true;
  if (bytes.startsWith("\xFF\xFE")) {
    encoding = TextFileEncoding::Utf16LE;
    ok = (bytes.size() % 2 == 0) && decode(QStringConverter::Utf16LE, 2);
  } else if (bytes.startsWith("\xFE\xFF")) {
    encoding = TextFileEncoding::Utf16BE;
    ok = (bytes.size() % 2 == 0) && decode(QStringConverter::Utf16BE, 2);
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    encoding = TextFileEncoding::Utf8;
    ok = decode(QStringConverter::Utf8, 3);
  } else {
    encoding = TextFileEncoding::Ansi;
    text = platform::Locale::ansiToUnicode(bytes);
  }
  if (!ok)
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
    QStringList lines;
    TextFileEncoding encoding;
    const ListLoad load = loadListFile(translationFile, lines, encoding);
    if (load != ListLoad::Failed)
      Translation.setLines(lines);
    ok = load == ListLoad::Ok;
  }
  if (fileExists(indexFile)) {
    QStringList lines;
    TextFileEncoding encoding;
    const ListLoad load = loadListFile(indexFile, lines, encoding);
    if (load != ListLoad::Failed) {
      Index.setLines(lines);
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

QString TLang::Get_StringW(const QString& sectionId, const QString& component) const {
  const int at = GetStringWIndex(sectionId, component);
  if (at < 0)
    return {};
  QString text = Translation.value(at);
  text.replace(kCrLfMark, kCrLf, Qt::CaseInsensitive);
  return text;
}

int TLang::GetStringWIndex(const QString& sectionId, const QString& component) const {
  return Translation.indexOfName(joinKey(sectionId, component));
}

void TLang::Add_StringW(const QString& sectionId, const QString& componentName,
                        const QString& text) {
  // A lone CR or LF (Qt's own line break) would split the line in the file and lose the
  // rest of the text, so every kind of line break is stored as "%CRLF".
  QString stored = text;
  stored.replace(kCrLf, kCrLfMark);
  stored.replace(QLatin1Char('\n'), kCrLfMark);
  stored.replace(QLatin1Char('\r'), kCrLfMark);
  Translation.setValue(joinKey(sectionId, componentName), stored);
}

bool TLang::Read_FromIndex(const QString& sectionId, const QString& componentName,
                           QString& version, int& maxWidth, bool& html) const {
  const int at = Index.indexOfName(joinKey(sectionId, componentName));
  if (at < 0)
    return false;
  const QString entry = Index.value(at);
  const QString rest = entry.mid(5);
  const qsizetype comma = rest.indexOf(QLatin1Char(','));
  const QString width = comma < 0 ? rest : rest.left(comma);
  if (!isDecimal(width)) {
    // A width a translator mistyped must not stop the export; the entry is rewritten.
    debugOut(QStringLiteral("*** nLang3: index width is not a number: ") +
             joinKey(sectionId, componentName));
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
  Index.setValue(joinKey(sectionId, componentName),
                 (isHtml ? QStringLiteral("HTML") : QStringLiteral("TEXT")) + QLatin1Char(',') +
                     QString::number(maxWidth) + QLatin1Char(',') + version);
}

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
  const QString host = platform::WinPath::toHost(windowsFolder);
  if (host.isEmpty())
    return;
  const QDir dir(host);
  // Directory order, as the file system returns it.
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName().toLower();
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
