/*
 * Reads the scheduled tasks folder by folder into a flat tree, then filters, counts and sorts the
 * nodes by the data stored in them. Changing a task needs no tree: locate turns its path into a
 * folder and a name as the store spells it, saveFile puts the definition file into the backup, and
 * the switch or the deletion comes last. That order lets a failed copy stop the change. The record
 * of what each backup holds is shared by all TTasks objects and guarded by a mutex.
 */
#include "foundation/nogui_Tasks.h"

#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/Machine.h"
#include "platform/TaskFolder.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

namespace {

const char* const kDamaged =
    "***QX19:VuveDavaru:Tasks: Access to a task was denied - task may be damaged/corrupt";

// The root folder is "\" itself, so a second backslash must not be added: "\" and "A" give "\A",
// while "\A" and "B" give "\A\B".
QString child(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('\\')))
    return folder + name;
  return folder + QLatin1Char('\\') + name;
}

QString expandedUpper(const QString& text) { return quib_strings::Env_Expand(text.trimmed()).toUpper(); }

// The definition files each backup holds already, in the order they went in (their tags).
QMutex g_savedLock;
QHash<QString, QStringList> g_saved;

} // namespace

// The comparer captures nothing, so it does not depend on this object's lifetime. It dereferences
// the node data untested: each node of the tree must carry a TTreeData_Task.
TTasks::TTasks(TVirtualTreeModel* tree) : FTree(tree) {
  if (FTree)
    FTree->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
      return CompareNodes(*a->Data<TTreeData_Task>(), *b->Data<TTreeData_Task>(), column);
    };
}

int TTasks::Read() { return readFolder(QStringLiteral("\\")); }

// Example: "%windir%\a.exe" /x, quotes included, is expanded and upper-cased, loses its quotes and
// what follows them, and becomes C:\WINDOWS\A.EXE where windir is C:\Windows.
QString TTasks::LostTestPath(const QString& imagePath) {
  if (imagePath.isEmpty())
    return {};
  QString p = expandedUpper(imagePath);
  if (p.startsWith(QLatin1Char('"'))) {
    p.remove(0, 1);
    const qsizetype q = p.indexOf(QLatin1Char('"'));
    if (q >= 0)
      p.truncate(q);
  }
  // Cutting behind the first ".EXE" also drops the arguments of an unquoted command, whose path
  // may itself contain spaces.
  const qsizetype exe = p.indexOf(QLatin1String(".EXE"));
  if (exe < 0)
    return {};
  p.truncate(exe + 4);
  // A bare program name or a network path has no ":\" at its second character. It gives an empty
  // result, so readFolder leaves isLost false instead of reporting a program it cannot place.
  return p.mid(1, 2) == QLatin1String(":\\") ? p : QString();
}

// Calls itself for each subfolder and returns the number of readable tasks in this folder and
// below it, with or without a tree.
int TTasks::readFolder(const QString& folder) {
  int count = 0;
  for (const QString& name : platform::TaskFolder::Tasks(folder)) {
    platform::TaskFolder::TaskInfo info;
    if (!platform::TaskFolder::ReadInfo(folder, name, &info)) {
      qDebug().noquote() << QLatin1String(kDamaged);
      continue;  // neither counted nor listed
    }
    ++count;
    if (!FTree)
      continue;
    TTreeData_Task d;
    d.isActive = info.enabled;
    d.Enabled = info.enabled;
    d.Name = name;
    d.Path = child(folder, name);
    d.Status = info.enabled ? TTaskState::tsReady : TTaskState::tsDisabled;
    d.Description = info.description;
    d.Company = info.author;
    d.Version = info.version;
    d.ImagePath = info.command;
    d.Arguments = info.arguments;
    d.isLocked = expandedUpper(d.ImagePath).contains(QLatin1String("\\WINDOWS DEFENDER\\"));
    d.Trigger_onBoot = info.bootTrigger;
    d.Trigger_onLogOn = info.logonTrigger;
    d.Trigger_Daily = info.dailyTrigger;
    const QString file = LostTestPath(d.ImagePath);
    if (!file.isEmpty()) {
      // A 32-bit process on 64-bit Windows is redirected from System32 to SysWOW64, so an existing
      // 64-bit program could look lost. Redirection is off just for this one test, and the value
      // the first call returned is then put back.
      const bool off = quib_apptools2::RunningUnderWow64;
      const bool previous = off ? platform::WinPath::setFsRedirection(false) : true;
      d.isLost = !win::FileExists(file);
      if (off)
        platform::WinPath::setFsRedirection(previous);
    }
    FTree->AddChild(nullptr, d);
  }
  for (const QString& sub : platform::TaskFolder::Subfolders(folder))
    count += readFolder(child(folder, sub));
  return count;
}

