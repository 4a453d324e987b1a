/*
 * Turns Application log records into a tree of report rows, then counts, filters, explains and
 * exports them. Refresh_CA reads the channel and passes the records to Search_all, which rebuilds
 * the tree from nothing, and with grouping on SortGroupsByCount then reorders the roots. Rows
 * refer to each other by their index in nodes, so nodes may only be appended to until the next
 * clear. Apply_Filter stores visibility in those same nodes, and its counts feed TotalText.
 * DetailsText works from one row alone: it fetches the message template and fills it with the
 * row's raw values.
 */
#include "sysinfo/crash/nogui_CA.h"

#include "foundation/ProjectMessages.h"
#include "foundation/nogui_HTML_Report.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/EventLogChannel.h"
#include "platform/MessageTable.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

namespace PM = ProjectMessages;

void TCATree::clear() {
  nodes.clear();
  roots.clear();
}

// The returned index stays valid until clear, even after the roots are sorted. The node's parent
// stays -1, which marks a top-level row.
int TCATree::addRoot(TTreeData_CA data) {
  Node n;
  n.data = std::move(data);
  nodes.append(std::move(n));
  roots.append(int(nodes.size() - 1));
  return int(nodes.size() - 1);
}

// The parent must be an index that addRoot returned, since treeOrder goes only two levels deep.
int TCATree::addChild(int parent, TTreeData_CA data) {
  Node n;
  n.data = std::move(data);
  n.parent = parent;
  nodes.append(std::move(n));
  const int index = int(nodes.size() - 1);
  // The parent is looked up by index after the append, because growing the list can move the nodes
  // and leave an earlier reference dangling.
  nodes[parent].children.append(index);
  return index;
}

// Follows roots, not the storage order: roots {2, 0} with child 3 under 2 and child 1 under 0 give
// 2, 3, 0, 1.
QList<int> TCATree::treeOrder() const {
  QList<int> out;
  out.reserve(nodes.size());
  for (int r : roots) {
    out.append(r);
    out.append(nodes.at(r).children);
  }
  return out;
}

namespace nogui_CA {
namespace {

bool hasExe(const QString& line) { return line.contains(u".exe", Qt::CaseInsensitive); }
bool hasDrive(const QString& line) { return line.contains(u":\\"); }

bool ascii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}

// Whether the upper-case line contains the upper-case name. Plain ASCII needs no upper-case
// copies: there, ignoring case and comparing upper cases are the same.
bool containsUpper(const QString& line, const QString& name, const QString& upperName) {
  if (ascii(line) && ascii(name))
    return line.contains(name, Qt::CaseInsensitive);
  // Full upper-casing can change the length, as "ß" becomes "SS", which a character-by-character
  // comparison ignoring case would not match.
  return line.toUpper().contains(upperName);
}

// The values' lines. Items without a line break of their own are the lines already (the final
// empty one aside, as SplitValues drops a final break).
QStringList valueLines(const QStringList& data, const QString& values) {
  // A break inside an item adds lines and shifts the positions Search_all reads by, so the joined
  // text is split instead: {"a\nb", "c"} gives a, b, c.
  for (const QString& item : data)
    for (QChar c : item)
      if (c == u'\r' || c == u'\n' || c.unicode() == 0)
        return SplitValues(values);
  QStringList lines = data;
  // Only one empty item goes, as in SplitValues: {"a", "", ""} keeps "a" and one empty line.
  if (!lines.isEmpty() && lines.constLast().isEmpty())
    lines.removeLast();
  return lines;
}

QString dateText(const QDateTime& t) {
  const QLocale locale;
  const QDateTime local = t.toLocalTime();
  QString text = locale.toString(local.date(), QLocale::ShortFormat);
  // A time of exactly local midnight is left out, and the date stands alone.
  if (local.time() != QTime(0, 0))
    text += u' ' + locale.toString(local.time(), QLocale::LongFormat);
  return text;
}

} // namespace

// Empty lines in the middle are kept, because callers read lines by position. "a\r\nb\r\r" gives
// "a", "b" and one empty line.
QStringList SplitValues(const QString& values) {
  // Lines as a string list takes them: CR LF, CR or LF ends a line (NUL as CR); a final break
  // adds none.
  QStringList lines;
  const qsizetype n = values.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = values.at(i).unicode();
    if (c != u'\r' && c != u'\n' && c != 0)
      continue;
    lines.append(values.mid(start, i - start));
    // Steps over the LF of a pair so that it does not end a second, empty line. Two LFs in a row
    // remain two breaks.
    if (c != u'\n' && i + 1 < n && values.at(i + 1) == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < n)
    lines.append(values.mid(start));
  return lines;
}

