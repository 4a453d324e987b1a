/*
 * Turns INI text into tables that answer case-insensitive lookups. `load` fetches the text and
 * hands it to `parse`, which rebuilds the tables; the queries read only those. Section and key
 * names are upper-cased on both storing and asking, while the spelling from the file is kept
 * separately. `ReadLines` uses none of this and only splits a text.
 */
#include "cleaners/drive/nogui_DC_Ini.h"

#include "platform/IniProfile.h"

namespace nogui_DC_Ini {

bool IniText::load(const QString& windowsPath) {
  QString text;
  // A failed read returns before `parse`, so the tables of an earlier load stay in place.
  if (!win::ReadProfileText(windowsPath, &text))
    return false;
  parse(text);
  return true;
}

void IniText::parse(const QString& text) {
  m_order.clear();
  m_names.clear();
  m_values.clear();
  QString current;
  bool inSection = false;
  const QStringList lines = text.split(u'\n');
  for (QString line : lines) {
    if (line.endsWith(u'\r'))
      line.chop(1);
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
      continue;
    if (t.startsWith(u'[')) {
      const int close = int(t.indexOf(u']'));
      const QString name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
      current = name.toUpper();
      inSection = true;
      // A section that appears again continues the first one: with x=1 under [A] and x=2 under a
      // later [a], the value stays 1.
      if (!m_names.contains(current)) {
        m_names.insert(current, name);
        m_order << name;
        m_values.insert(current, {});
      }
      continue;
    }
    if (!inSection)
      continue;
    const int eq = int(t.indexOf(u'='));
    // Skips lines without "=" (-1) and lines with nothing before it (0).
    if (eq <= 0)
      continue;
    const QString key = t.left(eq).trimmed().toUpper();
    QString value = t.mid(eq + 1).trimmed();
    // The length test keeps a single quote character from counting as both ends. Only one pair is
    // removed.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
      value = value.mid(1, value.size() - 2);
    auto& keys = m_values[current];
    if (!keys.contains(key))
      keys.insert(key, value);
  }
}

// The pointer leads into `m_names`, so it must not be kept across another `parse`.
const QString* IniText::section(const QString& name) const {
  auto it = m_names.constFind(name.toUpper());
  return it == m_names.constEnd() ? nullptr : &it.value();
}

bool IniText::has(const QString& section, const QString& key) const {
  auto it = m_values.constFind(section.toUpper());
  return it != m_values.constEnd() && it->contains(key.toUpper());
}

QString IniText::value(const QString& section, const QString& key) const {
  auto it = m_values.constFind(section.toUpper());
  if (it == m_values.constEnd())
    return {};
  return it->value(key.toUpper());
}

int IniText::integer(const QString& section, const QString& key, int defaultValue) const {
  if (!has(section, key))
    return defaultValue;
  bool ok = false;
  // The whole value must be a number: "12x" or an empty value gives the default.
  const int v = value(section, key).toInt(&ok);
  return ok ? v : defaultValue;
}

QStringList ReadLines(const QString& windowsPath) {
  QString text;
  if (!win::ReadProfileText(windowsPath, &text))
    return {};
  QStringList lines = text.split(u'\n');
  for (QString& l : lines)
    if (l.endsWith(u'\r'))
      l.chop(1);
  // "a\r\nb\r\n" splits into a, b and an empty piece, which goes here. Further blank lines at the
  // end stay.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

} // namespace nogui_DC_Ini
