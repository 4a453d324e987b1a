#pragma once
// National-language functions of the layer. The user's and the system's default language come
// from the host locale: the user's from LC_ALL, LC_MESSAGES or LANG (first one set), the
// system's from LANG (else LC_ALL); "de_AT.UTF-8" becomes LANGID 3079. Locale names and
// language display names come from a table of our own. The machine's ANSI code page is
// Windows-1252.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

namespace win {

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x0007;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;

LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
// Empty when the locale or the item is unknown.
QString GetLocaleInfoW(LCID locale, LCTYPE type);
// Display name of a language, "German (Germany)"; empty for an unknown LANGID.
QString VerLanguageNameW(LANGID language);

constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return LANGID((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID id) { return WORD(id & 0x3FF); }
constexpr WORD SUBLANGID(LANGID id) { return WORD(id >> 10); }

// The ANSI code page of the machine.
constexpr DWORD CP_ACP_1252 = 1252;
DWORD GetACP();

} // namespace win

namespace platform::Locale {

// LANGID of a POSIX locale name ("de_AT.UTF-8@euro", "fr", "C"); a known language with an
// unknown country gives the language's first locale; "C", "POSIX" and unknown names give
// 1033 (English, United States).
win::LANGID langIdFromPosixName(const QString& name);

// The machine's ANSI code page (Windows-1252) both ways; characters it lacks become "?".
QString ansiToUnicode(const QByteArray& bytes);
QByteArray unicodeToAnsi(const QString& text);

} // namespace platform::Locale
