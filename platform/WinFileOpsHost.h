#pragma once
// File checks on host paths a caller has already mapped (a walk that maps its folder once
// instead of every file in it).
#include <QString>

#include <memory>
#include <sys/stat.h>

namespace platform::FileOps {

// canOpenExclusive for a host path: the file exists, may be written and no other process uses
// it; the last error tells why not.
bool canOpenExclusiveHost(const QString& hostPath);

// canOpenExclusive and DeleteFileW for an entry of a folder the caller holds open (FolderFd),
// by the entry's host name: the same answers and last errors, without mapping a Windows path
// per file.
bool canOpenExclusiveAt(int folderFd, const char* name);
bool deleteFileAt(int folderFd, const char* name);

// Which files other processes hold, for a walk over many files: one look at the other
// processes' open files and at the lock table answers every file, where the kernel's answer
// per file cost about as much as removing the file. The look is taken at the first question
// and again once it is older than the open-files window (setOpenFilesCacheMs), so a file
// opened while a long walk runs is seen within that window. It sees every lock, and the open
// files of the processes this user may look at (every process for root): the machine's own
// programs run as its user.
class HeldFiles {
public:
  // Window: the look is renewed once older than the open-files window (removals, which act on
  // the answer). Once: one look answers for the object's life (a search, whose findings are
  // checked again when they are removed); a search of many files on a busy machine otherwise
  // looked at every process again and again.
  enum class Renewal { Window, Once };
  explicit HeldFiles(Renewal renewal = Renewal::Window);
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  bool held(quint64 device, quint64 inode);

private:
  struct Look;
  std::unique_ptr<Look> m_look;
};

// canOpenExclusiveAt and deleteFileAt answered from such a look instead of the kernel.
bool canOpenExclusiveAt(int folderFd, const char* name, HeldFiles& held);
bool deleteFileAt(int folderFd, const char* name, HeldFiles& held);

// Whether other processes hold the files of one folder, for a removal that goes folder by folder:
// the kernel is asked per file through the folder's handle (the write lease), and what is the
// same for every file of the folder (whether the probe may be used, the lock table, the other
// processes' open files where the probe cannot answer) is looked at once per folder. Make one
// per folder; its answers are those of deleteFileAt's check.
class FolderHolders {
public:
  FolderHolders();
  ~FolderHolders();
  FolderHolders(const FolderHolders&) = delete;
  FolderHolders& operator=(const FolderHolders&) = delete;
  // St is the entry's own status (a regular file, not a link).
  bool held(int folderFd, const char* name, const struct stat& st);
  // held() and the entry's status in one: the entry opened without following a link, *St its
  // status from that handle, and the write lease taken, which the caller lets go by closing the
  // handle (held() answers "free" from that same lease). -1 whenever held() would
  // have to look further (a lease refused or not to be had, no regular file, an open refused):
  // the caller asks statAt and held() then. Only for an entry listed as a regular file: an
  // entry that is no regular file is not opened by anybody's removal.
  int openUnheld(int folderFd, const char* name, struct stat* st);

private:
  struct Look;
  std::unique_ptr<Look> m_look;
};

// What a folder's listing already told of an entry that is no link.
struct ListedFile {
  bool folder = false;
  bool writable = false;  // the owner may write it
  // Known to be readable and writable for this process (Name is then not looked up).
  bool readWriteKnown = false;
  quint64 device = 0;
  quint64 inode = 0;
};
// canOpenExclusiveAt for such an entry without looking it up again.
bool canOpenExclusiveListed(int folderFd, const char* name, const ListedFile& file, HeldFiles& held);

} // namespace platform::FileOps
