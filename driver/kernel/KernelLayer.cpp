// User-mode implementation of the kernel layer: pool, locks, process notification, user-buffer
// access, devices, links and request dispatch. Faults can be injected (KernelFaults.h). A misuse
// that would stop a real system (touching user memory at DISPATCH_LEVEL, freeing with a wrong
// tag, a request left uncompleted) stops the process with a message instead.
#include "driver/kernel/KernelLayer.h"
#include "driver/kernel/KernelFaults.h"
#include "driver/kernel/KernelHost.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <shared_mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Never returns, so code after a check may take the checked condition as met; none of the callers
// has a fallback path.
[[noreturn]] void bugCheck(const char* what) {
  std::fprintf(stderr, "*** kernel layer stop: %s\n", what);
  std::abort();
}

// Each thread carries its own level and begins at PASSIVE_LEVEL. Only the spin lock routines
// change it; the other routines just check it.
thread_local KIRQL currentIrql = PASSIVE_LEVEL;

// Takes one from a counter that is above zero; relaxed, so tests' fault counters add no
// ordering that could hide a race from the thread sanitizer.
bool takeOne(std::atomic<int>& counter) {
  int value = counter.load(std::memory_order_relaxed);
  while (value > 0) {
    // A failed exchange reloads value, so the loop tests the fresh count. Two threads racing for a
    // last 1 cannot both take it, and the counter cannot reach -1.
    if (counter.compare_exchange_weak(value, value - 1, std::memory_order_relaxed))
      return true;
  }
  return false;
}

// Injected failures waiting to be used up, shared by all threads. The counters go down one at a
// time through takeOne; deviceStatus and linkStatus are swapped back to STATUS_SUCCESS by the
// creation that reads them. outstanding is no fault but a live count, so reset() leaves it alone.
struct Faults {
  std::atomic<int> allocSkip{0};
  std::atomic<int> allocFail{0};
  std::atomic<int> registrationFail{0};
  std::atomic<NTSTATUS> registrationStatus{STATUS_SUCCESS};
  std::atomic<NTSTATUS> deviceStatus{STATUS_SUCCESS};
  std::atomic<NTSTATUS> linkStatus{STATUS_SUCCESS};
  std::atomic<int> copyFail{0};
  // Lets inUserSpace skip poisonMutex while no range is poisoned.
  std::atomic<bool> anyPoison{false};
  std::mutex poisonMutex;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> poison;  // [begin, end)
  std::atomic<std::size_t> outstanding{0};
};

Faults& faultState() {
  static Faults f;
  return f;
}

// ---- Pool ----
constexpr ULONG kPoolMagic = 0x6C6F6F50;  // "Pool"
// Lies directly in front of the block the driver sees. The alignment rounds its size up to a
// multiple of 16, so the driver's pointer is aligned to 16 whenever malloc's is.
struct alignas(16) PoolHeader {
  SIZE_T size;
  ULONG tag;
  ULONG magic;
};

// ---- Process notification ----
constexpr std::size_t kMaxNotifyRoutines = 64;
struct NotifyTable {
  std::shared_mutex rundown;  // calls hold it shared, changes exclusive
  std::vector<PCREATE_PROCESS_NOTIFY_ROUTINE> routines;
};
NotifyTable& notifyTable() {
  static NotifyTable t;
  return t;
}

// ---- Object namespace ----
struct DeviceRecord {
  // The driver holds this member's address and byObject is keyed by it, so a record must stay
  // where it was made: it is shared by pointer, not copied.
  DEVICE_OBJECT object{};
  // object.DeviceExtension points into this vector, so it must not be resized once the device
  // exists.
  std::vector<unsigned char> extension;
  std::u16string name;  // folded
  bool exclusive = false;
  // Holds for devices made by IoCreateDevice; parseSddl clears it, after which only the two flags
  // below grant access.
  bool allowEveryone = true;
  bool allowSystem = false;
  bool allowAdmins = false;
  bool deleted = false;
  // Counts handles and also opens whose IRP_MJ_CREATE is still running. Guarded by the namespace
  // mutex, as is deleted.
  int openCount = 0;
};

// The mutex guards the three maps and the chain of devices hanging off a driver object. A device
// without a name appears in byObject only, so it can be deleted but not opened by name.
struct Namespace {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<DeviceRecord>> devices;  // by folded name
  std::map<DEVICE_OBJECT*, std::shared_ptr<DeviceRecord>> byObject;
  std::map<std::u16string, std::u16string> links;  // folded link -> folded device name
};
Namespace& objects() {
  static Namespace n;
  return n;
}

