#pragma once
// Load and unload of the process-monitor driver.
#include "driver/kernel/KernelLayer.h"

NTSTATUS DriverEntry(DRIVER_OBJECT* DriverObject, UNICODE_STRING* RegistryPath);
void Driver_Unload(DRIVER_OBJECT* DriverObject);
