#pragma once
// How values are written in the interface's language: counts and sizes with its grouping and
// decimal marks (German "24.103 MB", "252,0 GB"; English "24,103 MB", "252.0 GB"), not with
// the host's or the machine's locale, and a value the system did not report as "unknown".
// The one way for windows and reports to write such a value.
#include <QLocale>
#include <QString>
#include <QStringView>

namespace ShownText {

// The locale of a language file's base name ("de-de", "en-us", "de"); English when the name
// names no language Qt knows.
QLocale LocaleOfLanguage(const QString& languageCode);
// The locale of the chosen interface language (global::LanguageCode).
QLocale InterfaceLocale();

// A whole number with group marks: 24103 -> "24.103" (German), "24,103" (English).
QString Count(qint64 n);
QString Count(qint64 n, const QLocale& locale);
// A number with Decimals places and group marks: "1.234,5" (German), "1,234.5" (English).
QString Decimal(double value, int decimals);
QString Decimal(double value, int decimals, const QLocale& locale);
// An amount and its unit: Size(3, 0, u"Wh") -> "3 Wh". Not for bytes: Bytes() writes those.
QString Size(double amount, int decimals, QStringView unit);
QString Size(double amount, int decimals, QStringView unit, const QLocale& locale);
// A number of bytes, the one way every window and report writes one, so a drive reads the same
// everywhere: units of 1024 as Windows shows them (KB, MB, GB, TB), three significant digits
// rounded half up ("252 GB", "52,5 GB", "9,87 MB"), whole bytes below 1 KB ("1 Byte",
// "1.000 Bytes"); unknown for a negative number (a size the system did not report).
QString Bytes(qint64 bytes);
QString Bytes(qint64 bytes, const QLocale& locale);

// The value as it stands, or the interface's word for unknown when it is blank (only spaces)
// or the caller knows it is no measurement (a clock of 0 MHz).
QString KnownOr(const QString& value);
QString KnownOr(const QString& value, bool known);

} // namespace ShownText
