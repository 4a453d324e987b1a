/*
 * Reaches a machine's files through folder descriptors instead of whole paths, so that checks
 * apply to the very object that was opened. A relative name is split and checked first, a folder
 * descriptor is then obtained from the prefix folder, and the last part is opened, replaced or
 * removed relative to it. openEntry() and openPlainAt() look at an entry, open it and compare the
 * two before they hand out a descriptor. Failures travel through errno, from which remove() and
 * removeTree() read ENOENT as already gone. Descriptors returned by the open functions belong to
 * the caller, who closes them.
 */
#include "platform/StateFolder.h"

#include "platform/FileStamp.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::StateFolder {

namespace {

void refuse(const QString& path, const char* why) {
  qWarning().noquote() << "refused" << path + QStringLiteral(":") << why;
}

// An empty name is valid and gives no parts, meaning the starting folder itself; callers that need
// a file name test for that separately. "a/b" gives two parts, while "a//b", "a/" and "a/../b"
// fail because one part is empty or "..".
bool splitRelative(const QString& relative, QStringList* parts) {
  parts->clear();
  if (relative.isEmpty()) return true;
  if (relative.startsWith(u'/')) return false;
  *parts = relative.split(u'/');
  for (const QString& p : *parts)
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
  return true;
}

// The run folder's own name goes in front of the parts, so walk() checks that folder like the ones
// below it.
QString folderName(const QString& prefix) { return HostFiles::fileNameOf(Machine::runFolderOf(prefix)); }

// A folder descriptor reached from the folder Top (opened by the caller, kept open) through
// parts, none of them a link; folders must belong to the user or to Top's owner. *topOwner
// tells the latter.
int walkFrom(int from, const QString& shownTop, const QStringList& parts, bool create, uid_t* topOwner) {
  if (from < 0) return -1;
  // A descriptor of its own for the same folder: the loop closes each folder once the next is
  // open, and the caller's from must survive that.
  int fd = MachineFiles::openBeneath(from, QByteArray(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  struct stat top;
  if (::fstat(fd, &top) != 0) {
    ::close(fd);
    return -1;
  }
  if (topOwner) *topOwner = top.st_uid;
  QString shown = shownTop;
  for (const QString& part : parts) {
    shown += u'/' + part;
    const QByteArray name = QFile::encodeName(part);
    // Made only where nothing stands: a link in the name is left for the open below to refuse.
    struct stat there;
    // EEXIST counts as success because another process may have made the folder since the look.
    // Whatever stands there now is judged by the open and the owner check below.
    if (create && !MachineFiles::statEntry(fd, name, &there) &&
        (errno != ENOENT || (!MachineFiles::makeFolders(fd, name, 0777) && errno != EEXIST))) {
      // close() may change errno, so the reason is kept across it for the caller.
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    // Opened relative to the folder already held, one part at a time, so renaming a folder further
    // up cannot redirect the rest of the walk.
    const int next = MachineFiles::openBeneath(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      // Only a wrong kind of entry is logged. A folder that is merely missing passes silently with
      // ENOENT, which is an ordinary answer for reads and removals.
      if (err == ELOOP || err == ENOTDIR) refuse(shown, "a link or not a folder");
      errno = err;
      return -1;
    }
    fd = next;
    struct stat st;
    // Checked on the opened descriptor and not on the name, so the answer holds for the folder the
    // walk goes on from.
    if (::fstat(fd, &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != top.st_uid)) {
      refuse(shown, "a folder of another user");
      ::close(fd);
      errno = EPERM;
      return -1;
    }
  }
  return fd;
}

// The same from the prefix's folder.
int walk(const QString& prefix, const QStringList& parts, bool create, uid_t* prefixOwner) {
  return walkFrom(MachineFiles::prefixRoot(prefix), prefix, parts, create, prefixOwner);
}

// The folder holding .trevanto/<relative> and the file's own name.
int parentOf(const QString& prefix, const QString& relative, bool create, QByteArray* name, QString* shown,
             uid_t* prefixOwner) {
  // For "a/b.dat" the walk covers the run folder and "a", and *name becomes "b.dat". The file
  // itself is not looked at here. *name and *shown are set only when the relative name is valid.
  QStringList parts;
  if (!splitRelative(relative, &parts) || parts.isEmpty()) {
    refuse(Machine::runFolderOf(prefix) + u'/' + relative, "not a name inside the folder");
    errno = EINVAL;
    return -1;
  }
  *name = QFile::encodeName(parts.takeLast());
  *shown = Machine::runFolderOf(prefix) + u'/' + relative;
  parts.prepend(folderName(prefix));
  return walk(prefix, parts, create, prefixOwner);
}

// Why an existing entry may not be used as one of the program's files; null when it may.
const char* badFile(const struct stat& st, uid_t prefixOwner) {
  if (S_ISLNK(st.st_mode)) return "a link";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // A second hard link means that the same content is also reachable under another name, perhaps
  // outside the prefix, and writing here would change it there too.
  if (st.st_nlink != 1) return "a file with more than one name";
  if (st.st_uid != ::geteuid() && st.st_uid != prefixOwner) return "a file of another user";
  return nullptr;
}


// name in dir for reading: a regular file, not a link, looked at before it is opened.
int openPlainAt(int dir, const QByteArray& name, const QString& shown) {
  // Look, open, look again: the device and inode numbers must agree, or the entry was exchanged
  // between the first look and the open.
  struct stat st;
  if (!MachineFiles::statEntry(dir, name, &st)) return -1;
  if (!S_ISREG(st.st_mode)) {
    refuse(shown, S_ISLNK(st.st_mode) ? "a link" : "not a regular file");
    errno = EPERM;
    return -1;
  }
  // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the look. It
  // is cleared again once the file has proved regular.
  const int fd = MachineFiles::openBeneath(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat now;
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino || !S_ISREG(now.st_mode)) {
    refuse(shown, "changed while it was opened");
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

} // namespace

// An empty sub opens the run folder itself. With create, that folder and the missing ones below it
// are made on the way.
int openFolder(const QString& prefix, const QString& sub, bool create) {
  QStringList parts;
  if (!splitRelative(sub, &parts)) {
    refuse(Machine::runFolderOf(prefix) + u'/' + sub, "not a name inside the folder");
    errno = EINVAL;
    return -1;
  }
  parts.prepend(folderName(prefix));
  return walk(prefix, parts, create, nullptr);
}

namespace {

// The file name in dir, opened as openFile() describes; files may belong to the user or to owner.
int openEntry(int dir, const QByteArray& name, int flags, mode_t mode, const QString& shown, uid_t owner) {
  // Truncation waits for the checks: an extra name of an outside file must stay whole.
  const bool truncate = flags & O_TRUNC;
  // O_TRUNC is taken out here and made up for by ftruncate() at the end, once the opened file has
  // passed the checks.
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  // Each round first tries the entry that stands there, then an exclusive creation. If another
  // process puts a file in the name between the two, creation fails with EEXIST and the second
  // round examines that file. After two rounds the failure goes to the caller.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    struct stat st;
    const char* bad = nullptr;
    // Looked at before opening: opening a device or a pipe may do something by itself.
    if (MachineFiles::statEntry(dir, name, &st) && !(bad = badFile(st, owner))) {
      fd = MachineFiles::openBeneath(dir, name, flags | O_NONBLOCK, mode);
      if (fd >= 0) {
        struct stat now;
        // badFile() runs again on the descriptor, because owner, type or number of names may have
        // changed since the look even when the inode is the same.
        if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
            (bad = badFile(now, owner))) {
          ::close(fd);
          fd = -1;
          if (!bad) bad = "changed while it was opened";
        }
      } else if (errno != ENOENT) {
        // ELOOP under O_NOFOLLOW means a link took the name after the look, so it is handled as a
        // bad entry. Other errors, such as a denied permission, end the attempts with errno as it
        // is; ENOENT falls through to creation.
        bad = errno == ELOOP ? "a link" : nullptr;
        if (!bad) break;
      }
    } else if (!bad && errno != ENOENT) {
      break;
    }
    if (fd >= 0) break;
    if (bad) {
      refuse(shown, bad);
      // Without O_CREAT a bad entry stays where it is and the call fails with EPERM. With it, the
      // entry has to be removed first, since O_EXCL below accepts no existing name.
      if (!(flags & O_CREAT) || !MachineFiles::removeEntry(dir, name)) {
        errno = EPERM;
        break;
      }
    } else if (!(flags & O_CREAT)) {
      errno = ENOENT;
      break;
    }
    // Made anew: nothing may stand in its place by then.
    fd = MachineFiles::openBeneath(dir, name, flags | O_CREAT | O_EXCL, mode);
  }
  if (fd >= 0) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Reached only with a file that passed the checks or was just created, so no foreign content
    // is cut.
    if (truncate && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// Exactly one path part: a slash or ".." would lead out of the folder descriptor the name is
// opened in.
bool plainName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

int openFile(const QString& prefix, const QString& relative, int flags, mode_t mode) {
  QByteArray name;
  QString shown;
  uid_t owner = 0;
  // Missing folders on the way are made only when the file itself may be created. owner receives
  // the owner of the prefix folder, whose files are accepted beside the user's own.
  const int dir = parentOf(prefix, relative, flags & O_CREAT, &name, &shown, &owner);
  if (dir < 0) return -1;
  const int fd = openEntry(dir, name, flags, mode, shown, owner);
  // Kept across close() so that the caller can tell a missing file (ENOENT) from a refused one
  // (EPERM).
  const int err = errno;
  ::close(dir);
  errno = err;
  return fd;
}

// The folder descriptor stays the caller's and is not closed here. Its owner plays the part that
// the prefix's owner has in openFile().
int openFileAt(int folder, const QString& name, int flags, mode_t mode, const QString& shown) {
  struct stat st;
  if (!plainName(name) || ::fstat(folder, &st) != 0) {
    errno = EINVAL;
    return -1;
  }
  return openEntry(folder, QFile::encodeName(name), flags, mode, shown, st.st_uid);
}

int openHostFolder(const QString& hostFolder, bool create) {
  const QString folder = HostFiles::absolute(hostFolder);
  const QString name = HostFiles::fileNameOf(folder);
  if (!plainName(name)) {
    errno = EINVAL;
    return -1;
  }
  // The folder above is the host's, taken as it is.
  const QString above = HostFiles::folderOf(folder);
  const MachineFiles::Fd top(HostFiles::open(above, O_PATH | O_DIRECTORY));
  // The walk has a single part, so the link and owner checks fall on the named folder alone. The
  // result is a separate descriptor and stays valid when top goes out of scope.
  return walkFrom(top.get(), above, {name}, create, nullptr);
}

// Looser on the way than openFile(): folders may be reached through links, as long as the path
// stays beneath the prefix. The last part is split off and opened by openPlainAt(), which takes no
// link.
int openInPrefix(const QString& prefix, const QString& relative) {
  QStringList parts;
  const QString shown = prefix + u'/' + relative;
  if (!splitRelative(relative, &parts) || parts.isEmpty()) {
    refuse(shown, "not a name inside the machine");
    errno = EINVAL;
    return -1;
  }
  const QByteArray name = QFile::encodeName(parts.takeLast());
  // Links on the way that stay in the prefix are followed; none that leads out.
  MachineFiles::Fd dir(MachineFiles::openBeneath(MachineFiles::prefixRoot(prefix), QFile::encodeName(parts.join(u'/')),
                                                 O_RDONLY | O_DIRECTORY));
  if (!dir.valid()) {
    const int err = errno;
    // These errors mean that the way was refused and are logged. A missing folder is not, since
    // callers may ask for files that need not exist.
    if (err == EXDEV || err == ELOOP || err == ENOTDIR) refuse(shown, "a link out of the machine or not a folder on the way");
    errno = err;
    return -1;
  }
  return openPlainAt(dir.get(), name, shown);
}

// out is empty after every failure, so a partly read file is never taken for the whole. A file
// that could not be opened returns without the second log line.
bool readInPrefix(const QString& prefix, const QString& relative, QByteArray* out, qint64 limit, FileStamp* stamp) {
  out->clear();
  const int fd = openInPrefix(prefix, relative);
  if (fd < 0) return false;
  const bool ok = readRegularFd(fd, limit, out, stamp);
  ::close(fd);
  if (!ok) {
    out->clear();
    refuse(prefix + u'/' + relative, "not a regular file or larger than its kind may be");
  }
  return ok;
}

bool read(const QString& prefix, const QString& relative, QByteArray* out, qint64 limit) {
  out->clear();
  const int fd = openFile(prefix, relative, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  // Turns a too large file away before any of it is read. The limit is passed on to the read as
  // well, because the file may grow after this look.
  if (::fstat(fd, &st) != 0 || st.st_size > limit) {
    ::close(fd);
    return false;
  }
  const bool ok = MachineFiles::readOpenFile(fd, limit, out);
  ::close(fd);
  return ok;
}

namespace {

// fixedMode < 0: an existing file keeps its mode, a new one gets 0644.
bool writeFile(const QString& prefix, const QString& relative, const QByteArray& bytes, QString* error, int fixedMode) {
  QByteArray name;
  QString shown;
  uid_t owner = 0;
  // Takes shown by reference, so shown must be set before the first call or the message would lack
  // its path. It returns false so that callers can return it directly.
  auto failed = [&](const char* step, int err) {
    if (error) *error = QStringLiteral("%1: %2 failed: %3").arg(shown, QLatin1String(step), qt_error_string(err));
    return false;
  };
  QStringList parts;
  if (!splitRelative(relative, &parts) || parts.isEmpty()) {
    shown = prefix + u'/' + relative;
    refuse(shown, "not a name inside the machine");
    return failed("open folder", EINVAL);
  }
  name = QFile::encodeName(parts.takeLast());
  shown = prefix + u'/' + relative;
  const int dir = walk(prefix, parts, true, &owner);
  if (dir < 0) return failed("open folder", errno);
  // A new file renamed over the name: a link there is replaced, never followed.
  MachineFiles::WriteOptions o;
  // With fixedMode 0600 the file ends up with that mode whatever it had before; with -1 the 0644
  // applies only where there is no existing mode to keep.
  o.mode = fixedMode >= 0 ? mode_t(fixedMode) : 0644;
  o.keepExisting = fixedMode < 0;
  // walk() has already made and checked the folders, and name is a single part.
  o.makeFolders = false;
  const bool ok = MachineFiles::writeFile(dir, name, bytes, o);
  const int err = errno;
  ::close(dir);
  return ok || failed("write", err);
}

} // namespace

bool writeInPrefix(const QString& prefix, const QString& relative, const QByteArray& bytes, QString* error) {
  return writeFile(prefix, relative, bytes, error, -1);
}

// Puts the run folder's name in front and uses the same path as writeInPrefix(), so both share the
// folder checks and the replacement by renaming.
bool write(const QString& prefix, const QString& relative, const QByteArray& bytes, QString* error) {
  // The program's own state and caches are no one else's to read.
  return writeFile(prefix, folderName(prefix) + u'/' + relative, bytes, error, 0600);
}

bool remove(const QString& prefix, const QString& relative) {
  QByteArray name;
  QString shown;
  uid_t owner = 0;
  const int dir = parentOf(prefix, relative, false, &name, &shown, &owner);
  // A missing folder on the way means the entry is gone as well, which counts as success. A
  // refused folder leaves another errno and gives false.
  if (dir < 0) return errno == ENOENT;
  const bool gone = MachineFiles::removeEntry(dir, name);
  ::close(dir);
  return gone;
}

bool removeTree(const QString& prefix, const QString& relative) {
  QByteArray name;
  QString shown;
  uid_t owner = 0;
  const int dir = parentOf(prefix, relative, false, &name, &shown, &owner);
  // As in remove(), nothing to remove is success, so the call can be repeated.
  if (dir < 0) return errno == ENOENT;
  const bool gone = MachineFiles::removeTreeAt(dir, name);
  ::close(dir);
  return gone;
}

// Tells only that something stands at the name: a folder or a link counts too, and openFile() may
// still refuse it.
bool exists(const QString& prefix, const QString& relative) {
  QByteArray name;
  QString shown;
  uid_t owner = 0;
  const int dir = parentOf(prefix, relative, false, &name, &shown, &owner);
  if (dir < 0) return false;
  struct stat st;
  const bool there = MachineFiles::statEntry(dir, name, &st);
  ::close(dir);
  return there;
}

bool noLinkBelow(const QString& prefix, const QString& relative) {
  QStringList parts;
  if (!splitRelative(relative, &parts) || parts.isEmpty()) return false;
  const QByteArray last = QFile::encodeName(parts.takeLast());
  const int dir = walk(prefix, parts, false, nullptr);
  if (dir < 0) return false;
  struct stat st;
  // A missing last part passes, so a name can be tested before its file is made. errno is read
  // directly after the failed look, before close() can change it.
  const bool ok = !MachineFiles::statEntry(dir, last, &st) ? errno == ENOENT : !S_ISLNK(st.st_mode);
  ::close(dir);
  if (!ok) refuse(prefix + u'/' + relative, "a link");
  return ok;
}

QString relativeInside(const QString& prefix, const QString& hostPath) {
  if (hostPath.isEmpty() || !QDir::isAbsolutePath(hostPath)) return {};
  // The slash at the end keeps neighbours out: with prefix "/m/one", "/m/one/a//b" gives "a/b",
  // while "/m/one2/a" and "/m/one" itself give an empty string.
  const QString root = QDir::cleanPath(prefix) + u'/';
  // Written paths are compared as written: no ".." may lead back out.
  if (hostPath.split(u'/').contains(QStringLiteral(".."))) return {};
  const QString path = QDir::cleanPath(hostPath);
  if (!path.startsWith(root)) return {};
  const QString rel = path.mid(root.size());
  QStringList parts;
  return !rel.isEmpty() && splitRelative(rel, &parts) ? rel : QString();
}

} // namespace platform::StateFolder
