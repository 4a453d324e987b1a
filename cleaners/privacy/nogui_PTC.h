#pragma once
// The privacy-trace cleaner's engine. What counts as a trace comes from data\PTC.ini: one
// section per kind of trace (its trace ID) naming folders with file masks, data folders of
// Store apps, and registry keys with value-name masks. The search fills a result tree with
// one checked row per file or registry value; the deletion removes the checked rows (values
// only after their backup), then the emptied sub-folders and sub-keys the entries name.
//
// Files are walked like the drive cleaner's (platform::FolderWalk: no link followed, identity
// kept) and deleted only while they are still the file the search saw. The search changes
// nothing on the machine.
#include "foundation/StepOutcome.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace platform::FolderWalk {
class Folder;
}
namespace nogui_DC_Ini {
class IniText;
}

// A row of the result and deleted trees, and the group headers (IsHeader).
struct TTreeData_PrivacyCleaner {
  QString ID;
  quint8 Kind = 0;  // 0 registry value, 2 file
  QString DisplayText;
  QString FileName;
  qint64 Size = 0;
  qint32 ImageIndex = -1;
  bool Deleted = false;
  win::HKEY RegRoot = 0;
  QString RegKey;
  QString RegValue;
  QString RemoveEmptyDir;
  QString RemoveEmptyKey;
  QString BackupStartKey;
  bool IsHeader = false;
  qint32 StripeIndex = -1;
  QString HeaderText1;
  QString HeaderText2;
  // What the search saw of a file: the folder it walked from and the entry's identity.
  QString SearchRoot;
  quint64 Device = 0;
  quint64 Inode = 0;
};

class TPrivacyCleaner {
public:
  TPrivacyCleaner();
  ~TPrivacyCleaner();
  TPrivacyCleaner(const TPrivacyCleaner&) = delete;
  TPrivacyCleaner& operator=(const TPrivacyCleaner&) = delete;

  // ---- definitions and exceptions ----
  // AppFolder\data\PTC.ini unless a test sets another.
  QString IniFile() const;
  QString IniFileOverride;
  bool Read_From_Ini(const QString& ID, int& StripeIndex) const;
  bool Load_Available_ID_from_ini(QStringList& Sections) const;
  static QString ExceptionsKey();
  static bool Ausnahmen_is_Set(const QString& ID);
  static bool Ausnahmen_Set(const QString& ID);
  static int Ausnahmen_Count();
  static bool Ausnahmen_DeleteAll();

  // ---- search ----
  int Search(TVirtualTreeModel* Tree);
  int Search_Special_App(TVirtualTreeModel* Tree, const QString& ID, const QString& BaseDir);
  static QString Expand_PathMacros(const QString& Text);
  void Search_Folder(TVirtualTreeModel* Tree, const QString& ID, const QString& Dir, const QString& Mask, bool Recurse,
                     const QString& RemoveEmptyDir);
  void Search_RegValues(TVirtualTreeModel* Tree, const QString& ID, win::HKEY Root, const QString& Key,
                        const QString& Filter, bool Recurse, const QString& RemoveEmptyKey,
                        const QString& BackupStartKey);

