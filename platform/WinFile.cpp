#include "platform/WinFile.h"

#include "platform/WinPath.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr char kDosAttribName[] = "user.DOSATTRIB";
// What the extended attribute carries; read-only lives in the mode bits.
constexpr win::DWORD kStoredMask =
    win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE;

thread_local win::DWORD t_lastError = 0;

win::DWORD errorFromErrno(int error) {
  switch (error) {
  case ENOENT:
    return win::ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return win::ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
    return win::ERROR_ACCESS_DENIED;
  case EROFS:
    return win::ERROR_WRITE_PROTECT;
  case ENOTSUP:
    return win::ERROR_NOT_SUPPORTED;
  default:
    return win::ERROR_ACCESS_DENIED;
  }
}

// Host path of an existing entry, or empty with the last error set.
QByteArray existingHostPath(const QString& windowsPath, struct stat* st) {
  const QString host = platform::WinPath::toHost(windowsPath);
  if (host.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return {};
  }
  const QByteArray encoded = QFile::encodeName(host);
  if (::stat(encoded.constData(), st) != 0) {
    win::DWORD error = errorFromErrno(errno);
    // Windows tells a missing folder on the way from a missing file.
    struct stat parent {};
    const int slash = encoded.lastIndexOf('/');
    if (error == win::ERROR_FILE_NOT_FOUND && slash > 0 &&
        ::stat(encoded.left(slash).constData(), &parent) != 0)
      error = win::ERROR_PATH_NOT_FOUND;
    win::SetLastError(error);
    return {};
  }
  return encoded;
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

win::DWORD hostAttributes(const QByteArray& hostPath, unsigned int mode) {
  win::DWORD attributes = 0;
  if (S_ISDIR(mode))
    attributes |= win::FILE_ATTRIBUTE_DIRECTORY;
  if (!(mode & S_IWUSR))
    attributes |= win::FILE_ATTRIBUTE_READONLY;
  char buffer[64];
  const ssize_t length = ::getxattr(hostPath.constData(), kDosAttribName, buffer, sizeof buffer);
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
  const QByteArray host = existingHostPath(windowsPath, &st);
  if (host.isEmpty())
    return INVALID_FILE_ATTRIBUTES;

  const DWORD attributes = platform::DosAttrib::hostAttributes(host, st.st_mode);
  SetLastError(ERROR_SUCCESS);
  return attributes;
}

bool SetFileAttributesW(const QString& windowsPath, DWORD attributes) {
  struct stat st {};
  const QByteArray host = existingHostPath(windowsPath, &st);
  if (host.isEmpty())
    return false;
  // A link has no mode or attributes of its own on the host: nothing is changed through it,
  // whatever it leads to (a file outside the machine, or one of root's).
  struct stat own {};
  if (::lstat(host.constData(), &own) == 0 && S_ISLNK(own.st_mode)) {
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
    if (mode != (st.st_mode & 07777) && ::chmod(host.constData(), mode) != 0) {
      SetLastError(errorFromErrno(errno));
      return false;
    }
  }

  const DWORD stored = attributes & kStoredMask;
  if (stored) {
    const QByteArray value = platform::DosAttrib::format(stored);
    if (::setxattr(host.constData(), kDosAttribName, value.constData(), size_t(value.size()), 0) != 0) {
      SetLastError(errorFromErrno(errno));
      return false;
    }
  } else if (::removexattr(host.constData(), kDosAttribName) != 0 && errno != ENODATA &&
             errno != ENOTSUP) {
    SetLastError(errorFromErrno(errno));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FileExists(const QString& windowsPath) {
  struct stat st {};
  return !existingHostPath(windowsPath, &st).isEmpty() && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& windowsPath) {
  struct stat st {};
  return !existingHostPath(windowsPath, &st).isEmpty() && S_ISDIR(st.st_mode);
}

} // namespace win
