#include "platform/RegistryStore.h"

#include "platform/FileStamp.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <QDebug>
#include <QFile>
#include <fcntl.h>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

using namespace win;

namespace {

constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kWriteBits = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS |
                              kWriteDac | kWriteOwner;
constexpr int kMaxKeyNameLen = 255;
constexpr int kMaxValueNameLen = 16383;

std::atomic<quint64> g_nextSerial{1};

REGSAM mapAccess(REGSAM sam) {
  REGSAM a = sam & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (a & kGenericRead) a |= KEY_READ;
  if (a & kGenericWrite) a |= KEY_WRITE;
  if (a & kGenericExecute) a |= KEY_READ;
  if (a & (kGenericAll | kMaximumAllowed)) a |= KEY_ALL_ACCESS;
  return a & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
}

bool isRedirectedClass(QStringView c) {
  return regNameEquals(c, u"CLSID") || regNameEquals(c, u"Interface") ||
         regNameEquals(c, u"DirectShow") || regNameEquals(c, u"Media Type") ||
         regNameEquals(c, u"MediaFoundation");
}

bool nextComponent(QStringView path, qsizetype& i, QStringView* comp) {
  const qsizetype n = path.size();
  const char16_t* p = path.utf16();
  while (i < n && p[i] == u'\\') ++i;
  if (i >= n) return false;
  qsizetype j = i;
  while (j < n && p[j] != u'\\') ++j;
  *comp = QStringView(p + i, j - i);
  i = j;
  return true;
}

void markDeleted(RegNode* n) {
  n->deleted = true;
  for (auto& s : n->subkeys) markDeleted(s.get());
}

void cloneInto(const RegNode& src, RegNode* dst) {
  dst->values = src.values;
  dst->className = src.className;
  dst->hasClass = src.hasClass;
  dst->isLink = src.isLink;
  dst->modified = src.modified;
  for (const auto& s : src.subkeys) {
    RegNode* c = dst->addSubkey(s->name, dst->subkeys.size());
    cloneInto(*s, c);
  }
}

bool sameValue(const RegValue* a, const RegValue* b) {
  if (!a || !b) return a == b;
  return a->type == b->type && a->data == b->data;
}

// Same saved content below a key (values, class, subkeys); volatile keys are never saved.
bool sameTree(const RegNode& a, const RegNode& b) {
  if (a.values.size() != b.values.size() || a.hasClass != b.hasClass || a.className != b.className) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (!regNameEquals(a.values[i].name, b.values[i].name) || !sameValue(&a.values[i], &b.values[i])) return false;
  std::vector<const RegNode*> as, bs;
  for (const auto& k : a.subkeys) if (!k->isVolatile && !k->deleted) as.push_back(k.get());
  for (const auto& k : b.subkeys) if (!k->isVolatile && !k->deleted) bs.push_back(k.get());
  if (as.size() != bs.size()) return false;
  for (std::size_t i = 0; i < as.size(); ++i)
    if (!regNameEquals(as[i]->name, bs[i]->name) || !sameTree(*as[i], *bs[i])) return false;
  return true;
}

void setValueSorted(RegNode& n, const RegValue& v) {
  std::size_t idx = 0;
  if (RegValue* have = n.findValue(v.name, &idx)) {
    *have = v;
    return;
  }
  n.values.insert(n.values.begin() + qsizetype(idx), v);
}

// What changed on disk since the hive was read (base to disk) is applied to the tree in
// memory wherever this program left that item as it was read: the program's own changes stay
// on top. Returns whether anything was taken over.
bool mergeDiskChanges(const RegNode* base, const RegNode& disk, RegNode& cur) {
  bool changed = false;
  for (const RegValue& v : disk.values) {
    const RegValue* vb = base ? base->findValue(v.name) : nullptr;
    if (sameValue(vb, &v)) continue;
    if (!sameValue(static_cast<const RegNode&>(cur).findValue(v.name), vb)) continue;  // ours wins
    setValueSorted(cur, v);
    changed = true;
  }
  if (base) {
    for (const RegValue& v : base->values) {
      if (disk.findValue(v.name)) continue;
      std::size_t idx = 0;
      const RegValue* vc = static_cast<const RegNode&>(cur).findValue(v.name, &idx);
      if (!vc || !sameValue(vc, &v)) continue;
      cur.values.erase(cur.values.begin() + qsizetype(idx));
      changed = true;
    }
  }
  const bool classChanged = base ? (base->hasClass != disk.hasClass || base->className != disk.className)
                                 : disk.hasClass;
  const bool classOurs = base ? (base->hasClass != cur.hasClass || base->className != cur.className) : cur.hasClass;
  if (classChanged && !classOurs) {
    cur.hasClass = disk.hasClass;
    cur.className = disk.className;
    changed = true;
  }
  for (const auto& s : disk.subkeys) {
    const RegNode* sb = base ? base->findSubkey(s->name) : nullptr;
    std::size_t idx = 0;
    RegNode* sc = cur.findSubkey(s->name, &idx);
    if (sb) {
      if (sc && !sc->deleted) changed |= mergeDiskChanges(sb, *s, *sc);  // one we deleted stays deleted
    } else if (!sc) {
      cloneInto(*s, cur.addSubkey(s->name, idx));
      changed = true;
    } else if (!sc->isVolatile) {
      changed |= mergeDiskChanges(nullptr, *s, *sc);
    }
  }
  if (base) {
    for (const auto& sb : base->subkeys) {
      if (disk.findSubkey(sb->name)) continue;
      std::size_t idx = 0;
      RegNode* sc = cur.findSubkey(sb->name, &idx);
      // Wine deleted it; a key the program changed since is kept with the program's content.
      if (!sc || sc->isVolatile || !sameTree(*sb, *sc)) continue;
      markDeleted(sc);
      cur.subkeys.erase(cur.subkeys.begin() + qsizetype(idx));
      changed = true;
    }
  }
  if (changed && base && cur.modified == base->modified) cur.modified = disk.modified;
  return changed;
}

// Hive files read ahead by a HivePreload, by path, until a store takes them.
struct Preloaded {
  QString path;
  FileStamp stamp;  // of the file that was read
  QByteArray text;
  HiveData data;
  bool parsed = false;
};

struct Preloads {
  std::mutex mutex;
  std::condition_variable done;
  QStringList pending;  // paths still being read
  std::vector<Preloaded> ready;
};

Preloads& preloads() {
  static Preloads* const p = new Preloads;  // never destroyed: a preload thread may still use it
  return *p;
}

// What a preload read of the file at path, if it is still the file there now.
bool takePreloaded(const QString& path, const FileStamp& now, HiveData* data, QByteArray* text) {
  Preloads& p = preloads();
  std::unique_lock<std::mutex> g(p.mutex);
  if (p.pending.isEmpty() && p.ready.empty()) return false;
  p.done.wait(g, [&] { return !p.pending.contains(path); });
  const auto it = std::find_if(p.ready.begin(), p.ready.end(), [&](const Preloaded& r) { return r.path == path; });
  if (it == p.ready.end()) return false;
  Preloaded taken = std::move(*it);
  p.ready.erase(it);
  g.unlock();
  if (!taken.parsed || !(taken.stamp == now)) return false;
  *data = std::move(taken.data);
  *text = std::move(taken.text);
  return true;
}

QString joinPath(const QString& a, QStringView b) {
  QString r = a;
  qsizetype i = 0;
  QStringView c;
  while (nextComponent(b, i, &c)) {
    if (!r.isEmpty()) r += u'\\';
    r += c;
  }
  return r;
}

// The caches' compare and copy of a name: an empty view may have no data at all, and the C
// library's compare and copy take no null pointer, not even for nothing.
bool sameUnits(const std::u16string& kept, QStringView v) {
  return kept.size() == std::size_t(v.size()) &&
         (v.isEmpty() || std::memcmp(kept.data(), v.utf16(), std::size_t(v.size()) * sizeof(char16_t)) == 0);
}
void keepUnits(std::u16string& kept, QStringView v) {
  if (v.isEmpty()) kept.clear();
  else kept.assign(v.utf16(), std::size_t(v.size()));
}

// The last keys this thread opened, each with its store's change count at the time: programs
// open the same few keys over and over, and a tree that did not change walks the same way.
// Every change of the tree's shape (keys added, deleted, linked, hives put in or taken out)
// counts as a change under the store's exclusive lock, so an entry is used only under the
// shared lock and only while that count stands.
struct OpenedKey {
  quint64 serial = 0;  // of the store; 0 for an unused entry
  quint64 changes = 0;
  const RegNode* base = nullptr;
  bool wow32 = false;
  std::u16string path;
  LONG result = ERROR_FILE_NOT_FOUND;
  RegNode* node = nullptr;
};
struct OpenedKeys {
  std::array<OpenedKey, 4> keys;
  unsigned next = 0;
};
thread_local OpenedKeys t_opened;

// The value this thread read last, found again without a search while the tree has not
// changed: values are added, removed or renamed only with a change counted.
struct ReadValue {
  quint64 serial = 0;
  quint64 changes = 0;
  const RegNode* node = nullptr;
  std::u16string name;
  const RegValue* value = nullptr;
};
thread_local ReadValue t_read;

} // namespace

