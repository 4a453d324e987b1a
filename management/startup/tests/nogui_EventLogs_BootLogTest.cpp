// Boot and shutdown events: parsing the data items and reading the channel file.
#include "foundation/ShownText.h"
#include "management/startup/nogui_EventLogs_BootLog.h"
#include "platform/EventLog.h"
#include "tests/testkit/TestMachine.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace nogui_EventLogs_BootLog;

// Item i holds 1000 + i, so an expected value in a test names the position it came from: 1005 is
// item 5. Item 0 is then overwritten with 2, the value the boot parser accepts, so count must be
// at least 1.
QStringList bootItems(int count) {
  QStringList items;
  for (int i = 0; i < count; ++i)
    items << QString::number(1000 + i);
  items[0] = QStringLiteral("2");
  return items;
}

QString event(int id, int record, const QString& time, const QStringList& items) {
  QString data;
  for (const QString& it : items)
    data += QStringLiteral("<Data Name=\"x\">%1</Data>").arg(it);
  // Each arg call fills the lowest numbered marker still left, so the calls must follow the order
  // %1 to %4: time goes in before record, unlike in the parameter list. The items go in last, so a
  // percent sign inside them is not taken for a marker. They are not escaped, so they must be
  // valid XML text.
  return QStringLiteral("<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\"><System>"
                        "<Provider Name=\"Microsoft-Windows-Diagnostics-Performance\"/><EventID>%1</EventID>"
                        "<TimeCreated SystemTime=\"%2\"/><EventRecordID>%3</EventRecordID></System>"
                        "<EventData>%4</EventData></Event>\r\n")
      .arg(id)
      .arg(time)
      .arg(record)
      .arg(data);
}

TEST(BootEvents, ParsingTakesTheItemsByPositionAndSkipsOtherLayouts) {
  TBootEventData d;
  // The parser takes one string with the items separated by carriage returns.
  ASSERT_TRUE(Parse_BootEvent(bootItems(44).join(QLatin1Char('\r')), d));
  EXPECT_EQ(d.TotalTime, 1005);
  EXPECT_EQ(d.MainPathTime, 1006);
  EXPECT_EQ(d.PrefetchBytes, 1011);
  EXPECT_EQ(d.PostBootTime, 1019);
  EXPECT_EQ(d.OSLoaderTime, 1031);
  EXPECT_EQ(d.SystemPnpTime, 1036);
  EXPECT_EQ(d.WinLogonStart, 1041);
  EXPECT_EQ(d.UserLogonWaitTime, 1043);
  // No item in this list is 0, so a 0 here shows that the field was not filled from one of them.
  EXPECT_EQ(d.Reserved1, 0);

  // One item short of 44 is enough to refuse the event.
  EXPECT_FALSE(Parse_BootEvent(bootItems(43).join(QLatin1Char('\r')), d));
  QStringList other = bootItems(44);
  // The count is right here, so the refusal comes from the first item alone.
  other[0] = QStringLiteral("3");
  EXPECT_FALSE(Parse_BootEvent(other.join(QLatin1Char('\r')), d));
  QStringList text = bootItems(44);
  text[7] = QStringLiteral("abc");  // no number: 0
  // The spaces around the number must be tolerated, and the value is above 4294967295, so it would
  // not survive a 32-bit field.
  text[11] = QStringLiteral(" 5000000000 ");
  ASSERT_TRUE(Parse_BootEvent(text.join(QLatin1Char('\r')), d));
  EXPECT_EQ(d.KernelInitTime, 0);
  EXPECT_EQ(d.PrefetchBytes, 5000000000LL);
  text[5] = QStringLiteral("fast");  // a total that is no number: skipped
  EXPECT_FALSE(Parse_BootEvent(text.join(QLatin1Char('\r')), d));

  TShutdownEventData s;
  // Seventeen items, with the times at positions 3, 4, 7 and 10. The empty ones between them must
  // not make the parser refuse the event.
  QStringList sd = {QStringLiteral("1"), {}, {}, QStringLiteral("9000"), QStringLiteral("4000"), {}, {},
                    QStringLiteral("3000"), {}, {}, QStringLiteral("2000"), {}, {}, {}, {}, {}, {}};
  ASSERT_TRUE(Parse_ShutdownEvent(sd.join(QLatin1Char('\r')), s));
  EXPECT_EQ(s.ShutdownTime, 9000);
  EXPECT_EQ(s.UserSessionTime, 4000);
  EXPECT_EQ(s.SystemSessionsTime, 3000);
  EXPECT_EQ(s.KernelTime, 2000);
  EXPECT_FALSE(Parse_ShutdownEvent(sd.mid(0, 16).join(QLatin1Char('\r')), s));
  // A shutdown total of 0 is refused even though the layout is right.
  sd[3] = QStringLiteral("0");
  EXPECT_FALSE(Parse_ShutdownEvent(sd.join(QLatin1Char('\r')), s));
}

