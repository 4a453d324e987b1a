/*
 * Keeps a tree model of the running processes in step with the system. Update takes one snapshot,
 * has UpdateProcessNode create or refresh the nodes, deletes those not marked alive and turns CPU
 * time differences into percentages. Costly facts such as path, version texts and owner are read
 * only when a node is made, and Index carries caches from one update to the next. Processes are
 * recognised by id, start time and name together, because Windows reuses ids. Convert_To_Tree is a
 * separate step that hangs nodes below their parents.
 */
#include "management/processes/nogui_ProcessManager.h"

#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "foundation/VirtualTreeModel.h"
#include "management/processes/ProcessSource.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/VersionInfo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <cmath>

using namespace platform;

struct TProcessManager::Index {
  // Valid only during Update, which fills it at the start and clears it at the end; nodes can be
  // deleted between updates, so kept pointers would dangle.
  QHash<quint32, TVirtualNode*> byPid;
  // Processes seen without a name or description: never listed, not looked at again.
  QSet<QPair<quint32, quint64>> unlisted;
  // Collects the unlisted processes met in the current update and then replaces the set above, so
  // ended processes drop out of it.
  QSet<QPair<quint32, quint64>> unlistedSeen;
  // The instance name each process had when its node was made: a process that loaded another
  // program (Wine's loader turning into the Windows program) keeps id and start time but
  // changes its name, and gets a fresh node.
  // Kept from one update to the next and marked with the update's pass, so a steady list
  // does not build it anew.
  struct Name {
    QString name;
    unsigned pass = 0;
  };
  QHash<QPair<quint32, quint64>, Name> names;
  unsigned pass = 0;
  // The drives' DOS devices, asked once per update.
  QString dosDevices[26];
  // Marks a letter as asked even if the answer was empty, so a missing drive is not asked again in
  // the same update.
  bool dosDevicesKnown[26] = {};
  // Version texts by file: many processes run one program.
  struct FileTexts {
    QString description, company, version;
  };
  // Survives updates until ForgetFileInfos clears it. A file without a version block is stored
  // with empty texts and so is not read again either.
  QHash<QString, FileTexts> fileTexts;
};

