/*
 * Runs layer processes on detached worker threads and offers them to callers through Windows-style
 * handles, process ids and an attachable console. CreateProcessInNewConsole checks the program,
 * enters a shared Process in the handle and pid tables and starts the worker, which goes through
 * runBatch or runCommand and writes to the Process's screen. The tables and the attachment are
 * guarded by g_lock, the exit state by the Process's own mutex and the screen by screenLock;
 * g_lock is released before either of the others is taken. A reader calls AttachConsole before the
 * screen functions, and FreeConsole before attaching again.
 */
#include "platform/ConsoleHost.h"

#include "platform/CommandLine.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/ProcessRunner.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"
#include "platform/tools/DefragExe.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::ConsoleHost {
namespace {

// Windows' status for a program ended by CTRL+C; batch runs and timeout return it when asked to
// stop.
constexpr win::DWORD kExitCtrlC = 0xC000013Au;

// Shared by the worker, the two tables and the attachment, so it lives until the last of them lets
// go. The flags are atomic because the worker polls them without a lock; m guards done and
// exitCode, and cv signals that done has changed.
struct Process {
  win::DWORD pid = 0;
  std::atomic<bool> ctrlC{false};
  std::atomic<bool> killed{false};
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  win::DWORD exitCode = win::STILL_ACTIVE;
  QMutex screenLock;
  std::unique_ptr<ScreenBuffer> screen;
};

QMutex g_lock;
// Each process is entered twice, under hProcess and hThread, so either handle can be waited on and
// each has to be closed.
QHash<std::intptr_t, std::shared_ptr<Process>> g_handles;
QHash<win::DWORD, std::shared_ptr<Process>> g_processes;
QHash<QString, ConsoleTool> g_tools;
std::shared_ptr<Process> g_attached;
// Grows by 8 per process, for two handles 4 apart. It starts 0xFFFFF0 below kStdOutput, room for
// 2,097,150 processes before the values would meet.
std::intptr_t g_nextHandle = 0x7C000000;
win::DWORD g_nextPid = 0;
std::atomic<int> g_running{0};
constexpr std::intptr_t kStdOutput = 0x7CFFFFF0;

win::DWORD firstPid() {
  // Above every id the host can hand out.
  qint64 max = 4194304;
  const QByteArray text = HostFiles::readSmall(QStringLiteral("/proc/sys/kernel/pid_max"), 64);
  if (!text.isEmpty())
    max = qMax<qint64>(text.trimmed().toLongLong(), 32768);
  // Rounds past the limit to a multiple of 4: 4194304 gives 4194308 and 32768 gives 32772.
  return win::DWORD((max + 4) & ~qint64(3));
}

class ProcessIo : public ConsoleIo {
public:
  explicit ProcessIo(Process* p) : m_p(p) {}
  void write(const QString& text) override {
    // Held for the whole text, so a reader sees none or all of one write.
    QMutexLocker lock(&m_p->screenLock);
    m_p->screen->write(text);
  }
  bool stopRequested() const override { return m_p->ctrlC || m_p->killed; }
  bool ctrlCReceived() const override { return m_p->ctrlC; }

private:
  Process* m_p;
};

// timeout N [/nobreak]: counts down on one row; CTRL+C ends it.
int timeoutTool(const QStringList& args, ConsoleIo& io) {
  int seconds = 0;
  for (const QString& a : args)
    if (!a.startsWith(u'/'))
      seconds = a.toInt();
  for (int left = seconds; left > 0; --left) {
    // Padded to two characters so that " 9" covers both digits of "10" when the row is written
    // over.
    io.write(QStringLiteral("\rWaiting for %1 seconds, press CTRL+C to quit ...").arg(left, 2));
    // Twenty waits of 50 ms make one second, and a stop is noticed between any two of them.
    for (int t = 0; t < 20; ++t) {
      if (io.stopRequested())
        return int(kExitCtrlC);
      QThread::msleep(50);
    }
  }
  io.write(QStringLiteral("\rWaiting for  0 seconds, press CTRL+C to quit ...\r\n"));
  return 0;
}

// Names are compared in lower case with .exe added, so a replacement has to be registered with its
// extension. Replacements win over the built-in tools; an empty result sends the command to
// ProcessRunner.
ConsoleTool toolFor(const QString& fileName) {
  QString name = fileName.toLower();
  if (!name.endsWith(u".exe"))
    name += u".exe";
  {
    QMutexLocker lock(&g_lock);
    if (g_tools.contains(name))
      return g_tools.value(name);
  }
  if (name == u"defrag.exe")
    return [](const QStringList& args, ConsoleIo& io) { return tools::DefragExe_Run(args, io); };
  if (name == u"timeout.exe")
    return timeoutTool;
  return {};
}

QString fileNameOf(const QString& program) {
  QString p = program;
  p.replace(u'/', u'\\');
  // Without a separator lastIndexOf gives -1, and mid(0) keeps the whole name.
  return p.mid(p.lastIndexOf(u'\\') + 1);
}

int runCommand(const QString& line, const QString& workingFolder, ConsoleIo& io) {
  const CommandLine::ProgramToken token = CommandLine::programToken(line);
  if (ConsoleTool tool = toolFor(fileNameOf(token.program)))
    return tool(CommandLine::splitArguments(token.rest), io);
  const RunResult r = ProcessRunner::run(line, workingFolder);
  if (!r.started) {
    io.write(QStringLiteral("'%1' is not recognized as an internal or external command,\r\n"
                            "operable program or batch file.\r\n").arg(token.program));
    return 9009;
  }
  io.write(r.console);
  return r.exitCode;
}

int runBatch(const QByteArray& text, const QString& workingFolder, ConsoleIo& io) {
  // Batch files are ANSI text.
  const QStringList lines = QString::fromLatin1(text).split(QRegularExpression(QStringLiteral("\r?\n")));
  static const QRegularExpression errorLevel(QStringLiteral("%ERRORLEVEL%"),
                                             QRegularExpression::CaseInsensitiveOption);
  // Exit code of the last command run. Echo and pause leave it alone, and it is the result when
  // the text ends without exit.
  int level = 0;
  for (QString line : lines) {
    if (io.stopRequested())
      return int(kExitCtrlC);
    line = line.trimmed();
    if (line.startsWith(u'@'))
      line = line.mid(1).trimmed();
    const QString lower = line.toLower();
    if (line.isEmpty() || lower.startsWith(u"::") || lower == u"rem" || lower.startsWith(u"rem "))
      continue;
    // Done after lower was taken, which only serves to choose the command: with level 2, "echo
    // %errorlevel%" is still an echo and prints 2.
    line.replace(errorLevel, QString::number(level));
    const QString word = lower.section(u' ', 0, 0);
    if (lower == u"echo off" || lower == u"echo on") {
      continue;  // commands are never echoed here
    } else if (word == u"echo" || word == u"echo.") {
      // Skips the five characters of "echo " or "echo.", so a bare "echo." writes an empty row.
      io.write(line.mid(5) + QStringLiteral("\r\n"));
    } else if (word == u"pause") {
      io.write(QStringLiteral("Press any key to continue . . . \r\n"));
    } else if (word == u"exit") {
      // The last word is the code: "exit /b 3" returns 3.
      return line.section(u' ', -1).toInt();
    } else {
      level = runCommand(line, workingFolder, io);
    }
  }
  return level;
}

std::shared_ptr<Process> processOf(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  return g_handles.value(handle);
}

void finish(const std::shared_ptr<Process>& p, win::DWORD code) {
  {
    std::lock_guard<std::mutex> lock(p->m);
    // The first code stays, so a worker that ends after TerminateProcess does not replace the code
    // set there.
    if (!p->done) {
      p->done = true;
      p->exitCode = code;
    }
  }
  p->cv.notify_all();
}

} // namespace

