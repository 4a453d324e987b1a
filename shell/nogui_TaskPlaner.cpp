/*
 * Keeps the program's one scheduled task in step with TaskSettings by way of the SCHTASKS command.
 * Creating fills an XML template with the settings, writes it to a work file, has SCHTASKS import
 * that file and removes it again; the interval Never deletes the task instead. Reading goes the
 * other way: the task's XML is captured from the console and searched as upper-cased text, without
 * an XML parser. The element names and argument words written here are therefore the ones the
 * reader looks for, and both sides have to change together.
 */
#include "shell/nogui_TaskPlaner.h"

#include "foundation/contextmenusupport.h"
#include "foundation/quib_apptools2.h"
#include "platform/MachineFiles.h"
#include "platform/ProcessRunner.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QStringDecoder>
#include <QStringEncoder>

namespace nogui_TaskPlaner {

namespace {

constexpr win::WORD SW_HIDE = 0;
const QString kCrLf = QStringLiteral("\r\n");

// Pads to two digits, 7 to "07"; the fixed width lets ParseTaskDate cut the fields by position.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Works character by character into a new text, so the ampersand that begins a replacement is not
// escaped a second time.
QString xmlEscaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
    case '&': out += QStringLiteral("&amp;"); break;
    case '<': out += QStringLiteral("&lt;"); break;
    case '>': out += QStringLiteral("&gt;"); break;
    case '"': out += QStringLiteral("&quot;"); break;
    case '\'': out += QStringLiteral("&apos;"); break;
    default: out += c;
    }
  }
  return out;
}

// Every placeholder replaced in one pass over the template: a value that holds another
// placeholder's name (a path with "%USER%" in it) stays as it is.
QString fillPlaceholders(const QString& text, const QList<QPair<QString, QString>>& values) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    bool matched = false;
    if (text.at(i) == u'%') {
      for (const auto& v : values) {
        // Names match in any case. Since each name ends in a percent sign, none is the beginning
        // of another and the order of the list does not matter.
        if (QStringView(text).mid(i).startsWith(v.first, Qt::CaseInsensitive)) {
          out += v.second;
          i += v.first.size();
          matched = true;
          break;
        }
      }
    }
    // A percent sign that begins no known name is ordinary text: "%TEMP%" in the template is
    // copied unchanged.
    if (!matched)
      out += text.at(i++);
  }
  return out;
}

// A number from a fixed field; Otherwise when it is not one.
int fieldNumber(const QString& field, int otherwise = 99) {
  // Empty or mixed text makes toInt fail and yields the fallback. The default 99 serves the
  // callers as the sign for "no number".
  bool ok = false;
  const int n = field.trimmed().toInt(&ok);
  return ok ? n : otherwise;
}

// The two characters after Mark, with a closing "<" dropped: "7<" reads 7, "14" reads 14.
int twoDigitsAfter(const QString& upper, const QString& mark) {
  // The mark must be in upper case and include its closing bracket, so that the digits follow it
  // directly.
  const qsizetype at = upper.indexOf(mark);
  if (at < 0)
    return 99;
  QString digits = upper.mid(at + mark.size(), 2);
  if (digits.size() == 2 && digits.at(1) == u'<')
    digits.chop(1);
  return fieldNumber(digits);
}

// The text must contain the mark, which ParseQueryOutput checks beforehand. The first start
// boundary in the text is used, and 19 characters cover a date such as "2024-03-05T18:30:00"
// without fraction or zone.
QDateTime startAfter(const QString& upper) {
  const QString mark = QStringLiteral("<STARTBOUNDARY>");
  const qsizetype at = upper.indexOf(mark);
  return ParseTaskDate(upper.mid(at + mark.size(), 19));
}

// The encoding and the mark are kept with the text so that the filled template can be written in
// the same form as the template itself.
struct DecodedText {
  QString text;
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
  bool bom = false;
};

