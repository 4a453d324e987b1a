#pragma once
// The defrag module window (module "DEFRAG"): the fixed drives above a cluster map of the
// selected one; analysis, defragmentation, free-space and retrim jobs for the selected drives
// after safety checks; the full analysis in TForm_DefragInfo. The maintenance dashboard keeps it
// hidden and reads its drive list through TDashboardDefragSource.
#include "drivetools/defrag/nogui_Defrag.h"
#include "foundation/DashboardSources.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class TClusterMap;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_DEFRAG : public QWidget, public TDashboardDefragSource {
  Q_OBJECT
public:
  explicit TForm_DEFRAG(QWidget* parent = nullptr);
  ~TForm_DEFRAG() override;
  static void RegisterPage();

  QTreeWidget* VirtualDrawTree_DefragQX18;
  QSplitter* AdvSplitter_Defrag;
  QWidget* PaintBox_Clustermap;
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_StartDefrag;
  TQuibButton* QuibButton_Analyse;
  TQuibButton* QuibButton_Stop;
  TQuibButton* QuibButton_Info;
  TQuibButton* QuibButton_MoreActions;
  TQuibButton* QuibButton_Optionen;
  TQuibButton2* QuibButton_MainMenu;
  QMenu* AdvPopupMenu_DefragPopUp;
  QAction* Menu_Defrag;
  QAction* Menu_Defrag_FreeSpace;
  QAction* Menu_Defrag_Retrim;
  QAction* Menu_Defrag_Analyse;
  QAction* Menu_Defrag_Info;
  QAction* Menu_Defrag_Stop;
  QAction* Menu_Defrag_ShutDownWhenComplete;
  QMenu* AdvPopupMenu_MoreActions;
  QAction* Menu_FreeSpace2;
  QAction* Menu_ReTrim2;
  QAction* MenuItem_RefreshDrives;
  QAction* MenuItem_DEBUG;
  TQuibThreadTimer* QuibThreadTimer1;
  TQuibThreadTimer* QuibThreadTimer_UpdateJobs;
  TQuibThreadTimer* QuibThreadTimer_CheckShutDownAfterDefrag;
  TQuibThreadTimer* QuibThreadTimer_UpdateLastRunTimes;

  bool READING_DRIVES = false;
  int LASTKNOWN_DEFRAG_LISTVIEWHEIGHT = 0;
  std::unique_ptr<TClusterMap> CLUSTERMAP;
  std::unique_ptr<TDefrag> DEFRAG;
  int DEFRAG_INIT_COUNT = 0;
  int DEFRAG_INIT_COUNT_NODRIVES = 0;
  qint64 CLUSTERMAP_LAST_REFRESH_TICK = 0;
  QImage ClusterMapImage;

  // The drive list for a dashboard: reads it now and gives it.
  const QList<TTreeData_DEFRAG>& DriveList();

  // TDashboardDefragSource: the start timer, the drive list read again, the drives.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override { AdvToolBarButton_RefreshDrivesClick(); }
  QList<TDashboardDefragDrive> Dashboard_Drives() const override;

  // Where the questions and boxes go; the main window's by default (tests answer them).
  std::function<int(const QString& text)> AskYesOrNo;  // 6 yes
  std::function<void(const QString& text)> ShowWarning;
  std::function<void(const QString& text)> ShowError;
  std::function<void()> ShutdownWindows;
  std::function<void(TForm_DEFRAG*)> ShowInfoDialog;  // the modal information dialog

  // Options (read from the options window when there is one).
  struct Options {
    bool drawMap = true, gradient = true, legendOff = false, legendRight = false;
    int recommendPercent = 15, mapIntervalSec = 10;
    bool analyseAllAfterStart = false, lowPriority = false;
  };
  Options ReadOptions() const;
  QStringList Arguments;  // the program's arguments (tests set them)

  void QuibThreadTimer1Timer();
  void AdvToolBarButton_RefreshDrivesClick();
  void AdvToolBarButton_Defrag_AnalyseClick();
  void AdvToolBarButton_Defrag_StartClick();
  void Menu_Defrag_FreeSpaceClick();
  void Menu_Defrag_RetrimClick();
  void AdvToolBarButton_Defrag_StopClick();
  void QuibButton_InfoClick();
  void QuibButton_MoreActionsClick();
  void AdvGlowButton_OptionsClick();
  void AdvGlowButton_MainmenuClick();
  void VirtualDrawTree_DefragQX18Change();
  int Start_DefragJobs(TDefragAction action, bool checkFreeSpace, bool checkDirtyBit);
  void OnDefragDriveUpdated();
  void OnClusterMapUpdated();
  void OnOptionsChanged();
  void Apply_Options_To_DEFRAG_Obj();
  void Adjust_ClusterMapAndSplitter();
  void QuibThreadTimer_UpdateJobsTimer();
  void QuibThreadTimer_UpdateLastRunTimesTimer();
  void QuibThreadTimer_CheckShutDownAfterDefragTimer();
  void FormResize();
  void RepaintNode(int index);
  void SelectRows(const QList<int>& rows);

protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  void fillList();
  bool m_mapVisible = true;
  bool m_closed = false;
};
