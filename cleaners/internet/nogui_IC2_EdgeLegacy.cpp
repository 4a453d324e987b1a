/*
 * Lists the web data of the store-app Edge and of Cortana, all of it entered as bt_Edge. Every
 * search asks skip first, then looks in Edge's own folder and, except for Chromium-free extras in
 * EdgeLegacy_Search_Other, in each container folder beside it; cache and cookies also cover
 * Cortana.
 */
#include "cleaners/internet/nogui_IC2_EdgeLegacy.h"

#include "platform/FolderWalk.h"

using namespace Qt::StringLiterals;
using namespace nogui_IC2;

namespace nogui_IC2_EdgeLegacy {

namespace {

// The path ends with a backslash so that names can be appended directly. It rests on
// FUserDataPath_Local, which is why skip has to come first.
QString A(TInternetCleaner2* c) {
  return c->FUserDataPath_Local + u"Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\AC\\"_s;
}
QString C(TInternetCleaner2* c) {
  return c->FUserDataPath_Local + u"Packages\\Microsoft.Windows.Cortana_cw5n1h2txyewy\\AC\\"_s;
}

// Returns the bare names of the sub-folders that start with "#!", the app's separate containers.
// For "#!001" callers build A(c) + "#!001" + "\MicrosoftEdge\...". If the folder cannot be opened
// the list is empty and only the main folder is searched.
QStringList containers(TInternetCleaner2* c) {
  QStringList names;
  std::unique_ptr<platform::FolderWalk::Folder> f = c->OpenFolder(A(c));
  QList<platform::FolderWalk::Entry> entries;
  if (f && f->list(&entries))
    for (const auto& e : entries)
      if (e.isFolder() && e.name.startsWith(u"#!"_s))
        names << e.name;
  return names;
}

// With an empty local path the folders above would shrink to relative ones starting at "Packages",
// so nothing is searched then.
bool skip(TInternetCleaner2* c) { return c->FUserDataPath_Local.isEmpty() || c->is_Browser_running(bt_Edge); }

// Counts a folder only if it exists, and adds nothing once the search is stopped.
void scan(TInternetCleaner2* c, TVirtualNode* root, TObjectType k, const QString& dir, const QString& mask,
          bool recursive, int& added) {
  if (c->stopped() || !IsFolder(dir))
    return;
  ++c->Stat_ScannedFolders;
  quint32 n = 0;
  c->Add_FilesFromDir(dir, mask, root, bt_Edge, k, recursive, false, n, QString());
  added += int(n);
}

void file(TInternetCleaner2* c, TVirtualNode* root, TObjectType k, const QString& path, int& added) {
  if (!c->stopped() && c->Add_File_To_Tree(root, path, -1, bt_Edge, k, true, QString()))
    ++added;
}

} // namespace

int EdgeLegacy_Search_Cache(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (skip(c))
    return 0;
  const QString a = A(c);
  scan(c, root, bo_Cache, a + u"MicrosoftEdge\\Cache\\"_s, u"*.*"_s, true, added);
  scan(c, root, bo_Cache, a + u"Temp\\"_s, u"*.*"_s, true, added);
  for (const QString& k : containers(c)) {
    scan(c, root, bo_Cache, a + k + u"\\MicrosoftEdge\\Cache\\"_s, u"*.*"_s, true, added);
    scan(c, root, bo_Cache, a + k + u"\\MicrosoftEdge\\User\\Default\\AppCache\\"_s, u"*.*"_s, true, added);
    scan(c, root, bo_Cache, a + k + u"\\Temp\\"_s, u"*.*"_s, true, added);
  }
  scan(c, root, bo_Cache, C(c) + u"AppCache\\"_s, u"*.*"_s, true, added);
  scan(c, root, bo_Cache, C(c) + u"INetCache\\"_s, u"*.*"_s, true, added);
  return added;
}

int EdgeLegacy_Search_History(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (skip(c))
    return 0;
  file(c, root, bo_History, A(c) + u"MicrosoftEdge\\History\\container.dat"_s, added);
  for (const QString& k : containers(c))
    file(c, root, bo_History, A(c) + k + u"\\MicrosoftEdge\\History\\container.dat"_s, added);
  return added;
}

int EdgeLegacy_Search_DownloadHistory(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (skip(c))
    return 0;
  file(c, root, bo_DownloadHistory, A(c) + u"MicrosoftEdge\\User\\Default\\DownloadHistory\\container.dat"_s, added);
  // Inside a container the folder is looked for directly below "MicrosoftEdge", without the
  // "User\Default" level used above.
  for (const QString& k : containers(c))
    file(c, root, bo_DownloadHistory, A(c) + k + u"\\MicrosoftEdge\\DownloadHistory\\container.dat"_s, added);
  return added;
}

int EdgeLegacy_Search_Cookies(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (skip(c))
    return 0;
  const QString a = A(c);
  // Searches one folder with two masks but counts it once; two calls of scan would raise
  // Stat_ScannedFolders twice.
  auto two = [&](const QString& dir, const QString& m1, const QString& m2) {
    if (c->stopped() || !IsFolder(dir))
      return;
    ++c->Stat_ScannedFolders;
    for (const QString& m : {m1, m2}) {
      quint32 n = 0;
      c->Add_FilesFromDir(dir, m, root, bt_Edge, bo_Cookie, true, false, n, QString());
      added += int(n);
    }
  };
  two(a + u"MicrosoftEdge\\Cookies\\"_s, u"*.txt"_s, u"*.cookie"_s);
  for (const QString& k : containers(c)) {
    two(a + k + u"\\MicrosoftEdge\\Cookies\\"_s, u"*.txt"_s, u"*.cookie"_s);
    // DOM storage keeps a site's data in XML files; they are listed as cookies, like the text
    // files.
    scan(c, root, bo_Cookie, a + k + u"\\MicrosoftEdge\\User\\Default\\DOMStore\\"_s, u"*.xml"_s, true, added);
  }
  two(C(c) + u"INetCookies\\"_s, u"*.txt"_s, u"*.cookie"_s);
  two(C(c) + u"Microsoft\\Internet Explorer\\DOMStore\\"_s, u"*.xml"_s, u"*.cookie"_s);
  return added;
}

int EdgeLegacy_Search_Other(TInternetCleaner2* c, TVirtualNode* root) {
  int added = 0;
  if (skip(c))
    return 0;
  // Only the main folder is searched here, not the containers.
  scan(c, root, bo_Other, A(c) + u"MicrosoftEdge\\User\\Default\\Recovery\\Active\\"_s, u"*.dat"_s, true, added);
  return added;
}

} // namespace nogui_IC2_EdgeLegacy
