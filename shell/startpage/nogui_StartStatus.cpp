/*
 * Holds the start page's calculations apart from its widgets: totals of ticked findings, the
 * header for a status, the face of a tile, layout positions and display texts. Read_LastOptimized
 * and Store_LastOptimized keep the last optimisation in the registry as a day number and
 * milliseconds of the day. Each part has its own flag for a usable value, and the functions that
 * turn the record into days, text or a header check these flags first. Results go back as values
 * or through reference parameters, so the caller does the drawing.
 */
#include "shell/startpage/nogui_StartStatus.h"

#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/ShownText.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace nogui_StartStatus {

namespace {
const QString kDateValue = u"WartungsScan_LastOptimized"_s;
const QString kTimeValue = u"WartungsScan_LastOptimized_Time"_s;

// Fills both placeholders. With one argument %2 is replaced by nothing, so it does not show up in
// the text.
QString fill(QString text, const QString& one, const QString& two = QString()) {
  text.replace(u"%1"_s, one, Qt::CaseInsensitive);
  text.replace(u"%2"_s, two, Qt::CaseInsensitive);
  return text;
}

// Reverses DatePart: day 1 is 1 January of year 1, hence the minus 1. Callers check dateRead and
// timeRead first, because a time outside one day would wrap round midnight.
QDateTime storedMoment(const TLastOptimized& v) {
  const QDate d = QDate(1, 1, 1).addDays(v.date - 1);
  return QDateTime(d, QTime(0, 0).addMSecs(int(v.timeMs)));
}
} // namespace

// Overwrites both outputs. The RC, LNK, SM and TW findings and the four AS settings add to the
// count but not to the bytes; each ticked setting counts as one.
void Sum_Checked(const TCurrentStatus& s, qint64& count, qint64& bytes) {
  count = s.IC_Checked + s.DC_Checked + s.RC_Checked + s.PTC_Checked + s.LNK_Checked + s.SM_Checked + s.TW_Checked +
          s.RECYCLEBIN_Checked;
  for (bool f : {s.AS_Checked_AutoShareWks, s.AS_Checked_RemoteRegistry, s.AS_Checked_AllowTelemetry,
                 s.AS_Checked_TelemetryTask})
    count += f ? 1 : 0;
  bytes = s.IC_CheckedMB + s.DC_CheckedMB + s.PTC_CheckedMB + s.RECYCLEBIN_CheckedMB;
}

// Counts days with 1 January of year 1 as day 1, so 1 January 2024 is 738886. Stored dates depend
// on this base, so changing it would shift them.
qint64 DatePart(const QDate& d) { return QDate(1, 1, 1).daysTo(d) + 1; }

TLastOptimized Read_LastOptimized() {
  using namespace quib_REG;
  TLastOptimized v;
  const auto hklm = win::HKEY_LOCAL_MACHINE;
  if (Reg_ValueExists(hklm, global::ProductKey, kDateValue)) {
    v.date = Reg_ReadInteger(hklm, global::ProductKey, kDateValue);
    // Zero or less is no usable day, as day numbers start at 1.
    v.dateRead = v.date > 0;
  }
  if (Reg_ValueExists(hklm, global::ProductKey, kTimeValue)) {
    v.timeMs = Reg_ReadInteger(hklm, global::ProductKey, kTimeValue);
    // 86400000 is the number of milliseconds in a day. Zero is accepted here, unlike for the date,
    // because it is midnight.
    v.timeRead = v.timeMs >= 0 && v.timeMs < 86400000;
  }
  return v;
}

bool Store_LastOptimized(const QDateTime& now) {
  using namespace quib_REG;
  const auto hklm = win::HKEY_LOCAL_MACHINE;
  const bool a = Reg_WriteDWord(hklm, global::ProductKey, kDateValue, win::DWORD(DatePart(now.date())));
  const bool b = Reg_WriteDWord(hklm, global::ProductKey, kTimeValue, win::DWORD(now.time().msecsSinceStartOfDay()));
  // Both writes are attempted before the results are combined, so a failed date does not keep the
  // time from being written.
  return a && b;
}

