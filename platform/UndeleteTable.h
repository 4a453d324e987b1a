#pragma once
// The function table of the undelete library ("undelete.dll", entry "UndeleteDLLEntryW"): a
// snapshot of a volume lists every file faster than a folder walk. Only the operations and
// record fields its callers read are fixed here; the records' other contents are the library's.
#include "platform/WinTypes.h"

#include <QtGlobal>

namespace undelete {

struct TFILE_RECORD;

struct TDATA_STREAM {
  quint64 ValidSize = 0;
  TDATA_STREAM* Next = nullptr;  // the named streams follow the unnamed one
};

struct TFILE_NAME {
  const char16_t* Name = nullptr;  // zero-terminated
};

struct TDIR_ITEM {
  TFILE_NAME FileName;
  TFILE_RECORD* aRecord = nullptr;
};

struct TFILE_RECORD {
  bool IsDir = false;
  win::DWORD Attr = 0;  // Windows file attributes
  TDATA_STREAM* Streams = nullptr;
  TDIR_ITEM* DirItems = nullptr;
  quint32 NumDirItems = 0;
};

// Called while a snapshot is filled; UserData is what the caller passed.
using TUpdateProgressCallback = bool (*)(int cmd, const char16_t* amessage, int progress, quintptr userdata);

struct TUNDELETE_EXPORT_TABLE {
  void* (*NewVolume)() = nullptr;
  int (*OpenVolume)(void* volume, const char16_t* driveRoot) = nullptr;  // non-zero on success
  void* (*NewSnapshot)(void* volume) = nullptr;
  TFILE_RECORD* (*UpdateSnapshot)(void* snapshot, int mode, TFILE_RECORD** root, TUpdateProgressCallback progress,
                                  quintptr userdata, void* reserved) = nullptr;
  void (*FreeSnapshot)(void* snapshot) = nullptr;
  void (*CloseVolume)(void* volume) = nullptr;
  void (*FreeVolume)(void* volume) = nullptr;
};

using TUndeleteDLLEntryW = TUNDELETE_EXPORT_TABLE* (*)();

} // namespace undelete
