#pragma once
// The drive cleaner's engine: categories read from dc.ini, the search by categories, empty
// folders and user filters, the exception lists, and the deletion of ticked rows. It fills and
// reads the same node trees the pages show (TVirtualTreeModel) but needs no window: the pages
// hand it their trees and read its counters.
//
// Walks go through platform::FolderWalk: no link below a searched folder is followed, no
// pseudo, network or FUSE mount is entered, and every row keeps the device and inode the search
// saw, so the deletion removes only that file.
#include "cleaners/drive/FoldedPath.h"
#include "foundation/StepOutcome.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/UndelDLL.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace platform::FolderWalk {
class Folder;
struct Entry;
}
namespace platform::FileOps {
class HeldFiles;
}

// A category of dc.ini, or a user filter (ID 999).
struct TTreeData_DC_Type {
  QString Display;
  QString ShortDescription;
  qint32 ID = 0;
  qint32 StripeIndex = -1;
  bool UseTranslation = false;
  bool Hardcoded = false;
  bool All_HDDs = false;
  bool VisibleInOptions = true;
  QStringList Dirs;
  QStringList Filters;
  QList<bool> Rekursiv;
  QList<bool> RemoveEmptySubDirs;
  QList<bool> DontAddTo_ManualScan_IgnoreThisFolders;
};

// A part of a record that few records have, kept out of the record itself (made on first write,
// copied with the record).
template <class T> class TRarePart {
public:
  TRarePart() = default;
  TRarePart(const TRarePart& o) : m_part(o.m_part ? std::make_unique<T>(*o.m_part) : nullptr) {}
  TRarePart(TRarePart&&) noexcept = default;
  TRarePart& operator=(const TRarePart& o) {
    if (this != &o)
      m_part = o.m_part ? std::make_unique<T>(*o.m_part) : nullptr;
    return *this;
  }
  TRarePart& operator=(TRarePart&&) noexcept = default;
  const T& get() const {
    static const T none;
    return m_part ? *m_part : none;
  }
  T& edit() {
    if (!m_part)
      m_part = std::make_unique<T>();
    return *m_part;
  }

private:
  std::unique_ptr<T> m_part;
};

// Texts of group headers and recycle-bin rows: the many file rows have none.
struct TDriveCleanerRareTexts {
  QString HeaderText1;
  QString HeaderText2;
  // Recycle-bin rows: the trash item they list.
  QString TrashFolder;
  QString TrashName;
};

// A row of the drive cleaner's result and deleted trees (and their group headers).
struct TTreeData_DriveCleaner {
  QString FullPath;
  QString FileName;
  QString Folder;
  QString Extension;
  qint64 Size = 0;
  qint32 ImageIndex = -1;
  qint32 TypeID = 0;
  bool Deleted = false;
  bool IsHeader = false;
  qint32 StripeIndex = -1;
  TRarePart<TDriveCleanerRareTexts> Rare;
  // What the search saw: the folder it walked from and the entry's identity, so the deletion
  // removes that entry and nothing a link or a replacement put in its place.
  QString SearchRoot;
  quint64 Device = 0;
  quint64 Inode = 0;
  bool Regular = false;  // listed as a regular file (no device, pipe or socket)
};

// A root of the empty-folder search as the options list holds it.
struct TEmptyFolderRoot {
  QString folder;
  QString depthText;  // a number, or the "unlimited" text
  bool checked = true;
};

// One item of the options' exception list: image 1 a file entry, 0 a folder entry.
struct TAusnahmeItem {
  QString caption;
  int imageIndex = 0;
};

namespace nogui_DC {
// Found bytes of the running search (the start page shows it).
extern std::atomic<qint64> DC_SearchFoundBytes;
// "*", "?" and literal characters over whole names; both texts upper-cased by the callers.
bool Wildcard_Match(const QString& name, const QString& mask);
// Index of Text in List ignoring case; -1 when missing.
int StringList_IndexOfText(const QStringList& list, const QString& text);
// The shell's local application-data folder with a trailing backslash; empty when unknown.
QString Get_LocalAppDataFolder();
// Extension of a file name: the text after the last "." when that "." is not its first
// character nor its last.
QString ExtensionOf(const QString& fileName);
} // namespace nogui_DC

class TDriveCleaner {
public:
  TDriveCleaner();
  ~TDriveCleaner();
  TDriveCleaner(const TDriveCleaner&) = delete;
  TDriveCleaner& operator=(const TDriveCleaner&) = delete;

  // ---- categories (dc.ini) ----
  // Result of the last Load_Ini_into_Tree: false when the file lacked its version mark.
  bool IniValid = true;
  // Fills the category tree; the count of categories. A file without the version mark leaves
  // the tree empty and IniValid false (the caller stops the cleaner with a message).
  int Load_Ini_into_Tree(TVirtualTreeModel* Tree, const QString& IniFile, win::HKEY regkey_root,
                         const QString& Regkey_for_onOff);
  void SaveTypesOnOff_From_Tree(TVirtualTreeModel* Tree, win::HKEY regkey_root, const QString& Regkey_for_onOff);