// Visibility is worked out afresh for each node, so a node hidden by an earlier filter can come
// back. The two skip options can hide a node that the trigger filter lets through, but never show
// one it rejects.
void TTasks::Set_Visible_Filter(TTasks_VisibleFilter show, bool skipEmptyCommandLines, bool skipWinDirTasks) {
  if (!FTree)
    return;
  const QString winDir = quib_apptools2::WindowsFolder.toUpper();
  for (TVirtualNode* node : FTree->AllNodes()) {
    const TTreeData_Task* d = node->Data<TTreeData_Task>();
    if (!d)
      continue;
    bool visible = true;
    if (show == TTasks_VisibleFilter::visible_Daily)
      visible = d->Trigger_Daily;
    else if (show == TTasks_VisibleFilter::visible_Boot)
      visible = d->Trigger_onBoot || d->Trigger_onLogOn;
    if (skipEmptyCommandLines && d->ImagePath.isEmpty())
      visible = false;
    // The test for an empty winDir matters: every string contains the empty string, so without it
    // all tasks with a command would be hidden.
    if (skipWinDirTasks && !d->ImagePath.isEmpty() && !winDir.isEmpty() &&
        expandedUpper(d->ImagePath).contains(winDir))
      visible = false;
    if (node->visible != visible)
      FTree->SetVisible(node, visible);
  }
}

// Ignores the visible flag, so the count does not change with the filter.
int TTasks::CountLost() const {
  if (!FTree)
    return 0;
  int n = 0;
  for (const TVirtualNode* node : FTree->AllNodes())
    if (const TTreeData_Task* d = node->Data<TTreeData_Task>(); d && d->isLost)
      ++n;
  return n;
}

int TTasks::CompareNodes(const TTreeData_Task& a, const TTreeData_Task& b, int column) {
  switch (column) {
  // False counts as 0 and true as 1: inactive against active gives -1 and sorts first.
  case 1: return int(a.isActive) - int(b.isActive);
  case 2: return a.ImagePath.toUpper().compare(b.ImagePath.toUpper());
  default: return a.Name.toUpper().compare(b.Name.toUpper());
  }
}