// An unread date gives 0, which StatusHeaderFor treats as nothing to report; a stored date after
// today gives a negative number.
int Days_SinceLastOptimized(const TLastOptimized& v, const QDate& today) {
  if (!v.dateRead)
    return 0;
  return int(DatePart(today) - v.date);
}

QString LastOptimized_Text(const TLastOptimized& v) {
  if (!v.dateRead || !v.timeRead)
    return {};
  const QLocale loc;
  const QDateTime m = storedMoment(v);
  QString text = loc.toString(m.date(), QLocale::ShortFormat) + u' ' + loc.toString(m.time(), QLocale::ShortFormat);
  // The year adds nothing to a recent date; its first occurrence goes (a two-digit year too).
  const QString year4 = QString::number(m.date().year());
  // Where the locale writes 05.03.2024 14:20 the result is 05.03. 14:20. The two-digit search runs
  // only if the four digits are not found.
  qsizetype at = text.indexOf(year4, 0, Qt::CaseInsensitive);
  if (at >= 0) {
    text.remove(at, year4.size());
  } else {
    const QString year2 = year4.right(2);
    at = text.indexOf(year2);
    if (at >= 0)
      text.remove(at, 2);
  }
  return text;
}

bool Optimized_Within24Hours(const TLastOptimized& v, const QDateTime& now) {
  if (!v.dateRead || !v.timeRead)
    return false;
  // The absolute value lets a stored moment slightly ahead of now count as recent too, as after
  // the clock was set back.
  const qint64 secs = std::llabs(storedMoment(v).secsTo(now));
  return secs / 3600 <= 24;
}

THeader StatusHeaderFor(TStatus status, qint64 n, qint64 b, const TLastOptimized& last, const QDateTime& now,
                        bool problemPicture, const QString& left) {
  using B = THeaderButton;
  THeader h;
  h.colorKey = u"TextColor_Blue"_s;
  switch (status) {
  case Status_NoSearchDone: {
    h.picture = u"status_normal.gif"_s;
    h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_NOSEARCHDONE_QX19;
    // Later texts replace earlier ones: the day count gives way to the date text, and that to the
    // 24 hours text. As the date text needs both stored values, the day count remains only when
    // the time is unusable.
    const int days = Days_SinceLastOptimized(last, now.date());
    if (days >= 2 && days <= 1999)
      h.text = PM::Counted(PM::MESSAGEHTML_STARTPAGE_STATUS_NOSEARCH_DAYS_QX19, days);
    const QString when = LastOptimized_Text(last);
    if (!when.isEmpty()) {
      h.text = fill(PM::MESSAGEHTML_STARTPAGE_STATUS_NOSEARCH_DATE_QX19, when);
      if (Optimized_Within24Hours(last, now))
        h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_NOSEARCH_24HOURS_QX19;
    }
    h.buttons = {B::Analyse, B::Options};
    break;
  }
  case Status_Searching:
    h.picture = u"status_search.gif"_s;
    h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_SEARCHING_QX19;
    h.buttons = {B::Stop};
    break;
  case Status_SearchDone:
    if (n > 0) {
      h.picture = problemPicture ? u"status_problem.gif"_s : u"status_optimizing.gif"_s;
      h.text = fill(PM::Counted(PM::MESSAGEHTML_STARTPAGE_STATUS_SEARCHED_FOUND_QX19, n), QString::number(n), ModuleCodes::Format_Size(b));
      h.buttons = {B::Optimize, B::Options};
    } else {
      h.picture = u"status_ok.gif"_s;
      h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_SEARCHED_OK_QX19;
      h.colorKey = u"TextColor_Green"_s;
      h.buttons = {B::AnalyseAgain, B::Options};
    }
    break;
  case Status_Optimizing:
    h.picture = u"status_optimizing.gif"_s;
    h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_OPTIMIZING_QX19;
    h.buttons = {B::Stop};
    break;
  case Status_AllDone:
    if (n > 0) {
      h.picture = u"status_optimizing.gif"_s;
      h.text = fill(PM::Counted(PM::MESSAGEHTML_STARTPAGE_STATUS_OPTIMIZED_UNCLEAN_QX19, n), QString::number(n), ModuleCodes::Format_Size(b));
      // What stayed says why, with its remedy where there is one, instead of asking again.
      if (!left.isEmpty()) {
        // Keeps the first line of the message and puts the reason in place of the second. The
        // reason is escaped because it is plain text going into HTML.
        QString one, two;
        SplitStatusText(h.text, one, two);
        h.text = one + u"<br>"_s + left.toHtmlEscaped();
      }
      h.buttons = {B::Optimize, B::AnalyseAgain};
    } else {
      h.picture = u"status_ok.gif"_s;
      h.text = PM::MESSAGEHTML_STARTPAGE_STATUS_OPTIMIZED_OK_QX19;
      h.colorKey = u"TextColor_Green"_s;
      h.buttons = {B::AnalyseAgain};
    }
    break;
  }
  return h;
}

