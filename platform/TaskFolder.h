#pragma once
// The Task Scheduler's store as the layer keeps it: one definition file per task below
// C:\Windows\System32\Tasks, subfolders as task folders. Windows writes the files as UTF-16LE
// with a byte-order mark, Wine's scheduler as UTF-8; both are read, and UTF-16BE with a mark.
// The enabled flag is the element Task/Settings/Enabled ("false" disables, absent means enabled).
#include <QString>
#include <QStringList>

namespace platform::TaskFolder {

// Windows path of the store's root folder.
QString RootFolder();

// Task folder paths are "\" for the root and "\A\B" below it.
// Names of the tasks (files, hidden ones included) and of the subfolders of a folder, each
// sorted as the scheduler lists them (case-insensitively).
QStringList Tasks(const QString& folder);
QStringList Subfolders(const QString& folder);

// Reads the enabled flag of the task folder\name. False when the file cannot be read or does
// not parse as a task definition.
bool ReadEnabled(const QString& folder, const QString& name, bool* enabled);
// Sets the flag by rewriting only the Enabled element (added to Settings when absent), in the
// file's own encoding and with its byte-order marks as they were, replacing the file
// atomically. False when the file cannot be read, does not parse, would not read back with
// the flag, or cannot be replaced; the file is then unchanged.
bool WriteEnabled(const QString& folder, const QString& name, bool enabled);

// What a task list shows of a definition. Triggers: a BootTrigger, a LogonTrigger, a
// CalendarTrigger with ScheduleByDay. The command and arguments of the first Exec action.
struct TaskInfo {
  bool enabled = true;
  QString description, author, version;
  QString command, arguments;
  bool bootTrigger = false, logonTrigger = false, dailyTrigger = false;
};
// False when the file cannot be read or does not parse as a task definition.
bool ReadInfo(const QString& folder, const QString& name, TaskInfo* info);
// Removes the task's file. False when it is not there or cannot be removed.
bool Delete(const QString& folder, const QString& name);

} // namespace platform::TaskFolder
