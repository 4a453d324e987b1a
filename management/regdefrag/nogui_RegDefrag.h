#pragma once
// The registry compaction without its window: which hives there are, writing and judging a
// compact copy of one, the saving of the ticked ones, and handing the copies to the system for
// the next start. On a Wine prefix HKEY_LOCAL_MACHINE is one hive (system.reg) that holds
// SAM, SECURITY, SYSTEM and SOFTWARE.
#include "management/regdefrag/TTreeData_RegDefrag.h"

#include <QList>
#include <functional>

namespace nogui_RegDefrag {

// The candidate hives of the current machine, in list order, files that are empty or missing
// left out. beforeWin8 adds the user's own hive, as the system lists it only then.
QList<TTreeData_RegDefrag> ListHives(bool beforeWin8);
// Adds the entry when the file has a positive size; false when it does not.
bool AddHiveEntry(QList<TTreeData_RegDefrag>& list, const QString& hiveFile, const QString& keyName, win::HKEY root);

// The plausibility rule of the machine hives: a copy of half the size or less is not trusted.
bool IsMachineHive(const TTreeData_RegDefrag& entry);

// Writes the compact copy of the hive and keeps it when it is smaller and plausible. Pump is
// called about every 100 ms while the copy is being written.
bool SaveHiveCompact(TTreeData_RegDefrag& entry, const std::function<void()>& pump = {});

struct TAnalysis {
  qint64 HiveTotal = 0;
  qint64 NewTotal = 0;
  double Saving = 0;  // percent
  bool Worthwhile = false;  // 2.5 percent or more
  bool ReplaceEnabled = false;  // above 0
};
constexpr double RecommendedSaving = 2.5;
TAnalysis Analyse(const QList<TTreeData_RegDefrag>& list);

// Creates AppFolder\RegDefrag with the folders above it.
bool CreateRegDefragFolder();
QString RegDefragFolder();

// Hands the kept copy to RegReplaceKey; true when the swap is recorded.
bool ReplaceHive(const TTreeData_RegDefrag& entry);

// "%.4g"-like general format with at most two decimals, as the status and the tree show it.
QString FormatPercent(double value);

} // namespace nogui_RegDefrag
