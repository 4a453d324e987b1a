#pragma once
// The automatic page: switches, status, statistics and the last actions of the three
// background functions (Kinetra, Auto-Clean, Profile-Booster). The service's status is
// authoritative; a click asks the service and the next tick shows what it reports.
#include "shell/KinetraTypes.h"

#include <QColor>
#include <QWidget>
#include <cstdint>

class QLabel;
class QFrame;
class TAdvSmoothPanel;
class THTMLabel;
class TImage;
class TZarnelMouseImage3State;
class TQuibThreadTimer;

// A line shape: a one-pixel line across the control in its pen colour.
class TShape : public QWidget {
  Q_OBJECT
public:
  explicit TShape(QWidget* parent = nullptr) : QWidget(parent) {}
  QColor PenColor() const { return m_pen; }
  void setPenColor(const QColor& color) {
    m_pen = color;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QColor m_pen{Qt::black};
};

class TForm_MainNavi_Automatic2 : public QWidget {
  Q_OBJECT
public:
  explicit TForm_MainNavi_Automatic2(QWidget* parent = nullptr);
  ~TForm_MainNavi_Automatic2() override;

  static void RegisterPage();

  // Columns.
  TAdvSmoothPanel* AdvSmoothPanel_Kinetra;
  TAdvSmoothPanel* AdvSmoothPanel_AutoClean;
  TAdvSmoothPanel* AdvSmoothPanel_Profile;
  QLabel* Label_HEADER_KN;
  QLabel* Label_HEADER_AutoClean;
  QLabel* Label_HEADER_Profile;
  QLabel* Label_StatusDesc1;
  QLabel* Label_StatusDesc2;
  QLabel* Label_StatusDesc3;
  TImage* Image_Status_KN;
  TImage* Image_Status_AutoClean;
  TImage* Image_Status_Profile;
  QLabel* Label_Status_KN;
  QLabel* Label_Status_AutoClean;
  QLabel* Label_Status_Profile;
  TImage* Image_Info1;
  TImage* Image_Info2;
  TImage* Image_Info3;
  TZarnelMouseImage3State* ZarnelMouseImage3State_options1;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Options2;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Options3;
  TImage* Image_Glow1;
  TImage* Image_Glow2;
  TImage* Image_Glow3;
  // History.
  QFrame* Panel_History_KN;
  QFrame* Panel_History_AutoClean;
  QFrame* Panel_History_Profile;
  TImage* Image_History_KN;
  TImage* Image_History_AutoClean;
  TImage* Image_History_Profile;
  QLabel* Label_KN_HistoryHeader;
  QLabel* Label_AutoClean_HistoryHeader;
  QLabel* Label_Profile_HistoryHeader;
  THTMLabel* HTMLabel_History_KN;
  THTMLabel* HTMLabel_History_AutoClean;
  THTMLabel* HTMLabel_History_Profile;
  // Statistics.
  QFrame* Panel_Stats_KN;
  QFrame* Panel_Stats_AutoClean;
  QFrame* Panel_Stats_Profile;
  QLabel* Label_StatDESC1;
  QLabel* Label_StatDESC2;
  QLabel* Label_StatDESC3;
  QLabel* Label_Stats_KN_Boosted;
  QLabel* Label_Stats_Rules_Applied;
  QLabel* Label_Stats_Procs_Terminated;
  QLabel* Label_Stats_AutoClean_Started;
  QLabel* Label_Stats_AutoClean_ObjsDeleted;
  QLabel* Label_Stats_AutoClean_Bytes;
  QLabel* Label_Stats_Profile_Changed;
  QLabel* Label_Stats_Profile_ProcsChanged;
  QLabel* Label_Stats_Profile_ServicesChanged;
  // Switches and profiles.
  TZarnelMouseImage3State* ZarnelMouseImage3State_KN_Boost;
  TZarnelMouseImage3State* ZarnelMouseImage3State_KN_Rules;
  TZarnelMouseImage3State* ZarnelMouseImage3State_AutoClean_Temp;
  TZarnelMouseImage3State* ZarnelMouseImage3State_AutoClean_Browser;
  TZarnelMouseImage3State* ZarnelMouseImage3State_AutoClean_Custom;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Radio_Off;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Radio_Gaming;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Radio_Office;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Radio_Custom;

  TQuibThreadTimer* QuibThreadTimer_KinetraUpdates;

  std::int32_t Protocol_KN_Last = 0;
  std::int32_t Protocol_KN_LastHeight = 0;
  std::int32_t Protocol_AC_Last = 0;
  std::int32_t Protocol_AC_LastHeight = 0;
  std::int32_t Protocol_PB_Last = 0;
  std::int32_t Protocol_PB_LastHeight = 0;
  bool PB_CHANGING_PROFILE_NOW = false;

  // The history panels' right margin (skin key HistoryBox_Right) and the copy of the main
  // window's size grip in the page's corner (null without a main window).
  int HistoryBox_Right = 8;
  TImage* Image_SizeGrip = nullptr;

  void FormResize();
  void QuibThreadTimer_KinetraUpdatesTimer();
  void Paint_Status(const TKinetra3Status& s);
  void Paint_Stats(const TKinetra3Stats& s);
  void Paint_Protocol_KN();
  void Paint_Protocol_AC();
  void Paint_Protocol_PB();
  void Paint_PB_Waiting(bool waiting);
  bool Activate_if_needed();
  bool Deactivate_if_needed(const TKinetra3Status& s);
  void Start_Service_if_needed();
  void SetSwitchImage(TZarnelMouseImage3State* control, bool on);
  void SetRadioImage(TZarnelMouseImage3State* control, bool on);
  void SetControlsEnabled(bool enabled);

  void ZarnelMouseImage3State_KN_BoostClick();
  void ZarnelMouseImage3State_KN_RulesClick();
  void ZarnelMouseImage3State_AutoClean_TempClick();
  void ZarnelMouseImage3State_AutoClean_BrowserClick();
  void ZarnelMouseImage3State_AutoClean_CustomClick();
  void ZarnelMouseImage3State_Radio_OffClick();
  void ZarnelMouseImage3State_Radio_GamingClick();
  void ZarnelMouseImage3State_Radio_OfficeClick();
  void ZarnelMouseImage3State_Radio_CustomClick();
  void ZarnelMouseImage3State_options1Click();
  void ZarnelMouseImage3State_Options2Click();
  void ZarnelMouseImage3State_Options3Click();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void switchClick(TZarnelMouseImage3State* control, std::uint32_t TKinetra3Status::*field);
  // True (with the status area saying so) while the service program is not installed.
  bool serviceProgramMissing();
  // A click that needs the service program: when it is missing the user is told so.
  bool refusedWithoutServiceProgram();
  void profileClick(TZarnelMouseImage3State* control, std::uint32_t profile, const QString& fileName);
  void optionsClick(const QString& argument);
  void setStatusIcon(TImage* icon, bool active, const QString& baseName);
  QImage skinPicture(const QString& relative) const;
  void buildColumn(int index);
};
