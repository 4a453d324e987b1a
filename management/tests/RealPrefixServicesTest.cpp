// The services list on a prefix made by Wine itself (`wineboot -i`): exactly its Win32
// services, with Wine's names, descriptions and start types, as Wine's own reg.exe shows them.
#include "foundation/quib_apptools2.h"
#include "management/services/nogui_SM.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct WineService {
  quint32 type = 0;
  bool hasType = false;
  qint32 start = -1;
  qint32 delayed = 0;
  QString displayName;
  QString description;
};

QString unescape(const QString& quoted) {
  QString out;
  for (qsizetype i = 0; i < quoted.size(); ++i) {
    if (quoted.at(i) == u'\\' && i + 1 < quoted.size())
      ++i;
    out += quoted.at(i);
  }
  return out;
}

// The direct subkeys of the Services key with the values the list reads, from Wine's export.
QMap<QString, WineService> parseExport(const QString& text) {
  QMap<QString, WineService> services;
  const QString prefix = QStringLiteral("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\");
  const QRegularExpression value(QStringLiteral("^\"([^\"]+)\"=(.*)$"));
  WineService* current = nullptr;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n")))) {
    const QString line = raw.trimmed();
    if (line.startsWith(u'[')) {
      current = nullptr;
      if (line.startsWith(prefix, Qt::CaseInsensitive) && line.endsWith(u']')) {
        const QString name = line.mid(prefix.size(), line.size() - prefix.size() - 1);
        if (!name.contains(u'\\'))
          current = &services[name];
      }
      continue;
    }
    const QRegularExpressionMatch m = value.match(line);
    if (!current || !m.hasMatch())
      continue;
    const QString name = m.captured(1).toLower();
    const QString data = m.captured(2);
    if (data.startsWith(QStringLiteral("dword:"))) {
      const quint32 v = data.mid(6).toUInt(nullptr, 16);
      if (name == u"type") {
        current->type = v;
        current->hasType = true;
      } else if (name == u"start") {
        current->start = qint32(v);
      } else if (name == u"delayedautostart") {
        current->delayed = qint32(v);
      }
    } else if (data.startsWith(u'"') && data.endsWith(u'"')) {
      const QString s = unescape(data.mid(1, data.size() - 2));
      if (name == u"displayname")
        current->displayName = s;
      else if (name == u"description")
        current->description = s;
    }
  }
  return services;
}

} // namespace

TEST(RealPrefixServices, ListIsExactlyWinesWin32Services) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  const QString exported = prefix.regExport(QStringLiteral("HKLM\\System\\CurrentControlSet\\Services"));
  ASSERT_FALSE(exported.isEmpty());
  const QMap<QString, WineService> wine = parseExport(exported);
  ASSERT_GT(wine.size(), 10);

  auto machine = prefix.open();
  ASSERT_TRUE(machine);
  quib_apptools2::Detect();
  TServiceList list;
  list.READ();

  QStringList expected, listed;
  for (auto it = wine.cbegin(); it != wine.cend(); ++it)
    if (it->hasType && (it->type & 0x30))
      expected << it.key().toLower();
  for (const TTreeData_Dienst& d : list.Items)
    listed << d.RegName.toLower();
  expected.sort();
  listed.sort();
  ASSERT_EQ(listed, expected);
  // Drivers such as the network stack are no services.
  for (const QString& driver : {QStringLiteral("nsiproxy"), QStringLiteral("winebus"), QStringLiteral("Tcpip")})
    EXPECT_FALSE(listed.contains(driver.toLower())) << driver.toStdString();

  int running = 0;
  for (const TTreeData_Dienst& d : list.Items) {
    const WineService w = wine.value(d.RegName);
    SCOPED_TRACE(d.RegName.toStdString());
    const qint32 start = w.start < 0 ? 0 : w.start;
    EXPECT_EQ(d.Autostart, start == 2 && w.delayed == 1 ? 99 : start);
    if (w.displayName.startsWith(u'@'))
      EXPECT_FALSE(d.Name.isEmpty() || d.Name.startsWith(u'@'));  // resolved from Wine's own string tables
    else
      EXPECT_EQ(d.Name, w.displayName.isEmpty() ? d.RegName : w.displayName);
    if (w.description.startsWith(u'@'))
      EXPECT_FALSE(d.Beschreibung.startsWith(u'@'));
    else
      EXPECT_EQ(d.Beschreibung, w.description);
    if (d.Status == 4)
      ++running;
  }
  EXPECT_EQ(list.RunningCount, running);
  const TServiceList::TFilterCounts counts = list.Counts();
  EXPECT_EQ(counts.total, int(list.Items.size()));
  EXPECT_EQ(counts.running, running);
  EXPECT_EQ(counts.needed + counts.rated + counts.unrated, counts.total);
}

namespace {

// Wine's own word on a service's run state: the number after STATE in `sc query`, 0 when
// sc.exe gave none.
int wineRunState(testkit::RealPrefix& prefix, const QString& name) {
  QByteArray out;
  prefix.wine({QStringLiteral("sc"), QStringLiteral("query"), name}, &out);
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("STATE\\s*:\\s*(\\d+)")).match(QString::fromLocal8Bit(out));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

qint32 listedStatus(const QString& regName) {
  TServiceList list;
  list.READ();
  for (const TTreeData_Dienst& d : list.Items)
    if (d.RegName.compare(regName, Qt::CaseInsensitive) == 0)
      return d.Status;
  return -1;
}

} // namespace

// Wine's service manager starts the automatic services (Plug and Play, the event log) whenever
// Wine runs on the prefix, and they end with it; a service started on demand (the print spooler)
// stays stopped. The list says what Wine says, before, while and after Wine runs.
TEST(RealPrefixServices, RunStatesAreWhatWinesServiceManagerSays) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  ASSERT_TRUE(machine);
  quib_apptools2::Detect();
  const QString automatic[] = {QStringLiteral("PlugPlay"), QStringLiteral("Eventlog")};
  const QString onDemand = QStringLiteral("Spooler");
  // Before: nothing of Wine runs on the prefix, nothing of it serves.
  for (const QString& name : automatic)
    EXPECT_EQ(listedStatus(name), 1) << name.toStdString();
  EXPECT_EQ(listedStatus(onDemand), 1);

  // While Wine runs.
  ASSERT_GT(prefix.startServer(), 0);
  for (const QString& name : automatic) {
    ASSERT_EQ(wineRunState(prefix, name), 4) << name.toStdString();
    EXPECT_EQ(listedStatus(name), 4) << name.toStdString();
  }
  EXPECT_EQ(wineRunState(prefix, onDemand), 1);
  EXPECT_EQ(listedStatus(onDemand), 1);

  // After: Wine's services ended with it.
  prefix.stopServer();
  prefix.waitServerEnd();
  for (const QString& name : automatic)
    EXPECT_EQ(listedStatus(name), 1) << name.toStdString();
}
