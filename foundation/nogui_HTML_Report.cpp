/*
 * Builds an HTML report as a list of lines in memory and writes it out at the end. The constructor
 * loads the template and fills its placeholders, the table and row methods append lines after it,
 * and EndReport adds the closing tags and saves. The order of calls is the order of the markup:
 * NewTable, its rows, EndTable, and EndReport once as the last step. Until EndReport the target
 * file is not touched; a failure to read the template or to replace or write the file is thrown as
 * ESystemError.
 */
#include "foundation/nogui_HTML_Report.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Never returns, so callers can go straight on after a failed check as if it had passed.
[[noreturn]] void raise(win::DWORD code) {
  throw quib_apptools2::ESystemError(code, platform::OsInfo::errorText(code));
}

// The template's text by its byte-order mark; without one it is in the ANSI code page.
QString decodeTemplate(const QByteArray& data) {
  if (data.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(data.mid(3));
  if (data.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringDecoder::Utf16LE).decode(data.mid(2));
  if (data.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringDecoder::Utf16BE).decode(data.mid(2));
  return platform::Locale::ansiToUnicode(data);
}

// Lines as a string list takes them: CR LF, LF or CR end a line; no empty line after the last.
QStringList splitLines(const QString& text) {
  // CR LF stands first in the pattern, otherwise it would match as two ends and leave an empty
  // line between. "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped; an empty
  // text gives no lines at all.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

} // namespace

// The apostrophe is replaced after toHtmlEscaped, which leaves it alone; the other way round the
// ampersand of its entity would be escaped again.
QString THTMLReport::Escape(const QString& text) { return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;")); }

QString THTMLReport::FailureText(const QString& place, const QString& reason) {
  // One pass, so a "%2" in the place stays as it is.
  return ProjectMessages::MESSAGEHTML_REPORT_NOT_CREATED.arg(Escape(place), Escape(reason.trimmed()));
}

QString THTMLReport::TemplatePath() { return quib_apptools2::AppFolder + QStringLiteral("\\Data\\ReportTemplate.html"); }

// Throws when the template cannot be read, so an existing object has its page head in FReport. The
// file name is only kept here for EndReport.
THTMLReport::THTMLReport(const QString& fileName, const QString& firstColumn_px, const QString& firstColumn_Align,
                         const QString& title)
    : FFileName(fileName) {
  QByteArray data;
  // Code 0 would report success as the reason, so a missing error code is replaced by file not
  // found.
  if (!platform::FileOps::readAll(TemplatePath(), &data))
    raise(win::GetLastError() ? win::GetLastError() : win::DWORD(win::ERROR_FILE_NOT_FOUND));
  QString text = decodeTemplate(data);

  const QString safeTitle = Escape(title);
  // The date and the computer name are escaped, while the message texts go in as they are and act
  // as markup.
  const QString header =
      QStringLiteral("<div>") + kCrLf + QStringLiteral("<p>") + ProjectMessages::MESSAGE_REPORTS_HEADER_DATE +
      QStringLiteral("</p>") + kCrLf + QStringLiteral("<p>") + ProjectMessages::MESSAGE_REPORTS_HEADER_DEVICE +
      QStringLiteral("</p>") + kCrLf + QStringLiteral("</div>") + kCrLf + QStringLiteral("<div>") + kCrLf +
      QStringLiteral("<b id=\"datetime\">") + Escape(global::DateTimeToText(QDateTime::currentDateTime())) +
      QStringLiteral("</b>") + kCrLf + QStringLiteral("<b id=\"devicename\">") +
      Escape(quib_apptools2::Get_ComputerName()) + QStringLiteral("</b>") + kCrLf + QStringLiteral("</div>") + kCrLf;
  // In this order over the whole text, so a later placeholder inside an earlier value is
  // filled too.
  const QPair<QString, QString> placeholders[] = {
      {QStringLiteral("%PROGNAME%"), QStringLiteral("Vantrelle&reg; Trevanto")},
      {QStringLiteral("%TITLE%"), safeTitle},
      {QStringLiteral("%TABTITLE%"), QStringLiteral("Vantrelle&reg; Trevanto ") + safeTitle},
      {QStringLiteral("%INFOWRAPPER%"), header},
      {QStringLiteral("%FIRST_ALIGN%"), Escape(firstColumn_Align)},
      {QStringLiteral("%FIRST_WIDTH%"), Escape(firstColumn_px)},
  };
  // The percent signs belong to the key, so %TITLE% does not match inside %TABTITLE%. Upper and
  // lower case in the template make no difference.
  for (const auto& [key, value] : placeholders)
    text.replace(key, value, Qt::CaseInsensitive);
  // Split only after the replacing, so the line ends inside the header block also become separate
  // entries.
  FReport = splitLines(text);
}

// Leaves the table body open for rows until EndTable. The title cell spans the given number of
// columns, so rows should add that many cells. The number is filled in before the title is
// appended, which keeps a "%1" in the title untouched.
void THTMLReport::NewTable(int columns, const QString& title) {
  FReport << QStringLiteral("<table>") << QStringLiteral("<thead>") << QStringLiteral("<tr>")
          << QStringLiteral("<th colspan=\"%1\">").arg(columns) + Escape(title) + QStringLiteral("</th>")
          << QStringLiteral("</tr>") << QStringLiteral("</thead>") << QStringLiteral("<tbody>");
}

void THTMLReport::StartRow() { FReport << QStringLiteral("<tr>"); }

void THTMLReport::EndRow() { FReport << QStringLiteral("</tr>"); }

// Adds one escaped cell; it belongs between StartRow and EndRow, which are not checked.
void THTMLReport::AddColumnText(const QString& text) {
  FReport << QStringLiteral("<td>") + Escape(text) + QStringLiteral("</td>");
}

void THTMLReport::AddColumnText_right(const QString& text) {
  FReport << QStringLiteral("<td class=\"text-right\">") + Escape(text) + QStringLiteral("</td>");
}

void THTMLReport::NewLine_1Column(const QString& text) {
  StartRow();
  AddColumnText(text);
  EndRow();
}

void THTMLReport::NewLine_2Columns(const QString& links, const QString& rechts) {
  StartRow();
  AddColumnText(links);
  AddColumnText(rechts);
  EndRow();
}

void THTMLReport::NewLine_2Columns(const QString& links, const QStringList& rechts) {
  StartRow();
  AddColumnText(links);
  QStringList lines;
  // Each line is escaped before joining, so the break tags between them stay markup. An empty list
  // still gives an empty second cell and the row keeps its two columns.
  for (const QString& line : rechts) lines << Escape(line);
  FReport << QStringLiteral("<td>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</td>");
  EndRow();
}

void THTMLReport::EndTable() { FReport << QStringLiteral("</tbody>") << QStringLiteral("</table>"); }

// Closes a div, the body and the page, which the template has to leave open. A second call would
// append these tags again.
void THTMLReport::EndReport() {
  FReport << QStringLiteral("</div>") << QStringLiteral("</body>") << QStringLiteral("</html>");
  // An old report is deleted first, and if that fails nothing is written. A file that does not
  // exist yet has invalid attributes and skips the deletion.
  if (win::GetFileAttributesW(FFileName) != win::INVALID_FILE_ATTRIBUTES && !win::DeleteFileW(FFileName))
    raise(win::GetLastError());
  // The text is saved as UTF-8 with its byte-order mark, whatever encoding the template had, and
  // every line ends in CR LF, the last one too.
  QByteArray data("\xEF\xBB\xBF");
  for (const QString& line : FReport)
    data += line.toUtf8() + "\r\n";
  if (!platform::FileOps::writeAll(FFileName, data))
    raise(win::GetLastError() ? win::GetLastError() : win::DWORD(win::ERROR_ACCESS_DENIED));
}
