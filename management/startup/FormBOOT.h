#pragma once
// The start-up tuner (module "BOOT"): an overview, the last boots' and shutdowns' phase times,
// the start-up entries and the scheduled tasks, with switching, deleting, editing and adding
// entries (backed up in one "ST" backup per window). The second dashboard page creates it
// hidden, switches its starter timer off, presses the refresh button and reads the overview
// labels, VirtualDrawTree_ST and ImageList_ST.
#include "management/startup/nogui_AutostartManager.h"
#include "management/startup/nogui_EventLogs_BootLog.h"
#include "foundation/nogui_Tasks.h"
#include "foundation/DashboardSources.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class TCapacityBar;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualNode;
class TVirtualTree;
class TZarnelMouseImage3State;

class TForm_BOOT : public QWidget, public TDashboardStartupSource {
  Q_OBJECT
public:
  explicit TForm_BOOT(QWidget* parent = nullptr);
  ~TForm_BOOT() override;

  static void RegisterPage();
  // The web search address an entry's or task's name is appended to (percent-encoded).
  static QString SearchAddress(const QString& text);
  // Label texts: value in ms as seconds with the given digits, a blank and the seconds word.
  static QString SecondsText(qint64 ms, int significant, int decimals);

  bool FLAG_DONT_RELOAD_EVENTLOGS = false;
  qint64 KNOWN_AVERAGE_BOOTTIME = 0;
  std::unique_ptr<TAutoStartManager> ST;
  std::unique_ptr<TTasks> TASKS;
  QList<QImage> ImageList_ST;    // 16 px, by ImageIndex
  QList<QImage> ImageList_ST32;  // 32 px
  QList<QImage> PngImageList_24;
  std::vector<nogui_EventLogs_BootLog::TBootItem> BootItems;
  std::vector<nogui_EventLogs_BootLog::TShutdownItem> ShutdownItems;

  QStackedWidget* PageControl1;
  QWidget* TabSheet_Overview;
  QWidget* TabSheet_EventLogs;
  QWidget* TabSheet_ST;
  QWidget* TabSheet_Tasks;
  QWidget* TabSheet_Wait;
  QWidget* TabSheet_Shutdown;
  QWidget* TabSheet_NothingFound;

  QWidget* Panel_Navi;
  TImage* Image_Navi_Back;
  QList<TZarnelMouseImage3State*> NaviButtons;  // ZarnelMouseImage3State1..5

  // Overview.
  QLabel* Label_Overview_TasksTotal;
  QLabel* Label_Overview_TasksDaily;
  QLabel* Label_Overview_TasksBoot;
  QLabel* Label_Overview_TasksLost;
  QLabel* Label_Overview_AutostartTotal;
  QLabel* Label_Overview_AutostartActive;
  QLabel* Label_Overview_AutostartLastDelay;
  QLabel* Label_Overview_AutostartLastDelay_DESC;
  QLabel* Label_Overview_LastBootTime;
  QLabel* Label_Overview_LastBootMS;
  QLabel* Label_Overview_BootAverageMS;
  QLabel* Label_Overview_BootProtsTotal;
  QList<TImage*> OverviewImages;

  // Boot view.
  QComboBox* ComboBoxEx_EventLogs;
  TCapacityBar* AdvSmoothCapacityBar_BootTime;
  QLabel* Label_BootTime_OSLoader;
  QLabel* Label_BootTime_Kernel;
  QLabel* Label_BootTime_PNP;
  QLabel* Label_BootTime_chkdsk;
  QLabel* Label_BootTime_SMSS;
  QLabel* Label_BootTime_Prefetch;
  QLabel* Label_BootTime_Explorer;
  QLabel* Label_BootTime_LogOn;
  QLabel* Label_BootTime_MainPath;
  QLabel* Label_BootTime_PostBoot;
  QList<QLabel*> BootDescLabels;
  QFrame* Panel_InfoBar_BootTime;
  THTMLabel* HTMLabel_InfoBar_BootTime;
  QFrame* Panel_BootTime_Ruhezustand;

