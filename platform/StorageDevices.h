#pragma once
// The storage device paths "\\.\PhysicalDriveN" (WMI disk N) and "\\.\ScsiN:" (SCSI host N)
// and the four controls that carry one ATA command: IOCTL_ATA_PASS_THROUGH,
// IOCTL_SCSI_PASS_THROUGH (an ATA PASS-THROUGH CDB), IOCTL_SCSI_MINIPORT and
// SMART_RCV_DRIVE_DATA, with the buffers of a 32-bit Windows program. Only IDENTIFY DEVICE and
// S.M.A.R.T. ENABLE, READ DATA, READ THRESHOLDS and READ LOG pass; anything else answers
// ERROR_NOT_SUPPORTED, so nothing here can write a disk. NVMe, virtio and other disks that do
// not speak ATA answer ERROR_NOT_SUPPORTED, as on Windows. win::CreateFileW and
// win::DeviceIoControl route these paths here.
#include "platform/WinTypes.h"

#include <QString>
#include <cstdint>

namespace platform::StorageDevices {

constexpr win::DWORD IOCTL_ATA_PASS_THROUGH = 0x4D02C;
constexpr win::DWORD IOCTL_SCSI_PASS_THROUGH = 0x4D004;
constexpr win::DWORD IOCTL_SCSI_MINIPORT = 0x4D008;
constexpr win::DWORD SMART_RCV_DRIVE_DATA = 0x7C088;

constexpr win::DWORD ERROR_NOT_SUPPORTED = 50;
constexpr win::DWORD ERROR_SEM_TIMEOUT = 121;
constexpr win::DWORD ERROR_IO_DEVICE = 1117;

// True for "\\.\PhysicalDriveN" and "\\.\ScsiN:" (any case).
bool isStoragePath(const QString& path);
// A handle, or -1 with the last error set: ERROR_FILE_NOT_FOUND for no such disk or host,
// ERROR_ACCESS_DENIED when the host refuses (no rights, a sandbox).
std::intptr_t open(const QString& path);
bool isStorageHandle(std::intptr_t handle);
bool control(std::intptr_t handle, win::DWORD code, const void* in, win::DWORD inSize, void* out,
             win::DWORD outSize, win::DWORD* bytesReturned);
bool close(std::intptr_t handle);

// USB vendor and product id of the bridge above physical drive N; false when it is not on USB.
bool usbBridgeIds(int physicalDrive, int* vendor, int* product);

} // namespace platform::StorageDevices
