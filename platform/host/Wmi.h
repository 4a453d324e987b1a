#pragma once
// The WMI classes the program queries, answered from the host and the machine in the table
// form of the query unit: row 0 names the properties, rows 1..n hold one instance each, arrays
// joined with "|", null values as "NULL", Booleans as "True"/"False". A query the layer
// cannot parse, an unknown namespace or an unknown class answers an empty table.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::Wmi {

using Table = QList<QStringList>;

inline const QString CIMV2 = QStringLiteral("root\\CIMV2");
inline const QString Storage = QStringLiteral("ROOT\\microsoft\\windows\\storage");
inline const QString Null = QStringLiteral("NULL");

// "SELECT * FROM Class" or "SELECT a, b FROM Class" (keywords and names case-insensitive).
// Selected properties the class does not have are left out of the header.
Table query(const QString& nameSpace, const QString& wql);

// A class: all its instances with all their properties, built when asked.
using Provider = std::function<Table()>;
// Adds or replaces a class (the layer registers its own on first use; later pieces add theirs).
void registerClass(const QString& nameSpace, const QString& className, Provider provider);
// A class that can leave out properties no one asked for (empty list: all of them), so a query
// for a cheap property does not read the sources of the costly ones.
using SelectiveProvider = std::function<Table(const QStringList& wanted)>;
void registerSelectiveClass(const QString& nameSpace, const QString& className, SelectiveProvider provider);

// Helpers for providers and callers.
int column(const Table& table, const QString& property);  // -1 when absent
QString value(const Table& table, int row, const QString& property);  // empty when absent
QString boolText(bool value);
QString joinArray(const QStringList& items);  // "NULL" for an empty list

// Builds a table from instances given as property lists in one fixed order.
class TableBuilder {
public:
  explicit TableBuilder(const QStringList& properties) { m_table.append(properties); }
  // One instance: values in the order of the properties (missing ones become "NULL").
  void add(QStringList values);
  Table table() const { return m_table; }

private:
  Table m_table;
};

// Registration of the built-in classes (called once by query).
void registerSystemClasses();
void registerStorageClasses();
// root\\wmi MSStorageDriver_FailurePredictData / ...Thresholds, read from the drives.
void registerSmartClasses();
inline const QString RootWmi = QStringLiteral("root\\wmi");

} // namespace platform::Wmi
