#include "platform/ShellFileOp.h"
#include "platform/MachineBounds.h"

#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"

#include "platform/HostChange.h"
#include "platform/Trash.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QMutex g_lockShellFileOp;
platform::Shell::Confirmer g_confirmer;

win::DWORD hostOf(const QString& windowsPath, QString* host) {
  if (!platform::Shell::acceptablePath(windowsPath))
    return windowsPath.size() > platform::FileOps::MAX_LONG_PATH
               ? win::DWORD(platform::FileOps::ERROR_FILENAME_EXCED_RANGE)
               : win::DWORD(win::ERROR_INVALID_PARAMETER);
  const QString p = platform::WinPath::stripLongPrefix(windowsPath);
  if (p.startsWith(u"\\\\"))
    return platform::FileOps::ERROR_BAD_NETPATH;
  *host = platform::WinPath::toHost(windowsPath);
  return host->isEmpty() ? win::DWORD(win::ERROR_PATH_NOT_FOUND) : win::DWORD(0);
}

namespace MF = platform::MachineFiles;

// A change is made only where the layer may change (HostChange): outside the prefix beneath a
// folder the user picked for a change this session, never through a link that leaves the prefix
// or the pick. The machine's data never lead one out of the machine, and a look never becomes a
// change.
bool notPicked(const QString& host) {
  MF::Parent parent;
  win::DWORD refused = 0;
  return !platform::HostChange::parentOf(host, &parent, &refused) && refused == platform::ERROR_NOT_PICKED;
}

QString parentFolderOf(const QString& host) {
  const qsizetype slash = host.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : host.left(slash);
}

QString lastName(const QString& windowsPath) {
  QString p = platform::WinPath::normalize(windowsPath);
  while (p.endsWith(u'\\'))
    p.chop(1);
  return p.mid(p.lastIndexOf(u'\\') + 1);
}

win::DWORD deleteOne(const QString& windowsPath, bool undo) {
  QString host;
  if (const win::DWORD e = hostOf(windowsPath, &host))
    return e;
  // The entry's folder is opened once, beneath the machine or a pick for a change; the checks
  // and the deletion or the move into the trash all work on that handle.
  MF::Parent parent;
  win::DWORD refused = 0;
  if (!platform::HostChange::parentOf(host, &parent, &refused))
    return refused == win::ERROR_PATH_NOT_FOUND ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : refused;
  struct stat st {};
  if (!MF::statAt(parent.folder.get(), parent.name.constData(), &st))
    return win::ERROR_FILE_NOT_FOUND;
  if (S_ISREG(st.st_mode) && platform::FileOps::inUseByOtherProcess(windowsPath))
    return win::ERROR_SHARING_VIOLATION;
  MF::atGap("shell-delete-checked");
  if (platform::Trash::recycles(undo)) {
    win::DWORD error = 0;
    return platform::Trash::moveToTrashAt(parent.folder.get(), parent.name, nullptr, &error) ? 0 : error;
  }
  // The entry itself goes: a link as a link, nothing it leads to is changed. A read-only file
  // needs no write bit to be deleted on the host.
  return MF::removeTreeAt(parent.folder.get(), parent.name) ? 0 : win::DWORD(win::ERROR_ACCESS_DENIED);
}

