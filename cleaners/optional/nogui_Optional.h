#pragma once
// The extended analysis: eight fixed items of large leftovers of Windows itself (Windows.old,
// prefetch files, the SRU database, the delivery-optimisation cache, the thumbnail cache,
// update downloads, the shader cache and the shell bags). Each item keeps the list of what its
// search found; the optimisation removes the lists of the ticked items in up to four passes,
// searching each item again after it was handled, so a later pass only sees what is left.
//
// The page only shows this: it searches on the GUI thread (ProcessMessages pumps it) and runs
// OptimizeNow on a worker with a copy of the settings taken when Optimize was pressed.
#include "foundation/StepOutcome.h"
#include "platform/WinTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace platform::FolderWalk {
class Folder;
}
namespace platform::FileOps {
class HeldFiles;
}

// One finding: a file, or for the shell bags a key path beginning with the root key's name.
struct TListEntry_Optional {
  QString FullPath;
  qint64 Size = 0;
};
Q_DECLARE_TYPEINFO(TListEntry_Optional, Q_RELOCATABLE_TYPE);
using TOptionalList = QList<TListEntry_Optional>;

// The options the items read, with their defaults.
struct TOptionalSettings {
  bool WinUpdateMinAgeOn = true;
  int WinUpdateMinAge = 4;        // hours
  bool PrefetchAll = false;
  bool PrefetchMinDaysOn = true;
  int PrefetchMinDays = 14;
  bool RecycleBin = false;
  bool BackupShellBags = true;

  // Minimum age of update and delivery-optimisation files in hours; 0 = no limit.
  int winUpdateHours() const;
  // Minimum age of prefetch files in days; 0 = all.
  int prefetchDays() const;
};

class TOptionalAnalysis {
public:
  TOptionalAnalysis();

  // The item ids in the order of the page's rows.
  static const QStringList& ItemIds();
  // The shell bags' two keys below HKEY_CURRENT_USER.
  static QString ShellBagsMRUKey();
  static QString ShellBagsKey();

  TOptionalList List_windowsold;
  TOptionalList List_prefetch;
  TOptionalList List_sru;
  TOptionalList List_deliveryoptimization;
  TOptionalList List_thumbcache;
  TOptionalList List_downloadedprogramfiles;
  TOptionalList List_directxshadercache;
  TOptionalList List_shellbags;
  // The list of an item id; null for an unknown id.
  TOptionalList* ListOf(const QString& id);
  const TOptionalList* ListOf(const QString& id) const;
  qint64 BytesOf(const QString& id) const;

  // The stop flag polled between files and keys (the program's AbortRequested by default).
  std::atomic<bool>* Stop;
  // Pending GUI messages (set by the page for searches on its thread); may be empty.
  std::function<void()> ProcessMessages;
  std::function<void(const QString&)> Debug;
  // OptimizeNow: the item about to be handled (the page shows its title), and an item searched
  // again with its new count and bytes. Called on the thread that runs OptimizeNow.
  std::function<void(const QString& id)> Progress;
  std::function<void(const QString& id, int count, qint64 bytes)> Researched;
  // The Backups folder the shell bags' backup goes to (the program folder's "Backups").
  QString BackupFolder;
  // Set by OptimizeNow when the shell bags' backup could not be made (nothing was deleted);
  // the page shows the error text.
  bool ShellBagsBackupFailed = false;
  // The backup file of the last shell-bag deletion.
  QString LastShellBagsBackup;
  // What the last shell-bag deletion got done, as the registry answered each key and value.
  StepOutcome ShellBagsOutcome;

  // The folders an item's last search could not read and the files it left because another
  // program held them, each with the layer's reason: such an item has not been found empty.
  // Empty for an item whose folders were all read (or missing) and whose files were all free.
  QStringList UnreadOf(const QString& id) const;
  // One line of UnreadOf: "C:\Windows\Prefetch\ could not be read: Access is denied."
  static QString UnreadText(const QString& folder, win::DWORD error);
  // One line of UnreadOf for a file: "C:\Windows\Temp\a.log was left: The process cannot ..."
  static QString LeftText(const QString& file, win::DWORD error);

  // Clears the item's list and, unless stopped, fills it again.
  void Search(const QString& id, const TOptionalSettings& settings);
  // Removes what the checked items found (their ids), in up to four passes, then the shell
  // bags once.
  void OptimizeNow(const TOptionalSettings& settings, const QSet<QString>& checked);

  // Files of one folder (ending with "\") whose last write is at least MinDays whole days ago
  // (0 or less: every file).
  void ListFiles_MinDays(const QString& folder, const QString& mask, TOptionalList& list, int minDays);
  // Files at least MinHours whole hours old (0 or less: every file); SkipInUse leaves out files
  // another process holds; Recurse descends into sub-folders not beginning with "." (never
  // into a link).
  void ListFiles_MinHours(const QString& folder, const QString& mask, TOptionalList& list, int minHours,
                          bool skipInUse, bool recurse);
  // Every sub-key below Key, depth first, as "<root name>\Key\Sub".
  void ListSubKeysRecursive(win::HKEY root, const QString& key, TOptionalList& list);
  // Removes the listed files in list order (to the Recycle Bin with Recycle); the count removed.
  int DeleteListedFiles(const TOptionalList& list, bool recycle);

  // Whole days and hours between a file time and now as the items count them: the time taken
  // in the two-second steps of a DOS date; Unconvertible when it is outside a DOS date's range.
  static qint64 WholeDaysSince(win::FILETIME64 lastWrite, qint64 nowMs, qint64 unconvertible);
  static qint64 WholeHoursSince(win::FILETIME64 lastWrite, qint64 nowMs, qint64 unconvertible);

  // The Windows folder's drive letter as "X" (empty when the Windows folder has none).
  static QString WindowsDrive();

private:
  struct DosTimeRange;
  void listFilesMinHours(const platform::FolderWalk::Folder& handle, const QString& folder, const QString& mask,
                         TOptionalList& list, int minHours, bool skipInUse, bool recurse, const DosTimeRange& range,
                         platform::FileOps::HeldFiles& held);
  bool stopped() const { return Stop && Stop->load(); }
  void pump() const;
  void debug(const QString& line) const;
  void handleItem(const QString& id, const TOptionalSettings& settings, bool recycle);
  void optimizeShellBags(bool backup);

  // A folder of the running search that could not be opened or listed (a missing one is no
  // finding, and no failure either).
  void noteUnread(const QString& folder, win::DWORD error);
  // A file of the running search left out because another program holds it.
  void noteLeft(const QString& file, win::DWORD error);

  mutable qint64 m_lastPump = -1000;
  QString m_searching;  // the item the running Search fills
  QHash<QString, QStringList> m_unread;
  // The look at other processes of the running Search (null outside one).
  platform::FileOps::HeldFiles* m_held = nullptr;
};
