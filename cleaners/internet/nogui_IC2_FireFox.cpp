#include "cleaners/internet/nogui_IC2_FireFox.h"

#include "foundation/ProjectMessages.h"
#include "platform/FolderWalk.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDir>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace nogui_IC2;
namespace PM = ProjectMessages;

namespace nogui_IC2_FireFox {

namespace {

void scan(TInternetCleaner2* c, TVirtualNode* root, TObjectType k, const QString& dir, const QString& mask,
          bool recursive, bool inUse, int& added) {
  if (c->stopped() || !IsFolder(dir))
    return;
  ++c->Stat_ScannedFolders;
  quint32 n = 0;
  c->Add_FilesFromDir(dir, mask, root, bt_FireFox, k, recursive, inUse, n, QString());
  added += int(n);
}

void file(TInternetCleaner2* c, TVirtualNode* root, TObjectType k, const QString& path, int& added) {
  if (!c->stopped() && c->Add_File_To_Tree(root, path, -1, bt_FireFox, k, true, QString()))
    ++added;
}

struct Profile {
  QString R, L;
};

// The profiles of the user being searched; empty while Firefox runs when the searcher tests it.
QList<Profile> profiles(TInternetCleaner2* c, bool runningTest) {
  QList<Profile> list;
  if (c->FireFox_ProfileDirs.isEmpty()) {
    // None listed: a profiles folder that leads out of the machine is named as left.
    if (!c->FUserDataPath_Roaming.isEmpty())
      c->OpenFolder(c->FireFox_ProfilesFolder());
    return list;
  }
  if (runningTest && c->is_Browser_running(bt_FireFox))
    return list;
  for (const QString& f : c->FireFox_ProfileDirs) {
    if (c->stopped())
      break;
    Profile p;
    if (!c->FUserDataPath_Roaming.isEmpty())
      p.R = c->FUserDataPath_Roaming + u"Mozilla\\Firefox\\Profiles\\"_s + f;
    if (!c->FUserDataPath_Local.isEmpty())
      p.L = c->FUserDataPath_Local + u"Mozilla\\Firefox\\Profiles\\"_s + f;
    list << p;
  }
  return list;
}

// The sites' folders of one of the storage's repositories ("default", "temporary"), each a
// site's own: emptied by the deletion, it goes too.
int siteStorage(TInternetCleaner2* c, TVirtualNode* root, const QString& folder, int& added) {
  QList<platform::FolderWalk::Entry> entries;
  if (!c->ListFolder(folder, &entries))
    return 0;
  int sites = 0;
  for (const auto& e : entries) {
    const QString up = e.name.toUpper();
    if (!e.isFolder() || !up.startsWith(u"HTTP"_s) || up.contains(u"ADDONS."_s))
      continue;
    ++c->Stat_ScannedFolders;
    const QString host = c->Get_Final_Cookie(bt_FireFox, bo_CookieHTML5, folder + e.name + u'\\');
    if (c->FLAG_TRUST_WEBSITEDATA && c->is_TrustedCookie(host))
      continue;
    quint32 n = 0;
    c->Add_SiteFolder(folder, e, root, bt_FireFox, bo_CookieHTML5, n, host);
    added += int(n);
    sites += n > 0 ? 1 : 0;
  }
  return sites;
}

} // namespace

QString FireFox_CustomCacheFolder(const QString& prefsJs) {
  QByteArray prefs;
  if (!platform::MachineFiles::readHostFile(Host(prefsJs), 4194304, &prefs))
    return {};
  const QString key = u"user_pref(\"browser.cache.disk.parent_directory\","_s;
  QString last;
  for (const QString& line : QString::fromUtf8(prefs).split(u'\n'))
    if (line.contains(key, Qt::CaseInsensitive))
      last = line;
  if (last.isEmpty())
    return {};
  QString s = last.mid(last.indexOf(key, 0, Qt::CaseInsensitive) + key.size());
  const int q1 = int(s.indexOf(u'"'));
  if (q1 < 0)
    return {};
  s = s.mid(q1 + 1);
  const int q2 = int(s.indexOf(u'"'));
  if (q2 >= 0)
    s = s.left(q2);
  s.replace(u"\\\\"_s, u"\\"_s);
  s = s.trimmed();
  if (s.size() <= 2)
    return {};
  // Only a folder of this machine: a relative path, another drive's host folder (Z:) or a
  // drive link leading out of the prefix would walk the user's own files.
  if (!platform::WinPath::isAbsolute(s))
    return {};
  const QString folder = platform::WinPath::normalize(s);
  namespace MF = platform::MachineFiles;
  const MF::Place place = MF::placeOfWindows(folder);
  QByteArray real;
  struct stat st {};
  if (!place.inPrefix() || !MF::realRelative(place.root, place.relative, &real) ||
      !MF::statEntry(place.root, real, &st) || !QByteArray(real + '/').startsWith("drive_c/"))
    return {};
  return folder;
}

int FireFox_Search_Cache(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  for (const Profile& p : profiles(c, true)) {
    if (!p.R.isEmpty())
      scan(c, root, bo_Cache, p.R + u"\\Cache\\"_s, u"*.*"_s, true, false, added);
    if (!p.L.isEmpty())
      scan(c, root, bo_Cache, p.L + u"\\Cache\\"_s, u"*.*"_s, true, false, added);
    if (!p.R.isEmpty())
      scan(c, root, bo_Cache, p.R + u"\\jumpListCache\\"_s, u"*.ico"_s, false, false, added);
    if (!p.L.isEmpty())
      scan(c, root, bo_Cache, p.L + u"\\jumpListCache\\"_s, u"*.ico"_s, false, false, added);
    if (!p.R.isEmpty()) {
      const QString custom = FireFox_CustomCacheFolder(p.R + u"\\prefs.js"_s);
      if (!custom.isEmpty())
        scan(c, root, bo_Cache, custom + u"\\Cache\\"_s, u"*.*"_s, true, false, added);
    }
    // A profile Firefox does not find below its usual folder keeps its cache in itself.
    if (!p.R.isEmpty())
      scan(c, root, bo_Cache, p.R + u"\\cache2\\"_s, u"*.*"_s, true, false, added);
    if (!p.L.isEmpty()) {
      scan(c, root, bo_Cache, p.L + u"\\Cache2\\"_s, u"*.*"_s, true, false, added);
      scan(c, root, bo_Cache, p.L + u"\\OfflineCache\\"_s, u"*-0"_s, true, false, added);
      scan(c, root, bo_Cache, p.L + u"\\startupCache\\"_s, u"*.*"_s, true, false, added);
    }
  }
  return added;
}

int FireFox_Search_Cookies(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  for (const Profile& p : profiles(c, true)) {
    if (p.R.isEmpty())
      continue;
    const QString db = p.R + u"\\Cookies.sqlite"_s;
    if (FileExists(db) && !platform::FileOps::inUseByOtherProcess(db))
      FireFox_Read_CookieDB(c, root, db);
    if (c->FLAG_IGNORE_WEBSITEDATA_COOKIES)
      continue;
    int sites = siteStorage(c, root, p.R + u"\\storage\\default\\"_s, added);
    sites += siteStorage(c, root, p.R + u"\\storage\\temporary\\"_s, added);
    // The storage's bookkeeping names every site that has some (origin, usage, last access).
    // Firefox builds it anew from the sites' folders when it is missing, and one that still
    // lists the sites whose folders went is out of date: it goes with them.
    if (sites > 0)
      file(c, root, bo_CookieHTML5, p.R + u"\\storage.sqlite"_s, added);
  }
  return added;
}

int FireFox_Search_History(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  for (const Profile& p : profiles(c, true)) {
    if (!p.R.isEmpty()) {
      file(c, root, bo_History, p.R + u"\\history.dat"_s, added);
      file(c, root, bo_History, p.R + u"\\history.sqlite"_s, added);
      const QString places = p.R + u"\\places.sqlite"_s;
      if (!platform::FileOps::inUseByOtherProcess(places)) {
        FireFox_Add_TableEntry(c, root, places, PM::MESSAGE_IC_HISTORYITEMS, PM::MESSAGE_IC_FILTER_TYP3_QX8,
                               u"moz_historyvisits"_s);
        FireFox_Add_TableEntry(c, root, places, PM::MESSAGE_IC_INPUTHISTORY, PM::MESSAGE_IC_FILTER_TYP3_QX8,
                               u"moz_inputhistory"_s);
      }
    }
    if (!p.L.isEmpty())
      scan(c, root, bo_History, p.L + u"\\thumbnails\\"_s, u"*.png"_s, true, false, added);
  }
  return added;
}

int FireFox_Search_DownloadHistory(TInternetCleaner2* c, TVirtualNode* root) {
  for (const Profile& p : profiles(c, true)) {
    const QString places = p.R + u"\\places.sqlite"_s;
    if (!p.R.isEmpty() && !platform::FileOps::inUseByOtherProcess(places))
      FireFox_Add_TableEntry(c, root, places, PM::MESSAGE_IC_DOWNLOADHISTORY, PM::MESSAGE_IC_FILTER_TYP3_QX8,
                             u"moz_annos"_s);
  }
  return 0;
}

int FireFox_Search_FormData(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  // The WAL and shared-memory files of places.sqlite belong to the history database; deleting
  // them loses history and can corrupt it, so they are not listed here.
  for (const Profile& p : profiles(c, false))
    if (!p.R.isEmpty())
      for (const QString& name : {u"formhistory.dat"_s, u"formhistory.sqlite"_s, u"content-prefs.sqlite"_s})
        file(c, root, bo_FormData, p.R + u'\\' + name, added);
  return added;
}

int FireFox_Search_Passwords(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  for (const Profile& p : profiles(c, false))
    if (!p.R.isEmpty())
      for (const QString& name : {u"logins.json"_s, u"logins-backup.json"_s})
        file(c, root, bo_FormData, p.R + u'\\' + name, added);
  return added;
}

int FireFox_Search_Session(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  for (const Profile& p : profiles(c, false)) {
    if (p.R.isEmpty())
      continue;
    // The session a normal close leaves (its tabs come back at the next start): "sessionstore.js"
    // of old, "sessionstore.jsonlz4" (mozLz4) today.
    for (const QString& name : {u"sessionstore.js"_s, u"sessionstore.jsonlz4"_s})
      file(c, root, bo_Session, p.R + u'\\' + name, added);
    scan(c, root, bo_Session, p.R + u'\\', u"sessionstore.bak*"_s, false, false, added);
    file(c, root, bo_Session, p.R + u"\\sessionCheckpoints.json"_s, added);
    scan(c, root, bo_Session, p.R + u"\\sessionstore-backups\\"_s, u"*.*"_s, false, false, added);
  }
  return added;
}

int FireFox_Search_Other(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (!c->FUserDataPath_Roaming.isEmpty())
    scan(c, root, bo_Other, c->FUserDataPath_Roaming + u"Mozilla\\Firefox\\Crash Reports\\pending\\"_s, u"*.*"_s,
         false, false, added);
  for (const Profile& p : profiles(c, false))
    if (!p.R.isEmpty())
      file(c, root, bo_Other, p.R + u"\\SiteSecurityServiceState.txt"_s, added);
  return added;
}

} // namespace nogui_IC2_FireFox
