#include "platform/WinRegSave.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

LONG ResolveRegHandle(HKEY key, platform::RegistryStore** store, platform::RegistryStore::KeyRef* out);

namespace {

using platform::RegistryStore;

// The hive whose root the handle names, or -1.
LONG hiveOfRoot(HKEY key, RegistryStore** store, int* hive) {
  RegistryStore::KeyRef ref;
  if (LONG r = ResolveRegHandle(key, store, &ref)) return r;
  if (ref.classes || !ref.node || !ref.node->hiveRoot || ref.node->hive < 0 ||
      ref.node->hive >= RegistryStore::HiveCount)
    return ERROR_INVALID_PARAMETER;
  *hive = ref.node->hive;
  return ERROR_SUCCESS;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

} // namespace

LONG RegFlushKey(HKEY key) {
  RegistryStore* store = nullptr;
  RegistryStore::KeyRef ref;
  if (LONG r = ResolveRegHandle(key, &store, &ref)) return r;
  if (store->isReadOnly()) return ERROR_SUCCESS;  // nothing of this machine is ever saved
  return store->flush() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegSaveKeyW(HKEY key, const QString& file, const void*) {
  RegistryStore* store = nullptr;
  int hive = -1;
  if (LONG r = hiveOfRoot(key, &store, &hive)) return r;
  const QString host = platform::WinPath::toHost(file);
  if (host.isEmpty()) return ERROR_PATH_NOT_FOUND;
  const QString hivePath = store->hiveFilePath(RegistryStore::HiveId(hive));
  // The state of the hive file the copy stands for: a later change of the file voids it.
  const platform::HiveReplacement::Fingerprint state = platform::HiveReplacement::fingerprint(hivePath);
  const QByteArray bytes = store->serializeHive(RegistryStore::HiveId(hive));
  // A new file, never one already there (a link in the name included), made in its folder
  // opened beneath the machine or a pick for a change; a failed copy is removed from that same
  // folder, so a folder swapped in by path since is never touched.
  platform::MachineFiles::Parent folder;
  win::DWORD refused = 0;
  if (!platform::HostChange::parentOf(host, &folder, &refused))
    return LONG(refused == ERROR_INVALID_PARAMETER ? DWORD(ERROR_PATH_NOT_FOUND) : refused);
  const platform::MachineFiles::Fd out(platform::MachineFiles::openAt(
      folder.folder.get(), folder.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (!out.valid()) {
    switch (errno) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_ACCESS_DENIED;
    }
  }
  if (!writeAll(out.get(), bytes)) {
    struct stat made {};
    if (::fstat(out.get(), &made) == 0)
      platform::MachineFiles::removeIfSame(folder.folder.get(), folder.name, made);
    return ERROR_WRITE_FAULT;
  }
  platform::HiveReplacement::noteCopy(host, hivePath, store->isDirty(RegistryStore::HiveId(hive))
                                                          ? platform::HiveReplacement::Fingerprint{}
                                                          : state);
  return ERROR_SUCCESS;
}

LONG RegReplaceKeyW(HKEY key, const QString& subKey, const QString& newFile, const QString& oldFile) {
  if (!subKey.isEmpty()) return ERROR_INVALID_PARAMETER;
  RegistryStore* store = nullptr;
  int hive = -1;
  if (LONG r = hiveOfRoot(key, &store, &hive)) return r;
  platform::Machine* m = platform::Machine::current();
  if (!m || m->isReadOnly() || store->isReadOnly() || store->isHiveReadOnly(RegistryStore::HiveId(hive)))
    return ERROR_ACCESS_DENIED;
  const QString copy = platform::WinPath::toHost(newFile);
  const QString backup = platform::WinPath::toHost(oldFile);
  QByteArray bytes;
  if (copy.isEmpty()) return ERROR_FILE_NOT_FOUND;
  const bool read = platform::MachineFiles::readHostFile(copy, platform::MachineFiles::Cap::Hive, &bytes);
  const int readError = errno;
  if (!read && (readError == ENOENT || readError == ENOTDIR || readError == EINVAL || readError == EISDIR))
    return ERROR_FILE_NOT_FOUND;
  if (backup.isEmpty()) return ERROR_PATH_NOT_FOUND;
  if (!read) return ERROR_ACCESS_DENIED;
  platform::HiveData hd;
  QString why;
  if (bytes.isEmpty() || !platform::HiveFile::parse(bytes, copy, &hd, &why)) return ERROR_BADDB;
  platform::HiveReplacement::Entry e;
  e.hiveFile = store->hiveFilePath(RegistryStore::HiveId(hive));
  e.copyFile = copy;
  e.backupFile = backup;
  e.copySize = bytes.size();
  e.copyDigest = platform::HiveReplacement::digest(bytes);
  // The swap happens at the next opening, perhaps by another user: only the machine's own files.
  if (!platform::HiveReplacement::acceptable(m->prefix(), e)) return ERROR_ACCESS_DENIED;
  QString notedHive;
  if (!platform::HiveReplacement::notedCopy(copy, &notedHive, &e.hiveState) ||
      platform::HostFiles::absolute(notedHive) != platform::HostFiles::absolute(e.hiveFile))
    e.hiveState = platform::HiveReplacement::fingerprint(e.hiveFile);
  return platform::HiveReplacement::record(m->prefix(), e, &why) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

} // namespace win
