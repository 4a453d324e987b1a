/*
 * Reads and writes values, sections and colours in INI files through the profile functions in
 * win::, keeping no state between calls. Values are stored as text, so the typed readers fetch
 * through Ini_ReadString and then convert, with a fallback or an exception for text that does not
 * parse. String and integer writes go through guardedWrite and are then read back and compared.
 * Ini_ReadSectionLines splits the raw file text itself. Colour text passes from Ini_StrToColor,
 * which puts the bytes in order, to convertColor, which tries names before numbers.
 */
#include "foundation/quib_INI.h"

#include "foundation/global.h"
#include "platform/IniProfile.h"
#include "platform/WinFile.h"

#include <limits>

namespace quib_INI {

// The text is held as UTF-8 inside runtime_error and message() decodes it the same way, so file
// names outside ASCII survive the round trip.
IniError::IniError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString IniError::message() const { return QString::fromStdString(what()); }

namespace {

// Integer text as the usual string-to-integer conversion takes it: an optional sign, then
// decimal digits or "$"/"0x" and hex digits (which may use all 32 bits).
bool parseInt32(const QString& text, qint32* result) {
  // Blanks are not skipped, so " 5" fails. The result is written only on success, which lets
  // callers preset it.
  QStringView s(text);
  bool negative = false;
  if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s = s.mid(1);
  }
  bool hex = false;
  if (s.startsWith(u'$')) {
    hex = true;
    s = s.mid(1);
  } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
    hex = true;
    s = s.mid(2);
  }
  if (s.isEmpty())
    return false;
  bool ok = false;
  if (hex) {
    // More than 8 digits are refused even when the extra ones are zeros: "$000000001" fails.
    if (s.size() > 8)
      return false;
    // A minus sign is applied in unsigned arithmetic, which wraps instead of overflowing:
    // "-$FFFFFFFF" gives 1.
    const quint32 v = s.toUInt(&ok, 16);
    if (!ok)
      return false;
    *result = negative ? qint32(0u - v) : qint32(v);
    return true;
  }
  // toLongLong would also accept blanks and a second sign, as in "+-5", so each character must
  // prove to be a digit first.
  for (QChar c : s)
    if (c < u'0' || c > u'9')
      return false;
  const qint64 v = s.toLongLong(&ok, 10);
  if (!ok)
    return false;
  // The range is judged after the sign is applied because the negative side reaches one further:
  // "-2147483648" passes, "2147483648" does not.
  const qint64 signedValue = negative ? -v : v;
  if (signedValue < std::numeric_limits<qint32>::min() ||
      signedValue > std::numeric_limits<qint32>::max())
    return false;
  *result = qint32(signedValue);
  return true;
}

qint32 toIntDef(const QString& text, qint32 defaultValue) {
  qint32 value = 0;
  return parseInt32(text, &value) ? value : defaultValue;
}

bool fileExists(const QString& fileName) { return win::FileExists(fileName); }

// Lifts the file's attributes (read-only, hidden, system) while it lives, and puts the
// remembered ones back when it goes, also on an early return.
class AttributesLifted {
public:
  // The old attributes are read before they are replaced. INVALID_FILE_ATTRIBUTES marks that there
  // was nothing to read, and both constructor and destructor then leave the file alone.
  explicit AttributesLifted(const QString& fileName)
      : m_fileName(fileName), m_attributes(win::GetFileAttributesW(fileName)) {
    if (m_attributes != win::INVALID_FILE_ATTRIBUTES)
      win::SetFileAttributesW(fileName, win::FILE_ATTRIBUTE_NORMAL);
  }
  ~AttributesLifted() {
    if (m_attributes != win::INVALID_FILE_ATTRIBUTES)
      win::SetFileAttributesW(m_fileName, m_attributes);
  }
  // A copy would restore the attributes a second time, perhaps while the other object still needs
  // them lifted.
  AttributesLifted(const AttributesLifted&) = delete;
  AttributesLifted& operator=(const AttributesLifted&) = delete;

private:
  QString m_fileName;
  win::DWORD m_attributes;
};

struct ColorName {
  const char16_t* name;
  TColor color;
};

// System colours carry 0xFF in the high byte and the system colour index below.
constexpr TColor sys(TColor index) { return 0xFF000000u | index; }