namespace {

// Sub-authorities of a SID text ("S-1-5-18" has one).
int subAuthorities(const QString& sid) { return sid.startsWith(QLatin1String("S-")) ? int(sid.count(u'-')) - 2 : 0; }

// Maps a Windows priority class to the scale 1 (low) to 6 (realtime) used in the nodes. 0 means
// unknown, and an unlisted class counts as normal.
int priorityOfClass(win::DWORD cls) {
  switch (cls) {
  case 0: return 0;
  case ProcessTable::IDLE_PRIORITY_CLASS: return 1;
  case ProcessTable::BELOW_NORMAL_PRIORITY_CLASS: return 2;
  case ProcessTable::NORMAL_PRIORITY_CLASS: return 3;
  case ProcessTable::ABOVE_NORMAL_PRIORITY_CLASS: return 4;
  case ProcessTable::HIGH_PRIORITY_CLASS: return 5;
  case ProcessTable::REALTIME_PRIORITY_CLASS: return 6;
  default: return 3;
  }
}

// The reverse of priorityOfClass. The priority is the index into the table, so the order of the
// entries must match that scale.
win::DWORD classOfPriority(int priority) {
  static const win::DWORD classes[] = {0,
                                       ProcessTable::IDLE_PRIORITY_CLASS,
                                       ProcessTable::BELOW_NORMAL_PRIORITY_CLASS,
                                       ProcessTable::NORMAL_PRIORITY_CLASS,
                                       ProcessTable::ABOVE_NORMAL_PRIORITY_CLASS,
                                       ProcessTable::HIGH_PRIORITY_CLASS,
                                       ProcessTable::REALTIME_PRIORITY_CLASS};
  return priority >= 1 && priority <= 6 ? classes[priority] : 0;
}

// Compares with < alone instead of subtracting, which would wrap around for unsigned values such
// as ids.
template <class T> int cmp(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Moves the children of a node that is about to go to the root, so a live process is not
// dropped with its ended parent.
void rescueChildren(TVirtualTreeModel* tree, TVirtualNode* node) {
  // Takes the front child again each time, because moving it to the root removes it from this
  // list; an iterator would be invalidated.
  while (!node->children.empty())
    tree->MoveNode(node->children.front().get(), nullptr);
}

// The values of every row changed in place: views repaint them; rows keep their places and
// nothing is laid out again.
void valuesChanged(TVirtualTreeModel* tree, const TVirtualNode* node, const QModelIndex& parent) {
  const int rows = int(node->children.size());
  if (rows == 0)
    return;
  // A dataChanged range covers rows of one parent only, so each level sends its own signal and the
  // function calls itself for nodes with children.
  Q_EMIT tree->dataChanged(tree->index(0, 0, parent), tree->index(rows - 1, tree->columnCount() - 1, parent));
  int row = 0;
  for (const auto& c : node->children) {
    if (!c->children.empty())
      valuesChanged(tree, c.get(), tree->index(row, 0, parent));
    ++row;
  }
}

} // namespace

// Without a source the real one is used. The Windows version, folders and processor count are read
// once here and taken as fixed from then on.
TProcessManager::TProcessManager(std::shared_ptr<TProcessSource> source)
    : m_source(source ? std::move(source) : std::make_shared<TProcessSource>()), m_index(std::make_unique<Index>()) {
  const OsInfo::Version v = OsInfo::version();
  // A major version of 0 means the version is unknown; the flags then keep their initial values.
  // Vista is 6.0 and Windows 8 is 6.2.
  if (v.major != 0) {
    is_Vista_or_newer = v.major > 5;
    is_Win8_or_newer = v.major > 6 || (v.major == 6 && v.minor >= 2);
  }
  const Machine* m = Machine::current();
  WOW64 = m && m->isWin64();
  CPUCOUNT = quint32(qMax(1, OsInfo::processorCount()));
  // Upper case, because Classify compares these folders with an upper-case path.
  SystemFolder = OsInfo::systemFolder().toUpper();
  WindowsFolder = OsInfo::windowsFolder().toUpper();
  // With an empty folder, Classify could match no full path, so the usual location stands in.
  if (SystemFolder.isEmpty())
    SystemFolder = QStringLiteral("C:\\WINDOWS\\SYSTEM32");
  if (WindowsFolder.isEmpty())
    WindowsFolder = QStringLiteral("C:\\WINDOWS");
}

TProcessManager::~TProcessManager() = default;

TTreeData_Process* TProcessManager::Data(TVirtualNode* node) { return node ? node->Data<TTreeData_Process>() : nullptr; }
const TTreeData_Process* TProcessManager::Data(const TVirtualNode* node) {
  return node ? node->Data<TTreeData_Process>() : nullptr;
}

// Brings the tree up to date in a fixed order: mark all nodes dead, walk the snapshot, remove what
// stayed dead, then work out shares. The shares must wait because total is complete only after the
// whole snapshot.
void TProcessManager::Update(TVirtualTreeModel* tree) {
  if (!tree)
    return;
  QElapsedTimer clock;
  clock.start();
  qint64 total = 0;
  qint64 percentSum = 0;
  QList<ProcessTable::Instance> instances;
  // A failed read leaves the tree as it was; going on with an empty snapshot would delete every
  // row.
  if (!m_source->ReadPerformanceData(&instances))
    return;
  const std::vector<TVirtualNode*> before = tree->AllNodes();
  const size_t countBefore = before.size();
  m_index->byPid.clear();
  m_index->byPid.reserve(qsizetype(countBefore));
  for (TVirtualNode* n : before) {
    TTreeData_Process* d = Data(n);
    if (!d)
      continue;
    // UpdateProcessNode sets this back to true for each process it finds again. If two nodes share
    // an id, only the first is entered below, so the other stays dead and is removed.
    d->Alive = false;
    if (!m_index->byPid.contains(d->PID))
      m_index->byPid.insert(d->PID, n);
  }

  m_index->unlistedSeen.clear();
  ++m_index->pass;
  // Drive letters can change while the program runs, so the answers hold for one update only.
  for (bool& known : m_index->dosDevicesKnown)
    known = false;
  for (const ProcessTable::Instance& i : instances) {
    UpdateProcessNode(tree, i.pid, total, i.workingSet, qint64(i.processorTime), i.parentPid, i.startTime, i.name);
    // A class of 0 was not determined and leaves the earlier priority in place. The lookup finds
    // nothing for an unlisted process, and the start time makes sure the node belongs to this very
    // instance.
    if (!FLAG_SKIP_DETECT_PRIORITY && i.priorityClass != 0)
      if (TVirtualNode* n = m_index->byPid.value(i.pid))
        if (TTreeData_Process* d = Data(n); d && d->Alive && d->StartTime == i.startTime)
          d->Priority = quint8(priorityOfClass(i.priorityClass));
  }
  m_index->unlisted.swap(m_index->unlistedSeen);
  // Entries without the current pass number belong to processes that have ended. erase returns the
  // next position, so the loop steps forward by hand only when an entry is kept.
  for (auto it = m_index->names.begin(); it != m_index->names.end();)
    it = it->pass == m_index->pass ? std::next(it) : m_index->names.erase(it);

  // Step 4: the processes not seen any more.
  std::vector<TVirtualNode*> dead;
  // Dead nodes are collected first and deleted afterwards, so the tree does not change while it is
  // being searched.
  for (TVirtualNode* n : tree->AllNodes())
    if (const TTreeData_Process* d = Data(n); !d || !d->Alive)
      dead.push_back(n);
  for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
    rescueChildren(tree, *it);
    tree->DeleteNode(*it);
  }