  // Entries.
  TVirtualTree* VirtualDrawTree_ST;
  QFrame* Panel_InfoBar_ST;
  THTMLabel* HTMLabel_Status_ST;
  QMenu* AdvPopupMenu_ST;
  QAction* MenuItem_ST_ShowProperties;
  QAction* MenuItem_ST_SearchOnline;
  QAction* MenuItem_ST_Activate;
  QAction* MenuItem_ST_Deactivate;
  QAction* MenuItem_ST_Delete;
  QAction* MenuItem_ST_Edit;

  // Tasks.
  QFrame* Panel_Tasks_oben;
  QLabel* Label_Total;
  QComboBox* ComboBoxEx_Tasks;
  QLineEdit* CurvyEdit_Filter;
  TVirtualTree* VirtualDrawTree_Tasks;
  QFrame* Panel_InfoBar_Tasks;
  THTMLabel* HTMLabel_Status_Tasks;
  QFrame* Panel_NothingFound;
  TImage* Image_NothingFound_Tasks;
  THTMLabel* HTMLabel_NothingFound_Tasks;
  QMenu* AdvPopupMenu_TASK;
  QAction* MenuItem_TASK_SearchOnline;
  QAction* MenuItem_TASK_Activate;
  QAction* MenuItem_TASK_Deactivate;
  QAction* MenuItem_TASK_Delete;

  // Shutdown, waiting, nothing found.
  QComboBox* ComboBoxEx_ShutdownLogs;
  TCapacityBar* AdvSmoothCapacityBar_Shutdown;
  QLabel* Label_Shutdown_UserSessionTime;
  QLabel* Label_Shutdown_SystemSessionsTime;
  QLabel* Label_Shutdown_KernelTime;
  QList<QLabel*> ShutdownDescLabels;
  QLabel* Label_Wait;
  TImage* Image_NothingFound;
  THTMLabel* HTMLabel_NothingFound;

  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_New;
  TQuibButton2* QuibButton_Edit;
  TQuibButton2* QuibButton_Delete;
  TQuibButton2* QuibButton_Activate;
  TQuibButton2* QuibButton_Deactivate;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // Handlers.
  void QuibThreadTimer_StarterTimer();
  void AdvToolBarButton_RefreshClick();
  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void Update_Overview();
  void ComboBoxEx_EventLogsChange();
  void ComboBoxEx_ShutdownLogsChange();
  void AdvGlowButton_MainmenuClick();
  void Set_ActionButtons(bool visible, bool disableAll);
  void VirtualDrawTree_STChange();
  void AdvPopupMenu_STPopup();
  void MenuItem_ST_ActivateClick() { switchSelected(true); }
  void MenuItem_ST_DeactivateClick() { switchSelected(false); }
  void AdvToolBarButton_ST_DeleteClick();
  void AdvToolBarButton_ST_EditClick();
  void AdvToolBarButton_ST_NewClick();
  void MenuItem_ST_ShowPropertiesClick();
  void MenuItem_ST_SearchOnlineClick();
  bool Start_or_continue_Backup();
  void Finish_Backup();
  // A task or entry another program removed while the list was open: the user is told, and the
  // list is read again.
  void taskGone(const QString& name);
  void ComboBoxEx_TasksChange();
  void CurvyEdit_FilterChange() { Apply_Filter_Tasks(); }
  void Apply_Filter_Tasks();
  void VirtualDrawTree_TasksChange();
  void AdvPopupMenu_TASKPopup();
  void MenuItem_TASK_SearchOnlineClick();

  bool Refreshing() const;
  // The maintenance dashboard's view of the page.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override { AdvToolBarButton_RefreshClick(); }
  QString Dashboard_Caption(const QString& labelName) const override;
  QList<TDashboardStartupEntry> Dashboard_Entries() const override;
  TVirtualNode* FirstSelected(TVirtualTree* tree) const;
  // Opens an address (the web search); tests replace it.
  static std::function<void(const QString& url)> OpenUrl;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void buildOverview();
  void buildBootView();
  void buildEntries();
  void buildTasks();
  void buildShutdown();
  void layoutWindow();
  void switchSelected(bool enable);
  void showPage(int page);
  int currentPage() const;
  void showStatus(QFrame* panel, THTMLabel* label, const QString& html);
};
