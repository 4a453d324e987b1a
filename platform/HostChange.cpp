/*
 * Splits a host path into an opened place and a name relative to it through
 * MachineBounds::placeForChange, then works with MachineFiles calls on those two. removeTree,
 * remove and write go through parentOf and act on the entry's name inside the folder it opened,
 * while open and makeFolders pass the place and the relative path on directly. Failure travels in
 * errno beside any Windows error, and removeTree and remove decide by errno what parentOf's
 * failure means, so it has to survive until they read it.
 */
#include "platform/HostChange.h"

#include "platform/MachineBounds.h"
#include "platform/NotPicked.h"
#include "platform/WinFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::HostChange {

namespace MF = MachineFiles;

namespace {

bool fail(win::DWORD code, win::DWORD* error) {
  if (error)
    *error = code;
  return false;
}

} // namespace

bool parentOf(const QString& hostPath, MF::Parent* out, win::DWORD* error, bool create) {
  *out = {};
  MachineBounds::Beneath place;
  if (!MachineBounds::placeForChange(hostPath, &place)) {
    win::SetLastError(ERROR_NOT_PICKED);
    errno = EACCES;
    return fail(ERROR_NOT_PICKED, error);
  }
  if (MF::openParent(place.root, place.relative, create, out))
    return true;
  // Kept because the calls below may change errno; each case puts it back before it returns.
  const int err = errno;
  switch (err) {
  case EXDEV:
  case ELOOP:
    // A link on the way leaves the prefix or the pick.
    NotPicked::refuse(hostPath);
    errno = err;
    return fail(ERROR_NOT_PICKED, error);
  case EINVAL:
    errno = err;
    return fail(win::ERROR_INVALID_PARAMETER, error);
  // Both give the same Windows error, but errno still tells them apart: removeTree and remove take
  // ENOENT alone as already gone, so ENOTDIR makes them return false.
  case ENOENT:
  case ENOTDIR:
    errno = err;
    return fail(win::ERROR_PATH_NOT_FOUND, error);
  default:
    errno = err;
    return fail(win::ERROR_ACCESS_DENIED, error);
  }
}

int open(const QString& hostPath, int flags, mode_t mode) {
  MachineBounds::Beneath place;
  if (!MachineBounds::placeForChange(hostPath, &place)) {
    win::SetLastError(ERROR_NOT_PICKED);
    errno = EACCES;
    return -1;
  }
  // Links that stay below the place are followed, as for every path of the machine.
  const int fd = MF::openBeneath(place.root, place.relative, flags, mode);
  if (fd < 0 && errno == EXDEV) {
    NotPicked::refuse(hostPath);
    errno = EXDEV;
  }
  return fd;
}

bool removeTree(const QString& hostPath, win::DWORD* error) {
  MF::Parent parent;
  // With a folder on the way missing, the entry cannot exist either, which counts as removed.
  // *error then holds ERROR_PATH_NOT_FOUND although the result is true, so it has a meaning only
  // after false.
  if (!parentOf(hostPath, &parent, error))
    return errno == ENOENT;
  if (MF::removeTreeAt(parent.folder.get(), parent.name))
    return true;
  return fail(errno == ENOENT ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : win::DWORD(win::ERROR_ACCESS_DENIED), error);
}

bool remove(const QString& hostPath) {
  MF::Parent parent;
  if (!parentOf(hostPath, &parent))
    return errno == ENOENT;
  struct stat st {};
  if (!MF::statAt(parent.folder.get(), parent.name.constData(), &st))
    return errno == ENOENT;
  // The type just read from the entry chooses between removing a folder and removing a file.
  return MF::removeAt(parent.folder.get(), parent.name.constData(), S_ISDIR(st.st_mode));
}

bool write(const QString& hostPath, const QByteArray& bytes, mode_t mode) {
  MF::Parent parent;
  if (!parentOf(hostPath, &parent))
    return false;
  MF::WriteOptions options;
  options.mode = mode;
  options.makeFolders = false;
  return MF::writeFile(parent.folder.get(), parent.name, bytes, options);
}

bool makeFolders(const QString& hostPath, mode_t mode) {
  MachineBounds::Beneath place;
  if (!MachineBounds::placeForChange(hostPath, &place)) {
    win::SetLastError(ERROR_NOT_PICKED);
    errno = EACCES;
    return false;
  }
  return MF::makeFolders(place.root, place.relative, mode);
}

} // namespace platform::HostChange