  // Step 5 and 6: shares of the whole machine.
  TVirtualNode* idle = nullptr;
  double percentSumExact = 0;
  const std::vector<TVirtualNode*> nodes = tree->AllNodes();
  for (TVirtualNode* n : nodes) {
    TTreeData_Process* d = Data(n);
    // Nodes without data were removed with the dead ones, so d is not null here. The idle process
    // is set aside because its share is what the others leave over.
    if (d->PID == 0) {
      if (!idle)
        idle = n;
      continue;
    }
    if (d->CPUUsage > 0) {
      const double ratio = total > 0 ? double(d->CPUUsage) / double(total) : 0.0;
      // CPUUsage changes its meaning here from CPU time to whole percent. A difference of 500 in a
      // total of 2000 gives 25 in both fields; one of 8 gives 0 in CPUUsage but 0.4 in CPUPercent.
      d->CPUUsage = qint64(std::nearbyint(ratio * 100.0));
      d->CPUPercent = ratio * 100.0;
      percentSum += d->CPUUsage;
      percentSumExact += d->CPUPercent;
    } else {
      d->CPUPercent = 0;
    }
  }
  LAST_CPU_PERCENTUSED = percentSum;
  // Set after the first complete pass, so that the CPU time processes gathered before it does not
  // enter that pass's total.
  m_updatedBefore = true;
  if (idle) {
    TTreeData_Process* d = Data(idle);
    d->CPUUsage = 100 - percentSum;
    // qMax catches tiny negative remainders from floating-point sums. While total is 0, as in the
    // first update, idle shows 0 instead of 100.
    d->CPUPercent = total > 0 ? qMax(0.0, 100.0 - percentSumExact) : 0.0;
  }
  m_index->byPid.clear();

