// The registry API over the current machine's store. A handle names a key of one store; every
// call looks the key up again under the store's lock, so a handle of a deleted key answers
// ERROR_KEY_DELETED and a handle of another machine ERROR_INVALID_HANDLE.
#include "platform/WinReg.h"
#include "platform/RegRefusalWords.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

using platform::RegistryStore;

namespace {

struct Handle {
  quint64 storeSerial = 0;
  RegistryStore::KeyRef ref;
};

// Guards the handle table, which is held for a few loads and stores: one atomic exchange to
// take it and a plain store to give it back, where a mutex also pays on every unlock to see
// whether anyone waits. A holder that was put off the processor is waited for by yielding.
class TableLock {
public:
  void lock() noexcept {
    while (m_held.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; m_held.load(std::memory_order_relaxed); ++spins) {
        if (spins < 64) relax();
        else std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
  static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  std::atomic<bool> m_held{false};
};

// Open keys in slots that are used again after a close, so an open and a close allocate
// nothing. A handle carries its slot and the slot's use count: a closed handle stays invalid
// after its slot is used again. The values stay below the predefined roots' range.
struct HandleTable {
  struct Slot {
    Handle handle;
    quint32 uses = 0;
    bool open = false;
  };
  TableLock lock;
  std::vector<Slot> slots;
  std::vector<quint32> free;

  static constexpr HKEY kBase = 0x100;
  static constexpr quint32 kMaxSlots = 1u << 28;

  static HKEY encode(quint32 slot, quint32 uses) { return (HKEY(uses) << 32) | (kBase + HKEY(slot) * 4); }

  // The open slot a handle names, or null. Under the lock.
  Slot* find(HKEY h) {
    const HKEY low = h & 0xffffffffu;
    if (low < kBase || (low - kBase) % 4) return nullptr;
    const HKEY slot = (low - kBase) / 4;
    if (slot >= slots.size()) return nullptr;
    Slot& s = slots[slot];
    return s.open && s.uses == quint32(h >> 32) ? &s : nullptr;
  }
};

constinit HandleTable g_table;

HandleTable& table() { return g_table; }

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
  std::lock_guard<TableLock> g(t.lock);
  const HandleTable::Slot* slot = t.find(key);
  if (!slot || slot->handle.storeSerial != store->serial()) return ERROR_INVALID_HANDLE;
  *out = slot->handle.ref;
  return ERROR_SUCCESS;
}

// Windows takes a sub-key name that starts with a backslash for a malformed path; taking it
// as relative would let "\\" name the root itself.
bool badPath(const QString& subKey) { return subKey.startsWith(u'\\'); }

HKEY addHandle(RegistryStore* store, RegistryStore::KeyRef&& ref) {
  const quint64 serial = store->serial();
  HandleTable& t = table();
  std::lock_guard<TableLock> g(t.lock);
  quint32 index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    if (t.slots.size() >= HandleTable::kMaxSlots) return 0;
    index = quint32(t.slots.size());
    t.slots.emplace_back();
  }
  HandleTable::Slot& s = t.slots[index];
  s.open = true;
  s.handle.storeSerial = serial;
  s.handle.ref = std::move(ref);
  return HandleTable::encode(index, s.uses);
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
  return *result ? ERROR_SUCCESS : ERROR_NO_SYSTEM_RESOURCES;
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
  return *result ? ERROR_SUCCESS : ERROR_NO_SYSTEM_RESOURCES;
}

LONG RegCloseKey(HKEY key) {
  if (isPredefined(key)) return ERROR_SUCCESS;
  RegistryStore::KeyRef dropped;  // let go of outside the table's lock
  HandleTable& t = table();
  std::lock_guard<TableLock> g(t.lock);
  HandleTable::Slot* s = t.find(key);
  if (!s) return ERROR_INVALID_HANDLE;
  dropped = std::move(s->handle.ref);
  s->open = false;
  ++s->uses;
  t.free.push_back(quint32(s - t.slots.data()));
  return ERROR_SUCCESS;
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

QString RegReadOnlyHiveFile(HKEY root, const QString& subKey) {
  RegistryStore* store = currentStore();
  if (!store)
    return QString();
  // Asked of the key as it is read, in either view (both lie in one hive): the hive that
  // holds it, for the classes the side that takes writes. A key not there yet would be made in
  // the hive of its nearest parent that is.
  for (QString path = subKey;; path = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('\\')), 0))) {
    for (REGSAM view : {KEY_WOW64_64KEY, REGSAM(0)}) {
      HKEY opened = 0;
      if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &opened) != ERROR_SUCCESS) continue;
      RegistryStore::KeyRef key;
      const bool found = resolve(store, opened, &key) == ERROR_SUCCESS;
      RegCloseKey(opened);
      return found ? store->readOnlyHiveFile(key) : QString();
    }
    if (path.isEmpty())
      return QString();
  }
}

namespace {
std::function<QString()>& readOnlyHiveText() {
  static std::function<QString()> text;
  return text;
}
} // namespace

void SetReadOnlyHiveText(std::function<QString()> text) { readOnlyHiveText() = std::move(text); }

QString RegRefusalText(HKEY root, const QString& subKey, LONG error) {
  if (error == ERROR_ACCESS_DENIED) {
    if (platform::Machine* m = platform::Machine::current(); m && m->isReadOnly() && !m->readOnlyReason().isEmpty())
      return m->readOnlyReason();
    const QString file = RegReadOnlyHiveFile(root, subKey);
    if (!file.isEmpty()) {
      QString text = readOnlyHiveText() ? readOnlyHiveText()() : QString();
      if (text.isEmpty())
        text = QStringLiteral("The registry file %1 is read-only for this user, so its keys cannot be changed. "
                              "Make the file writable for this user, then try again.");
      return text.replace(QStringLiteral("%1"), file);
    }
  }
  return platform::OsInfo::errorText(DWORD(error)).trimmed();
}

// For the layer's other registry functions (hive saving and replacing): the key a handle names.
LONG ResolveRegHandle(HKEY key, RegistryStore** store, RegistryStore::KeyRef* out) {
  RegistryStore* s = currentStore();
  if (store) *store = s;
  return resolve(s, key, out);
}

} // namespace win