constexpr ColorName kColorNames[] = {
    {u"clBlack", clBlack},
    {u"clMaroon", clMaroon},
    {u"clGreen", clGreen},
    {u"clOlive", clOlive},
    {u"clNavy", clNavy},
    {u"clPurple", clPurple},
    {u"clTeal", clTeal},
    {u"clGray", clGray},
    {u"clSilver", clSilver},
    {u"clRed", clRed},
    {u"clLime", clLime},
    {u"clYellow", clYellow},
    {u"clBlue", clBlue},
    {u"clFuchsia", clFuchsia},
    {u"clAqua", clAqua},
    {u"clWhite", clWhite},
    {u"clMoneyGreen", clMoneyGreen},
    {u"clSkyBlue", clSkyBlue},
    {u"clCream", clCream},
    {u"clMedGray", clMedGray},
    {u"clNone", clNone},
    {u"clDefault", clDefault},
    {u"clScrollBar", sys(0)},
    {u"clBackground", sys(1)},
    {u"clActiveCaption", sys(2)},
    {u"clInactiveCaption", sys(3)},
    {u"clMenu", sys(4)},
    {u"clWindow", sys(5)},
    {u"clWindowFrame", sys(6)},
    {u"clMenuText", sys(7)},
    {u"clWindowText", sys(8)},
    {u"clCaptionText", sys(9)},
    {u"clActiveBorder", sys(10)},
    {u"clInactiveBorder", sys(11)},
    {u"clAppWorkSpace", sys(12)},
    {u"clHighlight", sys(13)},
    {u"clHighlightText", sys(14)},
    {u"clBtnFace", sys(15)},
    {u"clBtnShadow", sys(16)},
    {u"clGrayText", sys(17)},
    {u"clBtnText", sys(18)},
    {u"clInactiveCaptionText", sys(19)},
    {u"clBtnHighlight", sys(20)},
    {u"cl3DDkShadow", sys(21)},
    {u"cl3DLight", sys(22)},
    {u"clInfoText", sys(23)},
    {u"clInfoBk", sys(24)},
    {u"clHotLight", sys(26)},
    {u"clGradientActiveCaption", sys(27)},
    {u"clGradientInactiveCaption", sys(28)},
    {u"clMenuHighlight", sys(29)},
    {u"clMenuBar", sys(30)},
};

TColor convertColor(const QString& text) {
  for (const ColorName& entry : kColorNames)
    if (text.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0)
      return entry.color;
  qint32 value = 0;
  if (!parseInt32(text, &value))
    throw IniError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
  // The 32 bits are kept as they are, so "-1" becomes 0xFFFFFFFF and "$FF000005" is the same
  // colour as clWindow.
  return static_cast<TColor>(value);
}

} // namespace

bool Ini_SectionExists(const QString& fileName, const QString& section) {
  return win::ProfileSectionExists(section, fileName);
}

// Searches the list of key names rather than reading the value, so a key with an empty value
// counts as present; Ini_ReadString gives empty text for both cases.
bool Ini_ValueExists(const QString& fileName, const QString& section, const QString& key) {
  return win::GetPrivateProfileKeyNamesW(section, fileName).contains(key, Qt::CaseInsensitive);
}

QStringList Ini_ReadSections(const QString& fileName) {
  return win::GetPrivateProfileSectionNamesW(fileName);
}

QStringList Ini_ReadSectionValues(const QString& fileName, const QString& section) {
  QStringList lines;
  const QStringList keys = win::GetPrivateProfileKeyNamesW(section, fileName);
  for (const QString& key : keys)
    lines.append(key + u'=' + Ini_ReadString(fileName, section, key));
  return lines;
}

int Ini_ReadSectionLines(QStringList& list, const QString& fileName, const QString& section) {
  QString text;
  if (!win::ReadProfileText(fileName, &text))
    throw IniError(QStringLiteral("Cannot open file \"") + fileName + u'"');
  // The pairs must go first. Replacing lone "\r" first would turn each "\r\n" into two line ends,
  // and the blank line between them would end the section after its first line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  // A file that ends with a line end leaves one empty piece after the split, which is no line of
  // its own.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();

  // The whole line is compared in upper case: "[Main]" matches the section "main", but a header
  // followed by blanks does not.
  const QString header = u'[' + section.toUpper() + u']';
  qsizetype at = 0;
  while (at < lines.size() && lines.at(at).toUpper() != header)
    ++at;
  int count = 0;
  // The increment steps over the header. When no header matched, the index is already at the end,
  // the loop does not run and the count stays 0.
  for (++at; at < lines.size(); ++at) {
    const QString& line = lines.at(at);
    if (line.trimmed().isEmpty() || line.startsWith(u'['))
      break;
    list.append(line);
    ++count;
  }
  return count;
}

