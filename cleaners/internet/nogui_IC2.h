#pragma once
// The internet cleaner's engine: finds the traces browsers leave in the machine's user
// profiles (caches, cookies and site storage, history, form data and saved logins, session
// and other files), lists them in a result tree of the page, deletes the ticked ones and
// moves them into the deleted tree. Qt Core only; the page draws.
//
// Files are listed through platform::FolderWalk (no link followed) and deleted by the identity
// the search saw. Database rows are read and deleted with SQLite (TBrowserDatabase).
#include "foundation/StepOutcome.h"
#include "foundation/nogui_CommonWebStuff.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/MachineProcesses.h"

#include <QHash>
#include <QMutex>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace platform::FolderWalk {
class Folder;
struct Entry;
}

enum TBrowserType : quint8 { bt_ie, bt_opera, bt_Opera2024, bt_FireFox, bt_Chrome, bt_Edge, bt_EdgeChrome, bt_Any };

enum TObjectType : quint8 {
  bo_Cache,
  bo_Cookie,
  bo_CookieHTML5,
  bo_History,
  bo_DownloadHistory,
  bo_IE_TypedURLs,
  bo_FormData,
  bo_Passwords,
  bo_Session,
  bo_Other,
  bo_Any
};

struct TTreeData_InternetCleaner {
  TBrowserType BrowserType = bt_ie;
  TObjectType ObjectType = bo_Cache;
  qint64 Size = 0;
  bool Deleted = false;
  qint32 ImageIndex = -1;
  QString EntryText;
  QString LocationText;
  QString FullPath;
  QString CookieHost;
  QString DBFile;
  QString DBTable;
  QString DBKeyColumn;
  QString DBKeyValue;
  bool IsHeader = false;
  // The findings the row stands for: the typed addresses' one row holds each address.
  qint32 Objects = 1;
  qint32 StripeIndex = -1;
  QString HeaderText1;
  QString HeaderText2;
  // File rows: the folder the search walked from and the entry's identity, so the deletion
  // removes that file and nothing a link or a replacement put there.
  QString SearchRoot;
  quint64 Device = 0;
  quint64 Inode = 0;
  // A database file row: the journal, WAL and shared-memory files beside it, listed with it.
  // They go with the database and count as the files they are (in Objects and Size).
  struct Companion {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
  };
  QList<Companion> Companions;
  // A file of a folder that is one site's own storage (named after it): that folder, below
  // the folder its listing read, goes once the deletion emptied it.
  struct SiteFolder {
    QString root;
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
  };
  SiteFolder OwnFolder;
  // Cookie rows: the row as read, so a reused rowid never deletes another cookie.
  QString DBHostRaw;
  QString DBName;
  QString DBCreation;
  // Listed while its browser ran: kept as it is, never ticked, and no deletion takes it.
  bool KeptBrowserOpen = false;
};

class TInternetCleaner2 {
public:
  explicit TInternetCleaner2(TVirtualTreeModel* Tree);
  ~TInternetCleaner2();
  TInternetCleaner2(const TInternetCleaner2&) = delete;
  TInternetCleaner2& operator=(const TInternetCleaner2&) = delete;

