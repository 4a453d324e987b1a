#pragma once
// The slice of the Windows kernel interface the process-monitor driver is written against.
// Names, types and status values are the kernel's own, so the driver logic reads (and would
// build) as a kernel driver. KernelLayer.cpp implements it in user mode for the driver host and
// the tests; KernelFaults.h injects the failures a real kernel can produce.
//
// Two places differ from the kernel headers, because user mode has no structured exceptions:
// - user buffers are probed and copied through KlProbeFor*/KlCopy*User, which return the
//   exception code instead of raising it (a kernel build implements them with __try/__except);
// - text literals are written with KTEXT("...").
#include <cstddef>
#include <cstdint>

using NTSTATUS = std::int32_t;
using BOOLEAN = std::uint8_t;
using UCHAR = std::uint8_t;
using CCHAR = char;
using USHORT = std::uint16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using PVOID = void*;
using HANDLE = void*;
using WCHAR = char16_t;
using KIRQL = UCHAR;
using KSPIN_LOCK = ULONG_PTR;

#define KTEXT(s) u##s

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr NTSTATUS NtStatus(std::uint32_t v) { return static_cast<NTSTATUS>(v); }
constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_DATATYPE_MISALIGNMENT = NtStatus(0x80000002u);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = NtStatus(0xC0000001u);
constexpr NTSTATUS STATUS_ACCESS_VIOLATION = NtStatus(0xC0000005u);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = NtStatus(0xC000000Du);
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = NtStatus(0xC000000Eu);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = NtStatus(0xC0000010u);
constexpr NTSTATUS STATUS_ACCESS_DENIED = NtStatus(0xC0000022u);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = NtStatus(0xC0000023u);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = NtStatus(0xC0000033u);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034u);
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = NtStatus(0xC0000035u);
constexpr NTSTATUS STATUS_PROCEDURE_NOT_FOUND = NtStatus(0xC000007Au);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = NtStatus(0xC000009Au);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_1 = NtStatus(0xC00000EFu);

// ---- Interrupt request levels ------------------------------------------------------------
constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;
KIRQL KeGetCurrentIrql();

// ---- Pool ---------------------------------------------------------------------------------
enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };
// Null when the pool is exhausted.
PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
// The tag must be the one the block was allocated with (a mismatch stops the system).
void ExFreePoolWithTag(PVOID P, ULONG Tag);

// ---- Spin locks (raise to DISPATCH_LEVEL while held) ---------------------------------------
void KeInitializeSpinLock(KSPIN_LOCK* SpinLock);
KIRQL KfAcquireSpinLock(KSPIN_LOCK* SpinLock);
void KfReleaseSpinLock(KSPIN_LOCK* SpinLock, KIRQL NewIrql);

// ---- Kernel mutex (held at PASSIVE_LEVEL, so the holder may register callbacks) -------------
struct KMUTEX {
  ULONG_PTR Owner;   // thread that holds it, 0 when free
  LONG Depth;        // recursion count of the owner
  ULONG_PTR Word;    // lock word
};
void KeInitializeMutex(KMUTEX* Mutex, ULONG Level);
NTSTATUS KeWaitForMutexObject(KMUTEX* Mutex);
LONG KeReleaseMutex(KMUTEX* Mutex, BOOLEAN Wait);

// ---- Single-word accesses that other threads see whole ------------------------------------
ULONG ReadULongAcquire(const volatile ULONG* Source);
void WriteULongRelease(volatile ULONG* Destination, ULONG Value);
LONG InterlockedCompareExchange(volatile LONG* Destination, LONG Exchange, LONG Comperand);
LONG InterlockedIncrement(volatile LONG* Addend);

// ---- Process notification ------------------------------------------------------------------
using PCREATE_PROCESS_NOTIFY_ROUTINE = void (*)(HANDLE ParentId, HANDLE ProcessId, BOOLEAN Create);
// Adds (Remove = FALSE) or removes a routine. Removing waits until no call of it is running.
NTSTATUS PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE NotifyRoutine, BOOLEAN Remove);

