#pragma once
// The backups page: the change backups the modules wrote, with restore, delete, deletion by
// age and a once-per-run offer to clear out old backups. The list and its files belong to
// TBackups; this page shows them, asks and reports.
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class StepOutcome;
class TBackups;
class THTMLabel;
class TImage;
class TQuibButton;
class TVirtualNode;
class TVirtualTree;

class TForm_MainNavi_Backups : public QWidget {
  Q_OBJECT
public:
  explicit TForm_MainNavi_Backups(QWidget* parent = nullptr);
  ~TForm_MainNavi_Backups() override;

  TVirtualTree* VirtualDrawTree_Backups_QX15;
  QLabel* Label_LastMadeBackups_QX15;
  QWidget* Panel_Rechts;
  QLabel* Label_Auswahl;
  TImage* Image_SelectedBackup;
  THTMLabel* HTMLabel_Selected;
  TQuibButton* QuibButton_Restore;
  TQuibButton* QuibButton_Delete;
  TImage* Image_Status_Total;
  QLabel* Label_Status_Total;
  TImage* Image_Status_Selected;
  QLabel* Label_Status_Selected;
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_DeleteOld;
  TQuibButton* QuibButton_Refresh;
  TQuibButton* QuibButton_Explorer;
  TQuibButton* QuibButton_ChangeView;
  QMenu* PopupMenu_DeleteOld;
  QAction* Menu_DeleteOld_7days;
  QAction* Menu_DeleteOld_14days;
  QAction* Menu_DeleteOld_30days;
  QTimer* QuibThreadTimer_AutoDeleteOldBackups;

  TBackups* Backups;
  bool READING_BACKUPS_NOW = false;

  void Read_Backups_and_RefreshScreen();
  void VirtualDrawTree_Backups_QX15Change();
  void QuibUnicodeSTButton_BackupModuleClick();
  void QuibUnicodeSTButton_RestoreClick();
  void QuibUnicodeSTButton_DeleteClick();
  void QuibButton_DeleteOldClick();
  void Menu_DeleteOld_7daysClick();
  void Menu_DeleteOld_14daysClick();
  void Menu_DeleteOld_30daysClick();
  void QuibButton_RefreshClick();
  void QuibButton_ExplorerClick();
  void QuibThreadTimer_AutoDeleteOldBackupsTimer();
  void Switch_ListView();
  void Delete_OlderThan(int dayCount);

  // Registers the page with ModulePages under its class name (called once at start).
  static void RegisterPage();

  bool FullView() const;
  // Rows the list shows now.
  int ShownRowCount() const;
  // Selects shown rows (as a click with Ctrl would).
  void SelectShownRows(const QList<int>& rows);
  // The row of the store a list node stands for (-1 for none).
  static int StoreRowOf(const TVirtualNode* node);
  // Stripe icon of a backup's module: "AUTO" is the main menu (0), "ST" the start-up
  // manager; -1 when the module has none.
  static int ModuleStripeIndex(const QString& modul);
  // What a restore that did not bring everything back says, read from its record: how much was
  // put back and what stayed, with the machine's reasons.
  static QString RestoreFailedText(const StepOutcome& outcome);

  // The backup settings of the options dialog.
  struct Options {
    bool useRecycleBin = false;
    bool deleteAfterSuccessfulRestore = false;
    bool askBeforeAutoDelete = true;
    // 7, 14, 30, or 0 for "never".
    int autoDeleteDays = 30;
  };
  // Where the settings come from; by default the values the options dialog stores under
  // the Options key.
  static std::function<Options()> ReadOptions;
  // Stores the two settings the offer's "don't ask again" changes.
  static std::function<void(const Options&)> StoreOptions;
  // The process-wide mark that the offer has run.
  static bool OfferHasRun;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void applyView();
  // The width a column needs to show its widest text (and its header) whole, at least `least`.
  int columnWidthFor(int column, int least) const;
  void fitColumns();
  void rebuildList();
  void syncSelectionFromView();
  void sortByHeader(int column);
  QVariant cellData(const TVirtualNode* node, int column, int role) const;
  QString detailText(int storeRow) const;
  int ask(const QString& text);

  bool m_fullView = false;
  bool m_rebuilding = false;
};