  void NewSearch();
  void Get_LocalPaths_forUser(const QString& UserName);
  bool is_Browser_running(TBrowserType BrowserTyp);
  // The processes that make a browser count as running: the machine's Wine processes of its
  // image name and the holders of its profile locks ("close and repeat" ends these).
  QList<platform::MachineProcesses::Process> Browser_Processes(TBrowserType BrowserTyp, const QString& exeName);
  void Search(TVirtualNode* RootNode, TBrowserType Browser, TObjectType ObjectType);
  // Deleting the typed addresses needs BackupFile (named by the caller, listed here once the
  // addresses are in it); without it nothing at all is deleted and BackupRefused is set.
  quint32 DeleteChecked(TVirtualNode* RootNode, TBrowserType Browser, TObjectType ObjectType);
  void MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted);

  bool Add_File_To_Tree(TVirtualNode* RootNode, const QString& FullFileName, qint64 FileSize, TBrowserType BrowserType,
                        TObjectType objTyp, bool Check_if_FileInUse, const QString& ExtraInformation);
  void Add_FilesFromDir(const QString& dir, const QString& Filter, TVirtualNode* RootNode, TBrowserType Browser,
                        TObjectType ObjectType, bool recursive, bool Check_if_FileInUse, quint32& FilesAdded,
                        const QString& ExtraInformation);
  // The files of the sub-folder Folder of Parent (as Parent's listing saw it) that holds one
  // site's storage alone, as Add_FilesFromDir lists them recursively; a deletion that empties
  // the sub-folder removes it too.
  void Add_SiteFolder(const QString& Parent, const platform::FolderWalk::Entry& Folder, TVirtualNode* RootNode,
                      TBrowserType Browser, TObjectType ObjectType, quint32& FilesAdded, const QString& Host);
  // A checked row below RootNode. With RunOnTreeThread set, rows are gathered and handed over
  // in batches (FlushRows; Search flushes before it returns) and the result is null.
  TVirtualNode* Add_Row(TVirtualNode* RootNode, const TTreeData_InternetCleaner& rec);
  void FlushRows();

  static TVirtualNode* Find_RootNode_ForBrowser(TVirtualTreeModel* Tree, TBrowserType Browser, TObjectType ObjectType);
  qint32 Count_Objects(TVirtualNode* StartNode, TBrowserType Browser, TObjectType ObjectType, quint32& CheckedCount,
                       qint64& CheckedMB) const;
  qint32 Count_Objects_IgnoreChecked(TVirtualNode* StartNode, TBrowserType Browser, TObjectType ObjectType,
                                     quint32& TotalCount, qint64& TotalMB) const;
  static quint32 Count_Objects_without_Headers(TVirtualTreeModel* Tree, TBrowserType Browser, bool checkedOnly);

  QString Get_Final_Cookie(TBrowserType Browser, TObjectType ObjectType, const QString& CookieHostServer) const;
  bool is_TrustedCookie(const QString& CookieHostServer) const;
  void Add_to_TrustedCookies(const QStringList& list);
  int Uncheck_Safe_Cookies_inTree();

  // Row kinds of the file-type icons: the extension a row shows an icon for, empty for none.
  void Add_Images_To_ImagelistInternal_afterSearch();
  QStringList FImageList_internal;  // extensions, by ImageIndex

  static int DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column);
  // The kind a row's header has (web storage under cookies, ...).
  static TObjectType HeaderKindOf(TObjectType kind);

  // ---- state ----
  std::atomic<bool> ABORT_NOW{false};
  TVirtualTreeModel* fTree = nullptr;
  QString OperaPath, OperaPath_Roaming;
  QString FUserDataPath_Roaming, FUserDataPath_Local, FUserDataPath_LocalLow;
  QStringList FireFox_ProfileDirs;
  QString FireFox_ProfilesFolder() const;  // below the roaming folder, where FireFox_ProfileDirs lie
  QString Cached_OperaPath, Cached_OperaPath_Roaming, Cached_FUserDataPath_Roaming, Cached_FUserDataPath_Local,
      Cached_FUserDataPath_LocalLow;
  QString FCurrentUser;
  QString FUsersDir;
  QStringList FUserFolders;
  bool FLAG_TRUST_WEBSITEDATA = true;
  bool FLAG_IGNORE_WEBSITEDATA_COOKIES = false;
  QStringList LIST_COOKIES_TRUST;  // sorted, upper case
  bool FLAG_SEARCH_PROFILES_CHROME = false;
  bool FLAG_SEARCH_PROFILES_EDGECHROME = false;
  bool Status_Search = false;
  bool Status_Delete = false;
  QString BackupFile;                      // the running deletion's backup
  std::atomic<bool> BackupRefused{false};  // the last deletion stopped for want of it
  // What the last search read, for the statistics.
  std::atomic<quint32> Stat_ScannedFiles{0};
  std::atomic<quint32> Stat_ScannedFolders{0};
  std::atomic<quint32> Stat_ScannedRegValues{0};
  std::atomic<quint32> Stat_ScannedDBEntries{0};
  // What the last deletion got done, as the machine confirmed it: files and companions by the
  // layer's answers, database rows once committed, typed addresses once the registry saved
  // them; a running browser's rows kept ("browser open"). DeleteChecked starts it anew. The
  // page and the statistics read it.
  StepOutcome DeleteOutcome;
  // What the last search kept: rows listed as kept because their browser ran (KeptBrowserOpen),
  // and files another program held, left out of the list. Filled on the search's thread, read
  // once it ended.
  StepOutcome SearchKept;
  bool FLAG_IGNORE_WHEN_BROWSERS_ARE_OPEN = false;
  bool FLAG_RECYCLEFILES = false;
  bool FLAG_SEARCHOTHERUSERFOLDERS_FIREFOX = false;
  bool FLAG_SEARCHOTHERUSERFOLDERS_CHROME = false;
  bool FLAG_SEARCHOTHERUSERFOLDERS_OPERA = false;
  bool FLAG_SEARCHOTHERUSERFOLDERS_EDGE = false;
  bool FLAG_SEARCHOTHERUSERFOLDERS_EDGECHROME = false;
  // Busy databases wait this long before they count as in use.
  int DB_BusyTimeoutMs = 250;

  // ---- hooks ----
  // One step of the deletion's progress (from the worker).
  std::function<void()> OnDeleteProgress;
  // Tree changes from a worker: the owner runs them on the GUI thread (null: run here).
  std::function<void(const std::function<void()>&)> RunOnTreeThread;
  std::function<void(const QString&)> Debug;

  // Database work (nogui_IC2_SQLite.cpp).
  int Delete_DBRows(TBrowserType Browser, TObjectType ObjectType, const QString& TableName, const QString& FileName);
  bool Delete_DBTable(const QString& FileName, const QString& TableName);

  // A database of the machine that could not be read or changed: its rows stay, and the run
  // names it ("not cleaned: <name>", then why when that is known: one outside the machine says
  // so) instead of reporting success. Each Windows path once; NewSearch starts the list anew.
  void NoteNotCleaned(const QString& FileName, const QString& Reason = QString());
  QStringList NotCleaned() const;
  // The line the run and the page show for a path NotCleaned() holds.
  QString NotCleanedLine(const QString& FileName) const;
  static QString NotCleanedText(const QString& FileName, const QString& Reason = QString());
  // Opens a folder the search reads: one that is there but leads out of the machine stays
  // closed and is named as not cleaned, with that reason.
  std::unique_ptr<platform::FolderWalk::Folder> OpenFolder(const QString& WindowsFolder);
  // Lists a folder the search reads (counted as scanned), opened as OpenFolder does; false when
  // it is not there or could not be read.
  bool ListFolder(const QString& WindowsFolder, QList<platform::FolderWalk::Entry>* entries);

  bool stopped() const;
  void debug(const QString& line) const;
  void onTree(const std::function<void()>& f);
  // True the first time this search lists the file, and no other cleaner of the run has.
  bool claimForListing(quint64 device, quint64 inode);

