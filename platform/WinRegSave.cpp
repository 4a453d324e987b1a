#include "platform/WinRegSave.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>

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
  if (QFileInfo::exists(host) || QFileInfo(host).isSymLink()) return ERROR_ALREADY_EXISTS;
  if (!QFileInfo(QFileInfo(host).absolutePath()).isDir()) return ERROR_PATH_NOT_FOUND;
  const QString hivePath = store->hiveFilePath(RegistryStore::HiveId(hive));
  // The state of the hive file the copy stands for: a later change of the file voids it.
  const platform::HiveReplacement::Fingerprint state = platform::HiveReplacement::fingerprint(hivePath);
  const QByteArray bytes = store->serializeHive(RegistryStore::HiveId(hive));
  QFile out(host);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return ERROR_ACCESS_DENIED;
  if (out.write(bytes) != bytes.size() || !out.flush()) {
    out.close();
    QFile::remove(host);
    return ERROR_WRITE_FAULT;
  }
  out.close();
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
  if (copy.isEmpty() || !QFileInfo(copy).isFile()) return ERROR_FILE_NOT_FOUND;
  if (backup.isEmpty()) return ERROR_PATH_NOT_FOUND;
  QFile cf(copy);
  if (!cf.open(QIODevice::ReadOnly)) return ERROR_ACCESS_DENIED;
  const QByteArray bytes = cf.readAll();
  cf.close();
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
      QFileInfo(notedHive).absoluteFilePath() != QFileInfo(e.hiveFile).absoluteFilePath())
    e.hiveState = platform::HiveReplacement::fingerprint(e.hiveFile);
  return platform::HiveReplacement::record(m->prefix(), e, &why) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

} // namespace win
