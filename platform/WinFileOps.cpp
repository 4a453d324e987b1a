#include "platform/WinFileOps.h"
#include "platform/ErrnoCodes.h"

#include "platform/AltStreams.h"
#include "platform/WinFileOpsHost.h"

#include "platform/AtomicFile.h"
#include "platform/HostFiles.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/Machine.h"
#include "platform/NotPicked.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>
#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using platform::FileOps::FindData;

// 100-ns steps between 1601-01-01 and 1970-01-01.
constexpr qint64 kEpochDelta = 116444736000000000LL;

win::DWORD errorFromErrno(int error, win::DWORD missing = win::ERROR_FILE_NOT_FOUND) {
  return platform::codeOfErrno(error, missing);
}

bool fail(win::DWORD code) {
  win::SetLastError(code);
  return false;
}

bool succeed() {
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

bool isUnc(const QString& path) {
  const QString p = platform::WinPath::stripLongPrefix(path);
  return p.startsWith(u"\\\\") || p.startsWith(u"//");
}

// A path the system would refuse before looking at the disk.
bool checkPathText(const QString& path) {
  if (path.size() > platform::FileOps::MAX_LONG_PATH)
    return fail(platform::FileOps::ERROR_FILENAME_EXCED_RANGE);
  if (path.contains(QChar(0)))
    return fail(platform::FileOps::ERROR_INVALID_NAME);
  return true;
}

// Host path for a Windows path, with the error Windows gives when it cannot be reached.
QByteArray hostPathOf(const QString& windowsPath) {
  if (!checkPathText(windowsPath))
    return {};
  if (isUnc(windowsPath)) {
    fail(platform::FileOps::ERROR_BAD_NETPATH);
    return {};
  }
  const QString host = platform::WinPath::toHost(windowsPath);
  if (host.isEmpty()) {
    fail(win::ERROR_PATH_NOT_FOUND);
    return {};
  }
  return QFile::encodeName(host);
}

// Host path for a Windows path that is to be created or written: its name first checked as
// Windows checks it.
QByteArray targetHostPathOf(const QString& windowsPath) {
  if (!platform::FileOps::validName(windowsPath)) {
    fail(platform::FileOps::ERROR_INVALID_NAME);
    return {};
  }
  return hostPathOf(windowsPath);
}


namespace MF = platform::MachineFiles;

// Why an entry is missing: its folder is missing too (PATH) or just the entry (FILE).
win::DWORD missingError(const QByteArray& host) {
  struct stat parent {};
  const int slash = host.lastIndexOf('/');
  if (slash > 0 && !MF::statAt(AT_FDCWD, host.left(slash).constData(), &parent, true))
    return win::ERROR_PATH_NOT_FOUND;
  return win::ERROR_FILE_NOT_FOUND;
}

// A Windows path to change or read whole. Below the prefix it is its folder's handle, reached
// without a link that leaves the machine, and its name, so every later step works on that handle;
// elsewhere (a drive the user mapped out of the prefix, Z:) the host path as mapped.
struct Entry {
  MF::Parent parent;
  int root = -1;          // the prefix's folder, for a last link followed while it stays inside
  QByteArray relative;
  QByteArray host;
  bool confined = false;
  std::shared_ptr<const void> pick;  // the person's pick it lies beneath, outside the prefix
  int dir() const { return confined ? parent.folder.get() : AT_FDCWD; }
  const char* name() const { return confined ? parent.name.constData() : host.constData(); }
};

// The entry's folder opened beneath Root (the prefix's folder, or a person's pick), never
// through a link that leaves it.
bool openEntryBeneath(int root, const QByteArray& relative, Entry* e) {
  e->confined = true;
  e->root = root;
  e->relative = relative;
  if (MF::openParent(root, relative, false, &e->parent))
    return true;
  const int err = errno;
  if (err == EXDEV || err == ELOOP) {
    qWarning().noquote() << "refused" << QFile::decodeName(e->host) + QStringLiteral(":") << MF::errorText(err);
    return fail(err == EXDEV ? platform::ERROR_NOT_PICKED : win::DWORD(win::ERROR_ACCESS_DENIED));
  }
  return fail(err == ENOENT || err == ENOTDIR ? win::DWORD(win::ERROR_PATH_NOT_FOUND) : errorFromErrno(err));
}

// The entry of a mapped host path (E->host set).
bool placeEntry(Entry* e) {
  const platform::Machine* machine = platform::Machine::current();
  if (!machine)
    return true;
  MF::Place place = MF::placeOfHost(machine->prefix(), QFile::decodeName(e->host));
  if (!place.inPrefix())
    return true;
  return openEntryBeneath(place.root, place.relative, e);
}

// Change false: the entry is only read. An entry to change outside the prefix (Z:, a drive
// leading out) is reached only beneath a folder the user picked for a change this session, from
// the handle of that pick: the machine's data never lead a change out of the machine, and a
// look never becomes one.
bool entryOf(const QString& windowsPath, bool target, Entry* e, bool change = true) {
  e->host = target ? targetHostPathOf(windowsPath) : hostPathOf(windowsPath);
  if (e->host.isEmpty() || !placeEntry(e))
    return false;
  if (!change || e->confined || !platform::Machine::current())
    return true;
  namespace MB = platform::MachineBounds;
  MB::Beneath beneath;
  if (!MB::beneathPick(windowsPath, QFile::decodeName(e->host), MB::Purpose::Change, &beneath)) {
    return platform::NotPicked::refuse(QFile::decodeName(e->host));
  }
  e->pick = beneath.pick;
  return openEntryBeneath(beneath.root, beneath.relative, e);
}

// An entry only looked at (size, times, whether another process holds it): the path as it leads,
// as what a profile link shows is listed too.
bool lookEntryOf(const QString& windowsPath, Entry* e) {
  e->host = hostPathOf(windowsPath);
  return !e->host.isEmpty();
}

bool lookEntryOfHost(const QString& hostPath, Entry* e) {
  e->host = QFile::encodeName(hostPath);
  return !e->host.isEmpty() || fail(win::ERROR_PATH_NOT_FOUND);
}

// A folder of the machine opened for a listing: below the prefix from the prefix's folder (links
// followed while they stay inside), elsewhere (a drive mapped out of the prefix, Z:) as the path
// names it.
struct Folder {
  MF::Fd fd;
  int root = -1;
  QByteArray relative;
  bool confined() const { return root >= 0; }
  // An entry's status, a link followed only while it stays inside; the link's own when not.
  struct stat followed(const MF::Entry& entry) const {
    struct stat st = entry.st;
    if (!S_ISLNK(entry.st.st_mode))
      return st;
    if (confined()) {
      MF::Fd target(MF::openBeneath(root, relative + '/' + entry.name, O_PATH));
      if (!target.valid() || ::fstat(target.get(), &st) != 0)
        st = entry.st;
    } else if (!MF::statAt(fd.get(), entry.name.constData(), &st, true)) {
      st = entry.st;
    }
    return st;
  }
};

bool openFolder(const QString& hostFolder, Folder* f) {
  const platform::Machine* machine = platform::Machine::current();
  const MF::Place place = machine ? MF::placeOfHost(machine->prefix(), hostFolder) : MF::Place{};
  if (place.inPrefix()) {
    f->root = place.root;
    f->relative = place.relative;
    while (f->relative.endsWith('/'))
      f->relative.chop(1);
    f->fd.reset(MF::openBeneath(place.root, f->relative, O_RDONLY | O_DIRECTORY));
    if (!f->fd.valid() && (errno == EXDEV || errno == ELOOP))
      qWarning().noquote() << "refused" << hostFolder + QStringLiteral(":") << MF::errorText(errno);
  } else {
    f->fd.reset(MF::openAt(AT_FDCWD, QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY));
  }
  return f->fd.valid();
}

bool statEntry(const Entry& e, struct stat* st, bool followLinks) {
  // Below the prefix a link is followed only while it stays inside.
  if (MF::statAt(e.dir(), e.name(), st, followLinks && !e.confined)) {
    if (!e.confined || !followLinks || !S_ISLNK(st->st_mode))
      return true;
    MF::Fd fd(MF::openBeneath(e.root, e.relative, O_PATH));
    if (fd.valid() && ::fstat(fd.get(), st) == 0)
      return true;
    return fail(errno == EXDEV   ? platform::ERROR_NOT_PICKED
                : errno == ELOOP ? win::DWORD(win::ERROR_ACCESS_DENIED)
                                 : win::DWORD(win::ERROR_FILE_NOT_FOUND));
  }
  if (errno == ENOENT)
    return fail(e.confined ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : missingError(e.host));
  return fail(errorFromErrno(errno));
}

// Opens the entry for reading as a regular file, never through a link that leaves the machine
// (a link to elsewhere inside it is read through).
int openForRead(const Entry& e) {
  if (e.confined)
    return MF::openBeneath(e.root, e.relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  return MF::openForRead(QFile::decodeName(e.host));
}

// Copies the data, mode and DOS attributes of an open regular file into a new entry.
bool copyOpenFile(int in, const struct stat& st, const Entry& to) {
  const int out = MF::openAt(to.dir(), to.name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (out < 0)
    return false;
  bool ok = true;
  off_t offset = 0;
  while (ok && offset < st.st_size) {
    const ssize_t n = ::sendfile(out, in, &offset, std::size_t(st.st_size - offset));
    if (n == 0)
      break;
    if (n < 0 && errno != EINTR)
      ok = false;
  }
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
  char buffer[64];
  const ssize_t length = ::fgetxattr(in, "user.DOSATTRIB", buffer, sizeof buffer);
  if (ok && length > 0)
    ::fsetxattr(out, "user.DOSATTRIB", buffer, size_t(length), 0);
  if (::close(out) != 0)
    ok = false;
  if (!ok)
    MF::removeAt(to.dir(), to.name());
  return ok;
}

bool copyEntry(const Entry& from, const Entry& to) {
  MF::Fd in(openForRead(from));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  return copyOpenFile(in.get(), st, to);
}

win::FILETIME64 toFileTime(const struct timespec& ts) {
  return platform::FileOps::fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

win::FILETIME64 creationTimeOf(int dir, const char* name, const struct stat& st) {
  struct timespec birth {};
  if (MF::birthTimeAt(dir, name, &birth))
    return platform::FileOps::fileTimeFromUnix(birth.tv_sec, birth.tv_nsec);
  // Without a birth time the last status change is the nearest the host knows.
  return toFileTime(st.st_ctim);
}

win::FILETIME64 creationTimeOf(const Entry& e, const struct stat& st) {
  if (e.confined) {
    // The entry as its stat saw it: through a link only while it stays inside.
    MF::Fd fd(MF::openBeneath(e.root, e.relative, O_PATH));
    if (fd.valid())
      return creationTimeOf(fd.get(), "", st);
    return toFileTime(st.st_ctim);
  }
  return creationTimeOf(e.dir(), e.name(), st);
}

// Entry Name of the open folder Dir (Name "." for the folder itself) as a find lists it.
FindData findDataOf(const QString& name, int dir, const char* entry, const struct stat& st) {
  FindData d;
  d.name = name;
  d.attributes = platform::DosAttrib::attributesAt(dir, entry, st.st_mode);
  d.size = S_ISDIR(st.st_mode) ? 0 : win::QWORD(st.st_size);
  d.creationTime = creationTimeOf(dir, entry, st);
  d.lastAccessTime = toFileTime(st.st_atim);
  d.lastWriteTime = toFileTime(st.st_mtim);
  return d;
}

using FileKey = QPair<quint64, quint64>;  // device, inode

FileKey keyOf(const struct stat& st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

// Files other processes hold locks on, from the kernel's lock table (every user's locks).
QSet<FileKey> lockedFiles() {
  QSet<FileKey> keys;
  QByteArray table;
  if (!platform::HostFiles::read(QStringLiteral("/proc/locks"), qint64(64) << 20, &table))
    return keys;
  const QByteArray ownPid = QByteArray::number(qint64(::getpid()));
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // "1: POSIX ADVISORY WRITE 1234 08:02:5678 0 EOF"; waiters carry "->" and hold nothing.
    if (fields.size() < 6 || fields.at(1) == "->" || fields.at(4) == ownPid)
      continue;
    const QList<QByteArray> id = fields.at(5).split(':');
    bool okMajor = false, okMinor = false, okInode = false;
    const uint devMajor = id.size() == 3 ? id.at(0).toUInt(&okMajor, 16) : 0;
    const uint devMinor = id.size() == 3 ? id.at(1).toUInt(&okMinor, 16) : 0;
    const qulonglong inode = id.size() == 3 ? id.at(2).toULongLong(&okInode) : 0;
    if (okMajor && okMinor && okInode)
      keys.insert({quint64(makedev(devMajor, devMinor)), quint64(inode)});
  }
  return keys;
}

bool lockedByOtherProcess(const struct stat& st) { return lockedFiles().contains(keyOf(st)); }

// Telling whether other processes hold a file used to mean a walk over every descriptor of
// every process, per file: a cleaner deleting thousands of files spent most of its time
// there. Now the kernel is asked first: it grants a write lease only while nobody else has
// the file open (or locked, or mapped), so a free file costs one open. Only when the lease
// is refused or cannot be had (another owner, a file system without leases) are the other
// processes looked at, and one look at all of them answers the checks of a short window.
enum class LeaseAnswer { Free, Open, Unknown };

std::atomic<bool> g_leaseProbe{true};
std::atomic<int> g_openFilesCacheMs{250};
std::atomic<int> g_openFilesScans{0};

struct OpenFiles {
  QSet<FileKey> keys;
  std::chrono::steady_clock::time_point taken;
  bool valid = false;
};
QMutex g_openFilesLock;
OpenFiles g_openFiles;

// A lease break would signal this process; SIGURG is ignored unless someone handles it, so
// the probe is used only while nobody does.
bool leaseSignalHarmless() {
  struct sigaction current {};
  if (::sigaction(SIGURG, nullptr, &current) != 0)
    return false;
  return !(current.sa_flags & SA_SIGINFO) && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN);
}

// Path is relative to DirFd (AT_FDCWD: a host path). SignalHarmless: leaseSignalHarmless's
// answer when the caller asked it already.
LeaseAnswer leaseProbe(int dirFd, const char* path, const struct stat& st, int signalHarmless = -1) {
  if (!g_leaseProbe.load() || !S_ISREG(st.st_mode) ||
      !(signalHarmless < 0 ? leaseSignalHarmless() : signalHarmless > 0))
    return LeaseAnswer::Unknown;
  // Non-blocking: a lease someone else holds makes the open fail instead of waiting.
  const int fd = MF::openAt(dirFd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return errno == EWOULDBLOCK ? LeaseAnswer::Open : LeaseAnswer::Unknown;
  LeaseAnswer answer = LeaseAnswer::Unknown;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && keyOf(opened) == keyOf(st) && ::fcntl(fd, F_SETSIG, SIGURG) == 0) {
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
      answer = LeaseAnswer::Free;  // the close below lets the lease go
    } else if (errno == EAGAIN) {
      answer = LeaseAnswer::Open;
    }
  }
  ::close(fd);
  return answer;
}

// Regular files that processes other than this one have open: one pass over /proc.
QSet<FileKey> scanOpenFiles() {
  QSet<FileKey> keys;
  MF::Fd proc(platform::HostFiles::open(QStringLiteral("/proc"), O_RDONLY | O_DIRECTORY));
  QList<MF::Entry> processes;
  if (!proc.valid() || !MF::listOpenFolder(proc.get(), &processes))
    return keys;
  const pid_t self = ::getpid();
  for (const MF::Entry& entry : processes) {
    char* end = nullptr;
    const long pid = std::strtol(entry.name.constData(), &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self)
      continue;
    MF::Fd process(MF::openAt(proc.get(), entry.name.constData(), O_RDONLY | O_DIRECTORY));
    MF::Fd fds(process.valid() ? MF::openAt(process.get(), "fd", O_RDONLY | O_DIRECTORY) : -1);
    QList<MF::Entry> open;
    if (!fds.valid() || !MF::listOpenFolder(fds.get(), &open))
      continue;  // gone, or another user's process
    for (const MF::Entry& fd : open) {
      struct stat target {};
      if (MF::statAt(fds.get(), fd.name.constData(), &target, true)) {
        if (S_ISREG(target.st_mode))
          keys.insert(keyOf(target));
      } else if (errno == EACCES) {
        break;  // following a process's descriptors is allowed for all of them or for none
      }
    }
  }
  g_openFilesScans.fetch_add(1);
  return keys;
}

// Open descriptors of other processes that point at the file. With Confirm a "no" of an
// earlier scan is not trusted: the kernel just said somebody has the file open.
bool openByOtherProcess(const struct stat& st, bool confirm) {
  const FileKey key = keyOf(st);
  QMutexLocker lock(&g_openFilesLock);
  const auto now = std::chrono::steady_clock::now();
  const bool fresh = g_openFiles.valid &&
                     now - g_openFiles.taken <= std::chrono::milliseconds(g_openFilesCacheMs.load());
  if (fresh && (g_openFiles.keys.contains(key) || !confirm))
    return g_openFiles.keys.contains(key);
  g_openFiles.keys = scanOpenFiles();
  g_openFiles.taken = std::chrono::steady_clock::now();
  g_openFiles.valid = true;
  return g_openFiles.keys.contains(key);
}

// Another process holds the file open or locked.
bool heldByOtherProcess(int dirFd, const char* path, const struct stat& st) {
  switch (leaseProbe(dirFd, path, st)) {
  case LeaseAnswer::Free:
    return false;
  case LeaseAnswer::Open:
    return lockedByOtherProcess(st) || openByOtherProcess(st, true);
  case LeaseAnswer::Unknown:
    break;
  }
  return lockedByOtherProcess(st) || openByOtherProcess(st, false);
}



bool isShortComponent(const QString& part) {
  const int tilde = int(part.indexOf(u'~'));
  if (tilde < 1 || tilde + 1 >= part.size() || !part.at(tilde + 1).isDigit())
    return false;
  const int dot = int(part.indexOf(u'.'));
  const int base = dot < 0 ? int(part.size()) : dot;
  return base <= 8 && (dot < 0 || part.size() - dot - 1 <= 3);
}

QString shortChars(const QString& text, int max) {
  QString out;
  for (const QChar c : text) {
    if (out.size() >= max)
      break;
    if (c == u' ' || c == u'.')
      continue;
    // Characters a short name cannot hold become "_".
    if (QStringLiteral("+,;=[]").contains(c) || c.unicode() > 0x7F)
      out += u'_';
    else
      out += c.toUpper();
  }
  return out;
}

bool needsShortName(const QString& name) {
  const int dot = int(name.lastIndexOf(u'.'));
  const QString base = dot < 0 ? name : name.left(dot);
  const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
  if (base.isEmpty() || base.size() > 8 || ext.size() > 3 || name.count(u'.') > 1)
    return true;
  return shortChars(base, 8) != base.toUpper() || shortChars(ext, 3) != ext.toUpper();
}

} // namespace

namespace win {

bool DeleteFileW(const QString& windowsPath) {
  // "file:stream" removes the named stream in whichever form the drive keeps it.
  QString streamFile, streamName;
  if (platform::AltStreams::split(windowsPath, &streamFile, &streamName)) {
    if (platform::AltStreams::deleteStream(streamFile, streamName))
      return succeed();
    return false;
  }
  Entry e;
  if (!entryOf(windowsPath, false, &e))
    return false;
  struct stat st {};
  if (!statEntry(e, &st, false))
    return false;
  if (S_ISDIR(st.st_mode))
    return fail(ERROR_ACCESS_DENIED);
  // A read-only file refuses deletion on Windows, whatever the folder allows.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    return fail(ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && heldByOtherProcess(e.dir(), e.name(), st))
    return fail(ERROR_SHARING_VIOLATION);
  platform::MachineFiles::atGap("remove");
  if (!MF::removeAt(e.dir(), e.name()))
    return fail(errorFromErrno(errno));
  return succeed();
}

bool RemoveDirectoryW(const QString& windowsPath) {
  Entry e;
  if (!entryOf(windowsPath, false, &e))
    return false;
  struct stat st {};
  if (!statEntry(e, &st, false))
    return false;
  if (!S_ISDIR(st.st_mode))
    return fail(platform::FileOps::ERROR_DIRECTORY);
  if (!MF::removeAt(e.dir(), e.name(), true))
    return fail(errno == ENOTEMPTY || errno == EEXIST ? DWORD(ERROR_DIR_NOT_EMPTY)
                                                      : errorFromErrno(errno));
  return succeed();
}

bool CreateDirectoryW(const QString& windowsPath) {
  Entry e;
  if (!entryOf(windowsPath, true, &e))
    return false;
  // Outside the prefix's folder only a path the user picked gets here (entryOf refuses the
  // rest, a drive leading out included).
  if (!MF::makeFolderAt(e.dir(), e.name()))
    return fail(errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : errorFromErrno(errno, ERROR_PATH_NOT_FOUND));
  return succeed();
}

bool MoveFileW(const QString& from, const QString& to) {
  Entry source, target;
  if (!entryOf(from, false, &source) || !entryOf(to, true, &target))
    return false;
  struct stat st {};
  if (!statEntry(source, &st, false))
    return false;
  struct stat existing {};
  if (MF::statAt(target.dir(), target.name(), &existing) &&
      !(existing.st_dev == st.st_dev && existing.st_ino == st.st_ino))
    return fail(ERROR_ALREADY_EXISTS);
  if (!S_ISDIR(st.st_mode) && heldByOtherProcess(source.dir(), source.name(), st))
    return fail(ERROR_SHARING_VIOLATION);
  platform::MachineFiles::atGap("rename");
  if (MF::renameAt(source.dir(), source.name(), target.dir(), target.name()))
    return succeed();
  if (errno != EXDEV)
    return fail(errorFromErrno(errno, ERROR_PATH_NOT_FOUND));
  // Another drive: files are copied, folders refused as MoveFile refuses them.
  if (S_ISDIR(st.st_mode))
    return fail(platform::FileOps::ERROR_NOT_SAME_DEVICE);
  if (!copyEntry(source, target))
    return fail(ERROR_ACCESS_DENIED);
  if (!MF::removeAt(source.dir(), source.name())) {
    const DWORD error = errorFromErrno(errno);
    MF::removeAt(target.dir(), target.name());
    return fail(error);
  }
  return succeed();
}

bool MoveFileExW(const QString& from, const QString& to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (!platform::WinPath::isAbsolute(from) || (!to.isEmpty() && !platform::WinPath::isAbsolute(to)))
      return fail(ERROR_INVALID_PARAMETER);
    if (!to.isEmpty() && !platform::FileOps::validName(to))
      return fail(platform::FileOps::ERROR_INVALID_NAME);
    HKEY key = 0;
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager"), 0,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, &key, nullptr);
    if (r != ERROR_SUCCESS)
      return fail(DWORD(r));
    const QString name = QStringLiteral("PendingFileRenameOperations");
    DWORD type = 0;
    QByteArray data;
    if (RegQueryValue(key, name, &type, &data) != ERROR_SUCCESS || type != REG_MULTI_SZ)
      data.clear();
    data.truncate(data.size() & ~qsizetype(1));
    // The list's closing empty string goes; its pairs may hold empty strings themselves.
    if (data.endsWith(QByteArray(4, '\0')))
      data.chop(2);
    else if (!data.isEmpty() && !data.endsWith(QByteArray(2, '\0')))
      data.append(QByteArray(2, '\0'));
    auto append = [&data](const QString& text) {
      data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      data.append(QByteArray(2, '\0'));
    };
    append(QStringLiteral("\\??\\") + platform::WinPath::normalize(platform::WinPath::stripLongPrefix(from)));
    if (to.isEmpty())
      append(QString());
    else
      append(((flags & MOVEFILE_REPLACE_EXISTING) ? QStringLiteral("!\\??\\") : QStringLiteral("\\??\\")) +
             platform::WinPath::normalize(platform::WinPath::stripLongPrefix(to)));
    data.append(QByteArray(2, '\0'));
    r = RegSetValueExW(key, name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size()));
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? succeed() : fail(DWORD(r));
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) && !to.isEmpty()) {
    Entry target;
    if (!entryOf(to, true, &target))
      return false;
    struct stat existing {};
    if (MF::statAt(target.dir(), target.name(), &existing) && !S_ISDIR(existing.st_mode) &&
        !DeleteFileW(to))
      return false;
  }
  return MoveFileW(from, to);
}