  // A changed number of nodes brings a new look at the services and a new sort. Otherwise the rows
  // stay where they are and are only repainted, so the list does not jump each second.
  if (nodes.size() != countBefore) {
    Read_Running_Services_in_svchosts(tree);
    tree->SortTree(SortColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  } else if (!nodes.empty()) {
    valuesChanged(tree, tree->RootNode(), QModelIndex());
  }
  qDebug().noquote() << QStringLiteral("PM:Updating Processes took ms=") + QString::number(clock.elapsed());
}

// Finds or creates the node of one process and leaves in CPUUsage the CPU time used since the last
// update. total grows by the same amount, across all processes including idle, and Update later
// divides one by the other.
void TProcessManager::UpdateProcessNode(TVirtualTreeModel* tree, quint32 id, qint64& total, quint64 workingSet,
                                        qint64 processorTime, quint32 parentId, quint64 startTime,
                                        const QString& name) {
  if (id == 0)
    workingSet = 20000;
  const QPair<quint32, quint64> key{id, startTime};
  bool sameProgram = true;
  {
    auto known = m_index->names.find(key);
    if (known == m_index->names.end()) {
      m_index->names.insert(key, {name, m_index->pass});
    } else {
      sameProgram = known->name == name;
      // Storing the new name at once means a change is noticed in one update only; the fresh node
      // is then kept as usual.
      known->name = name;
      known->pass = m_index->pass;
    }
  }
  TVirtualNode* node = m_index->byPid.value(id);
  bool fresh = false;
  if (node) {
    TTreeData_Process* old = Data(node);
    // The id now names another process, or the process another program: the old node goes,
    // the new one starts fresh.
    if (old->StartTime != startTime || !sameProgram) {
      // The old node is not deleted here: staying dead, it is removed by Update after the
      // snapshot. Taking it out of byPid frees the id for the new node.
      old->Alive = false;
      m_index->byPid.remove(id);
      node = nullptr;
    }
  }
  if (!node) {
    // An unlisted process is skipped cheaply unless its name changed, as another program may well
    // have a path to show.
    if (m_index->unlisted.contains(key) && sameProgram) {
      m_index->unlistedSeen.insert(key);
      return;
    }
    TTreeData_Process d;
    const QString pseudo = id == 4 || id == 8 ? QStringLiteral("System") : id == 0 ? QStringLiteral("Idle") : QString();
    d.FileName = pseudo;
    d.Folder = pseudo;
    d.PID = id;
    d.ParentPID = parentId;
    d.WorkingSet = workingSet;
    d.StartTime = startTime;
    // Ids up to 8 count as the system's own. They are not opened below, and their description
    // keeps them from being dropped as nameless.
    if (id <= 8) {
      d.Description = QStringLiteral("N/A");
      d.IsCriticalSystemProcess = true;
    }
    if (pseudo.toUpper() == QLatin1String("SYSTEM"))
      d.IsCriticalSystemProcess = true;
    QString path;
    win::DWORD access = 0;
    if (id > 8) {
      access = m_source->OpenProcess(id);
      // Converting one path may ask for many drive letters, so answers are kept by index, A as 0
      // to Z as 25. Anything that is not a letter and one more character goes straight to the
      // source.
      auto deviceQuery = [this](const QString& drive) {
        const int i = drive.size() == 2 ? drive.at(0).toUpper().unicode() - u'A' : -1;
        if (i < 0 || i >= 26)
          return m_source->QueryDosDevice(drive);
        if (!m_index->dosDevicesKnown[i]) {
          m_index->dosDevices[i] = m_source->QueryDosDevice(drive);
          m_index->dosDevicesKnown[i] = true;
        }
        return m_index->dosDevices[i];
      };
      if (access & ProcessTable::PROCESS_QUERY_INFORMATION) {
        if (WOW64)
          d.Is32Bit = m_source->Is32BitProcess(id);
        path = DevicePathToDosPath(m_source->GetProcessImageFileName(id, false), deviceQuery);
      } else if (is_Vista_or_newer) {
        qDebug().noquote() << QStringLiteral("*PROCESS_QUERY_INFORMATION for PID ") + QString::number(id) + QStringLiteral(" failed!");
        // From Vista on, a process that refuses the full query right is treated as critical. The
        // limited right may still give its path, and with it a name and version texts.
        d.IsCriticalSystemProcess = true;
        if (access & ProcessTable::PROCESS_QUERY_LIMITED_INFORMATION)
          path = DevicePathToDosPath(m_source->GetProcessImageFileName(id, true), deviceQuery);
        else
          qDebug().noquote() << QStringLiteral("*PROCESS_QUERY_LIMITED_INFORMATION for PID ") + QString::number(id) + QStringLiteral(" failed!");
      }
    }
    d.FullPath = path;
    if (id > 8 && !FLAG_SKIP_FILEINFOS && !d.FullPath.isEmpty()) {
      auto texts = m_index->fileTexts.constFind(d.FullPath);
      // Many processes share a program file, so the block is read once per path, and a failed read
      // is remembered as empty texts.
      if (texts == m_index->fileTexts.cend()) {
        // One read of the version block for all three texts.
        Index::FileTexts t;
        QByteArray block;
        if (m_source->ReadVersionBlock(d.FullPath, &block)) {
          t.description = VersionText(block, QStringLiteral("FileDescription"));
          t.company = VersionText(block, QStringLiteral("CompanyName"));
          t.version = VersionText(block, QStringLiteral("FileVersion"));
        }
        texts = m_index->fileTexts.insert(d.FullPath, t);
      }
      // Empty texts do not overwrite what the node already holds.
      if (!texts->description.isEmpty())
        d.Description = texts->description;
      if (!texts->company.isEmpty())
        d.Company = texts->company;
      if (!texts->version.isEmpty())
        d.FileVersion = texts->version;
    }
    if (id > 8 && d.FullPath.contains(u'\\')) {
      const int cut = int(d.FullPath.lastIndexOf(u'\\'));
      d.FileName = d.FullPath.mid(cut + 1);
      d.Folder = d.FullPath.left(cut + 1);
      Classify(d);
    }
    // Typically a process whose path could not be read. The entry in unlistedSeen carries it over
    // into the next update, where it is skipped without being opened again.
    if (d.FileName.trimmed().isEmpty() && d.Description.trimmed().isEmpty()) {
      m_index->unlisted.insert(key);
      m_index->unlistedSeen.insert(key);
      return;
    }
    if (!d.FileName.isEmpty() && id > 8 && OnReadIcon)
      d.ImageIndex = OnReadIcon(d.FullPath);
    if (!d.FileName.isEmpty() && id > 8 && !FLAG_SKIP_DETECT_IF_SERVICE &&
        (access & ProcessTable::PROCESS_QUERY_INFORMATION)) {
      const QString sid = m_source->TokenUserSid(id);
      // Built-in service accounts have short SIDs: S-1-5-18 has one sub-authority and counts as a
      // service, while a user's S-1-5-21-a-b-c-1001 has five and does not.
      d.IsService = !sid.isEmpty() && subAuthorities(sid) <= 1;
    }
    // New nodes start at the top level, whatever their parent id; Convert_To_Tree moves them
    // later.
    node = tree->AddChild(nullptr, d);
    m_index->byPid.insert(id, node);
    fresh = true;
  }
  TTreeData_Process* d = Data(node);
  d->Alive = true;
  // A node seen before has a delta even when its first time was 0 (a process that had not run
  // yet would otherwise show 0 for one more update).
  if (!fresh) {
    // With 1000 stored and 1300 reported, the process used 300 since the last update.
    d->CPUUsage = processorTime - d->LastCPUTime;
    total += d->CPUUsage;
  } else {
    d->CPUUsage = 0;
    // A process that started since the last update ran within it: its time belongs to the
    // machine's total, or everyone else's share would come out too large.
    if (m_updatedBefore)
      total += processorTime;
  }
  // Stored only after the difference was taken; this raw time stays untouched when Update turns
  // CPUUsage into percent.
  d->LastCPUTime = processorTime;
  d->WorkingSet = workingSet;
}

// Sets flags from the program's location and never clears one, so the blocks below add up. Most
// tests compare the whole path, so a program that merely bears a system file's name in another
// folder is not matched by them. FullPath and FileName must be filled in before the call.
void TProcessManager::Classify(TTreeData_Process& d) const {
  const QString path = d.FullPath.toUpper();
  const QString& sys = SystemFolder;
  const QString& win = WindowsFolder;
  // The names begin with a backslash, so the system folder has to be stored without one at its
  // end.
  auto inSystem = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (path == sys + QLatin1String(n))
        return true;
    return false;
  };
  // For programs outside the Windows folder, whose drive and parent folder can differ, part of the
  // path is enough.
  auto containsAny = [&](std::initializer_list<const char*> parts) {
    for (const char* p : parts)
      if (path.contains(QLatin1String(p)))
        return true;
    return false;
  };
  if (inSystem({"\\ALG.EXE", "\\CSRSS.EXE", "\\LSASS.EXE", "\\SERVICES.EXE", "\\SMSS.EXE", "\\WINLOGON.EXE"}))
    d.IsCriticalSystemProcess = true;
  if (is_Vista_or_newer && inSystem({"\\WBEM\\WMIPRVSE.EXE", "\\DWM.EXE", "\\LSM.EXE", "\\SLSVC.EXE", "\\WININIT.EXE"}))
    d.IsCriticalSystemProcess = true;
  if (path == win + QLatin1String("\\EXPLORER.EXE") ||
      inSystem({"\\TASKMGR.EXE", "\\WUAUCLT.EXE", "\\SVCHOST.EXE", "\\SPOOLSV.EXE"}))
    d.IsSystemProcess = true;
  if (path == sys + QLatin1String("\\SVCHOST.EXE"))
    d.IsSvcHost = true;
  if (is_Vista_or_newer &&
      (inSystem({"\\TASKHOST.EXE", "\\MSDTC.EXE", "\\SPPSVC.EXE", "\\VSSVC.EXE", "\\DLLHOST.EXE", "\\TASKENG.EXE",
                 "\\SEARCHINDEXER.EXE", "\\SEARCHFILTERHOST.EXE", "\\SEARCHPROTOCOLHOST.EXE"}) ||
       path == win + QLatin1String("\\SERVICING\\TRUSTEDINSTALLER.EXE") ||
       containsAny({"\\WINDOWS MEDIA PLAYER\\WMPNETWK.EXE", "\\WINDOWS DEFENDER\\MPCMDRUN.EXE",
                    "\\WINDOWS DEFENDER\\MSASCUI.EXE", "\\WINDOWS SIDEBAR\\SIDEBAR.EXE"})))
    d.IsSystemProcess = true;
  if (is_Win8_or_newer) {
    // Store apps lie in package folders with varying names, so these are recognised by file name
    // plus the start of the package path.
    const QString file = d.FileName.toUpper();
    if (inSystem({"\\CONHOST.EXE", "\\TASKHOSTEX.EXE", "\\RUNTIMEBROKER.EXE", "\\FONTDRVHOST.EXE", "\\SIHOST.EXE",
                  "\\TASKHOSTW.EXE", "\\APPLICATIONFRAMEHOST.EXE", "\\SMARTSCREEN.EXE", "\\COMPPKGSRV.EXE",
                  "\\CTFMON.EXE", "\\SECURITYHEALTHSYSTRAY.EXE", "\\BACKGROUNDTASKHOST.EXE"}) ||
        path == win + QLatin1String("\\IMMERSIVECONTROLPANEL\\SYSTEMSETTINGS.EXE") ||
        path.startsWith(win + QLatin1String("\\SYSTEMAPPS\\")) ||
        containsAny({"\\WINDOWS SIDEBAR\\SIDEBAR.EXE", "\\COMMON FILES\\MICROSOFT SHARED\\INK\\TABTIP.EXE",
                     "\\COMMON FILES\\MICROSOFT SHARED\\INK\\TABTIP32.EXE"}) ||
        ((file == QLatin1String("CORTANA.EXE") || file == QLatin1String("WIN32BRIDGESERVER.EXE")) &&
         path.contains(QLatin1String("\\WINDOWSAPPS\\MICROSOFT"))))
      d.IsSystemProcess = true;
  }
}

