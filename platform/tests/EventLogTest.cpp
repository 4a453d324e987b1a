/*
 * Feeds small XML event logs to Parse and compares the records it returns with expected one-line
 * summaries. The inputs are put together from a shared event opening and a generated System part,
 * so a case spells out only what it is about: item text, order, a broken record or a missing end.
 * Both the return value and the record list are checked for each case.
 */
#include "platform/EventLog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace EventLog = platform::EventLog;

namespace {

// A record's content in one line: id, event id, time and items.
QString summary(const EventLog::Record& r) {
  // An empty item still leaves its separator, so a trailing | in an expected string stands for a
  // last item without text.
  return QString::number(r.recordId) + u'/' + QString::number(r.eventId) + u'/' +
         r.timeCreated.toString(Qt::ISODateWithMs) + u'/' + r.data.join(u'|');
}

// The channel's records newest first; a record that does not parse costs only itself, and
// bytes with no events root are no log.
TEST(EventLog, ParseTable) {
  const QString ev = u"<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\">"_s;
  // Event id and time are the same for every record. In the newest-first case, with ids 1, 3, 2 in
  // the text, the expected order 3, 2, 1 can therefore come only from the record id, not from the
  // time or from reversing the text.
  const auto sys = [](int record) -> QString {
    return u"<System><EventID>100</EventID><TimeCreated SystemTime=\"2026-01-02T03:04:05.678Z\"/>"
           "<EventRecordID>"_s + QString::number(record) + u"</EventRecordID></System>"_s;
  };
  struct Case {
    const char* name;
    QString text;
    bool ok;
    QStringList records;
  };
  const QString one = u"7/100/2026-01-02T03:04:05.678Z/"_s;
  // &nbsp; is not predefined in XML, so record 2 is malformed, yet record 3 after it must still be
  // found. The cut-off log has its root but no finished event, which counts as success with no
  // records.
  const Case cases[] = {
      {"plain", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- log --><Events>"_s + ev + sys(7) +
                    u"<EventData><Data Name='a'>1</Data><Data>x &amp; &#65;&#x42;</Data><Data/></EventData></Event>\r\n</Events>"_s,
       true, {one + u"1|x & AB|"_s}},
      {"section", u"<Events>"_s + ev + sys(7) + u"<EventData><Data><![CDATA[<1>]]></Data></EventData></Event></Events>"_s, true,
       {one + u"<1>"_s}},
      {"line end in an item", u"<Events>"_s + ev + sys(7) + u"<EventData><Data>a\r\nb</Data></EventData></Event></Events>"_s, true,
       {one + u"a\nb"_s}},
      {"newest first", u"<Events>"_s + ev + sys(1) + u"</Event>"_s + ev + sys(3) + u"</Event>"_s + ev + sys(2) +
                           u"</Event></Events>"_s,
       true, {u"3/100/2026-01-02T03:04:05.678Z/"_s, u"2/100/2026-01-02T03:04:05.678Z/"_s, u"1/100/2026-01-02T03:04:05.678Z/"_s}},
      {"broken record between good ones", u"<Events>"_s + ev + sys(1) + u"</Event>"_s + ev + sys(2) +
                                              u"<EventData><Data>&nbsp;</Data></EventData></Event>"_s + ev + sys(3) +
                                              u"</Event></Events>"_s,
       true, {u"3/100/2026-01-02T03:04:05.678Z/"_s, u"1/100/2026-01-02T03:04:05.678Z/"_s}},
      {"no events", u"<Other/>"_s, false, {}},
      {"not a log", u"not a log"_s, false, {}},
      {"cut off", u"<Events>"_s + ev + sys(7), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<EventLog::Record> records;
    // A mismatch here ends the whole test, so later cases do not run; a difference in the records
    // below lets the loop go on.
    ASSERT_EQ(EventLog::Parse(c.text.toUtf8(), &records), c.ok);
    QStringList got;
    for (const EventLog::Record& r : records)
      got << summary(r);
    EXPECT_EQ(got.join(u'\n').toStdString(), c.records.join(u'\n').toStdString());
  }
}

} // namespace
