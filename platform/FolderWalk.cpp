#include "platform/FolderWalk.h"
#include "platform/ErrnoCodes.h"
#include "platform/IdentityFlags.h"
#include "platform/ListingRun.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"

#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinFileOpsHost.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform::FolderWalk {

namespace {

constexpr qint64 kEpochDelta = 116444736000000000LL;

win::FILETIME64 toFileTime(const struct timespec& ts) {
  const qint64 v = qint64(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kEpochDelta;
  return v < 0 ? 0 : win::FILETIME64(v);
}

// What a listing keeps of an entry. statx tells the immutable and append-only flags for the
// price of a stat; where it is refused (an old kernel, a sandbox's filter) stat answers without.
struct EntryStat {
  mode_t mode = 0;
  uid_t uid = 0;
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  win::FILETIME64 lastWrite = 0;
  bool noSpecialFlags = false;  // known to be neither immutable nor append-only
};

std::atomic<bool> g_statxRefused{false};

bool statEntry(int folderFd, const char* name, EntryStat* out) {
  if (!g_statxRefused.load(std::memory_order_relaxed)) {
    struct statx sx {};
    if (MachineFiles::statxAt(folderFd, name, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME,
                              &sx)) {
      constexpr quint64 flags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
      out->mode = sx.stx_mode;
      out->uid = sx.stx_uid;
      out->device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
      out->inode = quint64(sx.stx_ino);
      out->size = qint64(sx.stx_size);
      out->lastWrite = toFileTime(timespec{time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)});
      out->noSpecialFlags = (sx.stx_attributes_mask & flags) == flags && !(sx.stx_attributes & flags);
      return true;
    }
    if (errno != ENOSYS && errno != EPERM)
      return false;
    g_statxRefused = true;
  }
  struct stat st {};
  if (!MachineFiles::statAt(folderFd, name, &st))
    return false;
  out->mode = st.st_mode;
  out->uid = st.st_uid;
  out->device = quint64(st.st_dev);
  out->inode = quint64(st.st_ino);
  out->size = qint64(st.st_size);
  out->lastWrite = toFileTime(st.st_mtim);
  out->noSpecialFlags = false;
  return true;
}

// File systems whose permission checks for a file's owner are the owner's mode bits; network
// and FUSE file systems may decide otherwise.
bool ownerBitsFileSystem(__fsword_t type) {
  switch (static_cast<unsigned long>(type)) {
  case 0xEF53UL:      // ext2, ext3, ext4
  case 0x58465342UL:  // xfs
  case 0x9123683EUL:  // btrfs
  case 0x01021994UL:  // tmpfs
  case 0xF2F52010UL:  // f2fs
    return true;
  default:
    return false;
  }
}

bool fail(win::DWORD code) {
  win::SetLastError(code);
  return false;
}

win::DWORD errorOf(int e) { return codeOfErrno(e, win::ERROR_PATH_NOT_FOUND); }

// Mount points that no walk enters, from the mount table; read again when the table's file
// changes (tests point it elsewhere).
QMutex g_mountLock;
QString g_mountTable;
QSet<QString> g_closedMountPoints;
bool g_mountsRead = false;

QString unescape(const QByteArray& field) {
  QByteArray out;
  for (int i = 0; i < field.size(); ++i) {
    if (field.at(i) == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int v = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(field.at(i));
  }
  return QFile::decodeName(out);
}

QSet<QString> closedMountPoints() {
  const QString table = Volumes::mountInfoPath();
  QMutexLocker lock(&g_mountLock);
  if (g_mountsRead && table == g_mountTable)
    return g_closedMountPoints;
  g_mountTable = table;
  g_mountsRead = true;
  g_closedMountPoints.clear();
  QByteArray text;
  if (HostFiles::read(table, qint64(16) << 20, &text)) {
    for (const QByteArray& line : text.split('\n')) {
      const QList<QByteArray> f = line.split(' ');
      const int dash = int(f.indexOf("-"));
      if (f.size() < 5 || dash < 5 || dash + 1 >= f.size())
        continue;
      if (!walkableFileSystem(QString::fromLatin1(f.at(dash + 1))))
        g_closedMountPoints.insert(unescape(f.at(4)));
    }
  }
  return g_closedMountPoints;
}

// True when the host folder is a closed mount point or lies below one.
bool insideClosedMount(const QString& hostFolder, const QSet<QString>& closed) {
  if (closed.isEmpty())
    return false;
  QString p = hostFolder;
  while (!p.isEmpty()) {
    if (closed.contains(p))
      return true;
    const int slash = int(p.lastIndexOf(u'/'));
    if (slash <= 0)
      break;
    p.truncate(slash);
  }
  return false;
}

// Names as the disk spells them and back. Nearly every name is ASCII, which both directions
// keep byte for byte: the locale codec is asked only for the others.
QByteArray nameBytes(const QString& name) {
  for (const QChar c : name)
    if (c.unicode() >= 0x80)
      return QFile::encodeName(name);
  return name.toLatin1();
}

QString nameOf(const char* bytes) {
  const size_t n = std::strlen(bytes);
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80)
      return QFile::decodeName(bytes);
  return QString::fromLatin1(bytes, qsizetype(n));
}

// An entry's own status (a last link not followed) by its host path: below the current
// machine's prefix from the prefix's folder, never through a link that leaves it; elsewhere as
// the path names it.
bool entryStatus(const QString& hostPath, struct stat* st) {
  if (const platform::Machine* machine = platform::Machine::current()) {
    const MachineFiles::Place place = MachineFiles::placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix())
      return MachineFiles::statEntry(place.root, place.relative, st);
  }
  return HostFiles::status(hostPath, st, false);
}

