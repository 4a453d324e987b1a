#pragma once
// The layer's cmd.exe: "cmd /c COMMAND" (and /k, which ends here too) runs one command:
// "exit [/b] [N]", "echo TEXT" and "rd" / "rmdir" (CmdRd.h) themselves, anything else as a program through the runner.
// A trailing "> file" or ">> file" ("1>", "2>", "nul") sends the console text there.
// Exit code and console text as the Windows shell gives them; 9009 for an unknown command.
#include <QString>

namespace platform::tools {

struct CmdExeResult {
  int exitCode = 0;
  QString console;  // what the command wrote, lines ended by CR LF
};

// ArgumentText is the command line after the program name, as written.
CmdExeResult CmdExe_Run(const QString& argumentText, const QString& workingFolder);

// A batch file (.bat, .cmd; ANSI text) run line by line the way "cmd /c" runs one command:
// empty lines, "rem" and "::" lines are skipped, a leading "@" is dropped, "pause" ends at once
// (no one types into a console here), "exit" ends the file with its code. The exit code is the
// last command's.
CmdExeResult CmdExe_RunBatch(const QString& windowsPath, const QString& workingFolder);

} // namespace platform::tools