bool CopyFileW(const QString& from, const QString& to, bool failIfExists) {
  Entry source, target;
  if (!entryOf(from, false, &source, false) || !entryOf(to, true, &target))
    return false;
  // The source is read through the descriptor it was checked on.
  platform::MachineFiles::Fd in(openForRead(source));
  struct stat st {};
  if (!in.valid()) {
    if (!statEntry(source, &st, true))
      return false;
    return fail(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
  }
  if (::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode))
    return fail(ERROR_ACCESS_DENIED);
  struct stat existing {};
  // The target's own entry: a link in its place is replaced, never written through.
  if (MF::statAt(target.dir(), target.name(), &existing)) {
    struct stat shown = existing;
    if (S_ISLNK(existing.st_mode) && !statEntry(target, &shown, true))
      shown = existing;
    if (shown.st_dev == st.st_dev && shown.st_ino == st.st_ino)
      return fail(ERROR_SHARING_VIOLATION);
    if (failIfExists)
      return fail(ERROR_FILE_EXISTS);
    // A read-only target or a folder refuses the copy, as on Windows.
    if (S_ISDIR(existing.st_mode) || (!S_ISLNK(existing.st_mode) && !(existing.st_mode & S_IWUSR)))
      return fail(ERROR_ACCESS_DENIED);
    if (!MF::removeAt(target.dir(), target.name()))
      return fail(errorFromErrno(errno));
  } else if (errno == ENOENT && !target.confined && missingError(target.host) == ERROR_PATH_NOT_FOUND) {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  if (!copyOpenFile(in.get(), st, target))
    return fail(ERROR_ACCESS_DENIED);
  return succeed();
}

} // namespace win