TEST(BootEvents, ChannelFileGivesItemsNewestFirstAndNoneWhenMissingOrBroken) {
  testkit::TestMachine machine;
  std::vector<TBootItem> boots;
  std::vector<TShutdownItem> shutdowns;
  // No channel file has been written yet, so this is the case of the missing log.
  Read_BootAndShutdownLogs(&boots, &shutdowns);
  EXPECT_TRUE(boots.empty());
  EXPECT_TRUE(shutdowns.empty());

  QStringList sd(17);
  sd[0] = QStringLiteral("1");
  sd[3] = QStringLiteral("12345");
  QStringList b2 = bootItems(44);
  // Position 6 is the main path time. Changing it lets the checks below tell the second boot from
  // the first, which keeps 1006.
  b2[6] = QStringLiteral("21000");
  // Records run from oldest to newest, the reverse of the expected result. Record 3 drops out
  // because it has 43 items, and record 5 because of its id 101, although its items would parse as
  // a boot. That leaves two boots and one shutdown.
  const QString file = QStringLiteral("<Events>\r\n") + event(100, 1, QStringLiteral("2026-03-01T08:05:01.000Z"), bootItems(44)) +
                       event(100, 2, QStringLiteral("2026-03-01T08:05:30.000Z"), b2) +
                       event(100, 3, QStringLiteral("2026-03-02T08:00:00.000Z"), bootItems(43)) +
                       event(200, 4, QStringLiteral("2026-03-02T09:00:00.000Z"), sd) +
                       event(101, 5, QStringLiteral("2026-03-02T09:00:00.000Z"), bootItems(44)) + QStringLiteral("</Events>\r\n");
  const QString path = platform::EventLog::ChannelFile(Channel);
  // The %4 is a literal part of the file name, not a marker for arg.
  EXPECT_EQ(path, QStringLiteral("C:\\Windows\\System32\\winevt\\Logs\\Microsoft-Windows-Diagnostics-Performance%4Operational.xml"));
  // The file starts with a UTF-8 byte order mark, which the reader has to accept.
  machine.writeFile(path, QByteArray("\xEF\xBB\xBF") + file.toUtf8());
  Read_BootAndShutdownLogs(&boots, &shutdowns);
  ASSERT_EQ(boots.size(), 2u);
  EXPECT_EQ(boots[0].data.MainPathTime, 21000);  // newest first
  EXPECT_EQ(boots[1].data.MainPathTime, 1006);
  // Two boots in the same minute: the same time text.
  EXPECT_EQ(boots[0].text.left(16), boots[1].text.left(16));
  // 21000 is shown divided by 1000, with one decimal and in the interface locale, so the expected
  // text is built with that locale too.
  EXPECT_TRUE(boots[0].text.contains(QStringLiteral(" (") + ShownText::InterfaceLocale().toString(21.0, 'f', 1) + QLatin1Char(' ')))
      << qPrintable(boots[0].text);
  ASSERT_EQ(shutdowns.size(), 1u);
  EXPECT_EQ(shutdowns[0].data.ShutdownTime, 12345);
  // 12345 becomes 12.345, and either 12.3 or 12.4 is accepted, so this check does not depend on
  // how the halfway digit is rounded.
  EXPECT_TRUE(shutdowns[0].text.contains(QStringLiteral(" (") + ShownText::InterfaceLocale().toString(12.3, 'f', 1) + QLatin1Char(' ')) ||
              shutdowns[0].text.contains(QStringLiteral(" (") + ShownText::InterfaceLocale().toString(12.4, 'f', 1) + QLatin1Char(' ')))
      << qPrintable(shutdowns[0].text);

  machine.writeFile(path, "<Events><Event><System>");
  // The lists still hold the items of the previous read, so an empty result also shows that old
  // boots are cleared when the XML is cut off.
  Read_BootAndShutdownLogs(&boots, &shutdowns);
  EXPECT_TRUE(boots.empty());
}

TEST(BootEvents, NumberFormatRoundsToSignificantDigits) {
  const QLocale l;
  EXPECT_EQ(FormatNumber(21.0, 4, 1), l.toString(21.0, 'f', 1));
  EXPECT_EQ(FormatNumber(12.345, 4, 1), l.toString(12.3, 'f', 1));
  EXPECT_EQ(FormatNumber(12.3456, 5, 3), l.toString(12.346, 'f', 3));
  EXPECT_EQ(FormatNumber(0.0, 4, 1), l.toString(0.0, 'f', 1));
  // The limit of four digits also applies before the decimal point: 123456 becomes 123500.
  EXPECT_EQ(FormatNumber(123456.0, 4, 1), l.toString(123500.0, 'f', 1));
  // Leading zeros do not count as digits: 0.04567 is first cut to 0.0457, and three decimals then
  // show 0.046.
  EXPECT_EQ(FormatNumber(0.04567, 3, 3), l.toString(0.0457, 'f', 3));
}

} // namespace
