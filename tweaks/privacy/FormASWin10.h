#pragma once
// The privacy manager (module "PRIVACY"): privacy and security settings as check boxes and
// one radio group on pages chosen in a navigation column; Refresh, Apply, a reset to the
// Windows defaults and a secure preset. The rows and their rules live in TPrivacySettings;
// this window mirrors them in its controls.
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class TImage;
class TQuibButton2;
class TZarnelMouseImage3State;

class TForm_ASWin10 : public QWidget {
  Q_OBJECT
public:
  explicit TForm_ASWin10(QWidget* parent = nullptr);
  ~TForm_ASWin10() override;

  static void RegisterPage();

  QWidget* Panel_Navi;
  TImage* Image_Navi_Back;
  // Index i holds ZarnelMouseImage3State<i> (1..14; 9 is unused and null).
  QList<TZarnelMouseImage3State*> NaviButtons;
  QTabWidget* PageControl1;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_Apply;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_SetToSecureSettings;
  TQuibButton2* QuibButton_SetToDefaults;
  TQuibButton2* QuibButton_MainMenu;
  QRadioButton* RadioButton_Report1;
  QRadioButton* RadioButton_Report2;
  QRadioButton* RadioButton_Report3;

  // The state of the telemetry-task box as last read.
  bool TelemetryTaskCheckBoxChecked = true;

  TQuibButton2* Button_Telemetry_Hostsfile_Set;
  TQuibButton2* Button_Telemetry_Hostsfile_Remove;
  TQuibButton2* Button_Telemetry_Hostsfile_Backup;
  QLabel* Label_Telemetry_Hostsfile_Unread = nullptr;  // that Wine does not read the file

  // The check box of a row (2..29).
  QCheckBox* Box(int row) const;
  // The check box of a Windows 10 row (1..42).
  QCheckBox* Win10Box(int row) const;
  // A Windows 10 box by its control name (the tuning assistant reads eight of them).
  QCheckBox* Win10BoxByName(const QString& controlName) const;
  TZarnelMouseImage3State* NaviButton(int i) const { return NaviButtons.value(i); }

  void GET_INFOS(bool setToDefaults);
  // Writes every control; BackupFile is the backup that got the entries (empty when none
  // could be made, after the error box).
  void SET_INFOS(QString& backupFile);
  static void Set_CheckBoxIfEnabled(QCheckBox* box, int& count, bool value);

  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_ApplyClick();
  void AdvToolBarButton_SetToDefaultsClick();
  void AdvToolBarButton_SetToSecureSettingsClick();
  void AdvGlowButton_MainmenuClick();
  void Button_Telemetry_Hostsfile_SetClick();
  void Button_Telemetry_Hostsfile_RemoveClick();
  void Button_Telemetry_Hostsfile_BackupClick();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void buildWindow();
  void buildPages();
  void FormCreate();
  void toControls();
  void fromControls();
  void enableActions(bool on);
  void finishWrite(const QString& file, const QString& action);
  void layoutNavi();
  void layoutWindow();

  TPrivacySettings m_settings;
  void refreshHostsButtons();
  void hostsResult(int result, const QString& error, const QString& done);
  // The text of a change of the hosts file: changed, and that Wine does not read the file; the
  // restart promise only where the file is read.
  static QString hostsDone(const QString& changed, const QString& restartPromised);

  QList<QCheckBox*> m_boxes;  // by row
  QList<QCheckBox*> m_win10Boxes;  // by Windows 10 row
};
