#pragma once
// File operations of the layer in Windows terms: sizes and times, delete, move, folders,
// searches with masks, sharing ("in use") and whole-file reads and writes, on Windows paths
// of the current machine. Each sets the thread's last error (win::GetLastError).
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace win {

bool DeleteFileW(const QString& windowsPath);
bool RemoveDirectoryW(const QString& windowsPath);
bool CreateDirectoryW(const QString& windowsPath);
// Moves a file or folder; across drives a file is copied and the source deleted.
bool MoveFileW(const QString& from, const QString& to);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
// With MOVEFILE_DELAY_UNTIL_REBOOT nothing moves now: the move (an empty To deletes) is added
// to PendingFileRenameOperations under Control\Session Manager, carried out at the machine's
// next start (Wine's wineboot does it). Without it, a move that may replace an existing file
// when MOVEFILE_REPLACE_EXISTING is given.
bool MoveFileExW(const QString& from, const QString& to, DWORD flags);
// Copies a file; with failIfExists an existing target is left alone (ERROR_FILE_EXISTS).
bool CopyFileW(const QString& from, const QString& to, bool failIfExists);

} // namespace win

namespace platform::FileOps {

// Error codes the file operations set beyond those of WinTypes.h.
constexpr win::LONG ERROR_NOT_READY = 21;
constexpr win::LONG ERROR_BAD_NETPATH = 53;
constexpr win::LONG ERROR_BAD_NET_NAME = 67;
constexpr win::LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr win::LONG ERROR_DIRECTORY = 267;
constexpr win::LONG ERROR_INVALID_NAME = 123;
constexpr win::LONG ERROR_NOT_SAME_DEVICE = 17;
constexpr win::LONG ERROR_NO_MORE_FILES = 18;
constexpr win::LONG ERROR_LOCK_VIOLATION = 33;

// The longest path the system takes (in UTF-16 units), with or without \\?\.
constexpr int MAX_LONG_PATH = 32767;


struct FindData {
  QString name;
  win::DWORD attributes = 0;
  win::QWORD size = 0;
  win::FILETIME64 creationTime = 0;
  win::FILETIME64 lastAccessTime = 0;
  win::FILETIME64 lastWriteTime = 0;
};

// A search as FindFirstFile/FindNextFile see it: Pattern is a folder and a mask ("C:\x\*.*");
// "." and ".." come first for a folder that is not a drive root, then the entries in the
// order the host lists them. False with the last error set: ERROR_PATH_NOT_FOUND (no such
// folder or drive), ERROR_BAD_NETPATH (UNC paths: no network here), ERROR_FILE_NOT_FOUND
// (nothing matches), ERROR_NOT_PICKED (a folder of the machine reached only through a link
// that leads out of it: the listing is read from the folder opened below the prefix).
bool find(const QString& pattern, QList<FindData>* entries);

// A path whose components Windows could create: none holds "*", "?", a double quote, "<",
// ">", "|" or a control character ("\\?\" aside; "\", "/" and ":" are separators and
// drive or stream marks). Every call of the layer that creates, writes, moves or copies to a
// path refuses any other with ERROR_INVALID_NAME, as Windows does.
bool validName(const QString& windowsPath);

// Windows wildcard match of a file name: "*", "?", case-insensitive; "*.*" matches every name,
// a mask ending in "." matches names without extension.
bool matchesMask(const QString& name, const QString& mask);

// Size of a file (not a folder); false with the last error set otherwise.
bool fileSize(const QString& windowsPath, win::QWORD* size);
// Creation (birth time where the host file system keeps one, else last change), last access
// and last write, as FILETIME.
bool fileTimes(const QString& windowsPath, win::FILETIME64* creation, win::FILETIME64* lastAccess,
               win::FILETIME64* lastWrite);

// Another process holds the file open or has a lock on it. The kernel answers for a file of
// the user's own; otherwise one look at all processes serves the checks of a short window.
bool inUseByOtherProcess(const QString& windowsPath);
// The same for a host path a walk already holds (spares mapping the Windows path again).
bool inUseByOtherProcessHost(const QString& hostPath);
// How long (ms) one look at the other processes' open files answers later checks that the
// kernel could not answer (0: every such check looks anew; 250 by default).
void setOpenFilesCacheMs(int ms);
// Tests and benchmarks: without the kernel's answer every check takes the look at processes.
void setLeaseProbe(bool enabled);
// Looks at all processes' open files made so far.
int openFilesScans();
// CreateFile for reading and writing with no sharing would succeed: the file exists, is a
// file, may be written (not read-only, the user has the rights) and no other process uses it.
// The last error tells why not (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION).
bool canOpenExclusive(const QString& windowsPath);

// The long form of a path with short (8.3) components: each component written as a short
// name ("PROGRA~1") is replaced by the entry whose short name it is. Unknown components stay.
QString longPathName(const QString& windowsPath);
// The short name of a long one among the names of its folder, by the usual numbering (the
// first six usable characters, "~" and a number in order of the names, up to three of the
// extension).
QString shortNameFor(const QString& longName, const QStringList& folderEntries);

// Whole-file read and write. The write replaces the file (a new file renamed over the old).
bool readAll(const QString& windowsPath, QByteArray* data);
bool writeAll(const QString& windowsPath, const QByteArray& data);

// FILETIME from seconds and nanoseconds since 1970 (UTC), and back to a UTC time in ms.
win::FILETIME64 fileTimeFromUnix(qint64 seconds, qint64 nanoseconds);
qint64 unixMsFromFileTime(win::FILETIME64 time);

} // namespace platform::FileOps
