/*
 * Finds files by mask under a Windows folder and tells whether the targets of shortcuts exist.
 * find() opens the start folder, settles what holds for the whole scan (device, depth, inside or
 * outside the machine's prefix) and hands that to the recursive walk(), which appends to one
 * result list. load() then reads a result through the host path the walk stored in it.
 * targetState() works separately from a Windows path, with one branch for shares and one for
 * drives. No state is kept between calls.
 */
#include "platform/ShortcutFolders.h"

#include "platform/FolderWalk.h"
#include "platform/Machine.h"
#include "platform/ShellLink.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include "platform/MachineFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::ShortcutFolders {

namespace {

namespace MF = platform::MachineFiles;

// Shortcuts and their targets are looked at where they really are, behind Wine's profile links
// too: the scan only reads, and shows each shortcut's real place.
QString canonical(const QString& hostPath) {
  // The path is resolved through an open descriptor; when it can't be opened, the cleaned spelling
  // is returned, so a missing folder still gives something comparable.
  MF::Fd fd(MF::openAt(AT_FDCWD, QFile::encodeName(hostPath).constData(), O_PATH));
  const QString c = fd.valid() ? MF::realPathOf(fd.get()) : QString();
  return c.isEmpty() ? QDir::cleanPath(hostPath) : c;
}

bool existsAsNamed(const QString& hostPath, bool folder = false) {
  struct stat st {};
  return !hostPath.isEmpty() && MF::statAt(AT_FDCWD, QFile::encodeName(hostPath).constData(), &st, true) &&
         (!folder || S_ISDIR(st.st_mode));
}

QStringList namesIn(const QString& hostFolder) {
  MF::Fd fd(MF::openAt(AT_FDCWD, QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY));
  QList<MF::Entry> entries;
  QStringList names;
  if (fd.valid() && MF::listOpenFolder(fd.get(), &entries))
    for (const MF::Entry& e : entries)
      names.append(QFile::decodeName(e.name));
  // Sorted so that a caller taking the first case-insensitive match gets the same entry whatever
  // the disk's order: of "Data" and "data", "Data" wins.
  names.sort();
  return names;
}

// The added slash keeps "/home/ann2" from counting as inside "/home/ann".
bool inside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

bool isOtherPrefix(const QList<FolderWalk::Entry>& entries) {
  bool reg = false, devices = false;
  for (const FolderWalk::Entry& e : entries) {
    if (e.name == u"system.reg")
      reg = true;
    else if (e.name == u"dosdevices")
      devices = true;
  }
  return reg && devices;
}

// Device is the start folder's and passes down unchanged, so each level is held to the file system
// the scan began on. A folder that can't be listed adds nothing and doesn't stop its siblings.
void walk(const FolderWalk::Folder& folder, const QString& windowsFolder, const QString& mask, quint64 device,
          bool recurse, bool outside, QList<Found>* found) {
  QList<FolderWalk::Entry> entries;
  if (!folder.list(&entries))
    return;
  for (const FolderWalk::Entry& e : entries)
    if (!(e.attributes & win::FILE_ATTRIBUTE_DIRECTORY) && FileOps::matchesMask(e.name, mask))
      found->append({windowsFolder + u'\\' + e.name, outside,
                     (folder.hostPath() == u"/" ? QString() : folder.hostPath()) + u'/' + e.name});
  if (!recurse)
    return;
  for (const FolderWalk::Entry& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    std::unique_ptr<FolderWalk::Folder> child = folder.openChild(e.name);
    if (!child || child->device() != device)
      continue;
    QList<FolderWalk::Entry> inner;
    // Tested on children only, before entering them: a scan may therefore start at the top of a
    // prefix, but doesn't descend into one.
    if (child->list(&inner) && isOtherPrefix(inner))
      continue;
    walk(*child, windowsFolder + u'\\' + e.name, mask, device, true, outside, found);
  }
}

// Host folder of a share: dosdevices/unc/<server>/<share>, names in any case.
QString shareFolder(const QString& server, const QString& share) {
  const Machine* machine = Machine::current();
  if (!machine)
    return {};
  QString folder = machine->prefix() + QStringLiteral("/dosdevices/unc");
  for (const QString& part : {server, share}) {
    const QStringList names = namesIn(folder);
    QString match;
    for (const QString& n : names)
      if (n.compare(part, Qt::CaseInsensitive) == 0) {
        match = n;
        break;
      }
    if (match.isEmpty())
      return {};
    folder += u'/' + match;
  }
  // Names alone matched so far; the result must also be a folder.
  return existsAsNamed(folder, true) ? folder : QString();
}

} // namespace

