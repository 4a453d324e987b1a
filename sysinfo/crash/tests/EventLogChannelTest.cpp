#include "platform/EventLogChannel.h"
#include "sysinfo/crash/nogui_CA.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

using platform::EventLog::Record;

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
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].recordId, 3u);
  EXPECT_EQ(records[1].recordId, 7u);
  EXPECT_EQ(records[1].level, 2);
  EXPECT_EQ(records[1].data, (QStringList{u"late.exe"_s, u""_s, u"x"_s}));

  ASSERT_TRUE(platform::EventLog::ParseRecords(QByteArray(kEvtxForm), &records));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].eventId, 1001u);
  EXPECT_EQ(records[0].level, 4);
  EXPECT_EQ(records[0].timeCreated, QDateTime(QDate(2025, 11, 30), QTime(23, 15, 42, 123), QTimeZone::utc()));
  EXPECT_EQ(records[0].data, (QStringList{u"0"_s, u"5"_s, u"APPCRASH"_s, u""_s}));

  EXPECT_FALSE(platform::EventLog::ParseRecords(QByteArray("not a log"), &records));
  EXPECT_TRUE(records.isEmpty());
}

TEST(EventLogChannel, MachineLogFeedsTheCrashRows) {
  testkit::TestMachine machine;
  nogui_CA::Options options;
  TCATree tree;
  EXPECT_FALSE(nogui_CA::Refresh_CA(options, &tree));  // no log: an empty tree
  EXPECT_TRUE(tree.nodes.isEmpty());
  machine.writeFile(platform::EventLog::ChannelFile(QStringLiteral("Application")), QByteArray(kWindowsForm));
  EXPECT_TRUE(nogui_CA::Refresh_CA(options, &tree));
  ASSERT_EQ(tree.roots.size(), 2);
  EXPECT_EQ(tree.nodes[tree.roots[0]].data.ExeName, QStringLiteral("early.exe"));
}

} // namespace