struct RegistryStore::Impl {
  struct Hive {
    HiveData data;
    QString path;
    bool readOnly = false;
    bool fileReadOnly = false;  // read-only because its file may not be written
    quint64 gen = 0;
    quint64 savedGen = 0;
    // The file as last read or written, to see and merge what someone else saved since.
    QByteArray baseText;
    FileStamp stamp;
    // False once the save at the program's end wrote the file without keeping its text.
    bool baseKept = true;
    // The file (at Stamp) holds a save that Wine may have read over: Wine's server reads the
    // hives as it starts and writes back what it read as it ends, so one that started before
    // the rename may hold the text before it. BaseText stays that text, the one Wine surely
    // read, and the save's changes stay unsaved until a save after Wine's end.
    bool heldForWine = false;
  };

  mutable std::shared_mutex lock;
  std::shared_ptr<RegNode> root = std::make_shared<RegNode>();
  RegNode* users = nullptr;
  // The machine's hives, then one slot for a hive file loaded below HKEY_USERS.
  static constexpr int MountSlot = HiveCount;
  Hive hives[HiveCount + 1];
  QString mountName;
  QString sid = QStringLiteral("S-1-5-21-0-0-0-1000");
  bool win64 = false;
  bool readOnly = false;
  quint64 serial = g_nextSerial.fetch_add(1);
  // Grows with every change of the tree (under the exclusive lock).
  quint64 changes = 0;
  // The last value created: deleted again before anything else changed in its hive (a rights
  // check writes a value and takes it away), its key gets its time back, so the hive reads as
  // before and the save finds nothing new to write. The change counts all the same: a counter
  // the saver goes by never goes back.
  struct Creation {
    const RegNode* node = nullptr;
    QString name;
    FILETIME64 modifiedBefore = 0;
    quint64 genAfter = 0;
    quint64 savedGenBefore = 0;
  };
  Creation lastCreation;

  // Enumerating the merged classes view by index would merge both sides for every index:
  // the merged lists of the last few keys are kept until the next change.
  struct MergedLists {
    const RegNode* user = nullptr;
    const RegNode* machine = nullptr;
    quint64 changes = ~quint64(0);
    std::vector<const RegNode*> keys;
    std::vector<const RegValue*> values;
  };
  mutable std::mutex mergedMutex;
  mutable std::array<MergedLists, 4> merged;
  mutable unsigned mergedNext = 0;

  // Saving.
  std::mutex saveMutex;  // one save at a time
  std::mutex cvMutex;
  std::condition_variable cv;
  std::thread saver;
  bool autoSave = false;
  bool stopSaver = false;
  bool leftToProcessEnd = false;
  bool pending = false;
  int delayMs = 1000;
  std::chrono::steady_clock::time_point firstChange, lastChange;
  std::mutex observerMutex;
  std::function<QString()> saveGate;
  SaveObserver observer;
  SaveState lastState = SaveState::Saved;
  std::atomic<bool> waiting{false};
  std::function<void(HiveId)> saveHook;
  // Off: every open walks and every read searches (the plain twin of the caches).
  std::atomic<bool> lookupCaches{true};

  Impl() {
    root->name = QString();
    RegNode* m = root->addSubkey(QStringLiteral("Machine"), 0);
    users = root->addSubkey(QStringLiteral("User"), 1);
    Q_UNUSED(m);
    for (int h = 0; h < HiveCount; ++h) installHive(HiveId(h), emptyHive(HiveId(h)));
  }

  HiveData emptyHive(HiveId id) const {
    HiveData hd;
    hd.root = std::make_shared<RegNode>();
    hd.root->hiveRoot = true;
    hd.root->modified = HiveFile::now();
    QByteArray rel = id == SystemHive ? QByteArray("\\\\Machine")
                   : id == DefaultUserHive ? QByteArray("\\\\User\\\\.Default")
                                           : "\\\\User\\\\" + sid.toLatin1();
    hd.headerComments.append(";; All keys relative to " + rel);
    hd.arch = win64 ? "win64" : "win32";
    return hd;
  }

  QString hiveRootName(HiveId id) const {
    if (int(id) == MountSlot) return mountName;
    return id == SystemHive ? QStringLiteral("Machine") : id == DefaultUserHive ? QStringLiteral(".Default") : sid;
  }

  static void setHive(RegNode* n, int h) {
    n->hive = h;
    for (auto& s : n->subkeys) setHive(s.get(), h);
  }

  // Puts a hive's tree into the namespace in place of the old one.
  void installHive(HiveId id, HiveData hd) {
    RegNode* parent = id == SystemHive ? root.get() : users;
    Hive& hv = hives[id];
    if (hv.data.root) {
      std::size_t idx = 0;
      if (parent->findSubkey(hv.data.root->name, &idx) == hv.data.root.get()) {
        markDeleted(hv.data.root.get());
        parent->subkeys.erase(parent->subkeys.begin() + qsizetype(idx));
      }
    }
    hd.root->name = hiveRootName(id);
    hd.root->parent = parent;
    hd.root->hiveRoot = true;
    setHive(hd.root.get(), id);
    std::size_t idx = 0;
    if (RegNode* clash = parent->findSubkey(hd.root->name, &idx)) {
      markDeleted(clash);
      parent->subkeys.erase(parent->subkeys.begin() + qsizetype(idx));
    }
    parent->subkeys.insert(parent->subkeys.begin() + qsizetype(idx), hd.root);
    hv.data = std::move(hd);
    ++changes;
  }

  RegNode* hiveRoot(HiveId id) const { return hives[id].data.root.get(); }

  bool writable(const RegNode* n) const {
    return n && !readOnly && n->hive >= 0 && !hives[n->hive].readOnly && !n->deleted;
  }

  void markDirty(int h) {
    if (h < 0) return;
    hives[h].gen++;
    {
      std::lock_guard<std::mutex> g(cvMutex);
      const auto now = std::chrono::steady_clock::now();
      if (!pending) firstChange = now;
      pending = true;
      lastChange = now;
      startSaver();
    }
    cv.notify_one();
  }

  // The saver thread is made with the first change to save: a store that is only read (most
  // of a start) makes no thread. Called with cvMutex held.
  void startSaver() {
    if (autoSave && !stopSaver && !saver.joinable()) saver = std::thread([this] { saverLoop(); });
  }

  void touch(RegNode* n) {
    ++changes;
    n->modified = HiveFile::now();
    if (!n->isVolatile) markDirty(n->hive);
  }

  bool isMachineSoftware(const RegNode* n) const {
    return n->parent && n->parent == hiveRoot(SystemHive) && regNameEquals(n->name, u"Software");
  }
  static bool isClassesRoot(const RegNode* n) {
    return regNameEquals(n->name, u"Classes") && n->parent && regNameEquals(n->parent->name, u"Software") &&
           n->parent->parent && n->parent->parent->hiveRoot;
  }