// Searches all nodes, since byPid is empty outside Update, and returns the first match or null.
TVirtualNode* TProcessManager::FindNode_ByID(TVirtualTreeModel* tree, quint32 id) const {
  if (!tree)
    return nullptr;
  for (TVirtualNode* n : tree->AllNodes())
    if (const TTreeData_Process* d = Data(n); d && d->PID == id)
      return n;
  return nullptr;
}

// Returns true only if the process was ended; the node is then deleted and the caller's pointer
// must not be used again. The start time goes along with the id, because the id alone may by now
// belong to another process.
bool TProcessManager::TerminateProcess(TVirtualTreeModel* tree, TVirtualNode* node) {
  TTreeData_Process* d = Data(node);
  if (!tree || !d || d->PID < 8)
    return false;
  if (!m_source->EndProcess(d->PID, d->StartTime))
    return false;
  // Children keep running when their parent ends, so they move to the top level before the node
  // goes.
  rescueChildren(tree, node);
  tree->DeleteNode(node);
  return true;
}

void TProcessManager::ChangePriority(TVirtualTreeModel* tree, TVirtualNode* node, int newPriority) {
  TTreeData_Process* d = Data(node);
  if (!d || newPriority < 1 || newPriority > 6)
    return;
  // A refusal is not reported: the next update shows the real class.
  if (d->PID > 0)
    m_source->SetPriorityClass(d->PID, d->StartTime, classOfPriority(newPriority));
  // Shown at once, without waiting for the next update.
  d->Priority = quint8(newPriority);
  if (tree)
    tree->InvalidateNode(node);
  if (OnChange)
    OnChange(node);
}