bool TTasks::locate(const QString& taskPath, bool exact, bool readable, QString* folder, QString* name) {
  const QString path = exact ? taskPath : taskPath.trimmed();
  const qsizetype at = path.lastIndexOf(QLatin1Char('\\'));
  // "\Name" (at is 0) and "Name" (at is -1) both mean the root folder; "\A\B" gives folder "\A"
  // and name "B". A path that is empty or ends in a backslash leaves no name and is rejected
  // below.
  const QString inFolder = at <= 0 ? QStringLiteral("\\") : path.left(at);
  const QString wanted = path.mid(at + 1);
  if (wanted.isEmpty())
    return false;
  for (const QString& task : platform::TaskFolder::Tasks(inFolder)) {
    if (exact ? task != wanted : task.trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
      continue;
    bool on = true;
    if (readable && !platform::TaskFolder::ReadEnabled(inFolder, task, &on)) {
      qDebug().noquote() << QLatin1String(kDamaged);
      continue;  // unreadable: as if it were not there
    }
    *folder = inFolder;
    *name = task;
    return true;
  }
  return false;
}

bool TTasks::GetTaskStatus(const QString& taskPath, bool& enable) const {
  QString folder, name;
  bool on = true;
  // The flag locate reads is not handed out, so it is read again here; a task that vanishes in
  // between counts as not found.
  if (!locate(taskPath, false, true, &folder, &name) || !platform::TaskFolder::ReadEnabled(folder, name, &on))
    return false;
  enable = on;
  return true;
}

// True means that the backup holds a copy, made now or earlier; callers may change the task only
// after that.
bool TTasks::saveFile(const QString& backupFile, const QString& file) {
  if (backupFile.isEmpty() || file.isEmpty())
    return false;
  // Held during the copy as well, so two threads can neither save the same file twice nor pick the
  // same tag number.
  QMutexLocker lock(&g_savedLock);
  // The upper-case key lets different spellings of one backup path share a list.
  QStringList& saved = g_saved[backupFile.toUpper()];
  if (saved.contains(file, Qt::CaseInsensitive))
    return true;  // its first state is in this backup already
  // Tags are file-name endings: a number per copy of this backup.
  if (!Backup_Registry::Backup_AddFile(backupFile, file, QStringLiteral("task%1").arg(saved.size() + 1)))
    return false;
  // Listed after a successful copy, so a failed one is tried again next time, with the same
  // number: two saved files make the next tag "task3" until that copy succeeds.
  saved << file;
  return true;
}

TTaskChange TTasks::EnableDisableTask(const QString& backupFile, const QString& taskPath, bool enable) const {
  QString folder, name;
  if (!locate(taskPath, true, true, &folder, &name))
    return TTaskChange::Missing;
  bool on = true;
  // If the flag cannot be read at this point, the state is unknown and the change goes ahead.
  if (platform::TaskFolder::ReadEnabled(folder, name, &on) && on == enable)
    return TTaskChange::Unchanged;
  // Should the task disappear after the lookup, TaskFile returns an empty path, which saveFile
  // refuses: the result is then NotSaved.
  if (!saveFile(backupFile, TaskFile(taskPath, true)))
    return TTaskChange::NotSaved;
  if (platform::TaskFolder::WriteEnabled(folder, name, enable))
    return TTaskChange::Done;
  qDebug().noquote() << QLatin1String(kDamaged);
  return TTaskChange::Failed;
}

QString TTasks::TaskFile(const QString& taskPath, bool forSwitch) const {
  QString folder, name;
  if (!locate(taskPath, true, forSwitch, &folder, &name))
    return {};
  // The store lies in the real System32, which a 32-bit program reaches as Sysnative; a machine
  // without WOW64 runs this program as a 64-bit one, which has no Sysnative.
  QString root = platform::TaskFolder::RootFolder();
  const platform::Machine* machine = platform::Machine::current();
  if (machine && machine->hasWow64())
    root.replace(QStringLiteral("\\System32\\"), QStringLiteral("\\Sysnative\\"), Qt::CaseInsensitive);
  // The folder brings its own leading backslash. With a root of C:\Windows\Sysnative\Tasks, folder
  // "\A" and name "B" give C:\Windows\Sysnative\Tasks\A\B.
  return child(root + folder, name);
}

TTaskChange TTasks::DeleteTask(const QString& backupFile, const QString& taskPath, QString* error) const {
  QString folder, name;
  // Looked up without the readable test, unlike in EnableDisableTask, so a task with a damaged
  // definition can still be deleted.
  if (!locate(taskPath, true, false, &folder, &name))
    return TTaskChange::Missing;
  if (!saveFile(backupFile, TaskFile(taskPath, false)))
    return TTaskChange::NotSaved;
  if (platform::TaskFolder::Delete(folder, name))
    return TTaskChange::Done;
  if (error)
    *error = QStringLiteral("Access is denied.");
  return TTaskChange::Failed;
}
