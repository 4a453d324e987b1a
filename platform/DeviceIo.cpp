/*
 * Opens devices by name and carries device controls to them. Storage and volume devices are handed
 * to their own modules; other names lead to a local socket in the run folder. Opening connects,
 * waits for the driver's opening status and files the socket under a new handle in a mutex-guarded
 * table. A control looks the socket up there, sends one request and reads a header and then its
 * data. Failures are reported through the thread's last error.
 */
#include "platform/DeviceIo.h"

#include "driver/DeviceProtocol.h"
#include "platform/LocalSocket.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/StorageDevices.h"
#include "platform/VolumeDevice.h"
#include "platform/WinFile.h"

#include <sys/stat.h>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

QMutex g_mutex;
QHash<win::HANDLE, std::shared_ptr<platform::LocalSocket>> g_handles;
// Guarded by g_mutex like the table. It moves on by 4 per open and is not wound back on close, so
// a closed number is not handed out again soon.
win::HANDLE g_next = 0x4000;
std::atomic<int> g_timeoutMs{5000};

constexpr win::DWORD ERROR_GEN_FAILURE = 31;
constexpr win::DWORD ERROR_BROKEN_PIPE = 109;

// A Windows error for an NTSTATUS the driver answered.
win::DWORD errorOf(std::uint32_t status) {
  switch (status) {
  case 0xC0000022u: return win::ERROR_ACCESS_DENIED;
  case 0xC0000023u: return win::ERROR_INSUFFICIENT_BUFFER;
  case 0xC000000Du: return win::ERROR_INVALID_PARAMETER;
  case 0xC0000010u: return 1;  // invalid device request: ERROR_INVALID_FUNCTION
  case 0xC000009Au: return win::ERROR_NOT_ENOUGH_MEMORY;
  default: return ERROR_GEN_FAILURE;
  }
}

// Hands out a shared reference, so the lock is not held during socket traffic and the socket
// outlives a close in the middle of a call. An unknown handle gives a null pointer.
std::shared_ptr<platform::LocalSocket> socketOf(win::HANDLE handle) {
  QMutexLocker lock(&g_mutex);
  return g_handles.value(handle);
}

} // namespace

namespace platform::DeviceIo {

QString socketPathOf(const QString& devicePath) {
  if (!devicePath.startsWith(QStringLiteral("\\\\.\\")))
    return {};
  const QString name = devicePath.mid(4);
  // Separators and a leading dot are refused so that the name stays one plain entry of the run
  // folder: "\\.\Name" becomes "Name.sock" there, while "\\.\a\b" gives an empty path.
  if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/') || name.startsWith(u'.'))
    return {};
  const Machine* machine = Machine::current();
  if (!machine)
    return {};
  return machine->runFolder() + u'/' + name + QStringLiteral(".sock");
}

// Zero or a negative value becomes 1 ms. Calls already under way keep the timeout they read at
// their start.
void setTimeout(int milliseconds) { g_timeoutMs = qMax(1, milliseconds); }

} // namespace platform::DeviceIo

