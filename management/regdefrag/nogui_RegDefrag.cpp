/*
 * Lists the registry hives, writes a smaller copy of each and has the system swap it in. An entry
 * is filled by AddHiveEntry, then SaveHiveCompact records in it whether a copy was kept, Analyse
 * sums the ticked entries, and ReplaceHive hands one copy over. The steps share little but the
 * entry and the files it names, so the target folder must exist before saving and the copy must
 * stay in place until the swap.
 */
#include "management/regdefrag/nogui_RegDefrag.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/ShownText.h"
#include "management/regdefrag/TRegSaveThread.h"
#include "platform/Machine.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"
#include "platform/WinRegSave.h"

#include <QCoreApplication>
#include <QLocale>

namespace nogui_RegDefrag {

namespace {

QString fileNameOf(const QString& windowsPath) { return windowsPath.section(u'\\', -1); }

QString hiveWindowsPath(platform::RegistryStore::HiveId id) {
  platform::Machine* m = platform::Machine::current();
  return m ? platform::WinPath::toWindows(m->registry().hiveFilePath(id)) : QString();
}

} // namespace

bool AddHiveEntry(QList<TTreeData_RegDefrag>& list, const QString& hiveFile, const QString& keyName, win::HKEY root) {
  // An empty path comes from hiveWindowsPath when there is no current machine; the -1 makes it
  // fail like a missing file.
  const qint64 size = hiveFile.isEmpty() ? -1 : quib_files::File_GetSize(hiveFile);
  if (size <= 0) return false;
  TTreeData_RegDefrag e;
  const QString rootName = quib_REG::Reg_RootKeyToName(root);
  e.HiveName = keyName.isEmpty() ? rootName : rootName + u'\\' + keyName;
  e.HiveFile = hiveFile;
  e.CompactFile = quib_apptools2::AppFolder + QStringLiteral("\\RegDefrag\\") + fileNameOf(hiveFile);
  e.BackupFile = e.CompactFile + QStringLiteral("_QX9backup");
  e.HiveSize = size;
  e.HiveRoot = root;
  e.KeyName = keyName;
  list.append(e);
  return true;
}

QList<TTreeData_RegDefrag> ListHives(bool beforeWin8) {
  QList<TTreeData_RegDefrag> list;
  using platform::RegistryStore;
  AddHiveEntry(list, hiveWindowsPath(RegistryStore::SystemHive), QString(), win::HKEY_LOCAL_MACHINE);
  AddHiveEntry(list, hiveWindowsPath(RegistryStore::DefaultUserHive), QStringLiteral(".DEFAULT"), win::HKEY_USERS);
  if (beforeWin8) {
    QString sid = global::InteractiveUserSID.get();
    if (sid.isEmpty()) sid = quib_apptools2::Get_InteractiveUserSID();
    const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 40);
    if (profile.size() > 4 && !sid.isEmpty())
      AddHiveEntry(list, hiveWindowsPath(RegistryStore::UserHive), sid, win::HKEY_USERS);
  }
  return list;
}

bool IsMachineHive(const TTreeData_RegDefrag& entry) {
  const QString k = entry.KeyName.toUpper();
  return k == QLatin1String("SOFTWARE") || k == QLatin1String("SYSTEM") ||
         (entry.HiveRoot == win::HKEY_LOCAL_MACHINE && k.isEmpty());
}

bool SaveHiveCompact(TTreeData_RegDefrag& entry, const std::function<void()>& pump) {
  entry.Analysed = false;
  // The outcome is judged by the size of this file below, so a leftover copy would pass for a new
  // one.
  if (quib_files::File_GetSize(entry.CompactFile) >= 0) win::DeleteFileW(entry.CompactFile);
  if (entry.HiveSize <= 0) return false;
  // Until a smaller copy is accepted the new size equals the old one, which Analyse counts as no
  // saving. Analysed stays true even if the key cannot be opened.
  entry.NewSize = entry.HiveSize;
  entry.Analysed = true;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(entry.HiveRoot, entry.KeyName, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) !=
      win::ERROR_SUCCESS)
    return false;
  TRegSaveThread thread;
  thread.currentkey = key;
  thread.Filename = entry.CompactFile;
  thread.start();
  // The current save always runs to its end: a stop request ends the analysis after it.
  while (!thread.wait(100)) {
    if (pump) pump();
  }
  // The thread works on this key, so it is closed only once wait() has reported the thread's end.
  win::RegCloseKey(key);
  const qint64 size = quib_files::File_GetSize(entry.CompactFile);
  auto keepOld = [&] {
    if (size >= 0) win::DeleteFileW(entry.CompactFile);
    entry.NewSize = entry.HiveSize;
    return false;
  };
  if (size <= 0 || size >= entry.HiveSize) return keepOld();
  entry.NewSize = size;
  // A machine hive of 1000 bytes keeps a copy of 501 but drops one of 500. Other hives may shrink
  // by any amount.
  if (IsMachineHive(entry) && entry.HiveSize / 2 >= size) return keepOld();
  return true;
}

TAnalysis Analyse(const QList<TTreeData_RegDefrag>& list) {
  TAnalysis a;
  for (const TTreeData_RegDefrag& e : list) {
    a.HiveTotal += e.HiveSize;
    // An unticked or unsaved hive counts at its full size in both totals. With one hive of 2000
    // bytes, a copy of 1950 gives 2.5 percent and is worthwhile, while 1990 gives 0.5 and merely
    // enables replacing.
    a.NewTotal += (e.Checked && e.Analysed && e.NewSize != 0 && e.NewSize < e.HiveSize) ? e.NewSize : e.HiveSize;
  }
  a.Saving = a.HiveTotal > 0 ? 100.0 - double(a.NewTotal) * 100.0 / double(a.HiveTotal) : 0.0;
  a.Worthwhile = a.Saving >= RecommendedSaving;
  a.ReplaceEnabled = a.Saving > 0;
  return a;
}

bool ReplaceHive(const TTreeData_RegDefrag& entry) {
  if (quib_files::File_GetSize(entry.HiveFile) < 0 || quib_files::File_GetSize(entry.CompactFile) < 0 ||
      entry.NewSize <= 0)
    return false;
  if (quib_files::File_GetSize(entry.BackupFile) >= 0) win::DeleteFileW(entry.BackupFile);
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(entry.HiveRoot, entry.KeyName, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) !=
      win::ERROR_SUCCESS)
    return false;
  const win::LONG r = win::RegReplaceKeyW(key, QString(), entry.CompactFile, entry.BackupFile);
  win::RegCloseKey(key);
  return r == win::ERROR_SUCCESS;
}

QString RegDefragFolder() { return quib_apptools2::AppFolder + QStringLiteral("\\RegDefrag"); }

bool CreateRegDefragFolder() {
  const QStringList parts = RegDefragFolder().split(u'\\', Qt::SkipEmptyParts);
  QString path;
  for (const QString& p : parts) {
    path = path.isEmpty() ? p : path + u'\\' + p;
    // Skips a bare drive such as "C:". Failures on the upper folders are ignored, as the last call
    // decides.
    if (path.size() > 2) win::CreateDirectoryW(path);
  }
  // The loop has normally made the folder already, so ERROR_ALREADY_EXISTS is the usual success
  // here.
  return win::CreateDirectoryW(RegDefragFolder()) || win::GetLastError() == win::ERROR_ALREADY_EXISTS;
}

QString FormatPercent(double value) {
  return ShownText::InterfaceLocale().toString(value, 'g', 4);
}

} // namespace nogui_RegDefrag
