#pragma once
// Files that are not the machine's: the host's own (/proc, /sys, /dev, /etc), the program's
// install and its runtime folder, and files the user picked in a dialog knowing where they lie.
// They are opened as their path names them. A path of the machine never comes here: it goes
// through MachineFiles, which resolves it from the opened prefix.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

class QObject;

namespace platform::HostFiles {

// open(2) with O_CLOEXEC added; -1 with errno set.
int open(const QString& path, int flags, mode_t mode = 0666);
// The whole file up to Cap, read to its end (a /proc or /sys file tells no size). False for
// anything but a regular file, with errno set.
bool read(const QString& path, qint64 cap, QByteArray* out);
// As read; empty when it cannot be read.
QByteArray readSmall(const QString& path, qint64 cap = 1 << 16);
// Replaces the file: a new file beside it, written, synced and renamed over the name.
bool write(const QString& path, const QByteArray& bytes, mode_t mode = 0600);
// stat(2), or lstat(2) without FollowLinks.
bool status(const QString& path, struct stat* st, bool followLinks = true);
bool exists(const QString& path);
bool isFolder(const QString& path);
bool isFile(const QString& path);
// The names in a folder without "." and ".."; empty when it cannot be listed.
QStringList list(const QString& folder);
// A link's target as written; empty when Path is no link.
QString linkTarget(const QString& path);
// Removes a file, a link or an empty folder; true when it is gone.
bool remove(const QString& path);
bool makeFolders(const QString& path, mode_t mode = 0700);
bool rename(const QString& from, const QString& to);
// The path with every link resolved; empty when it does not exist.
QString realPath(const QString& path);
// Whether this user may run the file (a regular file with the right to execute it).
bool isExecutable(const QString& path);
// The user's home folder and the folder for temporary files, as the environment names them.
QString homeFolder();
QString tempFolder();
// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share
// when HOME is one; empty when neither is (a folder made from an empty HOME would land at the
// root of the file system, or below the working folder).
QString userDataFolder();
// $HOME when it is an absolute path, else empty.
QString userHome();

// Spelling only; nothing is asked of the disk.
// The path made absolute against the working folder, "." and ".." folded.
QString absolute(const QString& path);
// The last name of a path ("a/b" -> "b"), and the folder above it ("a/b" -> "a", "/b" -> "/").
QString fileNameOf(const QString& path);
QString folderOf(const QString& path);
// access(2): the user may reach Path as Mode asks (R_OK, W_OK, X_OK), errno set when not.
bool accessible(const QString& path, int mode);
// Sets the permission bits of a file or folder, never through a link (ELOOP for one).
bool setMode(const QString& path, mode_t mode);
// A shared library of the host by name (found as the loader finds it) or by path, its symbols
// bound now and kept to itself; null with the loader's message in Error.
void* loadLibrary(const QByteArray& nameOrPath, QString* error = nullptr);

// Calls Changed whenever an entry of a host folder comes or goes, for as long as Owner lives;
// a folder the system cannot watch is not reported at all.
void watchFolder(const QString& folder, QObject* owner, std::function<void()> changed);

} // namespace platform::HostFiles
