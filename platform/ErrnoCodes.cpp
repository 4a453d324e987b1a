/*
 * Translates an errno value into a Windows error code through one switch, in which the caller
 * chooses the code for an absent entry and for errors without a case.
 */
#include "platform/ErrnoCodes.h"

#include <cerrno>

namespace platform {

win::DWORD codeOfErrno(int error, win::DWORD missing, win::DWORD other) {
  switch (error) {
  case 0:
    return 0;
  case ENOENT:
  case ENXIO:
  case ENODEV:
    return missing;
  case ENOTDIR:
  // The fault lies in the path itself here, so Missing has no say.
  case ELOOP:
    return win::ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
    return win::ERROR_ACCESS_DENIED;
  case EROFS:
    return win::ERROR_WRITE_PROTECT;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  case EIO:
    return ERROR_IO_DEVICE;
  case ENOTEMPTY:
    return win::ERROR_DIR_NOT_EMPTY;
  case EEXIST:
    // The default Missing gives ERROR_ALREADY_EXISTS; passing ERROR_PATH_NOT_FOUND gives
    // ERROR_DIR_NOT_EMPTY.
    return missing == win::DWORD(win::ERROR_FILE_NOT_FOUND) ? win::DWORD(win::ERROR_ALREADY_EXISTS)
                                                            : win::DWORD(win::ERROR_DIR_NOT_EMPTY);
  case EBUSY:
    return win::ERROR_SHARING_VIOLATION;
  case ENAMETOOLONG:
    return 206;  // ERROR_FILENAME_EXCED_RANGE
  case EXDEV:
    return 17;  // ERROR_NOT_SAME_DEVICE
  case ENOTSUP:
    return 50;  // ERROR_NOT_SUPPORTED
  default:
    return other;
  }
}

} // namespace platform