void Search_all(const QList<platform::EventLog::Record>& records, const Options& options, TCATree* tree) {
  tree->clear();
  tree->nodes.reserve(records.size() + 64);
  // The group row of each program, as Find_Header_for_exename finds it, without going
  // through all groups for every report.
  QHash<QString, int> groups;
  for (const auto& record : records) {
    if (record.eventId != 1000 && record.eventId != 1001)
      continue;
    // Nothing carries over from the record before.
    QString exeName, moduleName, fullPath, text;
    const QString values = record.data.join(u'\r');
    QStringList lines = valueLines(record.data, values);
    if (record.eventId == 1000) {
      // Level 2 is Error in Windows event logs. The level is checked for event 1000 only; event
      // 1001 is taken at any level.
      if (options.show == Options::Only1001 || record.level != 2)
        continue;
      int exeLine = -1;
      for (int i = 0; i < lines.size(); ++i) {
        // A full path also contains ".exe", so lines with a drive are passed over to get the bare
        // file name.
        if (hasExe(lines.at(i)) && !hasDrive(lines.at(i))) {
          exeLine = i;
          exeName = lines.at(i);
          break;
        }
      }
      if (exeLine >= 0 && exeLine + 1 < lines.size()) {
        const QString& next = lines.at(exeLine + 1);
        if (next.contains(u".dll", Qt::CaseInsensitive) && !hasDrive(next))
          moduleName = lines.at(exeLine + 1);
      }
      if (!exeName.isEmpty()) {
        const QString upperExe = exeName.toUpper();
        // Searching from the end makes the last path that names the program win; paths to other
        // files do not contain its name.
        for (int i = int(lines.size()) - 1; i >= 0; --i)
          if (hasDrive(lines.at(i)) && containsUpper(lines.at(i), exeName, upperExe)) {
            fullPath = lines.at(i);
            break;
          }
      }
      if (lines.size() >= 7 && !lines.at(6).trimmed().isEmpty())
        text = PM::MESSAGE_CA_EXCEPTIONCODE_TREE + u' ' + lines.at(6);
    } else {
      if (options.show == Options::Only1000)
        continue;
      if (lines.size() > 5 && hasExe(lines.at(5)))
        exeName = lines.at(5);
      if (lines.size() > 2 && !lines.at(2).isEmpty()) {
        text = PM::MESSAGE_CA_EVENTNAME_TREE + u' ' + lines.at(2);
        // A skipped note leaves the loop before its group row is made, so hiding notes leaves no
        // empty groups behind.
        if (text.contains(u"RADAR_PRE")) {
          if (options.HideInfos)
            continue;
          text = PM::MESSAGE_CA_EVENTNAME_RADAR_TREE;
        }
      }
      if (lines.size() > 12) {
        bool ok = false;
        const int kind = lines.at(1).trimmed().toInt(&ok);
        QString selected;
        if (ok && kind == 1)
          selected = lines.at(11);
        else if (ok && kind == 5)
          selected = lines.at(12);
        if (!selected.isEmpty())
          text = PM::MESSAGE_CA_EXCEPTIONCODE_TREE + u' ' + selected;
      }
    }
    if (exeName.isEmpty() && !options.NoExe)
      continue;
    int parent = -1;
    if (options.Groups) {
      // The lookup is by exact spelling, as in Find_Header_for_exename. Reports without a program
      // share the group with the empty name.
      parent = groups.value(exeName, -1);
      if (parent < 0) {
        TTreeData_CA h;
        h.isHeader = true;
        h.ExeName = exeName;
        if (exeName.isEmpty()) {
          h.Header_Text1 = PM::MESSAGE_CA_WINDOWS_COMP;
          h.Header_StripeIndex = 154;
        } else {
          h.Header_Text1 = exeName;
          // The report that creates the group picks the stripe; later reports of the other event
          // leave it unchanged.
          h.Header_StripeIndex = record.eventId == 1000 ? 5 : 172;
        }
        parent = tree->addRoot(std::move(h));
        groups.insert(exeName, parent);
      }
    }
    TTreeData_CA r;
    r.EventID = record.eventId;
    r.DateTime = record.timeCreated;
    r.FullPath = fullPath;
    r.ExeName = exeName;
    r.ModuleName = moduleName;
    r.Values = values;
    r.ValueLines = std::move(lines);
    r.DisplayName = exeName.isEmpty() ? QString(PM::MESSAGE_CA_WINDOWS_COMP_TREE) : exeName;
    // A module name takes precedence over the exception code or event name.
    r.Detail = moduleName.isEmpty() ? text : PM::MESSAGE_CA_MODULNAME_TREE + u' ' + moduleName;
    if (parent >= 0)
      tree->addChild(parent, std::move(r));
    else
      tree->addRoot(std::move(r));
  }
}

