/*
 * Checks how event log text becomes records, and how those records become crash rows. Two sample
 * logs cover the two accepted forms, and generated logs put one special value or time into an
 * otherwise plain event. Most checks call ParseRecords directly; the last test writes a log file
 * to a test machine and goes through Refresh_CA. Throughout, a damaged event may cost only itself,
 * and the events around it must still come out.
 */
#include "platform/EventLogChannel.h"
#include "sysinfo/crash/nogui_CA.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

using platform::EventLog::Record;

// The events stand newest first, record 7 before record 3, so the parser has to reorder them. The
// last one has a stray "<" in its EventID and is not well-formed.
const char kWindowsForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Events>
<Event xmlns="http://schemas.microsoft.com/win/2004/08/events/event"><System><Provider Name="Application Error"/>
<EventID Qualifiers="0">1000</EventID><Level>2</Level><TimeCreated SystemTime="2026-02-01T10:00:00.000Z"/>
<EventRecordID>7</EventRecordID></System><EventData><Data>late.exe</Data><Data></Data><Data>x</Data></EventData></Event>
<Event xmlns="http://schemas.microsoft.com/win/2004/08/events/event"><System><EventID>1000</EventID><Level>2</Level>
<TimeCreated SystemTime="2026-02-01T09:00:00.000Z"/><EventRecordID>3</EventRecordID></System>
<EventData><Data>early.exe</Data></EventData></Event>
<Event xmlns="http://schemas.microsoft.com/win/2004/08/events/event"><System><EventID>10<broken</EventID></System></Event>
</Events>
)";

// As python3-evtx's dump writes it.
const char kEvtxForm[] = R"(<?xml version="1.1" encoding="utf-8" standalone="yes" ?>

<Events>
<Event xmlns="http://schemas.microsoft.com/win/2004/08/events/event"><System><Provider Name="Windows Error Reporting" Guid=""></Provider>
<EventID Qualifiers="0">1001</EventID>
<Version>0</Version>
<Level>4</Level>
<TimeCreated SystemTime="2025-11-30 23:15:42.123456"></TimeCreated>
<EventRecordID>41</EventRecordID>
</System>
<EventData><Data Name="Bucket">0</Data>
<Data Name="Type">5</Data>
<Data Name="Event">APPCRASH</Data>
<Data></Data>
</EventData>
</Event>
</Events>
)";

TEST(EventLogChannel, BothFormsOldestFirstBrokenRecordSkipped) {
  QList<Record> records;
  ASSERT_TRUE(platform::EventLog::ParseRecords(QByteArray(kWindowsForm), &records));
  // Three events go in and two come out.
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].recordId, 3u);
  EXPECT_EQ(records[1].recordId, 7u);
  EXPECT_EQ(records[1].level, 2);
  // The empty Data element must keep its place, because the crash rows read values by position.
  EXPECT_EQ(records[1].data, (QStringList{u"late.exe"_s, u""_s, u"x"_s}));

  // The list still holds two records here; a size of 1 afterwards shows that parsing replaces the
  // content instead of adding to it.
  ASSERT_TRUE(platform::EventLog::ParseRecords(QByteArray(kEvtxForm), &records));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].eventId, 1001u);
  EXPECT_EQ(records[0].level, 4);
  // This form has a space instead of the "T", six decimals and no zone. It still has to read as
  // UTC, with .123456 cut to 123 milliseconds.
  EXPECT_EQ(records[0].timeCreated, QDateTime(QDate(2025, 11, 30), QTime(23, 15, 42, 123), QTimeZone::utc()));
  // The Name attributes leave no trace; only the order of the values counts.
  EXPECT_EQ(records[0].data, (QStringList{u"0"_s, u"5"_s, u"APPCRASH"_s, u""_s}));

  // Text that is no log must also clear the list, which still holds the record from before.
  EXPECT_FALSE(platform::EventLog::ParseRecords(QByteArray("not a log"), &records));
  EXPECT_TRUE(records.isEmpty());
}