// Nodes already in the tree keep their texts; only nodes made afterwards read the files again.
void TProcessManager::ForgetFileInfos() { m_index->fileTexts.clear(); }

// Reads the file on each call, past the cache used by the list. False covers an empty name, a
// missing version block and a missing or empty value alike, and value is then empty.
bool TProcessManager::GetFileInfoW(const QString& fileName, const QString& valueToRead, QString& value) const {
  value.clear();
  QByteArray block;
  if (fileName.isEmpty() || !m_source->ReadVersionBlock(fileName, &block))
    return false;
  value = VersionText(block, valueToRead);
  return !value.isEmpty();
}

QString TProcessManager::VersionText(const QByteArray& block, const QString& valueToRead) {
  QByteArray translation;
  if (!VersionInfo::queryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) ||
      translation.size() < 4)
    return {};
  // The translation entry holds two little-endian words, of which only the first pair is used. The
  // bytes 09 04 B0 04 give language 0409 and code page 04B0, so the texts are looked up under
  // 040904B0.
  const uint lang = uchar(translation[0]) | uint(uchar(translation[1])) << 8;
  const uint codePage = uchar(translation[2]) | uint(uchar(translation[3])) << 8;
  const QString sub = QStringLiteral("\\StringFileInfo\\%1%2\\")
                          .arg(lang, 4, 16, QLatin1Char('0'))
                          .arg(codePage, 4, 16, QLatin1Char('0'))
                          .toUpper() +
                      valueToRead;
  return VersionInfo::queryString(block, sub).trimmed();
}

