#include "platform/RawDisk.h"
#include "platform/ErrnoCodes.h"
#include "platform/HostFiles.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/host/HostDevices.h"
#include "platform/host/HostRoot.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

bool GetDiskFreeSpaceW(const QString& rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters) {
  QWORD freeForCaller = 0, total = 0, totalFree = 0;
  if (!platform::Volumes::diskFreeSpace(rootPath, &freeForCaller, &total, &totalFree))
    return false;
  DWORD sector = 512;
  const QString host = platform::WinPath::toHost(rootPath.left(2) + QStringLiteral("\\"));
  const QString dev = platform::Volumes::mountDeviceOf(host);
  if (!dev.isEmpty()) {
    // A partition's queue is its disk's.
    qint64 size = platform::HostRoot::readNumber(QStringLiteral("/sys/dev/block/") + dev +
                                                 QStringLiteral("/queue/logical_block_size"));
    if (size <= 0)
      size = platform::HostRoot::readNumber(QStringLiteral("/sys/dev/block/") + dev +
                                            QStringLiteral("/../queue/logical_block_size"));
    if (size >= 512 && size <= 65536)
      sector = DWORD(size);
  }
  constexpr DWORD kSectorsPerCluster = 8;
  const QWORD cluster = QWORD(sector) * kSectorsPerCluster;
  if (sectorsPerCluster)
    *sectorsPerCluster = kSectorsPerCluster;
  if (bytesPerSector)
    *bytesPerSector = sector;
  if (freeClusters)
    *freeClusters = DWORD(qMin<QWORD>(freeForCaller / cluster, 0xFFFFFFFFu));
  if (totalClusters)
    *totalClusters = DWORD(qMin<QWORD>(total / cluster, 0xFFFFFFFFu));
  SetLastError(ERROR_SUCCESS);
  return true;
}

} // namespace win