// A folder by its host path: below the current machine's prefix from the prefix's folder, never
// through a link that leaves it (a Temp linked out of the machine is not entered); elsewhere
// (Z:, a drive whose folder lies outside the prefix) only beneath a folder the user picked this
// session (its drive agreed to), from that pick's handle: a path the machine's data name never
// leads a walk out, and only a pick for a change lets what it opens be changed (Change tells).
// For Purpose Change nothing opens without one.
int openMachineFolder(const QString& windowsFolder, const QString& hostFolder, bool followOut,
                      MachineBounds::Purpose purpose, bool* change = nullptr) {
  namespace MB = MachineBounds;
  if (change)
    *change = true;
  if (const platform::Machine* machine = platform::Machine::current()) {
    const platform::MachineFiles::Place place = platform::MachineFiles::placeOfHost(machine->prefix(), hostFolder);
    if (place.inPrefix() && !followOut) {
      const int fd = platform::MachineFiles::openBeneath(place.root, place.relative, O_RDONLY | O_DIRECTORY);
      if (fd < 0 && errno == EXDEV)
        qWarning().noquote() << "refused" << hostFolder + QStringLiteral(":") << platform::MachineFiles::errorText(EXDEV);
      return fd;
    }
    if (!place.inPrefix()) {
      MB::Beneath beneath;
      const bool changing = MB::beneathPick(windowsFolder, hostFolder, MB::Purpose::Change, &beneath);
      if (!changing &&
          (purpose == MB::Purpose::Change || !MB::beneathPick(windowsFolder, hostFolder, MB::Purpose::Look, &beneath))) {
        MB::tellNotPicked(hostFolder);
        errno = EXDEV;
        return -1;
      }
      if (change)
        *change = changing;
      const int fd = MachineFiles::openBeneath(beneath.root, beneath.relative, O_RDONLY | O_DIRECTORY);
      if (fd < 0 && (errno == EXDEV || errno == ELOOP))
        qWarning().noquote() << "refused" << hostFolder + QStringLiteral(":") << MachineFiles::errorText(errno);
      return fd;
    }
  }
  // Followed on purpose: a look at what a profile link shows; else no machine.
  const int fd = followOut ? HostFiles::open(hostFolder, O_RDONLY | O_DIRECTORY) : MachineFiles::openForRead(hostFolder);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
    ::close(fd);
    errno = ENOTDIR;
    return -1;
  }
  return fd;
}

