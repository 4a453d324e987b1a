#pragma once
// Runs the system's reg.exe for the backups: hidden, waited for, and under WOW64 the native
// copy from the system folder with file-system redirection off, so that it works on the
// 64-bit registry.
#include <QString>

namespace Backup_Registry {

// "reg.exe import <file>"; the exit code, -1 when it could not be started.
int Backup_RegImport(const QString& regFile, const QString& workingFolder);

} // namespace Backup_Registry
