#pragma once
// The import of a backup's registry file. It is the layer's own import, the one "reg.exe
// import" runs, with one difference a restore needs: it goes on past an operation the registry
// refuses, so that what the machine took is restored and the record says what stayed.
#include "foundation/StepOutcome.h"

#include <QString>

namespace Backup_Registry {

// Imports RegFile (a Windows path of a registry file) into the 64-bit view of the registry.
// Outcome counts each operation carried out as done and each refused one with the registry's
// reason (a read-only hive names its file and the remedy). False when anything was refused or
// the file could not be read or parsed (noted as refused with the reason).
bool Backup_RegImport(const QString& regFile, StepOutcome& outcome);

} // namespace Backup_Registry
