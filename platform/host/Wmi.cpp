/*
 * Answers simple WQL queries from a registry of providers keyed by namespace and class. query()
 * parses the text, has the built-in classes registered on first use, calls the class's provider
 * and cuts its table down to the properties asked for. In a Table, row 0 is the header with the
 * property names and data starts at row 1; column(), value() and TableBuilder all rely on this.
 */
#include "platform/host/Wmi.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace platform::Wmi {
namespace {

QMutex g_lock;
QHash<QString, SelectiveProvider> g_classes;  // "namespace|class", lower case
bool g_builtIn = false;

QString keyOf(const QString& nameSpace, const QString& className) {
  return nameSpace.toLower() + u'|' + className.toLower();
}

// The built-in classes come first, so a class registered before the first query (a test's
// scripted answers) is not replaced by them afterwards.
void ensureBuiltIn() {
  {
    QMutexLocker lock(&g_lock);
    if (g_builtIn)
      return;
    // Set before the classes are registered and the lock released by then, because a registration
    // through registerClass comes back into this function and would otherwise recurse or deadlock.
    g_builtIn = true;
  }
  registerSystemClasses();
  registerStorageClasses();
}

} // namespace

void registerClass(const QString& nameSpace, const QString& className, Provider provider) {
  ensureBuiltIn();
  QMutexLocker lock(&g_lock);
  // A plain provider ignores the list of wanted properties and returns its full table; query()
  // does the cutting.
  g_classes.insert(keyOf(nameSpace, className), [provider](const QStringList&) { return provider(); });
}

void registerSelectiveClass(const QString& nameSpace, const QString& className, SelectiveProvider provider) {
  ensureBuiltIn();
  QMutexLocker lock(&g_lock);
  g_classes.insert(keyOf(nameSpace, className), std::move(provider));
}

Table query(const QString& nameSpace, const QString& wql) {
  // Only SELECT ... FROM a class is understood. Other text, such as a query with a WHERE clause,
  // gives an empty table.
  static const QRegularExpression re(QStringLiteral("^\\s*SELECT\\s+(.+?)\\s+FROM\\s+([A-Za-z0-9_]+)\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(wql);
  if (!m.hasMatch())
    return {};
  ensureBuiltIn();
  SelectiveProvider provider;
  {
    // The provider is copied so that it runs without the lock and may itself issue queries.
    QMutexLocker lock(&g_lock);
    provider = g_classes.value(keyOf(nameSpace, m.captured(2)));
  }
  if (!provider)
    return {};
  const QString selection = m.captured(1).trimmed();
  // Stays empty for "*", which tells a selective provider that no particular properties were
  // named.
  QStringList wanted;
  if (selection != u"*")
    for (const QString& name : selection.split(u','))
      wanted.append(name.trimmed());
  Table all = provider(wanted);
  if (all.isEmpty())
    return {};
  if (selection == u"*")
    return all;
  // Columns come in the order asked for, with the provider's spelling. Unknown properties are
  // dropped: "name, foo" on a table with Name and Size leaves Name alone.
  QList<int> columns;
  QStringList header;
  for (const QString& name : selection.split(u',')) {
    const int c = column(all, name.trimmed());
    if (c >= 0) {
      columns.append(c);
      header.append(all.first().at(c));
    }
  }
  Table out;
  out.append(header);
  for (qsizetype r = 1; r < all.size(); ++r) {
    QStringList row;
    for (int c : columns) row.append(all.at(r).value(c, Null));
    out.append(row);
  }
  return out;
}

int column(const Table& table, const QString& property) {
  if (table.isEmpty())
    return -1;
  const QStringList& header = table.first();
  for (int i = 0; i < header.size(); ++i)
    if (header.at(i).compare(property, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString value(const Table& table, int row, const QString& property) {
  const int c = column(table, property);
  // Row 0 is refused because it holds names, not values.
  if (c < 0 || row <= 0 || row >= table.size())
    return {};
  return table.at(row).value(c);
}

QString boolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString joinArray(const QStringList& items) { return items.isEmpty() ? Null : items.join(u'|'); }

void TableBuilder::add(QStringList values) {
  // The header sets the width: short rows are padded with Null, longer ones cut, and null strings
  // become Null too.
  const qsizetype width = m_table.first().size();
  while (values.size() < width) values.append(Null);
  for (QString& v : values)
    if (v.isNull()) v = Null;
  values.resize(width);
  m_table.append(values);
}

} // namespace platform::Wmi
