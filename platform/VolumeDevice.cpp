/*
 * Serves drive letters as volume devices: a path such as "\\.\C:" is opened to a handle, and a
 * control call on that handle returns the bitmap of used clusters. A handle stands for a letter
 * only, so the drive is resolved again and its bitmap fetched at each control call. Letters are
 * resolved through the prefix's dosdevices entries and the host's mount table to a folder, a mount
 * and a raw device or image. The same lookups give the volume GUID and the rows of the
 * Win32_Volume table. A scripted volume set for a letter takes the place of the real drive's
 * bitmap.
 */
#include "platform/VolumeDevice.h"

#include "platform/ExtVolume.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/host/Wmi.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::VolumeDevice {
namespace {

constexpr std::intptr_t kFirstHandle = 0x7B000000;

// Guards the handle table, the next handle value and the scripted volumes. It is not recursive, so
// it is released before a drive is looked up or a scripted volume runs.
QMutex g_lock;
QHash<std::intptr_t, QChar> g_handles;
std::intptr_t g_next = kFirstHandle;
// Keyed by the upper-case letter, as are the letters kept in g_handles; a lookup with a lower-case
// letter would miss.
QHash<QChar, ScriptedVolume> g_scripted;

// Undoes the octal escapes of the mount table: "\040" becomes the byte 32, a space. Work is done
// on bytes and decoded at the end, because a file name's character may span several of them. A
// backslash without three octal digits after it stays as it is.
QString unescape(const QByteArray& field) {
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

constexpr qint64 kMountTableCap = qint64(64) << 20;

// A drive's entry below the prefix's dosdevices folder ("c:", "c::").
QByteArray dosdevice(QChar letter, const char* suffix) {
  return "dosdevices/" + QString(letter.toLower()).toLatin1() + suffix;
}

// Source of the mount whose mount point is Folder exactly; empty when it is no mount root.
QString mountSourceAt(const QString& folder) {
  QByteArray table;
  if (!platform::HostFiles::read(platform::Volumes::mountInfoPath(), kMountTableCap, &table))
    return {};
  QString source;
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    // The number of fields before the "-" varies, so type and source are found from it. In "29 1
    // 8:2 / /data rw shared:1 - ext4 /dev/sda2 rw" the dash is field 7, the type 8, the source 9;
    // the mount point is field 4.
    const int dash = int(f.indexOf("-"));
    if (f.size() < 5 || dash < 5 || dash + 2 >= f.size())
      continue;
    if (unescape(f.at(4)) == folder)
      source = unescape(f.at(dash + 2));  // the last one listed is on top
  }
  return source;
}

} // namespace

// Picks the longest mount point that covers the resolved path. For "/mnt/data/x" the entry
// "/mnt/data" wins over "/mnt" and "/". The facts are written only when an entry covers the path.
bool mountOf(const QString& hostPath, MountFacts* facts) {
  const QString path = platform::MachineFiles::realHostPath(hostPath);
  QByteArray table;
  if (path.isEmpty() || !platform::HostFiles::read(platform::Volumes::mountInfoPath(), kMountTableCap, &table))
    return false;
  bool found = false;
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    const int dash = int(f.indexOf("-"));
    if (f.size() < 5 || dash < 5 || dash + 2 >= f.size())
      continue;
    const QString point = unescape(f.at(4));
    // The added slash keeps "/mnt/da" from covering "/mnt/data".
    const bool covers = point == u"/" || path == point || path.startsWith(point + u'/');
    // An equally long mount point replaces the earlier one, since the later mount lies on top.
    if (!covers || (found && point.size() < facts->mountPoint.size()))
      continue;
    *facts = {point, QString::fromLatin1(f.at(dash + 1)), unescape(f.at(dash + 2))};
    found = true;
  }
  return found;
}

// The UUID stored in the volume itself comes first. When the volume cannot be opened, the host's
// by-uuid links are searched for one that leads to the mounted device.
QString volumeGuid(QChar letter) {
  const QString raw = rawVolumeOf(letter);
  if (!raw.isEmpty()) {
    platform::ExtVolume volume;
    if (volume.open(raw))
      return platform::ExtVolume::guidText(volume.info().uuid);
  }
  MountFacts facts;
  const QString folder = driveFolder(letter);
  if (folder.isEmpty() || !mountOf(folder, &facts) || !facts.source.startsWith(u'/'))
    return {};
  const QString source = platform::MachineFiles::realHostPath(facts.source);
  const QString byUuid = QStringLiteral("/dev/disk/by-uuid");
  QStringList names = platform::HostFiles::list(byUuid);
  // Sorted so that the choice among several links to one device does not depend on the order of
  // the listing.
  names.sort();
  for (QString name : names) {
    if (source.isEmpty() || platform::MachineFiles::realHostPath(byUuid + u'/' + name) != source)
      continue;
    // A full UUID has 32 hex digits without its dashes, 16 bytes. Shorter serials such as
    // "1A2B-3C4D", with 8 digits, give no GUID.
    const QByteArray hex = name.remove(u'-').toLatin1();
    if (hex.size() == 32)
      return platform::ExtVolume::guidText(QByteArray::fromHex(hex));
  }
  return {};
}