  // ---- deletion ----
  // A deletion's backup: a new file name for it (empty when none can be made), and its
  // completion afterwards (nothing for an empty name). Delete lists the backup once all the
  // registry values it is about to delete are in it.
  [[nodiscard]] static QString Open_Backup();
  static void Close_Backup(const QString& BackupFile);
  // With FLAG_REGBACKUP, nothing is deleted (every row counts as not deleted and BackupRefused
  // is set) unless every checked registry value was saved into BackupFile first.
  void Delete(TVirtualTreeModel* Tree, const QString& BackupFile, bool VisibleNodesOnly);
  int PerformActions_BeforeDelete(TVirtualTreeModel* Tree, const QString& BackupFileName);
  int PerformActions_AfterDelete(TVirtualTreeModel* Tree, const QString& BackupFileName = {});
  static void MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted);

  // ---- rows ----
  static int Count_FilesInThisGroup(TVirtualTreeModel* Tree, const QString& ID, qint64& CheckedMB,
                                    qint64& CheckedCount);
  static TVirtualNode* Find_Header_for_ThisType(TVirtualTreeModel* Tree, const QString& ID);
  static TVirtualNode* Find_FirstNode_for_ThisID(TVirtualTreeModel* Tree, const QString& ID);
  static int Count_Objects_without_Headers(TVirtualTreeModel* Tree, bool checkedOnly);
  static int DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column);
  // Column 1's text: bytes below 10240, KB below 10 MB, else MB (rounded half to even).
  static QString SizeText(qint64 bytes);

  // ---- flags ----
  bool FLAG_SEARCH_JUMPLISTS = false;
  bool FLAG_FINDWRITEPROTECTED = true;
  bool FLAG_SEARCHOTHERUSERFOLDERS = true;
  bool FLAG_RECYCLEFILES = false;
  bool FLAG_REGBACKUP = true;
  qint32 OPTION_MODUS_CheckInUse = 3;
  bool SYSTEMANALYSE_MODE = false;

  // ---- state and counters ----
  bool Status_Search = false;
  bool Status_Delete = false;
  // The last Delete stopped before deleting anything: its backup could not be made.
  std::atomic<bool> BackupRefused{false};
  // What the last search read, for the statistics.
  std::atomic<quint32> Stat_Scanned_Folders{0};
  std::atomic<quint32> Stat_Scanned_Files{0};
  // What the last Delete got done, as the machine answered each row and emptied key: a value
  // of a read-only hive stays as a refusal that names the hive file. Filled on the deleting
  // thread, read once Delete returned, by the page and the statistics.
  StepOutcome Outcome;
  // The folders of PTC.ini the last Search left out, refused with the layer's reason (outside
  // the machine, not picked), and the files it left out because another program held them
  // (kept, in use); nothing of these was listed, so the Delete's record holds none.
  StepOutcome SearchOutcome;
  QString FUsersDir;
  QString FCurrentUser;
  QStringList FUserFolders;

  // ---- hooks ----
  std::function<void()> ProcessMessages;            // GUI thread only (search)
  std::function<void(int maximum)> OnProgressMax;   // search: sections + 1
  std::function<void()> OnProgressStep;             // search: per section; deletion: per row (worker)
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  std::function<void(const QString&)> Debug;

private:
  void pump();
  void debug(const QString& line) const;
  bool stopped() const;
  void determineProfiles();
  void searchSection(TVirtualTreeModel* Tree, const nogui_DC_Ini::IniText& ini, const QString& ID);
  void walkFolder(TVirtualTreeModel* Tree, const QString& ID, platform::FolderWalk::Folder& f, const QString& folder,
                  const QString& mask, bool recurse, const QString& root, const QString& removeEmptyDir, int depth);
  void walkKey(TVirtualTreeModel* Tree, const QString& ID, win::HKEY Root, const QString& Key, const QString& Filter,
               bool Recurse, const QString& RemoveEmptyKey, const QString& BackupStartKey, int depth);
  // Counted: removed now or already gone; CountedElsewhere: removed before by another cleaner
  // of this run; Stays: in use or not removable.
  enum class FileRemoval { Counted, CountedElsewhere, Stays };
  FileRemoval deleteFileRow(TTreeData_PrivacyCleaner& r, win::DWORD& error);
  bool backupBeforeDelete(const std::vector<TVirtualNode*>& rows, TVirtualTreeModel* Tree, const QString& BackupFile);
  void removeEmptySubDirs(const QString& folder);
  void removeEmptySubKeys(win::HKEY root, const QString& key, bool top, const QString& backupFile, int depth);

  QSet<QString> m_filesUpper;  // upper-cased paths of the file rows
  QSet<QString> m_leftOut;     // upper-cased folders the search refused
  QSet<QString> m_regTexts;    // display texts of the registry rows
  QSet<QString> m_failedStartKeys;  // root + key, upper-cased: export failed, values stay
  QDateTime m_searchNow;
};