  LONG createChild(RegNode* parent, QStringView name, std::size_t idx, bool isVolatile, RegNode** out) {
    if (parent->hive < 0 || !writable(parent)) return ERROR_ACCESS_DENIED;
    if (name.size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
    if (parent->isVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    RegNode* c = parent->addSubkey(name.toString(), idx);
    c->isVolatile = isVolatile;
    c->modified = HiveFile::now();
    touch(parent);
    *out = c;
    return ERROR_SUCCESS;
  }

  struct WalkOpts {
    bool wow32 = false;
    bool create = false;
    bool isVolatile = false;
    bool followLast = true;
    int depth = 0;
  };

  LONG followLink(RegNode* link, int depth, RegNode** out) {
    if (depth > 16) return ERROR_FILE_NOT_FOUND;
    const RegValue* v = link->findValue(u"SymbolicLinkValue");
    if (!v) return ERROR_FILE_NOT_FOUND;
    QStringView target(reinterpret_cast<const char16_t*>(v->data.constData()), v->data.size() / 2);
    while (!target.isEmpty() && target.back() == u'\0') target.chop(1);
    const QStringView prefix = u"\\Registry\\";
    if (target.size() <= prefix.size() || !regNameEquals(target.left(prefix.size()), prefix))
      return ERROR_FILE_NOT_FOUND;
    // The value lives in the tree; copy it before walking in case the walk reshapes nothing
    // but the view must stay valid.
    const QString rest = target.mid(prefix.size()).toString();
    WalkOpts o;
    o.depth = depth + 1;
    return walk(root.get(), rest, o, out, nullptr);
  }

  // Walks from start along path. Const in effect unless o.create.
  LONG walk(RegNode* start, QStringView path, const WalkOpts& o, RegNode** out, bool* created) {
    RegNode* cur = start;
    if (cur->deleted) return ERROR_KEY_DELETED;
    qsizetype i = 0;
    QStringView comp;
    bool have = nextComponent(path, i, &comp);
    while (have) {
      QStringView next;
      const bool haveNext = nextComponent(path, i, &next);
      if (o.wow32) {
        bool redirect = false;
        if (isMachineSoftware(cur))
          redirect = !regNameEquals(comp, u"Wow6432Node") && !regNameEquals(comp, u"Classes");
        else if (isClassesRoot(cur))
          redirect = isRedirectedClass(comp);
        if (redirect) {
          std::size_t widx = 0;
          RegNode* w = cur->findSubkey(u"Wow6432Node", &widx);
          if (!w && o.create) {
            LONG r = createChild(cur, u"Wow6432Node", widx, false, &w);
            if (r != ERROR_SUCCESS) return r;
          }
          // The 32-bit view never falls through to the 64-bit key.
          if (!w) return ERROR_FILE_NOT_FOUND;
          cur = w;
        }
      }
      std::size_t idx = 0;
      RegNode* child = cur->findSubkey(comp, &idx);
      if (!child) {
        if (!o.create) return ERROR_FILE_NOT_FOUND;
        LONG r = createChild(cur, comp, idx, o.isVolatile, &child);
        if (r != ERROR_SUCCESS) return r;
        if (created) *created = true;
      }
      cur = child;
      if (cur->isLink && (haveNext || o.followLast)) {
        RegNode* t = nullptr;
        LONG r = followLink(cur, o.depth, &t);
        if (r != ERROR_SUCCESS) return r;
        cur = t;
      }
      comp = next;
      have = haveNext;
    }
    // The 32-bit view of HKLM\Software is its Wow6432Node.
    if (o.wow32 && !o.create && o.followLast && isMachineSoftware(cur)) {
      if (RegNode* w = cur->findSubkey(u"Wow6432Node")) cur = w;
    }
    *out = cur;
    return ERROR_SUCCESS;
  }

  // walk() for an open (no creation, last link followed), served from the thread's last opens
  // while the tree has not changed. Under the lock, shared at least; base not deleted.
  LONG walkToOpen(RegNode* base, QStringView path, bool wow32View, RegNode** out) {
    if (!lookupCaches) {
      WalkOpts o;
      o.wow32 = wow32View;
      *out = nullptr;
      return walk(base, path, o, out, nullptr);
    }
    OpenedKeys& cache = t_opened;
    for (const OpenedKey& k : cache.keys) {
      if (k.base == base && k.serial == serial && k.changes == changes && k.wow32 == wow32View && sameUnits(k.path, path)) {
        *out = k.node;
        return k.result;
      }
    }
    WalkOpts o;
    o.wow32 = wow32View;
    RegNode* n = nullptr;
    const LONG r = walk(base, path, o, &n, nullptr);
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) {
      OpenedKey& k = cache.keys[cache.next++ % cache.keys.size()];
      k.serial = serial;
      k.changes = changes;
      k.base = base;
      k.wow32 = wow32View;
      keepUnits(k.path, path);
      k.result = r;
      k.node = r == ERROR_SUCCESS ? n : nullptr;
    }
    *out = n;
    return r;
  }

  // A key that stands for a predefined root or the top of a hive: never deleted or emptied.
  bool isTopKey(RegNode* n) {
    if (n->hiveRoot || n->hive < 0 || !n->parent) return true;
    if (n == classesRoot(UserHive) || n == classesRoot(SystemHive)) return true;
    RegNode* config = nullptr;
    WalkOpts o;
    return walk(hiveRoot(SystemHive), u"System\\CurrentControlSet\\Hardware Profiles\\Current", o, &config,
                nullptr) == ERROR_SUCCESS && n == config;
  }

  RegNode* classesRoot(HiveId id) {
    RegNode* n = nullptr;
    WalkOpts o;
    if (walk(hiveRoot(id), u"Software\\Classes", o, &n, nullptr) != ERROR_SUCCESS) return nullptr;
    return n;
  }

  bool wow32(REGSAM sam) const { return win64 && !(sam & KEY_WOW64_64KEY); }

  static bool alive(const std::shared_ptr<RegNode>& n) { return n && !n->deleted; }

  // The side of a classes key that takes writes: the user's when it exists there.
  RegNode* writeTarget(const KeyRef& k) const {
    if (!k.classes) return k.node.get();
    if (alive(k.node)) return k.node.get();
    if (alive(k.machineNode)) return k.machineNode.get();
    return nullptr;
  }

  LONG checkKey(const KeyRef& k) const {
    if (!k.classes) {
      if (!k.node) return ERROR_INVALID_HANDLE;
      return k.node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    }
    return (alive(k.node) || alive(k.machineNode)) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }

  LONG openClasses(const KeyRef& base, QStringView subKey, REGSAM sam, bool create, DWORD options,
                   KeyRef* out, DWORD* disposition) {
    const QString path = joinPath(base.classesPath, subKey);
    WalkOpts o;
    o.wow32 = wow32(sam);
    RegNode* userRoot = classesRoot(UserHive);
    RegNode* machineRoot = classesRoot(SystemHive);
    RegNode* u = nullptr;
    RegNode* m = nullptr;
    if (userRoot && walk(userRoot, path, o, &u, nullptr) != ERROR_SUCCESS) u = nullptr;
    if (machineRoot && walk(machineRoot, path, o, &m, nullptr) != ERROR_SUCCESS) m = nullptr;
    bool created = false;
    if (!u && !m) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      // New keys go to the user's classes when a part of their path is already there.
      bool toUser = false;
      if (userRoot) {
        qsizetype i = 0;
        QStringView first;
        if (nextComponent(path, i, &first)) {
          RegNode* f = nullptr;
          WalkOpts fo;
          fo.wow32 = o.wow32;
          toUser = walk(userRoot, first, fo, &f, nullptr) == ERROR_SUCCESS && i < path.size();
        }
      }
      WalkOpts co = o;
      co.create = true;
      co.isVolatile = options & REG_OPTION_VOLATILE;
      RegNode* start = toUser ? userRoot : machineRoot;
      QString full = path;
      if (!start) {
        start = hiveRoot(SystemHive);
        full = joinPath(QStringLiteral("Software\\Classes"), path);
      }
      RegNode* n = nullptr;
      LONG r = walk(start, full, co, &n, &created);
      if (r != ERROR_SUCCESS) return r;
      (toUser ? u : m) = n;
    }
    KeyRef k;
    k.classes = true;
    k.classesPath = path;
    k.node = u ? u->shared_from_this() : nullptr;
    k.machineNode = m ? m->shared_from_this() : nullptr;
    k.access = mapAccess(sam);
    k.wow64Key = sam & KEY_WOW64_64KEY;
    if (!created && (k.access & kWriteBits) && !writable(writeTarget(k))) {
      if (sam & kMaximumAllowed) k.access = KEY_READ;
      else return ERROR_ACCESS_DENIED;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *out = std::move(k);
    return ERROR_SUCCESS;
  }

  std::vector<const RegNode*> mergedSubkeys(const KeyRef& k) const {
    std::vector<const RegNode*> r;
    const RegNode* a = alive(k.node) ? k.node.get() : nullptr;
    const RegNode* b = alive(k.machineNode) ? k.machineNode.get() : nullptr;
    std::size_t i = 0, j = 0;
    const std::size_t na = a ? a->subkeys.size() : 0, nb = b ? b->subkeys.size() : 0;
    r.reserve(na + nb);
    while (i < na || j < nb) {
      if (j >= nb) { r.push_back(a->subkeys[i++].get()); continue; }
      if (i >= na) { r.push_back(b->subkeys[j++].get()); continue; }
      int c = regNameCompare(a->subkeys[i]->name, b->subkeys[j]->name);
      if (c <= 0) { r.push_back(a->subkeys[i++].get()); if (c == 0) ++j; }
      else r.push_back(b->subkeys[j++].get());
    }
    return r;
  }

  std::vector<const RegValue*> mergedValues(const KeyRef& k) const {
    std::vector<const RegValue*> r;
    const RegNode* a = alive(k.node) ? k.node.get() : nullptr;
    const RegNode* b = alive(k.machineNode) ? k.machineNode.get() : nullptr;
    std::size_t i = 0, j = 0;
    const std::size_t na = a ? a->values.size() : 0, nb = b ? b->values.size() : 0;
    r.reserve(na + nb);
    while (i < na || j < nb) {
      if (j >= nb) { r.push_back(&a->values[i++]); continue; }
      if (i >= na) { r.push_back(&b->values[j++]); continue; }
      int c = regNameCompare(a->values[i].name, b->values[j].name);
      if (c <= 0) { r.push_back(&a->values[i++]); if (c == 0) ++j; }
      else r.push_back(&b->values[j++]);
    }
    return r;
  }

  // Calls f with the merged lists of a classes key, built anew only after a change. Callers
  // hold the store's lock (shared at least), so no change runs meanwhile.
  template <class F>
  auto withMerged(const KeyRef& k, F&& f) const {
    const RegNode* u = alive(k.node) ? k.node.get() : nullptr;
    const RegNode* m = alive(k.machineNode) ? k.machineNode.get() : nullptr;
    std::lock_guard<std::mutex> g(mergedMutex);
    MergedLists* hit = nullptr;
    for (MergedLists& c : merged)
      if (c.changes == changes && c.user == u && c.machine == m) hit = &c;
    if (!hit) {
      hit = &merged[mergedNext++ % merged.size()];
      hit->user = u;
      hit->machine = m;
      hit->changes = changes;
      hit->keys = mergedSubkeys(k);
      hit->values = mergedValues(k);
    }
    return f(*hit);
  }

  // findValue() for reads, under the lock (shared at least).
  const RegValue* findValueToRead(const KeyRef& k, QStringView name) const {
    if (k.classes || !alive(k.node) || !lookupCaches) return findValue(k, name);
    ReadValue& last = t_read;
    const RegNode* node = k.node.get();
    if (last.node == node && last.serial == serial && last.changes == changes && sameUnits(last.name, name))
      return last.value;
    const RegValue* v = node->findValue(name);
    last.serial = serial;
    last.changes = changes;
    last.node = node;
    keepUnits(last.name, name);
    last.value = v;
    return v;
  }

  const RegValue* findValue(const KeyRef& k, QStringView name) const {
    if (alive(k.node))
      if (const RegValue* v = static_cast<const RegNode*>(k.node.get())->findValue(name)) return v;
    if (k.classes && alive(k.machineNode))
      return static_cast<const RegNode*>(k.machineNode.get())->findValue(name);
    return nullptr;
  }

  // Takes over what was saved to the hive file since it was read, under the program's own
  // changes. False (nothing written) when the file changed into something unreadable.
  bool takeOverDiskChanges(int h, QString* error) {
    QString path;
    QByteArray base;
    {
      std::shared_lock<std::shared_mutex> g(lock);
      path = hives[h].path;
      if (stampOf(path) == hives[h].stamp) return true;
      if (!hives[h].baseKept) {
        if (error)
          *error = QStringLiteral("%1: changed on disk after the program's last save; not written over").arg(path);
        return false;
      }
      base = hives[h].baseText;
    }
    QByteArray text;
    FileStamp stamp;
    switch (HiveFile::readFile(path, &text, &stamp, error)) {
    case HiveFile::Read::Done: break;
    case HiveFile::Read::Missing: return true;  // gone: our whole hive is written again
    default: return false;
    }
    if (text != base) {
      HiveData diskData, baseData;
      if (!HiveFile::parse(text, path, &diskData, error)) return false;
      if (!base.isEmpty() && !HiveFile::parse(base, path, &baseData, error)) return false;
      std::unique_lock<std::shared_mutex> g(lock);
      mergeDiskChanges(baseData.root.get(), *diskData.root, *hives[h].data.root);
      ++changes;
    }
    std::unique_lock<std::shared_mutex> g(lock);
    hives[h].baseText = text;
    hives[h].stamp = stamp;
    hives[h].heldForWine = false;
    return true;
  }

  std::function<void(HiveId)> takeSaveHook() {
    std::lock_guard<std::mutex> g(observerMutex);
    return saveHook;
  }

  // Why a save must wait now (Wine holds the registry); empty when it need not.
  QString saveHeldBy() {
    std::function<QString()> gate;
    {
      std::lock_guard<std::mutex> g(observerMutex);
      gate = saveGate;
    }
    return gate ? gate() : QString();
  }

  // The step just before a save's rename: the file must still be the one merged (Wine writes
  // its hives whenever its server ends). Written gets the new file's stamp.
  HiveFile::BeforeRename stillMerged(int h, const QString& path, FileStamp* written, bool* moved) {
    FileStamp merged;
    {
      std::shared_lock<std::shared_mutex> g(lock);
      merged = hives[h].stamp;
    }
    return [this, path, merged, written, moved](const FileStamp& w) {
      *written = w;
      MachineFiles::atGap("hive-save-rename");
      *moved = !(stampOf(path) == merged);
      return !*moved;
    };
  }

  // After a save's rename. A Wine server running now may have read the file before it, and
  // one that wrote the file since surely did: the save then counts as not made (held), its
  // base stays the text Wine read, and the next save after Wine's end merges against that.
  bool settleSave(int h, const QString& path, quint64 gen, const FileStamp& written, const QByteArray* bytes,
                  bool* held, QString* error) {
    MachineFiles::atGap("hive-saved");
    const QString wine = saveHeldBy();
    const bool overwritten = !(stampOf(path) == written);
    std::unique_lock<std::shared_mutex> g(lock);
    Hive& hv = hives[h];
    hv.stamp = written;
    if (wine.isEmpty() && !overwritten) {
      hv.savedGen = std::max(hv.savedGen, gen);
      hv.heldForWine = false;
      hv.baseKept = bytes != nullptr;
      hv.baseText = bytes ? *bytes : QByteArray();
      return true;
    }
    hv.heldForWine = true;
    if (held) *held = true;
    if (error)
      *error = !wine.isEmpty() ? wine
                               : QStringLiteral("%1: another program wrote the file as it was saved; the changes are saved again").arg(path);
    return false;
  }

  bool saveHive(int h, QString* error, bool atExit = false, bool* held = nullptr) {
    std::lock_guard<std::mutex> saveLock(saveMutex);
    {
      std::shared_lock<std::shared_mutex> g(lock);
      const Hive& hv = hives[h];
      if (hv.gen == hv.savedGen || hv.readOnly || readOnly || hv.path.isEmpty()) return true;
    }
    // A file written meanwhile (Wine's server ended) is merged again, a few times at most.
    for (int attempt = 0;; ++attempt) {
      if (!takeOverDiskChanges(h, error)) return false;
      bool moved = false;
      const bool ok = atExit ? streamHive(h, error, held, &moved) : writeHive(h, error, held, &moved);
      if (ok || !moved || attempt >= 3) return ok;
    }
  }

  bool writeHive(int h, QString* error, bool* held, bool* moved) {
    QByteArray bytes;
    quint64 gen = 0;
    QString path;
    bool unchanged = false;
    {
      std::shared_lock<std::shared_mutex> g(lock);
      Hive& hv = hives[h];
      bytes = HiveFile::serialize(hv.data);
      gen = hv.gen;
      path = hv.path;
      // Changes that left the hive as the file holds it (a value written and taken away again)
      // need no write; the file must still be the one read.
      unchanged = hv.stamp.exists && !hv.heldForWine && bytes == hv.baseText;
    }
    if (const auto hook = takeSaveHook()) hook(HiveId(h));
    if (unchanged) {
      std::unique_lock<std::shared_mutex> g(lock);
      // What this save took in; changes made meanwhile have counted past it and stay to save.
      hives[h].savedGen = std::max(hives[h].savedGen, gen);
      return true;
    }
    FileStamp written;
    if (!HiveFile::writeAtomically(path, bytes, error, stillMerged(h, path, &written, moved))) return false;
    return settleSave(h, path, gen, written, &bytes, held, error);
  }

  // writeHive at the program's end: the text goes to the file as it is made (under the shared
  // lock), compared on the way with the file as last read or written, which is kept when the
  // two are the same.
  bool streamHive(int h, QString* error, bool* held, bool* moved) {
    quint64 gen = 0;
    QString path;
    {
      std::shared_lock<std::shared_mutex> g(lock);
      gen = hives[h].gen;
      path = hives[h].path;
    }
    // Changes made from here on are in the text but count past Gen: saved again, never lost.
    if (const auto hook = takeSaveHook()) hook(HiveId(h));
    bool same = false;
    FileStamp written;
    const bool ok = HiveFile::writeAtomically(
        path,
        [&](const HiveFile::Sink& sink) {
          std::shared_lock<std::shared_mutex> g(lock);
          const Hive& hv = hives[h];
          same = hv.stamp.exists && hv.baseKept && !hv.heldForWine;
          qsizetype at = 0;
          const bool whole = HiveFile::serializeTo(hv.data, [&](const char* bytes, qsizetype n) {
            same = same && at + n <= hv.baseText.size() && std::memcmp(hv.baseText.constData() + at, bytes, std::size_t(n)) == 0;
            at += n;
            return sink(bytes, n);
          });
          same = same && at == hv.baseText.size();
          return whole && !same;
        },
        error, stillMerged(h, path, &written, moved));
    if (!ok) return false;
    if (same) {
      std::unique_lock<std::shared_mutex> g(lock);
      hives[h].savedGen = std::max(hives[h].savedGen, gen);
      return true;
    }
    return settleSave(h, path, gen, written, nullptr, held, error);
  }

  bool anyDirty() const {
    for (int h = 0; h <= MountSlot; ++h)
      if (dirty(h)) return true;
    return false;
  }

  void report(SaveState state, const QString& reason) {
    SaveObserver o;
    {
      std::lock_guard<std::mutex> g(observerMutex);
      // Once per episode: held or failed until a save works again.
      if (state == lastState) return;
      lastState = state;
      o = observer;
    }
    waiting = state != SaveState::Saved;
    if (o) o(state, reason);
  }

  bool dirty(int h) const {
    std::shared_lock<std::shared_mutex> g(lock);
    const Hive& hv = hives[h];
    return hv.gen != hv.savedGen && !hv.readOnly && !readOnly && !hv.path.isEmpty();
  }

  bool saveAll(QString* error, bool atExit = false, SaveResults* results = nullptr) {
    if (results) *results = SaveResults();
    if (!anyDirty()) return true;
    const QString wine = saveHeldBy();
    if (!wine.isEmpty()) {
      if (error) *error = wine;
      if (results)
        for (int h = 0; h <= MountSlot; ++h)
          if (dirty(h)) results->fail(h, wine, true);
      report(SaveState::Held, wine);
      return false;
    }
    // The first reason of a failure, else of a hold (Wine started as it saved).
    QString failed, heldBy;
    bool anyFailed = false, anyHeld = false;
    for (int h = 0; h <= MountSlot; ++h) {
      QString e;
      bool held = false;
      if (saveHive(h, &e, atExit, &held)) continue;
      if (results) results->fail(h, e, held);
      if (held && !anyHeld) heldBy = e;
      if (!held && !anyFailed) failed = e;
      (held ? anyHeld : anyFailed) = true;
    }
    if (anyFailed || anyHeld) {
      const QString why = anyFailed ? failed : heldBy;
      if (error) *error = why;
      // Held alone: the changes wait for Wine's end, as at the gate.
      report(anyFailed ? SaveState::Failed : SaveState::Held, why);
      return false;
    }
    report(SaveState::Saved, QString());
    return true;
  }

  void saverLoop() {
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lk(cvMutex);
    for (;;) {
      cv.wait(lk, [&] { return stopSaver || pending; });
      if (stopSaver) return;
      // Wait for a quiet moment, but not forever while changes keep coming.
      for (;;) {
        const auto due = std::min(lastChange + std::chrono::milliseconds(delayMs),
                                  firstChange + std::chrono::milliseconds(delayMs * 5));
        if (clock::now() >= due) break;
        cv.wait_until(lk, due, [&] { return stopSaver; });
        if (stopSaver) return;
      }
      pending = false;
      lk.unlock();
      QString err;
      const bool wasWaiting = waiting;
      const bool ok = saveAll(&err);
      lk.lock();
      if (!ok) {
        if (!wasWaiting) qWarning().noquote() << "registry save held back or failed:" << err;
        // Try again later rather than spinning on a full disk.
        const auto later = clock::now() + std::chrono::seconds(5);
        if (!pending) firstChange = later;
        pending = true;
        lastChange = later;
      }
    }
  }
};

RegistryStore::RegistryStore() : d(std::make_unique<Impl>()) {}

RegistryStore::~RegistryStore() {
  stopAutoSave();
  QString err;
  if (!d->saveAll(&err)) qWarning().noquote() << "registry save at exit failed:" << err;
  if (d->leftToProcessEnd) {
    // Saved: what is left is memory, which the process's end gives back in one go, far quicker
    // than a free for every key and value of a large hive.
    static auto* const kept = new std::vector<std::unique_ptr<Impl>>;
    kept->push_back(std::move(d));
  }
}

bool RegistryStore::loadHive(HiveId id, const QString& filePath, bool readOnly, QString* error) {
  HiveData hd;
  QByteArray text;
  FileStamp stamp = stampOf(filePath);
  struct stat link;
  const MachineFiles::Fd entry(MachineFiles::openInOwnFolder(filePath, O_PATH | O_NOFOLLOW));
  const bool isLink = entry.valid() && ::fstat(entry.get(), &link) == 0 && S_ISLNK(link.st_mode);
  bool refused = false;
  if (stamp.exists && !isLink && takePreloaded(filePath, stamp, &hd, &text)) {
    // Read and parsed ahead, from the file as it is now.
  } else {
    QString why;
    switch (HiveFile::readFile(filePath, &text, &stamp, &why)) {
    case HiveFile::Read::Done:
      if (!HiveFile::parse(text, filePath, &hd, error)) return false;
      break;
    case HiveFile::Read::Missing:
      stamp = {};
      text.clear();
      break;
    case HiveFile::Read::LinkOut:
      // Not this machine's hive: its keys stay empty and are never saved over the link.
      qWarning().noquote() << why;
      refused = true;
      stamp = {};
      text.clear();
      break;
    case HiveFile::Read::Refused:
      if (error) *error = why;
      return false;
    }
    if (!hd.root) {
      std::shared_lock<std::shared_mutex> g(d->lock);
      hd = d->emptyHive(id);
    }
  }
  std::unique_lock<std::shared_mutex> g(d->lock);
  d->installHive(id, std::move(hd));
  Impl::Hive& hv = d->hives[id];
  hv.path = filePath;
  hv.readOnly = readOnly || refused;
  hv.fileReadOnly = readOnly && !refused;
  hv.gen = hv.savedGen = 0;
  hv.baseText = text;
  hv.baseKept = true;
  hv.stamp = stamp;
  return true;
}

QString RegistryStore::hiveFilePath(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->hives[id].path;
}

bool RegistryStore::isHiveReadOnly(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->readOnly || d->hives[id].readOnly;
}

QString RegistryStore::readOnlyHiveFile(const KeyRef& key) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (d->readOnly || d->checkKey(key) != ERROR_SUCCESS) return {};
  const RegNode* n = d->writeTarget(key);
  if (!n || n->hive < 0 || n->hive >= HiveCount) return {};
  const Impl::Hive& hv = d->hives[n->hive];
  return hv.readOnly && hv.fileReadOnly ? hv.path : QString();
}

