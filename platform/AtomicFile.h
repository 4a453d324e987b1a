#pragma once
// Replacing a file's whole content so that a reader (or a crash) sees either the old or the
// new content, never a half-written file: the new content goes into a file beside it, which
// is then renamed over the old one (as MoveFileEx with MOVEFILE_REPLACE_EXISTING does).
#include <QByteArray>
#include <QString>

namespace platform::AtomicFile {

// HostPath gets Data. With durable, the new file is synced to the disk before the rename
// (slow: use it where a write ends a unit of work, not for every small step).
// A file that is there keeps its mode, owner and extended attributes (DOS attributes, streams),
// and a link is written through to its file. A read-only file (no owner write bit: the DOS
// read-only attribute) is refused with errno EACCES, whoever runs the program, as Windows
// refuses it; callers that mean to replace such a file clear the attribute first.
bool replace(const QString& hostPath, const QByteArray& data, bool durable);

// Syncs the folder of HostFile, so that a rename in it lasts a power loss.
void syncFolderOf(const QString& hostFile);

// An exclusive lock on a folder (host path) for as long as the object lives, so that
// read-modify-replace cycles on files in it by other threads or processes do not interleave.
// It waits for the lock. A thread that already holds the folder's lock takes it again freely.
// When the folder cannot be opened nothing is locked (the file work that follows fails anyway).
class FolderLock {
public:
  explicit FolderLock(const QString& hostFolder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return m_fd >= 0 || m_nested; }

private:
  QString m_key;
  int m_fd = -1;
  bool m_nested = false;
};

} // namespace platform::AtomicFile