namespace platform::FileOps {

win::FILETIME64 fileTimeFromUnix(qint64 seconds, qint64 nanoseconds) {
  const qint64 value = seconds * 10000000LL + nanoseconds / 100 + kEpochDelta;
  return value < 0 ? 0 : win::FILETIME64(value);
}

qint64 unixMsFromFileTime(win::FILETIME64 time) {
  return (qint64(time) - kEpochDelta) / 10000;
}

bool validName(const QString& windowsPath) {
  static const QString refused = QStringLiteral("*?\"<>|");
  for (const QChar c : WinPath::stripLongPrefix(windowsPath))
    if (c.unicode() < 32 || refused.contains(c))
      return false;
  return true;
}

bool matchesMask(const QString& name, const QString& mask) {
  if (mask == u"*" || mask == u"*.*")
    return true;
  QString m = mask;
  QString n = name;
  // "x." asks for names without an extension.
  if (m.endsWith(u'.')) {
    m.chop(1);
    if (n.contains(u'.'))
      return false;
  } else if (m.endsWith(u".*") && !n.contains(u'.')) {
    // "name.*" also matches "name".
    m.chop(2);
  }
  // Iterative wildcard match with one backtrack point.
  int ni = 0, mi = 0, star = -1, mark = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m.at(mi) == u'?' ||
                          m.at(mi).toCaseFolded() == n.at(ni).toCaseFolded())) {
      ++ni;
      ++mi;
    } else if (mi < m.size() && m.at(mi) == u'*') {
      star = mi++;
      mark = ni;
    } else if (star >= 0) {
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m.at(mi) == u'*')
    ++mi;
  return mi == m.size();
}

