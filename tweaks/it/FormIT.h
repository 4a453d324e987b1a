#pragma once
// The internet tuner (module "IT"): the TCP/IP values of Windows on five pages (MTU, RWIN,
// TTL, QoS, other), global and per adapter; manual apply, a reset to the Windows defaults and
// automatic tuning by connection type, each backed up first; and on the MTU page a real
// measurement of the largest packet that passes unfragmented to a server. The values live in
// TITSettings and the measurement in TMTUProbe; this window mirrors them in its controls.
#include "tweaks/it/nogui_ITSettings.h"
#include "tweaks/it/nogui_MTUProbe.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TForm_IT_Auto;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TZarnelMouseImage3State;

class TForm_IT : public QWidget {
  Q_OBJECT
public:
  explicit TForm_IT(QWidget* parent = nullptr);
  ~TForm_IT() override;

  static void RegisterPage();

  // The setting the server field starts from (empty until the user measured once).
  static const QString ServerOption;

  QWidget* Panel_Navi = nullptr;
  TImage* Image_Navi_Back = nullptr;
  QList<TZarnelMouseImage3State*> NaviButtons;  // the five page buttons
  QTabWidget* PageControl1 = nullptr;
  QWidget* Panel_Adapter = nullptr;
  TImage* Image_Adapter = nullptr;
  QComboBox* ComboBox_Adapter = nullptr;
  TImage* Image_Done = nullptr;
  QLabel* Label_Done = nullptr;
  // Under the receive-window and TTL choices: Wine does not read those values.
  QLabel* Label_WineUnread_MTU = nullptr;
  QLabel* Label_WineUnread_RWIN = nullptr;
  QLabel* Label_WineUnread_TTL = nullptr;
  QLabel* Label_WineUnread_QoS = nullptr;
  QLabel* Label_WineUnread_Misc = nullptr;

  QRadioButton* RadioButton_MTU1 = nullptr;
  QRadioButton* RadioButton_MTU2 = nullptr;
  QSpinBox* SpinEdit_MTU = nullptr;
  QLineEdit* Edit_AutoMTU_Server = nullptr;
  QSpinBox* AdvSpinEdit_AutoMTU_TTL = nullptr;
  TQuibButton2* Button_AutoMTU = nullptr;
  TQuibButton2* Button_AutoMTU_Stop = nullptr;
  QPlainTextEdit* Memo_AutoMTU = nullptr;
  QRadioButton* RadioButton_RWIN1 = nullptr;
  QRadioButton* RadioButton_RWIN2 = nullptr;
  QRadioButton* RadioButton_RWIN3 = nullptr;
  QSpinBox* SpinEdit_RWIN = nullptr;
  QRadioButton* RadioButton_TTL1 = nullptr;
  QRadioButton* RadioButton_TTL2 = nullptr;
  QSpinBox* SpinEdit_TTL = nullptr;
  QCheckBox* CheckBox_Network_NonBestEffortLimit = nullptr;
  QSpinBox* AdvSpinEdit_Network_NonBestEffortLimit = nullptr;
  QCheckBox* CheckBox_PMTUDiscovery = nullptr;
  QCheckBox* CheckBox_PMTU_BlackHole = nullptr;
  QCheckBox* CheckBox_SackOpts = nullptr;
  QCheckBox* CheckBox_Tcp1323Opts = nullptr;
  QRadioButton* RadioButton_Nagle1 = nullptr;
  QRadioButton* RadioButton_Nagle2 = nullptr;
  QRadioButton* RadioButton_Nagle3 = nullptr;

  QWidget* Panel_Unten = nullptr;
  TQuibButton2* AdvGlowButton_Mainmenu = nullptr;
  TQuibButton2* AdvToolBarButton_SetToWindowsDefaults = nullptr;
  TQuibButton2* AdvGlowButton_StartAuto = nullptr;
  TQuibButton2* AdvToolBarButton_Refresh = nullptr;
  TQuibButton2* AdvGlowButton_Apply_Manuell = nullptr;
  TQuibThreadTimer* QuibThreadTimer_Starter = nullptr;
  TForm_IT_Auto* Form_IT_Auto = nullptr;

  QStringList& TCP_IP_INTERFACES() { return m_settings.TCP_IP_INTERFACES; }
  QStringList& TCP_IP_ADAPTERNAMES() { return m_settings.TCP_IP_ADAPTERNAMES; }
  bool REACT_TO_ADAPTER_CHANGE = false;
  const TITSettings& Settings() const { return m_settings; }
  TMTUProbe& Probe() { return m_probe; }

  void READ_ADAPTERS();
  void GET_ADAPTER_SETTINGS();
  void GET_SYSTEM();
  void SET_ADAPTER_SETTINGS(const QString& backupFile);
  void SET_SYSTEM(const QString& backupFile);

  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_Apply_ManuellClick();
  void AdvToolBarButton_SetToWindowsDefaultsClick();
  void AdvGlowButton_StartAutoClick();
  void ComboBox_AdapterChange();
  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void QuibThreadTimer_StarterTimer();
  void AdvGlowButton_MainmenuClick();
  void Button_AutoMTUClick();
  void Button_AutoMTU_StopClick();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void buildWindow();
  void buildPages();
  void FormCreate();
  void layoutWindow();
  void adapterToControls();
  void systemToControls();
  void fromControls();
  QString openBackup(const QString& action, const QString& display = QString());
  void finishBackup(const QString& file);
  // The notes of the pages: which values Wine does not read, and a machine without adapter.
  void sayUnread();
  // The text of a run that changed done values, unread of them not read by Wine; empty when
  // every change is read (the restart hint then).
  static QString doneText(int done, const QStringList& unread);

  TITSettings m_settings;
  TMTUProbe m_probe;
};
