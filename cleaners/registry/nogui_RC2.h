#pragma once
// The registry cleaner's engine: about forty scans that look for registry entries pointing to
// missing files, folders, keys or type libraries, or that are empty, run on two workers at once;
// the exceptions the user made; the descriptions of the findings; and the deletion of the
// ticked findings with a backup of each.
//
// The workers only read the registry and the file system. They collect findings in the engine
// under its lock and never touch a widget or a tree model; progress steps reach the GUI thread
// by a blocking queued call. Wait_for_completion() fills the result tree on the GUI thread, in
// the order the findings were added, once both workers have ended.
#include "foundation/StepOutcome.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/RegistryStore.h"
#include "platform/WinTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
namespace OptionsLists { struct RcException; }

// A row of the result and deleted trees: a finding, or a section header.
struct TTreeData_RegCleaner {
  QString DisplayName;
  QString AdditionalInfo;
  QString FullPath;
  QString Filename;
  QString Folder;
  QString MissingKey;
  win::HKEY RootKey = 0;
  QString Key;
  QString Value;
  bool DeleteKey = false;
  bool DeleteValue = false;
  win::HKEY Delete_Root = 0;
  QString Delete_Key;
  QString Delete_Value;
  qint32 GroupIndex = 0;
  qint32 ComboBoxIndex = 0;
  bool RemoveFromTree = false;
  bool isHeader = false;
  qint32 Header_StripeIndex = -1;
  QString Header_Text1;
  QString Header_Text2;
};

struct TRegistryCleaner2_Options {
  QString FLAG_CHECK_ONLY_FOR_FILES_IN_THIS_UPPEDDIR;
  bool FLAG_CHECK_ONLY_HDDS = true;
  QString HDDS;
  QString ProgramDir_W6432;
  QList<qint32> InternalActions;
  QList<qint32> SearchFor;
};

class TRegistryCleaner2;

// One search worker: runs its internal actions in order.
class TRC2Thread {
public:
  TRC2Thread(TRegistryCleaner2* rc, const TRegistryCleaner2_Options& options);
  ~TRC2Thread();
  void Start();
  void Terminate() { m_terminated = true; }
  bool Terminated() const { return m_terminated; }
  bool Finished() const { return m_finished; }
  void Join();

  TRegistryCleaner2_Options Options;
  TRegistryCleaner2* RC;

  void Execute();
  void Update_GUI();

private:
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_finished{false};
  std::unique_ptr<std::thread> m_thread;
};

class TRegistryCleaner2 {
public:
  // The result tree the search fills (may be null: the findings stay in Findings()).
  explicit TRegistryCleaner2(TVirtualTreeModel* tree = nullptr);
  ~TRegistryCleaner2();
  TRegistryCleaner2(const TRegistryCleaner2&) = delete;
  TRegistryCleaner2& operator=(const TRegistryCleaner2&) = delete;

  // ---- search ----
  void Search();
  void Wait_for_completion();
  void Stop_All_Threads();
  qint32 Calc_Max_Progress() const;
  // Findings of the last search in the order added (kept until the next search).
  std::vector<TTreeData_RegCleaner> Findings() const;
  void Apply_Findings_To_Tree(TVirtualTreeModel* tree);

  // ---- tree look-ups ----
  static TVirtualNode* Find_in_Tree_KeyToDelete(TVirtualTreeModel* tree, qint32 GroupIndex, win::HKEY root,
                                                const QString& key);
  static TVirtualNode* Find_in_Tree_ValueToDelete(TVirtualTreeModel* tree, qint32 GroupIndex, win::HKEY root,
                                                  const QString& key, const QString& value);
  static TVirtualNode* Find_Header_for_ThisType(TVirtualTreeModel* tree, qint32 comboboxIndex);
  static quint32 Count_Objects_without_Headers(TVirtualTreeModel* tree, bool checkedOnly);

  // ---- exceptions ----
  quint32 Apply_Exceptions(const QList<OptionsLists::RcException>& exceptions);
  static bool Is_Exception(bool isKey, const QString& rootName, const QString& key,
                           const QList<OptionsLists::RcException>& exceptions, const QString& value);
  // The exception a finding's deletion target makes.
  static OptionsLists::RcException ExceptionFor(const TTreeData_RegCleaner& data);