ScreenBuffer::ScreenBuffer(int columns, int rows)
    : m_columns(qMax(columns, 1)), m_rows(qMax(rows, 1)),
      m_cells(m_columns * m_rows, QLatin1Char(' ')) {}

void ScreenBuffer::newLine() {
  m_x = 0;
  // Scrolling drops the first row of the string and appends a blank one, so m_cells keeps exactly
  // columns x rows characters.
  if (++m_y >= m_rows) {
    m_cells.remove(0, m_columns);
    m_cells.append(QString(m_columns, QLatin1Char(' ')));
    m_y = m_rows - 1;
  }
}

void ScreenBuffer::write(const QString& text) {
  for (const QChar c : text) {
    if (c == u'\r') {
      m_x = 0;
    } else if (c == u'\n') {
      newLine();
    } else if (c == u'\t') {
      // Writes at least one space, then goes on to a multiple of 8: from column 3 it writes five.
      do
        write(QStringLiteral(" "));
      while (m_x % 8 != 0);
    } else {
      // The wrap waits for the next character, so a full row followed by "\n" moves down one row,
      // not two.
      if (m_x >= m_columns)
        newLine();
      m_cells[m_y * m_columns + m_x] = c;
      ++m_x;
    }
  }
}

QString ScreenBuffer::read(int x, int y, int length) const {
  // The cells are one string, so a read runs on into the next rows: with 80 columns, (0, 2) starts
  // at cell 160.
  const int start = y * m_columns + x;
  if (start < 0 || start >= m_cells.size() || length <= 0)
    return {};
  return m_cells.mid(start, length);
}

