/*
 * Turns a Windows command line into a running program. The line is first resolved to a path, its
 * argument text and, where the layer has one, a tool function; a file whose real place is outside
 * the prefix must then pass the host program question. After that the tool runs in-process on the
 * calling thread, or Wine is started on the file. Around a Wine run the registry is flushed before
 * and loaded again after a waited-for end, because Wine works on the same hive files. Tool
 * replacements, the Wine path and the plugged-in question are shared between threads under one
 * mutex.
 */
#include "platform/ProcessRunner.h"

#include "platform/CommandLine.h"
#include "platform/HostFiles.h"
#include "platform/HostProcess.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/tools/BcdeditExe.h"
#include "platform/tools/CmdExe.h"
#include "platform/tools/ExplorerExe.h"
#include "platform/tools/FontTools.h"
#include "platform/tools/PowercfgExe.h"
#include "platform/tools/FsutilExe.h"
#include "platform/tools/RegExe.h"
#include "platform/tools/Schtasks.h"
#include "platform/tools/ScExe.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

namespace platform {

namespace {

constexpr win::DWORD ERROR_DIRECTORY = 267;

// Lets the tools' different result types share one ToolFunction shape: the type only needs a
// console and an exitCode member.
template <class Result>
int answer(ToolInvocation& run, const Result& result) {
  run.console += result.console;
  return result.exitCode;
}

struct BuiltinTool {
  const char16_t* name;  // file name without ".exe", lower case
  ToolFunction tool;
};

// The Windows programs the layer answers itself: one line each.
const QList<BuiltinTool>& builtinTools() {
  static const QList<BuiltinTool> tools = {
      {u"cmd", [](ToolInvocation& t) { return answer(t, tools::CmdExe_Run(t.argumentText, t.workingFolder)); }},
      {u"reg", [](ToolInvocation& t) { return answer(t, tools::RegExe_Run(t.arguments, t.workingFolder, t.started32Bit)); }},
      {u"schtasks", [](ToolInvocation& t) { return answer(t, tools::Schtasks_Run(t.arguments)); }},
      {u"sc", [](ToolInvocation& t) { return answer(t, tools::ScExe_Run(t.arguments)); }},
      {u"powercfg", [](ToolInvocation& t) { return answer(t, tools::Powercfg_Run(t.arguments)); }},
      {u"bcdedit", [](ToolInvocation& t) { return answer(t, tools::Bcdedit_Run(t.arguments)); }},
      {u"fsutil", [](ToolInvocation& t) { return answer(t, tools::Fsutil_Run(t.arguments)); }},
      {u"explorer", [](ToolInvocation& t) { return answer(t, tools::ExplorerExe_Run(t.arguments)); }},
      {u"fontview", [](ToolInvocation& t) { return answer(t, tools::FontView_Run(t.arguments)); }},
      {u"rundll32", [](ToolInvocation& t) { return answer(t, tools::Rundll32_Run(t.argumentText)); }},
      // The desktop reads its folders on every look: nothing is cached to refresh.
      {u"ie4uinit", [](ToolInvocation&) { return 0; }},
  };
  return tools;
}

// Guards the four variables that follow. It is held just long enough to read or change them, not
// while a tool or a question runs, so those may call back into ProcessRunner.
QMutex g_mutex;
QHash<QString, ToolFunction> g_overrides;  // key: lower-case name without ".exe"
// Names taken away by setTool. They are kept apart from the overrides because a built-in tool
// cannot be erased from its static table, only hidden.
QHash<QString, bool> g_removed;
QString g_wineProgram;
HostProgramQuestion g_hostProgramQuestion;
// The question of the start a tool of the layer serves on this thread, for what it starts.
thread_local const HostProgramQuestion* t_toolQuestion = nullptr;

// Publishes the question for the time one tool runs and puts the earlier one back afterwards, so
// nested starts (a batch file that runs another tool) unwind in order. Only the pointer is kept:
// the question must outlive this object.
class ToolQuestion {
public:
  explicit ToolQuestion(const HostProgramQuestion* question) : m_previous(t_toolQuestion) {
    t_toolQuestion = question;
  }
  ~ToolQuestion() { t_toolQuestion = m_previous; }
  ToolQuestion(const ToolQuestion&) = delete;
  ToolQuestion& operator=(const ToolQuestion&) = delete;

private:
  const HostProgramQuestion* m_previous;
};

// Gives "reg" for "C:\Windows\System32\REG.EXE", "Reg.exe" and "reg" alike. Only backslashes
// separate folders here, so forward slashes must have been replaced before.
QString toolKey(const QString& fileName) {
  QString name = fileName.mid(fileName.lastIndexOf(u'\\') + 1).toLower();
  if (name.endsWith(u".exe"))
    name.chop(4);
  return name;
}

QString parentFolder(const QString& windowsPath) {
  const qsizetype slash = windowsPath.lastIndexOf(u'\\');
  return slash < 0 ? QString() : windowsPath.left(slash);
}

// Without a current machine the answer is false, so no redirection is applied.
bool win64Machine() {
  const Machine* machine = Machine::current();
  return machine && machine->isWin64();
}

// A drive root such as "C:\" already ends in a backslash and must not get a second one.
QString join(const QString& folder, const QString& name) {
  return folder.endsWith(u'\\') ? QString(folder + name) : QString(folder + u'\\' + name);
}

QString appFolder() { return Machine::appFolderWindowsPath(); }

// The machine's PATH, from the system's environment and then the user's.
QStringList machinePath() {
  QStringList folders;
  for (const QString& part : OsInfo::expandEnvironmentStrings(QStringLiteral("%Path%")).split(u';')) {
    const QString folder = part.trimmed();
    // A percent sign left after expansion means a variable without a value; such a part names no
    // usable folder.
    if (!folder.isEmpty() && !folder.contains(u'%'))
      folders.append(folder);
  }
  return folders;
}

// Where a tool that lives in FolderPath would run from: System32, SysWOW64 or the Windows folder.
bool isSystemFolder(const QString& folder, bool* is32Bit) {
  // Redirection comes first, so that System32 named by a redirected 32-bit caller is judged as the
  // SysWOW64 folder it really reaches.
  const QString effective = WinPath::applyFsRedirection(folder, win64Machine());
  const QString upper = effective.toUpper();
  *is32Bit = win64Machine() && upper == u"C:\\WINDOWS\\SYSWOW64";
  return upper == u"C:\\WINDOWS" || upper == u"C:\\WINDOWS\\SYSTEM32" ||
         upper == u"C:\\WINDOWS\\SYSWOW64";
}

// A batch file runs in the layer's cmd.exe, line by line.
void useBatchRunner(ResolvedProgram* out) {
  const QString lower = out->windowsPath.toLower();
  if (!lower.endsWith(QLatin1String(".bat")) && !lower.endsWith(QLatin1String(".cmd")))
    return;
  const QString file = out->windowsPath;
  // The path is captured by value because the function is copied around and may outlive the
  // ResolvedProgram. The file flag stays set beside the tool, which keeps a batch file subject to
  // the host program check in run.
  out->tool = [file](ToolInvocation& t) { return answer(t, tools::CmdExe_RunBatch(file, t.workingFolder)); };
}

// Resolves one candidate name, without arguments, to a tool or an existing file. On failure
// nothing has been written to out, so resolve can try the next candidate with the same object.
bool resolveName(QString name, const QString& workingFolder, ResolvedProgram* out) {
  name.replace(u'/', u'\\');
  if (name.isEmpty())
    return false;
  const QString last = name.mid(name.lastIndexOf(u'\\') + 1);
  // A name ending in a backslash is a folder, not a program.
  if (last.isEmpty())
    return false;
  // Only the last part counts: "C:\App.1\setup" becomes "C:\App.1\setup.exe", while "setup.bat"
  // stays as it is.
  if (!last.contains(u'.'))
    name += QStringLiteral(".exe");
  const ToolFunction tool = ProcessRunner::findTool(name);
  const bool hasPath = name.contains(u'\\') || name.contains(u':');

  if (!hasPath) {
    // For a bare name the tool wins before any folder is searched, and no file of that name has to
    // exist.
    if (tool) {
      // A bare tool name runs the System32 copy, which a WOW64 process gets from SysWOW64.
      out->windowsPath = join(OsInfo::systemFolder(), name);
      out->tool = tool;
      out->started32Bit = win64Machine() && WinPath::fsRedirectionEnabled();
      return true;
    }
    // The order decides which of several equally named files starts: the program folder first,
    // PATH last.
    QStringList folders{appFolder(), OsInfo::systemFolder(), OsInfo::windowsFolder()};
    folders += machinePath();
    for (const QString& folder : folders) {
      const QString candidate = WinPath::normalize(join(folder, name));
      if (win::FileExists(candidate)) {
        out->windowsPath = candidate;
        out->file = true;
        useBatchRunner(out);
        return true;
      }
    }
    return false;
  }

  QString full = name;
  if (!WinPath::isAbsolute(full)) {
    // "D:setup.exe" becomes "D:\setup.exe"; the working folder plays no part in this case.
    if (full.size() >= 2 && full.at(1) == u':')  // drive-relative: from the drive's root
      full = full.left(2) + u'\\' + full.mid(2);
    else
      full = join(workingFolder.isEmpty() ? appFolder() : workingFolder, full);
  }
  full = WinPath::normalize(full);
  bool is32Bit = false;
  // A tool stands in only for the system's copy. With a path such as "C:\App\reg.exe" the
  // program's own file is looked for instead.
  if (tool && isSystemFolder(parentFolder(full), &is32Bit)) {
    out->windowsPath = full;
    out->tool = tool;
    out->started32Bit = is32Bit;
    return true;
  }
  if (win::FileExists(full)) {
    out->windowsPath = full;
    out->file = true;
    useBatchRunner(out);
    return true;
  }
  return false;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The calling thread's WOW64 redirection off while the object lives.
class NativeFolders {
public:
  // The old setting is remembered rather than assumed to be on, so a nested object does not switch
  // redirection back on too early.
  NativeFolders() : m_previous(WinPath::setFsRedirection(false)) {}
  ~NativeFolders() { WinPath::setFsRedirection(m_previous); }
  NativeFolders(const NativeFolders&) = delete;
  NativeFolders& operator=(const NativeFolders&) = delete;

private:
  bool m_previous;
};

QString skipBlanks(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && isBlank(text.at(i)))
    ++i;
  return text.mid(i);
}

// Reads the machine's hives again after Wine has written them.
void reloadRegistry(Machine* machine) {
  RegistryStore& store = machine->registry();
  for (int id = 0; id < RegistryStore::HiveCount; ++id) {
    const auto hive = RegistryStore::HiveId(id);
    const QString file = store.hiveFilePath(hive);
    if (file.isEmpty())
      continue;
    // A hive that fails to load is reported, and the loop goes on with the others.
    QString error;
    if (!store.loadHive(hive, file, store.isHiveReadOnly(hive), &error))
      qWarning().noquote() << "*** registry not reloaded after Wine:" << error;
  }
}

RunResult runThroughWine(const ResolvedProgram& program, const QString& workingFolder,
                         const RunOptions& options) {
  RunResult result;
  Machine* machine = Machine::current();
  const QString wine = ProcessRunner::wineProgram();
  const QString hostProgram = WinPath::toHost(program.windowsPath);
  struct stat st;
  // The file is checked on the host first, so a missing program gives the Windows error instead of
  // a Wine process that starts and then fails. No current machine and no Wine give the same error.
  if (!machine || wine.isEmpty() || !MachineFiles::statHost(hostProgram, &st) || !S_ISREG(st.st_mode)) {
    result.error = win::ERROR_FILE_NOT_FOUND;
    return result;
  }
  const QString hostFolder = WinPath::toHost(workingFolder.isEmpty() ? appFolder() : workingFolder);
  const bool folderThere = MachineFiles::statHost(hostFolder, &st) && S_ISDIR(st.st_mode);
  // A folder the caller named must exist. If the default program folder is missing, the start goes
  // on and the process simply gets no working folder set.
  if (!workingFolder.isEmpty() && !folderThere) {
    result.error = ERROR_DIRECTORY;
    return result;
  }

  // Wine's server loads the hive files: it must see what the program changed.
  QString error;
  // A read-only machine is not written. A failed save is only logged, and the program still
  // starts.
  if (!machine->isReadOnly() && !machine->flush(&error))
    qWarning().noquote() << "*** registry not saved before starting a program:" << error;

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WINEPREFIX"), machine->prefix());
  // A WINEDEBUG already set by the user is kept; otherwise Wine's debug messages are turned off,
  // so they do not mix with the program's console text.
  if (!environment.contains(QStringLiteral("WINEDEBUG")))
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));