std::atomic<uid_t> systemUid{0};

// Lowers ASCII letters only; other characters must match exactly. Names are folded before they are
// stored or looked up, which makes lookups ignore ASCII case.
std::u16string fold(const std::u16string& s) {
  std::u16string r = s;
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

// Length counts bytes and the text needs no terminator: Length 14 gives 7 characters. A null
// string or buffer gives an empty name, which createDevice takes as a device without a name.
std::u16string fromUnicode(const UNICODE_STRING* s) {
  if (!s || !s->Buffer)
    return {};
  return std::u16string(s->Buffer, s->Length / sizeof(WCHAR));
}

bool startsWith(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// ---- Debug output ----
std::mutex debugMutex;
std::function<void(const std::string&)> debugSink;

} // namespace

KIRQL KeGetCurrentIrql() { return currentIrql; }

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T NumberOfBytes, ULONG Tag) {
  Faults& f = faultState();
  // Skips are used up first, and allocFail is touched only once they are gone. With skip 2 and
  // count 1, two allocations go on to malloc, the third fails and the fourth goes on again.
  if (!takeOne(f.allocSkip) && takeOne(f.allocFail))
    return nullptr;
  void* block = std::malloc(sizeof(PoolHeader) + NumberOfBytes);
  if (!block)
    return nullptr;
  auto* header = new (block) PoolHeader{NumberOfBytes, Tag, kPoolMagic};
  f.outstanding.fetch_add(1, std::memory_order_relaxed);
  return header + 1;
}

void ExFreePoolWithTag(PVOID P, ULONG Tag) {
  if (!P)
    bugCheck("ExFreePoolWithTag of a null block");
  // Steps back over the header that ExAllocatePoolWithTag put in front, so P must be the very
  // pointer it returned, not one inside the block.
  auto* header = static_cast<PoolHeader*>(P) - 1;
  if (header->magic != kPoolMagic)
    bugCheck("ExFreePoolWithTag of a block not from the pool");
  if (header->tag != Tag)
    bugCheck("ExFreePoolWithTag with a tag other than the block's");
  header->magic = 0;
  std::free(header);
  faultState().outstanding.fetch_sub(1, std::memory_order_relaxed);
}

void KeInitializeSpinLock(KSPIN_LOCK* SpinLock) { __atomic_store_n(SpinLock, 0, __ATOMIC_RELEASE); }

KIRQL KfAcquireSpinLock(KSPIN_LOCK* SpinLock) {
  KIRQL old = currentIrql;
  if (old > DISPATCH_LEVEL)
    bugCheck("KfAcquireSpinLock above DISPATCH_LEVEL");
  // The level rises before the wait, so a thread still spinning already counts as being at
  // DISPATCH_LEVEL. The lock is not recursive: a thread that takes it twice spins forever.
  currentIrql = DISPATCH_LEVEL;
  while (__atomic_exchange_n(SpinLock, ULONG_PTR{1}, __ATOMIC_ACQUIRE) != 0) {
    // Waiting only reads, so the waiters do not keep writing to the lock's cache line; the
    // exchange is tried again once the lock looks free. The yield lets a holder that lost its
    // processor run.
    while (__atomic_load_n(SpinLock, __ATOMIC_RELAXED) != 0)
      std::this_thread::yield();
  }
  return old;
}

// NewIrql must be the level this lock's acquire returned. With two nested locks taken from
// PASSIVE_LEVEL, the inner release goes back to DISPATCH_LEVEL and the outer one to PASSIVE_LEVEL.
void KfReleaseSpinLock(KSPIN_LOCK* SpinLock, KIRQL NewIrql) {
  if (__atomic_load_n(SpinLock, __ATOMIC_RELAXED) == 0)
    bugCheck("KfReleaseSpinLock of a free lock");
  __atomic_store_n(SpinLock, ULONG_PTR{0}, __ATOMIC_RELEASE);
  currentIrql = NewIrql;
}

void KeInitializeMutex(KMUTEX* Mutex, ULONG) {
  __atomic_store_n(&Mutex->Owner, ULONG_PTR{0}, __ATOMIC_RELAXED);
  Mutex->Depth = 0;
  __atomic_store_n(&Mutex->Word, ULONG_PTR{0}, __ATOMIC_RELEASE);
}

