/*
 * File operations for backups, addressed by Windows paths and confined to the current machine's
 * prefix. Each function first maps its path through backupPlaceOf and then works relative to the
 * prefix root by way of MachineFiles. Failures come back as false, -1 or an empty result; many
 * pass through refusedAt, which logs refusals that would lead out of the prefix and keeps errno
 * for the caller. The mapping cache is per thread, so threads share no state here.
 */
#include "foundation/BackupFiles.h"

#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MF = platform::MachineFiles;

namespace BackupFiles {

namespace {

// A place below the prefix, or none (errno EXDEV) for a path that is not. A backup writes
// thousands of small entries to the same two files: their mapping to host names (which looks at
// the prefix's folders) is kept per thread, and a name once mapped stays, as the files are made
// under the name it gave.
MF::Place backupPlaceOf(const QString& windowsPath) {
  // The prefix is part of the key, so a name mapped for one machine is not reused for another.
  struct Mapped {
    QString prefix, windowsPath, hostPath;
  };
  thread_local Mapped recent[2];
  thread_local int next = 0;
  const platform::Machine* machine = platform::Machine::current();
  const QString prefix = machine ? machine->prefix() : QString();
  QString host;
  for (const Mapped& m : recent)
    if (!m.hostPath.isEmpty() && m.windowsPath == windowsPath && m.prefix == prefix)
      host = m.hostPath;
  if (host.isEmpty() && machine) {
    host = platform::WinPath::toHost(windowsPath);
    if (!host.isEmpty()) {
      recent[next] = {prefix, windowsPath, host};
      // The two slots are filled in turn: a third path replaces the older mapping.
      next = (next + 1) % 2;
    }
  }
  MF::Place place = MF::placeOfHost(prefix, host);
  if (!place.inPrefix())
    errno = EXDEV;
  return place;
}

// Names the refused path once, where the reason is a way out of the machine.
bool refusedAt(const MF::Place& place) {
  // Logging may change errno, so it is saved first and put back after. The result is false in
  // every case, which lets callers end with "|| refusedAt(place)".
  const int err = errno;
  if (err == EXDEV || err == ELOOP)
    qWarning().noquote() << "refused" << place.hostPath + QStringLiteral(":") << MF::errorText(err);
  errno = err;
  return false;
}

// Follows links, so the type and size seen by the callers are those of the link's target.
bool backupStatOf(const QString& windowsPath, struct stat* st) {
  const MF::Place place = backupPlaceOf(windowsPath);
  return place.inPrefix() && MF::statEntry(place.root, place.relative, st, true);
}

} // namespace

Info info(const QString& windowsPath) {
  Info i;
  const MF::Place place = backupPlaceOf(windowsPath);
  struct stat st {};
  if (!place.inPrefix())
    return i;
  if (!MF::statEntry(place.root, place.relative, &st, true)) {
    // A link whose way leads out (or nowhere) is an entry all the same.
    i.exists = MF::statEntry(place.root, place.relative, &st, false);
    return i;
  }
  i.exists = true;
  i.file = S_ISREG(st.st_mode);
  i.folder = S_ISDIR(st.st_mode);
  // Looks at the owner's write bit alone, not at whether this process may write.
  i.writable = (st.st_mode & S_IWUSR) != 0;
  if (i.file)
    i.size = qint64(st.st_size);
  return i;
}

bool isFile(const QString& windowsPath) {
  struct stat st {};
  return backupStatOf(windowsPath, &st) && S_ISREG(st.st_mode);
}

bool isFolder(const QString& windowsPath) {
  struct stat st {};
  return backupStatOf(windowsPath, &st) && S_ISDIR(st.st_mode);
}

// -1 stands for a missing entry, a folder or a refused path; an empty file gives 0.
qint64 fileSize(const QString& windowsPath) {
  struct stat st {};
  return backupStatOf(windowsPath, &st) && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
}

qint64 birthOrWriteMs(const QString& windowsPath) {
  if (!isFile(windowsPath))
    return -1;
  win::FILETIME64 created = 0, accessed = 0, written = 0;
  if (!platform::FileOps::fileTimes(windowsPath, &created, &accessed, &written))
    return -1;
  // A creation time of 0 counts as not known, and the write time is used instead.
  return platform::FileOps::unixMsFromFileTime(created ? created : written);
}

bool read(const QString& windowsPath, QByteArray* data) {
  // Cleared before the checks, so a refused path does not leave the caller with old content.
  data->clear();
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  return MF::readFile(place.root, place.relative, MF::Cap::Hive, data) || refusedAt(place);
}

bool write(const QString& windowsPath, const QByteArray& data, bool durable, unsigned mode) {
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  MF::WriteOptions o;
  o.mode = mode_t(mode);
  o.keepExisting = true;
  o.durable = durable;
  // The target's folder must already be there; makeFolders below can create it first.
  o.makeFolders = false;
  return MF::writeFile(place.root, place.relative, data, o) || refusedAt(place);
}

// Adds the data at the end, creating the file with mode 0644 when it is missing. Empty data writes
// nothing but still creates the file and returns true.
bool append(const QString& windowsPath, const QByteArray& data) {
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  // The last component is never a link: a journal linked elsewhere is not written through.
  MF::Fd fd(MF::openBeneath(place.root, place.relative, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644));
  if (!fd.valid())
    return refusedAt(place);
  struct stat st {};
  // Checked on the open descriptor, so it concerns the very file being written; the size found
  // here is also the point to cut back to on failure.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, size_t(left));
    // A signal interrupted the call before anything was written, so the same piece is tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // Takes back a half-written record: if a 100-byte file got 30 of 50 new bytes before the
      // error, it is cut to 100 again. A failure of the cut itself is ignored.
      [[maybe_unused]] const int cut = ::ftruncate(fd.get(), st.st_size);
      return false;
    }
    // write() may take less than asked, so the loop goes on with the rest.
    p += n;
    left -= n;
  }
  return true;
}

