/*
 * Answers Windows-style language queries from constant tables and the process environment, and
 * converts text between Windows-1252 and UTF-16. The default-language calls read an environment
 * variable and pass its value to langIdFromPosixName, which gives back an id from kLocales or
 * 1033. That id can go to GetLocaleInfoW or VerLanguageNameW, which search kLocales first and
 * kNeutral only after a miss. Both converters use kCp1252High, one by index and one by search, so
 * an edit to it changes both directions. Nothing is cached: calls need no order, and a changed
 * variable shows at the next call.
 */
#include "platform/Locale.h"

#include <QtGlobal>

namespace {

struct LocaleRow {
  // Primary language in the low 10 bits, sublanguage above them: 3079 is 3 * 1024 + 7, the third
  // sublanguage of German (7).
  win::LCID lcid;
  // Lower case, as langIdFromPosixName compares it exactly after lowering its input. Not always
  // two letters: Upper Sorbian has "hsb".
  const char* language;  // ISO 639
  // Upper case for the same exact comparison. Yiddish has the region "001", so callers cannot
  // count on two letters.
  const char* country;   // ISO 3166
  // UTF-8, as the Bokmål row needs two bytes for one letter; readers must decode it with fromUtf8.
  const char* languageName;
  const char* countryName;
};

// Our own table of the locales the program meets; the first row of a language is its
// default when only the language is known.
const LocaleRow kLocales[] = {
    {1078, "af", "ZA", "Afrikaans", "South Africa"},
    {1052, "sq", "AL", "Albanian", "Albania"},
    {1025, "ar", "SA", "Arabic", "Saudi Arabia"},
    {2049, "ar", "IQ", "Arabic", "Iraq"},
    {3073, "ar", "EG", "Arabic", "Egypt"},
    {4097, "ar", "LY", "Arabic", "Libya"},
    {5121, "ar", "DZ", "Arabic", "Algeria"},
    {6145, "ar", "MA", "Arabic", "Morocco"},
    {7169, "ar", "TN", "Arabic", "Tunisia"},
    {8193, "ar", "OM", "Arabic", "Oman"},
    {9217, "ar", "YE", "Arabic", "Yemen"},
    {10241, "ar", "SY", "Arabic", "Syria"},
    {11265, "ar", "JO", "Arabic", "Jordan"},
    {12289, "ar", "LB", "Arabic", "Lebanon"},
    {13313, "ar", "KW", "Arabic", "Kuwait"},
    {14337, "ar", "AE", "Arabic", "U.A.E."},
    {15361, "ar", "BH", "Arabic", "Bahrain"},
    {16385, "ar", "QA", "Arabic", "Qatar"},
    {1067, "hy", "AM", "Armenian", "Armenia"},
    {1069, "eu", "ES", "Basque", "Spain"},
    {1059, "be", "BY", "Belarusian", "Belarus"},
    {1026, "bg", "BG", "Bulgarian", "Bulgaria"},
    {1027, "ca", "ES", "Catalan", "Spain"},
    {2052, "zh", "CN", "Chinese", "People's Republic of China"},
    {1028, "zh", "TW", "Chinese", "Taiwan"},
    {3076, "zh", "HK", "Chinese", "Hong Kong S.A.R."},
    {4100, "zh", "SG", "Chinese", "Singapore"},
    {1050, "hr", "HR", "Croatian", "Croatia"},
    {1029, "cs", "CZ", "Czech", "Czech Republic"},
    {1030, "da", "DK", "Danish", "Denmark"},
    {1043, "nl", "NL", "Dutch", "Netherlands"},
    {2067, "nl", "BE", "Dutch", "Belgium"},
    {1033, "en", "US", "English", "United States"},
    {2057, "en", "GB", "English", "United Kingdom"},
    {3081, "en", "AU", "English", "Australia"},
    {4105, "en", "CA", "English", "Canada"},
    {5129, "en", "NZ", "English", "New Zealand"},
    {6153, "en", "IE", "English", "Ireland"},
    {7177, "en", "ZA", "English", "South Africa"},
    {8201, "en", "JM", "English", "Jamaica"},
    {10249, "en", "BZ", "English", "Belize"},
    {11273, "en", "TT", "English", "Trinidad and Tobago"},
    {1061, "et", "EE", "Estonian", "Estonia"},
    {1080, "fo", "FO", "Faroese", "Faroe Islands"},
    {1065, "fa", "IR", "Persian", "Iran"},
    {1035, "fi", "FI", "Finnish", "Finland"},
    {1036, "fr", "FR", "French", "France"},
    {2060, "fr", "BE", "French", "Belgium"},
    {3084, "fr", "CA", "French", "Canada"},
    {4108, "fr", "CH", "French", "Switzerland"},
    {5132, "fr", "LU", "French", "Luxembourg"},
    {1071, "mk", "MK", "Macedonian", "North Macedonia"},
    {1084, "gd", "GB", "Scottish Gaelic", "United Kingdom"},
    {2108, "ga", "IE", "Irish", "Ireland"},
    {1079, "ka", "GE", "Georgian", "Georgia"},
    {1031, "de", "DE", "German", "Germany"},
    {2055, "de", "CH", "German", "Switzerland"},
    {3079, "de", "AT", "German", "Austria"},
    {4103, "de", "LU", "German", "Luxembourg"},
    {5127, "de", "LI", "German", "Liechtenstein"},
    {1032, "el", "GR", "Greek", "Greece"},
    {1037, "he", "IL", "Hebrew", "Israel"},
    {1081, "hi", "IN", "Hindi", "India"},
    {1038, "hu", "HU", "Hungarian", "Hungary"},
    {1039, "is", "IS", "Icelandic", "Iceland"},
    {1057, "id", "ID", "Indonesian", "Indonesia"},
    {1040, "it", "IT", "Italian", "Italy"},
    {2064, "it", "CH", "Italian", "Switzerland"},
    {1041, "ja", "JP", "Japanese", "Japan"},
    {1087, "kk", "KZ", "Kazakh", "Kazakhstan"},
    {1042, "ko", "KR", "Korean", "Korea"},
    {1062, "lv", "LV", "Latvian", "Latvia"},
    {1063, "lt", "LT", "Lithuanian", "Lithuania"},
    {1086, "ms", "MY", "Malay", "Malaysia"},
    {1082, "mt", "MT", "Maltese", "Malta"},
    {1044, "nb", "NO", "Norwegian, Bokm\xc3\xa5l", "Norway"},
    {2068, "nn", "NO", "Norwegian, Nynorsk", "Norway"},
    {1045, "pl", "PL", "Polish", "Poland"},
    {2070, "pt", "PT", "Portuguese", "Portugal"},
    {1046, "pt", "BR", "Portuguese", "Brazil"},
    {1047, "rm", "CH", "Romansh", "Switzerland"},
    {1048, "ro", "RO", "Romanian", "Romania"},
    {2072, "ro", "MD", "Romanian", "Moldova"},
    {1049, "ru", "RU", "Russian", "Russia"},
    {2073, "ru", "MD", "Russian", "Moldova"},
    {1083, "se", "NO", "Sami, Northern", "Norway"},
    {3098, "sr", "RS", "Serbian", "Serbia"},
    {1051, "sk", "SK", "Slovak", "Slovakia"},
    {1060, "sl", "SI", "Slovenian", "Slovenia"},
    {1070, "hsb", "DE", "Upper Sorbian", "Germany"},
    {1034, "es", "ES", "Spanish", "Spain"},
    {3082, "es", "ES", "Spanish", "Spain"},
    {2058, "es", "MX", "Spanish", "Mexico"},
    {4106, "es", "GT", "Spanish", "Guatemala"},
    {5130, "es", "CR", "Spanish", "Costa Rica"},
    {6154, "es", "PA", "Spanish", "Panama"},
    {7178, "es", "DO", "Spanish", "Dominican Republic"},
    {8202, "es", "VE", "Spanish", "Venezuela"},
    {9226, "es", "CO", "Spanish", "Colombia"},
    {10250, "es", "PE", "Spanish", "Peru"},
    {11274, "es", "AR", "Spanish", "Argentina"},
    {12298, "es", "EC", "Spanish", "Ecuador"},
    {13322, "es", "CL", "Spanish", "Chile"},
    {14346, "es", "UY", "Spanish", "Uruguay"},
    {15370, "es", "PY", "Spanish", "Paraguay"},
    {16394, "es", "BO", "Spanish", "Bolivia"},
    {17418, "es", "SV", "Spanish", "El Salvador"},
    {18442, "es", "HN", "Spanish", "Honduras"},
    {19466, "es", "NI", "Spanish", "Nicaragua"},
    {20490, "es", "PR", "Spanish", "Puerto Rico"},
    {1072, "st", "ZA", "Sesotho", "South Africa"},
    {1053, "sv", "SE", "Swedish", "Sweden"},
    {2077, "sv", "FI", "Swedish", "Finland"},
    {1054, "th", "TH", "Thai", "Thailand"},
    {1073, "ts", "ZA", "Tsonga", "South Africa"},
    {1074, "tn", "ZA", "Setswana", "South Africa"},
    {1055, "tr", "TR", "Turkish", "Turkey"},
    {1058, "uk", "UA", "Ukrainian", "Ukraine"},
    {1056, "ur", "PK", "Urdu", "Pakistan"},
    {1075, "ve", "ZA", "Venda", "South Africa"},
    {1066, "vi", "VN", "Vietnamese", "Vietnam"},
    {1076, "xh", "ZA", "isiXhosa", "South Africa"},
    {1085, "yi", "001", "Yiddish", "World"},
    {1077, "zu", "ZA", "isiZulu", "South Africa"},
};

// Language-only identifiers (sublanguage 0) that have a name but no country.
struct NeutralRow {
  // With sublanguage 0 the id is the bare primary language, so it stays below 1024 and cannot
  // collide with an lcid in kLocales: German is 7 here and 1031 there.
  win::LANGID id;
  const char* language;
  const char* languageName;
};
// These names are decoded as Latin-1, unlike those of kLocales, so a UTF-8 name with an accent
// would come out garbled here.
const NeutralRow kNeutral[] = {
    {9, "en", "English"}, {7, "de", "German"}, {12, "fr", "French"}, {10, "es", "Spanish"},
    {16, "it", "Italian"}, {19, "nl", "Dutch"}, {22, "pt", "Portuguese"}, {25, "ru", "Russian"},
};

// Matches the whole id, with no fallback to another country of the language. The result points
// into the constant table, so it stays valid and is not to be freed; null means no such row.
const LocaleRow* findLocale(win::LCID lcid) {
  for (const LocaleRow& row : kLocales)
    if (row.lcid == lcid)
      return &row;
  return nullptr;
}

const NeutralRow* findNeutral(win::LANGID id) {
  for (const NeutralRow& row : kNeutral)
    if (row.id == id)
      return &row;
  return nullptr;
}

// An unset variable and one set to nothing both read as empty, so either falls through to the next
// name. With none left the empty result becomes 1033 in langIdFromPosixName.
QString userLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
      return value;
  }
  return {};
}

