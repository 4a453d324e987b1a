/*
 * Finds what eight clean-up items would remove, seven of files and one of shell bag registry keys,
 * and removes what the user ticked. Search fills an item's list from disk or registry, and
 * OptimizeNow works from those lists, so an item that was not searched, or where nothing was
 * found, is passed over. After each removal the item is searched again, so its list then holds
 * what is left and decides whether a further pass is worth it. While a Search runs, two members
 * tell the listing helpers which item to note problems under and which look at other processes to
 * share. The callbacks are optional and tested before use.
 */
#include "cleaners/optional/nogui_Optional.h"

#include "cleaners/drive/nogui_DC.h"
#include "foundation/Backup_Registry.h"
#include "foundation/PumpClock.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_services.h"
#include "platform/FolderWalk.h"
#include "platform/WinReg.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinFileOpsHost.h"
#include "platform/WinPath.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QFileInfo>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;
namespace FolderWalk = platform::FolderWalk;
using FolderEntry = FolderWalk::Entry;

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kHourMs = 3600000;

// The file items in the order the passes handle them.
const QStringList& fileItems() {
  // The ids of ItemIds without shellbags, which holds registry keys and is handled once after the
  // file passes. A new file item needs an entry here, in ItemIds and in ListOf, and a branch in
  // Search.
  static const QStringList ids = {u"windowsold"_s, u"prefetch"_s, u"sru"_s, u"deliveryoptimization"_s,
                                  u"thumbcache"_s, u"downloadedprogramfiles"_s, u"directxshadercache"_s};
  return ids;
}

// Lets callers append "\\Name\\" without doubling the separator: "C:\\Windows\\" becomes
// "C:\\Windows". An empty path stays empty, which callers test for.
QString noTrailingSlash(QString folder) {
  while (folder.endsWith(u'\\'))
    folder.chop(1);
  return folder;
}

// RAII for the WOW64 file-system redirection switched off around the SRU item.
class RedirectionOff {
public:
  // The state filled in here has to go back unchanged to the revert call, so it is kept for the
  // life of the object.
  RedirectionOff() { m_ok = quib_apptools2::Wow64_DisableRedirectionEx(&m_state); }
  ~RedirectionOff() {
    // Reverts only what was really switched off; after a failed call there is no state to hand
    // back.
    if (m_ok)
      quib_apptools2::Wow64_RevertRedirection(m_state);
  }
  // A copy would revert the same state a second time, so copying is ruled out.
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
  void* m_state = nullptr;
  bool m_ok = false;
};

} // namespace

// Zero means no age limit. A negative setting counts as zero too, so it lists files of any age.
int TOptionalSettings::winUpdateHours() const {
  if (!WinUpdateMinAgeOn)
    return 0;
  return WinUpdateMinAge < 0 ? 0 : WinUpdateMinAge;
}

// PrefetchAll wins over a set number of days, and 14 days apply when neither option is on. With
// PrefetchAll off, the day option on and a value of -3, the result is 0, which lists files of any
// age.
int TOptionalSettings::prefetchDays() const {
  if (PrefetchAll)
    return 0;
  if (PrefetchMinDaysOn)
    return PrefetchMinDays < 0 ? 0 : PrefetchMinDays;
  return 14;
}

TOptionalAnalysis::TOptionalAnalysis() : Stop(&global::AbortRequested) {}

const QStringList& TOptionalAnalysis::ItemIds() {
  static const QStringList ids = {u"windowsold"_s, u"prefetch"_s, u"sru"_s, u"deliveryoptimization"_s,
                                  u"thumbcache"_s, u"downloadedprogramfiles"_s, u"directxshadercache"_s,
                                  u"shellbags"_s};
  return ids;
}

QString TOptionalAnalysis::ShellBagsMRUKey() {
  return u"SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\BagMRU"_s;
}

QString TOptionalAnalysis::ShellBagsKey() {
  return u"SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\Bags"_s;
}

// The cast only takes back the const that as_const added, since this overload runs on a non-const
// object. The lookup itself thus exists once.
TOptionalList* TOptionalAnalysis::ListOf(const QString& id) {
  return const_cast<TOptionalList*>(std::as_const(*this).ListOf(id));
}

