#pragma once
// The file wiper's module window (module "FW"): the work list (files, folders, the Recycle
// Bin, the free space of drives), added by menu, by the disk-space explorer's hand-over and
// by drops on the main window, the form and the list; the confirmation with the wipe method,
// the run on a worker with progress, clocks and Stop, the result box and the HTML protocol.
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedLayout;
class QTreeWidget;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TForm_FW_Ask;

namespace drivetools {
class TFileWiper;
}

class TForm_FW : public QWidget {
  Q_OBJECT
public:
  explicit TForm_FW(QWidget* parent = nullptr);
  ~TForm_FW() override;
  static void RegisterPage();

  QLabel* Image_Status;
  QLabel* HTMLabel_FW_Status;
  QTreeWidget* VirtualDrawTree_FW;
  QWidget* Panel_NothingDoneYet;
  QLabel* Image_NothingDoneYet;
  QLabel* HTMLabel_NothingDoneYet;
  QLabel* Label_FW_Files;
  QLabel* Label_FW_Folders;
  QLabel* Label_FW_Progress;
  QLabel* Label_Time1;
  QLabel* Label_Time2;
  QProgressBar* ProgressBar_FW;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Add;
  TQuibButton* QuibButton_DeleteSelectedFromList;
  TQuibButton* QuibButton_DeleteList;
  TQuibButton* QuibButton2_ShowProtocol;
  TQuibButton* QuibButton_Start;
  TQuibButton* QuibButton_Stop;
  QMenu* AdvPopupMenu_FW;
  QAction* MenuItem_FW_AddFolder;
  QAction* MenuItem_FW_AddFiles;
  QAction* MenuItem_FW_AddRecycler;
  QMenu* MenuItem_FW_AddFreeDiskSpace;
  QAction* MenuItem_FW_DeleteList;
  QAction* MenuItem_FW_RemoveFromList;
  QAction* MenuItem_FW_Wipe;
  TQuibThreadTimer* QuibThreadTimer_CountTime;
  TQuibThreadTimer* QuibThreadTimer_ContextCheck;

  QDateTime Protocol_StartTime;
  qint64 Protocol_Duration_ms = 0;
  QString Protocol_Methode;
  bool Protocol_CopiesMaySurvive = false;
  QStringList Protocol_Files, Protocol_Folders, Protocol_Others;
  QDateTime starttime;
  std::unique_ptr<drivetools::TFileWiper> FW;
  // Counters of the last run.
  int LastErrors = 0;
  int LastFilesDeleted = 0;

  void UpdateCounts();
  // Rebuilds the list from the engine's items.
  void RefreshList();
  void AdvToolBarButton_FW_StartClick();
  void AdvToolBarButton_FW_StopClick();
  void AdvToolBarButton_FW_AddFiles3Click();
  void AdvToolBarButton_FW_AddFolder3Click();
  void AdvToolBarButton_FW_AddRecycleBinClick();
  void AdvToolBarButton_FW_DeleteListClick();
  void AdvToolBarButton_FW_DeleteSelectedFromListClick();
  void QuibButton_AddClick();
  void QuibButton2_ShowProtocolClick();
  void AdvGlowButton_MainmenuClick();
  void AdvPopupMenu_FWPopup();
  // The free-space entries: caption and whether it is enabled, per removable or fixed drive.
  struct FreeSpaceEntry {
    QChar drive;
    QString caption;
    bool enabled = true;
  };
  QList<FreeSpaceEntry> FreeSpaceEntries() const;
  void MenuItem_FreeSpace_DummyClick(const QString& caption);
  void VirtualDrawTree_FWChange();
  void QuibThreadTimer_CountTimeTimer();
  void QuibThreadTimer_ContextCheckTimer();
  // Adds dropped host paths (whole, never cut); ignored while a run goes on.
  void DropPaths(const QStringList& windowsPaths);
  // Lists a file or folder item; one that is a link or leads out of the machine only after the
  // user agreed to its real host path. False when not listed.
  bool AddItem(const QString& windowsPath, bool folder);
  // Writes report.html of the last run into the user's temporary folder; its Windows path.
  QString WriteProtocol();
  // Items on which older copies may survive an overwrite (copy-on-write file systems, flash).
  bool AnyItemMayLeaveCopies() const;
  bool Running() const;

  // File picker of "Add files" (tests answer it: Windows paths).
  static std::function<QStringList(QWidget*)> PickFiles;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void setStatus(const QString& html, int picture);
  void OnDummyFiles(int count);
  void OnDummyFilesDone();
  QPointer<QWidget> m_mainWindow;
  bool m_showDone = false;
  std::atomic<qint64> m_blocksDone{0};
  std::atomic<int> m_dummyCount{-1};
  std::atomic<int> m_dummyDone{0};
  qint64 m_blocksTotal = 0;
};
