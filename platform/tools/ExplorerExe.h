#pragma once
// The layer's explorer.exe: without arguments it starts the machine's shell (its desktop);
// "shell:RecycleBinFolder" opens the desktop's trash view; other arguments are not understood
// (exit code 1). The view is opened by a replaceable opener.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::tools {

struct ExplorerExeResult {
  int exitCode = 0;
  QString console;
};

// Opens a host location ("trash:///") in the desktop's file manager; true when started.
using ExplorerOpener = std::function<bool(const QString& location)>;
void ExplorerExe_SetOpener(ExplorerOpener opener);  // empty: the desktop's own opener

ExplorerExeResult ExplorerExe_Run(const QStringList& arguments);

} // namespace platform::tools