  HostProcess process;
  // The arguments go over as a list, so blanks or shell characters inside one of them are not
  // interpreted again.
  process.setProgram(wine, QStringList{hostProgram} + CommandLine::splitArguments(program.argumentText));
  process.setEnvironment(environment);
  if (folderThere)
    process.setWorkingFolder(hostFolder);

  // A start without waiting ends here: its console text is not collected and the registry is not
  // loaded again.
  if (!options.wait) {
    if (!process.startDetached()) {
      result.error = win::ERROR_FILE_NOT_FOUND;
      return result;
    }
    result.started = true;
    result.exitCode = int(win::STILL_ACTIVE);
    return result;
  }

  if (!process.start()) {
    result.error = win::ERROR_FILE_NOT_FOUND;
    return result;
  }
  result.started = true;
  process.waitForEnd(-1, options.whileWaiting, options.pollMs);
  result.console = QString::fromLocal8Bit(process.readAll());
  result.exitCode = process.exitCode();

  // The server writes the hives when it ends, a little after the last program; a program that
  // handed its work to another one (an uninstaller's wizard) keeps it running until that ends.
  // A caller that keeps its window answering waits for that; any other stops waiting after a
  // minute.
  const QString server = HostFiles::folderOf(wine) + QStringLiteral("/wineserver");
  // The wineserver beside the chosen wine is preferred, since client and server of different Wine
  // builds may not work together; PATH is the fallback.
  const QString serverProgram =
      HostFiles::isExecutable(server) ? server : QStandardPaths::findExecutable(QStringLiteral("wineserver"));
  if (!serverProgram.isEmpty()) {
    HostProcess waiter;
    waiter.setProgram(serverProgram, {QStringLiteral("-w")});
    // WINEPREFIX in this environment selects which server is waited for, so it must be the same
    // one the program ran with.
    waiter.setEnvironment(environment);
    if (waiter.start())
      waiter.waitForEnd(options.whileWaiting ? -1 : 60000, options.whileWaiting, options.pollMs);
  }
  // This also happens when no wineserver was found or the wait ran out, so the hives are then read
  // as they stand at that moment.
  reloadRegistry(machine);
  return result;
}

} // namespace