// Gives a pointer to a member list, which Search clears and refills in place, so it stays valid as
// long as this object does. An unknown id gives null; BytesOf and Search check for that, while
// handleItem and OptimizeNow rely on ids from fileItems.
const TOptionalList* TOptionalAnalysis::ListOf(const QString& id) const {
  if (id == u"windowsold") return &List_windowsold;
  if (id == u"prefetch") return &List_prefetch;
  if (id == u"sru") return &List_sru;
  if (id == u"deliveryoptimization") return &List_deliveryoptimization;
  if (id == u"thumbcache") return &List_thumbcache;
  if (id == u"downloadedprogramfiles") return &List_downloadedprogramfiles;
  if (id == u"directxshadercache") return &List_directxshadercache;
  if (id == u"shellbags") return &List_shellbags;
  return nullptr;
}

// Gives 0 for an unknown id, and for shellbags too, as its keys are listed with size 0.
qint64 TOptionalAnalysis::BytesOf(const QString& id) const {
  qint64 total = 0;
  if (const TOptionalList* list = ListOf(id))
    for (const TListEntry_Optional& e : *list)
      total += e.Size;
  return total;
}

// Called for each file or key in the loops; PumpDue holds the calls apart, so a long listing keeps
// the window alive without handling messages for every entry.
void TOptionalAnalysis::pump() const {
  if (ProcessMessages && PumpDue(m_lastPump))
    ProcessMessages();
}

void TOptionalAnalysis::debug(const QString& line) const {
  if (Debug)
    Debug(line);
}

// Gives "C" for "C:\\Windows" and an empty string for a network path or anything else without a
// drive letter. The windowsold item is then neither searched nor removed. The ASCII test is needed
// because isLetter also accepts letters such as "Ä", and the result is put into a command line.
QString TOptionalAnalysis::WindowsDrive() {
  const QString w = quib_apptools2::WindowsFolder;
  if (w.size() < 2 || w.at(1) != u':' || !w.at(0).isLetter() || w.at(0).unicode() > 0x7F)
    return {};
  return w.left(1).toUpper();
}

