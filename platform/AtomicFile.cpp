#include "platform/AtomicFile.h"

#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::AtomicFile {

namespace {

namespace MF = MachineFiles;

QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A folder of the current machine never through a link that leaves it; elsewhere as named.
int openFolder(const QString& hostFolder, int flags) { return MF::openHost(hostFolder, flags | O_DIRECTORY); }

} // namespace

void syncFolderOf(const QString& hostFile) {
  MF::Fd fd(openFolder(folderOf(hostFile), O_RDONLY));
  if (fd.valid())
    ::fsync(fd.get());
}

bool replace(const QString& hostPath, const QByteArray& data, bool durable) {
  if (!hostPath.startsWith(u'/'))
    return false;
  // A file of the current machine: from the prefix's folder, never through a link that leaves it.
  if (const Machine* machine = Machine::current()) {
    const MachineFiles::Place place = MachineFiles::placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) {
      if (MachineFiles::replaceContent(place.root, place.relative, data, durable))
        return true;
      if (errno == EXDEV)
        qWarning().noquote() << "refused" << hostPath + QStringLiteral(":") << MachineFiles::errorText(errno);
      return false;
    }
  }
  // Elsewhere (a drive mapped out of the prefix, Z:) only beneath a folder the user picked for a
  // change this session, from that pick's handle: a link there is written through only while it
  // stays below the pick.
  if (Machine::current()) {
    MachineBounds::Beneath beneath;
    if (!MachineBounds::beneathPick(WinPath::toWindows(hostPath), hostPath, MachineBounds::Purpose::Change, &beneath)) {
      MachineBounds::tellNotPicked(hostPath);
      return false;
    }
    if (MachineFiles::replaceContent(beneath.root, beneath.relative, data, durable))
      return true;
    if (errno == EXDEV)
      qWarning().noquote() << "refused" << hostPath + QStringLiteral(":") << MachineFiles::errorText(errno);
    return false;
  }
  QString target = hostPath;
  for (int links = 0;; ++links) {
    const QString folder = folderOf(target);
    const QByteArray name = QFile::encodeName(target.mid(target.lastIndexOf(u'/') + 1));
    MF::Fd dir(MF::openAt(AT_FDCWD, QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
    if (!dir.valid() || name.isEmpty())
      return false;
    QByteArray linked;
    if (links < 40 && MF::linkTargetAt(dir.get(), name.constData(), &linked)) {
      const QString next = QFile::decodeName(linked);
      target = next.startsWith(u'/') ? next : (folder == u"/" ? QString() : folder) + u'/' + next;
      continue;
    }
    return MF::replaceContent(dir.get(), name, data, durable);
  }
}

namespace {

// Folders this thread holds: flock() locks of two descriptors conflict even within one
// process, so a nested lock would wait for itself.
thread_local QSet<QString> t_held;

} // namespace

FolderLock::FolderLock(const QString& hostFolder) : m_key(QDir::cleanPath(hostFolder)) {
  if (hostFolder.isEmpty())
    return;
  if (t_held.contains(m_key)) {
    m_nested = true;
    return;
  }
  const int fd = openFolder(m_key, O_RDONLY);
  if (fd < 0)
    return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  t_held.insert(m_key);
}

FolderLock::~FolderLock() {
  if (m_fd < 0)
    return;
  t_held.remove(m_key);
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
}

} // namespace platform::AtomicFile