  // ---- descriptions ----
  static bool Get_ItemDescription_and_Icon(const TTreeData_RegCleaner& data, int& imageindex, QString& Text1,
                                           QString& Text2);

  // ---- deletion ----
  // Deletes the ticked findings of the result tree; the number marked RemoveFromTree.
  // OnProgress (may be empty) is called once per checked row.
  qint32 DeleteCheckedEntries(const QString& backupfile, const std::function<void()>& OnProgress = {});
  // The same on a list of records taken from the tree (the worker's part of a page deletion).
  qint32 DeleteEntries(const std::vector<TTreeData_RegCleaner*>& entries, const QString& backupfile,
                       const std::function<void()>& OnProgress = {});
  static void MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted);
  // A new backup below AppFolder\Backups with its description written before anything
  // changes; empty when the file name or the description cannot be made (then nothing may be
  // deleted).
  [[nodiscard]] static QString Open_Backup();
  // Completes the description: the display text is the number of removed findings.
  static void Close_Backup(const QString& backupfile, qint32 removed);

  // ---- shared by the scans ----
  QString Clean_FilePath(const QString& text) const;
  bool MyFileExists(const QString& path);
  bool Check_File(const QString& path);
  bool Check_Folder(const QString& path) const;
  QString Fix_ProgramFiles_W6432(const QString& text) const;
  // Adds a ticked finding; Complete fills the deletion target under the same lock. False when
  // the finding is not taken (stop requested, path on the never-report list).
  bool Add_Finding(const QString& FullPath, const QString& DisplayName, const QString& Value, const QString& Key,
                   win::HKEY RootKey, qint32 ComboBoxIndex, qint32 GroupIndex,
                   const std::function<void(TTreeData_RegCleaner&)>& Complete);
  bool Has_Finding_KeyToDelete(qint32 GroupIndex, win::HKEY root, const QString& key) const;
  bool Has_Finding_ValueToDelete(qint32 GroupIndex, win::HKEY root, const QString& key, const QString& value) const;
  // Wine keeps a key of the 32-bit view as a link to the native one: seen in the native run.
  bool isLinkedToNative(win::HKEY root, const QString& key) const;

  // ---- scans (sections 3, 6, 7, 4, 5, 9, 10, 11) ----
  void SEARCH_SHARED(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now);
  void SEARCH_HELPFILES(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now, const QString& SubKey);
  void SEARCH_HELPFILES_ZEROBYTES(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now,
                                  const QString& SubKey);
  void SEARCH_MMC(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_APPPATHS(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_APPPATHS_EMPTY(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_APPPATHS_VALUES(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_FONTS(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_MEDIA(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_INSTALLERARP(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_INSTALLERPATH(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_UNINSTALLKEYS_INSTALLPATH(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now);
  void SEARCH_EMPTY_SOFTWAREKEYS(qint32 GroupIndex, qint32 ComboBoxIndex, win::HKEY Scanroot, bool USE_WOW6432Node_Now);
  void SEARCH_EMPTY_UNINSTALLKEYS(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now);
  void SEARCH_WINDOWSHISTORY_USERASSIST(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_LOSTMRU(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_MUI_CACHE(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_MRU_APPLETS(qint32 GroupIndex, qint32 ComboBoxIndex, win::HKEY rootkey, const QString& Key);
  void SEARCH_FIREWALL_RULES(qint32 GroupIndex, qint32 ComboBoxIndex);
  // ---- scans (sections 1 and 2) ----
  void SEARCH_FILEFORMAT_WRONGEXE(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_FILEFORMAT_WRONGICON(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_FILEFORMAT_APPLICATIONS(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_FILEFORMAT_EMPTY(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_FILEFORMAT_LINKMISSING(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_EMPTYOPENWITH(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_INVALID_OPENWITH(qint32 GroupIndex, qint32 ComboBoxIndex);
  void SEARCH_TYPELIB_EMPTY_HELPDIR(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now);
  void SEARCH_INTERFACE_TYPELIB_INVALID(qint32 GroupIndex, qint32 ComboBoxIndex, bool USE_WOW6432Node_Now);
  // The scans of the class keys (groups 40 to 46) in one walk of each view's CLSID key: each
  // class read once and handed to every rule; steps through OnStep as the scans apart did.
  void SEARCH_COM_CLASSES(const std::function<void()>& OnStep);

  // Runs one internal action as a worker does (steps through OnStep).
  void Run_Action(qint32 action, const std::function<void()>& OnStep, const std::function<bool()>& Stop);

  // Builds and frees the system-folder caches (Search and Wait_for_completion do this).
  void Build_FileCaches();
  void Free_FileCaches();

  // ---- data ----
  TVirtualTreeModel* FTree = nullptr;
  TRegistryCleaner2_Options Options;
  // The progress bar's step, run on the GUI thread (the worker waits). Empty: no progress.
  std::function<void()> Progress;
  bool Status_Search = false;
  bool Status_Delete = false;

  std::atomic<qint32> QX20TEST_TOTAL_MYFILEEXISTS{0};
  std::atomic<qint32> QX20TEST_HITS_SYSTEM32{0};
  std::atomic<qint32> QX20TEST_HITS_SYSTEM32_64BIT{0};
  std::atomic<qint32> QX20TEST_HITS_SYSWOW64_64BIT{0};
  std::atomic<qint32> QX20TEST_USED_WOW64{0};
  // The last deletion kept findings because their backup could not be made.
  std::atomic<bool> BackupRefused{false};
  // What the last search read, for the statistics.
  std::atomic<qint32> Stat_ValuesScanned{0};
  std::atomic<qint32> Stat_KeysScanned{0};
  // What the last deletion got done: findings deleted once the registry store saved them (as
  // values or keys), findings the store refused, all of them refused when their backup or the
  // save failed. The page and the statistics read it.
  StepOutcome DeleteOutcome;

private:
  friend class TRC2Thread;
  void stepFromWorker();
  bool inList(const QStringList* list, const QString& upper) const;
  void checkMmcValue(qint32 GroupIndex, qint32 ComboBoxIndex, const QString& valueName, const QString& key,
                     win::HKEY root);
  void appPathsValuesHelper(win::HKEY root, const QString& key, qint32 ComboBoxIndex, qint32 GroupIndex);
  // Add_Finding without adding: fills D, false when the finding is not taken.
  bool makeFinding(const QString& FullPath, const QString& DisplayName, const QString& Value, const QString& Key,
                   win::HKEY RootKey, qint32 ComboBoxIndex, qint32 GroupIndex,
                   const std::function<void(TTreeData_RegCleaner&)>& Complete, TTreeData_RegCleaner& d);
  // The rules of the class walk on one class; Out holds a list per rule.
  void testClass(const platform::RegistryStore::KeyView& cls, bool wowRun, const QSet<QString>& nativeTypeLibs,
                 std::deque<TTreeData_RegCleaner>* out);
  // The folder of Path (a plain drive path) or one above it is not there, in either file-system
  // view; answers are kept while the search runs, as MyFileExists keeps its own.
  bool folderMissing(const QString& path);

  std::vector<std::unique_ptr<TRC2Thread>> WorkerThreads;
  mutable std::mutex CriticalSec;
  std::deque<TTreeData_RegCleaner> m_findings;
  std::unique_ptr<QStringList> system32FileList;
  std::unique_ptr<QStringList> system32realFileList;
  std::unique_ptr<QStringList> sysWOW64FileList;
  std::mutex m_existsLock;
  QHash<QString, bool> m_exists;
  QHash<QString, bool> m_folderMissing;
  QObject* m_gui = nullptr;
};

namespace nogui_RC2 {
QString Rot13(const QString& text);
// The icon-index tail of "file.dll,3" cut off; false when the entry names no file of the icon
// kinds.
bool CutIconIndex(QString& text);
// "...": the longest prefix of Text that fits Width with the dots, given a width measure.
QString ShortenToWidth(const QString& text, int width, const std::function<int(const QString&)>& measure);
// The exceptions file (data\rc_exceptions.txt): read and written by the options dialog's
// reader and writer.
QList<OptionsLists::RcException> Load_Exceptions_FromFile(const QString& fileName);
bool Save_Exceptions_ToFile(const QString& fileName, const QList<OptionsLists::RcException>& list);
} // namespace nogui_RC2
