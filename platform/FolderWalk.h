#pragma once
// Folder walks of the cleaners over open folder handles, and deletion by identity.
//
// A walk opens its starting folder once (below the prefix from the prefix's folder, so no link on
// the way leads out of the machine, unless the caller follows such links on purpose: a profile's
// Documents may point into the host home) and then lists and enters sub-folders
// only through the handle of their parent, never following a link: links are reported as
// reparse points and are not entered. A sub-folder on a pseudo file system (proc, sysfs,
// cgroup, ...), a network file system or a FUSE mount, as the mount table lists them, is not
// entered either; local disk mounts are.
//
// Deletion takes the device and inode a search saw: it opens the searched folder, goes down
// to the entry's folder without following links and removes the entry only while it is still
// that file (or that folder, still empty).
#include "platform/WinTypes.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <memory>

namespace platform::FileOps {
class HeldFiles;
}

namespace platform::FolderWalk {

struct Entry {
  QString name;
  win::DWORD attributes = 0;      // FILE_ATTRIBUTE_*; links carry FILE_ATTRIBUTE_REPARSE_POINT
  qint64 size = 0;
  win::FILETIME64 lastWrite = 0;
  quint64 device = 0;
  quint64 inode = 0;
  // A plain file this process's user owns with read and write bits and no immutable or
  // append-only flag: on a folder whose owner bits decide, it may be opened for both.
  bool ownerReadWrite = false;
  bool regular = false;           // a regular file: no link, folder, device or pipe
  bool isFolder() const;          // a real folder (not a link to one)
  bool isLink() const;
};

// An open folder. Not copyable; closes its handle when it dies.
class Folder {
public:
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens a Windows folder of the current machine; null (last error set) when it cannot be
  // opened or lies on a file system no walk enters. Below the prefix no link on the way may
  // lead out of it; a folder outside the prefix (Z:, a drive leading out) opens only beneath a
  // folder the user picked this session, its drive agreed to (MachineBounds::beneathPick), from
  // that pick's handle, else ERROR_NOT_PICKED (platform/NotPicked.h), as for a link out of the
  // prefix on the way: a path the machine's data name never leads a walk out. Beneath a pick made
  // to look its entries are read, never removed. The same holds for the two opens below and for
  // every removal of this unit.
  static std::unique_ptr<Folder> open(const QString& windowsFolder);
  // The same following links in the folder's own path wherever they lead: for reads of what a
  // profile link shows, and for a folder the user picked knowing where it really is.
  static std::unique_ptr<Folder> openFollowing(const QString& windowsFolder);
  // The same for a search of one known folder, which FindFirstFile reaches on any file system
  // (its sub-folders are opened as in a walk).
  static std::unique_ptr<Folder> openForSearch(const QString& windowsFolder);
  // A sub-folder by name, through this handle: null for a link, a file, or a mount no walk
  // enters.
  std::unique_ptr<Folder> openChild(const QString& name) const;
  // The entries without "." and "..", in the order the disk gives them. False when the folder
  // cannot be read.
  bool list(QList<Entry>* entries) const;
  // Removes an empty sub-folder by name through this handle (never a link).
  bool removeEmptyChild(const QString& name) const;
  // An entry's name as the disk spells it: Name when it is there as written, else the first
  // name (sorted) that differs from it only in case; empty when none. A name with a
  // separator, "." or ".." names no entry.
  QString entryName(const QString& name) const;
  // What an entry is, its name in any case as entryName finds it, a link followed as
  // FileExists and DirectoryExists follow it.
  enum class Kind { None, File, Folder };
  Kind kindOf(const QString& name) const;
  // A file of this folder read whole through one open (a link to a file is read through, as
  // FileOps::readAll reads it): false with the last error set when it is missing
  // (ERROR_FILE_NOT_FOUND), not a file (ERROR_ACCESS_DENIED) or larger than MaxBytes (then
  // TooLarge is set and nothing is read).
  bool readFile(const QString& name, qint64 maxBytes, QByteArray* data, bool* tooLarge = nullptr) const;
  // FileOps::canOpenExclusive and DeleteFileW of an entry by name, with their answers and last
  // errors; the folder is not mapped again.
  bool canOpenExclusive(const QString& name) const;
  bool deleteFile(const QString& name) const;
  // The same with one look at other processes for many entries (FileOps::HeldFiles).
  bool canOpenExclusive(const QString& name, FileOps::HeldFiles& held) const;
  // The same for an entry of this folder's listing (a file is not looked up again).
  bool canOpenExclusive(const Entry& entry, FileOps::HeldFiles& held) const;
  // The same answered from the listing alone where it suffices (Entry::ownerReadWrite on a
  // local disk mounted writable): nothing is looked up per file then, so a file removed since
  // the listing counts as free; elsewhere as canOpenExclusive.
  bool canOpenExclusiveAsListed(const Entry& entry, FileOps::HeldFiles& held) const;
  bool deleteFile(const QString& name, FileOps::HeldFiles& held) const;