NTSTATUS KeWaitForMutexObject(KMUTEX* Mutex) {
  if (currentIrql > APC_LEVEL)
    bugCheck("KeWaitForMutexObject above APC_LEVEL");
  const auto self = static_cast<ULONG_PTR>(pthread_self());
  // A relaxed read is enough: only this thread ever stores its own id here, so a stale value from
  // another thread can never look like self. A match means the mutex is already held and just
  // nests deeper.
  if (__atomic_load_n(&Mutex->Owner, __ATOMIC_RELAXED) == self) {
    ++Mutex->Depth;
    return STATUS_SUCCESS;
  }
  // Word is the actual lock. Owner and Depth are written only while it is held, so Depth needs no
  // atomic access.
  while (__atomic_exchange_n(&Mutex->Word, ULONG_PTR{1}, __ATOMIC_ACQUIRE) != 0)
    std::this_thread::yield();
  __atomic_store_n(&Mutex->Owner, self, __ATOMIC_RELAXED);
  Mutex->Depth = 1;
  return STATUS_SUCCESS;
}

LONG KeReleaseMutex(KMUTEX* Mutex, BOOLEAN) {
  const auto self = static_cast<ULONG_PTR>(pthread_self());
  if (__atomic_load_n(&Mutex->Owner, __ATOMIC_RELAXED) != self)
    bugCheck("KeReleaseMutex by a thread that does not hold it");
  if (--Mutex->Depth == 0) {
    // Owner must be cleared before Word is released. The other way round, the next holder could
    // store its id first and have it overwritten with 0, and its own release would then stop the
    // process.
    __atomic_store_n(&Mutex->Owner, ULONG_PTR{0}, __ATOMIC_RELAXED);
    __atomic_store_n(&Mutex->Word, ULONG_PTR{0}, __ATOMIC_RELEASE);
  }
  return 0;
}

// Pairs with WriteULongRelease: a reader that sees the released value also sees what the writer
// stored before it.
ULONG ReadULongAcquire(const volatile ULONG* Source) {
  return __atomic_load_n(const_cast<const ULONG*>(Source), __ATOMIC_ACQUIRE);
}

void WriteULongRelease(volatile ULONG* Destination, ULONG Value) {
  __atomic_store_n(const_cast<ULONG*>(Destination), Value, __ATOMIC_RELEASE);
}

LONG InterlockedCompareExchange(volatile LONG* Destination, LONG Exchange, LONG Comperand) {
  LONG expected = Comperand;
  __atomic_compare_exchange_n(const_cast<LONG*>(Destination), &expected, Exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  // Holds the old value either way: a failed exchange writes the current value into expected, a
  // successful one leaves Comperand there. With 5 stored, Comperand 3 returns 5 and changes
  // nothing; Comperand 5 returns 5 and stores Exchange.
  return expected;
}

LONG InterlockedIncrement(volatile LONG* Addend) {
  return __atomic_add_fetch(const_cast<LONG*>(Addend), 1, __ATOMIC_SEQ_CST);
}

NTSTATUS PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE NotifyRoutine, BOOLEAN Remove) {
  if (currentIrql != PASSIVE_LEVEL)
    bugCheck("PsSetCreateProcessNotifyRoutine above PASSIVE_LEVEL");
  NotifyTable& t = notifyTable();
  // Only registration can be made to fail, so a driver's cleanup can still remove its routine
  // while failures are pending.
  if (!Remove) {
    Faults& f = faultState();
    if (takeOne(f.registrationFail))
      return f.registrationStatus.load();
  }
  // Waits until the notifyProcess calls in progress have left, so after a removal returns, the
  // routine is neither running nor called again. A notify routine must not call this itself: its
  // thread already holds the lock shared.
  std::unique_lock lock(t.rundown);
  auto it = std::find(t.routines.begin(), t.routines.end(), NotifyRoutine);
  if (Remove) {
    if (it == t.routines.end())
      return STATUS_PROCEDURE_NOT_FOUND;
    t.routines.erase(it);
    return STATUS_SUCCESS;
  }
  // Registering a routine twice is refused, and so is a 65th one, both with the same status.
  if (it != t.routines.end() || t.routines.size() >= kMaxNotifyRoutines)
    return STATUS_INVALID_PARAMETER;
  t.routines.push_back(NotifyRoutine);
  return STATUS_SUCCESS;
}