// On failure the result is left untouched, so callers must check the return value before using it.
bool readText(const QString& windowsPath, DecodedText* out) {
  QByteArray bytes;
  if (!platform::MachineFiles::readHostFile(platform::WinPath::toHost(windowsPath), platform::MachineFiles::Cap::Text,
                                            &bytes))
    return false;
  const auto encoding = QStringConverter::encodingForData(bytes);
  out->encoding = encoding.value_or(QStringConverter::System);
  out->bom = encoding.has_value();
  QStringDecoder decode(out->encoding);
  out->text = decode(bytes);
  // Removed because writeText adds its own mark when bom is set; one left in the text would be
  // written as a second.
  if (out->text.startsWith(QChar(0xFEFF)))
    out->text.remove(0, 1);
  return true;
}

bool writeText(const QString& windowsPath, const QString& text, QStringConverter::Encoding encoding, bool bom) {
  QStringEncoder encode(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  const QByteArray bytes = encode(text);
  platform::MachineFiles::WriteOptions options;
  options.mode = 0644;
  options.makeFolders = false;
  return platform::MachineFiles::writeHostFile(platform::WinPath::toHost(windowsPath), bytes, options);
}

} // namespace

QString TemplatePath() { return quib_apptools2::AppFolder + QStringLiteral("\\data\\TASK.xml"); }
// TASKPLANER_CREATE_TASK writes to this path and CreateCommand names it to SCHTASKS; both take it
// from here so that they cannot differ.
QString WorkFilePath() { return quib_apptools2::AppFolder + QStringLiteral("\\TASKdummy.xml"); }

// The task name is spelled out in the query, delete and create commands and must be the same in
// all three, or a task would be created that the others do not find.
QString QueryCommand() { return QStringLiteral("SCHTASKS /QUERY /TN \"Vantrelle Trevanto\" /XML"); }
QString DeleteCommand() { return QStringLiteral("SCHTASKS /DELETE /TN \"Vantrelle Trevanto\" /F"); }
QString CreateCommand() {
  // "/F" replaces an existing task in one step, and only when the new definition is accepted.
  return QStringLiteral("SCHTASKS /CREATE /TN \"Vantrelle Trevanto\" /XML \"") + WorkFilePath() +
         QStringLiteral("\" /F");
}

// Gives the local time without a zone: 5 March 2024, 18:30 becomes "2024-03-05T18:30:00.0000000".
QString FormatTaskDate(const QDateTime& dateTime) {
  const QDate d = dateTime.date();
  const QTime t = dateTime.time();
  QString year = QString::number(d.year());
  // The format needs a four-character year; one that prints otherwise, such as 999, is replaced.
  if (year.size() != 4)
    year = QStringLiteral("2019");
  return year + u'-' + two(d.month()) + u'-' + two(d.day()) + u'T' + two(t.hour()) + u':' + two(t.minute()) + u':' +
         two(t.second()) + QStringLiteral(".0000000");
}

// Reads by fixed positions: year at 0, month at 5, day at 8, hour at 11, minute at 14 and second
// at 17. Text that is too short, not numeric or not a real date yields the current time, so the
// caller gets a usable value but no sign of the failure.
QDateTime ParseTaskDate(const QString& text) {
  const QDateTime now = QDateTime::currentDateTime();
  if (text.size() < 19 || !text.contains(u'T'))
    return now;
  const int year = fieldNumber(text.mid(0, 4), 0);
  const int month = fieldNumber(text.mid(5, 2), 0);
  const int day = fieldNumber(text.mid(8, 2), 0);
  // Zero can mark a bad field here because no month or day is 0.
  if (year == 0 || month == 0 || day == 0)
    return now;
  const int hour = fieldNumber(text.mid(11, 2));
  const int minute = fieldNumber(text.mid(14, 2));
  const int second = fieldNumber(text.mid(17, 2));
  // Zero would not do for the time, as midnight is 00:00:00; 99 lies outside the range of all
  // three fields.
  if (hour == 99 || minute == 99 || second == 99)
    return now;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, 0);
  // Catches numbers that are readable but impossible, such as 30 February or hour 24.
  if (!date.isValid() || !time.isValid())
    return now;
  return QDateTime(date, time);
}

