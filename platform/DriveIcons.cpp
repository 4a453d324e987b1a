/*
 * Picks the stripe cell of a drive root: a letter equal to the Windows folder's, in any case, wins
 * before the drive type is asked, and unlisted types get 47.
 */
#include "platform/DriveIcons.h"

#include "platform/OsInfo.h"
#include "platform/Volumes.h"

namespace platform::DriveIcons {

int stripeIndexOfDrive(const QString& root) {
  const QString windows = platform::OsInfo::windowsFolder();
  if (!root.isEmpty() && !windows.isEmpty() && root.at(0).toUpper() == windows.at(0).toUpper())
    return 46;
  switch (platform::Volumes::driveType(root)) {
  case win::DRIVE_REMOVABLE:
    return 129;
  case win::DRIVE_CDROM:
    return 173;
  case win::DRIVE_REMOTE:
    return 126;
  default:
    return 47;
  }
}

} // namespace platform::DriveIcons
