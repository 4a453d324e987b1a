#pragma once
// The files of change backups and what a restore puts back, by Windows path of the current
// machine. Every path is resolved from the prefix's folder (platform/MachineFiles): a link that
// leads out of the machine (a Backups folder linked elsewhere, a restore target behind one) is
// refused, and each step after a look works on the handle it got, never on the path again.
// A path that does not lie below the prefix is refused as well.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace BackupFiles {

// What is at a path (a link that stays inside the machine followed; one that leads out, or a
// path outside the prefix, shows nothing).
struct Info {
  bool exists = false;    // an entry of any kind, a link itself included
  bool file = false;      // a regular file
  bool folder = false;
  bool writable = false;  // the owner may write it (no DOS read-only attribute)
  qint64 size = -1;       // of a regular file
};
Info info(const QString& windowsPath);
// A regular file / a folder.
bool isFile(const QString& windowsPath);
bool isFolder(const QString& windowsPath);
// The size of a regular file; -1 when there is none.
qint64 fileSize(const QString& windowsPath);
// Milliseconds since 1970 of the file's birth (or last write where none is kept); -1 unknown.
qint64 birthOrWriteMs(const QString& windowsPath);
// The whole regular file.
bool read(const QString& windowsPath, QByteArray* data);
// Replaces the file with Data: a new file renamed over the name (a link in the name is
// replaced, never written through); an existing file keeps its mode and attributes.
bool write(const QString& windowsPath, const QByteArray& data, bool durable, unsigned mode = 0644);
// Appends to a regular file, creating it; a record not written whole is cut off again.
bool append(const QString& windowsPath, const QByteArray& data);
// Removes the file's own entry (a link, never what it leads to); true when it is gone.
bool remove(const QString& windowsPath);
// Removes the entry only while it is a regular file; true when one was removed.
bool removeRegularFile(const QString& windowsPath);
// Makes the folder and the missing folders above it.
bool makeFolders(const QString& windowsPath);
// Copies a regular file of the machine to a new file with the source's permission bits.
bool copy(const QString& fromWindowsPath, const QString& toWindowsPath);
// Names of the regular files of a folder whose names end with Suffix (case-insensitive).
bool listFiles(const QString& windowsFolder, const QString& suffix, QStringList* names);
// The host path of the folder holding Windows path's last component (for folder locks).
QString hostFolderOf(const QString& windowsPath);

} // namespace BackupFiles
