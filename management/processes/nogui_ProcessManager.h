#pragma once
// The running processes as nodes of a tree its caller owns: refreshed in place on every
// Update (CPU share since the previous one, working set, priority class), classified once
// (critical, Windows, service, 32-bit, svchost with its services), ended and repriorised on
// request, arranged as a parent/child tree. A process is its id plus its start time: a
// reused id gets a fresh node, and nothing is done to a process that is no longer the one a
// node stands for.
#include "platform/WinTypes.h"

#include <QString>
#include <functional>
#include <memory>

class TProcessSource;
class TVirtualNode;
class TVirtualTreeModel;

struct TTreeData_Process {
  QString FullPath;
  QString FileName;
  QString Folder;
  QString Description;
  QString Company;
  QString FileVersion;
  quint8 Priority = 0;        // 0 unknown, 1 idle .. 5 high, 6 real time
  quint64 WorkingSet = 0;     // bytes (64 bits: 32 wrap at 4 GiB)
  quint32 PID = 0;
  quint32 ParentPID = 0;
  qint64 CPUUsage = 0;        // during Update the time delta, after it the rounded percentage
  qint64 LastCPUTime = 0;     // 100-ns units
  double CPUPercent = 0;
  int ImageIndex = -1;
  bool Alive = true;
  bool IsCriticalSystemProcess = false;
  bool IsSystemProcess = false;
  bool IsService = false;
  bool Is32Bit = false;
  bool IsSvcHost = false;
  QString HostedServices;
  quint64 StartTime = 0;      // with PID, names the process
};

class TProcessManager {
public:
  explicit TProcessManager(std::shared_ptr<TProcessSource> source = {});
  ~TProcessManager();

  bool is_Vista_or_newer = true;
  bool is_Win8_or_newer = true;
  bool FLAG_SKIP_FILEINFOS = false;
  bool FLAG_SKIP_TREE_BEGINEND_UPDATE = false;
  bool FLAG_SKIP_DETECT_IF_SERVICE = false;
  bool FLAG_SKIP_DETECT_PRIORITY = false;
  QString STRING_DISPLAYNAME_IDLEPROC = QStringLiteral("Idle");
  qint64 LAST_CPU_PERCENTUSED = 0;
  quint32 CPUCOUNT = 1;
  bool WOW64 = false;
  // The system and Windows folders, upper-cased, for the classification.
  QString SystemFolder;
  QString WindowsFolder;
  // The tree's sort column and direction, used when the node count changed.
  int SortColumn = 0;
  bool SortDescending = false;
  // ImageList_Prozesse: returns the index of the icon added for a new process, -1 for none.
  std::function<int(const QString& fullPath)> OnReadIcon;
  // The tree's OnChange, called after a priority change.
  std::function<void(TVirtualNode* node)> OnChange;

  void Update(TVirtualTreeModel* tree);
  TVirtualNode* FindNode_ByID(TVirtualTreeModel* tree, quint32 id) const;
  bool TerminateProcess(TVirtualTreeModel* tree, TVirtualNode* node);
  void ChangePriority(TVirtualTreeModel* tree, TVirtualNode* node, int newPriority);
  bool GetFileInfoW(const QString& fileName, const QString& valueToRead, QString& value) const;
  // New processes take the version texts of their file from what was read before; a refresh
  // forgets them, so a program replaced on disk shows its new texts.
  void ForgetFileInfos();
  void Convert_To_Tree(TVirtualTreeModel* tree);
  void Read_Running_Services_in_svchosts(TVirtualTreeModel* tree);

  static TTreeData_Process* Data(TVirtualNode* node);
  static const TTreeData_Process* Data(const TVirtualNode* node);
  // The compare handler: negative, 0 or positive.
  static int DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column);
  // The draw handler's texts (column 1 with the svchost services).
  QString CellText(const TVirtualNode* node, int column) const;
  static QString PriorityName(int priority);
  // "\Device\HarddiskVolume3\x" -> "C:\x" through the drives' DOS devices; empty for no match.
  static QString DevicePathToDosPath(const QString& path, const std::function<QString(const QString&)>& queryDosDevice);
  // Sets the flags of a path (upper-cased) as the list of known Windows processes says.
  void Classify(TTreeData_Process& d) const;

  TProcessSource& Source() { return *m_source; }

private:
  void UpdateProcessNode(TVirtualTreeModel* tree, quint32 id, qint64& total, quint64 workingSet, qint64 processorTime,
                         quint32 parentId, quint64 startTime, const QString& name);

  // A version text of a version block; empty when it has none.
  static QString VersionText(const QByteArray& block, const QString& valueToRead);

  std::shared_ptr<TProcessSource> m_source;
  struct Index;
  std::unique_ptr<Index> m_index;
  bool m_updatedBefore = false;  // an earlier Update set every node's last time  // pid -> node, valid during Update
};