void setConsoleTool(const QString& fileName, ConsoleTool tool) {
  QMutexLocker lock(&g_lock);
  if (tool)
    g_tools.insert(fileName.toLower(), std::move(tool));
  else
    g_tools.remove(fileName.toLower());
}

// The program is looked up before anything is registered, so a missing one is reported here and
// not through an exit code. On failure info is left untouched.
bool CreateProcessInNewConsole(const QString& commandLine, const QString& workingFolder,
                               ProcessInformation* info, win::DWORD* error) {
  const CommandLine::ProgramToken token = CommandLine::programToken(commandLine);
  const QString lowerProgram = token.program.toLower();
  const bool batch = lowerProgram.endsWith(u".bat") || lowerProgram.endsWith(u".cmd");
  QByteArray batchText;
  if (batch) {
    // Read now, once: the file that was found is the one that runs.
    const QString batchHost = WinPath::toHost(token.program);
    if (batchHost.isEmpty() || !MachineFiles::readHostFile(batchHost, MachineFiles::Cap::Text, &batchText)) {
      *error = win::ERROR_FILE_NOT_FOUND;
      return false;
    }
  } else if (!toolFor(fileNameOf(token.program))) {
    ResolvedProgram resolved;
    if (!ProcessRunner::resolve(commandLine, workingFolder, &resolved, error))
      return false;
  }
  // Screen buffer size as the user's console settings give it (rows high word, columns low).
  int columns = 80, rows = 300;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, QStringLiteral("Console"), 0, win::KEY_READ, &key) ==
      win::ERROR_SUCCESS) {
    win::DWORD type = 0, value = 0, size = sizeof value;
    if (win::RegQueryValueExW(key, QStringLiteral("ScreenBufferSize"), &type,
                              reinterpret_cast<win::BYTE*>(&value), &size) == win::ERROR_SUCCESS &&
        type == win::REG_DWORD && (value & 0xFFFF) >= 20 && (value >> 16) >= 25) {
      // 0x012C0050 gives 80 columns and 300 rows. With fewer than 20 columns or 25 rows both
      // defaults stay.
      columns = int(value & 0xFFFF);
      rows = int(value >> 16);
    }
    win::RegCloseKey(key);
  }
  auto p = std::make_shared<Process>();
  p->screen = std::make_unique<ScreenBuffer>(columns, rows);
  {
    QMutexLocker lock(&g_lock);
    if (g_nextPid == 0)
      g_nextPid = firstPid();
    p->pid = g_nextPid;
    g_nextPid += 4;
    info->hProcess = g_nextHandle;
    info->hThread = g_nextHandle + 4;
    g_nextHandle += 8;
    info->dwProcessId = p->pid;
    info->dwThreadId = p->pid + 1;
    // Registered before the thread starts, so that the worker finds its pid to remove at the end.
    g_handles.insert(info->hProcess, p);
    g_handles.insert(info->hThread, p);
    g_processes.insert(p->pid, p);
  }
  ++g_running;
  // The copied shared pointer keeps the Process alive even after the caller has closed both
  // handles.
  std::thread([p, commandLine, workingFolder, batch, batchText] {
    ProcessIo io(p.get());
    int code = 0;
    if (batch)
      code = runBatch(batchText, workingFolder, io);
    else
      code = runCommand(commandLine, workingFolder, io);
    if (p->killed)
      code = -1;
    // Waiters wake here, before the pid is removed and the count drops, so RunningCount may
    // briefly include a process already waited for.
    finish(p, win::DWORD(code));
    {
      QMutexLocker lock(&g_lock);
      g_processes.remove(p->pid);
    }
    --g_running;
  }).detach();
  return true;
}

