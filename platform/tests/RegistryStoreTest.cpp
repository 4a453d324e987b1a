#include "platform/MachineFiles.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace platform;
using namespace win;

namespace {

QByteArray readAllFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileForTest(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const QByteArray kSystem =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n#arch=win64\n"
    "\n[Software\\\\A] 1589880012\n"
    "#time=1d62dbeb2d34487\n"
    "\"v\"=dword:00000001\n";

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = dir.filePath(QStringLiteral("system.reg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kSystem);
    f.close();
    QString error;
    ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, path, false, &error)) << error.toStdString();
    ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &hklm), ERROR_SUCCESS);
  }
  QTemporaryDir dir;
  QString path;
  RegistryStore store;
  RegistryStore::KeyRef hklm;
};

} // namespace

TEST_F(StoreTest, UnchangedHiveSerializesAsLoaded) {
  EXPECT_EQ(store.serializeHive(RegistryStore::SystemHive), kSystem);
  EXPECT_FALSE(store.isDirty(RegistryStore::SystemHive));
  EXPECT_TRUE(store.flush());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), kSystem);
}

TEST_F(StoreTest, ChangeMarksDirtyAndSettingTheSameValueAgainStaysReadable) {
  RegistryStore::KeyRef k;
  ASSERT_EQ(store.openKey(hklm, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
  const quint32 two = 2;
  ASSERT_EQ(store.setValue(k, u"V", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);
  EXPECT_TRUE(store.isDirty(RegistryStore::SystemHive));
  EXPECT_TRUE(store.serializeHive(RegistryStore::SystemHive).contains("\"v\"=dword:00000002"));
  EXPECT_TRUE(store.flush());
  EXPECT_FALSE(store.isDirty(RegistryStore::SystemHive));
}

// Wine saved the hive meanwhile (a value gone, one added, a key added): reading it again shows
// what Wine left, while a change of ours not yet saved stays on top and is saved with it; a
// file unchanged since is not read again.
TEST_F(StoreTest, ReadingChangesFromDiskKeepsOurUnsavedChangeOnTop) {
  RegistryStore::KeyRef k;
  ASSERT_EQ(store.openKey(hklm, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
  const quint32 seven = 7;
  ASSERT_EQ(store.setValue(k, u"ours", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_SUCCESS);
  EXPECT_TRUE(store.readChangesFromDisk());
  EXPECT_TRUE(store.isDirty(RegistryStore::SystemHive));

  QByteArray wine = kSystem;
  wine.replace("\"v\"=dword:00000001\n", "\"w\"=dword:00000002\n");
  wine += "\n[Software\\\\B] 1589880013\n#time=1d62dbeb2d34488\n\"x\"=\"y\"\n";
  const QString fresh = path + QStringLiteral(".new");
  ASSERT_TRUE(writeFileForTest(fresh, wine));
  ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
  QString error;
  ASSERT_TRUE(store.readChangesFromDisk(&error)) << error.toStdString();

  DWORD type = 0;
  QByteArray data;
  EXPECT_EQ(store.queryValue(k, u"v", &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(store.queryValue(k, u"w", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(store.queryValue(k, u"ours", &type, &data), ERROR_SUCCESS);
  RegistryStore::KeyRef b;
  EXPECT_EQ(store.openKey(hklm, u"software\\b", KEY_READ | KEY_WOW64_64KEY, &b), ERROR_SUCCESS);
  ASSERT_TRUE(store.flush(&error)) << error.toStdString();
  const QByteArray saved = readAllFile(path);
  EXPECT_TRUE(saved.contains("\"ours\"=dword:00000007")) << saved.constData();
  EXPECT_TRUE(saved.contains("\"w\"=dword:00000002")) << saved.constData();
  EXPECT_FALSE(saved.contains("\"v\"=")) << saved.constData();

  // A file that no longer parses leaves the hive as it was, and says why.
  ASSERT_TRUE(writeFileForTest(path, "not a hive"));
  error.clear();
  EXPECT_FALSE(store.readChangesFromDisk(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(store.queryValue(k, u"w", &type, &data), ERROR_SUCCESS);
}

// A value written as it already stands changes nothing: the key keeps its time and the hive
// is not saved for it (a start rewrites settings it already has). Type or data that differ are
// changes.
TEST_F(StoreTest, WritingTheValueThatIsAlreadyThereIsNoChange) {
  const quint32 one = 1, two = 2;
  const struct {
    const char* write;
    DWORD type;
    quint32 value;
    DWORD size;
    bool change;
  } cases[] = {
      {"same type and data", REG_DWORD, one, 4, false},
      {"other data", REG_DWORD, two, 4, true},
      {"same bytes as another type", REG_BINARY, one, 4, true},
      {"shorter data", REG_DWORD, one, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    RegistryStore fresh;
    QString error;
    ASSERT_TRUE(fresh.loadHive(RegistryStore::SystemHive, path, false, &error));
    RegistryStore::KeyRef root, key;
    ASSERT_EQ(fresh.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    ASSERT_EQ(fresh.openKey(root, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    ASSERT_EQ(fresh.setValue(key, u"v", c.type, reinterpret_cast<const BYTE*>(&c.value), c.size), ERROR_SUCCESS);
    EXPECT_EQ(fresh.isDirty(RegistryStore::SystemHive), c.change);
    EXPECT_EQ(fresh.serializeHive(RegistryStore::SystemHive) == kSystem, !c.change);
  }
}

// A value written and deleted again before anything else changed in the hive (the start's
// rights check) leaves the hive as loaded: the save finds nothing new and leaves the file
// alone. Anything else in between, or a save in between, keeps it a change.
TEST_F(StoreTest, AValueWrittenAndDeletedAgainLeavesTheHiveAsItWas) {
  const quint32 one = 1;
  const struct {
    const char* between;
    std::function<void(RegistryStore&, RegistryStore::KeyRef&)> act;
    bool change;
  } cases[] = {
      {"nothing", [](RegistryStore&, RegistryStore::KeyRef&) {}, false},
      {"another value set", [&](RegistryStore& st, RegistryStore::KeyRef& k) {
         st.setValue(k, u"other", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
       }, true},
      {"a save", [](RegistryStore& st, RegistryStore::KeyRef&) { st.flush(); }, true},
      {"the value set again to other data", [](RegistryStore& st, RegistryStore::KeyRef& k) {
         const quint32 two = 2;
         st.setValue(k, u"probe", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kSystem);
    f.close();
    RegistryStore fresh;
    QString error;
    ASSERT_TRUE(fresh.loadHive(RegistryStore::SystemHive, path, false, &error));
    RegistryStore::KeyRef root, key;
    ASSERT_EQ(fresh.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    ASSERT_EQ(fresh.openKey(root, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    ASSERT_EQ(fresh.setValue(key, u"probe", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    c.act(fresh, key);
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ASSERT_EQ(fresh.deleteValue(key, u"probe"), ERROR_SUCCESS);
    EXPECT_EQ(fresh.queryValue(key, u"probe", nullptr, static_cast<QByteArray*>(nullptr)), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(fresh.serializeHive(RegistryStore::SystemHive) == kSystem, !c.change);
    ASSERT_TRUE(fresh.flush());
    EXPECT_FALSE(fresh.isDirty(RegistryStore::SystemHive));
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A save that writes replaces the file.
    EXPECT_EQ(after.st_ino != before.st_ino, c.change);
  }
}

// The saver writes every change on its own, whether the change came before it was started,
// after it, or after it was stopped and started again; a stopped saver writes nothing.
TEST_F(StoreTest, AutoSaveWritesChangesFromBeforeAndAfterItsStart) {
  RegistryStore::KeyRef k;
  ASSERT_EQ(store.openKey(hklm, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
  const auto set = [&](const char16_t* name) {
    const quint32 one = 1;
    ASSERT_EQ(store.setValue(k, name, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  };
  const auto fileHas = [&](const char* name) {
    for (int i = 0; i < 300; ++i) {
      QFile f(path);
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  set(u"before");
  store.startAutoSave(5);
  EXPECT_TRUE(fileHas("\"before\""));
  set(u"after");
  EXPECT_TRUE(fileHas("\"after\""));
  store.stopAutoSave();
  set(u"stopped");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("\"stopped\""));
  store.startAutoSave(5);
  EXPECT_TRUE(fileHas("\"stopped\""));
}

namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the saver once, between taking its snapshot and writing, until released.
struct SaverGate {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  bool released = false;
  bool used = false;
  void hook(RegistryStore::HiveId) {
    std::unique_lock<std::mutex> g(m);
    if (used) return;
    used = held = true;
    cv.notify_all();
    cv.wait(g, [&] { return released; });
  }
  bool waitHeld() {
    std::unique_lock<std::mutex> g(m);
    // A bound only so a broken saver fails the test instead of hanging it.
    return cv.wait_for(g, std::chrono::minutes(2), [&] { return held; });
  }
  void release() {
    std::lock_guard<std::mutex> g(m);
    released = true;
    cv.notify_all();
  }
};

struct SaverGateOpener {
  SaverGate& gate;
  ~SaverGateOpener() { gate.release(); }
};

} // namespace

// Whatever changes while the saver writes (a value set or deleted, a value created since the
// last save deleted again, keys made and deleted), the save after them and the exit write the
// last state: the saver is never told that a state it did not write is saved.
TEST_F(StoreTest, ChangesWhileTheSaverWritesAreSavedAfterIt) {
  using Act = std::function<void(RegistryStore&, RegistryStore::KeyRef&, RegistryStore::KeyRef&)>;
  const auto dword = [](RegistryStore& st, RegistryStore::KeyRef& k, const char16_t* name, quint32 v) {
    EXPECT_EQ(st.setValue(k, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  };
  const auto makeKey = [](RegistryStore& st, RegistryStore::KeyRef& root, const char16_t* path) {
    RegistryStore::KeyRef made;
    EXPECT_EQ(st.createKey(root, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &made, nullptr), ERROR_SUCCESS);
    return made;
  };
  const struct {
    const char* name;
    Act before;  // makes the hive dirty, so the saver starts
    Act during;  // while the saver holds its snapshot
  } cases[] = {
      {"a value created since the last save deleted again",
       [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"fresh", 1); },
       [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) {
         EXPECT_EQ(st.deleteValue(k, u"fresh"), ERROR_SUCCESS);
       }},
      {"a value set", [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"v", 2); },
       [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"v", 3); }},
      {"a value deleted", [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"w", 2); },
       [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) {
         EXPECT_EQ(st.deleteValue(k, u"v"), ERROR_SUCCESS);
       }},
      {"a key made", [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"v", 2); },
       [&](RegistryStore& st, RegistryStore::KeyRef& root, RegistryStore::KeyRef&) { makeKey(st, root, u"Software\\New"); }},
      {"a key deleted",
       [&](RegistryStore& st, RegistryStore::KeyRef& root, RegistryStore::KeyRef&) {
         RegistryStore::KeyRef gone = makeKey(st, root, u"Software\\Gone");
         dword(st, gone, u"x", 1);
       },
       [&](RegistryStore& st, RegistryStore::KeyRef& root, RegistryStore::KeyRef&) {
         EXPECT_EQ(st.deleteKey(root, u"Software\\Gone", KEY_WOW64_64KEY, true), ERROR_SUCCESS);
       }},
      {"every kind in a row",
       [&](RegistryStore& st, RegistryStore::KeyRef&, RegistryStore::KeyRef& k) { dword(st, k, u"fresh", 1); },
       [&](RegistryStore& st, RegistryStore::KeyRef& root, RegistryStore::KeyRef& k) {
         EXPECT_EQ(st.deleteValue(k, u"fresh"), ERROR_SUCCESS);
         dword(st, k, u"v", 9);
         RegistryStore::KeyRef made = makeKey(st, root, u"Software\\Made");
         dword(st, made, u"m", 1);
         makeKey(st, root, u"Software\\Brief");
         EXPECT_EQ(st.deleteKey(root, u"Software\\Brief", KEY_WOW64_64KEY, true), ERROR_SUCCESS);
         dword(st, k, u"again", 1);
         EXPECT_EQ(st.deleteValue(k, u"again"), ERROR_SUCCESS);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileForTest(path, kSystem));
    QByteArray last;
    {
      // The gate outlives the store: its exit save passes the hook too. Opened again before the
      // store ends, so a step that failed early leaves no saver held.
      SaverGate gate;
      RegistryStore st;
      const SaverGateOpener openAtEnd{gate};
      QString error;
      ASSERT_TRUE(st.loadHive(RegistryStore::SystemHive, path, false, &error)) << error.toStdString();
      RegistryStore::KeyRef root, key;
      ASSERT_EQ(st.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
      ASSERT_EQ(st.openKey(root, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
      st.setSaveHookForTests([&](RegistryStore::HiveId id) { gate.hook(id); });
      c.before(st, root, key);
      st.startAutoSave(1);
      ASSERT_TRUE(gate.waitHeld());
      c.during(st, root, key);
      // And one change after them all, the one a counter gone back would take for saved.
      dword(st, key, u"next", 1);
      last = st.serializeHive(RegistryStore::SystemHive);
      gate.release();
      ASSERT_TRUE(st.flush());
      EXPECT_FALSE(st.isDirty(RegistryStore::SystemHive));
      EXPECT_EQ(fileBytes(path), last);
      dword(st, key, u"atExit", 1);
      last = st.serializeHive(RegistryStore::SystemHive);
    }
    EXPECT_EQ(fileBytes(path), last);
  }
}

TEST_F(StoreTest, ConcurrentReadersAndWritersKeepTheTreeWhole) {
  std::atomic<bool> failed{false};
  auto writer = [&](int id) {
    for (int i = 0; i < 300; ++i) {
      RegistryStore::KeyRef k;
      const QString key = QStringLiteral("Software\\T%1\\k%2").arg(id).arg(i % 17);
      if (store.createKey(hklm, key, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k, nullptr) != ERROR_SUCCESS) failed = true;
      const quint32 v = quint32(i);
      if (store.setValue(k, u"v", REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS) failed = true;
      if (i % 5 == 0) store.deleteKey(hklm, QStringLiteral("Software\\T%1").arg(id), KEY_WOW64_64KEY, true);
    }
  };
  auto reader = [&] {
    for (int i = 0; i < 300; ++i) {
      RegistryStore::KeyRef k;
      if (store.openKey(hklm, u"Software", KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) failed = true;
      QString name;
      for (DWORD j = 0; store.enumKey(k, j, &name, nullptr) == ERROR_SUCCESS; ++j) {}
      store.serializeHive(RegistryStore::SystemHive);
    }
  };
  std::thread t1(writer, 1), t2(writer, 2), t3(reader), t4(reader);
  t1.join(); t2.join(); t3.join(); t4.join();
  EXPECT_FALSE(failed);
  HiveData back;
  QString error;
  EXPECT_TRUE(HiveFile::parse(store.serializeHive(RegistryStore::SystemHive), QStringLiteral("x"), &back, &error))
      << error.toStdString();
}

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Replaced the way Wine saves: a new file renamed over the old one.
bool replaceFile(const QString& path, const QByteArray& bytes) {
  return writeFile(path + QStringLiteral(".new"), bytes) && std::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                                                        QFile::encodeName(path).constData()) == 0;
}

} // namespace

// A store takes what a preload read only while the file on disk is still the one it read.
TEST(HivePreloadTest, StoreSeesTheFileAsItIsWhenItLoads) {
  const QByteArray two = QByteArray(kSystem).replace("dword:00000001", "dword:00000002");
  const struct {
    const char* name;
    std::function<bool(const QString&)> change;
    bool loads;
    quint32 value;
  } cases[] = {
      {"unchanged", [](const QString&) { return true; }, true, 1},
      {"replaced after the read", [&](const QString& p) { return replaceFile(p, two); }, true, 2},
      {"rewritten in place, longer", [&](const QString& p) { return writeFile(p, two + "\n\"w\"=dword:00000003\n"); }, true, 2},
      {"damaged after the read", [](const QString& p) { return replaceFile(p, "WINE REGISTRY Version 2\n[Broken\n"); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("system.reg"));
    const QString marker = dir.filePath(QStringLiteral("user.reg"));
    ASSERT_TRUE(writeFile(path, kSystem));
    ASSERT_TRUE(writeFile(marker, kSystem));
    HivePreload preload({path, marker});
    // The files are read in order: once the marker is taken the first one has been read.
    RegistryStore first;
    QString error;
    ASSERT_TRUE(first.loadHive(RegistryStore::UserHive, marker, false, &error));
    ASSERT_TRUE(c.change(path));
    RegistryStore store;
    ASSERT_EQ(store.loadHive(RegistryStore::SystemHive, path, false, &error), c.loads) << error.toStdString();
    if (!c.loads) {
      EXPECT_TRUE(error.contains(QStringLiteral("system.reg:2"))) << error.toStdString();
      continue;
    }
    RegistryStore::KeyRef k;
    ASSERT_EQ(store.openRootKey(HKEY_LOCAL_MACHINE, u"Software\\A", KEY_READ | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
    DWORD type = 0, v = 0, size = sizeof v;
    ASSERT_EQ(store.queryValue(k, u"v", &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, c.value);
  }
}

// Something that is no regular file (a pipe nobody writes) is not waited for.
TEST(HivePreloadTest, APipeInPlaceOfAHiveDoesNotHoldTheStart) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("system.reg"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  { HivePreload preload({fifo}); }
  SUCCEED();
}

namespace {

// A hive in Wine's order large enough for the start to read it in two halves.
QByteArray largeSortedHive() {
  QByteArray t = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  for (int a = 0; a < 40; ++a)
    for (int b = 0; b < 120; ++b) {
      const QByteArray top = a < 20 ? "Software\\\\Classes\\\\C" : "System\\\\S";
      t += "\n[" + top + QByteArray::number(1000 + a) + "\\\\K" + QByteArray::number(1000 + b) +
           "] 1600000000\n#time=1d62dbeb2d34487\n\"Value\"=\"some text to fill the hive a little\"\n"
           "\"n\"=dword:00000001\n";
    }
  return t;
}

} // namespace

// A key another tool appended after Wine's last key is read as Wine reads it: the start reads
// the hive whole, and every key is found.
TEST(HivePreloadTest, AKeyAppendedOutOfOrderIsFoundAtTheStart) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  const QByteArray text = largeSortedHive() + "\n[Software\\\\Acme\\\\Settings] 1600000000\n\"x\"=dword:00000001\n";
  ASSERT_GT(text.size(), 512 * 1024);
  ASSERT_TRUE(writeFile(path, text));
  HiveData whole;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, path, &whole, &error));
  HivePreload preload({path});
  RegistryStore store;
  ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, path, false, &error)) << error.toStdString();
  EXPECT_EQ(store.serializeHive(RegistryStore::SystemHive), HiveFile::serialize(whole));
  for (const char16_t* key : {u"Software\\Acme\\Settings", u"Software\\Classes", u"Software\\Classes\\C1000\\K1000",
                              u"Software\\Classes\\C1019\\K1119", u"System\\S1039\\K1119"}) {
    RegistryStore::KeyRef k;
    EXPECT_EQ(store.openRootKey(HKEY_LOCAL_MACHINE, key, KEY_READ | KEY_WOW64_64KEY, &k), ERROR_SUCCESS)
        << QString::fromUtf16(key).toStdString();
  }
}

namespace {

struct stat lstatOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

} // namespace

// A hive file is read only when it is a regular file of a hive's size: a pipe, a device or a
// file past the limit is refused with the file named, never read until memory runs out or
// waited on. A link is read when it stays in the hive's folder; one that leads out is not the
// machine's hive: its keys stay empty and read-only, and nothing is written over the link.
TEST(HiveFiles, OnlyRegularFilesOfTheirFolderAreReadAsHives) {
  enum Outcome { Loads, EmptyReadOnly, Refused };
  QTemporaryDir outside;
  const QString outsideHive = outside.filePath(QStringLiteral("elsewhere.reg"));
  ASSERT_TRUE(writeFile(outsideHive, kSystem));
  const struct {
    const char* name;
    std::function<void(const QString& folder, const QString& hive)> make;
    Outcome outcome;
    const char* why;  // part of the error
  } cases[] = {
      {"a pipe", [](const QString&, const QString& h) { ::mkfifo(QFile::encodeName(h).constData(), 0600); }, Refused,
       "not a regular file"},
      {"a link to a pipe in the folder",
       [](const QString& f, const QString& h) {
         ::mkfifo(QFile::encodeName(f + QStringLiteral("/pipe")).constData(), 0600);
         QFile::link(QStringLiteral("pipe"), h);
       },
       Refused, "not a regular file"},
      {"a file past the limit",
       [](const QString&, const QString& h) {
         QFile f(h);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(HiveFile::kMaxFileSize + 1));  // sparse: takes no room
       },
       Refused, "larger than"},
      {"a folder", [](const QString&, const QString& h) { QDir().mkpath(h); }, Refused, "not a regular file"},
      {"a link to a device", [](const QString&, const QString& h) { QFile::link(QStringLiteral("/dev/zero"), h); },
       EmptyReadOnly, "leads out"},
      {"a link out of the folder", [&](const QString&, const QString& h) { QFile::link(outsideHive, h); }, EmptyReadOnly,
       "leads out"},
      {"a link to nothing", [](const QString&, const QString& h) { QFile::link(QStringLiteral("missing.reg"), h); },
       EmptyReadOnly, "leads out"},
      {"a link to a hive in the folder",
       [](const QString& f, const QString& h) {
         ASSERT_TRUE(QDir().mkpath(f + QStringLiteral("/kept")));
         ASSERT_TRUE(writeFile(f + QStringLiteral("/kept/system.reg"), kSystem));
         QFile::link(QStringLiteral("kept/system.reg"), h);
       },
       Loads, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString hive = dir.filePath(QStringLiteral("system.reg"));
    c.make(dir.path(), hive);
    const struct stat before = lstatOf(hive);
    QByteArray linkTarget = QFile::encodeName(QFileInfo(hive).symLinkTarget());
    RegistryStore store;
    QString error;
    const bool loaded = store.loadHive(RegistryStore::SystemHive, hive, false, &error);
    EXPECT_EQ(loaded, c.outcome != Refused);
    if (c.outcome == Refused) {
      EXPECT_TRUE(error.contains(hive) && error.contains(QLatin1String(c.why))) << error.toStdString();
      continue;
    }
    RegistryStore::KeyRef root, k;
    ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    const LONG opened = store.openKey(root, u"Software\\A", KEY_READ | KEY_WOW64_64KEY, &k);
    EXPECT_EQ(opened == ERROR_SUCCESS, c.outcome == Loads);
    EXPECT_EQ(store.isHiveReadOnly(RegistryStore::SystemHive), c.outcome == EmptyReadOnly);
    const LONG made = store.createKey(root, u"Software\\New", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k, nullptr);
    EXPECT_EQ(made, c.outcome == Loads ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    EXPECT_TRUE(store.flush());
    if (c.outcome == Loads) {
      // The save replaced the link with the hive; the file it led to is as it was.
      EXPECT_TRUE(S_ISREG(lstatOf(hive).st_mode));
      EXPECT_TRUE(readAllFile(hive).contains("[Software\\\\New]"));
      EXPECT_EQ(readAllFile(dir.filePath(QStringLiteral("kept/system.reg"))), kSystem);
    } else {
      EXPECT_TRUE(S_ISLNK(lstatOf(hive).st_mode));
      EXPECT_EQ(lstatOf(hive).st_ino, before.st_ino);
      EXPECT_EQ(QFile::encodeName(QFileInfo(hive).symLinkTarget()), linkTarget);
    }
  }
  EXPECT_EQ(readAllFile(outsideHive), kSystem);
}

// A save keeps the hive's mode, and a hive loaded below HKEY_USERS is refused the same way
// when it is no regular file.
TEST(HiveFiles, SavesKeepTheModeAndMountsReadOnlyRegularFiles) {
  QTemporaryDir dir;
  const QString hive = dir.filePath(QStringLiteral("system.reg"));
  ASSERT_TRUE(writeFile(hive, kSystem));
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0600), 0);
  RegistryStore store;
  QString error;
  ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, hive, false, &error));
  RegistryStore::KeyRef root, k;
  ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
  ASSERT_EQ(store.createKey(root, u"Software\\New", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k, nullptr), ERROR_SUCCESS);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(lstatOf(hive).st_mode & 07777, 0600u);
  ASSERT_EQ(store.createKey(root, u"Software\\Newer", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k, nullptr), ERROR_SUCCESS);
  ASSERT_TRUE(store.flushAtExit());
  EXPECT_EQ(lstatOf(hive).st_mode & 07777, 0600u);

  const QString pipe = dir.filePath(QStringLiteral("pipe.reg"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_EQ(store.mountHive(QStringLiteral("Pipe"), pipe), ERROR_BADDB);
}

// The save at the program's end writes the file a save writes, the whole text of the tree, over
// the same changes: a value set, Wine's save taken over beneath ours, a value set and taken
// away again (no write).
// After it the store keeps working: a later change is saved, and a file Wine wrote after it is
// refused with the reason instead of being written over (there is no text left to merge with).
TEST(HiveFiles, TheSaveAtTheEndWritesWhatASaveWrites) {
  const quint32 seven = 7;
  QByteArray wine = kSystem;
  wine += "\n[Software\\\\Wine] 1589880013\n#time=1d62dbeb2d34488\n\"x\"=\"y\"\n";
  const struct {
    const char* what;
    std::function<void(RegistryStore&, RegistryStore::KeyRef&, const QString&)> act;
    bool written;
  } cases[] = {
      {"a value set",
       [&](RegistryStore& st, RegistryStore::KeyRef& k, const QString&) {
         st.setValue(k, u"ours", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
       },
       true},
      {"Wine saved the hive meanwhile",
       [&](RegistryStore& st, RegistryStore::KeyRef& k, const QString& path) {
         st.setValue(k, u"ours", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
         ASSERT_TRUE(replaceFile(path, wine));
       },
       true},
      {"a value set and taken away again",
       [&](RegistryStore& st, RegistryStore::KeyRef& k, const QString&) {
         st.setValue(k, u"probe", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
         st.deleteValue(k, u"probe");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    QByteArray files[2];
    for (const bool atEnd : {false, true}) {
      const QString path = dir.filePath(atEnd ? QStringLiteral("end.reg") : QStringLiteral("plain.reg"));
      ASSERT_TRUE(writeFile(path, kSystem));
      RegistryStore store;
      QString error;
      ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, path, false, &error));
      RegistryStore::KeyRef root, k;
      ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
      ASSERT_EQ(store.openKey(root, u"software\\a", KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
      c.act(store, k, path);
      const ino_t before = lstatOf(path).st_ino;
      ASSERT_TRUE(atEnd ? store.flushAtExit(&error) : store.flush(&error)) << error.toStdString();
      EXPECT_FALSE(store.isDirty(RegistryStore::SystemHive));
      EXPECT_EQ(lstatOf(path).st_ino != before, c.written);
      // The whole text of the very tree it saved (the two stores' keys differ in their times).
      files[atEnd] = readAllFile(path);
      EXPECT_EQ(files[atEnd], store.serializeHive(RegistryStore::SystemHive));
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), atEnd ? 2 : 1);
      if (!atEnd) continue;
      const quint32 eight = 8;
      ASSERT_EQ(store.setValue(k, u"later", REG_DWORD, reinterpret_cast<const BYTE*>(&eight), 4), ERROR_SUCCESS);
      ASSERT_TRUE(store.flush(&error)) << error.toStdString();
      EXPECT_EQ(readAllFile(path), store.serializeHive(RegistryStore::SystemHive));
      ASSERT_TRUE(store.flushAtExit(&error));
      ASSERT_EQ(store.setValue(k, u"last", REG_DWORD, reinterpret_cast<const BYTE*>(&eight), 4), ERROR_SUCCESS);
      ASSERT_TRUE(store.flushAtExit(&error)) << error.toStdString();
      EXPECT_TRUE(readAllFile(path).contains("\"last\"=dword:00000008"));
      ASSERT_TRUE(replaceFile(path, wine));
      ASSERT_EQ(store.deleteValue(k, u"last"), ERROR_SUCCESS);
      EXPECT_FALSE(store.flush(&error));
      EXPECT_TRUE(error.contains(path)) << error.toStdString();
      EXPECT_EQ(readAllFile(path), wine);
      // Its destructor tries once more and fails the same way; the file stays Wine's.
    }
    for (const QByteArray& file : files) {
      EXPECT_EQ(file.contains("\"ours\"=dword:00000007"), c.written);
      EXPECT_EQ(file.contains("[Software\\\\Wine]"), QByteArray(c.what).startsWith("Wine"));
      EXPECT_EQ(file.size(), files[0].size());
    }
  }
}

// Wine's server reads the hives as it starts and writes back what it read as it ends. Wine
// starting at any point of a save, or writing its file at any point, loses no key of either
// side: a save Wine may have read over stays unsaved until Wine's end, and a key Wine's file
// lacks counts as deleted only against a text Wine surely read.
TEST(HiveFiles, WineStartingOrWritingDuringASaveLosesNoKeyOfEitherSide) {
  enum class At { Write, Rename, Saved };  // the save's hook, just before the rename, just after it
  const struct {
    const char* what;
    At at;
    bool starts;  // a server starts there (reads the file) and runs on; else one writes its file there
    bool held;    // the save waits for Wine's end
  } cases[] = {
      {"a server starts before the write", At::Write, true, true},
      {"a server starts before the rename", At::Rename, true, true},
      {"a server starts right after the rename", At::Saved, true, true},
      {"a server writes its file just before the rename", At::Rename, false, false},
      {"a server writes its file just after the rename", At::Saved, false, true},
  };
  // Wine's file: what its server read, without Software\A (deleted by Wine), with a key of its own.
  const auto wineFile = [](QByteArray read) {
    const qsizetype a = read.indexOf("\n[Software\\\\A]");
    const qsizetype next = a < 0 ? -1 : read.indexOf("\n[", a + 1);
    if (a >= 0) read.remove(a, (next < 0 ? read.size() : next) - a);
    return read + "\n[Software\\\\Wine] 1589880013\n#time=1d62dbeb2d34488\n\"x\"=\"y\"\n";
  };
  struct NoGapHook {
    ~NoGapHook() { MachineFiles::setGapHook({}); }
  } noGapHook;
  for (const auto& c : cases) {
    for (const bool atEnd : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (atEnd ? ", the save at the end" : ""));
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("system.reg"));
      ASSERT_TRUE(writeFile(path, kSystem));
      RegistryStore store;
      QString error;
      ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, path, false, &error));
      RegistryStore::KeyRef root, ours;
      ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
      ASSERT_EQ(store.createKey(root, u"Software\\Ours", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &ours, nullptr),
                ERROR_SUCCESS);
      const quint32 seven = 7;
      ASSERT_EQ(store.setValue(ours, u"v", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_SUCCESS);
      bool running = false, acted = false;
      QByteArray read;  // what Wine's server read as it started
      store.setSaveGate([&] { return running ? QStringLiteral("Wine runs") : QString(); });
      const auto wine = [&](At at) {
        if (acted || at != c.at) return;
        acted = true;
        if (c.starts) {
          read = readAllFile(path);
          running = true;
        } else {
          EXPECT_TRUE(replaceFile(path, wineFile(readAllFile(path))));
        }
      };
      store.setSaveHookForTests([&](RegistryStore::HiveId) { wine(At::Write); });
      MachineFiles::setGapHook([&](const char* gap) {
        if (std::strcmp(gap, "hive-save-rename") == 0) wine(At::Rename);
        if (std::strcmp(gap, "hive-saved") == 0) wine(At::Saved);
      });
      EXPECT_EQ(atEnd ? store.flushAtExit(&error) : store.flush(&error), !c.held) << error.toStdString();
      EXPECT_TRUE(acted);
      EXPECT_EQ(store.isDirty(RegistryStore::SystemHive), c.held);
      if (c.held) EXPECT_TRUE(store.hasPendingChanges());
      if (c.starts) {
        // Held while Wine runs; at its end it writes back what it read, with its own changes.
        EXPECT_FALSE(store.flush());
        running = false;
        ASSERT_TRUE(replaceFile(path, wineFile(read)));
      }
      ASSERT_TRUE(store.flush(&error)) << error.toStdString();
      EXPECT_FALSE(store.isDirty(RegistryStore::SystemHive));
      const QByteArray file = readAllFile(path);
      EXPECT_TRUE(file.contains("[Software\\\\Ours]")) << file.constData();
      EXPECT_TRUE(file.contains("\"v\"=dword:00000007")) << file.constData();
      EXPECT_TRUE(file.contains("[Software\\\\Wine]")) << file.constData();
      EXPECT_FALSE(file.contains("[Software\\\\A]")) << file.constData();
      EXPECT_EQ(file, store.serializeHive(RegistryStore::SystemHive));
      MachineFiles::setGapHook({});
    }
  }
}

// A store left to the process's end still saves what changed when it goes.
TEST(HiveFiles, AStoreLeftToTheProcessEndSavesFirst) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  ASSERT_TRUE(writeFile(path, kSystem));
  {
    RegistryStore store;
    QString error;
    ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, path, false, &error));
    store.leaveTreeToProcessEnd();
    RegistryStore::KeyRef root, k;
    ASSERT_EQ(store.rootKey(HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    ASSERT_EQ(store.createKey(root, u"Software\\Kept", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k, nullptr), ERROR_SUCCESS);
  }
  EXPECT_TRUE(readAllFile(path).contains("[Software\\\\Kept]"));
}

namespace {
// A link's target as hive text writes it (UTF-16, no terminating zero).
QByteArray linkTo(const QString& target) {
  QByteArray hex;
  for (QChar c : target)
    for (int b : {c.unicode() & 0xff, c.unicode() >> 8})
      hex += (hex.isEmpty() ? "" : ",") + QByteArray::number(b | 0x100, 16).mid(1);
  return "#link\n\"SymbolicLinkValue\"=hex(6):" + hex + "\n";
}

// The key below Base as the registry API shows it, read one call at a time: its values, how
// many subkeys, and Depth - 1 levels of its subkeys the same way.
QString plainView(const RegistryStore& store, const RegistryStore::KeyRef& key, const QString& name, int depth) {
  QString out = u'[' + name + u']';
  DWORD subkeys = 0, values = 0;
  EXPECT_EQ(store.queryInfo(key, &subkeys, nullptr, &values, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  for (DWORD i = 0; i < values; ++i) {
    QString n;
    DWORD type = 0;
    QByteArray data;
    EXPECT_EQ(store.enumValue(key, i, &n, &type, &data), ERROR_SUCCESS);
    out += u' ' + n + u'=' + QString::number(type) + u':' + QString::fromLatin1(data.toHex());
  }
  out += u" subkeys " + QString::number(subkeys);
  if (depth <= 1)
    return out;
  for (DWORD i = 0; i < subkeys; ++i) {
    QString n;
    EXPECT_EQ(store.enumKey(key, i, &n, nullptr), ERROR_SUCCESS);
    RegistryStore::KeyRef child;
    out += u'\n';
    if (store.openKey(key, n, KEY_READ | KEY_WOW64_64KEY, &child) == ERROR_SUCCESS)
      out += plainView(store, child, n, depth - 1);
    else
      out += u'[' + n + u"] does not open";
  }
  return out;
}

QString walkView(const RegistryStore::KeyView& v) {
  if (!v.opens)
    return u'[' + v.name + u"] does not open";
  QString out = u'[' + v.name + u']';
  for (const RegValue& x : v.values)
    out += u' ' + x.name + u'=' + QString::number(x.type) + u':' + QString::fromLatin1(x.data.toHex());
  out += u" subkeys " + QString::number(v.subkeyCount);
  for (const RegistryStore::KeyView& s : v.subkeys)
    out += u'\n' + walkView(s);
  return out;
}

} // namespace

// Reading a key's children in batches under one lock shows what enumerating and opening them one
// by one shows: the merged classes view (the user's side first, names in either letter case),
// links followed and links that lead nowhere, on both kinds of key.
TEST(RegistryStoreReadChildren, ShowsWhatOpeningEachChildShows) {
  QTemporaryDir dir;
  const QByteArray system =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{A}] 1\n@=\"machine A\"\n\"Only\"=\"m\"\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{A}\\\\InprocServer32] 1\n@=\"C:\\\\m.dll\"\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{A}\\\\TypeLib] 1\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{B}\\\\Deep\\\\Deeper] 1\n\"x\"=dword:00000001\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{C}] 1\n" +
      linkTo(u"\\Registry\\Machine\\Software\\Classes\\CLSID\\{A}"_s) +
      "\n[Software\\\\Classes\\\\CLSID\\\\{D}] 1\n" + linkTo(u"\\Registry\\Machine\\Software\\Nowhere"_s) +
      "\n[Software\\\\Classes\\\\CLSID\\\\{E}\\\\Empty] 1\n"
      "\n[Software\\\\Vendor\\\\One] 1\n\"v\"=\"1\"\n"
      "\n[Software\\\\Vendor\\\\Two\\\\Below] 1\n";
  const QByteArray user =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-1\n\n#arch=win64\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{a}] 1\n@=\"user A\"\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{a}\\\\inprocserver32] 1\n\"ThreadingModel\"=\"Both\"\n"
      "\n[Software\\\\Classes\\\\CLSID\\\\{0}\\\\ToolBoxBitmap32] 1\n@=\"C:\\\\u.dll, 1\"\n";
  const QString systemPath = dir.filePath(u"system.reg"_s), userPath = dir.filePath(u"user.reg"_s);
  ASSERT_TRUE(writeFileForTest(systemPath, system));
  ASSERT_TRUE(writeFileForTest(userPath, user));
  RegistryStore store;
  store.setWin64(true);
  store.setUserSid(u"S-1-5-21-1"_s);
  QString error;
  ASSERT_TRUE(store.loadHive(RegistryStore::SystemHive, systemPath, false, &error)) << error.toStdString();
  ASSERT_TRUE(store.loadHive(RegistryStore::UserHive, userPath, false, &error)) << error.toStdString();

  const struct {
    HKEY root;
    const char16_t* path;
    int depth;
  } cases[] = {{HKEY_CLASSES_ROOT, u"CLSID", 3}, {HKEY_CLASSES_ROOT, u"CLSID", 1}, {HKEY_LOCAL_MACHINE, u"Software\\Vendor", 2},
               {HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID", 2}};
  for (const auto& c : cases) {
    const QString what = QString::fromUtf16(c.path) + u" depth " + QString::number(c.depth);
    RegistryStore::KeyRef base, key;
    ASSERT_EQ(store.rootKey(c.root, &base), ERROR_SUCCESS);
    ASSERT_EQ(store.openKey(base, QString::fromUtf16(c.path), KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS) << qPrintable(what);
    // Batches of two: every child once, in the order enumKey gives them.
    QStringList walked;
    std::vector<RegistryStore::KeyView> batch;
    DWORD first = 0;
    for (; store.readChildren(key, c.depth, first, 2, &batch) == ERROR_SUCCESS; first += 2) {
      ASSERT_FALSE(batch.empty());
      for (const auto& v : batch)
        walked << walkView(v);
    }
    EXPECT_TRUE(batch.empty()) << qPrintable(what);
    QStringList plain;
    DWORD subkeys = 0;
    ASSERT_EQ(store.queryInfo(key, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    for (DWORD i = 0; i < subkeys; ++i) {
      QString n;
      ASSERT_EQ(store.enumKey(key, i, &n, nullptr), ERROR_SUCCESS);
      RegistryStore::KeyRef child;
      plain << (store.openKey(key, n, KEY_READ | KEY_WOW64_64KEY, &child) == ERROR_SUCCESS
                    ? plainView(store, child, n, c.depth)
                    : u'[' + n + u"] does not open");
    }
    EXPECT_EQ(walked.join(u'\n'), plain.join(u'\n')) << qPrintable(what);
    EXPECT_GE(first, 2u) << qPrintable(what);
  }
}
