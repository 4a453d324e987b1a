#pragma once
// Volumes opened by name ("\\.\D:") and FSCTL_GET_VOLUME_BITMAP on them. A drive is its folder;
// its volume is the file system that holds that folder, and its raw volume is Wine's
// dosdevices "d::" link, else the source of the mount whose root is the drive's folder (a
// device, a loop device's backing file, an image). The bitmap has one bit per block of that
// file system, read from the ext2/3/4 block bitmaps of the raw volume (synced first when
// mounted); a volume the layer cannot read answers ERROR_ACCESS_DENIED. Nothing here writes a
// volume. win::CreateFileW and win::DeviceIoControl route these paths here.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform::VolumeDevice {

constexpr win::DWORD FSCTL_GET_VOLUME_BITMAP = 0x9006F;

// True for "\\.\X:" (any case).
bool isVolumePath(const QString& path);
std::intptr_t open(const QString& path);
bool isVolumeHandle(std::intptr_t handle);
// Input: STARTING_LCN_INPUT_BUFFER (int64). Output: VOLUME_BITMAP_BUFFER (starting LCN rounded
// down to a multiple of 8, bitmap size in clusters from there, the bits). A buffer too short
// for the whole bitmap is filled and answers ERROR_MORE_DATA; shorter than the header,
// ERROR_INSUFFICIENT_BUFFER.
bool control(std::intptr_t handle, win::DWORD code, const void* in, win::DWORD inSize, void* out,
             win::DWORD outSize, win::DWORD* bytesReturned);
bool close(std::intptr_t handle);

// The host folder of a drive letter; empty when the machine has no such drive.
QString driveFolder(QChar letter);
// The drive's raw volume as a host path; empty when there is none.
QString rawVolumeOf(QChar letter);
// True when the drive's folder is the host's root (Z: as Wine makes it): listed, never read.
bool isHostRoot(QChar letter);

// The mount that holds a host path (the longest mount point covering it, the last listed on
// top): its mount point, file-system type ("ext4") and source.
struct MountFacts {
  QString mountPoint, type, source;
};
bool mountOf(const QString& hostPath, MountFacts* facts);
// The drive's volume GUID text "{...}" from its file system's UUID; empty when unknown.
QString volumeGuid(QChar letter);

// The bitmap of a drive now: one bit per cluster, Clusters of them. False with *Error set.
struct Bitmap {
  QByteArray bits;
  std::int64_t clusters = 0;
  std::uint32_t clusterSize = 0;
};
bool readBitmap(QChar letter, Bitmap* bitmap, win::DWORD* error);

// WMI Win32_Volume in root\CIMV2, one row per drive letter: DriveLetter "D:", DeviceID
// "\\?\Volume{...}\" from the file system's UUID, FileSystem, Capacity, FreeSpace, Label and
// DirtyBitSet (an ext4 file system's errors_count in /sys/fs/ext4 above 0). Registered once.
void registerWin32Volume();

// Tests: a drive whose bitmap comes from a function (answering false gives Error).
using ScriptedVolume = std::function<bool(Bitmap*, win::DWORD* error)>;
void setScriptedVolume(QChar letter, ScriptedVolume volume);
void clearScriptedVolumes();

} // namespace platform::VolumeDevice
