#pragma once
// The system information module ("SI"): seven categories, a tab strip with the pages of the
// chosen one, and the pages over the system information model and the font list. The
// system-tools dashboard makes it hidden and reads it through its source interface.
#include "foundation/quib_netuser.h"
#include "platform/AcmDrivers.h"
#include "platform/PowrProf.h"
#include "platform/Printers.h"
#include "foundation/DashboardSources.h"
#include "sysinfo/nogui_FontManager.h"
#include "sysinfo/nogui_SystemInformation.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class TAdvOfficeTabSet;
class TAdvSmoothCircularProgress;
class TDriveComboBoxEx;
class TImage;
class QLabel;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class TPngImageList;
class TQuibButton2;
class TQuibThreadTimer;
class TSIDetailsBox;
class TVirtualTree;
class TZarnelMouseImage3State;

class TForm_SI : public QWidget, public TDashboardSystemInfoSource {
  Q_OBJECT
public:
  explicit TForm_SI(QWidget* parent = nullptr);
  ~TForm_SI() override;

  static void RegisterPage();

  bool READING_SETTINGS_NOW = false;
  bool FLAG_DONT_READ_CRITICAL_STUFF = false;
  bool IDE_READ_DONE = false;
  TSystemInformation SI;
  std::unique_ptr<TFontManager> FONTS;

  // Pages by index, and the pages each category puts on the tab strip (first one shown).
  static constexpr int PageCount = 23;
  static const std::vector<std::vector<int>>& CategoryPages();

  QTabWidget* PageControl1;
  TAdvOfficeTabSet* AdvOfficeTabSet1;
  std::unique_ptr<TPngImageList> PngImageList_Pages;  // tab pictures by page index
  QWidget* Panel_Navi;
  TImage* Image_Navi_Back;                            // the skin's navi.bmp, stretched
  std::vector<TZarnelMouseImage3State*> NaviButtons;  // the seven categories
  static constexpr int NaviWidth = 180, NaviTop = 12, NaviStep = 64;
  int CurrentCategory = 0;                 // 1..7
  QWidget* Panel_Wait;
  QLabel* Label_Progress;
  QProgressBar* ProgressBar1;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_Report;
  TQuibButton2* QuibButton_View;
  TQuibButton2* QuibButton_SysControl;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer1;
  TQuibThreadTimer* QuibThreadTimer_Read_CriticalStuff_Only;
  TVirtualTree* VirtualDrawTree_IDE;
  TVirtualTree* VirtualDrawTree_Fonts;
  QTreeWidget* Tree_USB;
  QTreeWidget* ListView_Treiber;
  QTreeWidget* ListView_Slots;
  QTreeWidget* ListView_OnBoardDevices;
  QTreeWidget* ListView_Ports;
  QTreeWidget* ListView_IPRouting;
  QListWidget* ListBox_Adapter;
  QComboBox* ComboBox_VideoCard;
  QLabel* Label_FontInfo;
  TDriveComboBoxEx* DriveComboBoxEx1;
  TAdvSmoothCircularProgress* AdvSmoothCircularProgress_Drive;
  TAdvSmoothCircularProgress* AdvSmoothCircularProgress_RAM;
  TAdvSmoothCircularProgress* AdvSmoothCircularProgress_PageFile;
  QCheckBox* CheckBox_DISK_Compressed;
  TVirtualTree* VirtualDrawTree_UNINSTALL;
  QComboBox* ComboBox_User;
  QComboBox* ComboBox_Printer;
  QTreeWidget* ListView_Shares;
  QTreeWidget* ListView_VideoCodecs;
  QTreeWidget* TreeView_AudioCodecs;
  QTreeWidget* ListView_Vars;
  TQuibButton2* Button_CPU_Details;
  TQuibButton2* Button_DisplayDetails;

  // The value label of that name (null when there is none).
  QLabel* Value(const char* name) const;

  void ZarnelMouseImage3State1Click(int button);  // 1..7
  void AdvOfficeTabSet1Change(int tab);
  void AdvToolBarButton_RefreshClick();
  void QuibThreadTimer_Read_CriticalStuff_OnlyTimer();
  void Refresh_OS();
  void Refresh_Network();
  void Refresh_Display();
  void Refresh_Mainboard();
  void Refresh_CPU();
  void Refresh_USB();
  void Refresh_IDE();
  void Refresh_Fonts();
  void DriveComboBoxEx1Change();
  void Refresh_Users();
  void ComboBox_UserChange();
  void Refresh_Printers();
  void ComboBox_PrinterChange();
  void showPrinterRows();
  void Refresh_Shares();
  void Refresh_Codecs();
  void Refresh_Environment();
  void Refresh_Frameworks();
  void Refresh_Energy();
  // The power labels from a capabilities and a battery record (what Refresh_Energy reads).
  void ShowEnergy(const win::SYSTEM_POWER_CAPABILITIES& caps, const win::SYSTEM_BATTERY_STATE& battery);
  // "465,80 GB (500107862016 Bytes)": GB to four significant digits, two decimals.
  static QString DriveSizeText(qint64 bytes);
  void ComboBox_VideoCardChange();
  void Button_CPU_DetailsClick();
  void Button_DisplayDetailsClick();
  // Shows a filled detail box; tests replace it to look at the box instead.
  static std::function<void(TSIDetailsBox&)> ShowDetailsBox;
  void VirtualDrawTree_IDEChange();
  void VirtualDrawTree_FontsChange();
  void Refresh_Network2();
  // Rows (destination, mask, gateway, metric, adapter) from the WMI tables of adapter
  // configurations and IPv4 routes.
  static QList<QStringList> RouteRows(const QList<QStringList>& configs, const QList<QStringList>& routes);
  void AdvToolBarButton_ReportClick();
  // Writes what the pages show into the user's temporary folder's report.html; its Windows path.
  QString CreateReport(bool TextOnly = false);

  // Texts the pages show.
  // The used share in whole percent, rounded as the rings round it.
  static int UsedPercent(quint64 avail, quint64 total);
  static QString MaskedProductKey(const QString& key);
  // Windows type and version labels from CurrentVersion values (Windows 10 and later).
  static void Win10Labels(const QString& productName, const QString& displayName, bool win11, const QString& currentBuild,
                          quint32 ubr, const QString& displayVersion, const QString& currentBuildNumber, QString& typ,
                          QString& version);

  // TDashboardSystemInfoSource
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override;
  void Dashboard_ReadQuick() override;
  QStringList Dashboard_IPAddresses() const override;
  QString Dashboard_USBTotalMaxPower() const override;
  void Dashboard_PreparePage(int page) override;
  QString Dashboard_Caption(const QString& labelName) const override;

private:
  // The translated texts of the two labels that count features and modes ("%1" = the number).
  QString m_cpuFeaturesText, m_displayModesText;
  std::vector<quib_netuser::NetUserRecord> m_users;
  QList<platform::Printers::PrinterInfo2> m_printers;
  QList<platform::AcmDrivers::DriverDetails> m_audioCodecs;
  void FormCreate();
  void runStep(const char* name, const char* text, const std::function<void()>& routine);
  void beginReading(int steps);
  void showNaviState();
  void endReading();
};