// Looks in the overrides, then in the removed names, then in the built-in table. The function is
// returned as a copy, so a later setTool does not disturb a tool that is already running.
ToolFunction ProcessRunner::findTool(const QString& fileName) {
  const QString key = toolKey(fileName);
  {
    QMutexLocker lock(&g_mutex);
    if (const auto it = g_overrides.constFind(key); it != g_overrides.constEnd())
      return it.value();
    if (g_removed.value(key))
      return {};
  }
  for (const BuiltinTool& tool : builtinTools()) {
    if (key == QStringView(tool.name))
      return tool.tool;
  }
  return {};
}

void ProcessRunner::setTool(const QString& fileName, ToolFunction tool) {
  const QString key = toolKey(fileName);
  QMutexLocker lock(&g_mutex);
  // A name is in at most one of the two tables: each branch clears the other table's entry.
  if (tool) {
    g_overrides.insert(key, std::move(tool));
    g_removed.remove(key);
  } else {
    g_overrides.remove(key);
    g_removed.insert(key, true);
  }
}

void ProcessRunner::resetTool(const QString& fileName) {
  const QString key = toolKey(fileName);
  QMutexLocker lock(&g_mutex);
  g_overrides.remove(key);
  g_removed.remove(key);
}

void ProcessRunner::setWineProgram(const QString& hostProgram) {
  QMutexLocker lock(&g_mutex);
  g_wineProgram = hostProgram;
}

