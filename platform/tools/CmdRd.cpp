/*
 * Parses an rd command line into a tree flag and a list of folders, then removes each folder by
 * name under a handle to its parent. A bad switch or an empty list returns before anything is
 * touched. A folder that fails adds its text and the loop goes on, so the exit code is that of the
 * last failure.
 */
#include "platform/tools/CmdRd.h"

#include "platform/CommandLine.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tools {

namespace {

const QString kNotFound = QStringLiteral("The system cannot find the file specified.\r\n");
const QString kNotEmpty = QStringLiteral("The directory is not empty.\r\n");
const QString kDenied = QStringLiteral("Access is denied.\r\n");
const QString kSyntax = QStringLiteral("The syntax of the command is incorrect.\r\n");
const QString kNotFolder = QStringLiteral("The directory name is invalid.\r\n");

namespace MF = MachineFiles;

// Empties the folder open as Fd: files and links are unlinked, folders entered by handle only,
// so nothing outside the tree is reached. False when anything stayed.
bool emptyFolder(int fd) {
  QList<MF::Entry> entries;
  if (!MF::listOpenFolder(fd, &entries))
    return false;
  bool ok = true;
  // removeTreeAt stands left of && so that it runs for the remaining entries after one has failed.
  for (const MF::Entry& e : entries)
    ok = MF::removeTreeAt(fd, e.name) && ok;
  return ok;
}

} // namespace

CmdExeResult CmdExe_Rd(const QString& argumentText, const QString& workingFolder) {
  bool tree = false;
  QStringList folders;
  // Switches count wherever they stand: "rd a /s" empties a just as "rd /s a" does.
  for (const QString& word : CommandLine::splitArguments(argumentText)) {
    if (word.compare(QLatin1String("/s"), Qt::CaseInsensitive) == 0)
      tree = true;
    else if (word.compare(QLatin1String("/q"), Qt::CaseInsensitive) == 0)
      continue;
    else if (word.startsWith(u'/'))
      return {1, QStringLiteral("Invalid switch - \"") + word.mid(1) + QStringLiteral("\".\r\n")};
    else
      folders.append(word);
  }
  if (folders.isEmpty())
    return {1, kSyntax};

  CmdExeResult result;
  for (QString folder : folders) {
    folder.replace(u'/', u'\\');
    if (!WinPath::isAbsolute(folder) && !workingFolder.isEmpty())
      folder = workingFolder + u'\\' + folder;
    const QString host = WinPath::toHost(WinPath::normalize(folder));
    // The folder's parent, reached without a link that leaves the machine; every step after
    // works on its handle.
    const qsizetype slash = host.lastIndexOf(u'/');
    // "/srv/a" opens "/srv" and leaves the name "a". For "/a" the slash is at 0 and left(0) would
    // be empty, so "/" is given instead.
    MF::Fd parent(host.isEmpty() || slash < 0 ? -1 : MF::openHost(slash == 0 ? QStringLiteral("/") : host.left(slash),
                                                                O_RDONLY | O_DIRECTORY));
    const QByteArray name = QFile::encodeName(host.mid(slash + 1));
    struct stat st {};
    if (!parent.valid() && errno == EXDEV) {
      result.exitCode = 5;
      result.console += kDenied;
      continue;
    }
    if (!parent.valid() || name.isEmpty() || !MF::statAt(parent.get(), name.constData(), &st)) {
      result.exitCode = 2;
      result.console += kNotFound;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link named as the folder goes itself; its target stays.
      struct stat target {};
      // This status follows the link: only a link to a folder is removed, one to a file or to
      // nothing gives 267.
      if (!MF::statAt(parent.get(), name.constData(), &target, true) || !S_ISDIR(target.st_mode)) {
        result.exitCode = 267;
        result.console += kNotFolder;
      } else if (!MF::removeAt(parent.get(), name.constData())) {
        result.exitCode = 5;
        result.console += kDenied;
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      result.exitCode = 267;
      result.console += kNotFolder;
      continue;
    }
    if (tree) {
      // O_NOFOLLOW makes the open fail if a link has replaced the folder since the status above.
      // Once emptied, the folder itself goes through the common removal below.
      MF::Fd fd(MF::openAt(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!fd.valid() || !emptyFolder(fd.get())) {
        result.exitCode = 5;
        result.console += host.section(u'/', -1) + QStringLiteral(" - ") + kDenied;
        continue;
      }
    }
    if (!MF::removeAt(parent.get(), name.constData(), true)) {
      // errno must be read before any other call. A non-empty folder may be reported with either
      // value.
      const bool notEmpty = errno == ENOTEMPTY || errno == EEXIST;
      result.exitCode = notEmpty ? 145 : 5;
      result.console += notEmpty ? kNotEmpty : kDenied;
    }
  }
  return result;
}

} // namespace platform::tools
