/*
 * Turns a Windows drive root into answers about its type, volume data and free space. Most queries
 * take the same path: the letter is cut from the root, its dosdevices link gives a host folder,
 * and the mount covering that folder gives a file-system type, a source and a device number, which
 * then lead to /dev/disk links and /sys flags. The process's own mount table is cached behind one
 * mutex, and the two path overrides sit behind another. The drive queries need a current Machine;
 * without one, every letter counts as having no drive.
 */
#include "platform/Volumes.h"
#include "platform/host/HostRoot.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QFile>
#include <QMutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Guards the two override paths below, not the cached table, which has its own lock. An empty
// override means the default place.
QMutex g_lock;
QString g_mountInfoPath;
QString g_diskByFolder;

struct Mount {
  QString mountPoint;
  QString fsType;
  QString source;
  QString majorMinor;
};

// mountinfo escapes blanks and a few other characters as \ooo.
QString unescapeMountField(const QByteArray& field) {
  // "\040" is octal for 32, so "My\040Disk" becomes "My Disk". A backslash without three octal
  // digits after it is kept as it stands. Bytes are collected first and decoded once at the end,
  // so a multi-byte character is never decoded in pieces.
  QByteArray out;
  for (int i = 0; i < field.size(); ++i) {
    if (field.at(i) == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(field.at(i));
  }
  return QFile::decodeName(out);
}

QList<Mount> parseMounts(const QByteArray& table) {
  QList<Mount> mounts;
  for (const QByteArray& line : table.split('\n')) {
    // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
    const QList<QByteArray> fields = line.split(' ');
    const int dash = int(fields.indexOf("-"));
    // The number of optional fields varies, so type and source are counted from the dash. In "41
    // 28 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw" the dash is field 7, the type field 8 and
    // the source field 9. A dash below 5 also covers -1 (none found), and the empty piece after
    // the last newline is dropped here too.
    if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
      continue;
    mounts.append({unescapeMountField(fields.at(4)), QString::fromLatin1(fields.at(dash + 1)),
                   unescapeMountField(fields.at(dash + 2)), QString::fromLatin1(fields.at(2))});
  }
  return mounts;
}

const char kOwnMountTable[] = "/proc/self/mountinfo";

// The process's own table is read once and again only after it changed: the kernel flags
// an open table file with POLLPRI after every mount and unmount.
QMutex g_tableLock;
int g_tableFd = -1;
QList<Mount> g_table;

// The descriptor stays open between calls because it is what poll watches; an open g_tableFd
// therefore also means that g_table is valid. Any flag, or a failing poll, closes it and leads to
// a fresh read.
QList<Mount> ownMounts() {
  QMutexLocker lock(&g_tableLock);
  if (g_tableFd >= 0) {
    // The timeout of 0 makes this a pure check that never waits, which matters as the lock is
    // held.
    pollfd p{g_tableFd, POLLPRI, 0};
    if (::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLERR | POLLPRI | POLLNVAL)))
      return g_table;
    ::close(g_tableFd);
    g_tableFd = -1;
  }
  const int fd = platform::HostFiles::open(QLatin1String(kOwnMountTable), O_RDONLY);
  if (fd < 0)
    return {};
  QByteArray bytes;
  char buffer[16384];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, n);
  // A partly read table is thrown away and g_tableFd stays -1, so the next call tries again
  // instead of serving half a list.
  if (n < 0) {
    ::close(fd);
    return {};
  }
  g_table = parseMounts(bytes);
  g_tableFd = fd;
  return g_table;
}

QList<Mount> readMounts() {
  QString path;
  {
    // The lock covers only the choice of path and is released before any file is read. The
    // override counts only on the real host.
    QMutexLocker lock(&g_lock);
    // A fixture host brings its own table.
    path = g_mountInfoPath.isEmpty() || !platform::HostRoot::isRealHost()
               ? platform::HostRoot::path(QStringLiteral("/proc/self/mountinfo"))
               : g_mountInfoPath;
  }
  if (path == QLatin1String(kOwnMountTable))
    return ownMounts();
  QByteArray table;
  // At most 64 MiB are asked for. This table is parsed anew on each call, unlike the process's
  // own.
  if (!platform::HostFiles::read(path, qint64(64) << 20, &table))
    return {};
  return parseMounts(table);
}

namespace MF = platform::MachineFiles;

MF::Fd pathHandle(const QString& hostPath) { return MF::Fd(MF::openPathOf(hostPath)); }

QString canonicalOf(const QString& hostPath) { return MF::realHostPath(hostPath); }

