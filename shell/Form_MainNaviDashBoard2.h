#pragma once
// The maintenance dashboard: boot box (services, start-up entries, scheduled tasks), defrag
// box (one tile per drive) and privacy box (four Windows settings). It reads nothing itself:
// it makes the services, start-up and defrag windows hidden, keeps them in the main window's
// keep-loaded cache, lets them read and shows their counts.
#include "foundation/DashboardSources.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class TAdvSmoothPanel;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibThreadTimer;
class TZarnelMouseImage3State;

class TForm_MainNavi_DashBoard2 : public QWidget {
  Q_OBJECT
  // The main window's page switch waits for the first load.
  Q_PROPERTY(bool DONE_ALL READ doneAll)
public:
  explicit TForm_MainNavi_DashBoard2(QWidget* parent = nullptr);
  ~TForm_MainNavi_DashBoard2() override;
  static void RegisterPage();

  bool DONE_SM = false, DONE_ST = false, DONE_DEFRAG = false, DONE_ALL = false;
  bool SHOW_ST_ENTRIES = false;
  int DEFAULT_HEIGHT_BOOT = 200;
  bool doneAll() const { return DONE_ALL; }

  TAdvSmoothPanel* AdvSmoothPanel_Boot;
  TAdvSmoothPanel* AdvSmoothPanel_Defrag;
  TAdvSmoothPanel* AdvSmoothPanel_Privacy;
  QLabel* Label_Header_Boot;
  QLabel* Label_Header_Defrag;
  QLabel* Label_Header_Privacy;
  TImage* Image_HEADER_Boot;
  TImage* Image_HEADER_Defrag;
  TImage* Image_HEADER_Privacy;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Boot;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Defrag;
  TImage* Image_Wait_Boot;
  TImage* Image_Wait_Defrag;
  TImage* Image_Off_Boot;
  TImage* Image_Off_Defrag;
  QLabel* Label_Off_Boot;
  QLabel* Label_Off_Defrag;
  TImage* Image_SM;
  TImage* Image_ST;
  TImage* Image_TASKS;
  THTMLabel* HTMLabel_SM;
  THTMLabel* HTMLabel_ST;
  THTMLabel* HTMLabel_TASKS;
  THTMLabel* HTMLabel_ST_Active;
  TQuibButton* QuibButton_BOOT;
  TQuibButton* QuibButton_SM;
  TQuibButton* QuibButton_Boot_DeactivateBadRated;
  TQuibButton* QuibButton_Defrag;
  TQuibButton* QuibButton_AS;
  TZarnelMouseImage3State* Image_Button_ErrorReporting;
  TZarnelMouseImage3State* Image_Button_RemoteDesktop;
  TZarnelMouseImage3State* Image_Button_Telemetry;
  TZarnelMouseImage3State* Image_Button_WiFiSense;
  QLabel* Label_Privacy_ErrorReporting;
  QLabel* Label_Privacy_RemoteDesktop;
  QLabel* Label_Privacy_Telemetry;
  QLabel* Label_Privacy_WiFiSense;
  TQuibThreadTimer* QuibThreadTimer1;

  // The hidden source windows (null when not made or not in the build).
  QPointer<QWidget> Form_SM, Form_BOOT, Form_DEFRAG;

  void FormClose();
  void QuibThreadTimer1Timer();
  void QuibButton_BOOTClick();
  void QuibButton_SMClick();
  void QuibButton_DefragClick();
  void QuibButton_Boot_DeactivateBadRatedClick();
  void QuibButton_ASWIN10Click();
  void Image_Button_ErrorReportingClick();
  void Image_Button_RemoteDesktopClick();
  void Image_Button_TelemetryClick();
  void Image_Button_WiFiSenseClick();
  void Image_HEADER_BootClick();
  void Image_HEADER_DefragClick();
  void Image_HEADER_PrivacyClick() { READ_PRIVACY(); }
  void ZarnelMouseImage3State_BootClick(TZarnelMouseImage3State* sender);

  void ReArrange_All();
  void Repaint_All();
  void READ_PRIVACY();
  void Add_DriveTile(const TDashboardDefragDrive& drive, int x, int y);
  void Remove_DriveTiles();
  void Remove_StartupIcons();
  static QImage Get_DriveIcon48(const QString& root);

  // The source interfaces of the hidden windows (null when absent).
  TDashboardServicesSource* servicesSource() const;
  TDashboardStartupSource* startupSource() const;
  TDashboardDefragSource* defragSource() const;

  // The privacy switches' keys and values.
  static inline const QString KeyWER = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\WERSVc");
  static inline const QString KeyTerminalServer = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Terminal Server");
  static inline const QString KeyDataCollection = QStringLiteral("Software\\Policies\\Microsoft\\Windows\\DataCollection");
  static inline const QString KeyWiFiSense = QStringLiteral("SOFTWARE\\Microsoft\\WcmSvc\\wifinetworkmanager\\config");

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void setPrivacySwitch(TZarnelMouseImage3State* sw, bool on);
  // Writes (or deletes when deleteIt) one privacy value after saving its old state in a backup;
  // nothing when no backup can be made.
  void writePrivacyValue(const QString& key, const QString& valueName, quint32 value, bool deleteIt);
  bool m_closed = false;
  bool m_inResize = false;
};
