#pragma once
// The tweaking window (module "TW"): hidden Windows settings on tab sheets grouped under ten
// navigation buttons, with Refresh, Apply and Defaults. The settings come in fifteen
// categories, each a GET_INFOS_/SET_INFOS_ pair called in a fixed order; this is the frame
// around them (creation, navigation, the three flows and their backup).
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/tw/TweakControls.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TZarnelMouseImage3State;

class TForm_TW : public QWidget {
  Q_OBJECT
public:
  explicit TForm_TW(QWidget* parent = nullptr);
  ~TForm_TW() override;

  static void RegisterPage();

  QWidget* Panel_Navi;
  TImage* Image_Navi_Back;
  // The ten navigation buttons, top to bottom.
  QList<TZarnelMouseImage3State*> NaviButtons;
  QTabBar* AdvOfficeTabSet1;
  QWidget* Shape_Tabs;
  QTabWidget* PageControl1;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_Apply;
  TQuibButton2* QuibButton_SetToDefaults;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // Fields.
  bool ANYTHING_CHANGED_FOR_BCDEDIT = false;
  QString OUTLOOK_VERSIONKEY;
  bool OUTLOOK_FOUND = false;
  QString OFFICE_VERSIONKEY;
  bool OFFICE_FOUND = false;
  QString POLICYOFFICE_VERSIONKEY;
  bool Old_AutoLogON_Checked = false;
  QString Old_AutoLogON_Password;
  // The flows with the categories, FIREFOX_PATH and backupfile.
  TTweakFlows Flows;
  // The rows' states and the controls that show them.
  TTweakSettings Settings;
  TTweakControls Controls;

  // A tab sheet by its name (null when none).
  QWidget* Sheet(const QString& name) const;
  TZarnelMouseImage3State* NaviButton(const QString& name) const;
  // The sheets of a navigation button's group on this Windows, in tab order.
  QList<QWidget*> GroupSheets(TZarnelMouseImage3State* button) const;

  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void AdvOfficeTabSet1Change();
  void QuibThreadTimer_StarterTimer();
  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_ApplyClick();
  void AdvToolBarButton_SetToDefaultsClick();
  void AdvGlowButton_MainmenuClick();
  void CheckBox_Win8_bcdedit_bootlogoClick();
  void Button_GodmodeClick();
  void Edit_Win8_ShutDownWindowsChange();
  void Button_Win8_ShutdownWindowsClick();
  void Button_OEMBildClick();
  void Button_OemBildDELETEClick();
  void Button_OemDELETEClick();

  QPushButton* Button_Godmode = nullptr;
  QLineEdit* Edit_Win8_ShutDownWindows = nullptr;
  QPushButton* Button_Win8_ShutdownWindows = nullptr;
  QLabel* Label_Win8_03_01 = nullptr;
  QLabel* Label_Win8_03_02_dontTranslate = nullptr;
  QLabel* Image_Oemlogo = nullptr;
  QPushButton* Button_OEMBild = nullptr;
  QPushButton* Button_OemBildDELETE = nullptr;
  QPushButton* Button_OemDELETE = nullptr;
  static void REMOVE_BR_FROM_HTMLLABELS(QWidget* control);

  // The category pairs; the tweak tables fill them with their rows.
#define TRV_TW_CATEGORY(name) \
  void GET_INFOS_##name(bool setToDefaults); \
  void SET_INFOS_##name();
  TRV_TW_CATEGORY(MEDIAPLAYER)
  TRV_TW_CATEGORY(ANMELDUNG)
  TRV_TW_CATEGORY(MSOFFICE)
  TRV_TW_CATEGORY(IE)
  TRV_TW_CATEGORY(SYSTEMSTEUERUNG)
  TRV_TW_CATEGORY(DRIVES)
  TRV_TW_CATEGORY(SYSTEM)
  TRV_TW_CATEGORY(EXPLORER)
  TRV_TW_CATEGORY(VISTA)
  TRV_TW_CATEGORY(FIREFOX)
  TRV_TW_CATEGORY(INPUT)
  TRV_TW_CATEGORY(OEM)
  TRV_TW_CATEGORY(NEWQX7)
  TRV_TW_CATEGORY(WIN8)
  TRV_TW_CATEGORY(WIN11)
#undef TRV_TW_CATEGORY

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void buildWindow();
  void buildSheets();
  void buildPageButtons();
  void showOemLogo();
  void FormCreate();
  void layoutWindow();
  void enableActions(bool on);
  void readCategory(const QString& category, bool setToDefaults);
  void writeCategory(const QString& category);
  // Apply and Defaults share everything but the question, the action and the reading.
  void writeFlow(const QString& question, const QString& action, bool defaults);

  QMap<QString, QWidget*> m_sheets;
  QList<QStringList> m_groups;  // sheet names per navigation button
};
