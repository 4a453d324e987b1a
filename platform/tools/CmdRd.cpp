#include "platform/tools/CmdRd.h"

#include "platform/CommandLine.h"
#include "platform/WinPath.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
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

// Empties the folder open as Fd: files and links are unlinked, folders entered by handle only
// (O_NOFOLLOW), so nothing outside the tree is reached. False when anything stayed.
bool emptyFolder(int fd) {
  const int dupFd = ::dup(fd);
  if (dupFd < 0)
    return false;
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    ::close(dupFd);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        ok = false;
        continue;
      }
      const bool emptied = emptyFolder(child);
      ::close(child);
      if (!emptied || ::unlinkat(fd, name, AT_REMOVEDIR) != 0)
        ok = false;
    } else if (::unlinkat(fd, name, 0) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

} // namespace

CmdExeResult CmdExe_Rd(const QString& argumentText, const QString& workingFolder) {
  bool tree = false;
  QStringList folders;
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
    const QByteArray path = QFile::encodeName(host);
    struct stat st {};
    if (host.isEmpty() || ::lstat(path.constData(), &st) != 0) {
      result.exitCode = 2;
      result.console += kNotFound;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link named as the folder goes itself; its target stays.
      struct stat target {};
      if (::stat(path.constData(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        result.exitCode = 267;
        result.console += kNotFolder;
      } else if (::unlink(path.constData()) != 0) {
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
      const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 || !emptyFolder(fd)) {
        if (fd >= 0)
          ::close(fd);
        result.exitCode = 5;
        result.console += host.section(u'/', -1) + QStringLiteral(" - ") + kDenied;
        continue;
      }
      ::close(fd);
    }
    if (::rmdir(path.constData()) != 0) {
      const bool notEmpty = errno == ENOTEMPTY || errno == EEXIST;
      result.exitCode = notEmpty ? 145 : 5;
      result.console += notEmpty ? kNotEmpty : kDenied;
    }
  }
  return result;
}

} // namespace platform::tools
