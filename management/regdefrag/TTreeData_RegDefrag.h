#pragma once
// One hive of the compaction list: its file, where its compact copy and the backup of the
// replaced hive go, and the sizes measured by the last analysis.
#include "platform/WinTypes.h"

#include <QString>

struct TTreeData_RegDefrag {
  QString HiveName;     // root name, and "\" + KeyName when there is one
  QString HiveFile;     // Windows path of the hive file
  QString CompactFile;  // AppFolder\RegDefrag\<file name>
  QString BackupFile;   // CompactFile + "_QX9backup"
  qint64 HiveSize = 0;
  qint64 NewSize = 0;   // size of the kept copy; HiveSize when none is kept; 0 before analysis
  win::HKEY HiveRoot = 0;
  QString KeyName;      // below HiveRoot; empty for HKEY_LOCAL_MACHINE, which is one hive here
  bool Analysed = false;
  bool Working = false;
  bool Checked = true;
};