QByteArray RegistryStore::hiveArch(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->hives[id].data.arch;
}

QList<QByteArray> RegistryStore::hiveHeader(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->hives[id].data.headerComments;
}

void RegistryStore::setUserSid(const QString& sid) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (sid.isEmpty() || sid == d->sid) return;
  // A hive made empty here named the old SID in its header; the file must name the new one.
  const QByteArray oldHeader = ";; All keys relative to \\\\User\\\\" + d->sid.toLatin1();
  for (QByteArray& line : d->hives[UserHive].data.headerComments)
    if (line == oldHeader) line = ";; All keys relative to \\\\User\\\\" + sid.toLatin1();
  d->sid = sid;
  RegNode* userRoot = d->hiveRoot(UserHive);
  RegNode* users = d->users;
  std::size_t idx = 0;
  if (users->findSubkey(userRoot->name, &idx) == userRoot) {
    auto keep = users->subkeys[idx];
    users->subkeys.erase(users->subkeys.begin() + qsizetype(idx));
    keep->name = sid;
    users->findSubkey(sid, &idx);
    users->subkeys.insert(users->subkeys.begin() + qsizetype(idx), keep);
  }
  ++d->changes;
}

QString RegistryStore::userSid() const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->sid;
}

void RegistryStore::setWin64(bool win64) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  d->win64 = win64;
}

