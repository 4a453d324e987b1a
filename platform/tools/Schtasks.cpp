#include "platform/tools/Schtasks.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>

namespace platform::tools {

namespace {

const QString kTasksFolder = QStringLiteral("C:\\Windows\\System32\\Tasks");
const QString kCrLf = QStringLiteral("\r\n");

SchtasksResult fail(const QString& text) {
  return {1, QStringLiteral("ERROR: ") + text + kCrLf};
}

SchtasksResult invalidSyntax(const QString& text) {
  return {1, QStringLiteral("ERROR: ") + text + kCrLf +
                 QStringLiteral("Type \"SCHTASKS /?\" for usage.") + kCrLf};
}

bool isSwitch(const QString& arg, const char* name) {
  if (arg.size() < 2 || (arg.at(0) != QLatin1Char('/') && arg.at(0) != QLatin1Char('-')))
    return false;
  return arg.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

SchtasksResult runDelete(const QStringList& args) {
  QString taskName;
  bool haveName = false;
  bool force = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (isSwitch(a, "TN")) {
      if (i + 1 >= args.size())
        return invalidSyntax(QStringLiteral("Missing a value for option '/TN'."));
      taskName = args.at(++i);
      haveName = true;
    } else if (isSwitch(a, "F")) {
      force = true;
    } else {
      return invalidSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(a));
    }
  }
  if (!haveName)
    return invalidSyntax(QStringLiteral("Invalid syntax. Mandatory option '/TN' is missing."));

  const QString file = Schtasks_TaskFile(taskName);
  if (file.isEmpty())
    return fail(QStringLiteral("The specified task name \"%1\" is invalid.").arg(taskName));
  const QString host = WinPath::toHost(file);
  const QFileInfo info(host);
  if (host.isEmpty() || !info.exists() || info.isDir())
    return fail(QStringLiteral("The system cannot find the file specified."));
  if (!force) {
    // No one answers the confirmation on a hidden console: the task stays.
    return {1, QStringLiteral("WARNING: Are you sure you want to remove the task \"%1\" (Y/N)? ")
                       .arg(taskName) + kCrLf};
  }
  if (!QFile::remove(host))
    return fail(QStringLiteral("Access is denied."));
  return {0, QStringLiteral("SUCCESS: The scheduled task \"%1\" was successfully deleted.")
                     .arg(taskName) + kCrLf};
}

} // namespace

QString Schtasks_TaskFile(const QString& taskName) {
  QString name = taskName;
  name.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (name.startsWith(QLatin1Char('\\')))
    name.remove(0, 1);
  if (name.isEmpty())
    return {};
  static const QString forbidden = QStringLiteral("<>:\"|?*");
  const QStringList parts = name.split(QLatin1Char('\\'));
  for (const QString& part : parts) {
    if (part.trimmed().isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      return {};
    for (QChar c : part)
      if (c.unicode() < 0x20 || forbidden.contains(c))
        return {};
  }
  return kTasksFolder + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

SchtasksResult Schtasks_Run(const QStringList& args) {
  if (args.isEmpty())
    return invalidSyntax(QStringLiteral("Invalid syntax."));
  const QString& op = args.first();
  if (isSwitch(op, "DELETE"))
    return runDelete(args);
  // /CREATE /XML and /QUERY /XML come with the task planner.
  return invalidSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(op));
}

} // namespace platform::tools
