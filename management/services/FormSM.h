#pragma once
// The services page (module "SM"): the machine's services with start type, state and community
// stars, filter and search, advice for the selected one, start, stop, start types, details,
// the community list download and votes. The list and its operations live in TServiceList;
// the start page and the dashboard create the page hidden and drive it through the methods
// named below.
#include "management/services/nogui_SM.h"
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
class TVirtualNode;
class TVirtualTree;
namespace nogui_Rating { struct TDownloadSlot; }

class TForm_SM : public QWidget, public TDashboardServicesSource {
  Q_OBJECT
public:
  explicit TForm_SM(QWidget* parent = nullptr);
  ~TForm_SM() override;

  static void RegisterPage();

  bool READING_SETTINGS_NOW = false;
  bool Hide_Download_Error = false;
  bool MAINMENUBUTTON_IS_CLOSE = false;
  QImage Image_WindowsFahne;
  // The download under way (CURRENT_HTTP, CURRENT_HTTP_DONE).
  std::shared_ptr<nogui_Rating::TDownloadSlot> Download;
  TServiceList SM;

  TVirtualTree* VirtualDrawTree_SM;
  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_DownloadDB;
  TQuibButton2* QuibButton_AbortDownload;
  TQuibButton2* QuibButton_MainMenu;
  QFrame* Panel_Oben;
  QLabel* Label_SMFilterDESC1;
  QLineEdit* CurvyEdit_Filter;
  QComboBox* ComboBox_Filter_SM;
  THTMLabel* HTMLabel_NoRatingsService;
  QFrame* Panel_Rechts;
  THTMLabel* HTMLabel_Status;
  TQuibButton2* QuibButton_ChangeStartTyp;
  TQuibButton2* QuibButton_Start;
  TQuibButton2* QuibButton_Stop;
  TQuibButton2* QuibButton_Details;
  TQuibButton2* QuibButton_Online;
  QLabel* Label_SM_Total;
  QLabel* Label_SM_Running;
  QLabel* Label_SM_Voted;
  QLabel* Label_SM_Unneeded;
  QLabel* Label_SM_VotedDESC;
  QFrame* Panel_InfoBar;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_Status2;
  QMenu* AdvPopupMenu_SM_ChangeStartType;
  QAction* MenuItem_SM_4;
  QAction* MenuItem_SM_3;
  QAction* MenuItem_SM_2;
  QAction* MenuItem_SM_99;
  QMenu* AdvPopupMenu_SM;
  QAction* MenuItem_SM_Details;
  QAction* MenuItem_SM_Start;
  QAction* MenuItem_SM_Stop;
  QAction* MenuItem_SM_Online;
  QMenu* MenuItem_SM_Starttyp;
  QAction* MenuItem_SM_Starttyp_4;
  QAction* MenuItem_SM_Starttyp_3;
  QAction* MenuItem_SM_Starttyp_2;
  QAction* MenuItem_SM_Starttyp_99;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // Handlers.
  void QuibThreadTimer_StarterTimer();
  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_SM_DownloadDB_QX8Click();
  void Button_AbortDownloadClick();
  void AdvToolBarButton_SM_Online_QX8Click();
  void AdvGlowButton_MainmenuClick();
  void AdvToolBarButton_StartServiceClick();
  void AdvToolBarButton_StopServiceClick();
  void AdvToolBarButton_DetailsClick();
  void MenuItem_SM_4Click() { ChangeAutoStartType(4); }
  void MenuItem_SM_3Click() { ChangeAutoStartType(3); }
  void MenuItem_SM_2Click() { ChangeAutoStartType(2); }
  void MenuItem_SM_99Click() { ChangeAutoStartType(99); }
  void VirtualDrawTree_SMChange();
  void ComboBox_Filter_SMChange();
  void Update_SM_ComboBoxen();
  void AdvPopupMenu_SMPopup();
  void AdvPopupMenu_SM_ChangeStartTypePopup();

  // The maintenance dashboard's view of the page.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override { AdvToolBarButton_RefreshClick(); }
  QString Dashboard_Caption(const QString& labelName) const override;
  int Dashboard_CountRunningUnneeded() const override { return Count_Running_Unneeded(); }
  int Dashboard_DeactivateAllUnneeded(const QString& backupFile, StepOutcome& outcome) override {
    return Deactivate_all_unneeded(backupFile, outcome);
  }
  // What hosts call.
  void READ();
  bool is_Unneeded(const TTreeData_Dienst& data) const { return TServiceList::is_Unneeded(data); }
  int Count_Running_Unneeded() const { return SM.Count_Running_Unneeded(); }
  int Deactivate_all_unneeded(const QString& backupFile, StepOutcome& outcome) {
    return SM.Deactivate_all_unneeded(backupFile, outcome);
  }
  void ChangeAutoStartType(int changeTo);
  QString Get_ServiceDisplayName(const QString& keyName) const { return TServiceList::Get_ServiceDisplayName(keyName); }
  bool DownloadFile(const QString& url, const QString& fileName, QString& errorString, int& errorCode);

  // The first selected service, null when none.
  TTreeData_Dienst* SelectedService();
  TVirtualNode* SelectedNode();
  // A ratings (benchmark) service is set: the community column, download and votes are offered.
  bool RatingsServiceSet() const { return m_ratingsService; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void FillTree();
  void setInfoPicture(int stripeIndex);
  void setStatus(const QString& html);
  void clearListAndCounters();
  void setServiceButtons(bool enabled);
  void repaintSelected();

  bool m_ratingsService = false;
  QImage m_stars[3];
  QImage m_startTypes[5];
};