// The order matters: StartArgs::parse takes "-TASK" from the first argument and the job from the
// second. ParseQueryOutput later recognises "-STARTPAGE" and "-CLOSE" in the stored task.
QString ArgumentsText(const TaskSettings& s) {
  QString args = QStringLiteral("-TASK");
  args += s.action == Action::OCO ? QStringLiteral(" -OCO") : QStringLiteral(" -STARTPAGE");
  if (s.closeWhenDone)
    args += QStringLiteral(" -CLOSE");
  return args;
}

// Returns finished XML for the chosen interval, which FillTemplate inserts as it is. Never gives
// an empty text.
QString TriggerText(const TaskSettings& s) {
  QStringList lines;
  switch (s.interval) {
  case Interval::Never:
    break;
  case Interval::Once:
    lines << QStringLiteral("  <TimeTrigger>")
          << QStringLiteral("    <StartBoundary>") + FormatTaskDate(s.once) + QStringLiteral("</StartBoundary>")
          << QStringLiteral("  </TimeTrigger>");
    break;
  case Interval::Daily:
    lines << QStringLiteral("  <CalendarTrigger>")
          << QStringLiteral("    <StartBoundary>") + FormatTaskDate(s.daily) + QStringLiteral("</StartBoundary>")
          << QStringLiteral("    <Enabled>true</Enabled>") << QStringLiteral("    <ScheduleByDay>")
          << QStringLiteral("      <DaysInterval>") + QString::number(s.dailyInterval) + QStringLiteral("</DaysInterval>")
          << QStringLiteral("    </ScheduleByDay>") << QStringLiteral("  </CalendarTrigger>");
    break;
  case Interval::Weekly: {
    // Index 0 is Monday, as in the marks of ParseQueryOutput; a different order in one of them
    // would shift the chosen days.
    static const char* const days[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    lines << QStringLiteral("  <CalendarTrigger>")
          << QStringLiteral("    <StartBoundary>") + FormatTaskDate(s.weekly) + QStringLiteral("</StartBoundary>")
          << QStringLiteral("    <Enabled>true</Enabled>") << QStringLiteral("    <ScheduleByWeek>")
          << QStringLiteral("      <DaysOfWeek>");
    for (int i = 0; i < 7; ++i)
      if (s.weekDays[size_t(i)])
        lines << QStringLiteral("        <") + QLatin1String(days[i]) + QStringLiteral(" />");
    lines << QStringLiteral("      </DaysOfWeek>") << QStringLiteral("      <WeeksInterval>1</WeeksInterval>")
          << QStringLiteral("    </ScheduleByWeek>") << QStringLiteral("  </CalendarTrigger>");
    break;
  }
  case Interval::Monthly: {
    static const char* const months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    lines << QStringLiteral("  <CalendarTrigger>")
          << QStringLiteral("    <StartBoundary>") + FormatTaskDate(s.monthly) + QStringLiteral("</StartBoundary>")
          << QStringLiteral("    <Enabled>true</Enabled>") << QStringLiteral("    <ScheduleByMonth>")
          << QStringLiteral("      <DaysOfMonth>")
          << QStringLiteral("        <Day>") + QString::number(s.monthDay) + QStringLiteral("</Day>")
          << QStringLiteral("      </DaysOfMonth>") << QStringLiteral("      <Months>");
    // A monthly trigger lists its months one by one, so naming all twelve makes it apply
    // throughout the year.
    for (const char* month : months)
      lines << QStringLiteral("        <") + QLatin1String(month) + QStringLiteral(" />");
    lines << QStringLiteral("      </Months>") << QStringLiteral("    </ScheduleByMonth>")
          << QStringLiteral("  </CalendarTrigger>");
    break;
  }
  }
  return lines.join(kCrLf);
}

QString FillTemplate(const QString& templateText, const TaskSettings& settings, const QString& programPath,
                     const QString& sid, const QString& user, const QDateTime& now) {
  // Values are escaped because a path or user name may contain characters with a meaning in XML.
  // The trigger is markup itself and must not be escaped. The quotes around the program path keep
  // a path with spaces together as one command.
  return fillPlaceholders(templateText,
                          {{QStringLiteral("%TASKNAME%"), xmlEscaped(TaskName)},
                           {QStringLiteral("%COMMANDLINE%"), xmlEscaped(u'"' + programPath + u'"')},
                           {QStringLiteral("%SID%"), xmlEscaped(sid)},
                           {QStringLiteral("%USER%"), xmlEscaped(user)},
                           {QStringLiteral("%ARGUMENTS%"), xmlEscaped(ArgumentsText(settings))},
                           {QStringLiteral("%DATECREATE%"), xmlEscaped(FormatTaskDate(now))},
                           {QStringLiteral("%TRIGGER%"), TriggerText(settings)}});
}

// Fields whose elements are not found keep the values the caller passed in, so settings should
// already hold sensible defaults.
bool ParseQueryOutput(const QStringList& lines, TaskSettings& s) {
  const QString t = lines.join(kCrLf).toUpper();
  // Too little text, or text without the principals element, is taken as an answer that holds no
  // task, such as an error message or the empty list of a query that did not start.
  if (t.size() <= 100 || !t.contains(QStringLiteral("<PRINCIPALS>"))) {
    s.interval = Interval::Never;
    return false;
  }
  const qsizetype argAt = t.indexOf(QStringLiteral("<ARGUMENTS>"));
  if (argAt >= 0) {
    // 11 is the length of the opening arguments tag: nine letters and two brackets.
    const qsizetype from = argAt + 11;
    const qsizetype end = t.indexOf(QStringLiteral("</ARGUMENTS>"), from);
    const QString a = end < 0 ? t.mid(from) : t.mid(from, end - from);
    // OCO is the fallback when the start page word is absent. "-TASK -STARTPAGE -CLOSE" gives
    // StartPage with closeWhenDone set.
    s.action = a.contains(QStringLiteral("-STARTPAGE")) ? Action::StartPage : Action::OCO;
    s.closeWhenDone = a.contains(QStringLiteral("-CLOSE"));
  }
  // Guards the startAfter calls below, which rely on the mark being present.
  const bool start = t.contains(QStringLiteral("<STARTBOUNDARY>"));
  const bool calendar = t.contains(QStringLiteral("<CALENDARTRIGGER>"));
  // The four trigger tests are independent, not a chain: if the text satisfies several, the last
  // one decides the interval, in the order once, daily, weekly, monthly.
  if (t.contains(QStringLiteral("<TIMETRIGGER>")) && start) {
    s.once = startAfter(t);
    s.interval = Interval::Once;
  }
  if (calendar && t.contains(QStringLiteral("<SCHEDULEBYDAY>")) && start) {
    s.daily = startAfter(t);
    const int n = twoDigitsAfter(t, QStringLiteral("<DAYSINTERVAL>"));
    // Without a readable number the caller's interval stays.
    if (n != 99)
      s.dailyInterval = n;
    s.interval = Interval::Daily;
  }
  if (calendar && t.contains(QStringLiteral("<SCHEDULEBYWEEK>")) && start) {
    s.weekly = startAfter(t);
    s.interval = Interval::Weekly;
    // The marks leave out the closing bracket because the day elements are empty: the match works
    // with or without a space before the slash.
    static const char* const marks[7] = {"<MONDAY", "<TUESDAY", "<WEDNESDAY", "<THURSDAY",
                                         "<FRIDAY", "<SATURDAY", "<SUNDAY"};
    // All seven days are overwritten, so days chosen earlier by the caller do not survive.
    for (int i = 0; i < 7; ++i)
      s.weekDays[size_t(i)] = t.contains(QLatin1String(marks[i]));
  }
  if (calendar && t.contains(QStringLiteral("<SCHEDULEBYMONTH>")) && start) {
    s.monthly = startAfter(t);
    s.interval = Interval::Monthly;
    // The closing bracket in the mark keeps it from matching the enclosing element for the days of
    // the month. Day 5 is cut as "5<" and read as 5, day 15 as "15".
    const int n = twoDigitsAfter(t, QStringLiteral("<DAY>"));
    if (n != 99)
      s.monthDay = n;
  }
  // True says that a task was found, not that its trigger was recognised; with an unknown trigger
  // the interval remains the caller's.
  return true;
}

void CaptureConsoleOutput(const QString& commandLine, QStringList& list) {
  // The layer hands the console text back directly; no output file is needed.
  const platform::RunResult result = platform::ProcessRunner::run(commandLine, quib_apptools2::SystemFolder);
  // The list stays as it was. For TASKPLANER_TASK_EXISTS that means an empty list, which is read
  // as no task.
  if (!result.started)
    return;
  QString text = result.console;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  // Appends to what the list already holds instead of replacing it.
  list += lines;
}

bool TASKPLANER_TASK_EXISTS(TaskSettings& settings) {
  QStringList lines;
  CaptureConsoleOutput(QueryCommand(), lines);
  return ParseQueryOutput(lines, settings);
}

bool TASKPLANER_DELETE_TASK(QString* error) {
  const platform::RunResult deleted = platform::ProcessRunner::run(DeleteCommand(), quib_apptools2::AppFolder);
  if (deleted.started && deleted.exitCode == 0)
    return true;
  // The scheduler also refuses a task that is not there: gone is what was asked.
  const platform::RunResult query = platform::ProcessRunner::run(QueryCommand(), quib_apptools2::SystemFolder);
  // A query that ran and failed is taken to mean that the task does not exist, so the deletion
  // counts as done. A query that could not be started proves nothing and leads to the error below.
  if (query.started && query.exitCode != 0)
    return true;
  // The message comes from the delete attempt, not from the query. A null error pointer means the
  // caller wants no text.
  if (error)
    *error = deleted.started ? deleted.console.trimmed() : QStringLiteral("SCHTASKS could not be started.");
  return false;
}

bool TASKPLANER_CREATE_TASK(const TaskSettings& settings, QString* error) {
  // Never is expressed by having no task at all, so an existing one is deleted and that result is
  // returned.
  if (settings.interval == Interval::Never)
    return TASKPLANER_DELETE_TASK(error);
  const QString work = WorkFilePath();
  // Clears a work file left by an earlier run before the first step that can fail.
  platform::MachineFiles::removeHostEntry(platform::WinPath::toHost(work));
  DecodedText templ;
  if (!readText(TemplatePath(), &templ)) {
    if (error)
      *error = QStringLiteral("Cannot open file \"%1\".").arg(TemplatePath());
    return false;  // the existing task stays as it is
  }
  const QString user = quib_apptools2::Get_ComputerName() + u'\\' + quib_apptools2::Get_UserName();
  const QString text = FillTemplate(templ.text, settings, contextmenusupport::RunningProgramPath(),
                                    quib_apptools2::Get_InteractiveUserSID(), user, QDateTime::currentDateTime());
  platform::MachineFiles::removeHostEntry(platform::WinPath::toHost(work));
  // Uses the encoding and mark found in the template, so the imported file has the same form as
  // the file it was made from.
  if (!writeText(work, text, templ.encoding, templ.bom)) {
    if (error)
      *error = QStringLiteral("Cannot create file \"%1\".").arg(work);
    return false;
  }
  quib_apptools2::Run_AndWait(CreateCommand(), quib_apptools2::AppFolder, SW_HIDE);
  // Must come after the run, because SCHTASKS reads the task definition from this file.
  platform::MachineFiles::removeHostEntry(platform::WinPath::toHost(work));
  return true;
}

} // namespace nogui_TaskPlaner