// A DOS date holds local times of 1980 to 2107. The bounds are found once per search: a local
// time conversion per file cost more than reading the file's entry.
struct TOptionalAnalysis::DosTimeRange {
  // Both bounds are midnight in local time; the end is the first moment no longer covered.
  qint64 first = QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
  qint64 end = QDateTime(QDate(2108, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();

  // Whole units between the file time, taken in the two-second steps of a DOS date, and now.
  qint64 wholeSince(win::FILETIME64 lastWrite, qint64 nowMs, qint64 unconvertible, qint64 unitMs) const {
    const qint64 ms = platform::FileOps::unixMsFromFileTime(lastWrite);
    // A time outside the range has no DOS date, so the caller decides through unconvertible
    // whether such a file counts as new or old.
    if (ms < first || ms >= end)
      return unconvertible;
    // Integer division drops the started unit, so 47 hours are 1 day. The write time is first
    // rounded down to an even second: one ending in 5,999 ms counts as 4,000 ms. A time in the
    // future gives 0 or a negative number and so stays below any positive minimum age.
    return (nowMs - ms / 2000 * 2000) / unitMs;
  }
};

// Works out the range bounds anew for each call; the listing loops keep one DosTimeRange for all
// their files instead.
qint64 TOptionalAnalysis::WholeDaysSince(win::FILETIME64 lastWrite, qint64 nowMs, qint64 unconvertible) {
  return DosTimeRange().wholeSince(lastWrite, nowMs, unconvertible, kDayMs);
}

qint64 TOptionalAnalysis::WholeHoursSince(win::FILETIME64 lastWrite, qint64 nowMs, qint64 unconvertible) {
  return DosTimeRange().wholeSince(lastWrite, nowMs, unconvertible, kHourMs);
}

QStringList TOptionalAnalysis::UnreadOf(const QString& id) const { return m_unread.value(id); }

QString TOptionalAnalysis::UnreadText(const QString& folder, win::DWORD error) {
  return folder + u" could not be read: "_s + StepOutcome::reasonOf(error);
}

void TOptionalAnalysis::noteUnread(const QString& folder, win::DWORD error) {
  // A folder that does not exist is the normal case for an optional item, not a failure to tell
  // the user about.
  if (error == win::DWORD(win::ERROR_FILE_NOT_FOUND) || error == win::DWORD(win::ERROR_PATH_NOT_FOUND))
    return;
  debug(UnreadText(folder, error));
  // Outside a Search there is no item to note it under, so only the debug line remains. An error
  // code of 0 is stored as access denied, so that the text still gives a reason.
  if (!m_searching.isEmpty())
    m_unread[m_searching] << UnreadText(folder, error ? error : win::DWORD(win::ERROR_ACCESS_DENIED));
}

QString TOptionalAnalysis::LeftText(const QString& file, win::DWORD error) {
  return file + u" was left: "_s + StepOutcome::reasonOf(error);
}

// Has no exception for missing files, unlike noteUnread: its caller sorts those out first.
void TOptionalAnalysis::noteLeft(const QString& file, win::DWORD error) {
  debug(LeftText(file, error));
  if (!m_searching.isEmpty())
    m_unread[m_searching] << LeftText(file, error ? error : win::DWORD(win::ERROR_SHARING_VIOLATION));
}

// Appends to the list without clearing it. The folder must end in a backslash, because full paths
// are made by plain joining.
void TOptionalAnalysis::ListFiles_MinDays(const QString& folder, const QString& mask, TOptionalList& list,
                                          int minDays) {
  // One open folder listed by its host names; mapping each file's Windows path again cost more
  // than the listing itself.
  const auto handle = FolderWalk::Folder::openForSearch(folder);
  QList<FolderEntry> entries;
  if (!handle || !handle->list(&entries)) {
    noteUnread(folder, win::GetLastError());
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const DosTimeRange range;
  for (const FolderEntry& e : entries) {
    // What was found up to here stays in the list, so after a stop the list may be only part of
    // the item.
    if (stopped())
      return;
    if (e.attributes & win::FILE_ATTRIBUTE_DIRECTORY || !platform::FileOps::matchesMask(e.name, mask))
      continue;
    // With a minimum of 14, a file of 13 days and 23 hours counts as 13 and is left out. A file
    // without a usable date counts as 0 days old and stays out as well, unless the minimum is 0,
    // when dates are not looked at.
    if (minDays <= 0 || range.wholeSince(e.lastWrite, now, 0, kDayMs) >= minDays)
      list.append({folder + e.name, e.size});
    pump();
  }
}

void TOptionalAnalysis::ListFiles_MinHours(const QString& folder, const QString& mask, TOptionalList& list,
                                           int minHours, bool skipInUse, bool recurse) {
  // One look at other processes answers the whole search of an item; asking the kernel per
  // file cost more than the listing. The removal looks again.
  std::optional<platform::FileOps::HeldFiles> own;
  // Within a Search the look at other processes is shared by all folders of the item; a direct
  // call has none to share and takes its own.
  if (!m_held)
    own.emplace(platform::FileOps::HeldFiles::Renewal::Once);
  if (const auto handle = FolderWalk::Folder::openForSearch(folder))
    listFilesMinHours(*handle, folder, mask, list, minHours, skipInUse, recurse, DosTimeRange(),
                      m_held ? *m_held : *own);
  else
    noteUnread(folder, win::GetLastError());
}

void TOptionalAnalysis::listFilesMinHours(const FolderWalk::Folder& handle, const QString& folder, const QString& mask,
                                          TOptionalList& list, int minHours, bool skipInUse, bool recurse,
                                          const DosTimeRange& range, platform::FileOps::HeldFiles& held) {
  // Works through the files of this folder first, then uses the same entries again for the
  // sub-folders. Each level is opened from its parent's handle; the folder text only serves to
  // build full paths and messages.
  QList<FolderEntry> entries;
  if (!handle.list(&entries)) {
    // Ends only this level: the caller's loop goes on with the next sub-folder.
    noteUnread(folder, win::GetLastError());
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const FolderEntry& e : entries) {
    if (stopped())
      return;
    if (e.attributes & win::FILE_ATTRIBUTE_DIRECTORY || !platform::FileOps::matchesMask(e.name, mask))
      continue;
    // Here a file without a usable date counts as 9999 hours old, the opposite of the prefetch
    // rule: with a minimum of 24 it is listed.
    if (minHours > 0 && range.wholeSince(e.lastWrite, now, 9999, kHourMs) < minHours)
      continue;
    // Held by another process: left out, and said. A file gone meanwhile is not held.
    if (skipInUse && !handle.canOpenExclusiveAsListed(e, held) &&
        win::GetLastError() != win::DWORD(win::ERROR_FILE_NOT_FOUND) &&
        win::GetLastError() != win::DWORD(win::ERROR_PATH_NOT_FOUND)) {
      noteLeft(folder + e.name, win::GetLastError());
      continue;
    }
    list.append({folder + e.name, e.size});
    pump();
  }
  if (!recurse || stopped())
    return;
  // Sub-folders whatever the mask; a linked folder is never entered.
  for (const FolderEntry& e : entries) {
    if (stopped())
      return;
    // isFolder is narrower than the directory attribute tested above, so a linked folder is
    // neither listed as a file nor entered. The dot test also passes over real folders whose name
    // starts with a dot.
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    if (const auto child = handle.openChild(e.name))
      listFilesMinHours(*child, folder + e.name + u'\\', mask, list, minHours, skipInUse, recurse, range, held);
  }
}

// Lists a key before the keys below it, for example "BagMRU\\0" and then "BagMRU\\0\\1". The
// entries serve for display and counting; optimizeShellBags reads the registry afresh instead of
// deleting from this list.
void TOptionalAnalysis::ListSubKeysRecursive(win::HKEY root, const QString& key, TOptionalList& list) {
  QStringList subs;
  // A key that cannot be read ends only its own branch.
  if (!quib_REG::Reg_GetSubKeyNames(root, key, subs))
    return;
  const QString rootName = quib_REG::Reg_RootKeyToName(root);
  for (const QString& s : subs) {
    if (stopped())
      return;
    const QString sub = key + u'\\' + s;
    list.append({rootName + u'\\' + sub, 0});
    ListSubKeysRecursive(root, sub, list);
    pump();
  }
}

// Gives the number of entries this call removed. The sru item compares it with the list size to
// see whether anything resisted.
int TOptionalAnalysis::DeleteListedFiles(const TOptionalList& list, bool recycle) {
  int removed = 0;
  // The list holds a folder's files together: the folder is opened once for all of them.
  QString openFolder;
  std::unique_ptr<FolderWalk::Folder> handle;
  // Whether another process holds a file: one look at the processes, renewed while the
  // removal runs, instead of the kernel's answer per file that cost as much as the removal.
  platform::FileOps::HeldFiles held;
  for (const TListEntry_Optional& e : list) {
    if (stopped())
      break;
    pump();
    if (recycle) {
      // A file goes to the Recycle Bin from its folder opened as a walk opens it, so a folder
      // that leads out of the machine gives nothing up; a stream goes through its UTF-16 path.
      const qsizetype cut = e.FullPath.lastIndexOf(u'\\');
      quint64 device = 0, inode = 0;
      // Only the part after the last backslash is tested for a colon, since the drive letter
      // brings one of its own.
      if (cut > 0 && !e.FullPath.mid(cut + 1).contains(u':')) {
        // The identity is taken from the path first, and the file is removed only if the opened
        // folder still holds that same file under the name.
        if (FolderWalk::identityOf(e.FullPath, &device, &inode) &&
            FolderWalk::removeFileIfSame(e.FullPath.left(cut + 1), e.FullPath, device, inode, true, true))
          ++removed;
      } else if (quib_files::File_RecycleSilent(e.FullPath)) {
        ++removed;
      }
      continue;
    }
    QString path = e.FullPath;
    // Plain Windows paths end at 260 characters including the closing null, so 259 still fit. The
    // prefix lifts the limit; entries of downloadedprogramfiles carry it already and must not get
    // it twice.
    if (path.size() >= 260 && !path.startsWith(u"\\\\?\\"))
      path = u"\\\\?\\"_s + path;
    const qsizetype slash = e.FullPath.lastIndexOf(u'\\');
    const QString name = e.FullPath.mid(slash + 1);
    // A "name:stream" is a stream of "name" to DeleteFileW, so it goes that way.
    if (slash > 0 && !name.isEmpty() && !name.contains(u':')) {
      const QString folder = e.FullPath.left(slash + 1);
      if (folder != openFolder) {
        // Set before the open, so that a folder that fails to open is not tried again for each of
        // its files.
        openFolder = folder;
        // Opened as a walk opens it: a folder that leads out of the machine is not deleted in.
        handle = FolderWalk::Folder::open(folder);
      }
    } else {
      // Forgetting the folder makes the next ordinary file open its folder again.
      handle.reset();
      openFolder.clear();
    }
    if (handle ? handle->deleteFile(name, held) : win::DeleteFileW(path)) {
      ++removed;
      continue;
    }
    // Most files go at the first try; only a refused one is looked at for its read-only flag.
    const win::DWORD attributes = win::GetFileAttributesW(path);
    // Clears only the read-only bit, keeps the other attributes, and tries the deletion once more.
    if (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY) &&
        win::SetFileAttributesW(path, attributes & ~win::DWORD(win::FILE_ATTRIBUTE_READONLY)) && win::DeleteFileW(path))
      ++removed;
  }
  return removed;
}

void TOptionalAnalysis::Search(const QString& id, const TOptionalSettings& settings) {
  TOptionalList* list = ListOf(id);
  if (!list)
    return;
  // Emptied before the stop test, so a search stopped at the start shows nothing rather than old
  // results.
  list->clear();
  m_unread.remove(id);
  if (stopped())
    return;
  m_lastPump = -1000;
  m_searching = id;
  // Runs on every way out, exceptions included; otherwise later problems would be noted under this
  // item.
  const auto done = qScopeGuard([this] { m_searching.clear(); });
  // Taken at the first file that asks, shared by the item's folders.
  platform::FileOps::HeldFiles held(platform::FileOps::HeldFiles::Renewal::Once);
  m_held = &held;
  // Declared after held, so it runs before held is destroyed and m_held never points at a dead
  // object.
  const auto forget = qScopeGuard([this] { m_held = nullptr; });
  // An unknown folder comes out empty and its item is skipped below; joined anyway, it would give
  // a path such as "\\Prefetch\\" on the current drive.
  const QString windows = noTrailingSlash(quib_apptools2::WindowsFolder);
  const QString system = noTrailingSlash(quib_apptools2::SystemFolder);
  const QString localAppData = noTrailingSlash(nogui_DC::Get_LocalAppDataFolder());

  if (id == u"windowsold") {
    const QString drive = WindowsDrive();
    if (!drive.isEmpty())
      ListFiles_MinHours(drive + u":\\Windows.old\\"_s, u"*.*"_s, *list, 0, false, true);
  } else if (id == u"prefetch") {
    if (!windows.isEmpty())
      ListFiles_MinDays(windows + u"\\Prefetch\\"_s, u"*.pf"_s, *list, settings.prefetchDays());
  } else if (id == u"thumbcache") {
    // Files in use are listed too, as the in-use test is off here; only names that match the mask
    // count, without sub-folders.
    if (!localAppData.isEmpty())
      ListFiles_MinHours(localAppData + u"\\Microsoft\\Windows\\Explorer\\"_s, u"thumbcache*.*"_s, *list, 0, false,
                         false);
  } else if (id == u"sru") {
    if (!system.isEmpty()) {
      // Without this, a 32-bit process on 64-bit Windows would be led from System32 to SysWOW64
      // and look in the wrong folder.
      RedirectionOff off;
      ListFiles_MinHours(system + u"\\sru\\"_s, u"*.*"_s, *list, 0, false, false);
    }
  } else if (id == u"deliveryoptimization") {
    if (!windows.isEmpty()) {
      const QString base =
          windows + u"\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\"_s;
      // Both calls append to the same list, so cache and logs are shown and removed as one item.
      ListFiles_MinHours(base + u"Cache\\"_s, u"*.*"_s, *list, settings.winUpdateHours(), true, true);
      ListFiles_MinHours(base + u"logs\\"_s, u"*.*"_s, *list, settings.winUpdateHours(), true, true);
    }
  } else if (id == u"downloadedprogramfiles") {
    if (!windows.isEmpty()) {
      // The prefix given here ends up in the listed paths. Only the second folder is searched with
      // its sub-folders.
      ListFiles_MinHours(u"\\\\?\\"_s + windows + u"\\Downloaded ProgramFiles\\"_s, u"*.*"_s, *list,
                         settings.winUpdateHours(), true, false);
      ListFiles_MinHours(u"\\\\?\\"_s + windows + u"\\SoftwareDistribution\\Download\\"_s, u"*.*"_s, *list,
                         settings.winUpdateHours(), true, true);
    }
  } else if (id == u"directxshadercache") {
    if (!localAppData.isEmpty())
      ListFiles_MinHours(localAppData + u"\\D3DSCache\\"_s, u"*.*"_s, *list, 0, true, true);
  } else if (id == u"shellbags") {
    ListSubKeysRecursive(win::HKEY_CURRENT_USER, ShellBagsMRUKey(), *list);
  }
}

void TOptionalAnalysis::handleItem(const QString& id, const TOptionalSettings& settings, bool recycle) {
  // The id must be one that ListOf knows. The reference stays good across the Search below, which
  // refills this same list.
  TOptionalList& list = *ListOf(id);
  const QString windows = noTrailingSlash(quib_apptools2::WindowsFolder);
  if (id == u"windowsold") {
    DeleteListedFiles(list, recycle);
    const QString drive = WindowsDrive();
    // Only ever the Windows.old of the Windows folder's own drive.
    if (!stopped() && !drive.isEmpty())
      quib_apptools2::Shell_RunAs(nullptr, u"cmd.exe"_s, u"/C \"rd /S /Q "_s + drive + u":\\windows.old\""_s);
  } else if (id == u"sru") {
    RedirectionOff off;
    const int removed = DeleteListedFiles(list, recycle);
    // Files are left when the Diagnostic Policy Service holds them, so the service is stopped and
    // the same list tried again. Entries already gone merely fail this time, and the second count
    // is not used.
    if (removed < list.size()) {
      const QString dps = u"DPS"_s;
      bool stoppedHere = false;
      if (quib_services::Service_GetState(dps) == 4)
        stoppedHere = quib_services::Service_Stop(dps);
      DeleteListedFiles(list, recycle);
      // The service is started again only if it was stopped here; one that was not running before
      // is left alone.
      if (stoppedHere)
        quib_services::Service_Start(dps);
    }
  } else if (id == u"downloadedprogramfiles") {
    DeleteListedFiles(list, recycle);
    if (!windows.isEmpty()) {
      // The same two folders that Search lists for this item; the two places must stay in step.
      const QStringList bases = {u"\\\\?\\"_s + windows + u"\\Downloaded ProgramFiles\\"_s,
                                 u"\\\\?\\"_s + windows + u"\\SoftwareDistribution\\Download\\"_s};
      for (const QString& base : bases) {
        QStringList folders;
        quib_files::Folder_ListSubfoldersRecursive(base, folders);
        // Children come after their parent, so from the end every folder is handled after its
        // sub-folders; each one goes only when empty. A SHAREDFILECACHE folder is never
        // touched, not even as the child of a folder that is cleaned.
        for (qsizetype i = folders.size() - 1; i >= 0; --i) {
          const QString& f = folders.at(i);
          // Tests the whole path in upper case, so folders below a SHAREDFILECACHE are skipped as
          // well. Their parents then still hold something, and RemoveDirectoryW refuses a folder
          // that is not empty.
          if (f.toUpper().contains(u"SHAREDFILECACHE"))
            continue;
          debug(u"DeleteEmptyFolder="_s + f);
          win::RemoveDirectoryW(f);
        }
      }
    }
  } else {
    DeleteListedFiles(list, recycle);
  }
  Search(id, settings);
  // The list has been refilled by now, so count and bytes describe what is left, not what was
  // removed.
  if (Researched)
    Researched(id, int(list.size()), BytesOf(id));
}

// Expects the lists of an earlier Search. Files that resisted the first pass, perhaps held for a
// moment, get up to three more tries, with a pause of 100 ms before each.
void TOptionalAnalysis::OptimizeNow(const TOptionalSettings& settings, const QSet<QString>& checked) {
  ShellBagsBackupFailed = false;
  ShellBagsOutcome.clear();
  const bool recycle = settings.RecycleBin;
  for (int pass = 0; pass < 4; ++pass) {
    if (stopped())
      break;
    if (pass > 0) {
      // Nothing left to do: the remaining passes would only wait.
      bool work = false;
      for (const QString& id : fileItems())
        work = work || (checked.contains(id) && !ListOf(id)->isEmpty());
      if (!work)
        break;
      QThread::msleep(100);
      pump();
    }
    for (const QString& id : fileItems()) {
      // A list is empty here once its item is clean, so later passes handle only the items with
      // something left.
      if (!checked.contains(id) || ListOf(id)->isEmpty() || stopped())
        continue;
      if (Progress)
        Progress(id);
      handleItem(id, settings, recycle);
    }
  }
  // Runs once and outside the passes, and only if the search had found keys.
  if (checked.contains(u"shellbags"_s) && !List_shellbags.isEmpty() && !stopped()) {
    if (Progress)
      Progress(u"shellbags"_s);
    optimizeShellBags(settings.BackupShellBags);
    Search(u"shellbags"_s, settings);
    if (Researched)
      Researched(u"shellbags"_s, int(List_shellbags.size()), 0);
  }
}

// Empties both shell bag keys but leaves the keys themselves in place. Once the removal has begun
// there is no stop test, so it runs through to the end.
void TOptionalAnalysis::optimizeShellBags(bool backup) {
  using namespace Backup_Registry;
  const win::HKEY root = win::HKEY_CURRENT_USER;
  const QStringList keys = {ShellBagsMRUKey(), ShellBagsKey()};
  LastShellBagsBackup.clear();
  ShellBagsOutcome.clear();
  if (backup) {
    const QString folder = BackupFolder.isEmpty() ? quib_apptools2::AppFolder + u"\\Backups"_s : BackupFolder;
    const QString file = Backup_NewFileName(folder, u"AUTO"_s);
    // From here on ok only ever turns false: a missing file name, a failed info block or one
    // unsaved key is enough to keep the registry untouched.
    bool ok = !file.isEmpty();
    if (ok) {
      try {
        Backup_WriteInfo(file, u"AUTO"_s, u"AUTO"_s, u"AUTO"_s, true);
      } catch (const BackupError&) {
        ok = false;
      }
    }
    // Both keys must be saved before anything goes.
    for (const QString& key : keys)
      ok = ok && Backup_RegistryKey(root, key, file);
    // Also done after a failed key, as long as there is a file name.
    if (!file.isEmpty())
      Backup_UpdateInfo(file);
    if (!ok) {
      // Lets the caller tell a refused backup apart from a removal that had nothing to do.
      ShellBagsBackupFailed = true;
      return;
    }
    // Set only when both keys were saved; it stays empty if no backup was wanted or it failed.
    LastShellBagsBackup = file;
  }
  const QString rootName = quib_REG::Reg_RootKeyToName(root) + u'\\';
  for (const QString& key : keys) {
    QStringList subs;
    // The names are collected before the first deletion, so removing keys cannot upset the
    // enumeration.
    quib_REG::Reg_GetSubKeyNames(root, key, subs);
    for (const QString& s : subs) {
      win::DWORD error = 0;
      // A refused key is recorded with its error and full name, and the loop goes on with the next
      // one.
      if (quib_REG::Reg_DeleteKey(root, key + u'\\' + s, &error))
        ShellBagsOutcome.done();
      else
        ShellBagsOutcome.refusedKey(root, key + u'\\' + s, win::LONG(error), rootName + key + u'\\' + s);
    }
  }
  // The values lying directly in the two keys go last, with the same counting of successes and
  // refusals.
  for (const QString& key : keys) {
    QStringList names;
    quib_REG::Reg_GetValueNames(root, key, names);
    for (const QString& n : names) {
      win::DWORD error = 0;
      if (quib_REG::Reg_DeleteValue(root, key, n, &error))
        ShellBagsOutcome.done();
      else
        ShellBagsOutcome.refusedKey(root, key, win::LONG(error), rootName + key + u'\\' + n);
    }
  }
}
