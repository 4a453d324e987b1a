#pragma once
// The S.M.A.R.T. module window (module "SMART"): the physical drives with a status icon, for
// the selected drive an overview, its attributes and its IDENTIFY information, and the drive
// report. A dashboard may keep it hidden and ask it through TDriveHealthSource.
#include "drivetools/smart/nogui_DriveHealthSource.h"
#include "foundation/DashboardSources.h"

#include <QWidget>

class QLabel;
class QTabBar;
class QTreeWidget;
class TAdvProgressBar;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibUnicodeSTButton;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_SMART : public QWidget, public TDriveHealthSource, public TDashboardSource {
  Q_OBJECT
public:
  explicit TForm_SMART(QWidget* parent = nullptr);
  ~TForm_SMART() override;
  static void RegisterPage();

  QTreeWidget* VirtualDrawTree_HDDS;
  QTabBar* AdvOfficeTabSet1;
  QWidget* Panel_Overview;
  QLabel* Image_Overview_Status;
  QLabel* Label_Overview_Status;
  QLabel* QuibLabelGDIP_Overview_Modell;
  QLabel* QuibLabelGDIP_Overview_SN;
  QLabel* QuibLabelGDIP_Overview_Firmware;
  QLabel* QuibLabelGDIP_Overview_Size;
  QLabel* QuibLabelGDIP_Overview_Cache;
  QLabel* QuibLabelGDIP_Overview_SMART;
  QLabel* QuibLabelGDIP_Overview_Temperatur;
  QLabel* QuibLabelGDIP_Overview_RelocSectors;
  THTMLabel* HTMLabel_Overview_Partition[4];
  TAdvProgressBar* AdvSmoothProgressBar_Partition[4];
  // The free size written on each bar.
  QLabel* Label_PartitionFree[4];
  TQuibUnicodeSTButton* QuibUnicodeSTButton_Overview_DSP[4];
  QTreeWidget* VirtualDrawTree_SMART_RAW;
  QTreeWidget* VirtualDrawTree_Identify;
  QWidget* AdvSmoothPanel_InfoBar;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_Status;
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_ReadDrives;
  TQuibButton* QuibButton_Report;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer1;

  TSmartDriveList Drives_List;

  // TDriveHealthSource
  void ReadDrives() override { AdvToolBarButton_RefreshDrivesClick(); }
  const TSmartDriveList& Drives() const override { return Drives_List; }
  void ReturnErrors(int& drivesFailed, int& drivesTooHot) const override;
  // The system-tools dashboard's start and read.
  void Dashboard_SetStartWork(bool on) override;
  void Dashboard_Read() override { ReadDrives(); }

  void QuibThreadTimer1Timer();
  void AdvToolBarButton_RefreshDrivesClick();
  void AdvGlowButton_RefreshClick();
  void AdvGlowButton_ReportClick();
  void AdvGlowButton_MainmenuClick();
  void AdvOfficeTabSet1Change();
  void VirtualDrawTree_HDDSChange();
  void Build_DriveInfoTree(TTreeData_SMART& drive);
  void UsageButtonClick(int row);
  int SelectedIndex() const;

  // The first line of a drive's list entry, and the three below it.
  QStringList DriveListLines(const TTreeData_SMART& drive) const;

private:
  void ShowBusy(bool busy);
  void fillDriveList();
  QImage stripe(int index, int size) const;
  // The drive's temperature as shown, with its remark (the overview) or without (the list).
  QString temperatureLine(const TTreeData_SMART& drive, bool remark) const;
};