QString Ini_ReadString(const QString& fileName, const QString& section, const QString& key) {
  return win::GetPrivateProfileStringW(section, key, QString(), fileName);
}

// A stored "-1" looks the same as a failure here; Ini_ValueExists tells whether the key is there.
qint32 Ini_ReadInteger(const QString& fileName, const QString& section, const QString& key) {
  return toIntDef(Ini_ReadString(fileName, section, key), -1);
}

// Any nonzero integer is true, so "2" and "-1" are true, while the word "true" does not parse and
// reads as false.
bool Ini_ReadBool(const QString& fileName, const QString& section, const QString& key) {
  if (!fileExists(fileName))
    return false;
  AttributesLifted lifted(fileName);
  return toIntDef(Ini_ReadString(fileName, section, key), 0) != 0;
}

QDateTime Ini_ReadDateTime(const QString& fileName, const QString& section, const QString& key) {
  if (!fileExists(fileName))
    return {};
  return global::TextToDateTime(Ini_ReadString(fileName, section, key));
}

TColor Ini_ReadColor(const QString& fileName, const QString& section, const QString& key) {
  // A missing file reads as empty: no look of its own (skins read dozens of colours a start).
  const QString text = Ini_ReadString(fileName, section, key);
  return text.isEmpty() ? 0 : Ini_StrToColor(text);
}

// In an existing file a missing key reads as 0 and therefore equals 0; a missing file equals
// nothing, not even 0.
bool Ini_IntegerEquals(const QString& fileName, const QString& section, const QString& key,
                       qint32 value) {
  if (!fileExists(fileName))
    return false;
  return toIntDef(Ini_ReadString(fileName, section, key), 0) == value;
}

namespace {
// Existence is checked first because the profile write would create a missing file. The attribute
// guard is local, so the old attributes are back before a caller reads the value again.
bool guardedWrite(const QString& fileName, const QString& section, const QString& key,
                  const QString& value) {
  if (!fileExists(fileName))
    return false;
  AttributesLifted lifted(fileName);
  return win::WritePrivateProfileStringW(section, key, value, fileName);
}
} // namespace

bool Ini_WriteString(const QString& fileName, const QString& section, const QString& key,
                     const QString& value) {
  if (!guardedWrite(fileName, section, key, value))
    return false;
  // The comparison is exact, including case, so false can also mean that the write went through
  // but the text came back different.
  return Ini_ReadString(fileName, section, key) == value;
}

bool Ini_WriteInteger(const QString& fileName, const QString& section, const QString& key,
                      qint32 value) {
  if (!guardedWrite(fileName, section, key, QString::number(value)))
    return false;
  return Ini_IntegerEquals(fileName, section, key, value);
}

// Writes directly instead of through guardedWrite: the attributes stay in place and the value is
// not read back. False therefore means just a missing file, and a refused write arrives as an
// exception.
bool Ini_WriteDateTime(const QString& fileName, const QString& section, const QString& key,
                       const QDateTime& dateTime) {
  if (!fileExists(fileName))
    return false;
  if (!win::WritePrivateProfileStringW(section, key, global::DateTimeToText(dateTime), fileName))
    throw IniError(QStringLiteral("Unable to write to ") + fileName);
  return true;
}

// Only "$" texts of exactly 7 or 9 characters are reordered: "$FF8000" becomes "$0080FF", with red
// in the lowest byte. Other lengths pass unchanged, so "$FF" is already red.
TColor Ini_StrToColor(const QString& text) {
  QString source = text;
  if (text.startsWith(u'$') && text.size() == 7) {
    // $RRGGBB in web order becomes $BBGGRR.
    source = u'$' + text.mid(5, 2) + text.mid(3, 2) + text.mid(1, 2);
  } else if (text.startsWith(u'$') && text.size() == 9) {
    // $AARRGGBB becomes $AABBGGRR.
    source = u'$' + text.mid(1, 2) + text.mid(7, 2) + text.mid(5, 2) + text.mid(3, 2);
  }
  return convertColor(source);
}

} // namespace quib_INI
