#pragma once
// Starting Windows programs on the current machine. A program the layer has a tool for
// (cmd.exe, reg.exe, SCHTASKS ...) runs in-process and answers with its exit code and console
// text; any other program runs through Wine when Wine is installed, else its start fails as a
// missing program does on Windows. Command lines become argument lists; no host shell is used.
//
// Command lines often come from the machine (uninstall strings, start-up entries, task
// actions), and a prefix may come from elsewhere: a program file whose real place lies outside
// the prefix (Z:\usr\bin\..., a drive or a link leading out) is a program of the host. It starts
// only after a Yes to the question naming it, which only a caller acting on a person's click
// passes; every other start of such a program is refused.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// What a tool of the layer is given and writes.
struct ToolInvocation {
  QString program;            // Windows path of the program as it was found
  QStringList arguments;      // after the program name, split as the system splits them
  QString argumentText;       // the same, as written on the command line
  QString workingFolder;      // Windows path
  bool started32Bit = false;  // the SysWOW64 copy of a win64 machine was started
  QString console;            // what the tool writes, lines ended by CR LF
};
// Returns the exit code.
using ToolFunction = std::function<int(ToolInvocation&)>;

struct RunResult {
  bool started = false;
  int exitCode = -1;       // -1 when not started; STILL_ACTIVE for a no-wait start still running
  QString console;         // console text of a waited-for program
  win::DWORD error = 0;    // why it did not start
};

// Whether a program of the host may start: its Windows path as the command line named it and
// its real host path. Default answer: no.
using HostProgramQuestion = std::function<bool(const QString& windowsProgram, const QString& hostProgram)>;

struct RunOptions {
  bool wait = true;
  // Called between waits of PollMs while a host process runs (a GUI pumps its events here).
  std::function<void()> whileWaiting;
  int pollMs = 100;
  // Set by callers that start on a person's click (ProcessRunner::hostProgramQuestion()); empty:
  // a program of the host is refused with ERROR_ACCESS_DENIED. A No gives ERROR_CANCELLED. Tools
  // that start programs themselves (cmd.exe /c) ask with the question of the start they serve.
  HostProgramQuestion askHostProgram;
};

// The program a command line starts.
struct ResolvedProgram {
  QString windowsPath;
  QString argumentText;
  ToolFunction tool;  // empty for a file on the machine
  bool started32Bit = false;
  bool file = false;  // a program or batch file on a drive (not a tool of the layer)
};

class ProcessRunner {
public:
  // Starts CommandLine in WorkingFolder (a Windows path; empty: the program folder).
  static RunResult run(const QString& commandLine, const QString& workingFolder,
                       const RunOptions& options = {});

  // Finds the program of a command line as CreateProcess does: a quoted first token, else the
  // shortest blank-separated prefix that names a program; ".exe" added to a name without an
  // extension; a bare name searched in the program folder, System32, the Windows folder and
  // the machine's PATH. Tools are found by file name (any case, with or without ".exe") bare
  // or in the Windows, System32 or SysWOW64 folder. False with *error set when none is found.
  static bool resolve(const QString& commandLine, const QString& workingFolder,
                      ResolvedProgram* program, win::DWORD* error);

  // The tool for a file name ("cmd.exe", "SCHTASKS"); empty when the layer has none.
  static ToolFunction findTool(const QString& fileName);
  // Replaces a tool, or with an empty function takes the name away (tests).
  static void setTool(const QString& fileName, ToolFunction tool);
  // Back to the layer's own tool of that name, if any.
  static void resetTool(const QString& fileName);

  // The host program that runs Windows programs; found on PATH as "wine" unless set (tests).
  static void setWineProgram(const QString& hostProgram);
  static QString wineProgram();

  // The real host path of a program file when it lies outside the prefix; empty inside.
  static QString hostProgramOutside(const QString& windowsProgram);
  // The question a GUI part plugs in, for callers that start on a person's click.
  static void setHostProgramQuestion(HostProgramQuestion question);
  static HostProgramQuestion hostProgramQuestion();
};

} // namespace platform