// Hangs each node below the process that started it. The node list is taken before the first move,
// so moving nodes does not disturb the loop.
void TProcessManager::Convert_To_Tree(TVirtualTreeModel* tree) {
  if (!tree)
    return;
  const std::vector<TVirtualNode*> nodes = tree->AllNodes();
  QHash<quint32, TVirtualNode*> byPid;
  byPid.reserve(qsizetype(nodes.size()));
  for (TVirtualNode* n : nodes)
    if (const TTreeData_Process* d = Data(n); d && !byPid.contains(d->PID))
      byPid.insert(d->PID, n);
  for (TVirtualNode* n : nodes) {
    const TTreeData_Process* d = Data(n);
    // Children of the system's own processes are not moved, so they do not end up below System or
    // Idle.
    if (!d || d->ParentPID <= 8)
      continue;
    // Null if the parent has ended, and Data passes the null on. If the child started at 100 and
    // the process now holding the parent's id at 200, the id was reused and the child stays put.
    TVirtualNode* parent = byPid.value(d->ParentPID);
    const TTreeData_Process* p = Data(parent);
    // A parent id taken over by a younger process is no parent.
    if (!p || parent == n || (p->StartTime > d->StartTime && d->StartTime != 0))
      continue;
    tree->MoveNode(n, parent);  // refused below itself or a descendant
  }
}

// Fills the service names shown behind each svchost process. The data pointers gathered here stay
// valid because the tree is not changed before the function ends.
void TProcessManager::Read_Running_Services_in_svchosts(TVirtualTreeModel* tree) {
  if (!tree)
    return;
  std::vector<TTreeData_Process*> hosts;
  for (TVirtualNode* n : tree->AllNodes())
    if (TTreeData_Process* d = Data(n); d && d->IsSvcHost) {
      // Cleared first, since names are appended below and would otherwise pile up with each call.
      d->HostedServices.clear();
      hosts.push_back(d);
    }
  if (hosts.empty())
    return;
  const QList<QPair<win::DWORD, QString>> services = m_source->RunningServices();
  qDebug().noquote() << QStringLiteral("Read_Running_Services_in_svchosts count=") + QString::number(services.size());
  for (const auto& s : services)
    for (TTreeData_Process* d : hosts)
      if (d->PID == s.first)
        d->HostedServices += s.second + QStringLiteral(" ; ");
  // Cuts the separator after the last name: "Alpha ; Beta ; " becomes "Alpha ; Beta".
  for (TTreeData_Process* d : hosts)
    if (d->HostedServices.size() > 3)
      d->HostedServices.chop(3);
}