namespace platform::RawDisk {
namespace {

constexpr std::intptr_t kFirstHandle = 0x7B000000;

struct Image {
  QString path;
  int sectorSize = 512;
};

struct Open {
  int fd = -1;
  bool direct = false;     // O_DIRECT took
  bool noBuffering = false;
  int sectorSize = 512;
  qint64 size = 0;
  qint64 position = 0;
  ~Open() {
    if (fd >= 0)
      ::close(fd);
  }
};

QMutex g_lock;
QHash<int, Image> g_images;
QHash<std::intptr_t, std::shared_ptr<Open>> g_open;
std::intptr_t g_next = kFirstHandle;

bool fail(win::DWORD code) {
  win::SetLastError(code);
  return false;
}

std::shared_ptr<Open> find(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  return g_open.value(handle);
}

win::DWORD errorOf(int posixError) {
  // A misaligned direct read is the caller's parameter; what has no word is the device's fault.
  if (posixError == EINVAL)
    return win::ERROR_INVALID_PARAMETER;
  return platform::codeOfErrno(posixError, win::ERROR_FILE_NOT_FOUND, platform::ERROR_IO_DEVICE);
}

} // namespace

std::intptr_t open(const QString& path, win::DWORD flags) {
  static const QRegularExpression re(QStringLiteral("^\\\\\\\\\\.\\\\PHYSICALDRIVE(\\d+)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(path);
  bool ok = false;
  const int index = m.hasMatch() ? m.captured(1).toInt(&ok) : -1;
  if (!ok || index < 0) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return -1;
  }
  auto o = std::make_shared<Open>();
  o->noBuffering = (flags & win::FILE_FLAG_NO_BUFFERING) != 0;
  QString host;
  {
    QMutexLocker lock(&g_lock);
    if (g_images.contains(index)) {
      host = g_images.value(index).path;
      o->sectorSize = g_images.value(index).sectorSize;
    }
  }
  if (host.isEmpty()) {
    if (!HostRoot::isRealHost()) {
      win::SetLastError(win::ERROR_FILE_NOT_FOUND);
      return -1;
    }
    const auto disks = HostDevices::blockDisks();
    if (index >= disks.size()) {
      win::SetLastError(win::ERROR_FILE_NOT_FOUND);
      return -1;
    }
    host = QStringLiteral("/dev/") + disks.at(index).name;
    o->sectorSize = qMax(512, disks.at(index).logicalBlockSize);
  }
  // A disk of the host or an image file a test or the user named: host files.
  int fd = -1;
  if (o->noBuffering) {
    fd = HostFiles::open(host, O_RDONLY | O_DIRECT);
    o->direct = fd >= 0;
  }
  if (fd < 0 && (!o->noBuffering || errno == EINVAL))
    fd = HostFiles::open(host, O_RDONLY);
  if (fd < 0) {
    win::SetLastError(errorOf(errno));
    return -1;
  }
  o->fd = fd;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  o->size = end > 0 ? qint64(end) : 0;
  ::lseek(fd, 0, SEEK_SET);
  if (flags & win::FILE_FLAG_RANDOM_ACCESS)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  QMutexLocker lock(&g_lock);
  const std::intptr_t handle = g_next;
  g_next += 4;
  g_open.insert(handle, o);
  win::SetLastError(win::ERROR_SUCCESS);
  return handle;
}

bool setFilePointerEx(std::intptr_t handle, qint64 distance, qint64* newPosition, win::DWORD method) {
  const auto o = find(handle);
  if (!o)
    return fail(win::ERROR_INVALID_HANDLE);
  qint64 base = 0;
  switch (method) {
  case win::FILE_BEGIN: base = 0; break;
  case win::FILE_CURRENT: base = o->position; break;
  case win::FILE_END: base = o->size; break;
  default: return fail(win::ERROR_INVALID_PARAMETER);
  }
  const qint64 target = base + distance;
  if (target < 0)
    return fail(win::ERROR_NEGATIVE_SEEK);
  o->position = target;
  if (newPosition)
    *newPosition = target;
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

bool readFile(std::intptr_t handle, void* buffer, win::DWORD bytesToRead, win::DWORD* bytesRead) {
  if (bytesRead)
    *bytesRead = 0;
  const auto o = find(handle);
  if (!o)
    return fail(win::ERROR_INVALID_HANDLE);
  if (o->noBuffering) {
    const auto s = quint64(o->sectorSize);
    if (quint64(o->position) % s || bytesToRead % s || reinterpret_cast<quintptr>(buffer) % s)
      return fail(win::ERROR_INVALID_PARAMETER);
  }
  qint64 want = qMax<qint64>(0, qMin<qint64>(bytesToRead, o->size - o->position));
  // Direct reads ask for whole sectors; the end of the device shortens the answer.
  if (o->direct && want % o->sectorSize)
    want += o->sectorSize - want % o->sectorSize;
  if (o->noBuffering && !o->direct && want > 0)
    ::posix_fadvise(o->fd, o->position, want, POSIX_FADV_DONTNEED);
  qint64 done = 0;
  while (done < want) {
    const ssize_t n = ::pread(o->fd, static_cast<char*>(buffer) + done, size_t(want - done), o->position + done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(errorOf(errno));
    }
    if (n == 0)
      break;
    done += n;
  }
  done = qMin(done, qMax<qint64>(0, o->size - o->position));
  o->position += done;
  if (bytesRead)
    *bytesRead = win::DWORD(done);
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

bool close(std::intptr_t handle) {
  QMutexLocker lock(&g_lock);
  if (!g_open.remove(handle))
    return fail(win::ERROR_INVALID_HANDLE);
  return true;
}

int sectorSize(std::intptr_t handle) {
  const auto o = find(handle);
  return o ? o->sectorSize : 0;
}

void mapImage(int index, const QString& hostFile, int sectorSize) {
  QMutexLocker lock(&g_lock);
  if (hostFile.isEmpty())
    g_images.remove(index);
  else
    g_images.insert(index, Image{hostFile, sectorSize});
}

void clearImages() {
  QMutexLocker lock(&g_lock);
  g_images.clear();
}

} // namespace platform::RawDisk
