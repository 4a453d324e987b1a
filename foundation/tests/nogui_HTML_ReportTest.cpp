/*
 * Builds HTML reports from a template on a simulated machine and compares the written bytes and
 * lines with exact expectations. A test first stores a template, because the report constructor
 * loads it and fills in the placeholders; table calls then append lines, and EndReport closes the
 * markup and writes the file. The last test leaves the simulated machine aside and checks that the
 * shipped template still offers what the report code relies on.
 */
#include "foundation/nogui_HTML_Report.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

namespace {

class HtmlReportTest : public ::testing::Test {
protected:
  // Members are built before a constructor body runs, so the simulated machine already exists when
  // Detect is called.
  HtmlReportTest() { quib_apptools2::Detect(); }
  void useTemplate(const QByteArray& text) { machine.writeFile(THTMLReport::TemplatePath(), text); }
  // Checks the byte format before splitting: a three-byte UTF-8 mark, CRLF at the end, and no bare
  // LF, since both counts must agree. The final CRLF makes split return one empty extra entry,
  // which is dropped so that last() is the closing html line.
  QStringList writtenLines(const QString& file) {
    const QByteArray data = machine.readFile(file);
    EXPECT_TRUE(data.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(data.endsWith("</html>\r\n"));
    EXPECT_EQ(data.count("\n"), data.count("\r\n"));
    QStringList lines = QString::fromUtf8(data.mid(3)).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
  }
  testkit::TestMachine machine;
  const QString report = QStringLiteral("C:\\Users\\tester\\report.html");
};

TEST_F(HtmlReportTest, PlaceholdersInAnyCaseAndTableLinesInOrder) {
  // Mixes placeholder case and LF with CRLF on purpose; writtenLines later demands CRLF
  // throughout.
  useTemplate("<html><head><title>%tabtitle%</title><style>td{width:%FIRST_WIDTH%;text-align:%First_Align%}</style></head>\n"
              "<body><h1>%Title%</h1><p>%PROGNAME%</p>\r\n%INFOWRAPPER%\n<div>\n");
  machine.writeFile(report, "old content that must go");
  THTMLReport r(report, QStringLiteral("300px"), QStringLiteral("right"), QStringLiteral("Software & <Tools>"));
  r.NewTable(2, QStringLiteral("Programs"));
  r.NewLine_2Columns(QStringLiteral("Name"), QStringLiteral("a<b>\"c\".exe"));
  r.StartRow();
  r.AddColumnText(QStringLiteral("Size"));
  r.AddColumnText_right(QStringLiteral("12 MB"));
  r.EndRow();
  r.EndTable();
  r.EndReport();

  const QStringList lines = writtenLines(report);
  ASSERT_GE(lines.size(), 20);
  // The caller's title is escaped, while the program name keeps its ready-made entity; escaping
  // that as well would show the entity as text.
  EXPECT_EQ(lines.at(0), QStringLiteral("<html><head><title>Vantrelle&reg; Trevanto Software &amp; &lt;Tools&gt;</title>"
                                        "<style>td{width:300px;text-align:right}</style></head>"));
  EXPECT_EQ(lines.at(1), QStringLiteral("<body><h1>Software &amp; &lt;Tools&gt;</h1><p>Vantrelle&reg; Trevanto</p>"));
  EXPECT_EQ(lines.at(2), QStringLiteral("<div>"));
  EXPECT_EQ(lines.at(3), QStringLiteral("<p>") + ProjectMessages::MESSAGE_REPORTS_HEADER_DATE + QStringLiteral("</p>"));
  EXPECT_EQ(lines.at(4), QStringLiteral("<p>") + ProjectMessages::MESSAGE_REPORTS_HEADER_DEVICE + QStringLiteral("</p>"));
  EXPECT_TRUE(lines.at(7).startsWith(QStringLiteral("<b id=\"datetime\">")));
  EXPECT_EQ(lines.at(8), QStringLiteral("<b id=\"devicename\">TESTPC</b>"));
  // Counts from the end, so the length of the info block doesn't matter: 20 compared lines plus
  // the closing html line make 21.
  const QStringList table = lines.mid(lines.size() - 21);
  const QStringList expected{
      QStringLiteral("<div>"), QStringLiteral("<table>"), QStringLiteral("<thead>"), QStringLiteral("<tr>"),
      QStringLiteral("<th colspan=\"2\">Programs</th>"), QStringLiteral("</tr>"), QStringLiteral("</thead>"),
      QStringLiteral("<tbody>"), QStringLiteral("<tr>"), QStringLiteral("<td>Name</td>"),
      QStringLiteral("<td>a&lt;b&gt;&quot;c&quot;.exe</td>"), QStringLiteral("</tr>"), QStringLiteral("<tr>"),
      QStringLiteral("<td>Size</td>"), QStringLiteral("<td class=\"text-right\">12 MB</td>"), QStringLiteral("</tr>"),
      QStringLiteral("</tbody>"), QStringLiteral("</table>"), QStringLiteral("</div>"), QStringLiteral("</body>")};
  EXPECT_EQ(table.mid(0, 20), expected);
  EXPECT_EQ(lines.last(), QStringLiteral("</html>"));
}

TEST_F(HtmlReportTest, LaterPlaceholdersInTheTitleAreFilledAndErrorsRaise) {
  useTemplate("<h1>%TITLE%</h1>\n<div>\n");
  // The width is filled in after the title, so a placeholder inside the title is replaced too. The
  // result is visible before EndReport.
  THTMLReport r(report, QStringLiteral("400px"), QStringLiteral("left"), QStringLiteral("Width %FIRST_WIDTH%"));
  EXPECT_EQ(r.lines().first(), QStringLiteral("<h1>Width 400px</h1>"));

  QFile::remove(machine.hostPath(THTMLReport::TemplatePath()));
  EXPECT_THROW(THTMLReport(report, QStringLiteral("1px"), QStringLiteral("left"), QStringLiteral("t")),
               quib_apptools2::ESystemError);
  useTemplate("<div>\n");
  // An unreachable target passes the constructor; the error comes only when EndReport writes.
  THTMLReport late(QStringLiteral("C:\\No\\Such\\Folder\\r.html"), QString(), QString(), QString());
  EXPECT_THROW(late.EndReport(), quib_apptools2::ESystemError);
}

TEST(HtmlReportTemplate, ShippedTemplateHasEveryPlaceholderAndEndsInsideAnOpenDiv) {
  QFile file(QStringLiteral(TRV_APPDATA_DIR "/data/ReportTemplate.html"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  for (const char* key : {"%PROGNAME%", "%TITLE%", "%TABTITLE%", "%INFOWRAPPER%", "%FIRST_ALIGN%", "%FIRST_WIDTH%", ".text-right"})
    EXPECT_TRUE(text.contains(QLatin1String(key))) << key;
  // EndReport supplies the closing div and body, so the template must stop inside its content div.
  EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("<div class=\"content\">")));
  EXPECT_FALSE(text.contains(QStringLiteral("</body>")));
}

} // namespace
