/*
 * Runs one service command: the entry point picks a runner by the first argument, and the runner
 * checks its own arguments, calls ServiceManager and turns the outcome into console text. Settings
 * are read in two steps, first splitting the arguments into key and value pairs, then applying the
 * pairs to a ServiceConfig while noting which fields were set. In config and create nothing is
 * stored until both steps have succeeded. Windows error codes serve as exit codes. The runners get
 * the argument list with the command still at index 0, so the service name is at index 1.
 */
#include "platform/tools/ScExe.h"

#include "platform/OsInfo.h"
#include "platform/ServiceManager.h"

#include <QHash>

namespace platform::tools {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int ERROR_INVALID_COMMAND_LINE = 1639;

// The Windows error is both the exit code and part of the text, so a script can test either. A
// missing service gives exit code 1060 and "[SC] OpenService FAILED 1060:", then an empty line and
// the error's text.
ScExeResult failed(const QString& api, win::DWORD code) {
  return {int(code), QStringLiteral("[SC] ") + api + QStringLiteral(" FAILED ") + QString::number(code) +
                         QStringLiteral(":") + kCrLf + kCrLf + OsInfo::errorText(code) + kCrLf};
}

ScExeResult succeeded(const QString& api) {
  return {0, QStringLiteral("[SC] ") + api + QStringLiteral(" SUCCESS") + kCrLf};
}

// Also the answer to a command with too few arguments; these pass an empty problem, which leaves
// out the ERROR line. The exit code is nonzero in both cases.
ScExeResult usage(const QString& problem) {
  QString text;
  if (!problem.isEmpty())
    text += QStringLiteral("ERROR:  ") + problem + kCrLf;
  text += QStringLiteral("DESCRIPTION:") + kCrLf +
          QStringLiteral("        SC is a command line program used for communicating with the") + kCrLf +
          QStringLiteral("        Service Control Manager and services.") + kCrLf +
          QStringLiteral("USAGE:") + kCrLf +
          QStringLiteral("        sc <server> [command] [service name] <option1> <option2>...") + kCrLf + kCrLf +
          QStringLiteral("        Commands: query queryex qc start stop config description create delete") + kCrLf;
  return {ERROR_INVALID_COMMAND_LINE, text};
}

QString typeText(win::DWORD type) {
  QString name;
  // The interactive flag is masked out so that it cannot hide the base type; it comes back as a
  // suffix below. The number printed is the full type in hex without a prefix: 0x110 reads "110
  // WIN32_OWN_PROCESS (interactive)".
  switch (type & ~win::SERVICE_INTERACTIVE_PROCESS) {
  case win::SERVICE_KERNEL_DRIVER: name = QStringLiteral("KERNEL_DRIVER"); break;
  case win::SERVICE_FILE_SYSTEM_DRIVER: name = QStringLiteral("FILE_SYSTEM_DRIVER"); break;
  case win::SERVICE_WIN32_OWN_PROCESS: name = QStringLiteral("WIN32_OWN_PROCESS"); break;
  case win::SERVICE_WIN32_SHARE_PROCESS: name = QStringLiteral("WIN32_SHARE_PROCESS"); break;
  default: name = QStringLiteral("WIN32"); break;
  }
  if (type & win::SERVICE_INTERACTIVE_PROCESS)
    name += QStringLiteral(" (interactive)");
  return QString::number(type, 16) + QStringLiteral("  ") + name;
}

QString stateText(win::DWORD state) {
  static const QHash<win::DWORD, QString> names = {
      {win::SERVICE_STOPPED, QStringLiteral("STOPPED")},
      {win::SERVICE_START_PENDING, QStringLiteral("START_PENDING")},
      {win::SERVICE_STOP_PENDING, QStringLiteral("STOP_PENDING")},
      {win::SERVICE_RUNNING, QStringLiteral("RUNNING")}};
  // A state that is not in the table prints its number with no name after it, since value() then
  // returns an empty string.
  return QString::number(state) + QStringLiteral("  ") + names.value(state);
}

QString statusBlock(const QString& name, const ServiceStatus& s, bool withPid) {
  const bool driver = s.type & (win::SERVICE_KERNEL_DRIVER | win::SERVICE_FILE_SYSTEM_DRIVER);
  QString controls;
  // Pending states count as not running here, so they too show NOT_STOPPABLE. A running driver
  // differs from a running program's service just in the shutdown word.
  if (s.state == win::SERVICE_RUNNING)
    controls = driver ? QStringLiteral("STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN")
                      : QStringLiteral("STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN");
  else
    controls = QStringLiteral("NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN");
  // The block begins with an empty line, which keeps the services of a listing apart. The exit
  // code is shown in decimal and hex, so 1077 reads "1077  (0x435)"; the three lines after it are
  // constant.
  QString text = kCrLf + QStringLiteral("SERVICE_NAME: ") + name + kCrLf +
                 QStringLiteral("        TYPE               : ") + typeText(s.type) + QStringLiteral("  ") + kCrLf +
                 QStringLiteral("        STATE              : ") + stateText(s.state) + QStringLiteral(" ") + kCrLf +
                 QStringLiteral("                                (") + controls + u')' + kCrLf +
                 QStringLiteral("        WIN32_EXIT_CODE    : %1  (0x%2)").arg(s.win32ExitCode).arg(s.win32ExitCode, 0, 16) + kCrLf +
                 QStringLiteral("        SERVICE_EXIT_CODE  : 0  (0x0)") + kCrLf +
                 QStringLiteral("        CHECKPOINT         : 0x0") + kCrLf +
                 QStringLiteral("        WAIT_HINT          : 0x0") + kCrLf;
  if (withPid)
    text += QStringLiteral("        PID                : ") + QString::number(s.processId) + kCrLf +
            QStringLiteral("        FLAGS              : ") + kCrLf;
  return text;
}

// "key= value" pairs (also "key=value") after the service name; false on a dangling key.
bool parseOptions(const QStringList& args, int from, QList<QPair<QString, QString>>* options, QString* bad) {
  for (int i = from; i < args.size(); ++i) {
    const QString& a = args.at(i);
    const int eq = int(a.indexOf(u'='));
    // The first "=" splits, so a value may hold more of them: "binPath=C:\x.exe -a=b" gives the
    // value "C:\x.exe -a=b". An argument with no "=" or with nothing before it is refused.
    if (eq <= 0) {
      *bad = a;
      return false;
    }
    // The key keeps its "=" and is lower case; applyOptions and the state filter of runQuery
    // compare against that form, as in "start=".
    const QString key = a.left(eq + 1).toLower();
    QString value = a.mid(eq + 1);
    if (value.isEmpty()) {
      if (i + 1 >= args.size()) {
        *bad = a;
        return false;
      }
      // With "start= auto" the value is the next argument, and the increment keeps the loop from
      // reading it as a key. It is taken whatever it looks like, and an empty argument gives an
      // empty value.
      value = args.at(++i);
    }
    options->append({key, value});
  }
  return true;
}

// Delayed start is no start type of its own: "delayed-auto" becomes automatic start plus the flag.
// On an unknown word *start keeps its value, while *delayed is already false.
bool startTypeOf(const QString& value, win::DWORD* start, bool* delayed) {
  const QString v = value.toLower();
  *delayed = false;
  if (v == u"boot") *start = win::SERVICE_BOOT_START;
  else if (v == u"system") *start = win::SERVICE_SYSTEM_START;
  else if (v == u"auto") *start = win::SERVICE_AUTO_START;
  else if (v == u"delayed-auto") { *start = win::SERVICE_AUTO_START; *delayed = true; }
  else if (v == u"demand") *start = win::SERVICE_DEMAND_START;
  else if (v == u"disabled") *start = win::SERVICE_DISABLED;
  else return false;
  return true;
}

bool typeOf(const QString& value, win::DWORD* type) {
  const QString v = value.toLower();
  // "own" and "share" replace the base type but keep the interactive flag, and "interact" just
  // adds it, so the two options work in either order: both ways end at 0x110 for "own". The driver
  // types replace the whole value and drop the flag.
  if (v == u"own") *type = win::SERVICE_WIN32_OWN_PROCESS | (*type & win::SERVICE_INTERACTIVE_PROCESS);
  else if (v == u"share") *type = win::SERVICE_WIN32_SHARE_PROCESS | (*type & win::SERVICE_INTERACTIVE_PROCESS);
  else if (v == u"interact") *type |= win::SERVICE_INTERACTIVE_PROCESS;
  else if (v == u"kernel") *type = win::SERVICE_KERNEL_DRIVER;
  else if (v == u"filesys") *type = win::SERVICE_FILE_SYSTEM_DRIVER;
  else if (v == u"rec") *type = 0x8;
  else return false;
  return true;
}

// The numbers are the positions in the name table that runQc prints from, so both must change
// together.
bool errorControlOf(const QString& value, win::DWORD* error) {
  const QString v = value.toLower();
  if (v == u"ignore") *error = 0;
  else if (v == u"normal") *error = 1;
  else if (v == u"severe") *error = 2;
  else if (v == u"critical") *error = 3;
  else return false;
  return true;
}

// Applies the options to Config; Fields names what was set. False with *bad on a bad value.
bool applyOptions(const QList<QPair<QString, QString>>& options, ServiceConfig* config, QStringList* fields, QString* bad) {
  // Pairs apply in the order given, so the last of a repeated key wins. A bad pair stops the loop
  // with the earlier ones already in *config; both callers then return without storing it.
  for (const auto& [key, value] : options) {
    if (key == u"start=") {
      bool delayed = false;
      if (!startTypeOf(value, &config->startType, &delayed)) {
        *bad = value;
        return false;
      }
      config->delayedAutoStart = delayed;
      // Both fields are named for each start option, so that going from "delayed-auto" to "auto"
      // also reports the cleared flag as a change.
      fields->append(QStringLiteral("start"));
      fields->append(QStringLiteral("delayed"));
    } else if (key == u"type=") {
      if (!typeOf(value, &config->type)) {
        *bad = value;
        return false;
      }
      fields->append(QStringLiteral("type"));
    } else if (key == u"error=") {
      if (!errorControlOf(value, &config->errorControl)) {
        *bad = value;
        return false;
      }
      fields->append(QStringLiteral("error"));
    } else if (key == u"binpath=") {
      config->imagePath = value;
      fields->append(QStringLiteral("binPath"));
    } else if (key == u"displayname=") {
      config->displayName = value;
      fields->append(QStringLiteral("displayName"));
    } else if (key == u"depend=") {
      // "a/b" gives two names. A lone "/" gives an empty list, which is the way to clear the
      // dependencies.
      config->dependencies = value.split(u'/', Qt::SkipEmptyParts);
      fields->append(QStringLiteral("depend"));
    } else if (key == u"obj=") {
      config->objectName = value;
      fields->append(QStringLiteral("obj"));
    } else if (key == u"password=" || key == u"group=" || key == u"tag=") {
      // Accepted and not kept: the layer runs no accounts or load groups.
    } else {
      *bad = key;
      return false;
    }
  }
  return true;
}

ScExeResult runQuery(const QStringList& args, bool ex) {
  const QString api = QStringLiteral("EnumQueryServicesStatus:OpenService");
  // An argument with "=" is an option and not a service name, so "query state= all" goes on to the
  // listing.
  if (args.size() >= 2 && !args.at(1).contains(u'=')) {
    ServiceStatus status;
    win::DWORD error = 0;
    if (!ServiceManager::status(args.at(1), &status, &error))
      return failed(api, error);
    ServiceConfig config;
    ServiceManager::config(args.at(1), &config);
    // The heading takes the name from the configuration, not the argument as it was typed.
    return {0, statusBlock(config.name, status, ex)};
  }
  // Without a name: the running programs' services (state= all / inactive widen it).
  QString wanted = QStringLiteral("active");
  QList<QPair<QString, QString>> options;
  QString bad;
  if (parseOptions(args, 1, &options, &bad))
    for (const auto& [key, value] : options)
      if (key == u"state=")
        wanted = value.toLower();
  QString text;
  for (const QString& name : ServiceManager::serviceNames()) {
    ServiceStatus status;
    ServiceConfig config;
    // A service whose status or configuration cannot be read is left out, and the listing goes on
    // with the next.
    if (!ServiceManager::status(name, &status) || !ServiceManager::config(name, &config))
      continue;
    // Drivers are not listed, but a query by name still shows them. The test is on single bits, so
    // a service with the interactive flag passes.
    if (!(status.type & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)))
      continue;
    const bool active = status.state != win::SERVICE_STOPPED;
    // Active means not stopped, so the pending states are listed as active. Any filter word other
    // than these two, "all" included, hides nothing.
    if ((wanted == u"active" && !active) || (wanted == u"inactive" && active))
      continue;
    text += statusBlock(config.name, status, ex);
  }
  return {0, text};
}

