#pragma once
// Drives of the current machine as Windows reports them, from the host mounts: a drive letter
// is a dosdevices link; its type, label, serial number, file system and free space come from
// the mount that holds the link's target (/proc/self/mountinfo, statvfs, /dev/disk/by-label
// and by-uuid, /sys/dev/block). A type set under HKLM\Software\Wine\Drives ("a:"="floppy")
// wins, as it does for Wine; ".windows-label" and ".windows-serial" in a drive's root set its
// label and serial number.
#include "platform/WinTypes.h"

#include <QString>

namespace win {

constexpr DWORD DRIVE_UNKNOWN = 0;
constexpr DWORD DRIVE_NO_ROOT_DIR = 1;
constexpr DWORD DRIVE_REMOVABLE = 2;
constexpr DWORD DRIVE_FIXED = 3;
constexpr DWORD DRIVE_REMOTE = 4;
constexpr DWORD DRIVE_CDROM = 5;
constexpr DWORD DRIVE_RAMDISK = 6;

} // namespace win

namespace platform::Volumes {

// Root is "C:\" (or "C:", or a path on the drive).
win::DWORD driveType(const QString& root);

struct VolumeInfo {
  QString volumeName;
  win::DWORD serialNumber = 0;
  win::DWORD maxComponentLength = 0;
  win::DWORD fileSystemFlags = 0;
  QString fileSystemName;
};
// False with the last error set (ERROR_PATH_NOT_FOUND for an unknown letter, ERROR_NOT_READY
// for a letter whose folder is gone).
bool volumeInformation(const QString& root, VolumeInfo* info);
// The file system that really holds the drive's folder, as a person knows it: NTFS, FAT32,
// exFAT, CDFS, UDF, or the host's own name in capitals (EXT4, BTRFS); volumeInformation answers
// NTFS for the host's own file systems, as Wine does for Windows programs. Empty when unknown.
QString fileSystemShown(const QString& root);
// Free bytes for the caller, total bytes and free bytes of the drive.
bool diskFreeSpace(const QString& root, win::QWORD* freeForCaller, win::QWORD* total,
                   win::QWORD* totalFree);
// The letters that have a dosdevices link, in order ("CDZ").
QString logicalDrives();

// The mount point (host folder) of the mount that holds a host path, from the mount table;
// empty when the path does not exist or the table cannot be read.
QString mountPointOf(const QString& hostPath);
// The device ("8:2", major:minor) of the mount that holds a host path; empty when unknown.
QString mountDeviceOf(const QString& hostPath);

// Where the host facts are read from; tests point them at files of their own. Empty: the
// real places. A fixture host (HostRoot) reads the table it brings.
void setMountInfoPath(const QString& path);
void setDiskByFolder(const QString& folder);  // holds by-label/ and by-uuid/
// The mount table read now (the one set above, else the process's own).
QString mountInfoPath();

} // namespace platform::Volumes
