#pragma once
// The system-tools dashboard: system box (hardware summary, last benchmark), drives box (one
// tile per physical drive with health and temperature), software box (applications, running
// processes, browser add-ons) and fonts box. Like the maintenance dashboard it makes its
// source windows hidden and shows their values; processes and fonts it counts with the models.
#include "foundation/DashboardSources.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class TAdvSmoothPanel;
class THTMLabel;
class TImage;
class TProcessManager;
class TQuibButton;
class TQuibThreadTimer;
class TVirtualTreeModel;
class TZarnelMouseImage3State;
class TDriveHealthSource;
struct TTreeData_SMART;

class TForm_MainNavi_DashBoard3 : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool DONE_ALL READ doneAll)
public:
  explicit TForm_MainNavi_DashBoard3(QWidget* parent = nullptr);
  ~TForm_MainNavi_DashBoard3() override;
  static void RegisterPage();

  bool DONE_SI = false, DONE_SMART = false, DONE_PM = false, DONE_UNINSTALL = false, DONE_TOOLBARS = false,
       DONE_FONTS = false, DONE_ALL = false;
  int FONTS_COUNT = 0;
  int DEFAULT_HEIGHT_SYSINFO = 200;
  bool doneAll() const { return DONE_ALL; }
  std::unique_ptr<TProcessManager> PM;
  TVirtualTreeModel* PM_Tree = nullptr;

  TAdvSmoothPanel* AdvSmoothPanel_Hardware;
  TAdvSmoothPanel* AdvSmoothPanel_HDDS;
  TAdvSmoothPanel* AdvSmoothPanel_Software;
  TAdvSmoothPanel* AdvSmoothPanel_Fonts;
  QLabel* Label_Header_Hardware;
  QLabel* Label_Header_HDDS;
  QLabel* Label_Header_Software;
  QLabel* Label_Header_Fonts;
  TImage* Image_HEADER_Hardware;
  TImage* Image_HEADER_HDDs;
  TImage* Image_HEADER_Software;
  TImage* Image_HEADER_Fonts;
  TZarnelMouseImage3State* ZarnelMouseImage3State_HDDs;
  TImage* Image_Wait_Hardware;
  TImage* Image_Wait_HDDS;
  TImage* Image_Wait_Software;
  TImage* Image_Off_HDDS;
  QLabel* Label_Off_HDDS;
  TImage* Image_SystemInfo;
  THTMLabel* HTMLabel_SystemInfo;
  QFrame* Shape_Separator;
  TImage* Image_Benchmark;
  THTMLabel* HTMLabel_Benchmark;
  // Detail tiles: CPU, network, graphics, Windows, USB.
  TImage* Image_CPU;
  TImage* Image_Network;
  TImage* Image_GFX;
  TImage* Image_Windows;
  TImage* Image_USB;
  THTMLabel* HTMLabel_CPU;
  THTMLabel* HTMLabel_Network;
  THTMLabel* HTMLabel_GFX;
  THTMLabel* HTMLabel_Windows;
  THTMLabel* HTMLabel_USB;
  TImage* Image_Software;
  THTMLabel* HTMLabel_Software;
  TImage* Image_Fonts;
  THTMLabel* HTMLabel_Fonts;
  TQuibButton* QuibButton_SI;
  TQuibButton* QuibButton_BENCHMARK;
  TQuibButton* QuibButton_DSP;
  TQuibButton* QuibButton_DD;
  TQuibButton* QuibButton_HDDBenchmark;
  TQuibButton* QuibButton_SMART;
  TQuibButton* QuibButton_UNINSTALL;
  TQuibButton* QuibButton_PM;
  TQuibButton* QuibButton_TOOLBARS;
  TQuibButton* QuibButton_FONTS;
  TQuibThreadTimer* QuibThreadTimer1;

  QPointer<QWidget> Form_SI, Form_SMART, Form_Uninstall, Form_Toolbars;

  void FormClose();
  void QuibThreadTimer1Timer();
  void QuibButton_SIClick();
  void QuibButton_BENCHMARKClick();
  void QuibButton_HDDBenchmarkClick();
  void QuibButton_SMARTClick();
  void QuibButton_DDClick();
  void QuibButton_DSPClick();
  void QuibButton_PMClick();
  void QuibButton_UNINSTALLClick();
  void QuibButton_TOOLBARSClick();
  void QuibButton_FONTSClick();
  void Image_HEADER_HardwareClick();
  void Image_HEADER_HDDsClick();
  void Image_HEADER_SoftwareClick();
  void Image_HEADER_FontsClick();
  void ZarnelMouseImage3State_HDDsClick();

  void ReArrange_All();
  void Repaint_All();
  void Place_InfoTile(int column, int row, TImage* picture, THTMLabel* label);
  void Add_DiskTile(const TTreeData_SMART& drive, int x, int y);
  void Remove_DiskTiles();

  // The temperature text of a drive tile.
  static QString TemperatureText(int celsius);
  // The size text of a drive tile.
  static QString SizeText(const TTreeData_SMART& drive);

  TDashboardSystemInfoSource* systemInfoSource() const;
  TDriveHealthSource* driveHealthSource() const;
  TDashboardUninstallSource* uninstallSource() const;
  TDashboardAddonsSource* addonsSource() const;

  // Height and width level of the last layout.
  int HeightLevel = 1, WidthLevel = 1;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  QWidget* makeSource(const QString& cls);
  bool m_closed = false;
  bool m_inResize = false;
};
