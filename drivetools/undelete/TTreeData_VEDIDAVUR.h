#pragma once
// One row of the deleted-file list: a deleted file of a searched drive, pointing into the
// snapshot the engine keeps until the next search.
#include "platform/UndelDLL.h"

#include <QString>

struct TTreeData_VEDIDAVUR {
  bool IsDir = false;
  QString FullPath;   // "C:\folder\name"
  QString Extension;  // lower case, without the dot
  qint64 Size = 0;
  quint32 Condition = 0;  // 0 unknown, 1 good, 2 fair, 3 poor, 4 lost
  undelete::TFILE_RECORD* Record = nullptr;
  bool Restored = false;
};
