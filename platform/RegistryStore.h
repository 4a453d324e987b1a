#pragma once
// The registry of one machine, in memory: the three hives of the prefix below one namespace
// (Machine, User\.Default, User\<SID>), the predefined roots over them, WOW64 redirection for
// the 32-bit program on a win64 machine, and saving of changed hives soon after the last
// change. One lock guards it for all threads.
#include "platform/HiveFile.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class RegistryStore {
public:
  enum HiveId { SystemHive = 0, UserHive = 1, DefaultUserHive = 2, HiveCount = 3 };

  // What a handle names: the key node (for HKEY_CLASSES_ROOT keys the user's side) and, for
  // the merged classes view, the machine's side and the path below Classes.
  struct KeyRef {
    std::shared_ptr<RegNode> node;
    std::shared_ptr<RegNode> machineNode;  // classes view only; either side may be null
    QString classesPath;                   // classes view only
    bool classes = false;
    win::REGSAM access = 0;
    bool wow64Key = false;  // opened with KEY_WOW64_64KEY
  };

  RegistryStore();
  ~RegistryStore();  // stops the saver and saves what changed
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Loads a hive file. A missing file gives an empty hive that is written on its first change.
  // readOnly keeps every key of the hive from being changed. A hive file that is a link out of
  // its folder (or to nothing) is not read: the hive stays empty and read-only, and a warning
  // names it. Anything else that is no regular file of a hive's size fails with the reason.
  bool loadHive(HiveId id, const QString& filePath, bool readOnly, QString* error);
  QString hiveFilePath(HiveId id) const;
  bool isHiveReadOnly(HiveId id) const;
  // The file of the hive that keeps Key from being changed because that file is read-only for
  // this user (loaded with readOnly); empty when the key's hive takes changes, or when the
  // whole store refuses them (the machine's reason then says why).
  QString readOnlyHiveFile(const KeyRef& key) const;
  QByteArray hiveArch(HiveId id) const;
  // Header comment lines of a loaded hive (";; All keys relative to ...").
  QList<QByteArray> hiveHeader(HiveId id) const;

  void setUserSid(const QString& sid);
  QString userSid() const;
  void setWin64(bool win64);
  bool isWin64() const;
  // Refuses every change (a machine opened read-only).
  void setReadOnly(bool readOnly);
  bool isReadOnly() const;
  // Unique per store; handles remember it so a handle of another machine is refused.
  quint64 serial() const;

  // Saving: soon after the last change (delayMs) on a background thread, and on flush().
  // A hive file changed on disk since it was read (Wine saved it) is read again and the
  // changes made here since the last save are put on top before it is written.
  void startAutoSave(int delayMs = 1000);
  void stopAutoSave();
  // Each hive's part of a save: why a hive's changes did not reach its file (a failure, or
  // Wine holding the registry), empty where they did or there was nothing to save.
  struct SaveResults {
    QString notSaved[HiveCount + 1];  // the machine's hives, then a hive loaded below HKEY_USERS
    // Hive -1 (not known) saved only where every hive did.
    bool saved(int hive) const;
    QString why(int hive) const;
    // Held: the hive's changes wait for Wine's end and are saved then; not a failure.
    bool held(int hive) const;
    void fail(int hive, const QString& why, bool held = false);
    bool heldBack[HiveCount + 1] = {};
  };
  bool flush(QString* error = nullptr, SaveResults* results = nullptr);
  // The hive a change of Root\SubKey goes to (the deepest key of the path that stands decides),
  // by HiveId; HiveCount for a hive loaded below HKEY_USERS; -1 when none holds it.
  int hiveOfKey(win::HKEY root, QStringView subKey) const;
  // The save at the program's end, when no merge with Wine's saves follows: as flush, but each
  // hive's text goes to its file piece by piece, never built whole, and is not kept as the base
  // of a later merge. A later save still works while no one else wrote the file since; one that
  // finds the file changed is refused with the reason (nothing to merge against).
  bool flushAtExit(QString* error = nullptr);
  // This store lives until the process ends: once its destructor has saved, the tree is left for
  // the process's end to give back whole, instead of freeing it key by key.
  void leaveTreeToProcessEnd();
  // Takes over what was saved to the hive files since they were read (Wine ran meanwhile), as a
  // save does first: a file unchanged on disk costs one look; the program's own changes not yet
  // saved stay on top. False (the hive as it was) when a changed file cannot be read or parsed.
  bool readChangesFromDisk(QString* error = nullptr);
  // Asked before every save: a reason not to write now (Wine holds the registry). The changes
  // then stay pending and the next save tries again.
  void setSaveGate(std::function<QString()> gate);
  enum class SaveState { Saved, Held, Failed };
  // Told when saving is held back or fails (once until it works again), and when it works
  // again after that. May be called on the saver thread.
  using SaveObserver = std::function<void(SaveState state, const QString& reason)>;
  void setSaveObserver(SaveObserver observer);
  // The caches of the last keys opened and the last value read (on by default); off, every
  // open walks the tree and every read searches: the plain twin the caches are held equal to.
  void setLookupCaches(bool on);
  // Test hook: runs on the saving thread once a save has taken the hive's text and before it
  // writes it.
  void setSaveHookForTests(std::function<void(HiveId)> hook);
  // True while changes wait because the gate held them back or the last save failed.
  bool hasPendingChanges() const;
  bool isDirty(HiveId id) const;
  // The hive text as it would be saved now.
  QByteArray serializeHive(HiveId id) const;

  // --- Key operations in the terms of the Windows registry API; all return Windows codes. ---
  win::LONG rootKey(win::HKEY root, KeyRef* out) const;
  win::LONG openKey(const KeyRef& base, QStringView subKey, win::REGSAM sam, KeyRef* out) const;
  // rootKey and openKey in one step.
  win::LONG openRootKey(win::HKEY root, QStringView subKey, win::REGSAM sam, KeyRef* out) const;
  win::LONG createKey(const KeyRef& base, QStringView subKey, win::DWORD options, win::REGSAM sam,
                      KeyRef* out, win::DWORD* disposition);
  win::LONG queryValue(const KeyRef& key, QStringView name, win::DWORD* type, win::BYTE* data,
                       win::DWORD* dataSize) const;
  win::LONG queryValue(const KeyRef& key, QStringView name, win::DWORD* type, QByteArray* data) const;
  win::LONG setValue(const KeyRef& key, QStringView name, win::DWORD type, const win::BYTE* data,
                     win::DWORD dataSize);
  win::LONG deleteValue(const KeyRef& key, QStringView name);
  // Deletes base\subKey; without tree only a key without subkeys (ERROR_ACCESS_DENIED else).
  win::LONG deleteKey(const KeyRef& base, QStringView subKey, win::REGSAM viewSam, bool tree);
  win::LONG enumKey(const KeyRef& key, win::DWORD index, QString* name, win::FILETIME64* time) const;
  win::LONG enumValue(const KeyRef& key, win::DWORD index, QString* name, win::DWORD* type,
                      QByteArray* data) const;
  win::LONG queryInfo(const KeyRef& key, win::DWORD* subKeys, win::DWORD* maxSubKeyLen,
                      win::DWORD* values, win::DWORD* maxValueNameLen, win::DWORD* maxValueLen,
                      win::FILETIME64* lastWriteTime) const;
  win::LONG copyTree(const KeyRef& src, QStringView subKey, const KeyRef& dest);

  // A key's subkeys as enumKey and an open of each show them (the merged classes view below
  // HKEY_CLASSES_ROOT, links followed), each with its values and how many subkeys it has, and
  // Depth - 1 levels of its own subkeys the same way: from index First on, at most Count, read
  // under one lock. For searches that look at every child of a large key.
  struct KeyView {
    QString name;
    bool opens = false;            // listed, but a link that leads nowhere does not open
    bool changeable = false;       // an open for writing is given
    bool inReadOnlyFile = false;   // readOnlyHiveFile names the file that keeps it from changing
    std::vector<RegValue> values;  // as enumValue lists them
    win::DWORD subkeyCount = 0;
    std::vector<KeyView> subkeys;  // Depth > 1 only
    // The subkey of that name (compared as the registry compares names), or null.
    const KeyView* subkey(QStringView name) const;
    // The value of that name, or null.
    const RegValue* value(QStringView name) const;
  };
  win::LONG readChildren(const KeyRef& key, int depth, win::DWORD first, win::DWORD count,
                         std::vector<KeyView>* out) const;

  // RegLoadKey / RegUnLoadKey below HKEY_USERS: a hive file in Wine's text format mounted
  // under Name (one at a time), saved back on unload and with the machine's hives. Refused:
  // a file that does not parse (ERROR_BADDB, the file untouched), a file already loaded
  // (ERROR_SHARING_VIOLATION), a name in use (ERROR_ALREADY_EXISTS).
  win::LONG mountHive(const QString& name, const QString& filePath);
  // Saves and takes the hive away; ERROR_WRITE_FAULT when the save failed (it is gone anyway).
  win::LONG unmountHive(const QString& name);
  QString mountedHiveName() const;

  // Puts a key with these values below a hive's root, creating missing keys on the way as
  // volatile, even on a read-only store: the keys the system builds at boot. Volatile keys are
  // never saved, and putting them marks no hive dirty.
  void putVolatileKey(HiveId hive, QStringView path, const std::vector<RegValue>& values);

private:
  win::LONG openBelow(RegNode* base, QStringView subKey, win::REGSAM sam, KeyRef* out) const;
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Reads and parses hive files on a thread of its own while the program starts; a later
// loadHive of one of them, still unchanged on disk, takes the result instead of reading it
// again. Waits for its thread when destroyed and lets go of what no store took. OnThread, if
// given, runs on that thread and on each thread that reads a part of a large hive, before the
// first parse and after the room for its tree is made (so that what OnThread takes comes from
// that room); Then runs once the files are read.
class HivePreload {
public:
  explicit HivePreload(const QStringList& paths, std::function<void()> onThread = {}, std::function<void()> then = {});
  ~HivePreload();
  HivePreload(const HivePreload&) = delete;
  HivePreload& operator=(const HivePreload&) = delete;

private:
  QStringList m_paths;
  std::thread m_thread;
};

} // namespace platform
