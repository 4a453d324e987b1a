#pragma once
// The layer's SCHTASKS: acts on the Task Scheduler XML files below C:\Windows\System32\Tasks
// of the current machine, with the exit codes (0 success, 1 failure) and console texts of the
// Windows tool: /DELETE /TN name [/F], /CREATE /TN name /XML file [/F] and
// /QUERY /TN name /XML (the stored definition as console text).
#include <QString>
#include <QStringList>

namespace platform::tools {

struct SchtasksResult {
  int exitCode = 1;
  QString console;  // what the tool wrote, lines ended by CR LF
};

// Args are the arguments after the program name; switches are case-insensitive and may start
// with "/" or "-".
SchtasksResult Schtasks_Run(const QStringList& args);

// Windows path of a task's XML file ("\Folder\Name" or "Name" below the Tasks folder); empty
// for a name that is not a valid task path (empty parts, "." or "..", characters Windows does
// not allow in task names).
QString Schtasks_TaskFile(const QString& taskName);

} // namespace platform::tools