bool find(const QString& pattern, QList<FindData>* entries) {
  entries->clear();
  if (!checkPathText(pattern))
    return false;
  if (isUnc(pattern))
    return fail(ERROR_BAD_NETPATH);
  const QString normalized = WinPath::stripLongPrefix(pattern);
  const int slash = int(normalized.lastIndexOf(u'\\'));
  if (slash < 0 || !WinPath::isAbsolute(normalized))
    return fail(win::ERROR_PATH_NOT_FOUND);
  const QString folder = normalized.left(slash + 1);
  QString mask = normalized.mid(slash + 1);
  if (mask.isEmpty())
    return fail(win::ERROR_FILE_NOT_FOUND);

  const QString hostRoot = WinPath::toHost(folder.left(3));
  if (hostRoot.isEmpty())
    return fail(win::ERROR_PATH_NOT_FOUND);
  // A drive whose medium is gone: the letter exists, its folder does not.
  {
    Folder root;
    if (!openFolder(hostRoot, &root) && (errno == ENOENT || errno == ENOTDIR))
      return fail(ERROR_NOT_READY);
  }
  Folder dir;
  QList<MachineFiles::Entry> listed;
  if (!openFolder(WinPath::toHost(folder), &dir) || !MachineFiles::listOpenFolder(dir.fd.get(), &listed))
    return fail(errno == EXDEV                                        ? platform::ERROR_NOT_PICKED
                : errno == EACCES || errno == EPERM || errno == ELOOP ? win::DWORD(win::ERROR_ACCESS_DENIED)
                                                                      : win::DWORD(win::ERROR_PATH_NOT_FOUND));

  const bool isRoot = WinPath::normalize(folder).size() <= 3;
  QList<FindData> found;
  QList<FindData> dots(2);
  bool hasDot[2] = {false, false};
  struct stat own {};
  if (!isRoot && ::fstat(dir.fd.get(), &own) == 0) {
    // Both show the folder itself.
    for (int i = 0; i < 2; ++i) {
      const QString name = i == 0 ? QStringLiteral(".") : QStringLiteral("..");
      if (!matchesMask(name, mask))
        continue;
      dots[i] = findDataOf(name, dir.fd.get(), ".", own);
      hasDot[i] = true;
    }
  }
  for (const MachineFiles::Entry& entry : listed) {
    const QString name = QFile::decodeName(entry.name);
    if (!matchesMask(name, mask))
      continue;
    const bool isLink = S_ISLNK(entry.st.st_mode);
    const struct stat st = dir.followed(entry);
    FindData data = findDataOf(name, dir.fd.get(), entry.name.constData(), st);
    // Links show as reparse points, as Windows shows them, so walks pass them by.
    if (isLink)
      data.attributes = (data.attributes & ~win::DWORD(win::FILE_ATTRIBUTE_NORMAL)) | win::FILE_ATTRIBUTE_REPARSE_POINT;
    found.append(data);
  }
  // "." and ".." first, as Windows lists them.
  for (int i = 1; i >= 0; --i)
    if (hasDot[i])
      found.prepend(dots.at(i));
  if (found.isEmpty())
    return fail(win::ERROR_FILE_NOT_FOUND);
  *entries = found;
  return succeed();
}

