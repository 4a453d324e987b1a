#pragma once
// The defrag job engine: the fixed drives and one defrag.exe job per drive, each run from a
// batch file in a hidden console of its own whose screen text is polled for progress, the
// fragmentation figure, the exit code and the end marker. GUI thread only: the owner's timer
// calls Update_CurrentJob for every drive.
#include "drivetools/defrag/TTreeData_DEFRAG.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDefrag {
public:
  TDefrag();
  ~TDefrag();

  // The drive list, public for the window and the dashboard.
  QList<TTreeData_DEFRAG> Drives;
  // Indexes into Drives that the window has selected, in selection order.
  QList<int> Selected;

  bool FLAG_DEBUGMODE = false;
  bool FLAG_DEBUGFILE = false;
  int Option_UpdateTimeMS = 500;
  bool Option_ShowRemoveAbleDrives = true;
  int Option_DefragEmpfehlung_Percent = 15;
  bool Option_UseLowPriority = false;
  TAnalyseFULL LastAnalyseFULL;

  std::function<void()> OnUpdateControls;
  std::function<void()> OnUpdateClusterMap;
  // The selected drive's job ended or a node changed: the window repaints / re-reads selection.
  std::function<void(int index)> OnNodeChanged;
  std::function<void()> OnSelectionChange;

  int Refresh_DriveList();
  bool StartJob(TTreeData_DEFRAG& node, TDefragAction action);
  void Update_CurrentJob(TTreeData_DEFRAG& node);
  void Read_Console(TTreeData_DEFRAG& node);
  void StopJob(TTreeData_DEFRAG& node);
  void Stop_all();
  void Stop_Selected();
  bool Select_a_Drive(const QString& letter);
  bool isVolumeDirty(const QString& letter);
  void Update_LastDateTimes();
  void Read_Win32Volume_DeviceIDs();
  bool AnyJobRunning() const;
  int IndexOf(const TTreeData_DEFRAG& node) const;

  // The batch file's lines for a drive and action.
  static QStringList BatchLines(const QString& letter, TDefragAction action, bool lowPriority,
                                bool debugMode);
  // One reading of the console's rows (each already trimmed): updates the node and, for a full
  // analysis, Full.
  static void ParseConsoleLines(const QStringList& lines, TTreeData_DEFRAG& node,
                                TAnalyseFULL* full);
  // Column texts of the list.
  // Reads the drive's size and free space into the node; false when the drive gave none.
  static bool ReadSpace(TTreeData_DEFRAG& node);
  static QString SizeText(qint64 bytes);
  static QString FreeText(qint64 free, qint64 size);
  static QString MediaText(int mediaType);
  QString StatusText(const TTreeData_DEFRAG& node) const;

  // Where batch files go; empty: the user's temporary folder (tests point it elsewhere).
  static void setBatchFolderForTests(const QString& windowsFolder);
  // Tests: replaces the clock of the job timeouts.
  static void setTickSourceForTests(std::function<qint64()> ticks);
  static qint64 Tick();

private:
  static void markStopped(TTreeData_DEFRAG& node);
  QString batchFolder() const;
};