QList<Found> find(const QString& windowsFolder, const QString& mask, win::DWORD* notWalked) {
  if (notWalked)
    *notWalked = 0;
  QList<Found> found;
  QString start = windowsFolder;
  // walk() puts a backslash before each name, so "C:\" is cut to "C:" and yields "C:\a.lnk".
  while (start.endsWith(u'\\'))
    start.chop(1);
  if (start.isEmpty())
    return found;
  std::unique_ptr<FolderWalk::Folder> folder = FolderWalk::Folder::openFollowing(start);
  if (!folder) {
    // Fetched before anything else can replace the thread's last error.
    const win::DWORD error = win::GetLastError();
    if (notWalked && error != win::ERROR_FILE_NOT_FOUND && error != win::ERROR_PATH_NOT_FOUND)
      *notWalked = error;
    return found;
  }
  const Machine* machine = Machine::current();
  // Both sides of the comparison need real paths, or a prefix reached through a link would seem to
  // lie elsewhere. Without a machine everything counts as outside.
  const QString prefix = machine ? canonical(machine->prefix()) : QString();
  const QString here = folder->hostPath();
  const bool outside = prefix.isEmpty() || !inside(here, prefix);
  const bool home = here == canonical(qEnvironmentVariable("HOME"));
  walk(*folder, start, mask, folder->device(), !home, outside, &found);
  return found;
}

}  // namespace platform::ShortcutFolders

namespace platform {
// The one reader of host files the shortcut walk hands on.
class ShortcutFile {
public:
  // ShellLink names this class as its friend, which gives access to the private loadHostFile(). A
  // Found filled in without a host path is read by its Windows path.
  static bool load(const ShortcutFolders::Found& found, ShellLink* link) {
    return found.hostPath.isEmpty() ? link->load(found.path) : link->loadHostFile(found.hostPath);
  }
};
} // namespace platform

namespace platform::ShortcutFolders {

bool load(const Found& found, ShellLink* link) { return ShortcutFile::load(found, link); }

TargetState targetState(const QString& windowsPath, win::DWORD* error) {
  const auto result = [&](TargetState s, win::DWORD code) {
    if (error)
      *error = code;
    return s;
  };
  const QString path = WinPath::normalize(windowsPath);
  if (path.startsWith(u"\\\\")) {
    // "\\srv\share\dir\a.exe" splits into srv, share, dir and a.exe: the first two select the
    // mapped folder, and the loop below resolves the rest from index 2.
    const QStringList parts = path.mid(2).split(u'\\', Qt::SkipEmptyParts);
    if (parts.size() < 2)
      return result(TargetState::Unreachable, FileOps::ERROR_BAD_NETPATH);
    QString host = shareFolder(parts.at(0), parts.at(1));
    if (host.isEmpty())
      return result(TargetState::Unreachable, FileOps::ERROR_BAD_NETPATH);
    for (int n = 2; n < parts.size(); ++n) {
      // The exact spelling is tried first, which saves listing the folder and prefers it over a
      // neighbour differing only in case.
      const QString direct = host + u'/' + parts.at(n);
      if (existsAsNamed(direct)) {
        host = direct;
        continue;
      }
      QString match;
      for (const QString& entry : namesIn(host))
        if (entry.compare(parts.at(n), Qt::CaseInsensitive) == 0) {
          match = entry;
          break;
        }
      if (match.isEmpty())
        return result(TargetState::Missing, win::ERROR_FILE_NOT_FOUND);
      host += u'/' + match;
    }
    return existsAsNamed(host) ? result(TargetState::Exists, 0)
                                   : result(TargetState::Missing, win::ERROR_FILE_NOT_FOUND);
  }
  if (!WinPath::isAbsolute(path))
    return result(TargetState::Missing, win::ERROR_PATH_NOT_FOUND);
  // Existence alone: the attribute query also reads each file's DOS attributes, and a scan
  // asks this of every target. The query's error code only when the caller wants it.
  const QString host = WinPath::toHost(path);
  if (existsAsNamed(host))
    return result(TargetState::Exists, 0);
  win::DWORD code = win::ERROR_FILE_NOT_FOUND;
  // Callers passing no error pointer skip this second query, and their answer rests on the check
  // above alone.
  if (error) {
    if (win::GetFileAttributesW(path) != win::INVALID_FILE_ATTRIBUTES)
      return result(TargetState::Exists, 0);
    code = win::GetLastError();
  }
  // The drive's folder alone, without the mount table: a letter without one is not ready.
  const QString root = WinPath::toHost(path.left(3));
  // A missing drive folder outranks the query's code: for "D:\Games\x.exe" the root is "D:\", and
  // without its folder the target is unreachable rather than missing.
  if (!existsAsNamed(root, true))
    return result(TargetState::Unreachable, FileOps::ERROR_NOT_READY);
  return result(TargetState::Missing, code);
}

} // namespace platform::ShortcutFolders
