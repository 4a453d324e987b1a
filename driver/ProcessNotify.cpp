#include "driver/ProcessNotify.h"

#include "driver/PmInterface.h"
#include "driver/WaitList.h"

namespace {

volatile ULONG WatchedPid;
// Changed only by register and unregister, which the caller serialises.
BOOLEAN Registered;

ULONG PidOf(HANDLE handle) { return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(handle)); }

} // namespace

ULONG ProcessNotify_WatchedPid() { return ReadULongAcquire(&WatchedPid); }

void ProcessNotify_SetWatchedPid(ULONG ProcessId) { WriteULongRelease(&WatchedPid, ProcessId); }

void ProcessNotify_Init() {
  WriteULongRelease(&WatchedPid, 0);
  Registered = FALSE;
}

void ProcessNotify_Callback(HANDLE ParentId, HANDLE ProcessId, BOOLEAN Create) {
  (void)ParentId;
  const ULONG pid = PidOf(ProcessId);
  const ULONG watched = ReadULongAcquire(&WatchedPid);
  if (Create) {
    // While no process is watched, creations are not queued.
    if (watched != 0 && pid != watched)
      WaitList_AddEntry(pid, PM_EVENT_CREATED);
    return;
  }
  if (watched != 0 && pid == watched) {
    // The watched process's own end ends the watch; compare first so that a pid the client
    // set meanwhile is kept.
    InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&WatchedPid), 0, static_cast<LONG>(watched));
    return;
  }
  WaitList_AddEntry(pid, PM_EVENT_ENDED);
}

NTSTATUS ProcessNotify_Register() {
  if (Registered)
    return STATUS_SUCCESS;
  const NTSTATUS status = PsSetCreateProcessNotifyRoutine(ProcessNotify_Callback, FALSE);
  if (NT_SUCCESS(status))
    Registered = TRUE;
  return status;
}

void ProcessNotify_Unregister() {
  if (!Registered)
    return;
  PsSetCreateProcessNotifyRoutine(ProcessNotify_Callback, TRUE);
  Registered = FALSE;
}

BOOLEAN ProcessNotify_IsRegistered() { return Registered; }
