#pragma once
// Crash analysis without a window: the Application log's crash reports (event 1000) and
// Windows Error Reporting reports (event 1001) as rows, grouped by program, filtered, and
// explained with the message file of "Application Error".
#include "platform/EventLog.h"
#include "sysinfo/crash/TTreeData_CA.h"

#include <QList>

// The rows as a forest in tree order; a window shows it.
class TCATree {
public:
  struct Node {
    TTreeData_CA data;
    int parent = -1;
    QList<int> children;
    bool visible = true;
    bool expanded = false;
  };
  QList<Node> nodes;
  QList<int> roots;

  void clear();
  int addRoot(TTreeData_CA data);
  int addChild(int parent, TTreeData_CA data);
  // Every row in tree order (roots, each followed by its children).
  QList<int> treeOrder() const;
};

namespace nogui_CA {

struct Options {
  enum Show { All, Only1000, Only1001 };
  Show show = All;
  bool Groups = true;      // "Gruppiert anzeigen"
  bool NoExe = true;       // reports without program shown
  bool HideInfos = true;   // memory-leak notes not shown as crashes
};

// The insertion strings split as the reports are read: CR and NUL are line breaks.
QStringList SplitValues(const QString& values);

// Builds the rows from the log's records in their order.
void Search_all(const QList<platform::EventLog::Record>& records, const Options& options, TCATree* tree);
// Reads "Windows Logs/Application" of the machine; false (an empty tree) when it cannot.
bool Refresh_CA(const Options& options, TCATree* tree);
// Whether the machine keeps an application log at all: Wine keeps none, and an empty list
// there says nothing about crashes.
bool HasApplicationLog();
// Groups with more reports first (stable).
void SortGroupsByCount(TCATree* tree);

int Find_Header_for_exename(const TCATree& tree, const QString& exeName);  // -1 when none
QString Find_First_FullPath_for_exename(const TCATree& tree, const QString& exeName);
int Get_Count_forEventID(const TCATree& tree, std::int64_t eventId);

struct FilterResult {
  int reports = 0;
  int visibleReports = 0;
  int visibleRows = 0;
};
FilterResult Apply_Filter(TCATree* tree, const QString& filterText);
QString TotalText(const FilterResult& result);
// A row time in the "c" form of the user's locale (local time).
QString DateText(const QDateTime& t);

// The message's template text from a message file (trimmed, inserts kept); empty when the
// file or the message is missing.
QString CA_FormatMessageTemplate(const QString& messageFile, std::int64_t messageId, const QString& values);
// Fills "%1".."%n" with the CR-separated values in one pass; an empty template gives the values.
QString CA_InsertValues(const QString& templateText, const QString& values);
// The message file of "Application Error" (environment variables expanded).
QString MessageFile();
// The full report text of a row, CR LF line ends.
QString DetailsText(const TTreeData_CA& row);

// Writes report_CA.html into the user's temporary folder; its Windows path, empty without rows
// or on failure (then *failure says why, for the user).
QString Export(const TCATree& tree, QString* failure = nullptr);

} // namespace nogui_CA
