/*
 * Parses the whole registry file before applying its first operation, so a file that cannot be
 * read or parsed changes nothing in the registry.
 */
#include "foundation/Backup_RegTool.h"

#include "foundation/BackupFiles.h"
#include "foundation/RegistryChanges.h"
#include "platform/RegFile.h"
#include "platform/WinReg.h"

namespace Backup_Registry {

bool Backup_RegImport(const QString& regFile, StepOutcome& outcome) {
  namespace RF = platform::RegFile;
  QByteArray bytes;
  if (!BackupFiles::read(regFile, &bytes)) {
    // The read gives no reason, so a path refused for lying outside the prefix is recorded as not
    // found too.
    outcome.refused(win::DWORD(win::ERROR_FILE_NOT_FOUND), regFile);
    return false;
  }
  QList<RF::Operation> operations;
  QString why;
  if (!RF::parse(bytes, &operations, &why)) {
    outcome.refused(why, regFile);
    return false;
  }
  bool all = true;
  RegistryChanges changes(outcome);
  RF::applyEach(operations, win::KEY_WOW64_64KEY, [&](const RF::Operation& op, win::LONG rc) {
    if (rc == win::ERROR_SUCCESS) {
      changes.done(op.root, op.key);
    } else {
      all = false;
      outcome.refusedKey(op.root, op.key, rc, RF::fullPathOf(op));
    }
    // Also true after a refusal, to go on: with the second of three refused, the third is still
    // tried and the result is false.
    return true;
  });
  // What the registry took is on the disk only once its hive is saved.
  return changes.confirm() && all;
}

} // namespace Backup_Registry
