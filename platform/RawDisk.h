#pragma once
// Raw reads of a whole disk, "\\.\PhysicalDriveN" opened for GENERIC_READ as a drive benchmark
// opens it. N is the WMI disk index (the host's whole disks in name order); a test or a
// benchmark maps an index to an image file instead. FILE_FLAG_NO_BUFFERING reads with O_DIRECT:
// offsets, lengths and the buffer's address must then be multiples of the sector size (87
// otherwise). Where the file system refuses O_DIRECT (tmpfs) the read is buffered after the
// range is dropped from the page cache. The host device is opened read-only: nothing here
// writes. Reads stop at the disk's end (a short read).
#include "platform/WinTypes.h"

#include <QString>
#include <cstdint>

namespace win {
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr LONG ERROR_NEGATIVE_SEEK = 131;

// GetDiskFreeSpaceW for a root ("C:\"): bytes per sector is the logical block size of the device
// behind the drive, 512 when unknown. False with the last error when the drive does not exist.
bool GetDiskFreeSpaceW(const QString& rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);
} // namespace win

namespace platform::RawDisk {

// A handle, or -1 with the last error set (2 no such disk, 5 no right to read it).
std::intptr_t open(const QString& path, win::DWORD flagsAndAttributes);
bool setFilePointerEx(std::intptr_t handle, qint64 distance, qint64* newPosition, win::DWORD method);
bool readFile(std::intptr_t handle, void* buffer, win::DWORD bytesToRead, win::DWORD* bytesRead);
bool close(std::intptr_t handle);
// The device's logical sector size (512 for an image file unless set), 0 for a bad handle.
int sectorSize(std::intptr_t handle);

// Test seam: index N reads this host file (its sector size as given); an empty path removes it.
void mapImage(int index, const QString& hostFile, int sectorSize = 512);
void clearImages();

} // namespace platform::RawDisk