QString ProcessRunner::wineProgram() {
  QString program;
  {
    QMutexLocker lock(&g_mutex);
    program = g_wineProgram;
  }
  // The search on PATH happens only when nothing was set. A set path that is not executable gives
  // an empty string, which makes starts through Wine fail instead of falling back to an installed
  // one.
  if (program.isEmpty())
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
  return HostFiles::isExecutable(program) ? program : QString();
}

// An empty result also covers having no current machine and a path that maps to no host file.
QString ProcessRunner::hostProgramOutside(const QString& windowsProgram) {
  const Machine* machine = Machine::current();
  const QString host = WinPath::toHost(windowsProgram);
  if (!machine || host.isEmpty())
    return {};
  // Both sides are resolved to real paths, so links and drive letters cannot make an outside file
  // look as if it were inside.
  const QString real = MachineBounds::realHostPath(host);
  const QString prefix = MachineBounds::realHostPath(machine->prefix());
  // The added slash keeps "/home/u/.wine2/a.exe" from counting as inside "/home/u/.wine". With "/"
  // as the prefix every path is inside.
  if (prefix == u"/" || real.startsWith(prefix + u'/'))
    return {};
  return real;
}

void ProcessRunner::setHostProgramQuestion(HostProgramQuestion question) {
  QMutexLocker lock(&g_mutex);
  g_hostProgramQuestion = std::move(question);
}

