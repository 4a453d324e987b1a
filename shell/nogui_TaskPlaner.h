#pragma once
// The scheduled task of the program: one task "Vantrelle Trevanto", made from the template
// data\TASK.xml and registered, read back and deleted with SCHTASKS.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

namespace nogui_TaskPlaner {

inline const QString TaskName = QStringLiteral("Vantrelle Trevanto");

enum class Interval { Never, Once, Daily, Weekly, Monthly };
enum class Action { OCO, StartPage };

struct TaskSettings {
  Interval interval = Interval::Never;
  QDateTime once;     // day and time
  QDateTime daily;    // time
  int dailyInterval = 1;
  QDateTime weekly;   // time
  std::array<bool, 7> weekDays{false, false, false, false, true, false, false};  // Monday first
  QDateTime monthly;  // time
  int monthDay = 15;
  Action action = Action::OCO;
  bool closeWhenDone = false;
};

QString TemplatePath();       // AppFolder\data\TASK.xml
QString WorkFilePath();       // AppFolder\TASKdummy.xml
QString QueryCommand();
QString DeleteCommand();
QString CreateCommand();

// 2024-03-05T14:07:00.0000000; a year that is not four digits long is written as 2019.
QString FormatTaskDate(const QDateTime& dateTime);
// The current time unless the text holds a complete date and time in that form.
QDateTime ParseTaskDate(const QString& text);

QString ArgumentsText(const TaskSettings& settings);
// The trigger elements of the chosen interval, lines joined by CR LF.
QString TriggerText(const TaskSettings& settings);
// The template with its seven placeholders replaced (any case). Values are XML-escaped so a
// path or name with "&" or "<" cannot break the definition.
QString FillTemplate(const QString& templateText, const TaskSettings& settings, const QString& programPath,
                     const QString& sid, const QString& user, const QDateTime& now);

// Reads the query output back: false when no task exists; otherwise fills what it finds.
bool ParseQueryOutput(const QStringList& lines, TaskSettings& settings);

// Runs a command line and returns its console text as lines.
void CaptureConsoleOutput(const QString& commandLine, QStringList& list);

bool TASKPLANER_TASK_EXISTS(TaskSettings& settings);
// Deletes the task. True when it is gone (or was never there); false with *Error, the
// scheduler's words, when it stays.
bool TASKPLANER_DELETE_TASK(QString* error = nullptr);
// Builds the working file from the template and registers it. With "Never" it deletes the
// task. The old task is replaced only once the scheduler accepted the new one. False with
// *Error when the template cannot be read, or the task of "Never" stays.
bool TASKPLANER_CREATE_TASK(const TaskSettings& settings, QString* error = nullptr);

} // namespace nogui_TaskPlaner