QString startTypeText(const ServiceConfig& c) {
  // Indexed by the start type itself, so the order must follow the Windows values from 0 for boot
  // to 4 for disabled. The range test below guards the lookup, and a larger value prints UNKNOWN.
  static const char* names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
  QString text = QString::number(c.startType) + QStringLiteral("   ") +
                 (c.startType <= 4 ? QLatin1String(names[c.startType]) : QLatin1String("UNKNOWN"));
  // The flag is shown just for automatic start: type 2 with it reads "2   AUTO_START  (DELAYED)".
  // With another start type it is ignored.
  if (c.startType == win::SERVICE_AUTO_START && c.delayedAutoStart)
    text += QStringLiteral("  (DELAYED)");
  return text;
}

ScExeResult runQc(const QStringList& args) {
  if (args.size() < 2)
    return usage(QString());
  ServiceConfig c;
  win::DWORD error = 0;
  if (!ServiceManager::config(args.at(1), &c, &error))
    return failed(QStringLiteral("OpenService"), error);
  static const char* errorNames[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
  // Each further dependency goes on a line of its own, and the join text carries the spaces that
  // put its colon under the first one. The load order group and the tag are constant.
  const QString text =
      QStringLiteral("[SC] QueryServiceConfig SUCCESS") + kCrLf + kCrLf + QStringLiteral("SERVICE_NAME: ") + c.name + kCrLf +
      QStringLiteral("        TYPE               : ") + typeText(c.type) + QStringLiteral(" ") + kCrLf +
      QStringLiteral("        START_TYPE         : ") + startTypeText(c) + kCrLf +
      QStringLiteral("        ERROR_CONTROL      : ") + QString::number(c.errorControl) + QStringLiteral("   ") +
      (c.errorControl <= 3 ? QLatin1String(errorNames[c.errorControl]) : QLatin1String("UNKNOWN")) + kCrLf +
      QStringLiteral("        BINARY_PATH_NAME   : ") + c.imagePath + kCrLf +
      QStringLiteral("        LOAD_ORDER_GROUP   : ") + kCrLf +
      QStringLiteral("        TAG                : 0") + kCrLf +
      QStringLiteral("        DISPLAY_NAME       : ") + c.displayName + kCrLf +
      QStringLiteral("        DEPENDENCIES       : ") + c.dependencies.join(QStringLiteral("\r\n                           : ")) + kCrLf +
      QStringLiteral("        SERVICE_START_NAME : ") + c.objectName + kCrLf;
  return {0, text};
}

ScExeResult runStartStop(const QStringList& args, bool start) {
  if (args.size() < 2)
    return usage(QString());
  const QString& name = args.at(1);
  // Tested first so that an unknown name is reported under OpenService, and not as a failed start
  // or stop.
  if (!ServiceManager::exists(name))
    return failed(QStringLiteral("OpenService"), win::ERROR_SERVICE_DOES_NOT_EXIST);
  const win::DWORD error = start ? ServiceManager::start(name) : ServiceManager::stop(name);
  if (error)
    return failed(start ? QStringLiteral("StartService") : QStringLiteral("ControlService"), error);
  // Read after the action, so the block shows the state the service has now. A start also prints
  // the PID and FLAGS lines; a stop does not.
  ServiceStatus status;
  ServiceManager::status(name, &status);
  ServiceConfig config;
  ServiceManager::config(name, &config);
  return {0, statusBlock(config.name, status, start)};
}

ScExeResult runConfig(const QStringList& args) {
  // The command, the name and at least one option: a bare "config name" gets the usage text.
  if (args.size() < 3)
    return usage(QString());
  ServiceConfig c;
  win::DWORD error = 0;
  // The present settings are the base that the options are laid over, so the interactive flag of
  // the stored type survives a "type= own".
  if (!ServiceManager::config(args.at(1), &c, &error))
    return failed(QStringLiteral("OpenService"), error);
  QList<QPair<QString, QString>> options;
  QStringList fields;
  QString bad;
  // The order matters: the pairs are applied only if the whole list could be split. Which argument
  // was bad is not printed; the caller sees ERROR_INVALID_PARAMETER.
  if (!parseOptions(args, 2, &options, &bad) || !applyOptions(options, &c, &fields, &bad))
    return failed(QStringLiteral("ChangeServiceConfig"), win::ERROR_INVALID_PARAMETER);
  if (const win::DWORD e = ServiceManager::changeConfig(c.name, c, fields))
    return failed(QStringLiteral("ChangeServiceConfig"), e);
  return succeeded(QStringLiteral("ChangeServiceConfig"));
}

ScExeResult runDescription(const QStringList& args) {
  if (args.size() < 2)
    return usage(QString());
  ServiceConfig c;
  win::DWORD error = 0;
  if (!ServiceManager::config(args.at(1), &c, &error))
    return failed(QStringLiteral("OpenService"), error);
  // The text may come as several arguments: "My" and "service" become "My service". With none
  // after the name the description is set to empty.
  c.description = args.mid(2).join(u' ');
  // The field list names the description alone, although the whole configuration is passed along.
  if (const win::DWORD e = ServiceManager::changeConfig(c.name, c, {QStringLiteral("description")}))
    return failed(QStringLiteral("ChangeServiceConfig2"), e);
  return succeeded(QStringLiteral("ChangeServiceConfig2"));
}

ScExeResult runCreate(const QStringList& args) {
  if (args.size() < 3)
    return usage(QString());
  // Starts from the defaults of ServiceConfig, as there is no service to read from; options that
  // are not given keep those defaults.
  ServiceConfig c;
  c.name = args.at(1);
  QList<QPair<QString, QString>> options;
  QStringList fields;
  QString bad;
  // binPath is the one option that must be present. It is looked up among the fields that were
  // set, so the test is for the option and not for its value.
  if (!parseOptions(args, 2, &options, &bad) || !applyOptions(options, &c, &fields, &bad) ||
      !fields.contains(QStringLiteral("binPath")))
    return failed(QStringLiteral("CreateService"), win::ERROR_INVALID_PARAMETER);
  if (const win::DWORD e = ServiceManager::create(c))
    return failed(QStringLiteral("CreateService"), e);
  return succeeded(QStringLiteral("CreateService"));
}

ScExeResult runDelete(const QStringList& args) {
  if (args.size() < 2)
    return usage(QString());
  // As with start and stop, an unknown name is reported under OpenService; DeleteService is named
  // just when the removal itself fails.
  if (!ServiceManager::exists(args.at(1)))
    return failed(QStringLiteral("OpenService"), win::ERROR_SERVICE_DOES_NOT_EXIST);
  if (const win::DWORD e = ServiceManager::remove(args.at(1)))
    return failed(QStringLiteral("DeleteService"), e);
  return succeeded(QStringLiteral("DeleteService"));
}

} // namespace

ScExeResult ScExe_Run(const QStringList& arguments) {
  QStringList args = arguments;
  // A server name first: only this machine answers.
  if (!args.isEmpty() && args.first().startsWith(QStringLiteral("\\\\"))) {
    const QString server = args.takeFirst();
    Q_UNUSED(server);
    return failed(QStringLiteral("OpenSCManager"), 1722);  // RPC_S_SERVER_UNAVAILABLE
  }
  if (args.isEmpty())
    return usage(QString());
  // Only the command word is matched in lower case; the arguments go to the runners as they were
  // typed.
  const QString command = args.first().toLower();
  if (command == u"query")
    return runQuery(args, false);
  if (command == u"queryex")
    return runQuery(args, true);
  if (command == u"qc")
    return runQc(args);
  if (command == u"start")
    return runStartStop(args, true);
  if (command == u"stop")
    return runStartStop(args, false);
  if (command == u"config")
    return runConfig(args);
  if (command == u"description")
    return runDescription(args);
  if (command == u"create")
    return runCreate(args);
  if (command == u"delete")
    return runDelete(args);
  return usage(QStringLiteral("Unrecognized command"));
}

} // namespace platform::tools
