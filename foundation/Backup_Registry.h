#pragma once
// Change backups: before a module changes the registry (or a few files) it records the old
// state in a pair of files below AppFolder\Backups: a registry file in the registry editor's
// format (newest entry first, so that on import the oldest state of every value wins) and a
// companion INI file saying who made it, when and why.
//
// All routines run on the GUI thread, one backup at a time (the two counters are
// process-wide). Nothing shows a message; callers follow the protocol:
//   name = Backup_NewFileName(AppFolder + "\Backups", code)   (empty: show Backup_ErrorText)
//   Backup_WriteInfo(name, code, action, display, true)
//   Backup_RegistryValue / Backup_RegistryKey / Backup_Set... before every change
//   Backup_UpdateInfo(name) when the run is over.
#include "platform/WinTypes.h"

#include <QString>
#include <stdexcept>

namespace Backup_Registry {

using win::DWORD;
using win::HKEY;

// Thrown by Backup_WriteInfo when the companion file cannot be created.
class BackupError : public std::runtime_error {
public:
  explicit BackupError(const QString& message);
};

// What the open backup has saved so far.
extern qint32 PendingSavedKeys;
extern qint32 PendingSavedValues;

// The fixed English text a module shows when no backup file can be made.
QString Backup_ErrorText();

// Creates the folder with its parents and returns a new registry file name
// (<folder>\<code>_yyyy_MM_dd_HH_mm_ss_zzz.reg, unused so far); empty when the folder cannot be
// made. Resets the counters.
[[nodiscard]] QString Backup_NewFileName(const QString& folder, const QString& moduleCode);
// Writes the companion file. It is created after the backup's first registry entry, file copy
// or absent file is written (at once when the backup already holds something), so a backup cut
// off before that leaves no companion naming an empty backup. Throws BackupError when its
// folder cannot take it. Counts "Backups_Created" and the saved keys and values; resets the
// counters.
void Backup_WriteInfo(const QString& regFileName, const QString& moduleCode,
                      const QString& actionCode, const QString& display, bool writeDate);
// Completes the registry file, adds the counters to the companion file, and removes the
// companion file of a backup in which nothing was saved.
void Backup_UpdateInfo(const QString& regFileName);
// Nothing was saved in the backup: no registry file (nor collected entries), no file copy, no
// absent file recorded. A companion file of such a backup names nothing to restore.
bool Backup_IsEmpty(const QString& regFileName);
// Copies a file into the backup under Tag (<name>.<tag>) and records it in section Files.
// True when the copy and its record were written; false otherwise (no backup name, a file that
// is not there or cannot be read, a write error): the change it guards must not be made.
[[nodiscard]] bool Backup_AddFile(const QString& regFileName, const QString& fileToCopy,
                                  const QString& tag);
// Records that a file did not exist (section AbsentFiles, under Tag), so that a restore removes
// a file that was created after the backup. Nothing is recorded for a file that exists (false).
[[nodiscard]] bool Backup_AddAbsentFile(const QString& regFileName, const QString& file,
                                        const QString& tag);
// The file's state, whichever it is: a copy of it, or the record that it was absent.
[[nodiscard]] bool Backup_AddFileState(const QString& regFileName, const QString& file,
                                       const QString& tag);
// The same for a file a backup may meet more than once (moved away and back): under the next
// free tag Stem1, Stem2, ... A file the backup holds already, either way, keeps the state it
// had first, which is what a restore gives back: nothing more is recorded, and true.
[[nodiscard]] bool Backup_AddFirstFileState(const QString& regFileName, const QString& file,
                                            const QString& stem);

// Saves one value (or its absence). True when the entry was written; an empty file name
// writes nothing and gives true, so a caller without a name must not have come this far.
[[nodiscard]] bool Backup_RegistryValue(HKEY root, const QString& key, const QString& valueName, bool escape,
                          const QString& regFileName);
// Saves a whole key with its subtree as reg.exe exports it (or its absence).
[[nodiscard]] bool Backup_RegistryKey(HKEY root, const QString& key, const QString& regFileName);
// Puts an entry in front of the older ones. An empty file name writes nothing and gives true.
[[nodiscard]] bool Backup_AppendToRegFile(const QString& entry, const QString& regFileName);
// A backup's entries after its first are collected beside the registry file and put in
// front of the older ones in one rewrite; this writes what is still collected. It runs at
// Backup_UpdateInfo, when this process starts its next backup and when it ends; readers of
// backup files (restore, the backup list) call it first, which also completes a backup whose
// writer crashed. Safe against a writer in another thread or process (the folder is locked
// around every change). True when nothing was left or all was written.
bool Backup_Flush(const QString& regFileName);
// A registry file whose writer was cut off between its first entry and the companion file
// gets its companion from what its name says (module and date), so it is listed, restored and
// deleted like any other backup. Only names Backup_NewFileName gives are taken, and none whose
// companion this process still means to write. True when a companion was written.
bool Backup_AdoptOrphan(const QString& regFileName);
// Name of the file beside a registry file that collects its newest entries.
QString Backup_JournalName(const QString& regFileName);

// Write after backup: the old state is saved first, and nothing changes when it could not be.
// Unchanged: the registry already was as asked; Changed: saved, then written; NotSaved: the
// old state could not be saved, nothing changed; WriteFailed: saved, but the write failed.
enum class BackedChange { Unchanged, Changed, NotSaved, WriteFailed };
[[nodiscard]] BackedChange Backup_SetDWord(const QString& regFileName, HKEY root,
                                           const QString& key, const QString& valueName,
                                           DWORD value);
[[nodiscard]] BackedChange Backup_SetString(const QString& regFileName, HKEY root,
                                            const QString& key, const QString& valueName,
                                            const QString& text);
// Writes the first Count bytes of quib_REG::Reg_BinaryBuffer as REG_BINARY.
[[nodiscard]] BackedChange Backup_SetBinary(const QString& regFileName, HKEY root,
                                            const QString& key, const QString& valueName,
                                            int count);
[[nodiscard]] BackedChange Backup_DeleteValue(const QString& regFileName, HKEY root,
                                              const QString& key, const QString& valueName);
[[nodiscard]] BackedChange Backup_DeleteKey(const QString& regFileName, HKEY root,
                                            const QString& key);

// Test hook: makes the store fail as on a full disk or a refusing folder, so tests can show
// that no change goes ahead without its backup. NoFileName: no new backup name is given.
// WritesFail: names are given, but every write of a registry file, companion file or file copy
// fails. CopiesFail: only the copies of files (Backup_AddFile) fail, as with a file that cannot
// be read.
enum class BackupFault { None, NoFileName, WritesFail, CopiesFail };
void Backup_SetFaultForTests(BackupFault fault);
BackupFault Backup_FaultForTests();

// Account name, or "Default" for a name of at most two characters or one that does not
// start with a letter A..Z.
QString Backup_UserName();
// The rule itself, for a given account name.
QString Backup_UserNameRule(const QString& accountName);

// The entry forms (exposed for tests and the store). The entry of a value whose key is not
// there records the first missing key on its path as absent ("[-key]").
QString Backup_EntryForValue(HKEY root, const QString& key, const QString& valueName);
// The first key on Key's path that does not exist (the key itself or a parent); empty when all
// exist or one cannot be opened for another reason.
QString Backup_FirstMissingKey(HKEY root, const QString& key);
QString Backup_EntryForMissingKey(HKEY root, const QString& key);

} // namespace Backup_Registry