namespace {

bool inUserSpace(std::uintptr_t address, SIZE_T length) {
  // The lowest 64 KiB are never mapped, as on Windows.
  if (address < 0x10000 || address + length < address)
    return false;
  Faults& f = faultState();
  if (!f.anyPoison.load(std::memory_order_relaxed))
    return true;
  std::lock_guard lock(f.poisonMutex);
  // Both ranges are half open. With [0x20000, 0x20010) poisoned, one byte at 0x2000F faults and
  // one at 0x20010 does not.
  for (const auto& [begin, end] : f.poison)
    if (address < end && address + length > begin)
      return false;
  return true;
}

NTSTATUS probe(const volatile void* Address, SIZE_T Length, ULONG Alignment) {
  if (currentIrql >= DISPATCH_LEVEL)
    bugCheck("user buffer probed at DISPATCH_LEVEL");
  // An empty buffer passes at any address, null and misaligned ones included, but the level check
  // above still applies to it.
  if (Length == 0)
    return STATUS_SUCCESS;
  const auto address = reinterpret_cast<std::uintptr_t>(Address);
  // Alignment is judged before the range, so an address that is both misaligned and out of range
  // reports the misalignment.
  if (Alignment > 1 && address % Alignment != 0)
    return STATUS_DATATYPE_MISALIGNMENT;
  return inUserSpace(address, Length) ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION;
}

NTSTATUS touchUser(std::uintptr_t address, SIZE_T length) {
  if (currentIrql >= DISPATCH_LEVEL)
    bugCheck("user buffer touched at DISPATCH_LEVEL");
  if (length == 0)
    return STATUS_SUCCESS;
  // Checks the range again although a probe may have passed, since user memory can change in
  // between. The injected failure is taken first, so it is used up even when the address is bad;
  // an empty copy returned above and uses none.
  if (takeOne(faultState().copyFail) || !inUserSpace(address, length))
    return STATUS_ACCESS_VIOLATION;
  return STATUS_SUCCESS;
}

} // namespace

NTSTATUS KlProbeForRead(const volatile void* Address, SIZE_T Length, ULONG Alignment) {
  return probe(Address, Length, Alignment);
}

NTSTATUS KlProbeForWrite(volatile void* Address, SIZE_T Length, ULONG Alignment) {
  return probe(Address, Length, Alignment);
}

NTSTATUS KlCopyFromUser(void* Destination, const volatile void* UserSource, SIZE_T Length) {
  NTSTATUS status = touchUser(reinterpret_cast<std::uintptr_t>(UserSource), Length);
  // The whole range is judged before the first byte moves, so a failure leaves Destination as it
  // was. The test of Length keeps null pointers away from memcpy.
  if (NT_SUCCESS(status) && Length)
    std::memcpy(Destination, const_cast<const void*>(UserSource), Length);
  return status;
}

NTSTATUS KlCopyToUser(volatile void* UserDestination, const void* Source, SIZE_T Length) {
  NTSTATUS status = touchUser(reinterpret_cast<std::uintptr_t>(UserDestination), Length);
  if (NT_SUCCESS(status) && Length)
    std::memcpy(const_cast<void*>(UserDestination), Source, Length);
  return status;
}

void RtlInitUnicodeString(UNICODE_STRING* DestinationString, const WCHAR* SourceString) {
  std::size_t n = 0;
  if (SourceString)
    while (SourceString[n])
      ++n;
  // Lengths are in bytes and only MaximumLength counts the terminator: a text of 7 characters
  // gives 14 and 16. Buffer points at the caller's text, which must outlive the string.
  DestinationString->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  DestinationString->MaximumLength = static_cast<USHORT>(SourceString ? (n + 1) * sizeof(WCHAR) : 0);
  DestinationString->Buffer = const_cast<WCHAR*>(SourceString);
}

ULONG DbgPrint(const char* Format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, Format);
  // Longer output is cut to 511 characters and a terminator.
  std::vsnprintf(buffer, sizeof buffer, Format, args);
  va_end(args);
  // Held while the sink runs, so messages arrive one at a time. A sink must not call DbgPrint or
  // setDebugSink, as the mutex is not recursive.
  std::lock_guard lock(debugMutex);
  if (debugSink)
    debugSink(buffer);
  else
    std::fputs(buffer, stderr);
  return 0;
}

IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* Irp) { return &Irp->CurrentStackLocation; }

// Only marks the request; dispatch looks at the mark when the routine returns. A driver therefore
// has to complete each request before returning and cannot leave one pending.
void IofCompleteRequest(IRP* Irp, CCHAR) {
  if (Irp->Completed)
    bugCheck("request completed twice");
  Irp->Completed = TRUE;
}

namespace {

NTSTATUS createDevice(DRIVER_OBJECT* driver, ULONG extensionSize, UNICODE_STRING* deviceName, ULONG deviceType,
                      ULONG characteristics, BOOLEAN exclusive, DEVICE_OBJECT** deviceObject,
                      const std::shared_ptr<DeviceRecord>& record) {
  *deviceObject = nullptr;
  // The exchange uses up the injected status, so one request for a failure hits one creation.
  NTSTATUS injected = faultState().deviceStatus.exchange(STATUS_SUCCESS);
  if (!NT_SUCCESS(injected))
    return injected;
  // The record is filled in before the lock is taken, which is fine because no other thread can
  // reach it until it enters the maps. Its access flags were set by the caller for the same
  // reason.
  record->name = fold(fromUnicode(deviceName));
  record->extension.assign(extensionSize, 0);
  record->exclusive = exclusive != 0;
  record->object.DriverObject = driver;
  record->object.DeviceExtension = extensionSize ? record->extension.data() : nullptr;
  record->object.DeviceType = deviceType;
  record->object.Characteristics = characteristics;

  Namespace& ns = objects();
  std::lock_guard lock(ns.mutex);
  if (!record->name.empty()) {
    if (!startsWith(record->name, u"\\device\\"))
      return STATUS_OBJECT_NAME_INVALID;
    // Devices and links share one set of names, so neither may take a name the other uses.
    if (ns.devices.count(record->name) || ns.links.count(record->name))
      return STATUS_OBJECT_NAME_COLLISION;
    ns.devices[record->name] = record;
  }
  ns.byObject[&record->object] = record;
  // The new device becomes the head of the driver's chain, which loadDriver and unloadDriver walk
  // to remove leftovers.
  record->object.NextDevice = driver->DeviceObject;
  driver->DeviceObject = &record->object;
  *deviceObject = &record->object;
  return STATUS_SUCCESS;
}

// The user-mode reading of an SDDL access list: "D:P" and allow-all ACEs for SY and BA.
bool parseSddl(const std::u16string& sddl, DeviceRecord& record) {
  if (!startsWith(sddl, u"D:P"))
    return false;
  std::u16string rest = sddl.substr(3);
  // From here on access comes only from the entries that follow, so a bare "D:P" lets nobody in.
  record.allowEveryone = false;
  while (!rest.empty()) {
    if (startsWith(rest, u"(A;;GA;;;SY)")) {
      record.allowSystem = true;
    } else if (startsWith(rest, u"(A;;GA;;;BA)")) {
      record.allowAdmins = true;
    } else {
      return false;
    }
    // Both accepted entries are 12 characters long. "D:P(A;;GA;;;SY)(A;;GA;;;BA)" leaves 24
    // characters after the prefix, then 12, then none, and sets both flags.
    rest = rest.substr(12);
  }
  return true;
}

// The caller must hold ns.mutex. A device that is not registered, such as one deleted twice, stops
// the process.
void removeDevice(Namespace& ns, DEVICE_OBJECT* device) {
  auto it = ns.byObject.find(device);
  if (it == ns.byObject.end())
    bugCheck("IoDeleteDevice of an unknown device");
  // Keeps the record alive through the rest of the function: the maps may hold the last
  // references, and device points into the record.
  std::shared_ptr<DeviceRecord> record = it->second;
  ns.byObject.erase(it);
  if (!record->name.empty())
    ns.devices.erase(record->name);
  DRIVER_OBJECT* driver = device->DriverObject;
  // Walks the links rather than the devices, so the head of the chain is unhooked the same way as
  // one further in.
  for (DEVICE_OBJECT** p = &driver->DeviceObject; *p; p = &(*p)->NextDevice) {
    if (*p == device) {
      *p = device->NextDevice;
      break;
    }
  }
  // Open handles may still share the record; this makes dispatch turn their requests away.
  record->deleted = true;
}

} // namespace