// CPU and memory are negated, so ascending order puts the largest first. CPU compares whole
// percents: 0.9 and 1.2 both count as 1 and are equal.
int TProcessManager::DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column) {
  const TTreeData_Process* x = Data(a);
  const TTreeData_Process* y = Data(b);
  if (!x || !y)
    return 0;
  switch (column) {
  case 0: return x->FileName.toUpper().compare(y->FileName.toUpper());
  case 1: return x->Description.compare(y->Description);
  case 2: return -cmp(x->CPUUsage, y->CPUUsage);
  case 3: return -cmp(x->WorkingSet, y->WorkingSet);
  case 4: return cmp(x->Priority, y->Priority);
  case 5: return cmp(x->PID, y->PID);
  default: return 0;
  }
}

QString TProcessManager::PriorityName(int priority) {
  using namespace ProjectMessages;
  switch (priority) {
  case 6: return MESSAGE_PM_PRIORITY_REALTIME;
  case 5: return MESSAGE_PM_PRIORITY_HIGH;
  case 4: return MESSAGE_PM_PRIORITY_HIGHER;
  case 3: return MESSAGE_PM_PRIORITY_NORMAL;
  case 2: return MESSAGE_PM_PRIORITY_LOWER;
  case 1: return MESSAGE_PM_PRIORITY_LOW;
  default: return MESSAGE_PM_PRIORITY_UNKNOWN;
  }
}

QString TProcessManager::CellText(const TVirtualNode* node, int column) const {
  const TTreeData_Process* d = Data(node);
  if (!d)
    return {};
  switch (column) {
  case 0: return d->PID == 0 ? STRING_DISPLAYNAME_IDLEPROC : d->FileName;
  // The brackets hold the names gathered by Read_Running_Services_in_svchosts and stay empty for a
  // host without known services.
  case 1: return d->IsSvcHost ? d->Description + QStringLiteral(" (") + d->HostedServices + u')' : d->Description;
  // Uses the exact share, so a process below half a percent still shows a figure, such as 0.40%.
  case 2: return QString::number(d->CPUPercent, 'f', 2) + u'%';
  case 3: return ShownText::Bytes(qint64(d->WorkingSet));
  case 4: return d->PID < 8 ? QStringLiteral("N/A") : PriorityName(d->Priority);
  case 5: return QString::number(d->PID);
  default: return {};
  }
}

// Turns a device path into one with a drive letter. If C: stands for \Device\HarddiskVolume2, then
// \Device\HarddiskVolume2\Tools\app.exe becomes C:\Tools\app.exe. The result is empty if no drive
// letter matches.
QString TProcessManager::DevicePathToDosPath(const QString& path,
                                             const std::function<QString(const QString&)>& queryDosDevice) {
  QString p = path;
  if (p.startsWith(QLatin1String("\\\\")))
    p = p.mid(2);
  else if (p.startsWith(u'\\'))
    p = p.mid(1);
  const int first = int(p.indexOf(u'\\'));
  // Also the way out for an empty path, as left by a failed query.
  if (first < 0)
    return {};
  const int second = int(p.indexOf(u'\\', first + 1));
  // The first two parts name the device; the leading backslash cut off above is put back because
  // the drive targets are compared with it.
  const QString device = u'\\' + (second < 0 ? p : p.left(second));
  const QString rest = second < 0 ? QString() : p.mid(second + 1);
  // The first matching letter wins if several stand for the same device.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const QString drive = QString(QLatin1Char(letter)) + u':';
    const QString target = queryDosDevice ? queryDosDevice(drive) : QString();
    if (!target.isEmpty() && target.compare(device, Qt::CaseInsensitive) == 0)
      return drive + u'\\' + rest;
  }
  return {};
}
