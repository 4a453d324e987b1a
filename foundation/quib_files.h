#pragma once
// File and drive routines shared by the cleaners, managers, file tools and the backup store:
// volume facts and free space, fixed drive letters, version strings, sizes and dates, folder
// walks, removal of empty folders, deletion with retries and the Recycle Bin through the
// shell. No routine shows a message; failures are results (and debugger lines where noted).
//
// Folder arguments of the walks end with "\"; the walks append "*.*" or the mask directly.
// Subfolders are directory entries whose name does not begin with "." (so "." and "..", and
// also folders such as ".cache", are skipped). Entries come in the order the disk gives them.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QObject;

namespace quib_files {

struct DriveVolumeInfo {
  qint64 TotalBytes = 0;
  qint64 FreeBytesForCaller = 0;
  win::DWORD SerialNumber = 0;
  QString VolumeName;      // at most 260 characters
  QString FileSystemName;  // at most 32 characters, such as "NTFS"
};

// Drives.
bool Drive_GetVolumeInfo(QChar driveLetter, DriveVolumeInfo& info);
bool Drive_GetFreeSpace(QChar driveLetter, qint64& freeForCaller, qint64& totalBytes);
// The space of a drive as its file system counts it. Used space is the capacity less all free
// blocks; the space free to this user can be far less (blocks kept for the administrator, quotas),
// so capacity less that is no measure of what the files take.
struct DriveSpace {
  qint64 Total = -1;
  qint64 FreeForCaller = -1;
  qint64 Free = -1;  // all free blocks
  qint64 Used() const { return Total < 0 || Free < 0 ? -1 : Total - Free; }
};
bool Drive_GetSpace(QChar driveLetter, DriveSpace& space);
// Fixed and RAM drives B..Y: the default drive selection. Z: (the host's root) and drives whose
// folder lies outside the prefix are left out.
QString Drive_FixedLetters();
QByteArray Drive_FixedLettersAnsi();

// Paths.
// Every short (8.3) component replaced by the long name of the entry it stands for;
// components that cannot be found stay as given.
QString Path_ShortToLong(const QString& path);

// Files.
bool File_GetVersionString(const QString& file, const QString& key, QString& text);
qint64 File_GetSize(const QString& path);
// Creation time as local time in the 2-second steps of a DOS date; invalid on failure.
QDateTime File_GetDateTime(const QString& file);
bool File_IsLocked(const QString& file);
bool File_IsInUse(const QString& file);
// False when a search on the path fails because the folder or drive cannot be reached
// (path not found, device not ready, network path not found).
bool Path_IsReachable(const QByteArray& pathOrPattern);
bool File_DeleteForce(const QString& file);
// Deletes with up to Retries + 1 attempts and a pause (with GUI events) after each failed
// one. True only when the file is gone: a file that stays in use is reported as not deleted.
// With InUseCountsAsDone a file found in use ends the attempts at once.
bool File_DeleteWithRetry(const QString& file, bool toRecycleBin, bool clearReadOnly,
                          bool inUseCountsAsDone, int retries, int pauseMs);
bool File_MoveWithUndo(const QString& source, const QString& target);

// Recycle Bin family: the shell's delete with undo. Paths stay whole; one the shell could not
// take is refused.
bool File_RecycleA(const QByteArray& path);
bool File_RecycleSilentA(const QByteArray& path);
bool File_Recycle(const QString& path);
bool File_RecycleSilent(const QString& path);
bool File_RecycleNoUI(const QString& path);
bool File_RecycleConfirm(const QByteArray& path);
bool File_RecycleWithOwner(QObject* owner, const QByteArray& path, bool& aborted);

// Folder walks.
void Folder_FindFiles(const QString& folder, const QString& mask, QStringList& list);
void Folder_FindFilesRecursive(const QString& folder, const QString& mask, QStringList& list);
void Folder_ListFilesUpper(const QString& folder, const QString& mask, QStringList& list);
void Folder_ListSubfolderNames(const QString& folder, QStringList& list);
void Folder_ListSubfoldersRecursive(const QString& folder, QStringList& list);
void Folder_CountFilesLimited(const QString& folder, qint64& fileCount, qint64& byteTotal,
                              qint64 countLimit, qint64 sizeLimit);
void Folder_RemoveTreeIfEmpty(const QString& folder);
void Folder_RemoveEmptySubfolders(const QString& folder);
void Folder_RemoveEmptyTree(const QString& folder);
void Folder_RemoveEmptySubDirs(const QString& folder, const QString& startFolder, bool recursive);

} // namespace quib_files