bool fileSize(const QString& windowsPath, win::QWORD* size) {
  Entry e;
  struct stat st {};
  if (!lookEntryOf(windowsPath, &e) || !statEntry(e, &st, true))
    return false;
  if (S_ISDIR(st.st_mode))
    return fail(win::ERROR_ACCESS_DENIED);
  *size = win::QWORD(st.st_size);
  return succeed();
}

bool fileTimes(const QString& windowsPath, win::FILETIME64* creation, win::FILETIME64* lastAccess,
               win::FILETIME64* lastWrite) {
  Entry e;
  struct stat st {};
  if (!lookEntryOf(windowsPath, &e) || !statEntry(e, &st, true))
    return false;
  if (creation)
    *creation = creationTimeOf(e, st);
  if (lastAccess)
    *lastAccess = toFileTime(st.st_atim);
  if (lastWrite)
    *lastWrite = toFileTime(st.st_mtim);
  return succeed();
}

bool inUseByOtherProcess(const QString& windowsPath) {
  Entry e;
  struct stat st {};
  if (!lookEntryOf(windowsPath, &e) || !statEntry(e, &st, true))
    return false;
  return heldByOtherProcess(e.dir(), e.name(), st);
}

bool inUseByOtherProcessHost(const QString& hostPath) {
  Entry e;
  struct stat st {};
  if (!lookEntryOfHost(hostPath, &e) || !statEntry(e, &st, true))
    return false;
  return heldByOtherProcess(e.dir(), e.name(), st);
}

