#pragma once
// The disk-space explorer window (module "DSP"): after a scan of one drive it shows the folder
// structure beside a folder list, all files of the drive in one list, or a summary by file
// format; extension filters restrict the list, and a context menu opens items, moves them to
// the Recycle Bin or hands them to the file wiper. The S.M.A.R.T. window (DiskSpace_StartDrive)
// and Explorer's drive menu ("-CONTEXTDL <path>") open it on a drive.
#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QSplitter;
class TDirectoryListBox;
class TDiskSpaceScan;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;

class TForm_DSP : public QWidget {
  Q_OBJECT
public:
  explicit TForm_DSP(QWidget* parent = nullptr);
  ~TForm_DSP() override;
  static void RegisterPage();

  enum class TView { None, Folders, Files, Formats };

  // The hidden full tree (the engine's model) and the visible list.
  TVirtualTreeModel* VirtualDrawTree1;
  TVirtualTree* VirtualDrawTree_DSP_QX16;
  TDirectoryListBox* JvDirectoryListBox1;
  QSplitter* AdvSplitter1;
  QWidget* Panel_List;
  QLabel* Label_DSP_NameBalken;
  QComboBox* ComboBox_DSP_NameBalken;
  QLabel* Label_DSP_Filter;
  QComboBox* ComboBox_DSP_Filter;
  TQuibButton* QuibButton_Folders;
  TQuibButton* QuibButton_Files;
  TQuibButton* QuibButton_Formats;
  TQuibButton* QuibButton_Analyse;
  TQuibButton* QuibButton_Options;
  TQuibButton2* QuibButton_MainMenu;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar_Auswertung;
  QLabel* Image_InfoBar;
  QLabel* HTMLabel_Status;
  QLabel* Panel_NothingDoneYet;
  QComboBox* DriveComboBoxEx1;  // hidden: holds the chosen drive ("C:")
  QList<QImage> PngImageList_16;
  QMenu* AdvPopupMenu_DSP;
  QAction* PopUp_OpenFile;
  QAction* PopUp_ShowFolder;
  QAction* PopUp_OpenFolder;
  QAction* PopUp_Delete;
  QAction* PopUp_FileWiper;
  TQuibThreadTimer* QuibThreadTimer_ContextCheck;

  TVirtualNode* Current_RootNode = nullptr;
  QChar FLAG_USE_THIS_DRIVE_ONETIME;
  bool READING_SETTINGS_NOW = false;
  bool RETURN_PRESSED = false;
  bool ONSHOW_DONE = false;
  std::unique_ptr<TDiskSpaceExplorer> DiskSpaceExplorer;
  TView View = TView::None;
  // The program's command line as the context check reads it (tests give their own).
  std::function<QStringList()> CommandLine;
  // How the selected rows go to the Recycle Bin (path; true when moved); tests give their own.
  std::function<bool(const QString& windowsPath)> RecyclePath;

  // Handlers.
  void FormShow();
  void FormResize();
  void QuibThreadTimer_ContextCheckTimer();
  void AdvToolBarButton_AnalyseClick();
  void AdvGlowButton_FilesClick();
  void AdvGlowButton_FoldersClick();
  void AdvGlowButton_FormatsClick();
  void ComboBox_DSP_NameBalkenChange();
  void ComboBox_DSP_FilterChange();
  void ComboBox_DSP_FilterKeyPress();  // Enter in the filter's edit
  void JvDirectoryListBox1Change();
  void VirtualDrawTree_DSP_QX16DblClick();
  void AdvPopupMenu_DSPPopup();
  void PopUp_OpenFileClick();
  void PopUp_ShowFolderClick();
  void PopUp_OpenFolderClick();
  void PopUp_DeleteClick();
  void PopUp_FileWiperClick();
  void AdvGlowButton_OptionsClick();
  void AdvGlowButton_MainmenuClick();
  void OnOptionsChanged();

  static QStringList Read_Filter_From_Edit(const QString& Text);
  void Auswertung(const QStringList& Extensions);
  void Refresh_DIAGRAM() {}

  // The drive list as the first show leaves it ("C:", ...).
  QStringList Drives() const;
  // Extension of a full path: after the last "." of the name, upper case; empty without one.
  static QString ExtensionOf(const QString& FullPath);
  // The rows of the visible list (top level).
  QList<TVirtualNode*> ListRows() const;
  QString StatusText() const { return m_status; }
  // Number of evaluations run (a filter chosen twice runs once).
  int EvaluationCount() const { return m_evaluations; }

protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setStatus(const QString& html);
  void setViewButtons();
  void fillList(std::vector<std::any>&& rows);
  void sortList();
  QStringList groupExtensions(int item) const;
  QString optionText(const char* editName, const QString& fallback) const;
  bool ownGroupShown() const;
  QString ownGroupName() const;
  QStringList selectedPaths(bool* anyFolder = nullptr) const;
  void fillFilterCombo();

  TDiskSpaceScan* m_scan = nullptr;
  QString m_status;
  int m_evaluations = 0;
};
