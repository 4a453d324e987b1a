#pragma once
// The undelete library ("undelete.dll", entry "UndeleteDLLEntryW"): a snapshot of a volume or
// folder as a tree of records that the disk-space, undelete, stream and duplicate tools walk.
// Records are packed and owned by the library; everything reachable from a snapshot's root
// stays valid until the snapshot is freed. Pointers are native, so the sizes below hold for
// 32-bit pointers and grow with them.
#include "platform/WinTypes.h"

#include <QtGlobal>
#include <cstddef>

namespace undelete {

using LongBool = qint32;

struct TFILE_NAME;
struct TDATA_STREAM;
struct TDIR_ITEM;
struct TFILE_RECORD;
using PFILE_NAME = TFILE_NAME*;
using PDATA_STREAM = TDATA_STREAM*;
using PDIR_ITEM = TDIR_ITEM*;
using PFILE_RECORD = TFILE_RECORD*;

// Record flags.
constexpr win::DWORD FLAG_DELETED = 0x80000000u;
constexpr win::DWORD FLAG_LEFT_OUT = 0x10000000u;  // folder the disk-space tree leaves out
constexpr win::DWORD FLAG_DATA_LOST = 0x4u;
constexpr win::DWORD FLAG_CONDITION_MASK = 0x3u;  // 1 good, 2 fair, 3 poor, 0 unknown

// What UpdateSnapshot is asked for (the callers' values: 1, 5, 0x0D existing entries; 0x22 with
// deleted ones).
constexpr win::DWORD SNAPSHOT_EXISTING = 0x01;

#pragma pack(push, 1)
struct TFILE_NAME {
  const char16_t* Name;     // zero-terminated
  const char16_t* DOSName;  // short name or null
  quint64 ParentRecord;
  PFILE_NAME Next;
};

struct TDATA_STREAM {
  const char16_t* Name;  // null or empty for the unnamed stream
  void* ResidentData;
  void* Ptrs;            // the library's own
  quint64 Size;          // length of the data
  quint64 ValidSize;     // valid data length: what the lists count
  PDATA_STREAM Next;
};

struct TFILE_RECORD {
  LongBool IsDir;
  win::DWORD Attr;  // Windows file attributes
  win::DWORD Flags;
  PFILE_NAME FileNames;
  win::FILETIME64 TimeCreation;
  win::FILETIME64 TimeLastAccess;
  win::FILETIME64 TimeLastWrite;
  PDATA_STREAM Streams;  // the unnamed stream first
  PDIR_ITEM DirItems;    // a folder's children
  win::DWORD NumDirItems;
};

struct TDIR_ITEM {
  PFILE_NAME FileName;  // the child's name in this folder
  PFILE_RECORD aRecord;
};
#pragma pack(pop)

constexpr std::size_t P = sizeof(void*);
static_assert(sizeof(TFILE_RECORD) == 40 + 3 * P, "52 bytes with 32-bit pointers");
static_assert(offsetof(TFILE_RECORD, Flags) == 8 && offsetof(TFILE_RECORD, FileNames) == 12);
static_assert(offsetof(TFILE_RECORD, TimeCreation) == 12 + P && offsetof(TFILE_RECORD, Streams) == 36 + P);
static_assert(offsetof(TFILE_RECORD, NumDirItems) == 36 + 3 * P);
static_assert(sizeof(TDIR_ITEM) == 2 * P, "8 bytes with 32-bit pointers");
static_assert(sizeof(TFILE_NAME) == 8 + 3 * P && offsetof(TFILE_NAME, ParentRecord) == 2 * P, "20 bytes");
static_assert(sizeof(TDATA_STREAM) == 16 + 4 * P && offsetof(TDATA_STREAM, Size) == 3 * P, "32 bytes");
static_assert(offsetof(TDATA_STREAM, ValidSize) == 3 * P + 8 && offsetof(TDATA_STREAM, Next) == 3 * P + 16);

// Callbacks run on the thread that called UpdateSnapshot. cmd 0: "stop?" (true cancels),
// 1 and 3: informational, 2: progress 0..1000. userdata is what the caller passed.
using TUpdateProgressCallback = LongBool (*)(win::DWORD cmd, const char16_t* amessage, win::DWORD progress,
                                             quintptr userdata);
using TImportProgressCallback = LongBool (*)(win::DWORD delta, quintptr userdata);

// The 23 slots in their fixed order. Slots a build does not implement fail (nil, false, 0 or
// ERROR_CALL_NOT_IMPLEMENTED) and set the last error.
struct TUNDELETE_EXPORT_TABLE {
  void* (*ListVolumes)();                                                  // 1
  void (*FreeVolumeList)(void* list);                                      // 2
  void* (*NewVolume)();                                                    // 3
  LongBool (*OpenVolume)(void* volume, const char16_t* rootPath);          // 4
  win::DWORD (*GetVolumeClusterSize)(void* volume);                        // 5
  void (*CloseVolume)(void* volume);                                       // 6
  void (*FreeVolume)(void* volume);                                        // 7
  void* (*GetDriveIcon)(void* volume);                                     // 8
  const char16_t* (*GetVolumeName)(void* volume);                          // 9
  void* (*NewSnapshot)(void* volume);                                      // 10
  LongBool (*UpdateSnapshot)(void* snapshot, win::DWORD flags, PFILE_RECORD* root,
                             TUpdateProgressCallback callback, quintptr userdata, void** clusterMap);  // 11
  void (*FreeSnapshot)(void* snapshot);                                    // 12
  void* (*NewStreamReader)(void* volume, PDATA_STREAM stream);             // 13
  LongBool (*ReadStreamClusters)(void* reader, void* buffer, win::DWORD num);  // 14
  void (*FreeStreamReader)(void* reader);                                  // 15
  void* (*NewImportContext)(void* volume, PDATA_STREAM stream, void* buffer, win::DWORD bufsize,
                            TImportProgressCallback callback, quintptr userdata);  // 16
  win::DWORD (*EncryptedFileImportCallback)(void* data, void* context, win::DWORD* ulLength);  // 17
  void (*FreeImportContext)(void* context);                                // 18
  quint64 (*GetFirstCluster)(PDATA_STREAM stream);                         // 19
  win::DWORD (*GetError)(void* volume);                                    // 20
  win::DWORD (*GetSysError)(void* volume);                                 // 21
  void (*FreeClusterMap)(void* clusterMap);                                // 22
  LongBool (*ReadVolumeClusters)(void* volume, quint64 first, void* buffer, win::DWORD num);  // 23
};
static_assert(sizeof(TUNDELETE_EXPORT_TABLE) == 23 * P);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewVolume) == 2 * P);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewSnapshot) == 9 * P);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, UpdateSnapshot) == 10 * P);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeImportContext) == 17 * P);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, ReadVolumeClusters) == 22 * P);

// GetError after a snapshot of deleted entries: the drive's file system keeps none that can be
// read (no raw volume, or neither NTFS nor FAT); ERROR_ACCESS_DENIED: its raw volume did not open.
constexpr win::DWORD kErrorUnrecognizedVolume = 1005;

using TUndeleteDLLEntryW = TUNDELETE_EXPORT_TABLE* (*)();
using TUndeleteDLLGetVersion = win::DWORD (*)();

// A file's data size as the lists count it: the valid lengths of all its streams.
inline quint64 DataSize(const TFILE_RECORD* r) {
  quint64 total = 0;
  for (const TDATA_STREAM* s = r ? r->Streams : nullptr; s; s = s->Next)
    total += s->ValidSize;
  return total;
}

} // namespace undelete