bool Refresh_CA(const Options& options, TCATree* tree) {
  QList<platform::EventLog::Record> records;
  const bool ok = platform::EventLog::ReadChannel(QStringLiteral("Application"), &records);
  // Runs even when reading failed, so rows of an earlier refresh do not remain in the tree.
  Search_all(records, options, tree);
  if (options.Groups)
    SortGroupsByCount(tree);
  return ok;
}

bool HasApplicationLog() {
  const bool previous = platform::WinPath::setFsRedirection(false);
  const bool exists = win::FileExists(platform::EventLog::ChannelFile(QStringLiteral("Application")));
  // Puts back the state found on entry instead of simply switching redirection on, so a caller
  // that had it off keeps it off.
  platform::WinPath::setFsRedirection(previous);
  return exists;
}

// Reorders the root indices only, so parent and child indices stay correct. Groups with equal
// counts keep their order: counts 1, 3, 1 become 3, 1, 1 with the two single ones as before.
void SortGroupsByCount(TCATree* tree) {
  std::stable_sort(tree->roots.begin(), tree->roots.end(), [tree](int a, int b) {
    return tree->nodes.at(a).children.size() > tree->nodes.at(b).children.size();
  });
}

// A flat tree has no group rows and gives -1. An empty name finds the group of the Windows
// components.
int Find_Header_for_exename(const TCATree& tree, const QString& exeName) {
  for (int r : tree.roots) {
    const auto& d = tree.nodes.at(r).data;
    if (d.isHeader && d.ExeName == exeName)
      return r;
  }
  return -1;
}

// Event 1001 rows carry no path and are passed over, so the result comes from the first event 1000
// row that has one.
QString Find_First_FullPath_for_exename(const TCATree& tree, const QString& exeName) {
  for (int i : tree.treeOrder()) {
    const auto& d = tree.nodes.at(i).data;
    if (!d.isHeader && d.ExeName == exeName && !d.FullPath.isEmpty())
      return d.FullPath;
  }
  return {};
}

// Counts hidden rows too; the filter has no influence here.
int Get_Count_forEventID(const TCATree& tree, std::int64_t eventId) {
  int count = 0;
  for (const auto& n : tree.nodes)
    if (!n.data.isHeader && n.data.EventID == eventId)
      ++count;
  return count;
}

// Relies on tree order: a group row is judged before its children, so a matching child can make it
// visible again. In the opposite order the group's own result would overwrite that. Groups are
// expanded here but not collapsed again when the filter is cleared.
FilterResult Apply_Filter(TCATree* tree, const QString& filterText) {
  const QString filter = filterText.toUpper();
  auto matches = [&filter](const QString& field) {
    return field.size() >= filter.size() && field.contains(filter, Qt::CaseInsensitive);
  };
  FilterResult result;
  for (int i : tree->treeOrder()) {
    auto& n = tree->nodes[i];
    n.visible = true;
    if (filter.isEmpty())
      continue;
    const auto& d = n.data;
    n.visible = matches(d.FullPath) || matches(d.DisplayName) || matches(d.Detail) || matches(d.ExeName);
    if (n.visible && !d.isHeader && n.parent >= 0) {
      tree->nodes[n.parent].visible = true;
      tree->nodes[n.parent].expanded = true;
    }
  }
  // Counting needs its own pass, because a group's visibility is settled only after its last child
  // has been looked at.
  for (const auto& n : tree->nodes) {
    if (n.visible)
      ++result.visibleRows;
    if (!n.data.isHeader) {
      ++result.reports;
      if (n.visible)
        ++result.visibleReports;
    }
  }
  return result;
}

QString TotalText(const FilterResult& r) {
  QString text = PM::Counted(PM::MESSAGE_CA_HEADER, r.reports);
  // The bracket appears only when the filter hides reports: 5 reports with 1 visible show both
  // numbers, 5 of 5 just the total.
  if (r.visibleReports < r.reports)
    text += QStringLiteral(" (") +
            PM::Counted(PM::MESSAGE_TOOLBARS_HEADER_FILTERED, r.visibleReports) +
            u')';
  return text;
}