private:
  void readUserFolders();
  void fillFireFoxProfiles();
  enum class FileRowRemoval { Counted, CountedElsewhere, Stays };
  // Database rows that stay: kept while their database is in use, else refused (Outside: the
  // database lies outside the machine).
  void noteRowsStay(const std::vector<TVirtualNode*>& rows, bool inUse, const QString& FileName, bool outside = false);
  FileRowRemoval deleteFileRow(TTreeData_InternetCleaner* r);
  // The sites' own folders the deletion emptied go (each once, by the identity the search saw).
  void removeEmptiedSiteFolders(const QList<TTreeData_InternetCleaner::SiteFolder>& folders);
  // A row into the tree: ticked, or a kept one without a box.
  TVirtualNode* placeRow(TVirtualNode* RootNode, TTreeData_InternetCleaner&& rec);
  QSet<TVirtualNode*> m_handledThisWalk;
  // Whether a browser ran when the search first listed a row of it, by header browser; asked
  // again for the next user's paths.
  QHash<int, bool> m_runningAtSearch;
  // The files this search listed, by identity: one row each, also outside a run of cleaners.
  QSet<QPair<quint64, quint64>> m_listed;
  mutable QMutex m_notCleanedLock;
  QStringList m_notCleaned;
  QHash<QString, QString> m_notCleanedReason;
  std::vector<std::pair<TVirtualNode*, TTreeData_InternetCleaner>> m_pending;  // database rows one deletion walk already tried
};

namespace nogui_IC2 {
bool IsChecked(const TVirtualNode* n);
TTreeData_InternetCleaner* Rec(TVirtualNode* n);
const TTreeData_InternetCleaner* Rec(const TVirtualNode* n);
// The host path of a Windows path of the machine.
QString Host(const QString& windowsPath);
bool IsFolder(const QString& windowsPath);
bool FileExists(const QString& windowsPath);
// A "-journal" that holds nothing to roll back (empty or zeroed header).
bool JournalIsCold(const QString& windowsPath);
// The header rows of a tree: per browser (Internet Explorer, legacy Edge, Firefox, Chrome,
// Edge Chromium, Opera) a browser row and its kind rows. Existing headers are reused; the
// result tree's carry tri-state check boxes, checked.
void Create_Headers(TVirtualTreeModel* tree, bool checkBoxes);
} // namespace nogui_IC2