  quint64 device() const { return m_device; }
  quint64 inode() const { return m_inode; }
  QString hostPath() const { return m_hostPath; }

private:
  Folder(int fd, const QString& hostPath, quint64 device, quint64 inode);
  static std::unique_ptr<Folder> openFolder(const QString& windowsFolder, bool walkableOnly, bool followOut);
  bool ownerBitsDecide() const;
  // Its entries may be removed: inside the machine, or beneath a pick made for a change.
  bool mayChangeChild(const QString& name) const;
  bool canOpenListed(const Entry& entry, FileOps::HeldFiles& held, bool readWriteKnown) const;
  int m_fd;
  QString m_hostPath;
  quint64 m_device;
  quint64 m_inode;
  mutable int m_ownerBitsDecide = -1;  // unknown until asked
  bool m_change = true;
};

// True for a file-system type that walks enter (local disks, tmpfs, overlay, ...), false for
// pseudo, network and FUSE file systems.
bool walkableFileSystem(const QString& fsType);
// Re-reads the mount table on the next open (tests that change it).
void resetMountCache();
// Listings use statx (the default) or stat alone, as where statx is refused (tests); a refused
// statx switches to stat by itself.
void setStatxUse(bool enabled);
// Host mount points (canonical paths) that no walk enters, from the mount table.
QStringList closedMountPointList();

// Identity of a Windows path's entry without following a final link; false when missing.
bool identityOf(const QString& windowsPath, quint64* device, quint64* inode);

// Removes the file FullPath, below the searched folder Root, when it is still the file of
// that device and inode: not through a link below Root, not when replaced. Recycle moves it to
// the Recycle Bin instead. ClearReadOnly makes a read-only file writable first (else such a
// file is refused with ERROR_ACCESS_DENIED, as Windows refuses it). A file another process
// holds is refused with ERROR_SHARING_VIOLATION and stays. ERROR_FILE_NOT_FOUND when it is
// gone from its folder, ERROR_REPLACED_SINCE_LISTED (platform/ErrnoCodes.h) when another entry
// holds its name now,
// ERROR_PATH_NOT_FOUND when its folder cannot be reached without a link below Root,
// ERROR_NOT_PICKED when Root itself is refused. A pipe, socket or device node holds no data:
// when its listing saw it as such (ListedSpecial) it is unlinked (or recycled) without being
// opened; in the place of a file listed as a regular one it is another entry (its inode may be
// the freed one's), ERROR_REPLACED_SINCE_LISTED.
bool removeFileIfSame(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                      bool recycle, bool clearReadOnly, win::DWORD* error = nullptr, bool listedSpecial = false);

// What became of a file a cleaner listed when its turn to go came.
enum class Removal {
  Removed,         // removed (or recycled) now
  Gone,            // gone from its folder: it counts as removed
  RemovedEarlier,  // removed before by this process (another cleaner of the same run, which
                   // counted it): done, and not counted again
  InUse,           // another process holds it: it stays
  Failed,          // it stays; *error says why
};
// removeFileIfSame (read-only files made writable) with up to four tries 40 ms apart for a
// failure that may pass.
Removal removeListedFile(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                         bool recycle, win::DWORD* error = nullptr, bool listedSpecial = false);

// removeListedFile for the files of a list, folder by folder: the way from the searched folder
// to a file's folder is opened once and kept while the next files lie in the same folder (only
// the part that differs is opened anew, never through a link), each file is checked by identity
// and removed through its folder's handle, and what other processes hold is asked per file
// through that handle, with what is the same for the whole folder looked at once per folder.
// Same answers as removeListedFile; with Recycle each file goes as removeListedFile sends it.
// remove() takes what the listing did not see as a plain regular file (a pipe or device node
// among it: ListedSpecial); removeRegular() only what it did.
class ListedRemoval {
public:
  explicit ListedRemoval(bool recycle);
  ~ListedRemoval();
  ListedRemoval(const ListedRemoval&) = delete;
  ListedRemoval& operator=(const ListedRemoval&) = delete;
  // Room for the marks of up to Files removals, made at once: a list of many files, counted
  // before its removal starts, spares the table of removed files growing step by step.
  void expectFiles(qsizetype files);
  Removal remove(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                 win::DWORD* error = nullptr);
  // The same for a file its listing saw as a regular file (Entry::regular), with the same
  // answers: its identity is read from the handle that asks whether others hold it, so a free
  // file costs one look at it instead of two. That handle keeps its lease over the removal; once
  // the file has no name left it is closed with a few others, at the latest when a file is not
  // removed or the removal ends.
  // Anything that is not plainly such a file is answered by remove()'s steps.
  Removal removeRegular(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                        win::DWORD* error = nullptr);

private:
  struct Chain;
  std::unique_ptr<Chain> d;
};

// Removes the folder FullPath (below Root) when it is still that folder and its whole tree
// holds no file and no link: empty sub-folders first, then the folder itself. With Recycle
// the empty tree goes to the Recycle Bin. ERROR_DIR_NOT_EMPTY when something was added.
bool removeEmptyFolderIfSame(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                             bool recycle, win::DWORD* error = nullptr);

} // namespace platform::FolderWalk

// Listings of many entries grow by moving memory, not entry by entry.
Q_DECLARE_TYPEINFO(platform::FolderWalk::Entry, Q_RELOCATABLE_TYPE);
