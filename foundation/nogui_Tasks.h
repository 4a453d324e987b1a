#pragma once
// The scheduled-tasks model: every task of the store (hidden ones included) read into a tree,
// filtered by trigger kind, with missing programs counted; enabling, disabling and deleting a
// task. A task is named by its full path in the store ("\Folder\Name", "\Name" in the root
// folder), as the scheduler names it: two tasks of one name in different folders are never taken
// for each other. Other modules use it without a tree.
#include <QDateTime>
#include <QString>

class TVirtualNode;
class TVirtualTreeModel;

enum class TTaskState { tsUnknown = 0, tsDisabled = 1, tsQueued = 2, tsReady = 3, tsRunning = 4 };
enum class TTasks_VisibleFilter { visible_all, visible_Daily, visible_Boot };

// What a backed change of a task did. Unchanged: the task already was as asked (nothing saved,
// nothing written); Done: its definition file was saved into the backup, then changed; NotSaved:
// the copy could not be made (or no backup was given), nothing changed; Failed: saved, but the
// change failed; Missing: no task of that name (any more).
enum class TTaskChange { Unchanged, Done, NotSaved, Failed, Missing };

struct TTreeData_Task {
  bool Enabled = false;
  TTaskState Status = TTaskState::tsUnknown;
  bool isActive = false;
  bool isLocked = false;
  bool isLost = false;
  QString Name;
  QString Path;
  QString Description;
  QString Company;
  QString Version;
  QString ImagePath;
  QString Arguments;
  QDateTime NextRun;  // the store keeps no run records: both stay unset
  QDateTime LastRun;
  bool Trigger_onBoot = false;
  bool Trigger_onLogOn = false;
  bool Trigger_Daily = false;
};

class TTasks {
public:
  // The task the privacy settings, the anti-spy settings and the start page switch off.
  static inline const QString TelemetryTaskPath =
      QStringLiteral("\\Microsoft\\Windows\\Application Experience\\Microsoft Compatibility Appraiser");

  // The tasks window binds its tree here; the callers without one pass nothing.
  explicit TTasks(TVirtualTreeModel* tree = nullptr);

  // Adds one node per task (the caller clears the tree first); without a tree only counts.
  int Read();
  void Set_Visible_Filter(TTasks_VisibleFilter show, bool skipEmptyCommandLines, bool skipWinDirTasks);
  int CountLost() const;

  // The path is compared trimmed and ignoring case. Found: true and Enable = its flag; not
  // found: false and Enable untouched.
  bool GetTaskStatus(const QString& taskPath, bool& enable) const;
  // The task's name must match exactly. Every change of a task goes into BackupFile first: a
  // copy of its definition file, once per backup (the first state is the one a restore gives
  // back).
  TTaskChange EnableDisableTask(const QString& backupFile, const QString& taskPath, bool enable) const;
  // Error is set when the task was found and saved but not deleted (the caller shows it).
  TTaskChange DeleteTask(const QString& backupFile, const QString& taskPath, QString* error = nullptr) const;
  // The Windows path of the task's definition file: the one DeleteTask removes, or with
  // ForSwitch the one EnableDisableTask rewrites. Empty when there is none.
  QString TaskFile(const QString& taskPath, bool forSwitch) const;

  // Negative when A sorts first (ascending): 0 name, 1 active (inactive first), 2 program.
  static int CompareNodes(const TTreeData_Task& a, const TTreeData_Task& b, int column);
  // The program file a task starts, as the lost test reads it (upper case; empty when not judged).
  static QString LostTestPath(const QString& imagePath);

  TVirtualTreeModel* FTree;

private:
  int readFolder(const QString& folder);
  // The one lookup of a task: its folder and its name as the store spells it. Exact: the name
  // as given, else trimmed and ignoring case; Readable: a definition that cannot be read counts
  // as no task. False when there is none.
  static bool locate(const QString& taskPath, bool exact, bool readable, QString* folder, QString* name);
  // Copies the definition file into the backup unless this backup holds it already.
  static bool saveFile(const QString& backupFile, const QString& file);
};