void setOpenFilesCacheMs(int ms) {
  g_openFilesCacheMs = qMax(0, ms);
  QMutexLocker lock(&g_openFilesLock);
  g_openFiles.valid = false;
}

void setLeaseProbe(bool enabled) { g_leaseProbe = enabled; }

int openFilesScans() { return g_openFilesScans.load(); }

namespace {

bool canOpenExclusiveEntry(const Entry& e) {
  struct stat st {};
  if (!statEntry(e, &st, true))
    return false;
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) || !MF::accessAt(e.dir(), e.name(), R_OK | W_OK))
    return fail(win::ERROR_ACCESS_DENIED);
  if (heldByOtherProcess(e.dir(), e.name(), st))
    return fail(win::ERROR_SHARING_VIOLATION);
  return succeed();
}

} // namespace

bool canOpenExclusive(const QString& windowsPath) {
  Entry e;
  return lookEntryOf(windowsPath, &e) && canOpenExclusiveEntry(e);
}

bool canOpenExclusiveHost(const QString& hostPath) {
  Entry e;
  return lookEntryOfHost(hostPath, &e) && canOpenExclusiveEntry(e);
}

bool canOpenExclusiveAt(int folderFd, const char* name) {
  struct stat st {};
  if (!MF::statAt(folderFd, name, &st, true))
    return fail(errorFromErrno(errno));
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
    return fail(win::ERROR_ACCESS_DENIED);
  if (!MF::accessAt(folderFd, name, R_OK | W_OK))
    return fail(errorFromErrno(errno));  // a read-only medium says so
  if (heldByOtherProcess(folderFd, name, st))
    return fail(win::ERROR_SHARING_VIOLATION);
  return succeed();
}