bool RegistryStore::isWin64() const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->win64;
}

void RegistryStore::setReadOnly(bool readOnly) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  d->readOnly = readOnly;
}

bool RegistryStore::isReadOnly() const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->readOnly;
}

quint64 RegistryStore::serial() const { return d->serial; }

void RegistryStore::putVolatileKey(HiveId hive, QStringView path, const std::vector<RegValue>& values) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  RegNode* cur = d->hiveRoot(hive);
  if (!cur) return;
  for (const QStringView comp : path.split(u'\\', Qt::SkipEmptyParts)) {
    std::size_t idx = 0;
    RegNode* child = cur->findSubkey(comp, &idx);
    if (!child) {
      child = cur->addSubkey(comp.toString(), idx);
      child->isVolatile = true;
      child->modified = HiveFile::now();
    }
    cur = child;
  }
  for (const RegValue& v : values) {
    std::size_t idx = 0;
    if (RegValue* old = cur->findValue(v.name, &idx)) *old = v;
    else cur->values.insert(cur->values.begin() + qsizetype(idx), v);
  }
  ++d->changes;
}

void RegistryStore::startAutoSave(int delayMs) {
  std::lock_guard<std::mutex> g(d->cvMutex);
  if (d->autoSave) return;
  d->autoSave = true;
  d->delayMs = std::max(1, delayMs);
  d->stopSaver = false;
  if (d->pending) d->startSaver();
}

void RegistryStore::stopAutoSave() {
  {
    std::lock_guard<std::mutex> g(d->cvMutex);
    d->stopSaver = true;
    d->autoSave = false;
  }
  d->cv.notify_all();
  if (d->saver.joinable()) d->saver.join();
}

bool RegistryStore::flush(QString* error, SaveResults* results) { return d->saveAll(error, false, results); }

bool RegistryStore::SaveResults::saved(int hive) const {
  if (hive >= 0 && hive <= HiveCount) return notSaved[hive].isEmpty();
  return std::all_of(std::begin(notSaved), std::end(notSaved), [](const QString& why) { return why.isEmpty(); });
}

QString RegistryStore::SaveResults::why(int hive) const {
  if (hive >= 0 && hive <= HiveCount) return notSaved[hive];
  for (const QString& w : notSaved)
    if (!w.isEmpty()) return w;
  return {};
}