// A sub-folder through its parent's handle, never a link.
int openChildFolder(int folderFd, const char* name) {
  return MachineFiles::openAt(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

// A listed path split below its searched folder: the folder (normalized, no trailing separator
// but a drive's) and the names below it; false when the path does not lie below it.
bool splitBelowRoot(const QString& root, const QString& fullPath, QString* rootOut, QStringList* parts) {
  QString r = WinPath::normalize(WinPath::stripLongPrefix(root));
  QString p = WinPath::normalize(WinPath::stripLongPrefix(fullPath));
  while (r.endsWith(u'\\') && r.size() > 3)
    r.chop(1);
  while (p.endsWith(u'\\') && p.size() > 3)
    p.chop(1);
  const QString rootSlash = r.endsWith(u'\\') ? r : r + u'\\';
  if (!p.startsWith(rootSlash, Qt::CaseInsensitive) || p.size() <= rootSlash.size())
    return false;
  *parts = p.mid(rootSlash.size()).split(u'\\', Qt::SkipEmptyParts);
  *rootOut = r;
  return !parts->isEmpty();
}

// Why the way to a listed entry did not open, from errno: a searched folder the layer refuses
// (outside the machine and not picked, or reached through a link that leaves it) says so; any
// other step (a folder on the way gone, or swapped for a link) is a path no longer there.
win::DWORD wayError() {
  return errno == EXDEV ? platform::ERROR_NOT_PICKED : win::DWORD(win::ERROR_PATH_NOT_FOUND);
}

// Opens the chain of folders from the searched root down to the entry's folder without
// following a link below the root. Returns the fd of the entry's folder (caller closes) and the
// entry's name; -1 on failure, errno EXDEV when the layer refused the searched folder.
int openParentChain(const QString& root, const QString& fullPath, QByteArray* leaf, QString* hostFolder) {
  QString r;
  QStringList parts;
  errno = ENOENT;
  if (!splitBelowRoot(root, fullPath, &r, &parts))
    return -1;
  const QString hostRoot = WinPath::toHost(r);
  if (hostRoot.isEmpty())
    return -1;
  int fd = openMachineFolder(r, hostRoot, false, MachineBounds::Purpose::Change);
  if (fd < 0)
    return -1;
  QString host = MachineBounds::realHostPath(hostRoot);
  for (int i = 0; i + 1 < parts.size(); ++i) {
    const int next = openChildFolder(fd, nameBytes(parts.at(i)).constData());
    ::close(fd);
    if (next < 0)
      return -1;
    fd = next;
    host += u'/' + parts.at(i);
  }
  *leaf = nameBytes(parts.last());
  if (hostFolder)
    *hostFolder = host;
  return fd;
}

// Whether a folder's tree holds nothing but folders; removes those bottom-up when Remove.
bool emptyTreeAt(int parentFd, const QByteArray& name, bool remove) {
  const int fd = openChildFolder(parentFd, name.constData());
  if (fd < 0)
    return false;
  DIR* dir = MachineFiles::listAt(fd);
  if (!dir)
    return false;
  bool empty = true;
  QList<QByteArray> subfolders;
  while (const struct dirent* e = ::readdir(dir)) {
    const QByteArray n(e->d_name);
    if (n == "." || n == "..")
      continue;
    struct stat st {};
    if (!MachineFiles::statAt(::dirfd(dir), e->d_name, &st) || !S_ISDIR(st.st_mode)) {
      empty = false;
      break;
    }
    subfolders << n;
  }
  if (empty)
    for (const QByteArray& s : subfolders)
      if (!emptyTreeAt(::dirfd(dir), s, remove)) {
        empty = false;
        break;
      }
  if (empty && remove)
    for (const QByteArray& s : subfolders)
      if (!MachineFiles::removeAt(::dirfd(dir), s.constData(), true)) {
        empty = false;
        break;
      }
  ::closedir(dir);
  return empty;
}

} // namespace

bool Entry::isFolder() const {
  return (attributes & win::FILE_ATTRIBUTE_DIRECTORY) && !(attributes & win::FILE_ATTRIBUTE_REPARSE_POINT);
}
bool Entry::isLink() const { return attributes & win::FILE_ATTRIBUTE_REPARSE_POINT; }

bool walkableFileSystem(const QString& fsType) {
  static const QSet<QString> closed = {
      u"proc"_s,      u"sysfs"_s,    u"devtmpfs"_s,  u"devpts"_s,     u"cgroup"_s,     u"cgroup2"_s,
      u"debugfs"_s,   u"tracefs"_s,  u"securityfs"_s, u"pstore"_s,    u"bpf"_s,        u"configfs"_s,
      u"fusectl"_s,   u"mqueue"_s,   u"hugetlbfs"_s, u"autofs"_s,     u"binfmt_misc"_s, u"efivarfs"_s,
      u"selinuxfs"_s, u"rpc_pipefs"_s, u"nsfs"_s,    u"nfs"_s,        u"nfs4"_s,       u"cifs"_s,
      u"smb3"_s,      u"smbfs"_s,    u"9p"_s,        u"ceph"_s,       u"glusterfs"_s,  u"afs"_s,
      u"davfs"_s,     u"fuse"_s,     u"sshfs"_s,     u"ncpfs"_s,      u"coda"_s,       u"lustre"_s};
  const QString t = fsType.toLower();
  return !closed.contains(t) && !t.startsWith(u"fuse."_s);
}

QStringList closedMountPointList() { return closedMountPoints().values(); }

void setStatxUse(bool enabled) { g_statxRefused = !enabled; }

void resetMountCache() {
  QMutexLocker lock(&g_mountLock);
  g_mountsRead = false;
}

Folder::Folder(int fd, const QString& hostPath, quint64 device, quint64 inode)
    : m_fd(fd), m_hostPath(hostPath), m_device(device), m_inode(inode) {}

Folder::~Folder() {
  if (m_fd >= 0)
    ::close(m_fd);
}

std::unique_ptr<Folder> Folder::open(const QString& windowsFolder) { return openFolder(windowsFolder, true, false); }

std::unique_ptr<Folder> Folder::openFollowing(const QString& windowsFolder) {
  return openFolder(windowsFolder, true, true);
}

std::unique_ptr<Folder> Folder::openForSearch(const QString& windowsFolder) {
  return openFolder(windowsFolder, false, true);
}

std::unique_ptr<Folder> Folder::openFolder(const QString& windowsFolder, bool walkableOnly, bool followOut) {
  const QString host = WinPath::toHost(windowsFolder);
  if (host.isEmpty()) {
    fail(win::ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // A search (the extended analysis, a volume snapshot) stays off a drive leading out of the
  // prefix until the user agreed to it, as a walk does.
  if (!walkableOnly && !MachineBounds::driveOpenToWalks(windowsFolder)) {
    qWarning().noquote() << "refused" << host + QStringLiteral(": its drive leads out of the machine");
    fail(win::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool change = true;
  const int fd = openMachineFolder(windowsFolder, host, followOut, MachineBounds::Purpose::Look, &change);
  if (fd < 0) {
    fail(errno == EXDEV ? platform::ERROR_NOT_PICKED : errorOf(errno));
    return nullptr;
  }
  struct stat st {};
  ::fstat(fd, &st);
  QString canonical = MachineBounds::realHostPath(host);
  if (canonical.isEmpty())
    canonical = host;
  if (walkableOnly && insideClosedMount(canonical, closedMountPoints())) {
    ::close(fd);
    fail(win::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::unique_ptr<Folder> folder(new Folder(fd, canonical, quint64(st.st_dev), quint64(st.st_ino)));
  folder->m_change = change;
  return folder;
}

std::unique_ptr<Folder> Folder::openChild(const QString& name) const {
  const QString childHost = (m_hostPath == u"/" ? QString() : m_hostPath) + u'/' + name;
  if (closedMountPoints().contains(childHost)) {
    fail(win::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int fd = openChildFolder(m_fd, nameBytes(name).constData());
  if (fd < 0) {
    fail(errorOf(errno));
    return nullptr;
  }
  struct stat st {};
  ::fstat(fd, &st);
  std::unique_ptr<Folder> child(new Folder(fd, childHost, quint64(st.st_dev), quint64(st.st_ino)));
  child->m_change = m_change;
  return child;
}

bool Folder::list(QList<Entry>* entries) const {
  entries->clear();
  const int fd = ::dup(m_fd);
  if (fd < 0)
    return fail(win::ERROR_ACCESS_DENIED);
  DIR* dir = MachineFiles::listAt(fd);
  if (!dir)
    return fail(win::ERROR_ACCESS_DENIED);
  ::rewinddir(dir);
  const uid_t user = ::getuid();
  while (const struct dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    EntryStat st;
    if (!statEntry(fd, e->d_name, &st))
      continue;
    Entry entry;
    entry.name = nameOf(e->d_name);
    entry.device = st.device;
    entry.inode = st.inode;
    entry.lastWrite = st.lastWrite;
    win::DWORD a = 0;
    if (S_ISLNK(st.mode)) {
      a |= win::FILE_ATTRIBUTE_REPARSE_POINT;
      struct stat target {};
      if (MachineFiles::statAt(fd, e->d_name, &target, true) && S_ISDIR(target.st_mode))
        a |= win::FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(st.mode)) {
      a |= win::FILE_ATTRIBUTE_DIRECTORY;
    } else {
      entry.size = st.size;
      if (!(st.mode & S_IWUSR))
        a |= win::FILE_ATTRIBUTE_READONLY;
      entry.regular = S_ISREG(st.mode);
      entry.ownerReadWrite = S_ISREG(st.mode) && st.uid == user && (st.mode & 0600) == 0600 && st.noSpecialFlags;
    }
    entry.attributes = a ? a : win::FILE_ATTRIBUTE_NORMAL;
    entries->append(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

bool Folder::mayChangeChild(const QString& name) const {
  if (m_change)
    return true;
  return NotPicked::refuse((m_hostPath == u"/" ? QString() : m_hostPath) + u'/' + name);
}

bool Folder::removeEmptyChild(const QString& name) const {
  if (!mayChangeChild(name))
    return false;
  struct stat st {};
  const QByteArray n = nameBytes(name);
  if (!MachineFiles::statAt(m_fd, n.constData(), &st) || !S_ISDIR(st.st_mode))
    return fail(win::ERROR_PATH_NOT_FOUND);
  if (!MachineFiles::removeAt(m_fd, n.constData(), true))
    return fail(errorOf(errno));
  return true;
}

namespace {
bool singleName(const QString& name) {
  return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(u'\\') &&
         !name.contains(QChar(0));
}
} // namespace

QString Folder::entryName(const QString& name) const {
  if (!singleName(name))
    return {};
  struct stat st {};
  if (MachineFiles::statAt(m_fd, nameBytes(name).constData(), &st))
    return name;
  // Names alone: no entry is looked at further.
  const int fd = MachineFiles::openAt(m_fd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return {};
  DIR* dir = MachineFiles::listAt(fd);
  if (!dir)
    return {};
  QString best;
  while (const struct dirent* e = ::readdir(dir)) {
    const QString entry = nameOf(e->d_name);
    if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
      best = entry;
  }
  ::closedir(dir);
  return best;
}

Folder::Kind Folder::kindOf(const QString& name) const {
  if (!singleName(name))
    return Kind::None;
  struct stat st {};
  if (!MachineFiles::statAt(m_fd, nameBytes(name).constData(), &st, true)) {
    if (errno != ENOENT)
      return Kind::None;
    const QString onDisk = entryName(name);
    if (onDisk.isEmpty() || onDisk == name || !MachineFiles::statAt(m_fd, nameBytes(onDisk).constData(), &st, true))
      return Kind::None;
  }
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

bool Folder::readFile(const QString& name, qint64 maxBytes, QByteArray* data, bool* tooLarge) const {
  if (tooLarge)
    *tooLarge = false;
  data->clear();
  if (!singleName(name))
    return fail(win::ERROR_FILE_NOT_FOUND);
  // Not blocking on a pipe that poses as a file; a regular file reads the same.
  const int fd = MachineFiles::openAt(m_fd, nameBytes(name).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return fail(errno == ENOENT || errno == ENOTDIR ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : errorOf(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(win::ERROR_ACCESS_DENIED);
  }
  if (qint64(st.st_size) > maxBytes) {
    ::close(fd);
    if (tooLarge)
      *tooLarge = true;
    return fail(win::ERROR_ACCESS_DENIED);
  }
  // The size may change under us: read to the end, never past the limit.
  QByteArray out(qsizetype(st.st_size), Qt::Uninitialized);
  qint64 got = 0;
  char more[4096];
  for (;;) {
    const bool inPlace = got < out.size();
    char* to = inPlace ? out.data() + got : more;
    const size_t room = inPlace ? size_t(out.size() - got) : sizeof more;
    const ssize_t n = ::read(fd, to, room);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(fd);
      return fail(errorOf(errno));
    }
    if (n == 0)
      break;
    if (!inPlace)
      out.append(more, qsizetype(n));
    got += n;
    if (got > maxBytes)
      break;
  }
  ::close(fd);
  if (got > maxBytes) {
    if (tooLarge)
      *tooLarge = true;
    return fail(win::ERROR_ACCESS_DENIED);
  }
  out.truncate(qsizetype(got));
  *data = std::move(out);
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

bool Folder::canOpenExclusive(const QString& name) const {
  return FileOps::canOpenExclusiveAt(m_fd, nameBytes(name).constData());
}

bool Folder::deleteFile(const QString& name) const {
  if (!mayChangeChild(name))
    return false;
  return FileOps::deleteFileAt(m_fd, nameBytes(name).constData());
}

bool Folder::canOpenExclusive(const QString& name, FileOps::HeldFiles& held) const {
  return FileOps::canOpenExclusiveAt(m_fd, nameBytes(name).constData(), held);
}

bool Folder::ownerBitsDecide() const {
  if (m_ownerBitsDecide < 0) {
    constexpr unsigned long flagsValid = 0x20;  // the kernel filled in the mount flags
    struct statfs fs {};
    m_ownerBitsDecide = ::fstatfs(m_fd, &fs) == 0 && (fs.f_flags & flagsValid) && !(fs.f_flags & ST_RDONLY) &&
                        ownerBitsFileSystem(fs.f_type);
  }
  return m_ownerBitsDecide > 0;
}

bool Folder::canOpenExclusive(const Entry& entry, FileOps::HeldFiles& held) const {
  return canOpenListed(entry, held, false);
}

bool Folder::canOpenExclusiveAsListed(const Entry& entry, FileOps::HeldFiles& held) const {
  // Asking the kernel about access per file cost as much as listing it.
  return canOpenListed(entry, held, entry.ownerReadWrite && ownerBitsDecide());
}

bool Folder::canOpenListed(const Entry& entry, FileOps::HeldFiles& held, bool readWriteKnown) const {
  // A link is opened through: its target is looked up.
  if (entry.isLink())
    return canOpenExclusive(entry.name, held);
  FileOps::ListedFile file;
  file.folder = entry.attributes & win::FILE_ATTRIBUTE_DIRECTORY;
  file.writable = !(entry.attributes & win::FILE_ATTRIBUTE_READONLY);
  file.readWriteKnown = readWriteKnown;
  file.device = entry.device;
  file.inode = entry.inode;
  const QByteArray name = readWriteKnown ? QByteArray() : nameBytes(entry.name);
  return FileOps::canOpenExclusiveListed(m_fd, name.constData(), file, held);
}

bool Folder::deleteFile(const QString& name, FileOps::HeldFiles& held) const {
  if (!mayChangeChild(name))
    return false;
  return FileOps::deleteFileAt(m_fd, nameBytes(name).constData(), held);
}

bool identityOf(const QString& windowsPath, quint64* device, quint64* inode) {
  const QString host = WinPath::toHost(windowsPath);
  struct stat st {};
  if (host.isEmpty() || !entryStatus(host, &st))
    return false;
  *device = quint64(st.st_dev);
  *inode = quint64(st.st_ino);
  return true;
}

namespace {

// Files by identity, in one table: the ones this process removed (a second cleaner over the
// same file in one run finds it gone and must not count it again) and the ones a cleaner of the
// running listing run claimed. A file listed and then removed is one entry, not one in each of two.
struct KnownFiles {
  enum : quint8 { Claimed = 1, Removed = 2 };
  QMutex lock;
  int runs = 0;
  IdentityFlags ids;
  QSet<QString> values;  // claimed registry values

  // The run's claims go; removals stay.
  void dropClaims() {
    ids.clearEverywhere(Claimed);
    values.clear();
  }
};

KnownFiles& knownFiles() {
  static KnownFiles k;
  return k;
}

// A read-only file made writable for its owner, through a handle of that very file (opened
// without waiting: a pipe put in its place since its look is not waited on).
bool makeOwnerWritable(int dirFd, const char* leaf, quint64 device, quint64 inode) {
  const int fd = MachineFiles::openAt(dirFd, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat opened {};
  const bool done = fd >= 0 && ::fstat(fd, &opened) == 0 && quint64(opened.st_ino) == inode &&
                    quint64(opened.st_dev) == device && ::fchmod(fd, opened.st_mode | S_IWUSR) == 0;
  if (fd >= 0)
    ::close(fd);
  return done;
}

bool unlinkFileAt(int dirFd, const char* leaf) { return MachineFiles::removeAt(dirFd, leaf, false); }

// A pipe, socket or device node: no data of its own, and opening it may wait for a writer or
// wake a device. Such an entry, when it is still the one listed, is only unlinked: nothing opens
// it (no lease, no write bit made), and whoever holds it open keeps it.
bool specialEntry(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

void noteRemovedByThisProcess(quint64 device, quint64 inode) {
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  k.ids[{device, inode}] |= KnownFiles::Removed;
}

bool wasRemovedByThisProcess(quint64 device, quint64 inode) {
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  return k.ids.value(device, inode) & KnownFiles::Removed;
}

// Up to four tries 40 ms apart for a failure that may pass, and what came of them.
template <class Attempt>
Removal settleRemoval(quint64 device, quint64 inode, win::DWORD* error, Attempt attempt) {
  win::DWORD code = 0;
  for (int tries = 0; tries < 4; ++tries) {
    if (attempt(&code)) {
      if (error)
        *error = 0;
      return Removal::Removed;
    }
    if (code == win::ERROR_SHARING_VIOLATION || code == win::ERROR_FILE_NOT_FOUND ||
        code == ERROR_REPLACED_SINCE_LISTED || code == win::ERROR_PATH_NOT_FOUND)
      break;
    if (tries < 3)
      QThread::msleep(40);
  }
  if (error)
    *error = code;
  if (code == win::ERROR_SHARING_VIOLATION)
    return Removal::InUse;
  if (code == win::ERROR_FILE_NOT_FOUND)
    return wasRemovedByThisProcess(device, inode) ? Removal::RemovedEarlier : Removal::Gone;
  return Removal::Failed;
}

} // namespace

Removal removeListedFile(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                         bool recycle, win::DWORD* error, bool listedSpecial) {
  return settleRemoval(device, inode, error, [&](win::DWORD* code) {
    return removeFileIfSame(root, fullPath, device, inode, recycle, true, code, listedSpecial);
  });
}

ListingRun::ListingRun() {
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  if (k.runs++ == 0)
    k.dropClaims();
}

ListingRun::~ListingRun() {
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  if (--k.runs == 0)
    k.dropClaims();
}

bool claimForListing(quint64 device, quint64 inode) {
  if (device == 0 && inode == 0)
    return true;
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  // A file listed now is alive: a removal of its identity noted before was of another file that
  // had the identity then (the file system hands freed inodes out again).
  if (k.runs == 0) {
    if (k.ids.value(device, inode) & KnownFiles::Removed)
      k.ids[{device, inode}] &= quint8(~KnownFiles::Removed);
    return true;
  }
  quint8& known = k.ids[{device, inode}];
  known &= quint8(~KnownFiles::Removed);
  if (known & KnownFiles::Claimed)
    return false;
  known |= KnownFiles::Claimed;
  return true;
}

bool claimForListing(const QString& keyPath, const QString& valueName) {
  KnownFiles& c = knownFiles();
  QMutexLocker locker(&c.lock);
  if (c.runs == 0)
    return true;
  const qsizetype before = c.values.size();
  // A key's name holds no NUL; a value's name may hold a backslash.
  c.values.insert(keyPath.toUpper() + QChar(0) + valueName.toUpper());
  return c.values.size() != before;
}

struct ListedRemoval::Chain {
  bool recycle = false;
  QString root;                // the searched folder the handles below were opened from
  int rootFd = -1;
  QList<QByteArray> names;     // the folders opened below it
  QList<int> fds;              // their handles, fds[i] for names[0..i]
  std::unique_ptr<FileOps::FolderHolders> holders;  // of the innermost folder
  // The last file's folder as its path spelled it (up to its last '\\') and its searched folder:
  // the next file of that folder takes the innermost handle without splitting its path again.
  QString lastRoot, lastFolder;
  // Handles of removed files that had no other name: nobody can open those files any more, so
  // their closing waits for a few more and goes in one call.
  std::vector<int> removedHandles;
  static constexpr size_t kRemovedHandlesAtMost = 32;

  ~Chain() {
    letGoRemoved();
    closeFrom(0, true);
  }

  void letGoRemoved() { MachineFiles::closeHandles(&removedHandles); }

  // Closes the handles from Depth on (with Root the searched folder's too).
  void closeFrom(qsizetype depth, bool root) {
    lastFolder.clear();
    while (fds.size() > depth) {
      ::close(fds.takeLast());
      names.removeLast();
    }
    if (root && rootFd >= 0) {
      ::close(rootFd);
      rootFd = -1;
      this->root.clear();
    }
  }

  // The handle of the folder that holds the last of Parts; -1 when the way cannot be opened
  // without a link. Only what differs from the folder before is opened.
  int folderOf(const QString& r, const QStringList& parts) {
    if (rootFd < 0 || r != root) {
      closeFrom(0, true);
      holders.reset();
      const QString hostRoot = WinPath::toHost(r);
      errno = ENOENT;
      if (hostRoot.isEmpty())
        return -1;
      rootFd = openMachineFolder(r, hostRoot, false, MachineBounds::Purpose::Change);
      if (rootFd < 0)
        return -1;
      root = r;
    }
    const qsizetype depth = parts.size() - 1;
    qsizetype same = 0;
    while (same < depth && same < names.size() && names.at(same) == nameBytes(parts.at(same)))
      ++same;
    if (same < names.size() || names.size() < depth) {
      closeFrom(same, false);
      holders.reset();
    }
    for (qsizetype i = same; i < depth; ++i) {
      const QByteArray name = nameBytes(parts.at(i));
      const int fd = openChildFolder(fds.isEmpty() ? rootFd : fds.last(), name.constData());
      if (fd < 0)
        return -1;
      fds.append(fd);
      names.append(name);
    }
    if (!holders)
      holders = std::make_unique<FileOps::FolderHolders>();
    return fds.isEmpty() ? rootFd : fds.last();
  }

  bool attempt(const QString& rootPath, const QString& fullPath, quint64 device, quint64 inode, bool regular,
               win::DWORD* error) {
    auto failWith = [&](win::DWORD code) {
      *error = code;
      return fail(code);
    };
    int dirFd = -1;
    QByteArray leaf;
    if (!lastFolder.isEmpty() && rootPath == lastRoot && fullPath.startsWith(lastFolder)) {
      // A plain name after the same folder: splitting would give that folder's parts again.
      const QStringView name = QStringView(fullPath).mid(lastFolder.size());
      if (!name.isEmpty() && !name.contains(u'\\') && !name.contains(u'/') && name != u"." && name != u"..") {
        dirFd = fds.isEmpty() ? rootFd : fds.last();
        leaf = nameBytes(name.toString());
      }
    }
    if (dirFd < 0) {
      QString r;
      QStringList parts;
      if (!splitBelowRoot(rootPath, fullPath, &r, &parts))
        return failWith(win::ERROR_PATH_NOT_FOUND);
      dirFd = folderOf(r, parts);
      if (dirFd < 0) {
        const win::DWORD why = wayError();
        // Opened again for the next file, as each file finds its own way.
        closeFrom(0, true);
        return failWith(why);
      }
      leaf = nameBytes(parts.last());
      const qsizetype slash = fullPath.lastIndexOf(u'\\');
      if (slash >= 0 && QStringView(fullPath).mid(slash + 1) == parts.last()) {
        lastRoot = rootPath;
        lastFolder = fullPath.left(slash + 1);
      }
    }
    if (regular) {
      // The plain steps below in one: the file that the lease says nobody else has open is the
      // one that goes, checked by that handle's own status. What is not plainly so (another
      // file by that name, read-only, held, no lease to be had) takes the plain steps. The lease
      // is kept over the removal, so nobody opens the file between the look and the removal.
      struct stat st {};
      const int fd = holders->openUnheld(dirFd, leaf.constData(), &st);
      if (fd >= 0) {
        const bool same = quint64(st.st_dev) == device && quint64(st.st_ino) == inode && (st.st_mode & S_IWUSR);
        const bool removed = same && unlinkFileAt(dirFd, leaf.constData());
        const int unlinkError = errno;
        if (removed && st.st_nlink == 1) {
          removedHandles.push_back(fd);
          if (removedHandles.size() >= kRemovedHandlesAtMost)
            letGoRemoved();
        } else {
          ::close(fd);
        }
        if (removed) {
          noteRemovedByThisProcess(device, inode);
          *error = 0;
          win::SetLastError(0);
          return true;
        }
        if (same)
          return failWith(errorOf(unlinkError));
      }
    }
    EntryStat es;
    if (!statEntry(dirFd, leaf.constData(), &es))
      return failWith(errno == ENOENT ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : errorOf(errno));
    if (!(S_ISREG(es.mode) || (!regular && specialEntry(es.mode))) || es.device != device || es.inode != inode)
      return failWith(ERROR_REPLACED_SINCE_LISTED);
    if (specialEntry(es.mode)) {
      if (!unlinkFileAt(dirFd, leaf.constData()))
        return failWith(errorOf(errno));
      noteRemovedByThisProcess(device, inode);
      *error = 0;
      win::SetLastError(0);
      return true;
    }
    struct stat st {};
    st.st_mode = es.mode;
    st.st_dev = dev_t(es.device);
    st.st_ino = ino_t(es.inode);
    if (holders->held(dirFd, leaf.constData(), st))
      return failWith(win::ERROR_SHARING_VIOLATION);
    if (!(es.mode & S_IWUSR) && !makeOwnerWritable(dirFd, leaf.constData(), device, inode))
      return failWith(win::ERROR_ACCESS_DENIED);
    if (!unlinkFileAt(dirFd, leaf.constData()))
      return failWith(errorOf(errno));
    noteRemovedByThisProcess(device, inode);
    *error = 0;
    win::SetLastError(0);
    return true;
  }
};

ListedRemoval::ListedRemoval(bool recycle) : d(std::make_unique<Chain>()) { d->recycle = recycle; }
ListedRemoval::~ListedRemoval() = default;

void ListedRemoval::expectFiles(qsizetype files) {
  if (files <= 0)
    return;
  KnownFiles& k = knownFiles();
  QMutexLocker locker(&k.lock);
  k.ids.reserve(size_t(files));
}

Removal ListedRemoval::remove(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                              win::DWORD* error) {
  // The trash moves by path: each file as the plain removal sends it.
  if (Trash::recycles(d->recycle))
    return removeListedFile(root, fullPath, device, inode, true, error, true);
  return settleRemoval(device, inode, error, [&](win::DWORD* code) {
    return d->attempt(root, fullPath, device, inode, false, code);
  });
}

Removal ListedRemoval::removeRegular(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                                     win::DWORD* error) {
  if (Trash::recycles(d->recycle))
    return removeListedFile(root, fullPath, device, inode, true, error);
  return settleRemoval(device, inode, error, [&](win::DWORD* code) {
    // A try that failed may wait before the next: no handle is kept over the wait.
    const bool removed = d->attempt(root, fullPath, device, inode, true, code);
    if (!removed)
      d->letGoRemoved();
    return removed;
  });
}

bool removeFileIfSame(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                      bool recycle, bool clearReadOnly, win::DWORD* error, bool listedSpecial) {
  auto failWith = [&](win::DWORD code) {
    if (error)
      *error = code;
    return fail(code);
  };
  QByteArray leaf;
  QString hostFolder;
  const int dirFd = openParentChain(root, fullPath, &leaf, &hostFolder);
  if (dirFd < 0)
    return failWith(wayError());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{dirFd};
  struct stat st {};
  if (!MachineFiles::statAt(dirFd, leaf.constData(), &st))
    return failWith(errno == ENOENT ? win::DWORD(win::ERROR_FILE_NOT_FOUND) : errorOf(errno));
  if (!(S_ISREG(st.st_mode) || (listedSpecial && specialEntry(st.st_mode))) || quint64(st.st_dev) != device ||
      quint64(st.st_ino) != inode)
    return failWith(ERROR_REPLACED_SINCE_LISTED);
  const QString hostFile = hostFolder + u'/' + QFile::decodeName(leaf);
  const bool special = specialEntry(st.st_mode);
  if (!special && FileOps::inUseByOtherProcessHost(hostFile))
    return failWith(win::ERROR_SHARING_VIOLATION);
  if (!special && !(st.st_mode & S_IWUSR)) {
    if (!clearReadOnly || !makeOwnerWritable(dirFd, leaf.constData(), quint64(st.st_dev), quint64(st.st_ino)))
      return failWith(win::ERROR_ACCESS_DENIED);
  }
  if (Trash::recycles(recycle)) {
    // Moved from the folder checked above, by its handle: a folder swapped in by path since
    // is never reached.
    MachineFiles::atGap("walk-recycle-checked");
    win::DWORD e = 0;
    if (!Trash::moveToTrashAt(dirFd, leaf, nullptr, &e))
      return failWith(e ? e : win::DWORD(win::ERROR_ACCESS_DENIED));
  } else if (!unlinkFileAt(dirFd, leaf.constData())) {
    return failWith(errorOf(errno));
  }
  noteRemovedByThisProcess(device, inode);
  if (error)
    *error = 0;
  win::SetLastError(0);
  return true;
}

bool removeEmptyFolderIfSame(const QString& root, const QString& fullPath, quint64 device, quint64 inode,
                             bool recycle, win::DWORD* error) {
  auto failWith = [&](win::DWORD code) {
    if (error)
      *error = code;
    return fail(code);
  };
  QByteArray leaf;
  QString hostFolder;
  const int dirFd = openParentChain(root, fullPath, &leaf, &hostFolder);
  if (dirFd < 0)
    return failWith(wayError());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{dirFd};
  struct stat st {};
  if (!MachineFiles::statAt(dirFd, leaf.constData(), &st) || !S_ISDIR(st.st_mode) ||
      quint64(st.st_dev) != device || quint64(st.st_ino) != inode)
    return failWith(win::ERROR_PATH_NOT_FOUND);
  recycle = Trash::recycles(recycle);
  if (!emptyTreeAt(dirFd, leaf, !recycle))
    return failWith(win::ERROR_DIR_NOT_EMPTY);
  if (recycle) {
    win::DWORD e = 0;
    if (!Trash::moveToTrashAt(dirFd, leaf, nullptr, &e))
      return failWith(e ? e : win::DWORD(win::ERROR_ACCESS_DENIED));
  } else if (!MachineFiles::removeAt(dirFd, leaf.constData(), true)) {
    return failWith(errorOf(errno));
  }
  if (error)
    *error = 0;
  win::SetLastError(0);
  return true;
}

} // namespace platform::FolderWalk
