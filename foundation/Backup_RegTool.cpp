#include "foundation/Backup_RegTool.h"

#include "foundation/quib_REG.h"
#include "platform/CommandLine.h"
#include "platform/OsInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/WinPath.h"

#include <QStringList>

namespace Backup_Registry {

namespace {

int runRegExe(const QStringList& arguments, const QString& workingFolder) {
  const bool wow64 = quib_REG::Reg_IsWow64();
  const QString program = wow64 ? platform::OsInfo::systemFolder() + QStringLiteral("\\reg.exe")
                                : QStringLiteral("reg.exe");
  // Every argument quoted as the system splits it: names from the registry cannot change
  // what the command line does.
  const QString commandLine =
      platform::CommandLine::quote(program) + QLatin1Char(' ') +
      platform::CommandLine::join(arguments);
  const bool saved = platform::WinPath::fsRedirectionEnabled();
  if (wow64)
    platform::WinPath::setFsRedirection(false);
  const platform::RunResult result = platform::ProcessRunner::run(commandLine, workingFolder);
  if (wow64)
    platform::WinPath::setFsRedirection(saved);
  return result.started ? result.exitCode : -1;
}

} // namespace

int Backup_RegImport(const QString& regFile, const QString& workingFolder) {
  return runRegExe({QStringLiteral("import"), regFile}, workingFolder);
}

} // namespace Backup_Registry