struct HeldFiles::Look {
  QSet<FileKey> open;
  QSet<FileKey> locked;
  std::chrono::steady_clock::time_point taken;
  bool valid = false;
  bool renew = true;
};

HeldFiles::HeldFiles(Renewal renewal) : m_look(std::make_unique<Look>()) { m_look->renew = renewal == Renewal::Window; }
HeldFiles::~HeldFiles() = default;

bool HeldFiles::held(quint64 device, quint64 inode) {
  // Taken at the first question, so a walk that asks nothing costs no look.
  if (!m_look->valid || (m_look->renew && std::chrono::steady_clock::now() - m_look->taken >
                                               std::chrono::milliseconds(g_openFilesCacheMs.load()))) {
    m_look->open = scanOpenFiles();
    m_look->locked = lockedFiles();
    m_look->taken = std::chrono::steady_clock::now();
    m_look->valid = true;
  }
  const FileKey key{device, inode};
  return m_look->open.contains(key) || m_look->locked.contains(key);
}

bool canOpenExclusiveAt(int folderFd, const char* name, HeldFiles& held) {
  struct stat st {};
  if (!MF::statAt(folderFd, name, &st, true))
    return fail(errorFromErrno(errno));
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
    return fail(win::ERROR_ACCESS_DENIED);
  if (!MF::accessAt(folderFd, name, R_OK | W_OK))
    return fail(errorFromErrno(errno));  // a read-only medium says so
  if (held.held(quint64(st.st_dev), quint64(st.st_ino)))
    return fail(win::ERROR_SHARING_VIOLATION);
  return succeed();
}

bool canOpenExclusiveListed(int folderFd, const char* name, const ListedFile& file, HeldFiles& held) {
  if (file.folder || !file.writable)
    return fail(win::ERROR_ACCESS_DENIED);
  if (!file.readWriteKnown && !MF::accessAt(folderFd, name, R_OK | W_OK))
    return fail(errorFromErrno(errno));
  if (held.held(file.device, file.inode))
    return fail(win::ERROR_SHARING_VIOLATION);
  return succeed();
}

struct FolderHolders::Look {
  int signalHarmless = -1;  // unknown until asked
  bool lockedRead = false;
  QSet<FileKey> locked;
};

FolderHolders::FolderHolders() : m_look(std::make_unique<Look>()) {}
FolderHolders::~FolderHolders() = default;

bool FolderHolders::held(int folderFd, const char* name, const struct stat& st) {
  if (m_look->signalHarmless < 0)
    m_look->signalHarmless = leaseSignalHarmless() ? 1 : 0;
  const LeaseAnswer answer = leaseProbe(folderFd, name, st, m_look->signalHarmless);
  if (answer == LeaseAnswer::Free)
    return false;
  if (!m_look->lockedRead) {
    m_look->locked = lockedFiles();
    m_look->lockedRead = true;
  }
  if (m_look->locked.contains(keyOf(st)))
    return true;
  // Open: the kernel just saw somebody; Unknown: one look at the others answers the window.
  return openByOtherProcess(st, answer == LeaseAnswer::Open);
}