bool RegistryStore::SaveResults::held(int hive) const {
  if (hive >= 0 && hive <= HiveCount) return heldBack[hive];
  // Hive -1: held only where every hive that did not save was held.
  bool any = false;
  for (int h = 0; h <= HiveCount; ++h) {
    if (notSaved[h].isEmpty()) continue;
    if (!heldBack[h]) return false;
    any = true;
  }
  return any;
}

void RegistryStore::SaveResults::fail(int hive, const QString& why, bool held) {
  if (hive < 0 || hive > HiveCount) return;
  notSaved[hive] = why.isEmpty() ? QStringLiteral("not saved") : why;
  heldBack[hive] = held;
}

int RegistryStore::hiveOfKey(HKEY root, QStringView subKey) const {
  // A key already deleted goes with its parent's save.
  for (QStringView path = subKey;;) {
    KeyRef k;
    if (openRootKey(root, path, KEY_READ, &k) == ERROR_SUCCESS) {
      std::shared_lock<std::shared_mutex> g(d->lock);
      const RegNode* n = k.node && !k.node->deleted ? k.node.get() : k.machineNode.get();
      return n && !n->deleted && n->hive >= 0 && n->hive <= Impl::MountSlot ? n->hive : -1;
    }
    if (path.isEmpty()) return -1;
    const qsizetype cut = path.lastIndexOf(u'\\');
    path = cut < 0 ? QStringView() : path.left(cut);
  }
}

bool RegistryStore::flushAtExit(QString* error) { return d->saveAll(error, true); }

void RegistryStore::leaveTreeToProcessEnd() { d->leftToProcessEnd = true; }

bool RegistryStore::readChangesFromDisk(QString* error) {
  bool ok = true;
  for (int h = 0; h < HiveCount; ++h) {
    // Never beside a save of the same files.
    std::lock_guard<std::mutex> saveLock(d->saveMutex);
    {
      std::shared_lock<std::shared_mutex> g(d->lock);
      if (d->hives[h].path.isEmpty()) continue;
    }
    ok = d->takeOverDiskChanges(h, error) && ok;
  }
  return ok;
}

namespace {

// Whether this user may read the file, asked as a hive is read: from its own folder.
bool mayRead(const QString& filePath) {
  const MachineFiles::Fd folder(MachineFiles::openHiveFolder(HostFiles::folderOf(filePath), O_PATH));
  return folder.valid() && MachineFiles::accessEntry(folder.get(), QFile::encodeName(HostFiles::fileNameOf(filePath)), R_OK);
}

} // namespace

win::LONG RegistryStore::mountHive(const QString& name, const QString& filePath) {
  if (name.isEmpty() || name.contains(u'\\') || filePath.isEmpty()) return win::ERROR_INVALID_PARAMETER;
  const QString canonical = HostFiles::realPath(filePath);
  if (canonical.isEmpty()) return win::ERROR_FILE_NOT_FOUND;
  {
    std::shared_lock<std::shared_mutex> g(d->lock);
    if (d->readOnly) return win::ERROR_ACCESS_DENIED;
    if (d->users->findSubkey(name)) return win::ERROR_ALREADY_EXISTS;
    for (const Impl::Hive& hv : d->hives)
      if (!hv.path.isEmpty() && HostFiles::realPath(hv.path) == canonical) return win::ERROR_SHARING_VIOLATION;
    if (!d->mountName.isEmpty()) return win::ERROR_NO_SYSTEM_RESOURCES;  // one at a time
  }
  QByteArray text;
  FileStamp stamp;
  QString error;
  switch (HiveFile::readFile(filePath, &text, &stamp, &error)) {
  case HiveFile::Read::Done: break;
  case HiveFile::Read::Missing: return win::ERROR_FILE_NOT_FOUND;
  case HiveFile::Read::LinkOut: return win::ERROR_ACCESS_DENIED;
  case HiveFile::Read::Refused:
    // Something there that is no hive file (a pipe, a device, a file too large), or no right to read.
    return mayRead(filePath) ? win::ERROR_BADDB : win::ERROR_ACCESS_DENIED;
  }
  HiveData hd;
  // A binary hive, or text Wine would not read: refused and left alone.
  if (!HiveFile::parse(text, filePath, &hd, &error)) return win::ERROR_BADDB;
  std::unique_lock<std::shared_mutex> g(d->lock);
  d->mountName = name;
  d->installHive(HiveId(Impl::MountSlot), std::move(hd));
  Impl::Hive& hv = d->hives[Impl::MountSlot];
  hv.path = filePath;
  hv.readOnly = false;
  hv.gen = hv.savedGen = 0;
  hv.baseText = text;
  hv.baseKept = true;
  hv.stamp = stamp;
  return win::ERROR_SUCCESS;
}

win::LONG RegistryStore::unmountHive(const QString& name) {
  {
    std::shared_lock<std::shared_mutex> g(d->lock);
    if (d->mountName.isEmpty() || !regNameEquals(d->mountName, name)) return win::ERROR_FILE_NOT_FOUND;
  }
  QString error;
  const bool saved = d->saveHive(Impl::MountSlot, &error);
  if (!saved) qWarning().noquote() << "saving a loaded hive failed:" << error;
  std::unique_lock<std::shared_mutex> g(d->lock);
  Impl::Hive& hv = d->hives[Impl::MountSlot];
  std::size_t idx = 0;
  if (hv.data.root && d->users->findSubkey(hv.data.root->name, &idx) == hv.data.root.get()) {
    markDeleted(hv.data.root.get());
    d->users->subkeys.erase(d->users->subkeys.begin() + qsizetype(idx));
  }
  hv = Impl::Hive();
  d->mountName.clear();
  ++d->changes;
  return saved ? win::ERROR_SUCCESS : win::ERROR_WRITE_FAULT;
}

QString RegistryStore::mountedHiveName() const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->mountName;
}

void RegistryStore::setSaveGate(std::function<QString()> gate) {
  std::lock_guard<std::mutex> g(d->observerMutex);
  d->saveGate = std::move(gate);
}

void RegistryStore::setSaveObserver(SaveObserver observer) {
  std::lock_guard<std::mutex> g(d->observerMutex);
  d->observer = std::move(observer);
}

bool RegistryStore::hasPendingChanges() const { return d->waiting && d->anyDirty(); }

void RegistryStore::setLookupCaches(bool on) { d->lookupCaches = on; }

void RegistryStore::setSaveHookForTests(std::function<void(HiveId)> hook) {
  std::lock_guard<std::mutex> g(d->observerMutex);
  d->saveHook = std::move(hook);
}

bool RegistryStore::isDirty(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return d->hives[id].gen != d->hives[id].savedGen;
}

QByteArray RegistryStore::serializeHive(HiveId id) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  return HiveFile::serialize(d->hives[id].data);
}

LONG RegistryStore::rootKey(HKEY root, KeyRef* out) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  KeyRef k;
  k.access = KEY_ALL_ACCESS;
  RegNode* n = nullptr;
  switch (root) {
  case HKEY_LOCAL_MACHINE: n = d->hiveRoot(SystemHive); break;
  case HKEY_USERS: n = d->users; break;
  case HKEY_CURRENT_USER: n = d->hiveRoot(UserHive); break;
  case HKEY_CURRENT_CONFIG: {
    Impl::WalkOpts o;
    if (d->walk(d->hiveRoot(SystemHive), u"System\\CurrentControlSet\\Hardware Profiles\\Current", o, &n,
                nullptr) != ERROR_SUCCESS)
      return ERROR_FILE_NOT_FOUND;
    break;
  }
  case HKEY_CLASSES_ROOT: {
    k.classes = true;
    RegNode* u = d->classesRoot(UserHive);
    RegNode* m = d->classesRoot(SystemHive);
    k.node = u ? u->shared_from_this() : nullptr;
    k.machineNode = m ? m->shared_from_this() : nullptr;
    *out = std::move(k);
    return ERROR_SUCCESS;
  }
  default:
    return ERROR_INVALID_HANDLE;
  }
  k.node = n->shared_from_this();
  *out = std::move(k);
  return ERROR_SUCCESS;
}

LONG RegistryStore::openKey(const KeyRef& base, QStringView subKey, REGSAM sam, KeyRef* out) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(base)) return r;
  if (base.classes) return d->openClasses(base, subKey, sam, false, 0, out, nullptr);
  return openBelow(base.node.get(), subKey, sam, out);
}

LONG RegistryStore::openRootKey(HKEY root, QStringView subKey, REGSAM sam, KeyRef* out) const {
  RegNode* base = nullptr;
  {
    std::shared_lock<std::shared_mutex> g(d->lock);
    switch (root) {
    case HKEY_LOCAL_MACHINE: base = d->hiveRoot(SystemHive); break;
    case HKEY_USERS: base = d->users; break;
    case HKEY_CURRENT_USER: base = d->hiveRoot(UserHive); break;
    default: break;
    }
    // The roots that are a node of their own: looked up and walked under one lock.
    if (base) {
      if (base->deleted) return ERROR_KEY_DELETED;
      return openBelow(base, subKey, sam, out);
    }
  }
  KeyRef k;
  if (LONG r = rootKey(root, &k)) return r;
  return openKey(k, subKey, sam, out);
}

