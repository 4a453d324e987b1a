#pragma once
// The text files of the drive cleaner read in one pass: dc.ini and DC_OwnFilters.ini as INI
// text (sections in file order, keys case-insensitive, the first of a repeated key wins, as the
// profile functions read them) and the plain line lists. Encodings as the profile functions
// read them: UTF-16 or UTF-8 by byte-order mark, else the ANSI code page.
#include <QHash>
#include <QString>
#include <QStringList>

namespace nogui_DC_Ini {

class IniText {
public:
  // False when the file is missing or unreadable.
  bool load(const QString& windowsPath);
  void parse(const QString& text);
  QStringList sections() const { return m_order; }
  // The section's name as written, or null when missing (case-insensitive).
  const QString* section(const QString& name) const;
  bool has(const QString& section, const QString& key) const;
  QString value(const QString& section, const QString& key) const;
  // Ini_ReadInteger: Default when missing or not a number (huge numbers are not numbers).
  int integer(const QString& section, const QString& key, int defaultValue) const;

private:
  QStringList m_order;
  QHash<QString, QString> m_names;                  // upper-cased name -> name
  QHash<QString, QHash<QString, QString>> m_values; // upper-cased section -> upper-cased key -> value
};

// The lines of a list file without line ends; a final empty line is not a line. Empty for a
// missing file.
QStringList ReadLines(const QString& windowsPath);

} // namespace nogui_DC_Ini
