#pragma once
// Process notification: which process is watched, and the routine the kernel calls on every
// process start and end.
#include "driver/kernel/KernelLayer.h"

// The watched process id, 0 when none. One aligned word, read and written whole.
ULONG ProcessNotify_WatchedPid();
void ProcessNotify_SetWatchedPid(ULONG ProcessId);

// Not watched and not registered. Called once at load.
void ProcessNotify_Init();
void ProcessNotify_Callback(HANDLE ParentId, HANDLE ProcessId, BOOLEAN Create);
// Registers the callback unless it is registered already; returns the kernel's status.
NTSTATUS ProcessNotify_Register();
void ProcessNotify_Unregister();
BOOLEAN ProcessNotify_IsRegistered();