bool statusOf(const QString& hostPath, struct stat* st) {
  const MF::Fd fd = pathHandle(hostPath);
  return fd.valid() && ::fstat(fd.get(), st) == 0;
}

bool isFolderAt(const QString& hostPath) {
  struct stat st {};
  return statusOf(hostPath, &st) && S_ISDIR(st.st_mode);
}

// The mount that holds a host path: the longest mount point that covers it (the last one
// listed wins among equals, as it is mounted on top).
bool mountOf(const QString& hostPath, Mount* result) {
  // Mount points are listed as resolved paths, so links in the given path must be resolved before
  // comparing.
  const QString path = canonicalOf(hostPath);
  if (path.isEmpty())
    return false;
  int best = -1;
  for (const Mount& m : readMounts()) {
    // The added slash keeps "/home" from covering "/homework". The root needs its own test, since
    // "/" plus a slash would be "//" and match nothing. For "/home/ann", "/" matches with length 1
    // and "/home" then replaces it with length 5.
    const bool covers = m.mountPoint == u"/" || path == m.mountPoint ||
                        path.startsWith(m.mountPoint + u'/');
    if (covers && m.mountPoint.size() >= best) {
      best = int(m.mountPoint.size());
      *result = m;
    }
  }
  return best >= 0;
}

// "d:\x" gives 'D'. Anything without a letter and colon gives a null QChar, which driveFolder
// answers with an empty folder.
QChar letterOf(const QString& root) {
  const QString p = platform::WinPath::stripLongPrefix(root);
  if (p.size() >= 2 && p.at(1) == u':' && p.at(0).isLetter())
    return p.at(0).toUpper();
  return {};
}

// Host folder of a drive: empty when the letter has no link.
QString driveFolder(QChar letter) {
  const platform::Machine* machine = platform::Machine::current();
  if (!machine || letter.isNull())
    return {};
  struct stat link {};
  // The link name uses the lower-case letter, so 'D' looks for "dosdevices/d:". A non-empty result
  // doesn't prove that the folder can be reached; callers check that separately.
  const int root = MF::prefixRoot(machine->prefix());
  if (root < 0 || !MF::statEntry(root, "dosdevices/" + QFile::encodeName(QString(letter.toLower())) + ':', &link))
    return {};
  return platform::WinPath::toHost(QString(letter) + u":\\");
}

QString wineDriveSetting(QChar letter) {
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wine\\Drives"), 0,
                         win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  const QString name = QString(letter.toLower()) + u':';
  const bool ok = win::RegQueryValue(key, name, &type, &data) == win::ERROR_SUCCESS &&
                  (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
  win::RegCloseKey(key);
  if (!ok)
    return {};
  // The data is UTF-16, two bytes a character, and may include its terminator: "floppy" stored in
  // 14 bytes gives 7 characters. Without the cut at the null, the comparisons in driveType would
  // fail.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0)
    text.truncate(nul);
  return text.trimmed().toLower();
}

bool removableDevice(const QString& majorMinor) {
  const QString device = QStringLiteral("/sys/dev/block/") + majorMinor;
  // A partition's removable flag sits on its disk, one folder up.
  const QString candidates[] = {device + QStringLiteral("/removable"), device + QStringLiteral("/../removable")};
  // The first readable file decides. For partition "8:2" the first path normally doesn't exist and
  // the second reaches the disk's flag; for a whole disk the first one answers. A mount with no
  // block device behind it has neither and counts as not removable.
  for (const QString& candidate : candidates) {
    QByteArray value;
    if (platform::HostFiles::read(candidate, 64, &value))
      return value.trimmed() == "1";
  }
  return false;
}

QString diskByFolder() {
  QMutexLocker lock(&g_lock);
  return g_diskByFolder.isEmpty() ? QStringLiteral("/dev/disk") : g_diskByFolder;
}

// The by-label / by-uuid link name whose target is the device; udev escapes as \xHH.
QString linkNameFor(const QString& kind, const QString& device) {
  // Sources such as "tmpfs" or "server:/share" are not device paths and have no link to find.
  if (!device.startsWith(u'/'))
    return {};
  const QString wanted = canonicalOf(device);
  const QString folder = diskByFolder() + u'/' + kind;
  QStringList names = platform::HostFiles::list(folder);
  // Sorting makes the choice repeatable when several links lead to the same device.
  names.sort();
  for (const QString& linkName : names) {
    // The empty test matters: a device that doesn't resolve would otherwise equal any link that
    // doesn't resolve either.
    if (wanted.isEmpty() || canonicalOf(folder + u'/' + linkName) != wanted)
      continue;
    QByteArray name = QFile::encodeName(linkName);
    QByteArray out;
    for (int i = 0; i < name.size(); ++i) {
      // "My\x20Disk" becomes "My Disk". The step of 3 plus the loop's own increment passes all
      // four characters of the escape.
      if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
        bool ok = false;
        const int value = name.mid(i + 2, 2).toInt(&ok, 16);
        if (ok) {
          out.append(char(value));
          i += 3;
          continue;
        }
      }
      out.append(name.at(i));
    }
    return QString::fromUtf8(out);
  }
  return {};
}

