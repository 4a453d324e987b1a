#pragma once
// The frame every cleaner page shares: a result tree and a tree of deleted objects over the
// TCleanerQX20 presenter, an HTML status line with found, marked and deleted counts, a view
// switch between the two trees, a filter box, Search, Delete and Stop buttons, the main-menu
// and options buttons, a context menu with plain-text reports, and CurrentStatus.
//
// A page derives from TCleanerPage and gives it its engine through the hooks below:
//   rowInfo()        what the frame needs of a node record (header flag, size, group, texts)
//   headerRecord()   a new header record for a group
//   Groups()         the groups in display order (one pass each when grouping)
//   runSearch()      the engine search, on the GUI thread (the engine pumps messages)
//   runDelete()      the engine deletion, in a worker thread (tree hidden meanwhile)
//   moveDeleted()    moves the engine's deleted rows into the deleted tree (GUI thread)
// and optional ones (progress maximum, post-search work, page-specific follow-up, texts).
// Search and Delete return only when done, so the start page and the one-click optimizer can
// press the buttons programmatically and then read CurrentStatus.
#include "foundation/CleanerQX20.h"
#include "foundation/StepOutcome.h"

#include <QWidget>
#include <any>
#include <atomic>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QMovie;
class QProgressBar;
class QTextEdit;
class THTMLabel;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;

// What the frame counts of a row, without its texts: the counts ask it of every row, often
// several times per Search and Delete.
struct TCleanerRowFigures {
  bool header = false;
  bool deleted = false;
  qint64 size = 0;
  // The findings the row stands for, as every count of the page, the start page and the
  // Clean-up page takes them (one row may hold several registry values).
  qint64 objects = 1;
  int groupId = -1;
  int stripeIndex = -1;
  bool operator==(const TCleanerRowFigures&) const = default;
};

struct TCleanerRowInfo : TCleanerRowFigures {
  QString headerText1;
  QString headerText2;
  QString searchText;  // what the filter box matches and the report lists
};

struct TCleanerGroup {
  int id = 0;
  QString text1;
  int stripeIndex = -1;
  QString text2;
};

class TCleanerPage : public QWidget {
  Q_OBJECT
public:
  // Prefix names the page's controls ("DC": VirtualDrawTree_DC_QX27, ProgressBar_DC, ...).
  TCleanerPage(const QString& prefix, QWidget* parent = nullptr);
  ~TCleanerPage() override;

  // ---- controls ----
  TVirtualTree* ResultTree = nullptr;
  TVirtualTree* VirtualDrawTree_Deleted = nullptr;
  QComboBox* ComboBoxEx1 = nullptr;
  QLineEdit* CurvyEdit_Filter = nullptr;
  THTMLabel* HTMLabel_Marked = nullptr;
  // The lines the status has no room for, whole, one a line: shown under it while it is cut,
  // taken by Tab and read line by line with the keys.
  QTextEdit* Memo_StatusDetails = nullptr;
  QLabel* Image_Animation = nullptr;
  QLabel* Label_Animation = nullptr;
  QProgressBar* ProgressBar = nullptr;
  TQuibButton2* QuibButton_Search = nullptr;
  TQuibButton2* QuibButton_Delete = nullptr;
  TQuibButton2* QuibButton_Stop = nullptr;
  TQuibButton2* QuibButton_MainMenu = nullptr;
  TQuibButton2* QuibButton_Options = nullptr;
  TQuibButton2* QuibButton_MoreFunctions = nullptr;
  TQuibButton2* QuibButton_SwitchView = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* MenuItem_MarkSelected = nullptr;
  QAction* MenuItem_UnmarkSelected = nullptr;
  QAction* MenuItem_CheckAll = nullptr;
  QAction* MenuItem_UnCheckAll = nullptr;
  QAction* MenuItem_ExpandAll = nullptr;
  QAction* MenuItem_CollapseAll = nullptr;
  QAction* MenuItem_Report_QX27 = nullptr;
  QAction* MenuItem_Report_Deleted = nullptr;
  TQuibThreadTimer* QuibThreadTimer_AutoStartSearch = nullptr;
  QWidget* Panel_Top = nullptr;
  QWidget* Panel_Bottom = nullptr;

  // ---- state ----
  TCleanerQX20* CleanerQX20 = nullptr;
  TCleanerStatus CurrentStatus;
  bool SEARCH_COMPLETE = false;
  bool AutoStartSearch = true;
  bool DO_NOT_UPDATE_ONCHECKED_UNTIL_HEADER = false;
  bool READING_SETTINGS_NOW = false;
  bool MAINMENUBUTTON_IS_CLOSE = false;
  // Shown as another page's details (the one-click page's), in a window of its own or docked:
  // its bottom button says it goes back there, and Escape goes back as from any dialog.
  void ShowAsDetails(bool ownWindow);
  // No person waits at this run (-TASK: the scheduled runs of the start page and the one-click
  // optimizer): nothing is asked or shown, what needs saying goes to the log.
  bool Unattended = false;
  bool unattendedRun() const;
  // The last deletion stopped because its backup could not be made (nothing was deleted).
  bool BackupRefused = false;
  // What the last Delete of this page got done, as the machine confirmed it: taken from the
  // engine when the deletion ended (a new Search keeps only what went). The page's texts after a
  // Delete, the one-click run's counts and a scheduled run's output are read from here.
  StepOutcome LastDelete;
  // What a deletion left (refused, kept), as HTML lines; empty when everything went.
  static QString outcomeLines(const StepOutcome& outcome);

