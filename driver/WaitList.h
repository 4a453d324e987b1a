#pragma once
// The event list: process events waiting for the client, newest first, in non-paged pool.
// Bounded: when full, the oldest event goes and is counted.
#include "driver/kernel/KernelLayer.h"

// Pool tag; its four bytes in memory read "XQNK".
constexpr ULONG PM_POOL_TAG = 0x4B4E5158;

constexpr ULONG WAITLIST_DEFAULT_LIMIT = 4096;

struct PM_EVENT_NODE {
  ULONG Kind;
  ULONG ProcessId;
  PM_EVENT_NODE* Next;  // older event
};
static_assert(sizeof(PM_EVENT_NODE) == 8 + sizeof(void*));

// Empty list, default limit, counters zero. Called once at load.
void WaitList_Init();
// Queues an event in front. False when no memory could be had (the event is lost).
BOOLEAN WaitList_AddEntry(ULONG ProcessId, ULONG Kind);
// Unlinks the newest event and hands the node over; false when the list is empty. The caller
// frees it with WaitList_FreeEntry once delivered, or gives it back with WaitList_PutBack.
BOOLEAN WaitList_GetEntry(PM_EVENT_NODE** Node);
void WaitList_PutBack(PM_EVENT_NODE* Node);
void WaitList_FreeEntry(PM_EVENT_NODE* Node);
void WaitList_Clear();

// Most events held at once (at least 1); a smaller limit drops the oldest at once.
void WaitList_SetLimit(ULONG Limit);
ULONG WaitList_Count();
// Events dropped because the list was full, and events lost for want of memory, since load.
ULONG WaitList_Dropped();
ULONG WaitList_Lost();
