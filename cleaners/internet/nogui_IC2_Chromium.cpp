/*
 * Finds the files a Chromium-type browser leaves behind and adds them to a result tree, with one
 * search function for each kind of trace. A search builds its paths with userData, profileDir or
 * historyDir, goes through the profile names from Chromium_Get_Profiles and hands places to scan
 * or file, which do the adding and raise the caller's count. Site storage takes a longer path,
 * because the safe list can hold a site back and the bookkeeping file may go only after some
 * storage was added. Except for Chromium_Search_Other, the searches return 0 at once while the
 * browser runs.
 */
#include "cleaners/internet/nogui_IC2_Chromium.h"

#include "cleaners/internet/nogui_IC2_LevelDB.h"
#include "platform/FolderWalk.h"
#include "platform/WinFileOps.h"

using namespace Qt::StringLiterals;
using namespace nogui_IC2;

namespace nogui_IC2_Chromium {

namespace {

// Both Opera types keep their data straight in the base folder, with no "User Data" level, so the
// path helpers below branch on this.
bool isOpera(TBrowserType t) { return t == bt_opera || t == bt_Opera2024; }

// "User Data\" + rest, or the Opera form.
QString userData(TBrowserType t, const QString& base, const QString& rest) {
  // Base has to end with a backslash, because nothing is put between it and what follows. An empty
  // rest gives the data folder itself.
  return isOpera(t) ? QString(base + rest) : QString(base + u"User Data\\"_s + rest);
}

// Profile folder without trailing backslash.
QString profileDir(TBrowserType t, const QString& base, const QString& profile) {
  // The profile name is ignored here: every Opera profile name leads to the same folder. The last
  // backslash is cut because callers append parts such as "\Cache\" that bring their own.
  if (isOpera(t))
    return base.endsWith(u'\\') ? base.chopped(1) : base;
  return base + u"User Data\\"_s + profile;
}

// Adds the files of one folder that match the mask and raises added by their number. A missing
// folder or a stopped search adds nothing and is not an error, so callers can list places that
// exist only in some browser versions. The inUse flag is passed on to Add_FilesFromDir as it is.
void scan(TInternetCleaner2* c, TVirtualNode* root, TBrowserType t, TObjectType k, const QString& dir,
          const QString& mask, bool recursive, bool inUse, bool countFolder, int& added) {
  if (c->stopped() || !IsFolder(dir))
    return;
  if (countFolder)
    ++c->Stat_ScannedFolders;
  // Add_FilesFromDir reports through n, which starts at zero for each folder; added keeps the
  // running total over all the folders of a search.
  quint32 n = 0;
  c->Add_FilesFromDir(dir, mask, root, t, k, recursive, inUse, n, QString());
  added += int(n);
}

// Adds a single file. The count rises only when the tree accepts the entry, so callers need not
// test first whether the file is there.
void file(TInternetCleaner2* c, TVirtualNode* root, TBrowserType t, TObjectType k, const QString& path, int& added) {
  if (!c->stopped() && c->Add_File_To_Tree(root, path, -1, t, k, true, QString()))
    ++added;
}

// Profile names with the empty one taken out. For bt_opera the list holds an empty name and
// "default", and profileDir turns both into the same folder; without the removal that folder would
// be searched twice.
QStringList profiles(TBrowserType t, TInternetCleaner2* c, const QString& base) {
  QStringList list;
  Chromium_Get_Profiles(t, c, base, list);
  list.removeAll(QString());
  return list;
}

// The sites' local storage: one LevelDB store for all of them, so it goes whole, and only when
// no site it names is a safe one. While the safe list is in force, a store this reader cannot
// read stays: whose data it holds is unknown.
int localStorage(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& folder) {
  if (c->stopped() || !IsFolder(folder))
    return 0;
  // Counted before the safe list is consulted, so a store that is kept in the end still shows up
  // as scanned.
  ++c->Stat_ScannedFolders;
  std::unique_ptr<platform::FolderWalk::Folder> f = c->OpenFolder(folder);
  if (!f)
    return 0;
  // With an empty safe list no host could match, so the store is not read at all and goes straight
  // to the listing below.
  if (c->FLAG_TRUST_WEBSITEDATA && !c->LIST_COOKIES_TRUST.isEmpty()) {
    QList<QByteArray> keys;
    if (!nogui_IC2_LevelDB::ReadKeys(*f, &keys)) {
      c->debug(u"local storage unread, kept for the safe sites: "_s + folder);
      return 0;
    }
    // Many keys belong to the same site; the set reduces them to one lookup per host. With 500
    // keys from 12 hosts, is_TrustedCookie is asked at most 12 times.
    QSet<QString> hosts;
    for (const QByteArray& key : std::as_const(keys))
      hosts.unite(nogui_IC2_LevelDB::WebStorageHosts(key));
    for (const QString& host : std::as_const(hosts))
      if (c->is_TrustedCookie(host)) {
        c->debug(u"local storage kept for a safe site: "_s + host);
        return 0;
      }
  }
  // The count also steers the caller: when it and the IndexedDB count are both 0, the bookkeeping
  // file is left alone.
  quint32 n = 0;
  c->Add_FilesFromDir(folder, u"*.*"_s, root, type, bo_CookieHTML5, false, false, n, QString());
  return int(n);
}

// The sites' IndexedDB folders, each a site's own: emptied by the deletion, it goes too.
int indexedDb(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& folder) {
  QList<platform::FolderWalk::Entry> entries;
  if (c->stopped() || !c->ListFolder(folder, &entries))
    return 0;
  int added = 0;
  for (const auto& e : entries) {
    // Databases of browser extensions are not site data and stay. The name is put in upper case
    // first, so the test does not depend on how the folder is written.
    if (!e.isFolder() || e.name.startsWith(u'.') || e.name.toUpper().contains(u"CHROME-EXTENSION"_s))
      continue;
    // The host is worked out from the folder's name, and the same value serves the safe list test
    // and the entry in the tree. Unlike the shared local storage, a safe site here holds back only
    // its own folder.
    const QString host = c->Get_Final_Cookie(type, bo_CookieHTML5, folder + e.name);
    if (c->FLAG_TRUST_WEBSITEDATA && c->is_TrustedCookie(host))
      continue;
    ++c->Stat_ScannedFolders;
    quint32 n = 0;
    c->Add_SiteFolder(folder, e, root, type, bo_CookieHTML5, n, host);
    added += int(n);
  }
  return added;
}

// The storage's bookkeeping ("WebStorage\QuotaManager") names the sites that have storage. The
// browser builds it anew when it is missing, so it goes with the sites' data; but storage kept
// in buckets of its own (sub-folders of "WebStorage" named by the numbers this database gives)
// would be cut from its data, so then it stays.
void quotaBook(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& folder, int& added) {
  if (c->stopped() || !IsFolder(folder))
    return;
  ++c->Stat_ScannedFolders;
  // If the folder cannot be opened or listed, buckets cannot be ruled out, so the database stays.
  std::unique_ptr<platform::FolderWalk::Folder> f = c->OpenFolder(folder);
  QList<platform::FolderWalk::Entry> entries;
  if (!f || !f->list(&entries))
    return;
  // One sub-folder or link is enough to keep the database. A folder holding just "QuotaManager"
  // and "QuotaManager-journal" passes; one that also has a folder "3" does not.
  for (const auto& e : entries)
    if (e.isFolder() || e.isLink()) {
      c->debug(u"storage bookkeeping kept for its buckets: "_s + folder);
      return;
    }
  file(c, root, type, bo_CookieHTML5, folder + u"QuotaManager"_s, added);
}

} // namespace

// Fills list with profile folder names and returns how many there are. "default" is listed without
// a look at the disk; the searches cope with a missing folder themselves.
int Chromium_Get_Profiles(TBrowserType type, TInternetCleaner2* cleaner, const QString& base, QStringList& list) {
  list.clear();
  if (type == bt_opera) {
    list << QString() << u"default"_s;
  } else if (type == bt_Chrome || type == bt_EdgeChrome) {
    list << u"default"_s;
    const bool all = type == bt_Chrome ? cleaner->FLAG_SEARCH_PROFILES_CHROME : cleaner->FLAG_SEARCH_PROFILES_EDGECHROME;
    // Numbers may have gaps, since a deleted profile leaves its number unused, so all 49 are tried
    // instead of stopping at the first miss. With "Profile 1" and "Profile 3" on disk the list is
    // default, Profile 1, Profile 3 and the result is 3.
    if (all)
      for (int i = 1; i <= 49; ++i) {
        const QString name = u"Profile "_s + QString::number(i);
        if (IsFolder(base + u"User Data\\"_s + name))
          list << name;
      }
  }
  // Reached with an empty list by bt_Opera2024 and by types not named above, so callers always get
  // at least one name.
  if (list.isEmpty())
    list << u"default"_s;
  return int(list.size());
}

int Chromium_Search_Cache(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  if (c->is_Browser_running(type))
    return 0;
  const TObjectType k = bo_Cache;
  // The three flags are recursive, inUse and countFolder. These first places are shared by all
  // profiles and are therefore searched once, outside the loop.
  scan(c, root, type, k, userData(type, base, u"ShaderCache\\GPUCache\\"_s), u"*.*"_s, true, false, true, added);
  scan(c, root, type, k, userData(type, base, u"GrShaderCache\\GPUCache\\"_s), u"*.*"_s, true, false, true, added);
  scan(c, root, type, k, userData(type, base, u"Nurturing\\"_s), u"*-journal"_s, true, false, true, added);
  // The empty rest makes this walk the whole data folder, profiles included, for leftover journal
  // files.
  scan(c, root, type, k, userData(type, base, QString()), u"*-journal"_s, true, false, true, added);
  scan(c, root, type, k, userData(type, base, u"System Profile\\Code Cache\\"_s), u"*.*"_s, true, false, true, added);
  for (const QString& prof : profiles(type, c, base)) {
    const QString P = profileDir(type, base, prof);
    // Each folder begins with a backslash because P ends without one. The mask
    // "http*.localstorage" also covers https sites but passes over extension stores, whose names
    // begin with "chrome-extension".
    const std::pair<const char16_t*, const char16_t*> places[] = {
        {u"\\Cache\\", u"*.*"},
        {u"\\Code Cache\\", u"*.*"},
        {u"\\Local Storage\\", u"*.localstorage-journal"},
        {u"\\Local Storage\\", u"http*.localstorage"},
        {u"\\Media Cache\\", u"*.*"},
        {u"\\GPUCache\\", u"*.*"},
        {u"\\Service Worker\\ScriptCache\\", u"*.*"},
        {u"\\Service Worker\\Database\\", u"*.*"},
        {u"\\Service Worker\\CacheStorage\\", u"*.*"},
        {u"\\File System\\", u"*.*"},
        {u"\\Jump List Icons\\", u"*.tmp"},
        {u"\\Jump List IconsOld\\", u"*.tmp"},
    };
    for (const auto& [dir, mask] : places)
      scan(c, root, type, k, P + QString::fromUtf16(dir), QString::fromUtf16(mask), true, false, true, added);
    // Each extension or app has its own folder below "ext" with a name not known beforehand, so
    // the level is listed and only fixed cache folders inside "def" are searched.
    const QString ext = P + u"\\Storage\\ext\\"_s;
    if (IsFolder(ext)) {
      std::unique_ptr<platform::FolderWalk::Folder> f = c->OpenFolder(ext);
      QList<platform::FolderWalk::Entry> entries;
      if (f && f->list(&entries))
        for (const auto& e : entries)
          if (e.isFolder() && !e.name.startsWith(u'.'))
            for (const QString& sub : {u"\\def\\GPUCache\\"_s, u"\\def\\Code Cache\\"_s,
                                       u"\\def\\Platform Notifications\\"_s})
              scan(c, root, type, k, ext + e.name + sub, u"*.*"_s, true, false, true, added);
    }
    const std::pair<const char16_t*, const char16_t*> more[] = {
        {u"\\Platform Notifications\\", u"*.*"},
        {u"\\JumpListIconsMostVisited\\", u"*.tmp"},
        {u"\\JumpListIconsRecentClosed\\", u"*.tmp"},
        {u"\\JumpListIconsTopSites\\", u"*.tmp"},
        {u"\\Network\\", u"*.tmp"},
        {u"\\EdgeCoupons\\", u"*.*"},
    };
    for (const auto& [dir, mask] : more)
      scan(c, root, type, k, P + QString::fromUtf16(dir), QString::fromUtf16(mask), true, false, true, added);
  }
  return added;
}

int Chromium_Search_Cookies(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  if (c->is_Browser_running(type))
    return 0;
  for (const QString& prof : profiles(type, c, base)) {
    if (c->stopped())
      break;
    const QString P = profileDir(type, base, prof);
    if (!IsFolder(P))
      continue;
    // Older browsers keep the cookie database in the profile folder, newer ones below "Network";
    // both are tried. A database another process holds open is passed over. The reader's result is
    // not added, so the returned count covers site storage only.
    for (const QString& db : QStringList{P + u"\\Cookies"_s, P + u"\\Network\\Cookies"_s})
      if (FileExists(db) && !platform::FileOps::inUseByOtherProcess(db))
        Chromium_Read_CookieDB(type, c, root, u"cookies"_s, db);
    if (c->FLAG_IGNORE_WEBSITEDATA_COOKIES)
      continue;
    const int sites = localStorage(type, c, root, P + u"\\Local Storage\\leveldb\\"_s) +
                      indexedDb(type, c, root, P + u"\\IndexedDB\\"_s);
    added += sites;
    if (sites > 0)
      quotaBook(type, c, root, P + u"\\WebStorage\\"_s, added);
  }
  return added;
}

namespace {
// Builds the profile path from the user's data folders instead of from base. bt_opera ignores the
// profile name while bt_Opera2024 appends it; other types give an empty string, which callers must
// test before adding file names.
QString historyDir(TBrowserType type, TInternetCleaner2* c, const QString& prof) {
  switch (type) {
  case bt_Chrome:
    return c->FUserDataPath_Local + u"Google\\Chrome\\User Data\\"_s + prof;
  case bt_EdgeChrome:
    return c->FUserDataPath_Local + u"Microsoft\\Edge\\User Data\\"_s + prof;
  case bt_opera:
    return c->FUserDataPath_Roaming + u"Opera Software\\Opera Stable"_s;
  case bt_Opera2024:
    return c->FUserDataPath_Roaming + u"Opera Software\\Opera Stable\\"_s + prof;
  default:
    return {};
  }
}
} // namespace

int Chromium_Search_History(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  if (c->is_Browser_running(type))
    return 0;
  // The addresses of pages whose use the browser measures (its own key to the measurements): the
  // browser removes them itself when its history is deleted, and opens a missing one anew.
  file(c, root, type, bo_History, userData(type, base, u"segmentation_platform\\ukm_db"_s), added);
  const QStringList profs = type == bt_Opera2024 ? QStringList{u"default"_s} : profiles(type, c, base);
  for (const QString& prof : profs) {
    const QString D = historyDir(type, c, prof);
    if (D.isEmpty())
      continue;
    if (IsFolder(D))
      for (const QString& name : {u"History"_s, u"Archived History"_s, u"Visited Links"_s, u"Current Tabs"_s,
                                  u"Last Tabs"_s, u"Top Sites"_s, u"History Provider Cache"_s,
                                  u"Network Action Predictor"_s, u"Shortcuts"_s})
        file(c, root, type, bo_History, D + u'\\' + name, added);
    // A mask is needed because the index files carry changing endings after "History Index". Not
    // recursive: only the profile folder itself is meant.
    scan(c, root, type, bo_History, D + u'\\', u"History Index*"_s, false, true, true, added);
    scan(c, root, type, bo_History, D + u"\\JumpListIcons\\"_s, u"*.tmp"_s, false, true, true, added);
    scan(c, root, type, bo_History, D + u"\\JumpListIconsOld\\"_s, u"*.tmp"_s, false, true, true, added);
    for (const QString& sub : {u"\\JumpListIconsMostVisited\\"_s, u"\\JumpListIconsRecentClosed\\"_s,
                               u"\\JumpListIconsTopSites\\"_s})
      scan(c, root, type, bo_History, D + sub, u"*.*"_s, true, true, true, added);
  }
  return added;
}

int Chromium_Search_DownloadHistory(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  if (c->is_Browser_running(type))
    return 0;
  for (const QString& prof : profiles(type, c, base))
    file(c, root, type, bo_DownloadHistory, profileDir(type, base, prof) + u"\\DownloadMetaData"_s, added);
  return added;
}

int Chromium_Search_Passwords(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  if (c->is_Browser_running(type))
    return 0;
  for (const QString& prof : profiles(type, c, base))
    file(c, root, type, bo_Passwords, profileDir(type, base, prof) + u"\\Login Data"_s, added);
  return added;
}

int Chromium_Search_Session(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  QStringList dirs;
  // historyDir gives just the upper folder for bt_opera, so both possible session folders, with
  // and without "default", are named here.
  if (type == bt_opera) {
    dirs << c->FUserDataPath_Roaming + u"Opera Software\\Opera Stable"_s
         << c->FUserDataPath_Roaming + u"Opera Software\\Opera Stable\\default"_s;
  } else {
    for (const QString& prof : profiles(type, c, base))
      dirs << historyDir(type, c, prof);
  }
  for (const QString& D : dirs) {
    if (D.isEmpty() || !IsFolder(D))
      continue;
    for (const QString& name : {u"Current Session"_s, u"Last Session"_s, u"session.db"_s, u"session.dbak"_s})
      file(c, root, type, bo_Session, D + u'\\' + name, added);
    for (const QString& sub : {u"\\Session Storage\\"_s, u"\\Extension State\\"_s, u"\\Sessions\\"_s})
      scan(c, root, type, bo_Session, D + sub, u"*.*"_s, false, true, true, added);
  }
  return added;
}

int Chromium_Search_Other(TBrowserType type, TInternetCleaner2* c, TVirtualNode* root, const QString& base) {
  int added = 0;
  // The last flag is false, so these two folders do not raise Stat_ScannedFolders.
  scan(c, root, type, bo_Other, userData(type, base, QString()), u"*Metric*.pma"_s, false, true, false, added);
  scan(c, root, type, bo_Other, userData(type, base, u"BrowserMetrics\\"_s), u"*.pma"_s, false, true, false, added);
  return added;
}

} // namespace nogui_IC2_Chromium