  // ---- operations ----
  void Refresh_Status();
  void Show_FoundObjects();
  void Show_DeletedObjects();
  void Refresh_Filter();
  void Grouping(TVirtualTree* Tree);
  void SearchClick();
  void DeleteClick();
  void StopClick();
  // The report of a tree: found or deleted objects, sorted paths. An empty tree leaves none.
  bool Write_Report(const QString& FileName, TVirtualTree* Tree, bool found);
  // The shown tree (deleted tree in the deleted view).
  TVirtualTree* ShownTree() const;
  bool Busy() const;

  // What the one-click page reads of a header row of the result tree: its texts and stripe
  // icon, and its checked children with their bytes.
  TCleanerRowInfo RowInfo(const TVirtualNode* node) const { return rowInfo(node); }
  TCleanerRowFigures RowFigures(const TVirtualNode* node) const { return rowFigures(node); }
  void HeaderCounts(TVirtualNode* header, qint64& checked, qint64& bytes) const {
    headerCounts(ResultTree, header, checked, bytes);
  }

  // Tests: opening files and folders with the shell goes through here.
  static std::function<void(const QString& windowsPath)> OpenWithShell;

protected:
  virtual TCleanerRowInfo rowInfo(const TVirtualNode* node) const = 0;
  // The figures of rowInfo(); a page whose records are cheap to read overrides it to skip the
  // texts, and must answer what rowInfo() answers.
  virtual TCleanerRowFigures rowFigures(const TVirtualNode* node) const { return rowInfo(node); }
  virtual std::any headerRecord(const TCleanerGroup& group) const = 0;
  virtual QList<TCleanerGroup> Groups() const = 0;
  virtual void runSearch() = 0;
  virtual void runDelete() = 0;
  virtual void moveDeleted() = 0;
  virtual int searchProgressMaximum() const { return 0; }
  virtual void beforeSearch() {}
  virtual void afterEngineSearch() {}
  virtual void postSearch() {}
  virtual void beforeDelete() {}
  virtual void afterDelete() {}
  virtual void afterDeleteStatistics() {}
  // The engine's record of the deletion that just ended (after moveDeleted): the page's texts,
  // its counts and the statistics are read from it, and the page counts nothing itself.
  virtual StepOutcome deleteOutcome() const = 0;
  // The page's own statistics counter of every item its deletions got done (empty: none).
  virtual QString deletedTotalCounter() const { return {}; }
  // The count text of a group's items ("{%1|%1 file|%1 files}").
  virtual QString unitText(int groupId) const;
  // A group whose rows are folders (empty folders), not files: counts of them say folders.
  virtual bool folderGroup(int groupId) const { return false; }
  virtual void headerCounts(TVirtualTree* tree, TVirtualNode* header, qint64& checked, qint64& bytes) const;
  virtual QString foundStatusText(quint32 checked, qint64 checkedBytes) const;
  virtual QString nothingFoundText() const;
  // A line under the status that the engine could not do everything (empty: none).
  virtual QString statusNote() const { return {}; }
  QString withNote(const QString& text) const;
  // The page counts objects without sizes (the status lines then show no bytes).
  virtual bool countsOnlyStatus() const { return false; }
  // Whether the shown tree's column header shows; by default when any row other than a group
  // header is visible (VisibleNodes counts the visible rows, headers included).
  virtual bool columnHeaderShown(TVirtualTree* tree, int visibleNodes) const;
  virtual QString reportFile(bool found) const;
  virtual bool allowCheckChange(TVirtualNode* node, TCheckState newState) { return true; }
  virtual void popupExtras(bool deletedView, int selected, bool singleHeader) {}

  void buildFrame();
  void showAnimation(const QString& skinFile, const QString& caption);
  void hideAnimation();
  void setRunning(bool running);
  void Step_Progress();
  // Step_Progress from a worker thread: the steps taken while one is on its way to the window's
  // thread travel with it, so a deletion of many files posts a few events, not one per file.
  void Step_ProgressFromWorker();
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void pumpMessages();
  // A deletion stopped for want of its backup: sets BackupRefused and tells the user, with an
  // error box, or in an unattended run with a log line only.
  void TellBackupRefused();

  QString m_prefix;
  QMovie* m_movie = nullptr;
  std::atomic<int> m_workerSteps{0};
  bool m_firstShow = true;

private:
  // Shows the status in the room the label has: lines that do not fit give way to "…", and the
  // whole status is the label's tooltip (two or more refusal reasons ran past the page's top).
  void showStatus(const QString& status);
  void fitStatus();
  void fitStatusDetails();
  QString m_fullStatus;
  void popupMenu(const QPoint& globalPos);
  // The page's own note and what the last Delete left (refused, kept), as HTML lines.
  QString noteLines() const;
  void onCheckChanged(TVirtualNode* node);
  void ComboBoxEx1Change();
  void layoutAnimation();
};
