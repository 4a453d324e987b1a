#pragma once
// The start-up entries model: every program Windows starts at log-on from the Run-type keys of
// the machine and the user (both registry views), the two Startup folders and the Store-app
// start-up tasks, as nodes of a tree, with the file facts of what each one starts; switching
// them on and off (parking in a "not active" key or folder, which Wine honours, the Windows 10
// StartupApproved flag set on again where Windows would need it), deleting and editing them;
// and the boot costs of the last traced boot.
#include "foundation/RegistryChanges.h"
#include "foundation/StepOutcome.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TVirtualNode;
class TVirtualTreeModel;

struct TTreeData_Autostart {
  qint32 AutostartType = 0;  // 1 machine key, 2 user key, 4 common folder, 8 user folder, 32 Store app
  bool isActive = false;
  bool isLocked = false;
  QString DisplayName;
  QString Command;
  win::HKEY rootkey = 0;
  QString key;  // ends in "\not active" while parked there
  QString Value;
  QString Filename;
  QString FileDesc;
  QString FileCompany;
  QString RealFile_Full;  // upper case
  bool RealFile_Exists = false;
  QString RealFile_ExePart;
  qint32 ImageIndex = -1;
  qint64 CPU_Usage = 0;   // ms at the last traced boot
  qint64 Disk_Usage = 0;  // bytes
  QString UWP_TaskID;
  QString UWP_PackageName;
  QString UWP_Logo_FileName;
  quint32 UWP_Logo_BackGroundColor = 0;
};

enum TAutostartType : qint32 {
  atMachineKey = 1,
  atUserKey = 2,
  atCommonFolder = 4,
  atUserFolder = 8,
  atStoreApp = 32
};

class TAutoStartManager {
public:
  explicit TAutoStartManager(TVirtualTreeModel* tree);

  TVirtualTreeModel* FTree;
  QString BackupFile;  // the owning window's open backup; empty: changes are not backed up
  // Changes left undone because their backup entry could not be written; the window that
  // asked for them tells the user and resets it.
  int BackupFailures = 0;
  // Entries another program removed since the search: a change asked for one of them writes
  // nothing (no backup either) and adds its name here; the window tells the user and clears it.
  QStringList Gone;
  // What the machine took of the changes asked for since the window last read it (done, or
  // refused with the layer's reason); the window reports from it and clears it.
  StepOutcome Outcome;
  // Its registry changes, each done by its own hive's save (SaveChanges).
  RegistryChanges RegistryDone{Outcome};
  bool FLAG_RECYCLEFILES = false;
  // The image lists: the window appends the 16- and 32-px icon of a file to both and returns
  // the new index (-1: none). Unset: no icons.
  std::function<int(const QString& windowsPath)> AddIcons;
  std::function<void()> ClearIcons;
  // The tree's sort state, applied at the end of a search.
  int SortColumn = 0;
  bool SortDescending = false;

  // Reads the machine again first: registry files Wine changed meanwhile are taken over.
  int Search();
  void Search_UWP_StartUp();
  bool ChangeActiveStatus(TVirtualNode* node, bool enable);
  // Removes the given nodes; the number of values and files removed.
  int DeleteSelectedEntries(const std::vector<TVirtualNode*>& selected);
  bool ChangeCommandLine(TVirtualNode* node, const QString& newCommandLine);
  // A Run value made by hand; one of the same name is saved first.
  bool NewRunEntry(win::HKEY root, const QString& key, const QString& name, const QString& command);
  bool UWP_GetCurrentEnabledState(TVirtualNode* node);
  bool UWP_SetNewEnabledState(TVirtualNode* node, bool enable);
  // Saves the registry changes of the actions since the last call; when the save fails, what
  // they did counts as refused.
  void SaveChanges();
  int Count_Active() const;
  static bool is_Unneeded(const TTreeData_Autostart&) { return false; }

  // Boot costs: adds each entry's CPU time and disk traffic from the newest boot trace; the
  // trace read, empty when there is none or it cannot be loaded.
  QString Check_BootLogs();
  void Get_Total_BootDelay(qint64& ms, qint64& bytesIO) const;
  static QString Find_NewestFile(const QString& windowsFolder, const QString& mask);
  static QString TraceFolder();

  // Negative when A sorts first (ascending).
  static int CompareNodes(const TTreeData_Autostart& a, const TTreeData_Autostart& b, int column);
  // Contoso.App_1.2.3.0_x64__abc123 -> Contoso.App_abc123.
  static QString PackageFamilyName(const QString& packageFullName);
  static QString StoreTaskKey(const QString& packageFullName, const QString& taskId);
  // The eight Run-type keys of one view (native, or Wow6432Node), plain and "not active".
  static QStringList RunKeys(bool wow6432);
  static QString ParkedFolder(qint32 autostartType);  // AppFolder\Backups\ST\not active1|2
  static const QString ApprovedRun;
  static const QString ApprovedRun32;

  void Fill_FileInfo(TTreeData_Autostart& d);
  // The file whose properties an entry shows: the program or library of its command, looked
  // up in the Windows and system folders; empty when there is none to show.
  static QString PropertiesTarget(const TTreeData_Autostart& d);

private:
  void Search_RunKey(win::HKEY root, const QString& key, qint32 type, bool active);
  void Search_StartupFolder(const QString& folder, qint32 type, bool active);
  TVirtualNode* addNode(const TTreeData_Autostart& d);
  bool switchShortcut(TTreeData_Autostart& d, bool enable);
  bool switchRegistry(TTreeData_Autostart& d, bool enable);
  void userHive(win::HKEY& root, QString& key) const;
  // True (and the name noted in Gone) when the entry's value or file is not there any more.
  bool gone(const TTreeData_Autostart& d);
  [[nodiscard]] bool backupValue(win::HKEY root, const QString& key, const QString& name);
  // A start-up file's first state in the backup (a copy, or that it was not there).
  [[nodiscard]] bool backupFile(const QString& windowsPath);
  // Takes over what Wine saved to the registry files since they were read.
  static void readMachineAgain();
};