bool remove(const QString& windowsPath) {
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  return MF::removeEntry(place.root, place.relative) || refusedAt(place);
}

bool removeRegularFile(const QString& windowsPath) {
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  struct stat st {};
  // A missing entry or one that is no regular file gives false without a log line.
  if (!MF::statEntry(place.root, place.relative, &st) || !S_ISREG(st.st_mode))
    return false;
  // The entry itself goes, never what a link in its place would lead to.
  return MF::removeEntry(place.root, place.relative) || refusedAt(place);
}

bool makeFolders(const QString& windowsPath) {
  const MF::Place place = backupPlaceOf(windowsPath);
  if (!place.inPrefix())
    return refusedAt(place);
  return MF::makeFolders(place.root, place.relative) || refusedAt(place);
}

bool copy(const QString& fromWindowsPath, const QString& toWindowsPath) {
  const MF::Place from = backupPlaceOf(fromWindowsPath);
  if (!from.inPrefix())
    return refusedAt(from);
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  MF::Fd in(MF::openBeneath(from.root, from.relative, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!in.valid())
    return refusedAt(from);
  struct stat st {};
  QByteArray data;
  if (::fstat(in.get(), &st) != 0 || !MF::readOpenFile(in.get(), MF::Cap::Hive, &data))
    return false;
  // The whole content is held in memory by now. The copy is written durably with the source's
  // permission bits; the mask drops set-user-ID, set-group-ID and sticky. A refused target is
  // logged by write.
  return write(toWindowsPath, data, true, st.st_mode & 0777);
}

// Gives bare names, not paths, of regular files only, matching the suffix and sorting without
// regard to case. The list is emptied first, so it is empty after a failure too.
bool listFiles(const QString& windowsFolder, const QString& suffix, QStringList* names) {
  names->clear();
  const MF::Place place = backupPlaceOf(windowsFolder);
  if (!place.inPrefix())
    return refusedAt(place);
  QList<MF::Entry> entries;
  if (!MF::listFolder(place.root, place.relative, &entries))
    return refusedAt(place);
  for (const MF::Entry& e : entries) {
    const QString name = QString::fromLocal8Bit(e.name);
    if (S_ISREG(e.st.st_mode) && name.endsWith(suffix, Qt::CaseInsensitive))
      names->append(name);
  }
  names->sort(Qt::CaseInsensitive);
  return true;
}

QString hostFolderOf(const QString& windowsPath) {
  const QString host = backupPlaceOf(windowsPath).hostPath;
  const qsizetype slash = host.lastIndexOf(u'/');
  // "/a/b.txt" gives "/a"; a name directly under the root, or one without a slash such as an
  // unmapped path, gives an empty string.
  return slash > 0 ? host.left(slash) : QString();
}

} // namespace BackupFiles
