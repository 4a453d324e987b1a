#pragma once
// The one door to INI files. Every call opens the file anew; readers return a fixed default
// instead of failing; writers only write into a file that exists, lift its attributes for the
// write, put them back and read the value back to prove it. Only Ini_ReadSectionLines,
// Ini_StrToColor, Ini_ReadColor and Ini_WriteDateTime throw (IniError).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace quib_INI {

class IniError : public std::runtime_error {
public:
  explicit IniError(const QString& message);
  QString message() const;
};

// Colours as 0x00BBGGRR; the high byte is taken from the text unchanged.
using TColor = quint32;

// Named colours.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

bool Ini_SectionExists(const QString& fileName, const QString& section);
bool Ini_ValueExists(const QString& fileName, const QString& section, const QString& key);
QStringList Ini_ReadSections(const QString& fileName);
// "name=value" lines of the section.
QStringList Ini_ReadSectionValues(const QString& fileName, const QString& section);
// Appends the section's raw lines (up to the first blank line or "[" line) to List and returns
// their number. Throws IniError when the file cannot be read.
int Ini_ReadSectionLines(QStringList& list, const QString& fileName, const QString& section);

QString Ini_ReadString(const QString& fileName, const QString& section, const QString& key);
// -1 for a missing file or key, a text that is no number, or any error.
qint32 Ini_ReadInteger(const QString& fileName, const QString& section, const QString& key);
bool Ini_ReadBool(const QString& fileName, const QString& section, const QString& key);
// Invalid when the file or key is missing or the text is no date-time.
QDateTime Ini_ReadDateTime(const QString& fileName, const QString& section, const QString& key);
// 0 for a missing file or a missing or empty key; throws IniError for a text that is no colour.
TColor Ini_ReadColor(const QString& fileName, const QString& section, const QString& key);
// The key read as an integer with default 0 equals Value.
bool Ini_IntegerEquals(const QString& fileName, const QString& section, const QString& key,
                       qint32 value);

// Guarded writes: never create a file; true when the value reads back equal.
bool Ini_WriteString(const QString& fileName, const QString& section, const QString& key,
                     const QString& value);
bool Ini_WriteInteger(const QString& fileName, const QString& section, const QString& key,
                      qint32 value);
// False for a missing file; throws IniError when the write fails.
bool Ini_WriteDateTime(const QString& fileName, const QString& section, const QString& key,
                       const QDateTime& dateTime);

// A colour name (clWhite), a decimal number or "$" + hex (0x00BBGGRR); "$RRGGBB" and
// "$AARRGGBB" are taken in web order. Throws IniError for anything else.
TColor Ini_StrToColor(const QString& text);

} // namespace quib_INI
