#pragma once
// The one way a change reaches an entry named by a host path of the current machine: below the
// prefix from the prefix's folder, or beneath a person's pick for a change (MachineBounds::
// placeForChange), never through a link that leaves either. The look-up hands out the folder that
// holds the entry, opened beneath that place; every later step (open, remove, move into the trash)
// works on that handle and the entry's name, so nothing swapped in by path afterwards redirects it.
#include "platform/MachineFiles.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

namespace platform::HostChange {

// The folder holding the entry at HostPath, opened beneath its place, and the entry's name. False
// otherwise, with the Windows error in *Error: ERROR_NOT_PICKED (outside the machine and not picked
// for a change, or a link on the way leaving the place; logged, and the last error too),
// ERROR_PATH_NOT_FOUND (a folder on the way missing), ERROR_INVALID_PARAMETER (no entry named).
// Create makes the missing folders on the way, beneath the place.
bool parentOf(const QString& hostPath, MachineFiles::Parent* out, win::DWORD* error = nullptr, bool create = false);
// Opens the entry with open(2) flags (O_CLOEXEC added) beneath its place, links that stay below it
// followed (MachineFiles::openBeneath): -1 with errno set (EACCES, or EXDEV for a link that
// leaves the place, with the last error ERROR_NOT_PICKED when refused).
int open(const QString& hostPath, int flags, mode_t mode = 0);
// Removes the entry and, for a folder, everything below it; no link is followed. True when it is
// gone (also when it was missing); false with *Error set otherwise.
bool removeTree(const QString& hostPath, win::DWORD* error = nullptr);

// Removes the entry itself: a file, a link (never what it names) or an empty folder. True when it
// is gone.
bool remove(const QString& hostPath);
// Replaces the file as MachineFiles::writeFile does: a new file beside it, written, synced and
// renamed over the name (a link there is replaced, never written through); the folder must exist.
bool write(const QString& hostPath, const QByteArray& bytes, mode_t mode);
// Makes the folder and the missing folders above it, beneath its place.
bool makeFolders(const QString& hostPath, mode_t mode = 0777);

} // namespace platform::HostChange
