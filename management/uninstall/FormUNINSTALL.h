#pragma once
// The uninstall page (module "UNINSTALL"): installed desktop programs and the user's Store
// apps in one list; filters and search, details of the selection, uninstall (a program's
// command through the runner, an app through the Store-app model), deletion of an entry with
// a backup, editing an uninstall command, website, folder and web search, an HTML report, and
// a background thread that fills in missing sizes.
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "foundation/DashboardSources.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class TApps;
class TCalcDirSizeThread;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TRatingHelper;
class TVirtualNode;
class TVirtualTree;

class TForm_ZQ7_Uninstall : public QWidget, public TDashboardUninstallSource {
  Q_OBJECT
public:
  explicit TForm_ZQ7_Uninstall(QWidget* parent = nullptr);
  ~TForm_ZQ7_Uninstall() override;

  static void RegisterPage();

  bool READING_SETTINGS_NOW = false;
  bool FLAG_Hide_Download_Error = false;
  bool FLAG_QUICKUNINSTALL_NOW = false;
  bool FLAG_DONOT_REFRESH = false;
  std::unique_ptr<TApps> APPS;
  std::unique_ptr<TRatingHelper> RatingHelper;
  std::unique_ptr<TUninstallManager> UNINSTALL;

  TVirtualTree* VirtualDrawTree_UNINSTALL_ZQ12;
  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_Uninstall;
  TQuibButton2* QuibButton_MoreFunctions;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton2* QuibButton_Refresh;
  QFrame* Panel_Oben;
  QLabel* Label_Total;
  TQuibButton2* QuibButton_FilterZQ8;
  QLineEdit* CurvyEdit_Filter;
  QFrame* Panel_InfoBar;
  TImage* Image_InfoBar2;
  THTMLabel* HTMLabel_Status2;
  QFrame* Panel_NothingFound;
  TImage* Image_NothingFound;
  THTMLabel* HTMLabel_NothingFound;
  TQuibThreadTimer* QuibThreadTimer_Starter;
  QMenu* AdvPopupMenu_More;
  QAction* MenuItem_DeleteEntry;
  QAction* MenuItem_CommandLine;
  QAction* MenuItem_OpenInstallDir;
  QAction* MenuItem_WebSite;
  QAction* MenuItem_SearchOnline;
  QAction* MenuItem_Refresh;
  QAction* MenuItem_Report;
  QMenu* AdvPopupMenu_Filter;
  QAction* MenuItem_Filter_Framework;
  QAction* MenuItem_Filter_Redistributable;
  QAction* MenuItem_Filter_MS;
  QAction* MenuItem_Filter_Updates_Both;
  QAction* MenuItem_Filter_Updates_OnlyProgs;
  QAction* MenuItem_Filter_Updates_OnlyUpdates;
  QAction* MenuItem_Filter_ShowVersion;
  QMenu* AdvPopupMenu_SearchFilter;
  QAction* MenuItem_SearchFilter_DESC;
  QAction* MenuItem_SearchFilter_Name;
  QAction* MenuItem_SearchFilter_Company;
  QAction* MenuItem_SearchFilter_InstallDir;
  QAction* MenuItem_SearchFilter_Commandline;

  // Handlers.
  void AdvToolBarButton_RefreshClick();
  // The system-tools dashboard's view of the page.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override;
  QString Dashboard_Caption(const QString& labelName) const override;
  // Waits for the uninstaller (or the app's removal) with the page answering but out of reach.
  void AdvToolBarButton_Uninstall_ZQ5Click();
  // True while that wait lasts.
  bool UninstallRunning() const;
  void AdvToolBarButton_DeleteEntryClick();
  void VirtualDrawTree_UNINSTALL_ZQ12Change();
  void Apply_Filter();
  void MenuItem_ExportAllSoftwareClick();
  void MenuItem_CommandLineClick();
  void MenuItem_WebSiteClick();
  void MenuItem_SearchOnlineClick();
  void MenuItem_OpenInstallDirClick();
  void MenuItem_Filter_ShowVersionClick();
  void AdvPopupMenu_MorePopup();

  void Add_AppNodes();
  int Count_AppNodes() const;
  // The size thread: started after each read, ended (and waited for) before the next and on close.
  void Start_SizeThread();
  void Stop_SizeThread();
  bool SizeThreadRunning() const;
  // The web search address for a name (percent-encoded).
  static QString SearchUrl(const QString& displayName);

  TTreeData_Uninstall* SelectedData();
  TVirtualNode* SelectedNode();
  // Rows in the list's order; for tests and the report.
  std::vector<const TTreeData_Uninstall*> RowsInOrder() const;
  int VisibleCount() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FillTree();
  void SizeFound(int index, quint32 sizeKB);

  QPointer<TCalcDirSizeThread> m_sizeThread;
  bool m_uninstallRunning = false;
  int m_generation = 0;
  QImage m_defaultIcon;
};