NTSTATUS IoCreateDevice(DRIVER_OBJECT* DriverObject, ULONG DeviceExtensionSize, UNICODE_STRING* DeviceName,
                        ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        DEVICE_OBJECT** DeviceObject) {
  auto record = std::make_shared<DeviceRecord>();
  return createDevice(DriverObject, DeviceExtensionSize, DeviceName, DeviceType, DeviceCharacteristics, Exclusive,
                      DeviceObject, record);
}

NTSTATUS IoCreateDeviceSecure(DRIVER_OBJECT* DriverObject, ULONG DeviceExtensionSize, UNICODE_STRING* DeviceName,
                              ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                              const UNICODE_STRING* DefaultSDDLString, const GUID* DeviceClassGuid,
                              DEVICE_OBJECT** DeviceObject) {
  *DeviceObject = nullptr;
  // The class GUID must be given but is not used further.
  if (!DeviceClassGuid)
    return STATUS_INVALID_PARAMETER;
  auto record = std::make_shared<DeviceRecord>();
  if (!parseSddl(fromUnicode(DefaultSDDLString), *record))
    return STATUS_INVALID_PARAMETER;
  return createDevice(DriverObject, DeviceExtensionSize, DeviceName, DeviceType, DeviceCharacteristics, Exclusive,
                      DeviceObject, record);
}

void IoDeleteDevice(DEVICE_OBJECT* DeviceObject) {
  Namespace& ns = objects();
  std::lock_guard lock(ns.mutex);
  removeDevice(ns, DeviceObject);
}

