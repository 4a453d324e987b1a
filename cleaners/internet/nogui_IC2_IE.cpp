/*
 * Finds what Internet Explorer left in the user's folders and registry, adds it as rows to the
 * result tree, and backs up or deletes the typed addresses. The searchers build their paths from
 * the cleaner's FUserDataPath folders, where an empty path means that place is skipped. Most
 * folder content goes through scan; text cookies and DOM storage files are collected first, so
 * that each one's host can be checked against the trusted ones. Searching, backing up and deleting
 * typed addresses start from the same key and redirect it the same way, so they work on the same
 * values.
 */
#include "cleaners/internet/nogui_IC2_IE.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/FolderWalk.h"

using namespace Qt::StringLiterals;
using namespace nogui_IC2;
namespace PM = ProjectMessages;

namespace nogui_IC2_IE {

namespace {

const QString kTypedUrls = u"Software\\Microsoft\\Internet Explorer\\TypedURLs"_s;

// The number Add_FilesFromDir reports is summed into added, so one counter serves several calls.
// An empty or missing folder is left before any statistics change.
void scan(TInternetCleaner2* c, TVirtualNode* root, TObjectType k, const QString& dir, const QString& mask,
          bool recursive, bool inUse, bool countFolder, int& added) {
  if (c->stopped() || dir.isEmpty() || !IsFolder(dir))
    return;
  if (countFolder)
    ++c->Stat_ScannedFolders;
  quint32 n = 0;
  c->Add_FilesFromDir(dir, mask, root, bt_ie, k, recursive, inUse, n, QString());
  added += int(n);
}

// Gathers a folder's matching files first, then enters its subfolders, down to a fixed depth. The
// folder must end with a backslash, because names are appended to it directly. Name and mask are
// both upper-cased, so "A.TXT" matches "*.txt". A folder that cannot be opened or listed adds
// nothing.
void collect(TInternetCleaner2* c, const QString& dir, const QString& mask, QStringList& out, int depth) {
  std::unique_ptr<platform::FolderWalk::Folder> f = c->OpenFolder(dir);
  QList<platform::FolderWalk::Entry> entries;
  if (!f || !f->list(&entries) || depth > 64)
    return;
  for (const auto& e : entries)
    if (!e.isFolder() && !e.isLink() && quib_strings::Str_MatchMask(e.name.toUpper(), mask.toUpper()))
      out << dir + e.name;
  for (const auto& e : entries)
    if (e.isFolder() && !e.name.startsWith(u'.'))
      collect(c, dir + e.name + u'\\', mask, out, depth + 1);
}

} // namespace

int IE_Search_Cache(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  const QString L = c->FUserDataPath_Local;
  if (!L.isEmpty())
    scan(c, root, bo_Cache, L + u"Microsoft\\Windows\\Temporary Internet Files\\"_s, u"*.*"_s, true, true, true, added);
  QString inet = quib_apptools2::Get_SpecialFolder(nullptr, 32);
  if (!inet.isEmpty())
    scan(c, root, bo_Cache, inet.endsWith(u'\\') ? inet : inet + u'\\', u"*.*"_s, true, true, true, added);
  if (!L.isEmpty()) {
    scan(c, root, bo_Cache, L + u"Microsoft\\Feeds Cache\\"_s, u"*.*"_s, true, true, true, added);
    // This folder also holds DOMStore and Recovery, which the cookie and history searchers cover,
    // so only these two files are taken from it, by name.
    if (IsFolder(L + u"Microsoft\\Internet Explorer\\"_s))
      for (const QString& n : {u"brndlog.txt"_s, u"brndlog.bak"_s})
        if (c->Add_File_To_Tree(root, L + u"Microsoft\\Internet Explorer\\"_s + n, -1, bt_ie, bo_Cache, true, {}))
          ++added;
  }
  return added;
}

// Each file is turned into a host before it is added; a trusted host's file still counts as
// scanned but gets no row. A stop ends the loop and keeps the rows already added.
int IE_Add_CookieFiles(TInternetCleaner2* c, TVirtualNode* root, const QString& folder, const QString& mask,
                       TObjectType kind) {
  int added = 0;
  if (!IsFolder(folder))
    return 0;
  ++c->Stat_ScannedFolders;
  QStringList files;
  collect(c, folder.endsWith(u'\\') ? folder : folder + u'\\', mask, files, 0);
  for (const QString& path : files) {
    if (c->stopped())
      break;
    const QString host = c->Get_Final_Cookie(bt_ie, kind, path);
    ++c->Stat_ScannedFiles;
    if (c->is_TrustedCookie(host))
      continue;
    if (c->Add_File_To_Tree(root, path, -1, bt_ie, kind, false, host))
      ++added;
  }
  return added;
}

int IE_Search_Cookies(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  const QString L = c->FUserDataPath_Local;
  const QString R = c->FUserDataPath_Roaming;
  // An unset base stays an empty string here. Appending to it would give a path without a root;
  // empty entries are skipped further down.
  const QStringList cookieDirs = {L.isEmpty() ? QString() : L + u"Microsoft\\Windows\\INetCookies\\"_s,
                                  L.isEmpty() ? QString() : L + u"Microsoft\\Windows\\INetCookies\\Low\\"_s,
                                  R.isEmpty() ? QString() : R + u"Microsoft\\Windows\\Cookies\\Low\\"_s};
  // Low lies inside INetCookies and has its own entry in the list, so this pass does not recurse.
  for (const QString& d : cookieDirs)
    scan(c, root, bo_CookieHTML5, d, u"*.cookie"_s, false, false, false, added);
  for (const QString& base : {L, c->FUserDataPath_LocalLow, R})
    if (!base.isEmpty())
      added += IE_Add_CookieFiles(c, root, base + u"Microsoft\\Internet Explorer\\DOMStore\\"_s, u"*.xml"_s,
                                  bo_CookieHTML5);
  for (const QString& d : cookieDirs)
    if (!d.isEmpty())
      added += IE_Add_CookieFiles(c, root, d, u"*.txt"_s, bo_Cookie);
  return added;
}

int IE_Search_History(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  const QString L = c->FUserDataPath_Local;
  if (!L.isEmpty()) {
    scan(c, root, bo_History, L + u"Microsoft\\Windows\\History\\History.IE5\\"_s, u"*.*"_s, true, true, true, added);
    scan(c, root, bo_History, L + u"Microsoft\\Internet Explorer\\Recovery\\Last Active\\"_s, u"*.*"_s, true, true,
         true, added);
  }
  // Typed addresses live in the registry, so they are looked up even when the local folder is
  // unset.
  added += IE_Add_TypedURLs(c, root);
  return added;
}

// One row stands for the whole key, so the result is 1 however many addresses there are, and 0
// when there are none.
int IE_Add_TypedURLs(TInternetCleaner2* c, TVirtualNode* root) {
  win::HKEY hk = win::HKEY_CURRENT_USER;
  QString key = kTypedUrls;
  global::Redirect_CurrentUser(hk, key);
  const quint32 n = quib_REG::Reg_CountValues(hk, key);
  if (n == 0)
    return 0;
  c->Stat_ScannedRegValues += n;
  TTreeData_InternetCleaner r;
  r.BrowserType = bt_ie;
  r.ObjectType = bo_IE_TypedURLs;
  // An estimate of 21 per value: 5 addresses show as 105. The count is widened first, so the
  // product cannot overflow 32 bits.
  r.Size = 21 * qint64(n);
  r.Objects = qint32(n);
  r.EntryText = PM::Counted(PM::MESSAGE_COUNT_URLS, n);
  r.LocationText = PM::Counted(PM::MESSAGE_IC_TYPEDURLS_TEXT, n);
  c->Add_Row(root, r);
  return 1;
}

void IE_TypedURLsKey(win::HKEY* root, QString* key) {
  *root = win::HKEY_CURRENT_USER;
  *key = kTypedUrls;
  global::Redirect_CurrentUser(*root, *key);
}

int IE_Delete_TypedURLs(TInternetCleaner2*) {
  win::HKEY hk = 0;
  QString key;
  IE_TypedURLsKey(&hk, &key);
  // The names are read completely before the first deletion, so deleting does not disturb the
  // enumeration.
  QStringList names;
  if (!quib_REG::Reg_GetValueNames(hk, key, names))
    return 0;
  int count = 0;
  for (const QString& name : names) {
    quib_REG::Reg_DeleteValue(hk, key, name);
    // Counts a value only once it is seen to be gone, whatever the deletion itself reported.
    if (!quib_REG::Reg_ValueExists(hk, key, name))
      ++count;
  }
  return count;
}

bool IE_Backup_TypedURLs(const QString& backupFile) {
  if (backupFile.isEmpty())
    return false;
  win::HKEY hk = win::HKEY_CURRENT_USER;
  QString key = kTypedUrls;
  global::Redirect_CurrentUser(hk, key);
  // The export comes first, so no backup is listed whose export failed.
  if (!Backup_Registry::Backup_RegistryKey(hk, key, backupFile))
    return false;
  const QString display = PM::Counted(PM::MESSAGE_IC_TYPEDURLS_TEXT, quib_REG::Reg_CountValues(hk, key));
  try {
    Backup_Registry::Backup_WriteInfo(backupFile, u"IC"_s, u"IC_DELETED"_s, display, true);
  } catch (const Backup_Registry::BackupError&) {
    return false;
  }
  return true;
}

} // namespace nogui_IC2_IE