// The predicate lets a process that has already ended return at once, and 0 ms works as a poll.
// The local pointer keeps the Process if another thread closes the handle meanwhile.
win::DWORD WaitForSingleObject(std::intptr_t process, win::DWORD milliseconds) {
  const std::shared_ptr<Process> p = processOf(process);
  if (!p) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(p->m);
  if (milliseconds == 0xFFFFFFFFu)
    p->cv.wait(lock, [&] { return p->done; });
  else if (!p->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return p->done; }))
    return WAIT_TIMEOUT;
  return WAIT_OBJECT_0;
}

bool GetExitCodeProcess(std::intptr_t process, win::DWORD* code) {
  const std::shared_ptr<Process> p = processOf(process);
  if (!p) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> lock(p->m);
  *code = p->exitCode;
  return true;
}

bool TerminateProcess(std::intptr_t process, win::DWORD exitCode) {
  const std::shared_ptr<Process> p = processOf(process);
  if (!p) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return false;
  }
  p->killed = true;
  // The worker stops at its next step; the process counts as ended now, as on Windows.
  finish(p, exitCode);
  return true;
}

// Only the table entry goes; a running process carries on.
bool CloseHandle(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  if (!g_handles.remove(handle)) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

bool AttachConsole(win::DWORD processId) {
  QMutexLocker lock(&g_lock);
  if (g_attached) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  const std::shared_ptr<Process> p = g_processes.value(processId);
  if (!p) {
    win::SetLastError(31);  // ERROR_GEN_FAILURE: no such process
    return false;
  }
  // The attachment holds its own reference, so the screen can still be read after the process
  // ends.
  g_attached = p;
  return true;
}

bool FreeConsole() {
  QMutexLocker lock(&g_lock);
  if (!g_attached) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  g_attached.reset();
  return true;
}

std::intptr_t GetStdHandle(win::DWORD which) {
  QMutexLocker lock(&g_lock);
  if (which != STD_OUTPUT_HANDLE || !g_attached) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return 0;
  }
  return kStdOutput;
}

namespace {
std::shared_ptr<Process> attachedFor(std::intptr_t output) {
  QMutexLocker lock(&g_lock);
  if (output != kStdOutput || !g_attached) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return {};
  }
  return g_attached;
}
} // namespace

bool GetConsoleScreenBufferInfo(std::intptr_t output, ConsoleScreenBufferInfo* info) {
  const std::shared_ptr<Process> p = attachedFor(output);
  if (!p)
    return false;
  QMutexLocker lock(&p->screenLock);
  info->sizeX = p->screen->columns();
  info->sizeY = p->screen->rows();
  info->cursorX = p->screen->cursorX();
  info->cursorY = p->screen->cursorY();
  return true;
}

// The buffer must hold length characters. Near the end of the screen fewer are copied, and read
// tells how many.
bool ReadConsoleOutputCharacterW(std::intptr_t output, QChar* buffer, win::DWORD length, int x,
                                 int y, win::DWORD* read) {
  *read = 0;
  const std::shared_ptr<Process> p = attachedFor(output);
  if (!p)
    return false;
  QMutexLocker lock(&p->screenLock);
  const QString text = p->screen->read(x, y, int(length));
  std::copy(text.begin(), text.end(), buffer);
  *read = win::DWORD(text.size());
  return true;
}

bool GenerateConsoleCtrlEvent(win::DWORD event, win::DWORD) {
  QMutexLocker lock(&g_lock);
  if (event != CTRL_C_EVENT || !g_attached) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  // Only a flag, not cleared again: timeout sees it and returns, then the batch loop sees it
  // before its next line.
  g_attached->ctrlC = true;
  return true;
}

int RunningCount() {
  return g_running;
}

} // namespace platform::ConsoleHost
