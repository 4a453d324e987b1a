#include "platform/WinRegSave.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <fcntl.h>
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

// A new file at a host path of the machine, never one already there: below the prefix made from
// its folder, never through a link that leads out; elsewhere (a drive the user keeps outside) as
// the path names it. -1 with errno set.
int createNew(const QString& host) {
  if (const platform::Machine* m = platform::Machine::current()) {
    const platform::MachineFiles::Place place = platform::MachineFiles::placeOfHost(m->prefix(), host);
    if (place.inPrefix())
      return platform::MachineFiles::openBeneath(place.root, place.relative, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  }
  return platform::HostFiles::open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// Removes what createNew made.
void removeNew(const QString& host) {
  if (const platform::Machine* m = platform::Machine::current()) {
    const platform::MachineFiles::Place place = platform::MachineFiles::placeOfHost(m->prefix(), host);
    if (place.inPrefix()) {
      platform::MachineFiles::removeEntry(place.root, place.relative);
      return;
    }
  }
  platform::HostFiles::remove(host);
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
  // The name taken (a link included), the folder missing or the way leading out tell themselves
  // in the creation.
  const platform::MachineFiles::Fd out(createNew(host));
  if (!out.valid()) {
    switch (errno) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_ACCESS_DENIED;
    }
  }
  if (!writeAll(out.get(), bytes)) {
    removeNew(host);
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
