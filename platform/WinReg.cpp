// The registry API over the current machine's store. A handle names a key of one store; every
// call looks the key up again under the store's lock, so a handle of a deleted key answers
// ERROR_KEY_DELETED and a handle of another machine ERROR_INVALID_HANDLE.
#include "platform/WinReg.h"

#include "platform/Machine.h"
#include "platform/RegistryStore.h"

#include <mutex>
#include <unordered_map>

namespace win {

using platform::RegistryStore;

namespace {

struct Handle {
  quint64 storeSerial = 0;
  RegistryStore::KeyRef ref;
};

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HKEY, Handle> handles;
  HKEY next = 0x100;
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

bool isPredefined(HKEY k) { return k >= HKEY_CLASSES_ROOT && k <= HKEY_CURRENT_CONFIG; }

RegistryStore* currentStore() {
  platform::Machine* m = platform::Machine::current();
  return m ? &m->registry() : nullptr;
}

// Resolves a handle or predefined root into a key of the current store.
LONG resolve(RegistryStore* store, HKEY key, RegistryStore::KeyRef* out) {
  if (!store) return ERROR_INVALID_HANDLE;
  if (isPredefined(key)) return store->rootKey(key, out);
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  auto it = t.handles.find(key);
  if (it == t.handles.end() || it->second.storeSerial != store->serial()) return ERROR_INVALID_HANDLE;
  *out = it->second.ref;
  return ERROR_SUCCESS;
}

// Windows takes a sub-key name that starts with a backslash for a malformed path; taking it
// as relative would let "\\" name the root itself.
bool badPath(const QString& subKey) { return subKey.startsWith(u'\\'); }

HKEY addHandle(RegistryStore* store, RegistryStore::KeyRef&& ref) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  HKEY h = t.next;
  t.next += 4;
  t.handles.emplace(h, Handle{store->serial(), std::move(ref)});
  return h;
}

} // namespace

LONG RegOpenKeyExW(HKEY root, const QString& subKey, DWORD options, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  if (badPath(subKey)) return ERROR_BAD_PATHNAME;
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef key;
  if (store && isPredefined(root)) {
    if (LONG r = store->openRootKey(root, subKey, sam, &key)) return r;
  } else {
    RegistryStore::KeyRef base;
    if (LONG r = resolve(store, root, &base)) return r;
    if (LONG r = store->openKey(base, subKey, sam, &key)) return r;
  }
  *result = addHandle(store, std::move(key));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, const QString& subKey, DWORD options, REGSAM sam, HKEY* result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  if (badPath(subKey)) return ERROR_BAD_PATHNAME;
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef base;
  if (LONG r = resolve(store, root, &base)) return r;
  RegistryStore::KeyRef key;
  if (LONG r = store->createKey(base, subKey, options, sam, &key, disposition)) return r;
  *result = addHandle(store, std::move(key));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (isPredefined(key)) return ERROR_SUCCESS;
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  return t.handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, const QString& valueName, DWORD* type, BYTE* data, DWORD* dataSize) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->queryValue(k, valueName, type, data, dataSize);
}

LONG RegQueryValue(HKEY key, const QString& valueName, DWORD* type, QByteArray* data) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->queryValue(k, valueName, type, data);
}

LONG RegSetValueExW(HKEY key, const QString& valueName, DWORD type, const BYTE* data, DWORD dataSize) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->setValue(k, valueName, type, data, dataSize);
}

LONG RegDeleteValueW(HKEY key, const QString& valueName) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->deleteValue(k, valueName);
}

LONG RegDeleteKeyW(HKEY root, const QString& subKey) { return RegDeleteKeyExW(root, subKey, 0, 0); }

LONG RegDeleteKeyExW(HKEY root, const QString& subKey, REGSAM viewSam, DWORD reserved) {
  if (badPath(subKey)) return ERROR_BAD_PATHNAME;
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, root, &k)) return r;
  return store->deleteKey(k, subKey, viewSam, false);
}

LONG RegDeleteTreeW(HKEY root, const QString& subKey) {
  if (badPath(subKey)) return ERROR_BAD_PATHNAME;
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, root, &k)) return r;
  // The view is the one the handle was opened with.
  return store->deleteKey(k, subKey, k.wow64Key ? KEY_WOW64_64KEY : 0, true);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, QString* name, FILETIME64* lastWriteTime) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->enumKey(k, index, name, lastWriteTime);
}

LONG RegEnumValueW(HKEY key, DWORD index, QString* name, DWORD* type, QByteArray* data) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->enumValue(k, index, name, type, data);
}

LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                      DWORD* maxValueNameLen, DWORD* maxValueLen, FILETIME64* lastWriteTime) {
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef k;
  if (LONG r = resolve(store, key, &k)) return r;
  return store->queryInfo(k, subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen, lastWriteTime);
}

LONG RegCopyTreeW(HKEY srcKey, const QString& subKey, HKEY destKey) {
  if (badPath(subKey)) return ERROR_BAD_PATHNAME;
  RegistryStore* store = currentStore();
  RegistryStore::KeyRef src, dest;
  if (LONG r = resolve(store, srcKey, &src)) return r;
  if (LONG r = resolve(store, destKey, &dest)) return r;
  return store->copyTree(src, subKey, dest);
}

// For the layer's other registry functions (hive saving and replacing): the key a handle names.
LONG ResolveRegHandle(HKEY key, RegistryStore** store, RegistryStore::KeyRef* out) {
  RegistryStore* s = currentStore();
  if (store) *store = s;
  return resolve(s, key, out);
}

} // namespace win
