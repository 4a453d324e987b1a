// A hive file replaced whole: written beside the old one, synced, renamed over it.
#include "platform/HiveFile.h"

#include "platform/FileStamp.h"

#include "platform/HiveTempFiles.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_faultMutex;
std::function<bool(HiveFile::SaveStep)> g_fault;

bool injectedFault(HiveFile::SaveStep step) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_fault && g_fault(step);
}

} // namespace

bool HiveFile::saveStepFails(SaveStep step) { return injectedFault(step); }

void HiveFile::setSaveFaultInjector(std::function<bool(SaveStep)> injector) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(injector);
}

bool HiveFile::writeAtomically(const QString& path, const QByteArray& bytes, QString* error,
                               const BeforeRename& beforeRename) {
  return writeAtomically(path, [&](const Sink& sink) { return sink(bytes.constData(), bytes.size()); }, error,
                         beforeRename);
}

bool HiveFile::writeAtomically(const QString& path, const std::function<bool(const Sink&)>& produce, QString* error,
                               const BeforeRename& beforeRename) {
  // Every step works in the hive's folder, opened once (from the prefix's folder when it lies in
  // the machine, else by its checked road); the name in it is replaced, never followed.
  const QByteArray name = QFile::encodeName(HostFiles::fileNameOf(path));
  MachineFiles::Fd dir(MachineFiles::openHiveFolder(HostFiles::folderOf(path), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  const QByteArray tmp = HiveTempFiles::nameFor(name);
  auto fail = [&](const char* step, int err, int fd) {
    if (fd >= 0) ::close(fd);
    if (dir.valid()) MachineFiles::removeEntry(dir.get(), tmp);
    if (error)
      *error = QStringLiteral("%1: %2 failed: %3")
                   .arg(path, QLatin1String(step), QString::fromLocal8Bit(std::strerror(err)));
    return false;
  };
  if (!dir.valid()) return fail("create", errno, -1);
  if (injectedFault(HiveFile::SaveStep::Create)) return fail("create", EIO, -1);
  int fd = MachineFiles::openBeneath(dir.get(), tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("create", errno, -1);
  // A write that stops halfway through the first piece, as on a full disk.
  bool cut = injectedFault(HiveFile::SaveStep::Write);
  int writeError = 0;
  // The disk is set to work on what was written while the rest is still made, so the sync at
  // the end has less left to wait for.
  constexpr off_t kWriteBehind = off_t(8) << 20;
  off_t written = 0, started = 0;
  const bool produced = produce([&](const char* p, qsizetype left) {
    if (writeError) return false;
    if (cut) left /= 2;
    while (left > 0) {
      ssize_t n = ::write(fd, p, std::size_t(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        writeError = errno;
        return false;
      }
      p += n;
      left -= n;
      written += n;
    }
    if (written - started >= kWriteBehind) {
      ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
    if (cut) writeError = ENOSPC;
    return !writeError;
  });
  if (cut && !writeError) writeError = ENOSPC;
  if (writeError) return fail("write", writeError, fd);
  if (!produced) {
    // The old file already holds it.
    ::close(fd);
    MachineFiles::removeEntry(dir.get(), tmp);
    return true;
  }
  // The old file's owner, group and mode, also where a link stood that stays in the folder (its
  // file's, read and never changed); 0644 for a new one.
  if (!MachineFiles::readyToReplace(fd, dir.get(), name, 0644, true, true)) return fail("create", errno, fd);
  if (injectedFault(HiveFile::SaveStep::Sync) || ::fsync(fd) != 0) return fail("sync", errno ? errno : EIO, fd);
  struct stat made {};
  if (beforeRename && ::fstat(fd, &made) != 0) return fail("stat", errno, fd);
  if (::close(fd) != 0) return fail("close", errno, -1);
  if (beforeRename && !beforeRename(stampOf(made))) return fail("rename", EAGAIN, -1);
  if (injectedFault(HiveFile::SaveStep::Rename) || !MachineFiles::renameEntry(dir.get(), tmp, name, true))
    return fail("rename", errno ? errno : EIO, -1);
  // Make the rename itself durable.
  ::fsync(dir.get());
  return true;
}


} // namespace platform