QString CA_FormatMessageTemplate(const QString& messageFile, std::int64_t messageId, const QString& values) {
  Q_UNUSED(values);  // inserts are kept; CA_InsertValues fills them
  // Loaded as data, since only the message table is wanted and none of the file's code has to run.
  const win::HDATAFILE module = win::LoadLibraryExW(messageFile, win::LOAD_LIBRARY_AS_DATAFILE);
  if (!module)
    return {};
  QString text;
  // Ignoring inserts leaves "%1" and its like in the text for CA_InsertValues to fill.
  win::FormatMessageW(win::FORMAT_MESSAGE_FROM_HMODULE | win::FORMAT_MESSAGE_IGNORE_INSERTS |
                          win::FORMAT_MESSAGE_ARGUMENT_ARRAY,
                      module, win::DWORD(messageId), 0, &text, 4096);
  win::FreeLibrary(module);
  return text.trimmed();
}

// "%1!s!: %2" with "app.exe" and "1.0" gives "app.exe: 1.0".
QString CA_InsertValues(const QString& templateText, const QString& values) {
  if (templateText.isEmpty())
    return values;
  // Empty values are kept, so each later value keeps its number. An LF inside a value does not
  // split it.
  const QStringList items = values.split(u'\r');
  // One pass: every placeholder read whole ("%10" is not "%1" and a "0"), inserted text never
  // searched again.
  QString out;
  out.reserve(templateText.size() + values.size());
  for (qsizetype i = 0; i < templateText.size(); ++i) {
    const QChar c = templateText.at(i);
    if (c != u'%' || i + 1 >= templateText.size() || !templateText.at(i + 1).isDigit()) {
      out += c;
      continue;
    }
    qsizetype j = i + 1;
    // Takes two digits at most: "%123" is insert 12 followed by a "3".
    while (j < templateText.size() && templateText.at(j).isDigit() && j - i <= 2)
      ++j;
    const int number = templateText.mid(i + 1, j - i - 1).toInt();
    // A number without a value stays as written: only the "%" is copied here, and the digits
    // follow as plain text.
    if (number < 1 || number > items.size()) {
      out += c;
      continue;
    }
    out += items.at(number - 1);
    // A printf format after the insert ("%1!s!") belongs to it.
    if (j < templateText.size() && templateText.at(j) == u'!') {
      const qsizetype close = templateText.indexOf(u'!', j + 1);
      if (close > j)
        j = close + 1;
    }
    // The loop's own increment then lands on j, the first character after the placeholder.
    i = j - 1;
  }
  return out;
}

QString MessageFile() {
  const QString file = quib_REG::Reg_ReadString(
      win::HKEY_LOCAL_MACHINE,
      QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Application Error"),
      QStringLiteral("EventMessageFile"));
  return quib_strings::Env_Expand(file);
}

QString DetailsText(const TTreeData_CA& row) {
  QString values = row.Values;
  // A CR LF inside a value must lose its CR first, or CA_InsertValues would split the value there
  // and shift the numbers after it.
  values.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QString templateText = CA_FormatMessageTemplate(MessageFile(), row.EventID, values);
  QString text = CA_InsertValues(templateText, values);
  // The raw values are CR-separated: every break becomes a line of the memo.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // All breaks become LF before LF becomes CR LF; expanding first would double the existing pairs.
  text.replace(u'\r', u'\n');
  text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return text;
}

QString Export(const TCATree& tree, QString* failure) {
  // An empty tree is no failure, so *failure stays untouched.
  if (tree.nodes.isEmpty())
    return {};
  QString path;
  try {
    path = quib_apptools2::Temp_FilePath(QStringLiteral("report_CA.html"));
    THTMLReport report(path, QStringLiteral("400px"), QStringLiteral("right"), PM::MESSAGE_CA_OBJECTS);
    const QList<int> order = tree.treeOrder();
    // One table per event, and none for an event without reports. Rows follow the tree order,
    // including those the filter hides.
    for (const std::int64_t id : {std::int64_t(1000), std::int64_t(1001)}) {
      const int count = Get_Count_forEventID(tree, id);
      if (count == 0)
        continue;
      report.NewTable(2, QString::number(count) + u' ' +
                             (id == 1000 ? PM::MESSAGE_CA_FILTER_1000 : PM::MESSAGE_CA_FILTER_1001));
      for (int i : order) {
        const auto& d = tree.nodes.at(i).data;
        if (!d.isHeader && d.EventID == id)
          report.NewLine_2Columns(d.DisplayName, dateText(d.DateTime));
      }
      report.EndTable();
    }
    report.EndReport();
  } catch (const quib_apptools2::ESystemError& e) {
    // The path is still empty if finding it was what failed; the message then names the temporary
    // folder.
    if (failure)
      *failure = THTMLReport::FailureText(path.isEmpty() ? quib_apptools2::UserTempFolder : path, e.shown());
    return {};
  }
  return path;
}

QString DateText(const QDateTime& t) { return dateText(t); }

} // namespace nogui_CA