// ---- User buffers -----------------------------------------------------------------------
// Length 0 checks nothing. A misaligned address gives STATUS_DATATYPE_MISALIGNMENT, an address
// outside user space STATUS_ACCESS_VIOLATION. Must be called below DISPATCH_LEVEL.
NTSTATUS KlProbeForRead(const volatile void* Address, SIZE_T Length, ULONG Alignment);
NTSTATUS KlProbeForWrite(volatile void* Address, SIZE_T Length, ULONG Alignment);
// Access after a probe can still fault (another thread may free the pages).
NTSTATUS KlCopyFromUser(void* Destination, const volatile void* UserSource, SIZE_T Length);
NTSTATUS KlCopyToUser(volatile void* UserDestination, const void* Source, SIZE_T Length);

// ---- Strings, debugger ---------------------------------------------------------------------
struct UNICODE_STRING {
  USHORT Length;         // bytes, without the terminator
  USHORT MaximumLength;  // bytes
  WCHAR* Buffer;
};
void RtlInitUnicodeString(UNICODE_STRING* DestinationString, const WCHAR* SourceString);
ULONG DbgPrint(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// ---- Devices and requests ------------------------------------------------------------------
struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;
using PDRIVER_DISPATCH = NTSTATUS (*)(DEVICE_OBJECT* DeviceObject, IRP* Irp);
using PDRIVER_UNLOAD = void (*)(DRIVER_OBJECT* DriverObject);
using PDRIVER_INITIALIZE = NTSTATUS (*)(DRIVER_OBJECT* DriverObject, UNICODE_STRING* RegistryPath);

constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_READ = 0x03;
constexpr UCHAR IRP_MJ_WRITE = 0x04;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0e;
constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
constexpr UCHAR IRP_MJ_PNP = 0x1b;
constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1b;

constexpr ULONG FILE_DEVICE_UNKNOWN = 0x22;
constexpr CCHAR IO_NO_INCREMENT = 0;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

struct DRIVER_OBJECT {
  DEVICE_OBJECT* DeviceObject;
  PDRIVER_UNLOAD DriverUnload;
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};

struct DEVICE_OBJECT {
  DRIVER_OBJECT* DriverObject;
  DEVICE_OBJECT* NextDevice;
  PVOID DeviceExtension;
  ULONG DeviceType;
  ULONG Characteristics;
};

struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  union {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      ULONG Length;
    } Read, Write;
  } Parameters;
  DEVICE_OBJECT* DeviceObject;
};

struct IRP {
  IO_STATUS_BLOCK IoStatus;
  PVOID UserBuffer;
  IO_STACK_LOCATION CurrentStackLocation;
  BOOLEAN Completed;
};

IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* Irp);
void IofCompleteRequest(IRP* Irp, CCHAR PriorityBoost);
#define IoCompleteRequest IofCompleteRequest

// Creates a named device open to everyone.
NTSTATUS IoCreateDevice(DRIVER_OBJECT* DriverObject, ULONG DeviceExtensionSize, UNICODE_STRING* DeviceName,
                        ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        DEVICE_OBJECT** DeviceObject);
// As IoCreateDevice, with the access list given in SDDL. The user-mode layer understands
// "D:P" followed by allow ACEs for SY (the account the driver host runs as) and BA (root).
NTSTATUS IoCreateDeviceSecure(DRIVER_OBJECT* DriverObject, ULONG DeviceExtensionSize, UNICODE_STRING* DeviceName,
                              ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                              const UNICODE_STRING* DefaultSDDLString, const GUID* DeviceClassGuid,
                              DEVICE_OBJECT** DeviceObject);
void IoDeleteDevice(DEVICE_OBJECT* DeviceObject);
NTSTATUS IoCreateSymbolicLink(UNICODE_STRING* SymbolicLinkName, UNICODE_STRING* DeviceName);
NTSTATUS IoDeleteSymbolicLink(UNICODE_STRING* SymbolicLinkName);