win::DWORD moveOne(const QString& from, const QString& to, bool single) {
  QString source;
  if (const win::DWORD e = hostOf(from, &source))
    return e;
  QString target;
  if (const win::DWORD e = hostOf(to, &target))
    return e;
  if (win::GetFileAttributesW(from) == win::INVALID_FILE_ATTRIBUTES)
    return win::ERROR_FILE_NOT_FOUND;
  QString targetWindows = to;
  // Into an existing folder, or (for one item) to the path given.
  if (win::DirectoryExists(to) || !single)
    targetWindows = platform::WinPath::normalize(to) + u'\\' + lastName(from);
  QString targetHost;
  if (const win::DWORD e = hostOf(targetWindows, &targetHost))
    return e;
  if (!platform::FileOps::validName(targetWindows))
    return platform::FileOps::ERROR_INVALID_NAME;
  if (notPicked(source) || notPicked(targetHost))
    return platform::ERROR_NOT_PICKED;
  // Missing target folders are created, as the shell does, only inside the machine.
  MF::makeHostFolders(parentFolderOf(targetHost));
  if (!win::MoveFileW(from, targetWindows)) {
    const win::DWORD error = win::GetLastError();
    if (error != platform::FileOps::ERROR_NOT_SAME_DEVICE)
      return error;
    // A folder to another drive: copy the tree, then delete the source.
    struct stat there {};
    if (!MF::statHost(targetHost, &there, false) && MF::makeHostFolders(targetHost)) {
      bool ok = true;
      const QString folder = platform::WinPath::normalize(from);
      QList<platform::FileOps::FindData> entries;
      platform::FileOps::find(folder + QStringLiteral("\\*"), &entries);
      for (const platform::FileOps::FindData& e : entries)
        if (e.name != u"." && e.name != u"..")
          ok = moveOne(folder + u'\\' + e.name, targetWindows, false) == 0 && ok;
      if (ok && win::RemoveDirectoryW(from))
        return 0;
    }
    return win::ERROR_ACCESS_DENIED;
  }
  return 0;
}

} // namespace

namespace platform::Shell {

void setConfirmer(Confirmer confirmer) {
  QMutexLocker lock(&g_lockShellFileOp);
  g_confirmer = std::move(confirmer);
}

bool acceptablePath(const QString& windowsPath) {
  return !windowsPath.isEmpty() && windowsPath.size() <= FileOps::MAX_LONG_PATH &&
         !windowsPath.contains(QChar(0)) &&
         (WinPath::isAbsolute(windowsPath) || WinPath::stripLongPrefix(windowsPath).startsWith(u"\\\\"));
}

win::DWORD fileOperation(const FileOperation& operation, bool* aborted) {
  if (aborted)
    *aborted = false;
  if (operation.from.isEmpty())
    return win::ERROR_INVALID_PARAMETER;
  // Every path is checked before anything is touched.
  for (const QString& path : operation.from)
    if (!acceptablePath(path))
      return path.size() > FileOps::MAX_LONG_PATH ? win::DWORD(FileOps::ERROR_FILENAME_EXCED_RANGE)
                                                  : win::DWORD(win::ERROR_INVALID_PARAMETER);
  if (!(operation.flags & win::FOF_NOCONFIRMATION)) {
    // The question names only what the layer would take: an item it refuses anyway (outside
    // the machine, not picked) is answered with that refusal below, unasked.
    FileOperation asked = operation;
    asked.from.clear();
    for (const QString& path : operation.from)
      if (!NotPicked::refused(path))
        asked.from.append(path);
    Confirmer confirmer;
    {
      QMutexLocker lock(&g_lockShellFileOp);
      confirmer = g_confirmer;
    }
    if (confirmer && !asked.from.isEmpty() && !confirmer(asked)) {
      if (aborted)
        *aborted = true;
      return win::ERROR_CANCELLED;
    }
  }
  win::DWORD result = 0;
  switch (operation.function) {
  case win::FO_DELETE:
    for (const QString& path : operation.from)
      if (const win::DWORD e = deleteOne(path, operation.flags & win::FOF_ALLOWUNDO))
        result = e;
    break;
  case win::FO_MOVE:
  case win::FO_RENAME:
    if (!acceptablePath(operation.to))
      return win::ERROR_INVALID_PARAMETER;
    for (const QString& path : operation.from)
      if (const win::DWORD e = moveOne(path, operation.to, operation.from.size() == 1))
        result = e;
    break;
  default:
    return win::ERROR_INVALID_PARAMETER;
  }
  return result;
}

} // namespace platform::Shell