// Splits at the last line break tag, so earlier ones stay in line1; without one the whole text is
// line1. The 4 below is the tag's length. The text must not be the same object as line1, which is
// assigned before line2 is cut.
void SplitStatusText(const QString& text, QString& line1, QString& line2) {
  const qsizetype at = text.lastIndexOf(u"<br>"_s, -1, Qt::CaseInsensitive);
  if (at < 0) {
    line1 = text;
    line2.clear();
    return;
  }
  line1 = text.left(at);
  line2 = text.mid(at + 4);
}

// The order of the tests decides: 10 found with 10 ticked falls through to red, and 5 found with
// none ticked is yellow "0" without a size. Green needs a finished search with nothing found;
// before that the default face is returned.
TTileFace TileFaceFor(const TTileData& d) {
  TTileFace f;
  // Yellow when not everything found is ticked, red when it all is (so 10 found, 4 ticked is
  // yellow "4", as the tile's colours mean).
  if (d.TotalFound > 0 && d.TotalFound != d.Checked) {
    f.color = TTileColor::Yellow;
    f.count = QString::number(d.Checked);
    f.size = TileSizeText(d.CheckedMB);
  } else if (d.Checked > 0) {
    f.color = TTileColor::Red;
    f.count = QString::number(d.Checked);
    f.size = TileSizeText(d.CheckedMB);
  } else if (d.SearchDone && d.TotalFound <= 0) {
    f.color = TTileColor::Green;
    f.count = u"0"_s;
    f.size.clear();
  }
  return f;
}

QString TileSizeText(qint64 bytes) {
  return bytes <= 0 ? QString() : ShownText::Bytes(bytes);
}

bool TileRowEnds(int clientWidth, int nextX) { return nextX + TileWidth > clientWidth - 16; }

// Starts with one slot and counts the next at each step. When a row ends, the slot just counted is
// the first of the next row, so it is taken back if that row starts too low. The result is at
// least 1, and the guard bounds the loop for extreme sizes.
int Count_TileSlots(int clientWidth, int clientHeight, int headerHeight, int footerHeight) {
  int x = 16;
  int y = headerHeight + 16;
  int count = 1;
  for (int guard = 0; guard < 10000; ++guard) {
    x += TileWidth;
    ++count;
    if (TileRowEnds(clientWidth, x)) {
      y += TileHeight;
      x = 16;
      if (clientHeight - footerHeight - headerHeight < y) {
        --count;
        break;
      }
    }
  }
  return count;
}

QString RamText(quint64 totalPhysBytes) {
  return ShownText::Bytes(qint64(totalPhysBytes)) + u" RAM"_s;
}