// Expects fsType in lower case. "ABCD-EF01" gives 0xABCDEF01; "0123456789ABCDEF" gives 0x89ABCDEF
// on ntfs but 0x01234567 on other types. Text that is too short or not hexadecimal gives 0.
win::DWORD serialFromUuid(const QString& uuid, const QString& fsType) {
  QString hex = uuid;
  hex.remove(u'-');
  bool ok = false;
  if (hex.size() == 8)  // FAT: "ABCD-EF01"
    return win::DWORD(hex.toUInt(&ok, 16));
  if (hex.size() == 16 && fsType.startsWith(u"ntfs"))  // NTFS keeps the low half
    return win::DWORD(hex.right(8).toUInt(&ok, 16));
  if (hex.size() >= 8)
    return win::DWORD(hex.left(8).toUInt(&ok, 16));
  return 0;
}

QString windowsFileSystemName(const QString& fsType) {
  const QString t = fsType.toLower();
  if (t == u"vfat" || t == u"msdos" || t == u"fat")
    return QStringLiteral("FAT32");
  if (t == u"exfat")
    return QStringLiteral("exFAT");
  if (t == u"iso9660")
    return QStringLiteral("CDFS");
  if (t == u"udf")
    return QStringLiteral("UDF");
  // ntfs, ntfs3, fuseblk and the Unix file systems all read as NTFS, as Wine shows them.
  return QStringLiteral("NTFS");
}

// A drive's own small file (its label, its serial number): read through the machine's way.
QString readSmallFile(const QString& path) {
  const MF::Fd fd(MF::openForRead(path));
  struct stat st {};
  // Only a regular file counts, so a folder of that name reads as empty text, just like a missing
  // file. One read takes at most 1024 bytes.
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  char buffer[1024];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  return n > 0 ? QString::fromUtf8(buffer, n).trimmed() : QString();
}

} // namespace