// Under the lock: the key SubKey below Base (no classes view), opened with Sam.
LONG RegistryStore::openBelow(RegNode* base, QStringView subKey, REGSAM sam, KeyRef* out) const {
  RegNode* n = nullptr;
  if (LONG r = d->walkToOpen(base, subKey, d->wow32(sam), &n)) return r;
  REGSAM access = mapAccess(sam);
  if ((access & kWriteBits) && !d->writable(n)) {
    if (!(sam & kMaximumAllowed)) return ERROR_ACCESS_DENIED;
    access = KEY_READ;
  }
  out->node = n->shared_from_this();
  out->machineNode.reset();
  out->classes = false;
  out->classesPath.clear();
  out->access = access;
  out->wow64Key = sam & KEY_WOW64_64KEY;
  return ERROR_SUCCESS;
}

LONG RegistryStore::createKey(const KeyRef& base, QStringView subKey, DWORD options, REGSAM sam,
                              KeyRef* out, DWORD* disposition) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(base)) return r;
  if (base.classes) return d->openClasses(base, subKey, sam, true, options, out, disposition);
  Impl::WalkOpts o;
  o.wow32 = d->wow32(sam);
  RegNode* n = nullptr;
  bool created = false;
  LONG r = d->walk(base.node.get(), subKey, o, &n, nullptr);
  if (r == ERROR_FILE_NOT_FOUND) {
    if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    o.create = true;
    o.isVolatile = options & REG_OPTION_VOLATILE;
    r = d->walk(base.node.get(), subKey, o, &n, &created);
  }
  if (r != ERROR_SUCCESS) return r;
  REGSAM access = mapAccess(sam);
  if (!created && (access & kWriteBits) && !d->writable(n)) {
    if (!(sam & kMaximumAllowed)) return ERROR_ACCESS_DENIED;
    access = KEY_READ;
  }
  out->node = n->shared_from_this();
  out->machineNode.reset();
  out->classes = false;
  out->classesPath.clear();
  out->access = access;
  out->wow64Key = sam & KEY_WOW64_64KEY;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegistryStore::queryValue(const KeyRef& key, QStringView name, DWORD* type, BYTE* data,
                               DWORD* dataSize) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  const RegValue* v = d->findValueToRead(key, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  const DWORD len = DWORD(v->data.size());
  if (type) *type = v->type;
  if (data) {
    if (*dataSize < len) {
      *dataSize = len;
      return ERROR_MORE_DATA;
    }
    if (len) std::memcpy(data, v->data.constData(), len);
  }
  if (dataSize) *dataSize = len;
  return ERROR_SUCCESS;
}

LONG RegistryStore::queryValue(const KeyRef& key, QStringView name, DWORD* type, QByteArray* data) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const RegValue* v = d->findValueToRead(key, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  if (data) *data = v->data;
  return ERROR_SUCCESS;
}

LONG RegistryStore::setValue(const KeyRef& key, QStringView name, DWORD type, const BYTE* data,
                             DWORD dataSize) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (name.size() > kMaxValueNameLen) return ERROR_INVALID_PARAMETER;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  RegNode* n = d->writeTarget(key);
  if (!n) return ERROR_KEY_DELETED;
  if (!d->writable(n)) return ERROR_ACCESS_DENIED;
  std::size_t idx = 0;
  RegValue* v = n->findValue(name, &idx);
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(dataSize));
  // Writing what is already there is no change, as in Wine: the key keeps its time and the
  // hive is not saved for it.
  if (v && v->type == type && v->data == bytes) return ERROR_SUCCESS;
  const FILETIME64 modifiedBefore = n->modified;
  if (v) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    n->values.insert(n->values.begin() + qsizetype(idx), RegValue{name.toString(), type, std::move(bytes)});
  }
  d->touch(n);
  if (!v && !n->isVolatile && n->hive >= 0)
    d->lastCreation = {n, name.toString(), modifiedBefore, d->hives[n->hive].gen, d->hives[n->hive].savedGen};
  return ERROR_SUCCESS;
}

LONG RegistryStore::deleteValue(const KeyRef& key, QStringView name) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  RegNode* n = d->writeTarget(key);
  if (!n) return ERROR_KEY_DELETED;
  std::size_t idx = 0;
  if (!n->findValue(name, &idx)) return ERROR_FILE_NOT_FOUND;
  if (!d->writable(n)) return ERROR_ACCESS_DENIED;
  const Impl::Creation c = d->lastCreation;
  const bool undoesCreation = c.node == n && n->hive >= 0 && d->hives[n->hive].gen == c.genAfter &&
                              d->hives[n->hive].savedGen == c.savedGenBefore && n->values[idx].name == c.name;
  d->lastCreation = {};
  n->values.erase(n->values.begin() + qsizetype(idx));
  d->touch(n);
  if (undoesCreation) n->modified = c.modifiedBefore;
  return ERROR_SUCCESS;
}

LONG RegistryStore::deleteKey(const KeyRef& base, QStringView subKey, REGSAM viewSam, bool tree) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(base)) return r;
  Impl::WalkOpts o;
  o.wow32 = d->wow32(viewSam);
  o.followLast = false;  // deleting a link removes the link, never its target
  RegNode* n = nullptr;
  if (base.classes) {
    const QString path = joinPath(base.classesPath, subKey);
    RegNode* roots[2] = {d->classesRoot(UserHive), d->classesRoot(SystemHive)};
    LONG r = ERROR_FILE_NOT_FOUND;
    for (RegNode* start : roots) {
      if (start && (r = d->walk(start, path, o, &n, nullptr)) == ERROR_SUCCESS) break;
    }
    if (r != ERROR_SUCCESS) return r;
  } else {
    if (LONG r = d->walk(base.node.get(), subKey, o, &n, nullptr)) return r;
  }
  qsizetype i = 0;
  QStringView c;
  const bool self = !nextComponent(subKey, i, &c);
  if (d->isTopKey(n)) return ERROR_ACCESS_DENIED;
  if (tree && self) {
    // The key stays; its values and subkeys go.
    if (!d->writable(n)) return ERROR_ACCESS_DENIED;
    for (auto& s : n->subkeys) markDeleted(s.get());
    n->subkeys.clear();
    n->values.clear();
    d->touch(n);
    return ERROR_SUCCESS;
  }
  if (!d->writable(n)) return ERROR_ACCESS_DENIED;
  if (!tree && !n->subkeys.empty()) return ERROR_ACCESS_DENIED;
  RegNode* parent = n->parent;
  std::size_t idx = 0;
  if (parent->findSubkey(n->name, &idx) != n) return ERROR_FILE_NOT_FOUND;
  markDeleted(n);
  parent->subkeys.erase(parent->subkeys.begin() + qsizetype(idx));
  d->touch(parent);
  return ERROR_SUCCESS;
}

LONG RegistryStore::enumKey(const KeyRef& key, DWORD index, QString* name, FILETIME64* time) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  const RegNode* s = nullptr;
  if (key.classes) {
    s = d->withMerged(key, [index](const Impl::MergedLists& l) {
      return index < l.keys.size() ? l.keys[index] : nullptr;
    });
    if (!s) return ERROR_NO_MORE_ITEMS;
  } else {
    if (index >= key.node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    s = key.node->subkeys[index].get();
  }
  if (name) *name = s->name;
  if (time) *time = s->modified;
  return ERROR_SUCCESS;
}

LONG RegistryStore::enumValue(const KeyRef& key, DWORD index, QString* name, DWORD* type,
                              QByteArray* data) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const RegValue* v = nullptr;
  if (key.classes) {
    v = d->withMerged(key, [index](const Impl::MergedLists& l) {
      return index < l.values.size() ? l.values[index] : nullptr;
    });
    if (!v) return ERROR_NO_MORE_ITEMS;
  } else {
    if (index >= key.node->values.size()) return ERROR_NO_MORE_ITEMS;
    v = &key.node->values[index];
  }
  if (name) *name = v->name;
  if (type) *type = v->type;
  if (data) *data = v->data;
  return ERROR_SUCCESS;
}

LONG RegistryStore::queryInfo(const KeyRef& key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                              DWORD* maxValueNameLen, DWORD* maxValueLen, FILETIME64* lastWriteTime) const {
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD nk = 0, mk = 0, nv = 0, mvn = 0, mv = 0;
  FILETIME64 t = 0;
  auto countKey = [&](const RegNode* s) { ++nk; mk = std::max<DWORD>(mk, DWORD(s->name.size())); };
  auto countValue = [&](const RegValue* v) {
    ++nv;
    mvn = std::max<DWORD>(mvn, DWORD(v->name.size()));
    mv = std::max<DWORD>(mv, DWORD(v->data.size()));
  };
  if (key.classes) {
    d->withMerged(key, [&](const Impl::MergedLists& l) {
      for (const RegNode* s : l.keys) countKey(s);
      for (const RegValue* v : l.values) countValue(v);
      return 0;
    });
    if (Impl::alive(key.node)) t = key.node->modified;
    if (Impl::alive(key.machineNode)) t = std::max(t, key.machineNode->modified);
  } else {
    for (const auto& s : key.node->subkeys) countKey(s.get());
    for (const RegValue& v : key.node->values) countValue(&v);
    t = key.node->modified;
  }
  if (subKeys) *subKeys = nk;
  if (maxSubKeyLen) *maxSubKeyLen = mk;
  if (values) *values = nv;
  if (maxValueNameLen) *maxValueNameLen = mvn;
  if (maxValueLen) *maxValueLen = mv;
  if (lastWriteTime) *lastWriteTime = t;
  return ERROR_SUCCESS;
}

