#pragma once
// The browser add-ons page (module "TOOLBARS"): every add-on with filter, search, stars,
// removal, web search, own votes and the daily rating download. The list and its operations
// live in TToolBars; the third dashboard creates the page hidden, stops its starter timer,
// presses MenuItem_Refresh and reads the node count.
#include "foundation/StepOutcome.h"
#include "management/addons/nogui_Toolbars.h"
#include "foundation/DashboardSources.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TRatingHelper;
class TVirtualNode;
class TVirtualTree;

class TForm_ZQ7Toolbars : public QWidget, public TDashboardAddonsSource {
  Q_OBJECT
public:
  explicit TForm_ZQ7Toolbars(QWidget* parent = nullptr);
  ~TForm_ZQ7Toolbars() override;

  static void RegisterPage();

  std::unique_ptr<TToolBars> ToolBars;
  TRatingHelper* RatingHelper = nullptr;
  bool FLAG_Hide_Download_Error = false;

  TVirtualTree* VirtualDrawTree_ToolBars;
  QFrame* Panel_Oben;
  QLabel* Label_Total;
  QComboBox* ComboBox_Filter;
  QLineEdit* CurvyEdit_Filter;
  QLabel* Label_DSP_FilterDESC;
  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_MoreFunctions;
  TQuibButton2* QuibButton_Uninstall;
  THTMLabel* HTMLabel_MarkedForUninstall;
  TQuibButton2* QuibButton_MainMenu;
  QFrame* Panel_NothingFound;
  TImage* Image_NothingFound;
  THTMLabel* HTMLabel_NothingFound;
  QFrame* Panel_DownloadDB;
  QLabel* Label_DownloadDB;
  TQuibButton2* QuibButton_AbortDownload;
  QMenu* AdvPopupMenu_Toolbars;
  QAction* MenuItem_Uninstall;
  QAction* MenuItem_SearchOnline;
  QAction* MenuItem_Online;
  QAction* MenuItem_Community_Download;
  QAction* MenuItem_ShowProperties;
  QAction* MenuItem_ShowFolder;
  QAction* MenuItem_Refresh;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // Handlers.
  void QuibThreadTimer_StarterTimer();
  void Refresh_Toolbars();
  // The system-tools dashboard's view of the page.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override;
  int Dashboard_AddonCount() const override;
  void Apply_Filter();
  void VirtualDrawTree_ToolBarsChange();
  void AdvPopupMenu_ToolbarsPopup();
  void QuibButton_UninstallClick();
  void MenuItem_OnlineClick();
  void MenuItem_SearchOnlineClick();
  void MenuItem_ShowFolderClick();
  void MenuItem_ShowPropertiesClick();
  void MenuItem_Community_DownloadClick();
  void QuibButton_AbortDownloadClick();
  void QuibButton_MainMenuClick();

  // The result text of a removal run.
  // The run's result from what the removals confirmed: the add-ons removed, the disk space
  // freed, and those not removed completely.
  static QString ResultText(const StepOutcome& outcome);
  // The record of a node; null for none.
  TTreeData_ToolBar* NodeData(const TVirtualNode* node) const;
  TVirtualNode* SelectedNode() const;
  QList<TVirtualNode*> CheckedNodes() const;
  int NodeCount() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void FillTree();
  void setBusy(bool busy);
  void showNothingFound(bool badRated);

  QImage m_stars[3];
  QImage m_browsers[7];
};