  // ---- search ----
  void Search(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree);
  void Search_OwnFilters(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree);
  QString Expand_PathMacros(const QString& Text) const;
  void Scan_Folder(TVirtualTreeModel* Tree, const TTreeData_DC_Type& TypeRecord, bool Recurse, const QString& Mask,
                   const QString& Folder);
  // Examines one folder for empty sub-folder trees.
  int Search_EmptyFolders(TVirtualTreeModel* Tree, TVirtualNode* RootNode, const QString& Dir, int MaxLevel,
                          int& CurrentLevel);
  int Add_EmptyFoldersList(const QList<TEmptyFolderRoot>& roots, const QString& unlimitedText);
  // The letters of the local hard disks a whole-drive filter covers: fixed and RAM drives
  // without the one that is the host's root folder.
  static QString LocalHardDiskLetters();

  // ---- tree helpers ----
  int Count_FilesInThisGroup(TVirtualTreeModel* Tree, int ID, qint64& CheckedCount, qint64& CheckedMB) const;
  TVirtualNode* Find_Header_for_ThisType(TVirtualTreeModel* Tree, int TypeID) const;
  int Count_Objects_without_Headers(TVirtualTreeModel* Tree, bool checkedOnly) const;
  TVirtualNode* Find_Node_By_Path(TVirtualTreeModel* Tree, const QString& Path) const;
  static int DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column);

  // ---- deletion ----
  // Deletes the ticked rows (not headers, not the recycle bin's); then, unless stopped, the
  // empty-folder clean-up of the ticked categories. Progress is called once per row handled.
  void DeleteFiles(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree, bool VisibleNodesOnly);
  void Remove_EmptySubDirs_AfterDelete(TVirtualTreeModel* TypeTree);
  // The count of folders removed (the folder Path itself only when it differs from StartPath),
  // noted in DeleteOutcome as emptied folders.
  int Remove_EmptyFolders_Below(const QString& Path, const QString& StartPath);
  int Delete_AfterOwnFilters(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree);
  // Removes from the trash exactly the items the ticked recycle-bin rows listed; the count and
  // bytes of those removed. Their rows leave the tree with their header when all went.
  int Empty_RecycleBinRows(TVirtualTreeModel* Tree, qint64* bytes);
  void MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted);

  // ---- exceptions ----
  static bool Add_To_Ausnahmen(const QString& add, QStringList* Liste);
  void Load_AusnahmeListen_FromFiles(const QString& Filename_FileListe, const QString& Filename_OrdnerListe);
  void Sync_Ausnahmen_From_Items(const QList<TAusnahmeItem>& items);
  QList<TAusnahmeItem> Sync_Ausnahmen_To_Items() const;
  void Update_Ausnahmen_in_Tree(TVirtualTreeModel* Tree);
  void Update_UpperCased_Ausnahmen();
  bool Folder_NotExcepted(const QString& Path) const;
  // A folder of the user's own filters or empty-folder lists that leads out of the machine
  // through a link (a profile folder Wine linked to the host home): not searched, so nothing
  // outside is listed or deleted. (The built-in categories search their folders where they
  // lead; below them no link is followed.) Named in NotSearched with the layer's reason.
  bool LeadsOutOfMachine(const QString& Folder);

  // ---- user filters ----
  void OwnFilters_AddDefaults(TVirtualTreeModel* Tree);
  TVirtualNode* OwnFilters_AddFilter(TVirtualTreeModel* Tree, const QString& Display, const QString& Dir,
                                     const QString& Filters, bool UseTranslation, bool Rekursiv,
                                     bool RemoveEmptySubDirs, bool All_HDDs);
  bool OwnFilters_EditFilter(TVirtualTreeModel* Tree, TVirtualNode* Node, const QString& Display, const QString& Dir,
                             const QString& Filters, bool UseTranslation, bool Rekursiv, bool RemoveEmptySubDirs,
                             bool All_HDDs);

  // A whole drive through the undelete library's snapshot (the table is fetched from Entry for
  // each call). Every file found goes through the category's checks as a walk's would.
  void Scan_Drive_Snapshot(TVirtualTreeModel* Tree, const QString& DriveRoot, const QStringList& Masks,
                           undelete::TUndeleteDLLEntryW Entry);
  static undelete::LongBool Snapshot_ProgressCallback(win::DWORD cmd, const char16_t* amessage, win::DWORD progress,
                                                     quintptr userdata);

  // ---- settings (set by the owner) ----
  bool FLAG_IGNOREWRITEPROTECTED = true;
  bool FLAG_SEARCHOTHERUSERFOLDERS_DC = false;
  bool FLAG_RECYCLEFILES = false;
  quint32 FLAG_MIN_FILEAGE = 0;
  bool FLAG_IGNORE_USERFILTERS = false;
  bool FLAG_SKIP_RECYCLEBIN = false;
  bool FLAG_OWNFILTERS_USE_VEDIDAVURDLL = false;
  bool FLAG_SEARCH_EMPTYFOLDERS = false;
  qint32 OPTION_MODUS_CheckInUse = 3;

  // ---- state and counters ----
  QStringList ID21_InstallerCache_Detected_Folders;
  QStringList Ausnahmen_Files;
  QStringList Ausnahmen_Ordner;
  QStringList UpperCased_Ausnahmen_Files;
  QStringList UpperCased_Ausnahmen_Ordner;
  QString FUsersDir;
  QString FCurrentUser;
  QStringList FUserFolders;
  QStringList ManualScan_IgnoreThisFolders;
  QStringList EMPTYFOLDERS_LIST;
  QStringList EMPTYFOLDERS_LIST_MAXLEVEL;
  // Written by the search, read by the page's timer.
  QString EMPTYFOLDERS_CURRENT_DIR;
  std::atomic<qint32> EMPTYFOLDERS_TIMER_COUNT{0};
  bool Status_Search = false;
  bool Status_Delete = false;
  // What the last search read, for the statistics.
  std::atomic<qint32> Stat_Scanned_Folders{0};
  std::atomic<qint32> Stat_Scanned_Files{0};
  // What the last deletion got done, from the layer's answers: rows removed (or gone), rows
  // in use (kept), rows the machine refused (with its reason), the recycle-bin rows of
  // Empty_RecycleBinRows and the folders left empty that went after them. DeleteFiles starts it
  // anew; filled on the deletion's thread. The page and the statistics read it.
  StepOutcome DeleteOutcome;
  // Folders the last search could not read, each with the layer's reason ("C:\x: Access is
  // denied."): what is in them was not searched.
  QStringList NotSearched;
  // Files another program held open when the last search looked at them: not listed for
  // deletion (Windows would refuse it too), but kept in use and said, with their bytes.
  StepOutcome SearchKept;
  // Why the Recycle Bin was left out of the last search (the machine is another user's), for
  // the page; the layer says it in the run's output.
  QString RecycleBinLeftOut;

  // ---- hooks ----
  // Called when the search starts a category or user filter.
  std::function<void(const TTreeData_DC_Type* NewType)> OnSearchTypeChange;
  // Lets the owner keep its window alive during long loops (the search calls it often; the
  // owner throttles). Not called from the deletion's worker.
  std::function<void()> ProcessMessages;
  // One step of the deletion (from the worker thread).
  std::function<void()> OnDeleteProgress;
  // The time the age rules compare with (tests set a clock of their own).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // Debugger lines.
  std::function<void(const QString&)> Debug;