bool isVolumePath(const QString& path) {
  static const QRegularExpression re(QStringLiteral("^\\\\\\\\\\.\\\\[A-Za-z]:$"));
  return re.match(path).hasMatch();
}

QString driveFolder(QChar letter) {
  const platform::Machine* machine = platform::Machine::current();
  if (!machine || !letter.isLetter())
    return {};
  // The letter's own entry must exist below the prefix before its path is resolved; without one
  // the drive counts as absent.
  struct stat link {};
  const int root = platform::MachineFiles::prefixRoot(machine->prefix());
  if (root < 0 || !platform::MachineFiles::statEntry(root, dosdevice(letter, ":"), &link))
    return {};
  return platform::MachineFiles::realHostPath(platform::WinPath::toHost(QString(letter.toUpper()) + u":\\"));
}

bool isHostRoot(QChar letter) {
  return driveFolder(letter) == u"/";
}

// Where the drive's file system can be read directly, as a device or an image file. A drive on the
// host's root has none by rule. Otherwise the "::" entry decides, and then the mount whose mount
// point is exactly the drive's folder, so a drive that is a plain folder inside a larger mount
// gives an empty result.
QString rawVolumeOf(QChar letter) {
  const platform::Machine* machine = platform::Machine::current();
  if (!machine || !letter.isLetter() || isHostRoot(letter))
    return {};
  // Wine's raw device entry names a host device: where it leads is read from the prefix's folder.
  const int root = platform::MachineFiles::prefixRoot(machine->prefix());
  struct stat raw {};
  if (root >= 0 && platform::MachineFiles::statEntry(root, dosdevice(letter, "::"), &raw)) {
    QByteArray target;
    // An entry that exists but cannot be read ends the search; the mount table is not tried in its
    // place.
    if (!platform::MachineFiles::readLink(root, dosdevice(letter, "::"), &target) || target.isEmpty())
      return {};
    const QString written = QFile::decodeName(target);
    return platform::MachineFiles::realHostPath(
        written.startsWith(u'/') ? written : machine->prefix() + QStringLiteral("/dosdevices/") + written);
  }
  const QString folder = driveFolder(letter);
  if (folder.isEmpty())
    return {};
  const QString source = mountSourceAt(folder);
  if (!source.startsWith(u'/'))
    return {};
  // A loop device's backing file is readable where the device may not be.
  const QString name = source.mid(source.lastIndexOf(u'/') + 1);
  if (name.startsWith(u"loop") && !platform::HostFiles::accessible(source, R_OK)) {
    QByteArray backing;
    if (platform::HostFiles::read(QStringLiteral("/sys/block/%1/loop/backing_file").arg(name), 4096, &backing))
      return QString::fromLocal8Bit(backing).trimmed();
  }
  return source;
}

bool readBitmap(QChar letter, Bitmap* bitmap, win::DWORD* error) {
  letter = letter.toUpper();
  ScriptedVolume scripted;
  {
    QMutexLocker lock(&g_lock);
    // The function is copied under the lock and called after it is released, so a scripted volume
    // may itself call into this namespace without a deadlock.
    scripted = g_scripted.value(letter);
  }
  if (scripted)
    return scripted(bitmap, error);
  const QString folder = driveFolder(letter);
  if (folder.isEmpty()) {
    *error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  // From here on a failure means that the drive exists but its blocks cannot be read, hence access
  // denied rather than not found.
  const QString raw = rawVolumeOf(letter);
  if (raw.isEmpty()) {
    *error = win::ERROR_ACCESS_DENIED;
    return false;
  }
  // Bring the on-disk bitmaps of a mounted file system up to date.
  if (const platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(folder)); fd.valid())
    ::syncfs(fd.get());
  platform::ExtVolume volume;
  if (!volume.open(raw) || !volume.readBitmap(&bitmap->bits)) {
    *error = win::ERROR_ACCESS_DENIED;
    return false;
  }
  // A cluster is one block of the file system, so cluster numbers and block numbers are the same.
  bitmap->clusters = std::int64_t(volume.info().blocksCount);
  bitmap->clusterSize = volume.info().blockSize;
  return true;
}

std::intptr_t open(const QString& path) {
  if (!isVolumePath(path)) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The pattern matched above guarantees that the letter is at index 4.
  const QChar letter = path.at(4).toUpper();
  bool scripted = false;
  {
    QMutexLocker lock(&g_lock);
    scripted = g_scripted.contains(letter);
  }
  // A scripted letter needs no real drive. For a real one only its presence is checked here; an
  // unreadable device shows up later, in control.
  if (!scripted && driveFolder(letter).isEmpty()) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return -1;
  }
  QMutexLocker lock(&g_lock);
  const std::intptr_t handle = g_next;
  // Values are not reused, so a closed handle does not come to mean another drive.
  g_next += 4;
  g_handles.insert(handle, letter);
  return handle;
}

bool isVolumeHandle(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  return g_handles.contains(handle);
}

