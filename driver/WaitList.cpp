/*
 * Keeps process events in a singly linked list under one spin lock: adding and putting back push
 * at the head, taking pops the head, and overflow is cut from the tail. Calls that lengthen the
 * list or set its limit cut the excess under the lock, then free and count the cut nodes after
 * releasing it. A node belongs to the list while linked, and to the caller between
 * WaitList_GetEntry and WaitList_FreeEntry or WaitList_PutBack. WaitList_Init must run first,
 * since it sets up the lock and a non-zero limit.
 */
#include "driver/WaitList.h"

namespace {

// Touched only under WaitListLock, except the two counters (interlocked).
KSPIN_LOCK WaitListLock;
PM_EVENT_NODE* WaitListHead;
ULONG WaitListCount;
ULONG WaitListLimit;
volatile LONG WaitListDropped;
volatile LONG WaitListLost;

// Cuts the list after its first WaitListLimit nodes and returns the cut-off (oldest) part. The
// walk is as long as the limit, and happens only while the client lags that far behind.
PM_EVENT_NODE* CutOverflow_Locked(ULONG* cutCount) {
  *cutCount = 0;
  if (WaitListCount <= WaitListLimit)
    return nullptr;
  PM_EVENT_NODE* last = WaitListHead;
  // With a limit of 3 and 4 nodes, the loop takes two steps to the third node; the fourth becomes
  // the cut chain and cutCount is 1. The count is above the limit here, so last cannot become
  // null.
  for (ULONG i = 1; i < WaitListLimit; ++i)
    last = last->Next;
  PM_EVENT_NODE* cut = last->Next;
  last->Next = nullptr;
  *cutCount = WaitListCount - WaitListLimit;
  WaitListCount = WaitListLimit;
  return cut;
}

void FreeChain(PM_EVENT_NODE* node) {
  while (node) {
    // Read before the free, after which the node's memory is gone.
    PM_EVENT_NODE* next = node->Next;
    ExFreePoolWithTag(node, PM_POOL_TAG);
    node = next;
  }
}

void CountDropped(ULONG count) {
  for (ULONG i = 0; i < count; ++i)
    InterlockedIncrement(&WaitListDropped);
}

} // namespace

void WaitList_Init() {
  KeInitializeSpinLock(&WaitListLock);
  WaitListHead = nullptr;
  WaitListCount = 0;
  WaitListLimit = WAITLIST_DEFAULT_LIMIT;
  WaitListDropped = 0;
  WaitListLost = 0;
}

BOOLEAN WaitList_AddEntry(ULONG ProcessId, ULONG Kind) {
  auto* node = static_cast<PM_EVENT_NODE*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PM_EVENT_NODE), PM_POOL_TAG));
  if (!node) {
    DbgPrint("Kinetra2_Driver: WaitList_AddEntry->Problem reserving memory!\n");
    InterlockedIncrement(&WaitListLost);
    return FALSE;
  }
  node->Kind = Kind;
  node->ProcessId = ProcessId;
  node->Next = nullptr;

  ULONG cutCount = 0;
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  node->Next = WaitListHead;
  WaitListHead = node;
  ++WaitListCount;
  PM_EVENT_NODE* cut = CutOverflow_Locked(&cutCount);
  KfReleaseSpinLock(&WaitListLock, oldIrql);

  FreeChain(cut);
  CountDropped(cutCount);
  return TRUE;
}

BOOLEAN WaitList_GetEntry(PM_EVENT_NODE** Node) {
  if (!Node)
    return FALSE;
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  PM_EVENT_NODE* node = WaitListHead;
  if (node) {
    WaitListHead = node->Next;
    --WaitListCount;
  }
  KfReleaseSpinLock(&WaitListLock, oldIrql);
  if (!node)
    return FALSE;
  node->Next = nullptr;
  *Node = node;
  return TRUE;
}

void WaitList_PutBack(PM_EVENT_NODE* Node) {
  ULONG cutCount = 0;
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  Node->Next = WaitListHead;
  WaitListHead = Node;
  ++WaitListCount;
  // The cut keeps at least the head, so the node just put back is not the one freed.
  PM_EVENT_NODE* cut = CutOverflow_Locked(&cutCount);
  KfReleaseSpinLock(&WaitListLock, oldIrql);
  FreeChain(cut);
  CountDropped(cutCount);
}

void WaitList_FreeEntry(PM_EVENT_NODE* Node) {
  if (Node)
    ExFreePoolWithTag(Node, PM_POOL_TAG);
}

void WaitList_Clear() {
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  // The whole chain is detached under the lock and freed outside it; cleared events do not count
  // as dropped.
  PM_EVENT_NODE* chain = WaitListHead;
  WaitListHead = nullptr;
  WaitListCount = 0;
  KfReleaseSpinLock(&WaitListLock, oldIrql);
  FreeChain(chain);
}

void WaitList_SetLimit(ULONG Limit) {
  ULONG cutCount = 0;
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  // Zero becomes 1 because CutOverflow_Locked keeps the first node in any case: with a limit of 0
  // one node would stay linked while the count said 0.
  WaitListLimit = Limit ? Limit : 1;
  PM_EVENT_NODE* cut = CutOverflow_Locked(&cutCount);
  KfReleaseSpinLock(&WaitListLock, oldIrql);
  FreeChain(cut);
  CountDropped(cutCount);
}

ULONG WaitList_Count() {
  const KIRQL oldIrql = KfAcquireSpinLock(&WaitListLock);
  const ULONG count = WaitListCount;
  KfReleaseSpinLock(&WaitListLock, oldIrql);
  return count;
}

ULONG WaitList_Dropped() { return ReadULongAcquire(reinterpret_cast<volatile ULONG*>(&WaitListDropped)); }
ULONG WaitList_Lost() { return ReadULongAcquire(reinterpret_cast<volatile ULONG*>(&WaitListLost)); }
