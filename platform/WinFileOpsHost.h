#pragma once
// File checks on host paths a caller has already mapped (a walk that maps its folder once
// instead of every file in it).
#include <QString>

namespace platform::FileOps {

// canOpenExclusive for a host path: the file exists, may be written and no other process uses
// it; the last error tells why not.
bool canOpenExclusiveHost(const QString& hostPath);

// canOpenExclusive and DeleteFileW for an entry of a folder the caller holds open (FolderFd),
// by the entry's host name: the same answers and last errors, without mapping a Windows path
// per file.
bool canOpenExclusiveAt(int folderFd, const char* name);
bool deleteFileAt(int folderFd, const char* name);

} // namespace platform::FileOps
