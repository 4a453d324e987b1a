#include "platform/EventLog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace EventLog = platform::EventLog;

namespace {

// A record's content in one line: id, event id, time and items.
QString summary(const EventLog::Record& r) {
  return QString::number(r.recordId) + u'/' + QString::number(r.eventId) + u'/' +
         r.timeCreated.toString(Qt::ISODateWithMs) + u'/' + r.data.join(u'|');
}

// Plain documents and the forms only a full XML reader takes (sections, prefixes, line ends,
// markup inside an item) read alike; what is not well-formed is no log.
TEST(EventLog, ParseTable) {
  const QString ev = u"<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\">"_s;
  const QString sys = u"<System><EventID>100</EventID><TimeCreated SystemTime=\"2026-01-02T03:04:05.678Z\"/>"
                      "<EventRecordID>7</EventRecordID></System>"_s;
  struct Case {
    const char* name;
    QString text;
    bool ok;
    QStringList records;
  };
  const QString one = u"7/100/2026-01-02T03:04:05.678Z/"_s;
  const Case cases[] = {
      {"plain", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- log --><Events>"_s + ev + sys +
                    u"<EventData><Data Name='a'>1</Data><Data>x &amp; &#65;&#x42;</Data><Data/></EventData></Event>\r\n</Events>"_s,
       true, {one + u"1|x & AB|"_s}},
      {"section", u"<Events>"_s + ev + sys + u"<EventData><Data><![CDATA[<1>]]></Data></EventData></Event></Events>"_s, true,
       {one + u"<1>"_s}},
      {"line end in an item", u"<Events>"_s + ev + sys + u"<EventData><Data>a\r\nb</Data></EventData></Event></Events>"_s, true,
       {one + u"a\nb"_s}},
      {"child element in an item", u"<Events>"_s + ev + sys + u"<EventData><Data>a<b>c</b>d</Data></EventData></Event></Events>"_s,
       true, {one + u"acd"_s}},
      {"prefixes", u"<e:Events xmlns:e=\"urn:x\"><e:Event><e:System><e:EventID>5</e:EventID><e:EventRecordID>2</e:EventRecordID>"
                   "</e:System><e:EventData><e:Data>z</e:Data></e:EventData></e:Event></e:Events>"_s,
       true, {u"2/5//z"_s}},
      {"newest first", u"<Events><Event><System><EventRecordID>1</EventRecordID></System></Event><Event/>"
                       "<Event><System><EventRecordID>3</EventRecordID></System></Event></Events>"_s,
       true, {u"3/0//"_s, u"1/0//"_s, u"0/0//"_s}},
      {"no events", u"<Other/>"_s, false, {}},
      {"mismatched tags", u"<Events>"_s + ev + sys + u"</Events></Event>"_s, false, {}},
      {"unknown entity", u"<Events>"_s + ev + sys + u"<EventData><Data>&nbsp;</Data></EventData></Event></Events>"_s, false, {}},
      {"two roots", u"<Events/><Events/>"_s, false, {}},
      {"text outside", u"<Events/>x"_s, false, {}},
      {"section end in text", u"<Events>]]></Events>"_s, false, {}},
      {"attribute twice", u"<Events><Event a=\"1\" a=\"2\"/></Events>"_s, false, {}},
      {"cut off", u"<Events>"_s + ev + sys, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<EventLog::Record> records;
    ASSERT_EQ(EventLog::Parse(c.text.toUtf8(), &records), c.ok);
    QStringList got;
    for (const EventLog::Record& r : records)
      got << summary(r);
    EXPECT_EQ(got.join(u'\n').toStdString(), c.records.join(u'\n').toStdString());
  }
}

} // namespace
