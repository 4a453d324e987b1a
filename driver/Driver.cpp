/*
 * Sets up the wait list and process notification before the device can deliver requests, and on
 * unload shuts notification down before removing the device.
 */
#include "driver/Driver.h"

#include "driver/Device.h"
#include "driver/ProcessNotify.h"
#include "driver/WaitList.h"

NTSTATUS DriverEntry(DRIVER_OBJECT* DriverObject, UNICODE_STRING* RegistryPath) {
  (void)RegistryPath;
  // Nothing survives a previous load.
  WaitList_Init();
  ProcessNotify_Init();
  const NTSTATUS status = Device_Create(DriverObject);
  if (!NT_SUCCESS(status))
    return status;
  for (UCHAR major = 0; major < IRP_MJ_PNP; ++major)
    DriverObject->MajorFunction[major] = Device_Dispatch;
  DriverObject->DriverUnload = Driver_Unload;
  return STATUS_SUCCESS;
}

void Driver_Unload(DRIVER_OBJECT* DriverObject) {
  // Holding the lock keeps a start or stop request from interleaving with this teardown.
  Device_LockStartStop();
  ProcessNotify_Unregister();
  WaitList_Clear();
  Device_UnlockStartStop();
  Device_Delete(DriverObject);
}