namespace win {

HANDLE CreateFileW(const QString& path, DWORD, DWORD, DWORD, DWORD) {
  if (platform::StorageDevices::isStoragePath(path))
    return platform::StorageDevices::open(path);
  if (platform::VolumeDevice::isVolumePath(path))
    return platform::VolumeDevice::open(path);
  const QString socketPath = platform::DeviceIo::socketPathOf(path);
  if (socketPath.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The run folder lies in the prefix: its socket is looked at from the prefix's folder.
  const platform::Machine* machine = platform::Machine::current();
  const platform::MachineFiles::Place place =
      machine ? platform::MachineFiles::placeOfHost(machine->prefix(), socketPath) : platform::MachineFiles::Place{};
  struct stat st {};
  if (!place.inPrefix() || !platform::MachineFiles::statEntry(place.root, place.relative, &st)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const int timeoutMs = g_timeoutMs;
  platform::WaitBudget budget(timeoutMs);
  auto socket = std::make_shared<platform::LocalSocket>(platform::LocalSocket::connectTo(socketPath, timeoutMs));
  if (!socket->isOpen()) {
    // A socket file whose driver has gone: the device is not there.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The driver speaks first: after the connection it sends a status without being asked. Zero
  // admits the caller; anything else is turned into a Windows error, and the socket closes as its
  // last reference goes.
  std::uint8_t reply[pmwire::kOpenReplySize];
  if (!socket->readExactly(reply, sizeof reply, budget)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::uint32_t status = pmwire::getU32(reply);
  if (status != 0) {
    SetLastError(errorOf(status));
    return INVALID_HANDLE_VALUE;
  }
  QMutexLocker lock(&g_mutex);
  const HANDLE handle = g_next;
  g_next += 4;
  g_handles.insert(handle, std::move(socket));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

bool DeviceIoControl(HANDLE device, DWORD controlCode, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned) {
  if (bytesReturned)
    *bytesReturned = 0;
  if (platform::StorageDevices::isStorageHandle(device))
    return platform::StorageDevices::control(device, controlCode, in, inSize, out, outSize, bytesReturned);
  if (platform::VolumeDevice::isVolumeHandle(device))
    return platform::VolumeDevice::control(device, controlCode, in, inSize, out, outSize, bytesReturned);
  const std::shared_ptr<platform::LocalSocket> socket = socketOf(device);
  if (!socket) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (inSize > pmwire::kMaxBufferLength || outSize > pmwire::kMaxBufferLength || (inSize && !in)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // One budget is passed to the write and both reads, instead of a fresh timeout for each step.
  platform::WaitBudget budget(g_timeoutMs);
  const std::vector<std::uint8_t> request = pmwire::encodeRequest(controlCode, in, inSize, outSize);
  if (!socket->writeAll(request.data(), qint64(request.size()), budget)) {
    SetLastError(ERROR_BROKEN_PIPE);
    return false;
  }
  std::uint8_t header[pmwire::kReplyHeaderSize];
  if (!socket->readExactly(header, sizeof header, budget)) {
    SetLastError(ERROR_BROKEN_PIPE);
    return false;
  }
  const pmwire::ReplyHeader reply = pmwire::decodeReplyHeader(header);
  // Checked before any data is read, as the length comes from the other side and the copy below
  // must not run past Out.
  if (reply.dataLength > outSize) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  // Read in full into a buffer of its own first, so a connection that breaks halfway leaves Out
  // untouched.
  std::vector<char> data(reply.dataLength);
  if (reply.dataLength && !socket->readExactly(data.data(), reply.dataLength, budget)) {
    SetLastError(ERROR_BROKEN_PIPE);
    return false;
  }
  if (reply.dataLength)
    std::memcpy(out, data.data(), reply.dataLength);
  if (bytesReturned)
    *bytesReturned = reply.dataLength;
  // The data and its count are already delivered here, so a caller can get both along with a
  // failure: status 0x80000005 fills Out, then returns false with ERROR_GEN_FAILURE.
  if (reply.status >= 0x80000000u) {  // warnings and errors
    SetLastError(errorOf(reply.status));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CloseHandle(HANDLE handle) {
  if (platform::StorageDevices::isStorageHandle(handle))
    return platform::StorageDevices::close(handle);
  if (platform::VolumeDevice::isVolumeHandle(handle))
    return platform::VolumeDevice::close(handle);
  std::shared_ptr<platform::LocalSocket> socket;
  {
    QMutexLocker lock(&g_mutex);
    // Taking the entry out under the lock lets one closer win; a second close of the same handle
    // finds nothing and fails with ERROR_INVALID_HANDLE.
    socket = g_handles.take(handle);
  }
  if (!socket) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Closed with its last user: a call still running on another thread keeps its descriptor.
  socket.reset();
  return true;
}

} // namespace win
