#pragma once
// The kernel's side of the user-mode layer: what the I/O manager and the process manager would
// do around a driver. The driver host and the tests use it; the driver logic never does.
#include "driver/kernel/KernelLayer.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace kl {

// Loads a driver: a fresh driver object, then its entry routine. On failure nothing stays.
NTSTATUS loadDriver(PDRIVER_INITIALIZE entry, DRIVER_OBJECT** driver);
// Calls the unload routine and frees the driver object. Handles still open must be closed first.
void unloadDriver(DRIVER_OBJECT* driver);

struct FileObject;

// Opens a device by its Win32 name (\\.\Name), its link (\DosDevices\Name, \??\Name) or its
// device name (\Device\Name) for the account `uid`, then sends IRP_MJ_CREATE.
NTSTATUS openDevice(const std::u16string& name, uid_t uid, FileObject** file);
// Sends IRP_MJ_CLEANUP and IRP_MJ_CLOSE and frees the handle.
void closeFile(FileObject* file);
// A device control as METHOD_NEITHER passes it: the caller's buffers as they are.
NTSTATUS deviceIoControl(FileObject* file, ULONG code, void* input, ULONG inputLength, void* output,
                         ULONG outputLength, ULONG_PTR* information);
// Any other request (read, write, flush...), with one caller buffer.
NTSTATUS sendRequest(FileObject* file, UCHAR majorFunction, void* buffer, ULONG length, ULONG_PTR* information);

// The process manager: calls every registered notify routine.
void notifyProcess(ULONG parentId, ULONG processId, bool create);
int notifyRoutineCount();

// Where DbgPrint lines go (default: standard error). An empty function restores the default.
void setDebugSink(std::function<void(const std::string&)> sink);

// The account the loaded driver's SY stands for (the one that loaded it).
uid_t systemAccount();

} // namespace kl