HostProgramQuestion ProcessRunner::hostProgramQuestion() {
  QMutexLocker lock(&g_mutex);
  return g_hostProgramQuestion;
}

bool ProcessRunner::resolve(const QString& commandLine, const QString& workingFolder,
                            ResolvedProgram* program, win::DWORD* error) {
  *program = {};
  const QString line = skipBlanks(commandLine);
  if (line.isEmpty()) {
    *error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  const CommandLine::ProgramToken token = CommandLine::programToken(line);
  // Quotes fix where the name ends, so a quoted name gets one try and no longer prefixes.
  if (token.quoted) {
    if (!resolveName(token.program, workingFolder, program)) {
      *error = win::ERROR_FILE_NOT_FOUND;
      return false;
    }
    program->argumentText = token.rest;
    return true;
  }
  // An unquoted name with blanks: try each longer prefix in turn, as CreateProcess does.
  for (qsizetype i = 0; i <= line.size(); ++i) {
    // Cuts only at the first blank of each run of blanks and at the end of the line. For "C:\My
    // App\run.exe /s" the tries are "C:\My", then "C:\My App\run.exe"; if the second exists, "/s"
    // is left as the argument text.
    if (i < line.size() && !(isBlank(line.at(i)) && i > 0 && !isBlank(line.at(i - 1))))
      continue;
    if (resolveName(line.left(i), workingFolder, program)) {
      program->argumentText = skipBlanks(line.mid(i));
      return true;
    }
  }
  *error = win::ERROR_FILE_NOT_FOUND;
  return false;
}

RunResult ProcessRunner::run(const QString& commandLine, const QString& workingFolder,
                             const RunOptions& options) {
  RunResult result;
  ResolvedProgram program;
  if (!resolve(commandLine, workingFolder, &program, &result.error))
    return result;

  // The caller's own question goes first. Without one, a start made from inside a tool uses the
  // question of the start that tool serves.
  const HostProgramQuestion* question = options.askHostProgram ? &options.askHostProgram : t_toolQuestion;
  // Batch files come through here too, before their tool runs; a built-in tool has no file on a
  // drive to check.
  if (program.file) {
    const QString host = hostProgramOutside(program.windowsPath);
    if (!host.isEmpty() && !(question && *question && (*question)(program.windowsPath, host))) {
      qInfo().noquote() << "Not started, a program of the host outside the machine:" << host;
      // Cancelled means that someone was asked and said no; access denied means there was nobody
      // to ask.
      result.error = question && *question ? win::DWORD(win::ERROR_CANCELLED) : win::DWORD(win::ERROR_ACCESS_DENIED);
      return result;
    }
  }

  if (program.tool) {
    // Must be in place before the tool is called, as programs the tool starts through run read it
    // from the thread.
    const ToolQuestion serving(question);
    ToolInvocation invocation;
    invocation.program = program.windowsPath;
    invocation.arguments = CommandLine::splitArguments(program.argumentText);
    invocation.argumentText = program.argumentText;
    invocation.workingFolder = workingFolder.isEmpty() ? appFolder() : workingFolder;
    invocation.started32Bit = program.started32Bit;
    // A tool stands for the system's own program and its services, which see the native
    // folders: the caller's WOW64 redirection does not apply to what it touches.
    const NativeFolders native;
    // Tools run to the end at once, so a no-wait start also has its exit code already.
    result.exitCode = program.tool(invocation);
    result.started = true;
    result.console = invocation.console;
    return result;
  }
  // The wait options matter only on this path; the tool path above does not use them.
  return runThroughWine(program, workingFolder, options);
}

} // namespace platform
