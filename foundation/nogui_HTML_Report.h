#pragma once
// A report page built from the shipped template Data\ReportTemplate.html: product name,
// title and a header block with date and computer name, then tables row by row, written as
// one UTF-8 file with byte-order mark and CR LF line ends. Texts are HTML-escaped.
#include <QString>
#include <QStringList>

class THTMLReport {
public:
  // Raises quib_apptools2::ESystemError when the template cannot be read.
  THTMLReport(const QString& fileName, const QString& firstColumn_px, const QString& firstColumn_Align,
              const QString& title);

  void NewTable(int columns, const QString& title);
  void StartRow();
  void EndRow();
  void AddColumnText(const QString& text);
  void AddColumnText_right(const QString& text);
  void NewLine_1Column(const QString& text);
  void NewLine_2Columns(const QString& links, const QString& rechts);
  // The right column as lines, each escaped, joined by line breaks.
  void NewLine_2Columns(const QString& links, const QStringList& rechts);
  void EndTable();
  // Closes the page and writes the file, replacing an existing one. Raises
  // quib_apptools2::ESystemError when the file cannot be written.
  void EndReport();

  const QStringList& lines() const { return FReport; }
  QString fileName() const { return FFileName; }

  // What the user is told when a report could not be written to Place: the reason after it.
  static QString FailureText(const QString& place, const QString& reason);

  // Text made safe for an HTML page.
  static QString Escape(const QString& text);
  // Windows path of the template.
  static QString TemplatePath();

private:
  QString FFileName;
  QStringList FReport;
};