namespace platform::Volumes {

void setMountInfoPath(const QString& path) {
  QMutexLocker lock(&g_lock);
  g_mountInfoPath = path;
}

QString mountInfoPath() {
  QMutexLocker lock(&g_lock);
  return g_mountInfoPath.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : g_mountInfoPath;
}

void setDiskByFolder(const QString& folder) {
  QMutexLocker lock(&g_lock);
  g_diskByFolder = folder;
}

QString mountDeviceOf(const QString& hostPath) {
  Mount m;
  return mountOf(hostPath, &m) ? m.majorMinor : QString();
}

QString mountPointOf(const QString& hostPath) {
  Mount mount;
  return mountOf(hostPath, &mount) ? mount.mountPoint : QString();
}

win::DWORD driveType(const QString& root) {
  const QChar letter = letterOf(root);
  const QString folder = driveFolder(letter);
  if (folder.isEmpty())
    return win::DRIVE_NO_ROOT_DIR;
  // The setting is looked at before the folder, so a drive set to "cdrom" keeps its type even
  // while its target is gone. An unknown setting falls through to the host's facts.
  const QString setting = wineDriveSetting(letter);
  if (setting == u"floppy")
    return win::DRIVE_REMOVABLE;
  if (setting == u"cdrom")
    return win::DRIVE_CDROM;
  if (setting == u"hd")
    return win::DRIVE_FIXED;
  if (setting == u"network")
    return win::DRIVE_REMOTE;
  if (setting == u"ramdisk")
    return win::DRIVE_RAMDISK;
  if (!isFolderAt(folder))
    return win::DRIVE_NO_ROOT_DIR;
  Mount mount;
  if (!mountOf(folder, &mount))
    return win::DRIVE_FIXED;
  const QString fs = mount.fsType.toLower();
  // File-system types are tested before the removable flag: memory and network mounts have no disk
  // to ask, and a disc in a removable drive must still answer as a CD-ROM.
  if (fs == u"tmpfs" || fs == u"ramfs")
    return win::DRIVE_RAMDISK;
  if (fs.startsWith(u"nfs") || fs == u"cifs" || fs == u"smb3" || fs == u"smbfs" ||
      fs.contains(u"sshfs") || fs == u"davfs" || fs == u"9p" || fs == u"afs")
    return win::DRIVE_REMOTE;
  if (fs == u"iso9660" || fs == u"udf")
    return win::DRIVE_CDROM;
  if (removableDevice(mount.majorMinor))
    return win::DRIVE_REMOVABLE;
  return win::DRIVE_FIXED;
}

bool volumeInformation(const QString& root, VolumeInfo* info) {
  *info = {};
  const QChar letter = letterOf(root);
  const QString folder = driveFolder(letter);
  if (folder.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!isFolderAt(folder)) {
    win::SetLastError(FileOps::ERROR_NOT_READY);
    return false;
  }
  Mount mount;
  const bool mounted = mountOf(folder, &mount);

  // The drive's own file wins over the disk's label. A folder without a known mount still
  // succeeds, only with fewer sources to draw on.
  info->volumeName = readSmallFile(folder + QStringLiteral("/.windows-label"));
  if (info->volumeName.isEmpty() && mounted)
    info->volumeName = linkNameFor(QStringLiteral("by-label"), mount.source);

  // Set by the parse itself, so a serial file that isn't hexadecimal falls back to the UUID, while
  // a written "0" is accepted as a serial number.
  bool haveSerial = false;
  const QString serialText = readSmallFile(folder + QStringLiteral("/.windows-serial"));
  if (!serialText.isEmpty())
    info->serialNumber = win::DWORD(serialText.toUInt(&haveSerial, 16));
  if (!haveSerial && mounted) {
    const QString uuid = linkNameFor(QStringLiteral("by-uuid"), mount.source);
    if (!uuid.isEmpty()) {
      info->serialNumber = serialFromUuid(uuid, mount.fsType.toLower());
      haveSerial = true;
    }
  }
  if (!haveSerial) {
    // No identity the host keeps: the device number, stable while the mount stays.
    struct stat st {};
    // Device 8:2 gives 0x00080000 ^ 2 ^ 0x5A5A0000 = 0x5A520002.
    if (statusOf(folder, &st))
      info->serialNumber = win::DWORD((major(st.st_dev) << 16) ^ minor(st.st_dev) ^ 0x5A5A0000u);
  }
  info->fileSystemName = windowsFileSystemName(mounted ? mount.fsType : QString());
  info->maxComponentLength = 255;
  // Case-preserving, Unicode names, as a Wine drive reports itself.
  info->fileSystemFlags = 0x00000002 | 0x00000004 | 0x00000001;
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

QString fileSystemShown(const QString& root) {
  const QString folder = driveFolder(letterOf(root));
  Mount mount;
  if (folder.isEmpty() || !isFolderAt(folder) || !mountOf(folder, &mount) || mount.fsType.isEmpty())
    return {};
  const QString type = mount.fsType.toLower();
  if (type == u"ntfs" || type == u"ntfs3" || type == u"fuseblk" || type.startsWith(u"ntfs-"))
    return QStringLiteral("NTFS");
  const QString windows = windowsFileSystemName(type);
  // Real NTFS types have already returned, so "NTFS" here is only the fallback name and the host's
  // own is shown instead: "ext4" gives "EXT4", while "vfat" gives "FAT32".
  return windows == u"NTFS" ? type.toUpper() : windows;
}

bool diskFreeSpace(const QString& root, win::QWORD* freeForCaller, win::QWORD* total,
                   win::QWORD* totalFree) {
  const QString folder = driveFolder(letterOf(root));
  if (folder.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct statvfs vfs {};
  const MF::Fd at = pathHandle(folder);
  if (!at.valid() || ::fstatvfs(at.get(), &vfs) != 0) {
    win::SetLastError(FileOps::ERROR_NOT_READY);
    return false;
  }
  // Block counts are in f_frsize units, with f_bsize as the fallback when that is 0. With a unit
  // of 4096, 1000 available blocks give 4,096,000 bytes. f_bavail leaves out blocks reserved for
  // privileged users, which f_bfree includes, so the two free figures can differ. Each output
  // pointer may be null.
  const win::QWORD unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (freeForCaller)
    *freeForCaller = win::QWORD(vfs.f_bavail) * unit;
  if (total)
    *total = win::QWORD(vfs.f_blocks) * unit;
  if (totalFree)
    *totalFree = win::QWORD(vfs.f_bfree) * unit;
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

QString logicalDrives() {
  QString letters;
  // A letter is listed for its link alone; whether the target can be reached isn't tested, so
  // driveType may still answer DRIVE_NO_ROOT_DIR for it.
  for (char16_t c = u'A'; c <= u'Z'; ++c)
    if (!driveFolder(QChar(c)).isEmpty())
      letters += QChar(c);
  return letters;
}

} // namespace platform::Volumes
