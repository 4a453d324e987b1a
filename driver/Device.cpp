/*
 * Creates the driver's device and its symbolic link, and answers the requests sent to it.
 * Device_Dispatch admits requests for that one device and passes them to Device_DispatchRequest,
 * which picks a handler by control code and completes the IRP with the handler's status and byte
 * count. Start and stop switch process notification on and off under a shared mutex, while
 * get-event drains the wait list one record per call. Device_Create must run before the lock
 * functions, because it initialises the mutex.
 */
#include "driver/Device.h"

#include "driver/PmInterface.h"
#include "driver/ProcessNotify.h"
#include "driver/WaitList.h"

namespace {

DEVICE_OBJECT* PmDeviceObject;
UNICODE_STRING DeviceName;
UNICODE_STRING LinkName;
KMUTEX StartStopMutex;

// Only the account the system runs its services under may open the device.
const WCHAR DeviceSddl[] = KTEXT("D:P(A;;GA;;;SY)");
// {6D1F3B52-8C47-4E0A-9B1E-2F5C7A3D9E41}
const GUID DeviceClassGuid = {0x6d1f3b52, 0x8c47, 0x4e0a, {0x9b, 0x1e, 0x2f, 0x5c, 0x7a, 0x3d, 0x9e, 0x41}};

NTSTATUS Ioctl_Start() {
  Device_LockStartStop();
  // Clearing before registration means a new run does not begin with events left from an earlier
  // one.
  WaitList_Clear();
  const NTSTATUS status = ProcessNotify_Register();
  Device_UnlockStartStop();
  return status;
}

NTSTATUS Ioctl_Stop() {
  Device_LockStartStop();
  // Unregister first, so the clear runs after notification has been turned off.
  ProcessNotify_Unregister();
  WaitList_Clear();
  Device_UnlockStartStop();
  return STATUS_SUCCESS;
}

// The control codes use the "neither" transfer method, so input is the caller's raw pointer and
// has to be probed and copied here. Input longer than four bytes is accepted, but only the first
// ULONG is read.
NTSTATUS Ioctl_SetWatchedPid(PVOID input, ULONG inputLength) {
  if (inputLength < sizeof(ULONG))
    return STATUS_INVALID_PARAMETER;
  NTSTATUS status = KlProbeForRead(input, inputLength, sizeof(ULONG));
  ULONG pid = 0;
  if (NT_SUCCESS(status))
    status = KlCopyFromUser(&pid, input, sizeof pid);
  if (!NT_SUCCESS(status))
    return status;
  // Zero is refused as a process id; in PM_EVENT it marks an empty list.
  if (pid == 0)
    return STATUS_INVALID_PARAMETER;
  ProcessNotify_SetWatchedPid(pid);
  return STATUS_SUCCESS;
}

// An event leaves the list only once the client's buffer has taken it.
NTSTATUS Ioctl_GetEvent(PVOID output, ULONG outputLength, ULONG_PTR* information) {
  if (outputLength < sizeof(PM_EVENT))
    return STATUS_BUFFER_TOO_SMALL;
  NTSTATUS status = KlProbeForWrite(output, outputLength, sizeof(ULONG));
  if (!NT_SUCCESS(status))
    return status;
  // With an empty list these zeros go out as they are: the call still succeeds and reports 8
  // bytes, and the client sees ProcessId 0.
  PM_EVENT event = {0, 0};
  PM_EVENT_NODE* node = nullptr;
  if (WaitList_GetEntry(&node)) {
    event.Kind = node->Kind;
    event.ProcessId = node->ProcessId;
  }
  status = KlCopyToUser(output, &event, sizeof event);
  if (!NT_SUCCESS(status)) {
    // node is null if the list was empty, and then there is nothing to return to it.
    if (node)
      WaitList_PutBack(node);
    return status;
  }
  WaitList_FreeEntry(node);
  *information = sizeof(PM_EVENT);
  return STATUS_SUCCESS;
}

} // namespace

void Device_LockStartStop() { KeWaitForMutexObject(&StartStopMutex); }
void Device_UnlockStartStop() { KeReleaseMutex(&StartStopMutex, FALSE); }

NTSTATUS Device_Create(DRIVER_OBJECT* DriverObject) {
  KeInitializeMutex(&StartStopMutex, 0);
  RtlInitUnicodeString(&DeviceName, KTEXT("\\Device\\Kinetra2PM"));
  RtlInitUnicodeString(&LinkName, KTEXT("\\DosDevices\\Kinetra2PM"));
  UNICODE_STRING sddl;
  RtlInitUnicodeString(&sddl, DeviceSddl);

  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDeviceSecure(DriverObject, sizeof(PM_DEVICE_EXTENSION), &DeviceName,
                                         FILE_DEVICE_UNKNOWN, 0, FALSE, &sddl, &DeviceClassGuid, &device);
  if (!NT_SUCCESS(status))
    return status;
  status = IoCreateSymbolicLink(&LinkName, &DeviceName);
  if (!NT_SUCCESS(status)) {
    // The device already exists at this point, so a failed link has to take it down again.
    IoDeleteDevice(device);
    return status;
  }
  PmDeviceObject = device;
  auto* extension = static_cast<PM_DEVICE_EXTENSION*>(device->DeviceExtension);
  extension->DriverObject = DriverObject;
  extension->DeviceObject = device;
  return STATUS_SUCCESS;
}

void Device_Delete(DRIVER_OBJECT* DriverObject) {
  IoDeleteSymbolicLink(&LinkName);
  if (DriverObject->DeviceObject)
    IoDeleteDevice(DriverObject->DeviceObject);
  PmDeviceObject = nullptr;
}

NTSTATUS Device_Dispatch(DEVICE_OBJECT* DeviceObject, IRP* Irp) {
  // PmDeviceObject is set only after both device and link were created.
  if (DeviceObject != PmDeviceObject) {
    Irp->IoStatus.Status = STATUS_INVALID_PARAMETER_1;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return STATUS_INVALID_PARAMETER_1;
  }
  return Device_DispatchRequest(Irp);
}

NTSTATUS Device_DispatchRequest(IRP* Irp) {
  NTSTATUS status = STATUS_SUCCESS;
  ULONG_PTR information = 0;
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(Irp);
  // Any other major function, such as create or close, completes with success and zero
  // information.
  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
    const ULONG outputLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    const ULONG inputLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    PVOID input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
    switch (code) {
    case IOCTL_PM_START:
      status = Ioctl_Start();
      break;
    case IOCTL_PM_STOP:
      status = Ioctl_Stop();
      break;
    case IOCTL_PM_SET_WATCHED_PID:
      status = Ioctl_SetWatchedPid(input, inputLength);
      break;
    case IOCTL_PM_GET_EVENT:
      status = Ioctl_GetEvent(Irp->UserBuffer, outputLength, &information);
      break;
    default:
      status = STATUS_INVALID_DEVICE_REQUEST;
      break;
    }
  }
  Irp->IoStatus.Status = status;
  Irp->IoStatus.Information = information;
  IoCompleteRequest(Irp, IO_NO_INCREMENT);
  return status;
}
