/*
 * Feeds hand-made event records to the crash analysis and checks the tree, the texts and the
 * exported report that come out. rec makes a record, crash and report lay out the strings of
 * events 1000 and 1001, and Search_all turns a list of them into a TCATree. The tests then read
 * the tree through reportRows or hand it on to sorting, filtering or export. Sorting and filtering
 * change the tree in place, so what is checked afterwards depends on the calls before. The
 * insertion and details tests need no tree and start from plain strings or a single row.
 */
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "platform/EventLogChannel.h"
#include "sysinfo/crash/nogui_CA.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <QFile>

namespace PM = ProjectMessages;
using platform::EventLog::Record;

using namespace Qt::StringLiterals;

namespace {

// Level 2 is an error and 4 an information in the Windows event log. The time is fixed and in UTC,
// so no result hangs on the clock or zone of the host; minute must stay within 0 to 59.
Record rec(quint32 id, const QStringList& data, int level = 2, int minute = 0) {
  Record r;
  r.eventId = id;
  r.level = level;
  r.data = data;
  r.timeCreated = QDateTime(QDate(2026, 2, 1), QTime(10, minute), QTimeZone::utc());
  return r;
}

// Event 1000 as the reader takes it: the faulting module on the line after the program, the
// exception code on the seventh line, full paths further down.
Record crash(const QString& exe, const QString& module, const QString& code, int minute = 0) {
  // Position is what counts here: the code is item 7 and the program's full path item 11, so
  // adding or removing an item moves what the reader picks up. For app.exe the path becomes
  // C:\Program Files\App\app.exe, which the row tests expect as FullPath.
  return rec(1000, {exe, module, QStringLiteral("1.0.0.0"), QStringLiteral("5e1a"), QStringLiteral("10.0"),
                    QStringLiteral("aa"), code, QStringLiteral("0001"), QStringLiteral("0x1f0"),
                    QStringLiteral("01d"), QStringLiteral("C:\\Program Files\\App\\") + exe,
                    QStringLiteral("C:\\Windows\\System32\\") + module, QStringLiteral("id")},
             2, minute);
}

// Windows Error Reporting 1001: bucket, type, event name, response, cab id, P1 .. P10, ...
Record report(const QString& eventName, const QString& p1, int type = 0, const QString& p7 = {}) {
  // p1 lands in item 6 and names the program, p7 in item 12 and carries the exception code that is
  // shown when type is 1.
  QStringList d = {QStringLiteral("0"), QString::number(type), eventName, QStringLiteral("Not available"),
                   QStringLiteral("0"), p1, QStringLiteral("1.0"), QStringLiteral("x"), QStringLiteral("y"),
                   QStringLiteral("z"), QStringLiteral("w"), p7, QStringLiteral("p8")};
  // Level 4, unlike the crashes: a 1001 is taken although it is only an information, while a 1000
  // at that level is dropped.
  return rec(1001, d, 4);
}

// The fields of a tree node that the tests compare, in the order reportRows fills them.
struct Row {
  QString display, detail, exe, module, path;
};

// Collects the reports in display order and leaves out group headers, so callers can count reports
// whether or not the tree is grouped.
QList<Row> reportRows(const TCATree& t) {
  QList<Row> out;
  for (int i : t.treeOrder()) {
    const auto& d = t.nodes.at(i).data;
    if (!d.isHeader)
      out.append({d.DisplayName, d.Detail, d.ExeName, d.ModuleName, d.FullPath});
  }
  return out;
}

TEST(CrashRows, EachKindOfReportBecomesItsRow) {
  struct Case {
    const char* name;
    Record record;
    nogui_CA::Options options;
    bool shown;
    Row row;
  };
  // Without groups the tree holds only reports. The other option sets start as copies of this one
  // and differ in a single setting, so a changed result can be traced to it.
  nogui_CA::Options flat;
  flat.Groups = false;
  nogui_CA::Options infos = flat;
  infos.HideInfos = false;
  // Despite the sound of it, false is the setting that leaves out reports without a program.
  nogui_CA::Options noExe = flat;
  noExe.NoExe = false;
  nogui_CA::Options only1001 = flat;
  only1001.show = nogui_CA::Options::Only1001;
  const QString app = QStringLiteral("C:\\Program Files\\App\\");
  // The detail text has an order of choice. A 1000 shows its module, or the exception code when
  // the module is "unknown", or nothing when the record is too short for either. A 1001 shows its
  // event name, or the exception code for type 1. A first parameter such as 10.0.1 is not taken
  // for a program, so that row gets the Windows component text and an empty ExeName.
  const Case cases[] = {
      {"1000 with module", crash(QStringLiteral("app.exe"), QStringLiteral("ntdll.dll"), QStringLiteral("c0000005")), flat, true,
       {QStringLiteral("app.exe"), PM::MESSAGE_CA_MODULNAME_TREE + QStringLiteral(" ntdll.dll"), QStringLiteral("app.exe"),
        QStringLiteral("ntdll.dll"), app + QStringLiteral("app.exe")}},
      {"1000 without module", crash(QStringLiteral("app.exe"), QStringLiteral("unknown"), QStringLiteral("c0000409")), flat, true,
       {QStringLiteral("app.exe"), PM::MESSAGE_CA_EXCEPTIONCODE_TREE + QStringLiteral(" c0000409"), QStringLiteral("app.exe"),
        QString(), app + QStringLiteral("app.exe")}},
      {"1000 that is no error", rec(1000, {QStringLiteral("x.exe")}, 4), flat, false, {}},
      {"1000 hidden by the 1001 filter", crash(QStringLiteral("app.exe"), QStringLiteral("a.dll"), QStringLiteral("1")), only1001, false, {}},
      {"1000 of too few lines", rec(1000, {QStringLiteral("tiny.exe"), QStringLiteral("1.0")}), flat, true,
       {QStringLiteral("tiny.exe"), QString(), QStringLiteral("tiny.exe"), QString(), QString()}},
      {"1001 with program", report(QStringLiteral("APPCRASH"), QStringLiteral("game.exe")), flat, true,
       {QStringLiteral("game.exe"), PM::MESSAGE_CA_EVENTNAME_TREE + QStringLiteral(" APPCRASH"), QStringLiteral("game.exe"), QString(), QString()}},
      {"1001 exception by type 1", report(QStringLiteral("BEX"), QStringLiteral("game.exe"), 1, QStringLiteral("c0000417")), flat, true,
       {QStringLiteral("game.exe"), PM::MESSAGE_CA_EXCEPTIONCODE_TREE + QStringLiteral(" c0000417"), QStringLiteral("game.exe"), QString(), QString()}},
      {"1001 RADAR_PRE hidden", report(QStringLiteral("RADAR_PRE_LEAK_64"), QStringLiteral("leaky.exe")), flat, false, {}},
      {"1001 RADAR_PRE shown", report(QStringLiteral("RADAR_PRE_LEAK_64"), QStringLiteral("leaky.exe")), infos, true,
       {QStringLiteral("leaky.exe"), PM::MESSAGE_CA_EVENTNAME_RADAR_TREE, QStringLiteral("leaky.exe"), QString(), QString()}},
      {"1001 without program", report(QStringLiteral("WindowsUpdateFailure3"), QStringLiteral("10.0.1")), flat, true,
       {PM::MESSAGE_CA_WINDOWS_COMP_TREE, PM::MESSAGE_CA_EVENTNAME_TREE + QStringLiteral(" WindowsUpdateFailure3"), QString(), QString(), QString()}},
      {"1001 without program, not wanted", report(QStringLiteral("X"), QStringLiteral("10.0.1")), noExe, false, {}},
      {"other events", rec(1002, {QStringLiteral("hung.exe")}), flat, false, {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own tree, so no row of an earlier case can be counted.
    TCATree tree;
    nogui_CA::Search_all({c.record}, c.options, &tree);
    const auto rows = reportRows(tree);
    // Has to stop the test on a mismatch, since rows[0] is read below.
    ASSERT_EQ(rows.size(), c.shown ? 1 : 0) << c.name;
    if (!c.shown)
      continue;
    EXPECT_EQ(rows[0].display, c.row.display) << c.name;
    EXPECT_EQ(rows[0].detail, c.row.detail) << c.name;
    EXPECT_EQ(rows[0].exe, c.row.exe) << c.name;
    EXPECT_EQ(rows[0].module, c.row.module) << c.name;
    EXPECT_EQ(rows[0].path, c.row.path) << c.name;
  }
}

TEST(CrashRows, ValuesOfOneRecordNeverReachTheNext) {
  nogui_CA::Options flat;
  flat.Groups = false;
  TCATree tree;
  // The full record comes first and one with a single item second. If the values were held across
  // records, b.dll and its path would turn up in the second row.
  nogui_CA::Search_all({crash(QStringLiteral("a.exe"), QStringLiteral("b.dll"), QStringLiteral("c")),
                        rec(1000, {QStringLiteral("next.exe")})},
                       flat, &tree);
  const auto rows = reportRows(tree);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[1].module.isEmpty());
  EXPECT_TRUE(rows[1].path.isEmpty());
  EXPECT_TRUE(rows[1].detail.isEmpty());
}

TEST(CrashRows, EmptyItemsKeepTheirPlace) {
  // The seventh line is the exception code even when an item before it is empty.
  TCATree tree;
  nogui_CA::Options flat;
  flat.Groups = false;
  // Items 2 to 6 hold no module and two more gaps. Were empty items dropped, the code would move
  // from place 7 to place 3 and the detail would stay empty.
  nogui_CA::Search_all({rec(1000, {QStringLiteral("a.exe"), QString(), QString(), QStringLiteral("x"), QString(),
                                   QString(), QStringLiteral("c0000005")})},
                       flat, &tree);
  ASSERT_EQ(tree.nodes.size(), 1);
  EXPECT_EQ(tree.nodes[0].data.Detail, PM::MESSAGE_CA_EXCEPTIONCODE_TREE + QStringLiteral(" c0000005"));
  // CR, LF and CR LF each separate two items, and CR LF counts once, so no empty item appears
  // between b and c.
  EXPECT_EQ(nogui_CA::SplitValues(QStringLiteral("a\rb\r\nc\nd")), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
  // The first CR ends "a" and the second ends an empty item. Nothing follows the last separator,
  // so there are two items and not three.
  EXPECT_EQ(nogui_CA::SplitValues(QStringLiteral("a\r\r")), (QStringList{u"a"_s, u""_s}));
  // A NUL separates items as well.
  EXPECT_EQ(nogui_CA::SplitValues(QString(u"a" + QString(QChar(0)) + u"b")), (QStringList{u"a"_s, u"b"_s}));
}

TEST(CrashGroups, ReportsOfOneProgramShareTheFirstOnesIcon) {
  TCATree tree;
  // Three reports for app.exe and one each for the other two groups. The default options build
  // groups.
  nogui_CA::Search_all({report(QStringLiteral("APPCRASH"), QStringLiteral("app.exe")),
                        crash(QStringLiteral("other.exe"), QStringLiteral("x.dll"), QStringLiteral("1")),
                        crash(QStringLiteral("app.exe"), QStringLiteral("a.dll"), QStringLiteral("1")),
                        crash(QStringLiteral("app.exe"), QStringLiteral("b.dll"), QStringLiteral("1")),
                        report(QStringLiteral("X"), QStringLiteral("none"))},
                       {}, &tree);
  nogui_CA::SortGroupsByCount(&tree);
  // app.exe leads with 3 reports. The other two groups tie at 1 and are expected in the order in
  // which their first records came.
  ASSERT_EQ(tree.roots.size(), 3);
  const auto& first = tree.nodes[tree.roots[0]];
  EXPECT_TRUE(first.data.isHeader);
  EXPECT_EQ(first.data.Header_Text1, QStringLiteral("app.exe"));
  // The stripe index follows the report that opened the group: 172 for a 1001 and 5 for a 1000, as
  // other.exe shows. The group without a program has 154.
  EXPECT_EQ(first.data.Header_StripeIndex, 172);  // the 1001 came first
  EXPECT_EQ(first.children.size(), 3);
  const auto& other = tree.nodes[tree.roots[1]];
  EXPECT_EQ(other.data.Header_StripeIndex, 5);
  const auto& none = tree.nodes[tree.roots[2]];
  EXPECT_EQ(none.data.Header_Text1, PM::MESSAGE_CA_WINDOWS_COMP);
  EXPECT_EQ(none.data.Header_StripeIndex, 154);
  EXPECT_EQ(nogui_CA::Find_Header_for_exename(tree, QStringLiteral("APP.EXE")), -1);  // exact
  // The first app.exe report is the 1001, which has no path, so the search must go on to the first
  // crash.
  EXPECT_EQ(nogui_CA::Find_First_FullPath_for_exename(tree, QStringLiteral("app.exe")),
            QStringLiteral("C:\\Program Files\\App\\app.exe"));
  // Headers are not counted: 3 crashes and 2 error reports make up the five records.
  EXPECT_EQ(nogui_CA::Get_Count_forEventID(tree, 1000), 3);
  EXPECT_EQ(nogui_CA::Get_Count_forEventID(tree, 1001), 2);
}

TEST(CrashFilter, TextAndTotals) {
  nogui_CA::Options grouped;
  TCATree tree;
  nogui_CA::Search_all({crash(QStringLiteral("app.exe"), QStringLiteral("ntdll.dll"), QStringLiteral("1")),
                        crash(QStringLiteral("app.exe"), QStringLiteral("kernelbase.dll"), QStringLiteral("1")),
                        crash(QStringLiteral("game.exe"), QStringLiteral("d3d.dll"), QStringLiteral("1"))},
                       grouped, &tree);
  struct Case {
    const char* filter;
    int visibleReports;
  };
  // The text is looked for without regard to case and in several fields: ntdll matches a module,
  // APP.EXE a program name, and "program files" the path that all three crashes have.
  const Case cases[] = {{"", 3}, {"ntdll", 1}, {"APP.EXE", 2}, {"program files", 3}, {"nothing", 0},
                        // Longer than every field: no field is searched.
                        {"C:\\Program Files\\App\\app.exe and then some more text", 0}};
  // All cases run on the same tree, so each call must start afresh: after ntdll has left 1 report
  // visible, APP.EXE has to bring back 2.
  for (const Case& c : cases) {
    const auto r = nogui_CA::Apply_Filter(&tree, QString::fromUtf8(c.filter));
    EXPECT_EQ(r.reports, 3) << c.filter;
    EXPECT_EQ(r.visibleReports, c.visibleReports) << c.filter;
    // No group header may stay visible when none of its reports match.
    EXPECT_EQ(r.visibleRows == 0, c.visibleReports == 0) << c.filter;
  }
  // A matching report shows its group, expanded.
  nogui_CA::Apply_Filter(&tree, QStringLiteral("ntdll"));
  // The result is used as an index, which works because both groups exist; an unknown name would
  // give -1.
  const int app = nogui_CA::Find_Header_for_exename(tree, QStringLiteral("app.exe"));
  EXPECT_TRUE(tree.nodes[app].visible);
  EXPECT_TRUE(tree.nodes[app].expanded);
  EXPECT_FALSE(tree.nodes[nogui_CA::Find_Header_for_exename(tree, QStringLiteral("game.exe"))].visible);

  // With 3 of 3 reports visible only the total is shown. With 1 of 3 the filtered count follows in
  // brackets.
  const QString all = nogui_CA::TotalText({3, 3, 5});
  EXPECT_EQ(all, PM::Counted(PM::MESSAGE_CA_HEADER, 3));
  EXPECT_EQ(nogui_CA::TotalText({3, 1, 2}),
            all + QStringLiteral(" (") + PM::Counted(PM::MESSAGE_TOOLBARS_HEADER_FILTERED, 1) + u')');
}

TEST(CrashFilter, WithoutGroupsAndWithoutProgramlessReports) {
  nogui_CA::Options o;
  o.Groups = false;
  o.NoExe = false;
  TCATree tree;
  nogui_CA::Search_all({crash(QStringLiteral("app.exe"), QStringLiteral("a.dll"), QStringLiteral("1")),
                        report(QStringLiteral("X"), QStringLiteral("nothing")), report(QStringLiteral("Y"), QStringLiteral("v"))},
                       o, &tree);
  // Both reports without a program are left out while the tree is built, so they are missing from
  // the total too and not merely hidden.
  EXPECT_EQ(tree.roots.size(), 1);
  EXPECT_EQ(nogui_CA::Apply_Filter(&tree, {}).reports, 1);
}

TEST(CrashInsert, PlaceholdersAreFilledInOnePass) {
  struct Case {
    const char* templ;
    const char* values;
    const char* expected;
  };
  // Replacing one number after another would go wrong twice: "%1-%10" would become "a-a0", and "%1
  // and %2" with the values "%2" and "two" would become "two and two". A format such as !s!
  // vanishes with its placeholder, %% is left as it is, and an empty template returns the values
  // unchanged, CR included.
  const Case cases[] = {
      {"", "a\rb", "a\rb"},
      {"Name: %1, version: %2", "app.exe\r1.0", "Name: app.exe, version: 1.0"},
      // "%1" is not the start of "%10".
      {"%1-%10", "a\rb\rc\rd\re\rf\rg\rh\ri\rj", "a-j"},
      // Inserted text is not searched again.
      {"%1 and %2", "%2\rtwo", "%2 and two"},
      // Placeholders past the values stay.
      {"%1 %3", "only", "only %3"},
      {"%1!s! x", "v", "v x"},
      {"100%% %1", "v", "100%% v"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nogui_CA::CA_InsertValues(QString::fromUtf8(c.templ), QString::fromUtf8(c.values)), QString::fromUtf8(c.expected))
        << c.templ;
  // Nothing is cut at 1024 characters.
  const QString longValue(3000, u'x');
  // 3000 characters take the place of %1, and " end" adds 4.
  EXPECT_EQ(nogui_CA::CA_InsertValues(QStringLiteral("%1 end"), longValue).size(), 3004);
}

TEST(CrashDetails, WithoutMessageFileTheValuesAreShown) {
  testkit::TestMachine machine;
  TTreeData_CA row;
  row.EventID = 1000;
  row.Values = QStringLiteral("app.exe\r1.0\rntdll.dll");
  // Nothing on this machine registers a message file, so there is no template and the values are
  // shown one per line, with each CR turned into CR LF.
  EXPECT_EQ(nogui_CA::DetailsText(row), QStringLiteral("app.exe\r\n1.0\r\nntdll.dll"));
}

TEST(CrashExport, ReportListsBothKindsEscaped) {
  testkit::TestMachine machine;
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  quib_apptools2::Detect();
  TCATree tree;
  // The program name comes from the event data and may hold markup. It appears in the name and
  // again in the full path, so both must be escaped.
  nogui_CA::Search_all({crash(QStringLiteral("<b>evil</b>.exe"), QStringLiteral("a.dll"), QStringLiteral("1")),
                        report(QStringLiteral("APPCRASH"), QStringLiteral("game.exe"))},
                       {}, &tree);
  const QString path = nogui_CA::Export(tree);
  ASSERT_FALSE(path.isEmpty());
  const QString html = QString::fromUtf8(machine.readFile(path));
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;evil&lt;/b&gt;.exe")));
  // Covers the whole page: one escaped occurrence would satisfy the check above even if another
  // were written raw.
  EXPECT_FALSE(html.contains(QStringLiteral("<b>evil")));
  // One report of each kind, so both counts in the page read 1.
  EXPECT_TRUE(html.contains(QStringLiteral("1 ") + PM::MESSAGE_CA_FILTER_1000));
  EXPECT_TRUE(html.contains(QStringLiteral("1 ") + PM::MESSAGE_CA_FILTER_1001));
  // An empty tree yields an empty path instead of a report without rows.
  EXPECT_TRUE(nogui_CA::Export(TCATree()).isEmpty());
}

} // namespace
