/*
 * Splits, writes and deletes named streams, which are held either as an extended attribute of the
 * file or as a sibling file with a colon in its name. writeStream maps the Windows path to a host
 * path, opens or makes the main file, and lets keepsStreamsAsAttributes choose the form;
 * deleteStream tries both. Which open and remove calls are used depends on whether a machine is
 * current. Writing and deleting report failure as false with the last error set.
 */
#include "platform/AltStreams.h"
#include "platform/MachineBounds.h"

#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/VolumeDevice.h"
#include "platform/WinPath.h"
#include "platform/WinFile.h"
#include "platform/WinTypes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::AltStreams {

// In "C:\a.txt:Zone.Identifier" the last backslash is at 2 and the next colon at 8, which gives
// "C:\a.txt" and "Zone.Identifier". The outputs are left untouched when the result is false.
bool split(const QString& windowsPath, QString* file, QString* stream) {
  const qsizetype slash = windowsPath.lastIndexOf(u'\\');
  qsizetype colon = windowsPath.indexOf(u':', slash + 1);
  // Without a backslash a colon at 1 belongs to the drive, so the search resumes at 2: "C:a.txt:s"
  // splits at 7.
  if (slash < 0 && colon == 1)
    colon = windowsPath.indexOf(u':', 2);
  if (colon < 0 || colon <= slash + 1 || colon + 1 >= windowsPath.size())
    return false;
  QString name = windowsPath.mid(colon + 1);
  // A ":$DATA" suffix is the stream's type, not part of its name. "a.txt::$DATA" names the main
  // content, so nothing is left and the result is false.
  if (name.endsWith(QStringLiteral(":$DATA"), Qt::CaseInsensitive))
    name.chop(6);
  if (name.isEmpty() || name.contains(u':') || name.contains(u'\\') || name.contains(u'/'))
    return false;
  *file = windowsPath.left(colon);
  *stream = name;
  return true;
}

// ntfs-3g mounts show up as "fuseblk". When the mount cannot be determined the answer is false,
// and streams go to sibling files.
bool keepsStreamsAsAttributes(const QString& hostFile) {
  VolumeDevice::MountFacts facts;
  if (!VolumeDevice::mountOf(hostFile, &facts))
    return false;
  const QString type = facts.type.toLower();
  return type == u"fuseblk" || type.contains(QStringLiteral("ntfs"));
}

QString siblingHostPath(const QString& hostFile, const QString& stream) { return hostFile + u':' + stream; }

namespace {

namespace MF = MachineFiles;

// A file to change: inside the machine, or beneath a person's pick for a change.
int openFileToChange(const QString& hostPath, int flags, mode_t mode = 0) {
  if (!Machine::current())
    return HostFiles::open(hostPath, flags, mode);
  return HostChange::open(hostPath, flags, mode);
}

// write may take only part of the data, so it is repeated from where it stopped, and again after a
// signal. Empty data succeeds at once, which leaves an empty stream.
bool writeWhole(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    left -= n;
  }
  return true;
}

// The sibling file of a stream, only while it is a regular file (never the file itself, never
// what a link in its place names).
bool removeSibling(const QString& sibling) {
  struct stat st {};
  if (!Machine::current())
    return HostFiles::status(sibling, &st, false) && S_ISREG(st.st_mode) && HostFiles::remove(sibling);
  MachineBounds::Beneath place;
  return MachineBounds::placeForChange(sibling, &place) && MF::statEntry(place.root, place.relative, &st) &&
         S_ISREG(st.st_mode) && MF::removeEntry(place.root, place.relative);
}

} // namespace

bool writeStream(const QString& windowsFile, const QString& stream, const QByteArray& data) {
  const QString host = WinPath::toHost(windowsFile);
  // A slash would put the sibling in another folder, and a null would cut the name short once it
  // is a C string.
  if (host.isEmpty() || stream.isEmpty() || stream.contains(u'/') || stream.contains(QChar(0))) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  // The file itself is made when missing; a link in its name that stays inside is followed.
  const MF::Fd file(openFileToChange(host, O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666));
  struct stat st {};
  // O_NONBLOCK keeps the open from waiting on a pipe; this test then refuses whatever is not a
  // regular file.
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  if (keepsStreamsAsAttributes(host)) {
    // Linux lets ordinary programs set attributes in the "user." namespace. The flags value 0
    // below both creates and replaces.
    const QByteArray name = "user." + stream.toUtf8();
    if (::fsetxattr(file.get(), name.constData(), data.constData(), std::size_t(data.size()), 0) == 0)
      return true;
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  // O_TRUNC keeps the tail of a longer old stream from surviving, and O_NOFOLLOW makes the open
  // fail when a link stands in the sibling's place.
  const MF::Fd sibling(openFileToChange(siblingHostPath(host, stream), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!sibling.valid() || !writeWhole(sibling.get(), data)) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

bool deleteStream(const QString& windowsFile, const QString& stream) {
  const QString host = WinPath::toHost(windowsFile);
  if (host.isEmpty() || stream.isEmpty() || stream.contains(u'/')) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  bool removed = removeSibling(siblingHostPath(host, stream));
  const QByteArray name = "user." + stream.toUtf8();
  // This attribute holds the file's DOS attributes and is not a stream, so it is left in place.
  if (name != "user.DOSATTRIB") {
    // Opened without O_CREAT, so deleting a stream does not create a missing file.
    const MF::Fd file(openFileToChange(host, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (file.valid() && ::fremovexattr(file.get(), name.constData()) == 0)
      removed = true;
  }
  if (!removed)
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
  return removed;
}

} // namespace platform::AltStreams
