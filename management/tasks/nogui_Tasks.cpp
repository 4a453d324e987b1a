/*
 * Looks up a scheduled task by name and reads or changes its enabled state. Both operations start
 * at the root folder and go depth first, trying a folder's own tasks before its subfolders, so the
 * first usable match wins. Folder access goes through platform::TaskFolder, and a task that cannot
 * be read is logged and passed over.
 */
#include "management/tasks/nogui_Tasks.h"

#include "platform/TaskFolder.h"

#include <QDebug>

namespace {

const char* const kDamaged =
    "***QX19:VuveDavaru:Tasks: Access to a task was denied - task may be damaged/corrupt";

QString child(const QString& folder, const QString& name) {
  // The root already ends in a backslash: root and A give \A, then \A and B give \A\B.
  if (folder.endsWith(QLatin1Char('\\')))
    return folder + name;
  return folder + QLatin1Char('\\') + name;
}

} // namespace

TTasks::TTasks(void* tree) : FTree(tree) {}

bool TTasks::GetTaskStatus(const QString& name, bool& enable) const {
  return statusInFolder(QStringLiteral("\\"), name.trimmed().toUpper(), enable);
}

// The caller must pass upperName trimmed and in upper case, because only the task's side is
// converted here. enable is written only on a match, so it keeps its old value when the result is
// false.
bool TTasks::statusInFolder(const QString& folder, const QString& upperName, bool& enable) const {
  for (const QString& task : platform::TaskFolder::Tasks(folder)) {
    if (task.trimmed().toUpper() != upperName)
      continue;
    bool on = true;
    if (!platform::TaskFolder::ReadEnabled(folder, task, &on)) {
      qDebug().noquote() << QLatin1String(kDamaged);
      continue;  // unreadable: as if it were not there
    }
    enable = on;
    return true;
  }
  for (const QString& sub : platform::TaskFolder::Subfolders(folder))
    if (statusInFolder(child(folder, sub), upperName, enable))
      return true;
  return false;
}

bool TTasks::EnableDisableTask(const QString& name, bool enable) const {
  return switchInFolder(QStringLiteral("\\"), name, enable) > 0;
}

// 1 switched, 0 not found here, -1 found but could not be switched (the walk ends).
int TTasks::switchInFolder(const QString& folder, const QString& name, bool enable) const {
  for (const QString& task : platform::TaskFolder::Tasks(folder)) {
    // The name must match exactly here, including case and spaces, unlike in the status lookup.
    if (task != name)
      continue;
    bool on = true;
    // Only the success of the read matters; the value in on is not used.
    if (!platform::TaskFolder::ReadEnabled(folder, task, &on)) {
      qDebug().noquote() << QLatin1String(kDamaged);
      continue;
    }
    if (platform::TaskFolder::WriteEnabled(folder, task, enable))
      return 1;
    qDebug().noquote() << QLatin1String(kDamaged);
    return -1;
  }
  for (const QString& sub : platform::TaskFolder::Subfolders(folder)) {
    const int r = switchInFolder(child(folder, sub), name, enable);
    // Both 1 and -1 end the search at every level above, so a failed write is not retried on a
    // task of the same name elsewhere.
    if (r != 0)
      return r;
  }
  return 0;
}
