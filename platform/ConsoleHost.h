#pragma once
// Hidden consoles of the layer. A program started in a new console runs on a worker thread of
// this process as a layer process: it gets an id above the host's pid range and a handle to
// wait on and terminate, shares the registry store, and writes into the console's screen
// buffer (columns x rows from HKCU\Console "ScreenBufferSize", 80 x 300 by default), which
// another thread reads by attaching to it, one attachment at a time, as Windows programs do.
// A batch file runs in the layer's own interpreter (echo with %ERRORLEVEL%, pause, timeout,
// programs); defrag.exe is a console tool of the layer; other programs go through the
// ProcessRunner. CTRL+C and termination stop the program at its next step.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace platform::ConsoleHost {

// What a console tool writes to and polls.
class ConsoleIo {
public:
  virtual ~ConsoleIo() = default;
  virtual void write(const QString& text) = 0;  // "\r" returns to the row's start, "\n" ends it
  virtual bool stopRequested() const = 0;       // CTRL+C or termination
  virtual bool ctrlCReceived() const = 0;
};
// Returns the exit code.
using ConsoleTool = std::function<int(const QStringList& arguments, ConsoleIo& io)>;
// Replaces a console tool by file name ("defrag.exe", "timeout.exe"); an empty function restores the layer's.
void setConsoleTool(const QString& fileName, ConsoleTool tool);

// A screen buffer as the console keeps it: characters only, the cursor, scrolling at the end.
class ScreenBuffer {
public:
  ScreenBuffer(int columns, int rows);
  void write(const QString& text);
  int columns() const { return m_columns; }
  int rows() const { return m_rows; }
  int cursorX() const { return m_x; }
  int cursorY() const { return m_y; }
  QString read(int x, int y, int length) const;  // row-major from (x, y), clipped at the end
private:
  void newLine();
  int m_columns, m_rows, m_x = 0, m_y = 0;
  QString m_cells;
};

struct ProcessInformation {
  std::intptr_t hProcess = 0;
  std::intptr_t hThread = 0;
  win::DWORD dwProcessId = 0;
  win::DWORD dwThreadId = 0;
};

// Starts a command line ("C:\...\job.bat" or "defrag.exe C: /A") in a new hidden console.
// False with *Error set (ERROR_FILE_NOT_FOUND for a missing batch file or program).
bool CreateProcessInNewConsole(const QString& commandLine, const QString& workingFolder,
                               ProcessInformation* info, win::DWORD* error);

constexpr win::DWORD WAIT_OBJECT_0 = 0;
constexpr win::DWORD WAIT_TIMEOUT = 258;
constexpr win::DWORD WAIT_FAILED = 0xFFFFFFFF;
win::DWORD WaitForSingleObject(std::intptr_t process, win::DWORD milliseconds);
bool GetExitCodeProcess(std::intptr_t process, win::DWORD* code);
bool TerminateProcess(std::intptr_t process, win::DWORD exitCode);
bool CloseHandle(std::intptr_t handle);

// Attaching: false with ERROR_ACCESS_DENIED while attached elsewhere, ERROR_INVALID_HANDLE for
// an unknown or ended process (ERROR_GEN_FAILURE as Windows says it: 31).
bool AttachConsole(win::DWORD processId);
bool FreeConsole();
constexpr win::DWORD STD_OUTPUT_HANDLE = win::DWORD(-11);
std::intptr_t GetStdHandle(win::DWORD which);  // 0 when not attached
struct ConsoleScreenBufferInfo {
  int sizeX = 0, sizeY = 0, cursorX = 0, cursorY = 0;
};
bool GetConsoleScreenBufferInfo(std::intptr_t output, ConsoleScreenBufferInfo* info);
bool ReadConsoleOutputCharacterW(std::intptr_t output, QChar* buffer, win::DWORD length, int x,
                                 int y, win::DWORD* read);
constexpr win::DWORD CTRL_C_EVENT = 0;
// Sends CTRL+C to every program of the attached console's process group.
bool GenerateConsoleCtrlEvent(win::DWORD event, win::DWORD processGroupId);

// Layer processes still running (tests check none is left).
int RunningCount();

} // namespace platform::ConsoleHost