// A record between two good ones, each case as the XML reader takes it: the plain reading and
// the reader must agree, and a broken record costs only itself.
TEST(EventLogChannel, RecordsReadAsTheXmlReaderReadsThem) {
  // An empty data list stands for a skipped record, so a valid event without values cannot be
  // expressed in this table. Raw line ends and references differ: a CR typed into the text becomes
  // LF, while "&#13;" stays a CR.
  const struct {
    const char* name;
    const char* eventData;  // inside <EventData>
    QStringList data;       // empty: the record is skipped
  } cases[] = {
      {"named entities", "<Data>a &amp; b &lt;c&gt; &quot;q&quot; &apos;</Data><Data/>", {u"a & b <c> \"q\" '"_s, u""_s}},
      {"character references", "<Data>&#65;&#x42;&#13;&#x1F600;</Data>", {u"AB\r"_s + QString::fromUcs4(U"\U0001F600")}},
      {"line ends become LF", "<Data>one\r\ntwo\rthree</Data>", {u"one\ntwo\nthree"_s}},
      {"CDATA", "<Data><![CDATA[x<y&z]]></Data>", {u"x<y&z"_s}},
      {"comment", "<!-- note --><Data>x<!-- inside -->y</Data>", {u"xy"_s}},
      {"elements inside a value", "<Data>x<b>y</b>z</Data>", {u"xyz"_s}},
      {"attributes in both quotes", "<Data Name='n'>x</Data><Data Name=\"m\" >y</Data>", {u"x"_s, u"y"_s}},
      {"prefixed names", "<e:Data xmlns:e=\"urn:x\">x</e:Data>", {u"x"_s}},
      {"text beside the values", "<Data>1</Data> loose text <Data>\xC3\xA9\xE2\x82\xAC</Data>", {u"1"_s, QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")}},
      {"a greater-than sign", "<Data>a>b</Data>", {u"a>b"_s}},
      {"unknown entity", "<Data>&bogus;</Data>", {}},
      {"entity without end", "<Data>a &amp b</Data>", {}},
      {"reference to NUL", "<Data>&#0;</Data>", {}},
      {"reference to a surrogate", "<Data>&#xD800;</Data>", {}},
      {"control character", "<Data>\x01</Data>", {}},
      {"CDATA end in text", "<Data>a]]>b</Data>", {}},
      {"end tag of another element", "<Data>x</Datum>", {}},
      {"attribute twice", "<Data a=\"1\" a=\"2\">x</Data>", {}},
      {"attributes without space", "<Data a=\"1\"b=\"2\">x</Data>", {}},
      {"less-than in an attribute", "<Data a=\"x<y\">1</Data>", {}},
  };
  // The neighbours carry no namespace while the event under test does, so both ways of writing an
  // event are read in one log.
  const QByteArray good1 = "<Event><System><EventID>1000</EventID><EventRecordID>1</EventRecordID></System>"
                           "<EventData><Data>first</Data></EventData></Event>\n";
  const QByteArray good3 = "<Event><System><EventID>1000</EventID><EventRecordID>3</EventRecordID></System>"
                           "<EventData><Data>third</Data></EventData></Event>\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tested event has ID 1001 and its neighbours 1000, so a mix-up of records would show in
    // the ID check below.
    const QByteArray log = "<Events>\n" + good1 +
                           "<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\"><System>"
                           "<EventID>1001</EventID><Level>2</Level><EventRecordID>2</EventRecordID></System><EventData>" +
                           QByteArray(c.eventData) + "</EventData></Event>\n" + good3 + "</Events>\n";
    QList<Record> records;
    ASSERT_TRUE(platform::EventLog::ParseRecords(log, &records));
    ASSERT_EQ(records.size(), c.data.isEmpty() ? 2 : 3);
    // Checked for broken cases too: the third event proves that reading resumes after the damaged
    // one.
    EXPECT_EQ(records.first().data, QStringList{u"first"_s});
    EXPECT_EQ(records.last().data, QStringList{u"third"_s});
    if (!c.data.isEmpty()) {
      EXPECT_EQ(records[1].eventId, 1001u);
      EXPECT_EQ(records[1].level, 2);
      EXPECT_EQ(records[1].data, c.data);
    }
  }
}

// Event times are UTC in both forms, whatever the zone of the machine; fractions round to the
// millisecond as ISO 8601 reading does.
TEST(EventLogChannel, TimesAreUtcInEveryZone) {
  const QByteArray zone = qgetenv("TZ");
  // An empty TZ and an unset one both read as an empty value, so whether it was set is remembered
  // separately.
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  // Berlin is one hour ahead of UTC in January. If 10:00 were taken as local time it would come
  // out as 09:00 UTC, and the comparison would fail.
  qputenv("TZ", "Europe/Berlin");
  // Makes the C library take over the changed variable.
  tzset();
  const QDate day(2026, 1, 1);
  // Rounding can carry all the way up: 23:59:59.9996 becomes midnight of the next day, and
  // 24:00:00 means the same moment. An offset is subtracted, so 10:00 at +02:00 is 08:00 UTC. A
  // default QDateTime marks texts that must give no valid time, such as 30 February.
  const struct {
    const char* text;
    QDateTime utc;
  } cases[] = {
      {"2026-01-01T10:00:00.000Z", QDateTime(day, QTime(10, 0), QTimeZone::utc())},
      {"2026-01-01T10:00:00.1235Z", QDateTime(day, QTime(10, 0, 0, 124), QTimeZone::utc())},
      {"2026-01-01T23:59:59.9996Z", QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc())},
      {"2026-01-01T10:00:00.1234567Z", QDateTime(day, QTime(10, 0, 0, 123), QTimeZone::utc())},
      {"2026-01-01 10:00:00.123456", QDateTime(day, QTime(10, 0, 0, 123), QTimeZone::utc())},
      {"2026-01-01T10:00:00", QDateTime(day, QTime(10, 0), QTimeZone::utc())},
      {"2026-01-01T10:00:00+02:00", QDateTime(day, QTime(8, 0), QTimeZone::utc())},
      {"2026-01-01T24:00:00Z", QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc())},
      {"2026-02-30T10:00:00Z", QDateTime()},
      {"2026-01-01T10:00:00.1x34Z", QDateTime()},
      {"yesterday", QDateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray log = QByteArray("<Events><Event><System><EventID>1000</EventID><TimeCreated SystemTime=\"") + c.text +
                           "\"/></System></Event></Events>";
    QList<Record> records;
    ASSERT_TRUE(platform::EventLog::ParseRecords(log, &records));
    // An unreadable time does not cost the record; only its timeCreated is invalid.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].timeCreated.isValid(), c.utc.isValid());
    if (c.utc.isValid())
      EXPECT_EQ(records[0].timeCreated, c.utc) << records[0].timeCreated.toString(Qt::ISODateWithMs).toStdString();
  }
  // Puts the zone back for tests that run later in the same process; the C library has to be told
  // again afterwards.
  if (hadZone)
    qputenv("TZ", zone);
  else
    qunsetenv("TZ");
  tzset();
}

TEST(EventLogChannel, MachineLogFeedsTheCrashRows) {
  testkit::TestMachine machine;
  nogui_CA::Options options;
  TCATree tree;
  EXPECT_FALSE(nogui_CA::Refresh_CA(options, &tree));  // no log: an empty tree
  EXPECT_TRUE(tree.nodes.isEmpty());
  machine.writeFile(platform::EventLog::ChannelFile(QStringLiteral("Application")), QByteArray(kWindowsForm));
  EXPECT_TRUE(nogui_CA::Refresh_CA(options, &tree));
  // Each of the two readable events names its own program, which makes two groups of one report.
  // With equal counts the stable sort keeps the order of first appearance, so the older record's
  // early.exe comes first although the file lists late.exe before it.
  ASSERT_EQ(tree.roots.size(), 2);
  EXPECT_EQ(tree.nodes[tree.roots[0]].data.ExeName, QStringLiteral("early.exe"));
}

} // namespace
