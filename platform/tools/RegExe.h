#pragma once
// The layer's reg.exe: "reg export KEY FILE [/y] [/reg:32 | /reg:64]" and
// "reg import FILE [/reg:32 | /reg:64]" on the current machine, with the exit codes (0 success,
// 1 failure) and console texts of the Windows tool.
#include <QString>
#include <QStringList>

namespace platform::tools {

struct RegExeResult {
  int exitCode = 1;
  QString console;  // what the tool wrote, lines ended by CR LF
};

// Args are the arguments after the program name. WorkingFolder is the Windows folder that
// relative file names start from. Without a /reg switch the 32-bit copy of the tool
// (SysWOW64) works in the 32-bit view of a win64 machine, the native copy in the 64-bit view.
RegExeResult RegExe_Run(const QStringList& args, const QString& workingFolder,
                        bool started32Bit = false);

} // namespace platform::tools
