#pragma once
// The read-only programs list of the system information window: the same uninstall keys and
// rules as the installed-programs model, without ratings, IDs, framework marks, deletion or
// own-entry protection; system components never, updates only by ParentKeyName.
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace nogui_UninstallManager {

struct TTreeData_UninstallInfo {
  QString DisplayName;
  QString Version;
  QString Publisher;
  win::HKEY root = 0;
  QString Key;
  QString Command;
  QString Website;
  QString InstallLocation;
  bool IsUpdate = false;
  int Reserved = -1;
  QString IconFile_File;
  int IconFile_Index = 0;
  quint32 SizeKB = 0;
  QDateTime InstallDate;
  bool defekt = false;
};

class TUninstallManager {
public:
  TUninstallManager();

  QString ProgramDir_W6432;
  int Updates = 0;
  int Defekt = 0;
  std::vector<TTreeData_UninstallInfo> Items;

  void Read();
  // Size column text: KB up to 10,239 KB.
  static QString SizeText(quint32 sizeKB);
  // 0 name, 1 publisher, 2 date, 3 version, 4 size.
  static int CompareNodes(const TTreeData_UninstallInfo& a, const TTreeData_UninstallInfo& b, int column);

private:
  void Read_UninstallKey(win::HKEY root, const QString& key);
};

quint32 Cache_ReadSizeKB(const QString& folder);

} // namespace nogui_UninstallManager