private:
  struct ScanContext;
  void pump();
  void debug(const QString& line) const;
  bool stopped() const;
  void determineProfiles();
  void collectProtectedFolders();
  bool isProtectedFolder(const QString& upperWithSlash) const;
  void searchPair(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, int i);
  void scanFolderAt(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, platform::FolderWalk::Folder& f,
                    const QString& folder, const QString& mask, bool recurse, const QString& root, bool classicDrive,
                    const QStringList& masks);
  void checkAndAdd(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, const platform::FolderWalk::Entry& e,
                   const ScanContext& at);
  bool hasContent(platform::FolderWalk::Folder& f, const QString& folder, int depth);
  void emptyFoldersAt(TVirtualTreeModel* Tree, TVirtualNode* RootNode, platform::FolderWalk::Folder& f,
                      const QString& Dir, int MaxLevel, int& CurrentLevel, const QString& root);
  int removeEmptyBelow(platform::FolderWalk::Folder& f, const QString& path);
  // A folder of the search that could not be listed or entered: named in NotSearched.
  void noteNotSearched(const QString& folder);
  void noteNotSearched(const QString& folder, win::DWORD error);
  void rebuildPathIndex(TVirtualTreeModel* Tree);
  void searchDriveOwnFilters(TVirtualTreeModel* Tree, const QString& root, const QStringList& masks);
  void scanSnapshotFolder(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, const undelete::TFILE_RECORD* record,
                          const QString& path, const QStringList& masks, const QString& root);
  bool inUse(const platform::FolderWalk::Entry& e);
  void flushRows(TVirtualTreeModel* Tree);

  TFoldedPathSet m_pathsUpper;  // full paths in the result tree, case folded
  std::vector<std::any> m_pendingRows;  // rows of the folder being listed, not yet in the tree
  // The listings of the folders being walked, one per depth (a std::deque: a deeper one added
  // leaves those above where they are).
  std::deque<QList<platform::FolderWalk::Entry>> m_listings;
  int m_listingDepth = 0;
  QSet<QString> m_protected;   // upper-cased, trailing backslash
  // Which files other processes hold: one look for a whole search, answered by the identity
  // the listing gave (the deletion asks again for each file).
  std::unique_ptr<platform::FileOps::HeldFiles> m_held;
  // Category, folder, mask and recursion of the pairs this search has walked.
  QSet<QString> m_walked;
  // Upper-cased paths noted in SearchKept: a file two categories reach is said once.
  QSet<QString> m_keptInUse;
  qint64 m_lastPump = -1000;
  QDateTime m_searchNow;
  qint64 m_searchNowMs = 0;
};
