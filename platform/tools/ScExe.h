#pragma once
// The layer's sc.exe over its service control manager: query, queryex, qc, start, stop,
// config, description, create and delete, with sc.exe's console text ("[SC] CreateService
// SUCCESS", "[SC] OpenService FAILED 1060:" and the system text) and its exit codes (0, or
// the Windows error code). Options are written as on Windows, "start= auto" (the value as
// the next argument); "start=auto" is taken too.
#include <QString>
#include <QStringList>

namespace platform::tools {

struct ScExeResult {
  int exitCode = 0;
  QString console;  // lines ended by CR LF
};

// Arguments after the program name, split as the system splits them.
ScExeResult ScExe_Run(const QStringList& arguments);

} // namespace platform::tools