LONG RegistryStore::copyTree(const KeyRef& src, QStringView subKey, const KeyRef& dest) {
  std::unique_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(src)) return r;
  if (LONG r = d->checkKey(dest)) return r;
  RegNode* from = nullptr;
  Impl::WalkOpts o;
  o.wow32 = d->wow32(src.wow64Key ? KEY_WOW64_64KEY : 0);
  RegNode* start = src.classes ? d->writeTarget(src) : src.node.get();
  if (!start) return ERROR_KEY_DELETED;
  if (LONG r = d->walk(start, subKey, o, &from, nullptr)) return r;
  RegNode* to = d->writeTarget(dest);
  if (!to) return ERROR_KEY_DELETED;
  if (!d->writable(to)) return ERROR_ACCESS_DENIED;
  // Snapshot first: the destination may lie inside the source.
  RegNode snapshot;
  cloneInto(*from, &snapshot);
  std::function<void(const RegNode&, RegNode*)> merge = [&](const RegNode& s, RegNode* t) {
    for (const RegValue& v : s.values) {
      std::size_t idx = 0;
      if (RegValue* ex = t->findValue(v.name, &idx)) *ex = v;
      else t->values.insert(t->values.begin() + qsizetype(idx), v);
    }
    for (const auto& c : s.subkeys) {
      std::size_t idx = 0;
      RegNode* tc = t->findSubkey(c->name, &idx);
      if (!tc) {
        tc = t->addSubkey(c->name, idx);
        tc->isLink = c->isLink;
        tc->className = c->className;
        tc->hasClass = c->hasClass;
        tc->isVolatile = t->isVolatile;
      }
      tc->modified = HiveFile::now();
      merge(*c, tc);
    }
  };
  merge(snapshot, to);
  d->touch(to);
  return ERROR_SUCCESS;
}

HivePreload::HivePreload(const QStringList& paths, std::function<void()> onThread, std::function<void()> then)
    : m_paths(paths) {
  {
    Preloads& p = preloads();
    std::lock_guard<std::mutex> g(p.mutex);
    p.pending += paths;
  }
  m_thread = std::thread([paths, onThread = std::move(onThread), then = std::move(then)] {
    bool threadSet = !onThread;  // OnThread has run, or there is none
    Preloads& p = preloads();
    for (const QString& path : paths) {
      Preloaded r;
      r.path = path;
      // A file that does not parse is read again by its store, which tells why.
      if (HiveFile::readFile(path, &r.text, &r.stamp, nullptr) == HiveFile::Read::Done) {
        // A large hive (a machine's system.reg) is read in parts at once, the start waits for it:
        // this thread reads the first beside the others' threads.
        const int parts = HiveFile::partsFor(r.text.size());
        HiveFile::makeRoomForTree(r.text.size() / parts);
        if (!threadSet) onThread();
        threadSet = true;
        r.parsed = parts > 1 ? HiveFile::parseInParts(r.text, path, &r.data, nullptr, parts, onThread)
                             : HiveFile::parse(r.text, path, &r.data, nullptr);
      }
      std::lock_guard<std::mutex> g(p.mutex);
      p.pending.removeOne(path);
      if (r.parsed) p.ready.push_back(std::move(r));
      p.done.notify_all();
    }
    if (then)
      then();
  });
}

const RegistryStore::KeyView* RegistryStore::KeyView::subkey(QStringView n) const {
  for (const KeyView& k : subkeys)
    if (regNameEquals(k.name, n)) return &k;
  return nullptr;
}

const RegValue* RegistryStore::KeyView::value(QStringView n) const {
  for (const RegValue& v : values)
    if (regNameEquals(v.name, n)) return &v;
  return nullptr;
}

LONG RegistryStore::readChildren(const KeyRef& key, int depth, DWORD first, DWORD count,
                                 std::vector<KeyView>* out) const {
  out->clear();
  std::shared_lock<std::shared_mutex> g(d->lock);
  if (LONG r = d->checkKey(key)) return r;
  if (!(key.access & KEY_ENUMERATE_SUB_KEYS) || !(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // A key of the view is the user's side and the machine's (only the first outside the classes
  // view); a child is the child of either side of that name, its link followed as an open does.
  struct Sides {
    const RegNode* user;
    const RegNode* machine;
  };
  const auto child = [this](const RegNode* parent, QStringView name) -> const RegNode* {
    if (!parent) return nullptr;
    RegNode* c = parent->findSubkey(name);
    if (c && c->isLink) {
      RegNode* t = nullptr;
      if (d->followLink(c, 0, &t) != ERROR_SUCCESS) return nullptr;
      c = t;
    }
    return c && !c->deleted ? c : nullptr;
  };
  const auto names = [](const Sides& s) {
    std::vector<const RegNode*> r;
    const std::size_t na = s.user ? s.user->subkeys.size() : 0, nb = s.machine ? s.machine->subkeys.size() : 0;
    std::size_t i = 0, j = 0;
    r.reserve(na + nb);
    while (i < na || j < nb) {
      if (j >= nb) { r.push_back(s.user->subkeys[i++].get()); continue; }
      if (i >= na) { r.push_back(s.machine->subkeys[j++].get()); continue; }
      const int c = regNameCompare(s.user->subkeys[i]->name, s.machine->subkeys[j]->name);
      if (c <= 0) { r.push_back(s.user->subkeys[i++].get()); if (c == 0) ++j; }
      else r.push_back(s.machine->subkeys[j++].get());
    }
    return r;
  };
  const auto values = [](const Sides& s) {
    std::vector<RegValue> r;
    const std::size_t na = s.user ? s.user->values.size() : 0, nb = s.machine ? s.machine->values.size() : 0;
    std::size_t i = 0, j = 0;
    r.reserve(na + nb);
    while (i < na || j < nb) {
      if (j >= nb) { r.push_back(s.user->values[i++]); continue; }
      if (i >= na) { r.push_back(s.machine->values[j++]); continue; }
      const int c = regNameCompare(s.user->values[i].name, s.machine->values[j].name);
      if (c <= 0) { r.push_back(s.user->values[i++]); if (c == 0) ++j; }
      else r.push_back(s.machine->values[j++]);
    }
    return r;
  };
  std::function<void(const Sides&, const QString&, int, KeyView*)> fill = [&](const Sides& s, const QString& name,
                                                                                int levels, KeyView* v) {
    v->name = name;
    v->opens = s.user || s.machine;
    // The side that takes writes, as writeTarget and readOnlyHiveFile decide.
    const RegNode* target = s.user ? s.user : s.machine;
    v->changeable = d->writable(target);
    v->inReadOnlyFile = target && !d->readOnly && target->hive >= 0 && target->hive < HiveCount &&
                        d->hives[target->hive].readOnly && d->hives[target->hive].fileReadOnly;
    v->values = values(s);
    const std::vector<const RegNode*> below = names(s);
    v->subkeyCount = DWORD(below.size());
    if (levels <= 1) return;
    v->subkeys.resize(below.size());
    for (std::size_t i = 0; i < below.size(); ++i)
      fill({child(s.user, below[i]->name), child(s.machine, below[i]->name)}, below[i]->name, levels - 1, &v->subkeys[i]);
  };
  const Sides top{Impl::alive(key.node) ? key.node.get() : nullptr,
                  key.classes && Impl::alive(key.machineNode) ? key.machineNode.get() : nullptr};
  // Of one side alone the list is that side's: no merged copy of a large key for each call.
  const RegNode* single = !top.machine ? top.user : !top.user ? top.machine : nullptr;
  std::vector<const RegNode*> all;
  if (!single) all = names(top);
  const std::size_t size = single ? single->subkeys.size() : all.size();
  if (first >= size) return ERROR_NO_MORE_ITEMS;
  const std::size_t end = std::min<std::size_t>(size, std::size_t(first) + count);
  out->resize(end - first);
  for (std::size_t i = first; i < end; ++i) {
    const QString& name = single ? single->subkeys[i]->name : all[i]->name;
    fill({child(top.user, name), child(top.machine, name)}, name, depth, &(*out)[i - first]);
  }
  return ERROR_SUCCESS;
}

HivePreload::~HivePreload() {
  m_thread.join();
  Preloads& p = preloads();
  std::vector<Preloaded> left;  // freed once the lock is given back
  {
    std::lock_guard<std::mutex> g(p.mutex);
    for (auto it = p.ready.begin(); it != p.ready.end();) {
      if (m_paths.contains(it->path)) {
        left.push_back(std::move(*it));
        it = p.ready.erase(it);
      } else {
        ++it;
      }
    }
  }
}

} // namespace platform
