#pragma once
// The driver's one device, \Device\Kinetra2PM with the link \DosDevices\Kinetra2PM, and the
// handling of its requests.
#include "driver/kernel/KernelLayer.h"

struct PM_DEVICE_EXTENSION {
  DRIVER_OBJECT* DriverObject;
  DEVICE_OBJECT* DeviceObject;
};

// Creates device and link; on failure nothing stays and the kernel's status comes back.
NTSTATUS Device_Create(DRIVER_OBJECT* DriverObject);
// Removes link and device.
void Device_Delete(DRIVER_OBJECT* DriverObject);
NTSTATUS Device_Dispatch(DEVICE_OBJECT* DeviceObject, IRP* Irp);
NTSTATUS Device_DispatchRequest(IRP* Irp);

// Start and stop run one at a time; unload takes the same lock.
void Device_LockStartStop();
void Device_UnlockStartStop();
