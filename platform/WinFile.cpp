#include "platform/WinFile.h"
#include "platform/ErrnoCodes.h"
#include "platform/MachineBounds.h"

#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <climits>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr char kDosAttribName[] = "user.DOSATTRIB";
// What the extended attribute carries; read-only lives in the mode bits.
constexpr win::DWORD kStoredMask =
    win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE;

thread_local win::DWORD t_lastError = 0;

win::DWORD errorFromErrno(int error) { return platform::codeOfErrno(error); }

namespace MF = platform::MachineFiles;

// An existing entry, held by a path descriptor. For a change (Confined) below the prefix it is
// reached from the prefix's folder, its links followed only while they stay inside; a look
// follows the path wherever it leads (what a profile link shows is listed too), as does either
// elsewhere (a drive mapped out of the prefix, Z:). FollowLast false holds a last link itself.
// Invalid with the last error set.
MF::Fd existingEntry(const QString& windowsPath, struct stat* st, bool followLast, bool confined) {
  const QString host = platform::WinPath::toHost(windowsPath);
  if (host.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return {};
  }
  const QByteArray encoded = QFile::encodeName(host);
  const int noFollow = followLast ? 0 : O_NOFOLLOW;
  MF::Fd fd;
  QByteArray parentPath;
  int parentRoot = AT_FDCWD;
  std::shared_ptr<const void> pick;  // keeps a pick's handles open to the end
  const platform::Machine* machine = platform::Machine::current();
  const MF::Place place = machine && confined ? MF::placeOfHost(machine->prefix(), host) : MF::Place{};
  if (place.inPrefix()) {
    fd.reset(MF::openBeneath(place.root, place.relative, O_PATH | noFollow));
    parentRoot = place.root;
    parentPath = place.relative;
  } else if (machine && confined) {
    // A change outside the prefix only beneath a folder the user picked for one this session,
    // from that pick's handle.
    namespace MB = platform::MachineBounds;
    MB::Beneath beneath;
    if (!MB::beneathPick(windowsPath, host, MB::Purpose::Change, &beneath)) {
      platform::NotPicked::refuse(host);
      return {};
    }
    fd.reset(MF::openBeneath(beneath.root, beneath.relative, O_PATH | noFollow));
    parentRoot = beneath.root;
    parentPath = beneath.relative;
    pick = beneath.pick;
  } else {
    fd.reset(MF::openAt(AT_FDCWD, encoded.constData(), O_PATH | noFollow));
    parentPath = encoded;
  }
  if (fd.valid() && ::fstat(fd.get(), st) == 0)
    return fd;
  const int err = errno;
  fd.reset();
  if (err == EXDEV) {
    qWarning().noquote() << "refused" << host + QStringLiteral(":") << MF::errorText(err);
    win::SetLastError(platform::ERROR_NOT_PICKED);
    return {};
  }
  win::DWORD error = errorFromErrno(err);
  // Windows tells a missing folder on the way from a missing file.
  const int slash = parentPath.lastIndexOf('/');
  if (error == win::ERROR_FILE_NOT_FOUND && slash > 0) {
    MF::Fd parent(parentRoot == AT_FDCWD ? MF::openAt(AT_FDCWD, parentPath.left(slash).constData(), O_PATH)
                                         : MF::openBeneath(parentRoot, parentPath.left(slash), O_PATH));
    if (!parent.valid())
      error = win::ERROR_PATH_NOT_FOUND;
  }
  win::SetLastError(error);
  return {};
}

} // namespace

namespace platform::DosAttrib {

win::DWORD parse(const QByteArray& value) {
  // Wine reads only the text form; the binary blobs of newer file servers count as nothing.
  QByteArray text = value;
  while (text.endsWith('\0'))
    text.chop(1);
  if (text.size() <= 2 || !text.startsWith("0x"))
    return 0;
  bool ok = false;
  const win::DWORD bits = text.mid(2).toUInt(&ok, 16);
  return ok ? bits & kStoredMask : 0;
}

QByteArray format(win::DWORD attributes) {
  return "0x" + QByteArray::number(attributes & kStoredMask, 16);
}

win::DWORD attributesOf(int fd, unsigned int mode) {
  win::DWORD attributes = 0;
  if (S_ISDIR(mode))
    attributes |= win::FILE_ATTRIBUTE_DIRECTORY;
  if (!(mode & S_IWUSR))
    attributes |= win::FILE_ATTRIBUTE_READONLY;
  char buffer[64];
  const ssize_t length = platform::MachineFiles::attributeOf(fd, kDosAttribName, buffer, sizeof buffer);
  if (length > 0)
    attributes |= parse(QByteArray(buffer, int(length)));
  return attributes ? attributes : win::FILE_ATTRIBUTE_NORMAL;
}

win::DWORD attributesAt(int dir, const char* name, unsigned int mode) {
  win::DWORD attributes = 0;
  if (S_ISDIR(mode))
    attributes |= win::FILE_ATTRIBUTE_DIRECTORY;
  if (!(mode & S_IWUSR))
    attributes |= win::FILE_ATTRIBUTE_READONLY;
  // The name is looked up in that very folder.
  char buffer[64];
  const ssize_t length = platform::MachineFiles::attributeAt(dir, name, kDosAttribName, buffer, sizeof buffer);
  if (length > 0)
    attributes |= parse(QByteArray(buffer, int(length)));
  return attributes ? attributes : win::FILE_ATTRIBUTE_NORMAL;
}

} // namespace platform::DosAttrib

namespace win {

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD GetFileAttributesW(const QString& windowsPath) {
  struct stat st {};
  const MF::Fd entry = existingEntry(windowsPath, &st, true, false);
  if (!entry.valid())
    return INVALID_FILE_ATTRIBUTES;

  const DWORD attributes = platform::DosAttrib::attributesOf(entry.get(), st.st_mode);
  SetLastError(ERROR_SUCCESS);
  return attributes;
}

bool SetFileAttributesW(const QString& windowsPath, DWORD attributes) {
  struct stat st {};
  // The entry itself: a link has no mode or attributes of its own on the host, so nothing is
  // changed through it, whatever it leads to (a file outside the machine, or one of root's).
  const MF::Fd entry = existingEntry(windowsPath, &st, false, true);
  if (!entry.valid())
    return false;
  if (S_ISLNK(st.st_mode)) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }

  // Read-only on a folder means nothing to the host; only files lose their write bits.
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
      mode &= ~mode_t(0222);
    else
      mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && !MF::setModeOf(entry.get(), mode)) {
      SetLastError(errorFromErrno(errno));
      return false;
    }
  }

  const DWORD stored = attributes & kStoredMask;
  if (stored) {
    const QByteArray value = platform::DosAttrib::format(stored);
    if (!MF::setAttributeOf(entry.get(), kDosAttribName, value)) {
      SetLastError(errorFromErrno(errno));
      return false;
    }
  } else if (!MF::removeAttributeOf(entry.get(), kDosAttribName) && errno != ENODATA &&
             errno != ENOTSUP) {
    SetLastError(errorFromErrno(errno));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FileExists(const QString& windowsPath) {
  struct stat st {};
  return existingEntry(windowsPath, &st, true, false).valid() && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& windowsPath) {
  struct stat st {};
  return existingEntry(windowsPath, &st, true, false).valid() && S_ISDIR(st.st_mode);
}

} // namespace win
