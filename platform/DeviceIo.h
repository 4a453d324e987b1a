#pragma once
// Devices of the machine opened by name ("\\.\Kinetra2PM"): a device that a driver of ours
// serves is a local socket "<Name>.sock" in the machine's run folder (see
// driver/DeviceProtocol.h for the wire). Opening it succeeds while the driver runs; device
// controls travel over the connection. Handles belong to the thread that opened them.
#include "platform/WinTypes.h"

#include <QString>
#include <cstdint>

namespace win {

using HANDLE = std::intptr_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;
constexpr DWORD OPEN_EXISTING = 3;

// Only device paths ("\\.\Name") are handled here. INVALID_HANDLE_VALUE with the thread's last
// error set (2 when no driver serves the device) on failure.
HANDLE CreateFileW(const QString& path, DWORD desiredAccess, DWORD shareMode,
                   DWORD creationDisposition, DWORD flagsAndAttributes);
// One device control: false with the last error set when the driver refuses it or the
// connection fails. *BytesReturned gets what the driver wrote into Out.
bool DeviceIoControl(HANDLE device, DWORD controlCode, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned);
bool CloseHandle(HANDLE handle);

} // namespace win

namespace platform::DeviceIo {

// Host path of the socket behind a device path; empty for anything that is not "\\.\Name".
QString socketPathOf(const QString& devicePath);
// How long an open or a device control may take before it fails (default 5000 ms).
void setTimeout(int milliseconds);

} // namespace platform::DeviceIo