NTSTATUS IoCreateSymbolicLink(UNICODE_STRING* SymbolicLinkName, UNICODE_STRING* DeviceName) {
  NTSTATUS injected = faultState().linkStatus.exchange(STATUS_SUCCESS);
  if (!NT_SUCCESS(injected))
    return injected;
  const std::u16string link = fold(fromUnicode(SymbolicLinkName));
  const std::u16string target = fold(fromUnicode(DeviceName));
  if (!startsWith(link, u"\\dosdevices\\") && !startsWith(link, u"\\??\\"))
    return STATUS_OBJECT_NAME_INVALID;
  const std::u16string key = u"\\dosdevices\\" + link.substr(link.find(u'\\', 1) + 1);
  Namespace& ns = objects();
  std::lock_guard lock(ns.mutex);
  if (ns.links.count(key) || ns.devices.count(key))
    return STATUS_OBJECT_NAME_COLLISION;
  // The target is not looked up here, so a link may be made before its device; openDevice resolves
  // it on each open.
  ns.links[key] = target;
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(UNICODE_STRING* SymbolicLinkName) {
  const std::u16string link = fold(fromUnicode(SymbolicLinkName));
  if (!startsWith(link, u"\\dosdevices\\") && !startsWith(link, u"\\??\\"))
    return STATUS_OBJECT_NAME_INVALID;
  const std::u16string key = u"\\dosdevices\\" + link.substr(link.find(u'\\', 1) + 1);
  Namespace& ns = objects();
  std::lock_guard lock(ns.mutex);
  return ns.links.erase(key) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

// ---- The kernel's side ----------------------------------------------------------------------

namespace kl {

// An open handle. Sharing the record keeps the device object and its extension valid after
// IoDeleteDevice, until closeFile. The driver object is not kept alive, hence the rule to close
// handles before unloadDriver.
struct FileObject {
  std::shared_ptr<DeviceRecord> device;
};

namespace {

NTSTATUS invalidDeviceRequest(DEVICE_OBJECT*, IRP* Irp) {
  Irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  Irp->IoStatus.Information = 0;
  IoCompleteRequest(Irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS dispatch(FileObject* file, IRP& irp, UCHAR major, ULONG_PTR* information) {
  if (information)
    *information = 0;
  DeviceRecord& record = *file->device;
  {
    // Released again before the driver runs, because the driver's routine may create or delete
    // devices and links, which take the same mutex.
    std::lock_guard lock(objects().mutex);
    if (record.deleted)
      return STATUS_NO_SUCH_DEVICE;
  }
  irp.IoStatus = {STATUS_SUCCESS, 0};
  irp.Completed = FALSE;
  irp.CurrentStackLocation.MajorFunction = major;
  irp.CurrentStackLocation.DeviceObject = &record.object;
  DRIVER_OBJECT* driver = record.object.DriverObject;
  const NTSTATUS returned = driver->MajorFunction[major](&record.object, &irp);
  if (!irp.Completed)
    bugCheck("request returned without being completed");
  // The status is given twice, in the request and as the return value, and the two have to agree.
  if (returned != irp.IoStatus.Status)
    bugCheck("dispatch routine returned a status other than the request's");
  // Catches a routine that returns while still holding a spin lock.
  if (currentIrql != PASSIVE_LEVEL)
    bugCheck("dispatch routine returned above PASSIVE_LEVEL");
  // Passed on for failed requests too. It stays 0 when the device was already deleted and the
  // driver was not called.
  if (information)
    *information = irp.IoStatus.Information;
  return irp.IoStatus.Status;
}

} // namespace

NTSTATUS loadDriver(PDRIVER_INITIALIZE entry, DRIVER_OBJECT** driver) {
  *driver = nullptr;
  auto* object = new DRIVER_OBJECT{};
  // Fills the whole table before the entry routine runs, so functions the driver does not set are
  // answered with STATUS_INVALID_DEVICE_REQUEST and dispatch never calls a null pointer.
  for (auto& routine : object->MajorFunction)
    routine = invalidDeviceRequest;
  // Stored before the entry routine, so the account is known by the time a device can be opened.
  systemUid.store(geteuid());
  UNICODE_STRING registryPath;
  RtlInitUnicodeString(&registryPath, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Kinetra2PM");
  const NTSTATUS status = entry(object, &registryPath);
  if (!NT_SUCCESS(status)) {
    // A failed entry must leave nothing behind; drop what it did leave so the next load works.
    Namespace& ns = objects();
    std::lock_guard lock(ns.mutex);
    // Each pass unhooks the head of the chain, so the loop ends when the chain is empty.
    while (object->DeviceObject)
      removeDevice(ns, object->DeviceObject);
    delete object;
    return status;
  }
  *driver = object;
  return status;
}

void unloadDriver(DRIVER_OBJECT* driver) {
  if (!driver)
    return;
  // Runs without the mutex, since the unload routine's own IoDeleteDevice and IoDeleteSymbolicLink
  // calls take it.
  if (driver->DriverUnload)
    driver->DriverUnload(driver);
  Namespace& ns = objects();
  std::lock_guard lock(ns.mutex);
  while (driver->DeviceObject)
    removeDevice(ns, driver->DeviceObject);
  delete driver;
}

NTSTATUS openDevice(const std::u16string& name, uid_t uid, FileObject** file) {
  *file = nullptr;
  std::u16string folded = fold(name);
  // Both Win32 prefixes are 4 characters long. "\\.\Kinetra2PM" becomes "\dosdevices\kinetra2pm",
  // the form in which links are stored; a "\Device\" name goes on unchanged apart from its case.
  if (startsWith(folded, u"\\\\.\\"))
    folded = u"\\dosdevices\\" + folded.substr(4);
  else if (startsWith(folded, u"\\??\\"))
    folded = u"\\dosdevices\\" + folded.substr(4);

  std::shared_ptr<DeviceRecord> record;
  {
    Namespace& ns = objects();
    std::lock_guard lock(ns.mutex);
    auto link = ns.links.find(folded);
    // One link is followed, not a chain: what it leads to must be a device name.
    if (link != ns.links.end())
      folded = link->second;
    auto it = ns.devices.find(folded);
    if (it == ns.devices.end())
      return STATUS_OBJECT_NAME_NOT_FOUND;
    record = it->second;
    // An open device admits anyone. Otherwise SY admits the account that loaded the driver and BA
    // admits uid 0, so a driver loaded by uid 1000 with SY alone refuses even root.
    const bool allowed = record->allowEveryone || (record->allowSystem && uid == systemUid.load()) ||
                         (record->allowAdmins && uid == 0);
    if (!allowed)
      return STATUS_ACCESS_DENIED;
    if (record->exclusive && record->openCount > 0)
      return STATUS_ACCESS_DENIED;
    // Counted under the same lock as the check for exclusive use, so two opens at once cannot both
    // get an exclusive device.
    ++record->openCount;
  }
  auto* opened = new FileObject{record};
  IRP irp{};
  const NTSTATUS status = dispatch(opened, irp, IRP_MJ_CREATE, nullptr);
  if (!NT_SUCCESS(status)) {
    std::lock_guard lock(objects().mutex);
    // The driver refused the open, so the count taken above is given back. No cleanup or close
    // follows, as no handle came to exist.
    --record->openCount;
    delete opened;
    return status;
  }
  *file = opened;
  return status;
}

void closeFile(FileObject* file) {
  if (!file)
    return;
  IRP irp{};
  // The results of both requests are ignored: the handle goes away whatever the driver answers.
  // For a deleted device neither request reaches the driver.
  dispatch(file, irp, IRP_MJ_CLEANUP, nullptr);
  irp = IRP{};
  dispatch(file, irp, IRP_MJ_CLOSE, nullptr);
  {
    std::lock_guard lock(objects().mutex);
    --file->device->openCount;
  }
  delete file;
}

NTSTATUS deviceIoControl(FileObject* file, ULONG code, void* input, ULONG inputLength, void* output,
                         ULONG outputLength, ULONG_PTR* information) {
  IRP irp{};
  irp.UserBuffer = output;
  auto& p = irp.CurrentStackLocation.Parameters.DeviceIoControl;
  p.OutputBufferLength = outputLength;
  p.InputBufferLength = inputLength;
  p.IoControlCode = code;
  p.Type3InputBuffer = input;
  return dispatch(file, irp, IRP_MJ_DEVICE_CONTROL, information);
}

NTSTATUS sendRequest(FileObject* file, UCHAR majorFunction, void* buffer, ULONG length, ULONG_PTR* information) {
  // majorFunction indexes the driver's table in dispatch, so a larger value would read past its
  // end. On this return *information is left as it was.
  if (majorFunction > IRP_MJ_MAXIMUM_FUNCTION)
    return STATUS_INVALID_PARAMETER;
  IRP irp{};
  irp.UserBuffer = buffer;
  irp.CurrentStackLocation.Parameters.Read.Length = length;
  return dispatch(file, irp, majorFunction, information);
}

void notifyProcess(ULONG parentId, ULONG processId, bool create) {
  NotifyTable& t = notifyTable();
  // Held across all the calls, which is what makes a removal wait for them. The routines run on
  // the caller's thread in the order they were registered.
  std::shared_lock lock(t.rundown);
  for (PCREATE_PROCESS_NOTIFY_ROUTINE routine : t.routines)
    routine(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(parentId)),
            reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(processId)), create ? TRUE : FALSE);
}

int notifyRoutineCount() {
  NotifyTable& t = notifyTable();
  std::shared_lock lock(t.rundown);
  return static_cast<int>(t.routines.size());
}

void setDebugSink(std::function<void(const std::string&)> sink) {
  // Waits for a message being written, so once this returns the old sink is no longer running and
  // what it refers to may go away.
  std::lock_guard lock(debugMutex);
  debugSink = std::move(sink);
}

uid_t systemAccount() { return systemUid.load(); }

} // namespace kl

// ---- Fault injection ------------------------------------------------------------------------

namespace kl::faults {

void reset() {
  Faults& f = faultState();
  f.allocSkip = 0;
  f.allocFail = 0;
  f.registrationFail = 0;
  f.registrationStatus = STATUS_SUCCESS;
  f.deviceStatus = STATUS_SUCCESS;
  f.linkStatus = STATUS_SUCCESS;
  f.copyFail = 0;
  std::lock_guard lock(f.poisonMutex);
  f.poison.clear();
  f.anyPoison = false;
}

void failAllocations(int count, int skip) {
  // Both values replace what an earlier call left; they do not add to it.
  faultState().allocSkip = skip;
  faultState().allocFail = count;
}

void failNotifyRegistration(NTSTATUS status, int count) {
  faultState().registrationStatus = status;
  faultState().registrationFail = count;
}

// One status is pending at a time: a later call replaces it, and STATUS_SUCCESS cancels it.
void failDeviceCreation(NTSTATUS status) { faultState().deviceStatus = status; }
void failSymbolicLink(NTSTATUS status) { faultState().linkStatus = status; }

void poisonUserRange(const void* address, std::size_t length) {
  Faults& f = faultState();
  std::lock_guard lock(f.poisonMutex);
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  // Ranges add up until reset(); 16 bytes at 0x20000 are stored as [0x20000, 0x20010).
  f.poison.emplace_back(begin, begin + length);
  f.anyPoison = true;
}

void failUserCopies(int count) { faultState().copyFail = count; }

std::size_t outstandingAllocations() { return faultState().outstanding.load(); }

} // namespace kl::faults