QString CleanProcessorName(const QString& name) {
  if (name.isEmpty())
    return {};
  QString s = name;
  const qsizetype at = s.indexOf(u'@');
  if (at >= 0)
    s.truncate(at);
  for (const QString& mark : {u"(R)"_s, u"(C)"_s, u"(TM)"_s})
    s.replace(mark, QString(), Qt::CaseInsensitive);
  // Comes after the marks are removed, since that can leave two spaces side by side. "Chip(R)
  // X5(TM) CPU @ 3.20GHz" ends as "Chip X5 CPU"; the final trim drops the space before the @.
  s.replace(u"  "_s, u" "_s);
  return s.trimmed();
}

// Two entries share a column 128 px wide: n 0 and 1 stand at L + 16, n 2 and 3 at L + 144.
int DriveRowX(int n, int L) { return L + 16 + 128 * (n / 2); }

// A single entry sits at 26, midway between the two rows at 16 and 36.
int DriveRowY(int n, int letterCount) {
  if (n == 0 && letterCount == 1)
    return 26;
  return n % 2 == 0 ? 16 : 36;
}

// Returns -1 for a zero total, which also avoids the division. One third free rounds to 33, so 67
// is used.
int DriveUsedPercent(quint64 freeBytes, quint64 totalBytes) {
  if (totalBytes == 0)
    return -1;
  return 100 - int(std::lround(double(freeBytes) * 100.0 / double(totalBytes)));
}

// The tests run from the smallest H upwards and the first match wins, each offset being one 128 px
// column further. W 1100 with H 3 gives 304; with H 5 it gives -1, as 432 needs W above 1144.
int WindowsBlockOffset(int W, int H) {
  if (W > 1016 && H <= 2)
    return 176;
  if (W > 1016 && H <= 4)
    return 304;
  if (W > 1144 && H <= 6)
    return 432;
  return -1;
}

// Uses the same two widths as WindowsBlockOffset: 4 and 5 need W above 1016, and 6 onwards above
// 1144.
bool DriveRowShown(int n, int W) {
  if (n < 4)
    return true;
  if (n < 6)
    return W > 1016;
  return W > 1144;
}

QDateTime BootTime(const QDateTime& now, quint64 tickMs) {
  // Whole seconds back from now; the tick count is 64-bit, so it does not wrap after 49 days.
  const QDateTime boot = now.addSecs(-qint64(tickMs / 1000));
  return boot.isValid() ? boot : now;
}

QDateTime InstallTime(const QDateTime& now, quint32 seconds) {
  if (seconds == 0)
    return now;
  // Widened to 64 bits first, so seconds beyond the signed 32-bit range stay positive.
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
  if (!utc.isValid())
    return now;
  // The stored seconds are shown as they are, without the local offset.
  return QDateTime(utc.date(), utc.time());
}

// Gives 0 to 3, one step per group however many of its values are set. The first two groups need
// exactly 1, while any nonzero profile counts: kinetra 1, rules 1 and profile 2 give 2.
int AutomaticLevel(std::uint32_t kinetra, std::uint32_t rules, std::uint32_t cleanTemp, std::uint32_t cleanBrowser,
                   std::uint32_t customClean, std::uint32_t profile) {
  int level = 0;
  if (kinetra == 1 || rules == 1)
    ++level;
  if (cleanTemp == 1 || cleanBrowser == 1 || customClean == 1)
    ++level;
  if (profile != 0)
    ++level;
  return level;
}

// Colours what follows the first line break tag; a text without one comes back unchanged.
QString AutomaticStatusHtml(const QString& text, const QString& color) {
  QString t = text;
  const qsizetype at = t.indexOf(u"<br>"_s, 0, Qt::CaseInsensitive);
  if (at >= 0)
    t.replace(at, 4, u"<br><FONT color=\""_s + color + u"\">"_s);
  return t;
}

} // namespace nogui_StartStatus