// LANG comes first here, so the two defaults can differ: with LC_ALL=fr_FR.UTF-8 and
// LANG=de_DE.UTF-8 the user gets 1036 and the system 1031.
QString systemLocaleName() {
  for (const char* name : {"LANG", "LC_ALL"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
      return value;
  }
  return {};
}

// Windows-1252 in the range 0x80..0x9F; 0 marks the five unassigned bytes.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

namespace win {

LANGID GetUserDefaultLangID() {
  return platform::Locale::langIdFromPosixName(userLocaleName());
}

LANGID GetSystemDefaultLangID() {
  return platform::Locale::langIdFromPosixName(systemLocaleName());
}

// An LCID carries a sort order above its low 16 bits; widening the LANGID leaves that part 0, the
// default sort.
LCID GetUserDefaultLCID() { return GetUserDefaultLangID(); }
LCID GetSystemDefaultLCID() { return GetSystemDefaultLangID(); }

QString GetLocaleInfoW(LCID locale, LCTYPE type) {
  // The mask drops the sort order, which the table does not hold: 0x10407 is looked up as 0x0407,
  // or 1031.
  const LocaleRow* row = findLocale(locale & 0xFFFF);
  if (!row) {
    const NeutralRow* neutral = findNeutral(LANGID(locale & 0xFFFF));
    if (!neutral)
      return {};
    if (type == LOCALE_SISO639LANGNAME)
      return QString::fromLatin1(neutral->language);
    if (type == LOCALE_SENGLANGUAGE)
      return QString::fromLatin1(neutral->languageName);
    // A neutral id has no country, so a country query gets an empty string instead of the
    // language's default country.
    return {};
  }
  // The type is compared whole, so a value with extra flag bits added matches no case and gives an
  // empty string.
  switch (type) {
  case LOCALE_SISO639LANGNAME:
    return QString::fromLatin1(row->language);
  case LOCALE_SISO3166CTRYNAME:
    return QString::fromLatin1(row->country);
  case LOCALE_SENGLANGUAGE:
    return QString::fromUtf8(row->languageName);
  case LOCALE_SENGCOUNTRY:
    return QString::fromUtf8(row->countryName);
  default:
    // No three-letter abbreviations in our table.
    return {};
  }
}

QString VerLanguageNameW(LANGID language) {
  // Id 1044 gives "Norwegian, Bokmål (Norway)"; a neutral id such as 7 has no country to put in
  // brackets and gives just "German".
  if (const LocaleRow* row = findLocale(language))
    return QString::fromUtf8(row->languageName) + QStringLiteral(" (") +
           QString::fromUtf8(row->countryName) + QLatin1Char(')');
  if (const NeutralRow* neutral = findNeutral(language))
    return QString::fromLatin1(neutral->languageName);
  return {};
}

// ansiToUnicode and unicodeToAnsi have this code page built in, so the number and their table must
// change together.
DWORD GetACP() { return CP_ACP_1252; }

} // namespace win

namespace platform::Locale {

// Returns an lcid from kLocales or 1033, never 0 and never a neutral id, so callers need no
// failure check.
win::LANGID langIdFromPosixName(const QString& name) {
  constexpr win::LANGID englishUs = 1033;
  QString base = name.trimmed();
  // Cuts the encoding and the modifier: "de_AT.UTF-8@euro" ends at the dot, "sr_RS@latin" at the
  // at sign. This has to come before the test below, so that "C.UTF-8" is seen as "C".
  for (QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
    const qsizetype at = base.indexOf(stop);
    if (at >= 0)
      base.truncate(at);
  }
  if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
    return englishUs;
  // Lets the hyphenated form through as well: "de-AT" is split like "de_AT".
  base.replace(QLatin1Char('-'), QLatin1Char('_'));
  const qsizetype sep = base.indexOf(QLatin1Char('_'));
  QString language = (sep < 0 ? base : base.left(sep)).toLower();
  const QString country = sep < 0 ? QString() : base.mid(sep + 1).toUpper();
  // The table has no row for the general Norwegian code, only "nb" and "nn"; without this step
  // "no_NO" would end as English instead of 1044.
  if (language == QLatin1String("no"))
    language = QStringLiteral("nb");
  // Remembers the fallback while the same pass looks for the exact country, which is why row order
  // matters. "es_ES" gives 1034, not 3082, as 1034 stands first.
  const LocaleRow* first = nullptr;
  for (const LocaleRow& row : kLocales) {
    if (language != QLatin1String(row.language))
      continue;
    if (!first)
      first = &row;
    // An empty country equals no row's, so a bare "pt" runs through the loop and takes the first
    // row, 2070, while "pt_BR" stops at 1046.
    if (country == QLatin1String(row.country))
      return win::LANGID(row.lcid);
  }
  // "ar_SD" has a known language but no row for its country and gives 1025; a language without
  // rows gives 1033.
  return first ? win::LANGID(first->lcid) : englishUs;
}

QString ansiToUnicode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and miss the range
    // test below.
    const uchar b = uchar(ch);
    if (b >= 0x80 && b < 0xA0) {
      const char16_t u = kCp1252High[b - 0x80];
      // Unassigned bytes map to the C1 control of the same value, as Windows does.
      out += QChar(u ? u : char16_t(b));
    } else {
      // Outside 0x80..0x9F, Windows-1252 agrees with the first 256 Unicode values, so the byte is
      // the code unit.
      out += QChar(char16_t(b));
    }
  }
  return out;
}

QByteArray unicodeToAnsi(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // NUL leaves here too, so in the search below a 0 in the table can only mean an unassigned
    // byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out += char(u);
      continue;
    }
    char mapped = '?';
    for (int i = 0; i < 32; ++i) {
      // The first half finds assigned characters: U+20AC is entry 0 and gives 0x80. The second
      // undoes ansiToUnicode for unassigned bytes: entry 1 is 0, so U+0081 goes back to 0x81.
      // U+0080 matches neither and stays "?".
      if (kCp1252High[i] == u || (kCp1252High[i] == 0 && u == 0x80 + i)) {
        mapped = char(0x80 + i);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

} // namespace platform::Locale