int FolderHolders::openUnheld(int folderFd, const char* name, struct stat* st) {
  if (m_look->signalHarmless < 0)
    m_look->signalHarmless = leaseSignalHarmless() ? 1 : 0;
  if (!g_leaseProbe.load() || m_look->signalHarmless == 0)
    return -1;
  // The probe's open, fstat and lease: the handle's status stands for a second look at the
  // entry. No link is followed: a link in a listed file's place is not what was listed.
  const int fd = MF::openAt(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && ::fcntl(fd, F_SETSIG, SIGURG) == 0 &&
      ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
    return fd;
  ::close(fd);
  return -1;
}

bool deleteFileAt(int folderFd, const char* name, HeldFiles& held) {
  struct stat st {};
  if (!MF::statAt(folderFd, name, &st))
    return fail(errorFromErrno(errno));
  if (S_ISDIR(st.st_mode))
    return fail(win::ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    return fail(win::ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && held.held(quint64(st.st_dev), quint64(st.st_ino)))
    return fail(win::ERROR_SHARING_VIOLATION);
  if (!MF::removeAt(folderFd, name))
    return fail(errorFromErrno(errno));
  return succeed();
}

bool deleteFileAt(int folderFd, const char* name) {
  struct stat st {};
  if (!MF::statAt(folderFd, name, &st))
    return fail(errorFromErrno(errno));
  if (S_ISDIR(st.st_mode))
    return fail(win::ERROR_ACCESS_DENIED);
  // As DeleteFileW: a read-only file is refused, so is one another process holds.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    return fail(win::ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && heldByOtherProcess(folderFd, name, st))
    return fail(win::ERROR_SHARING_VIOLATION);
  if (!MF::removeAt(folderFd, name))
    return fail(errorFromErrno(errno));
  return succeed();
}

QString shortNameFor(const QString& longName, const QStringList& folderEntries) {
  if (!needsShortName(longName))
    return longName.toUpper();
  const int dot = int(longName.lastIndexOf(u'.'));
  const QString base = shortChars(dot <= 0 ? longName : longName.left(dot), 6);
  const QString ext = dot <= 0 ? QString() : shortChars(longName.mid(dot + 1), 3);
  // Names that share the basis are numbered in name order.
  QStringList siblings;
  for (const QString& entry : folderEntries) {
    if (!needsShortName(entry))
      continue;
    const int d = int(entry.lastIndexOf(u'.'));
    if (shortChars(d <= 0 ? entry : entry.left(d), 6) == base &&
        (d <= 0 ? QString() : shortChars(entry.mid(d + 1), 3)) == ext)
      siblings.append(entry);
  }
  if (!siblings.contains(longName))
    siblings.append(longName);
  siblings.sort(Qt::CaseInsensitive);
  const int number = int(siblings.indexOf(longName)) + 1;
  const QString tail = u'~' + QString::number(number);
  return base.left(8 - int(tail.size())) + tail + (ext.isEmpty() ? QString() : u'.' + ext);
}

QString longPathName(const QString& windowsPath) {
  const QString path = WinPath::normalize(windowsPath);
  if (!WinPath::isAbsolute(path))
    return windowsPath;
  const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  QString result = parts.at(0);
  for (int i = 1; i < parts.size(); ++i) {
    QString part = parts.at(i);
    if (isShortComponent(part)) {
      Folder folder;
      QList<MachineFiles::Entry> listed;
      QStringList names;
      if (openFolder(WinPath::toHost(result + u'\\'), &folder) && MachineFiles::listOpenFolder(folder.fd.get(), &listed))
        for (const MachineFiles::Entry& entry : listed)
          names.append(QFile::decodeName(entry.name));
      for (const QString& name : names) {
        if (name.compare(part, Qt::CaseInsensitive) == 0)
          break;
        if (shortNameFor(name, names).compare(part, Qt::CaseInsensitive) == 0) {
          part = name;
          break;
        }
      }
    }
    result += u'\\' + part;
  }
  return result;
}

bool readAll(const QString& windowsPath, QByteArray* data) {
  Entry e;
  if (!entryOf(windowsPath, false, &e, false))
    return false;
  MachineFiles::Fd fd(openForRead(e));
  if (!fd.valid()) {
    struct stat st {};
    return statEntry(e, &st, true) ? fail(win::ERROR_ACCESS_DENIED) : false;
  }
  // Regular files only, and not more than a whole-file read can hold.
  if (!MachineFiles::readOpenFile(fd.get(), MachineFiles::Cap::Text, data))
    return fail(win::ERROR_ACCESS_DENIED);
  return succeed();
}

bool writeAll(const QString& windowsPath, const QByteArray& data) {
  Entry e;
  if (!entryOf(windowsPath, true, &e))
    return false;
  if (!e.confined) {
    const QString hostPath = QFile::decodeName(e.host);
    struct stat st {};
    const qsizetype slash = e.host.lastIndexOf('/');
    if (slash < 0 || !MF::statAt(AT_FDCWD, slash == 0 ? "/" : e.host.left(slash).constData(), &st, true) ||
        !S_ISDIR(st.st_mode))
      return fail(win::ERROR_PATH_NOT_FOUND);
    if (MF::statAt(AT_FDCWD, e.host.constData(), &st, true) && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)))
      return fail(win::ERROR_ACCESS_DENIED);
    if (!AtomicFile::replace(hostPath, data, false))
      return fail(win::ERROR_ACCESS_DENIED);
    return succeed();
  }
  // Through a link only while it stays inside the machine.
  if (!MachineFiles::replaceContent(e.dir(), e.parent.name, data, false))
    return fail(errno == ENOENT ? win::DWORD(win::ERROR_PATH_NOT_FOUND) : win::DWORD(win::ERROR_ACCESS_DENIED));
  return succeed();
}

} // namespace platform::FileOps