bool close(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  if (!g_handles.remove(handle)) {
    win::SetLastError(win::ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

bool control(std::intptr_t handle, win::DWORD code, const void* in, win::DWORD inSize, void* out,
             win::DWORD outSize, win::DWORD* bytesReturned) {
  if (bytesReturned)
    *bytesReturned = 0;
  QChar letter;
  {
    QMutexLocker lock(&g_lock);
    if (!g_handles.contains(handle)) {
      win::SetLastError(win::ERROR_INVALID_HANDLE);
      return false;
    }
    letter = g_handles.value(handle);
  }
  if (code != FSCTL_GET_VOLUME_BITMAP) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!in || inSize < 8) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!out || outSize < 16) {
    win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::int64_t start = 0;
  std::memcpy(&start, in, 8);
  Bitmap bitmap;
  win::DWORD error = 0;
  if (!readBitmap(letter, &bitmap, &error)) {
    win::SetLastError(error);
    return false;
  }
  // This also refuses every start on a volume of no clusters, so at least one cluster is left to
  // report below.
  if (start < 0 || start >= bitmap.clusters) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  // Rounded down so that the first bit returned begins a byte. With 100 clusters, a start of 13
  // becomes 8, 92 clusters remain and need 12 bytes. A 24-byte buffer has room for 8 of them after
  // the 16-byte header, so the call reports 24 bytes and ERROR_MORE_DATA.
  start &= ~std::int64_t(7);
  const std::int64_t size = bitmap.clusters - start;
  auto* o = static_cast<unsigned char*>(out);
  std::memcpy(o, &start, 8);
  std::memcpy(o + 8, &size, 8);
  const std::int64_t need = (size + 7) / 8;
  const std::int64_t room = std::int64_t(outSize) - 16;
  const std::int64_t copy = std::min(need, room);
  // The bitmap may hold fewer bytes than the cluster count asks for; the rest of the output stays
  // zero.
  const std::int64_t available = std::int64_t(bitmap.bits.size()) - start / 8;
  std::memset(o + 16, 0, size_t(copy));
  if (available > 0)
    std::memcpy(o + 16, bitmap.bits.constData() + start / 8, size_t(std::min(copy, available)));
  // Set before the check for more data, because a partial answer is usable: a 16-byte buffer gets
  // just the start and the number of clusters left.
  if (bytesReturned)
    *bytesReturned = win::DWORD(16 + copy);
  if (copy < need) {
    win::SetLastError(win::ERROR_MORE_DATA);
    return false;
  }
  return true;
}

void registerWin32Volume() {
  static std::once_flag once;
  // Repeated calls register the class once. The inner function builds the rows from the drives
  // present when it is run.
  std::call_once(once, [] {
    platform::Wmi::registerClass(platform::Wmi::CIMV2, QStringLiteral("Win32_Volume"), [] {
      platform::Wmi::TableBuilder b({QStringLiteral("DriveLetter"), QStringLiteral("DeviceID"),
                                     QStringLiteral("FileSystem"), QStringLiteral("Capacity"),
                                     QStringLiteral("FreeSpace"), QStringLiteral("Label"),
                                     QStringLiteral("DirtyBitSet")});
      for (const QChar letter : platform::Volumes::logicalDrives()) {
        const QString folder = driveFolder(letter);
        MountFacts facts;
        if (folder.isEmpty() || !mountOf(folder, &facts))
          continue;
        const QString root = QString(letter) + QStringLiteral(":\\");
        win::QWORD freeCaller = 0, total = 0, totalFree = 0;
        platform::Volumes::diskFreeSpace(root, &freeCaller, &total, &totalFree);
        platform::Volumes::VolumeInfo vi;
        platform::Volumes::volumeInformation(root, &vi);
        const QString guid = volumeGuid(letter);
        bool dirty = false;
        // The kernel keeps an error count per mounted device, for "/dev/sda2" under "sda2". A
        // count above zero marks the volume dirty; an unreadable one leaves it clean.
        if (facts.type == u"ext4" || facts.type == u"ext3" || facts.type == u"ext2") {
          QByteArray errors;
          if (platform::HostFiles::read(QStringLiteral("/sys/fs/ext4/%1/errors_count")
                                            .arg(facts.source.mid(facts.source.lastIndexOf(u'/') + 1)),
                                        64, &errors))
            dirty = errors.trimmed().toLongLong() > 0;
        }
        // The values must stay in the order of the column names given to the builder.
        b.add({QString(letter) + u':',
               guid.isEmpty() ? platform::Wmi::Null : QStringLiteral("\\\\?\\Volume") + guid + u'\\',
               vi.fileSystemName, QString::number(total), QString::number(totalFree), vi.volumeName,
               platform::Wmi::boolText(dirty)});
      }
      return b.table();
    });
  });
}

// Replaces an earlier one for the letter. Handles already open see the change at their next
// control call, since they hold just the letter.
void setScriptedVolume(QChar letter, ScriptedVolume volume) {
  QMutexLocker lock(&g_lock);
  g_scripted.insert(letter.toUpper(), std::move(volume));
}

void clearScriptedVolumes() {
  QMutexLocker lock(&g_lock);
  g_scripted.clear();
}

} // namespace platform::VolumeDevice
