#pragma once
// The task planner page: the program's one scheduled task, made, shown and removed. The task
// itself lives with the scheduler (nogui_TaskPlaner); the page maps it onto its controls.
#include "shell/nogui_TaskPlaner.h"

#include <QWidget>

class QCalendarWidget;
class QCheckBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QRadioButton;
class QSpinBox;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_TASKPLANER : public QWidget {
  Q_OBJECT
public:
  explicit TForm_TASKPLANER(QWidget* parent = nullptr);
  ~TForm_TASKPLANER() override;

  static void RegisterPage();

protected:
  // The info bar and the buttons stay at the bottom edge, the buttons at the right.
  void resizeEvent(QResizeEvent* event) override;

public:

  THTMLabel* HTMLabel_Oben1;
  QLabel* Label_Interval_BIG;
  QLabel* Label_Do_BIG;
  QLabel* Label_Options_BIG;
  QRadioButton* RadioButton_Never;
  QRadioButton* RadioButton_Once;
  QRadioButton* RadioButton_Daily;
  QRadioButton* RadioButton_Weekly;
  QRadioButton* RadioButton_Monthly;
  QLabel* Label_Selected_BIG;
  QFrame* Panel_Once;
  QCalendarWidget* TntMonthCalendar_Once;
  QDateTimeEdit* TntDateTimePicker_Once;
  QFrame* Panel_Daily;
  QDateTimeEdit* TntDateTimePicker_Daily;
  QSpinBox* AdvSpinEdit_Daily_Interval;
  QFrame* Panel_Weekly;
  QDateTimeEdit* TntDateTimePicker_Weekly;
  QCheckBox* CheckBox_Weekly[7];
  QFrame* Panel_Monthly;
  QDateTimeEdit* TntDateTimePicker_Monthly;
  QSpinBox* AdvSpinEdit_Monthly;
  QRadioButton* RadioButton_Startseite;
  QRadioButton* RadioButton_OCO;
  QCheckBox* CheckBox_CloseExeWhenDone;
  QFrame* Shape_never;
  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton2* QuibButton_Delete;
  TQuibButton2* QuibButton_Create;
  QFrame* AdvSmoothPanel_InfoBar;
  TImage* Image_Info;
  THTMLabel* HTMLabel_Info;
  TImage* Image_Taskplaner;
  TQuibThreadTimer* QuibThreadTimer1;

  void QuibThreadTimer1Timer();
  void READ_CURRENT_STATUS();
  bool TASKPLANER_TASK_EXISTS();
  void TASKPLANER_DELETE_TASK();
  void RadioButton_OnceClick();
  void QuibButton_MainMenuClick();
  void QuibButton_DeleteClick();
  void QuibButton_CreateClick();

  // The controls as task settings, and back.
  nogui_TaskPlaner::TaskSettings Settings() const;
  void ShowSettings(const nogui_TaskPlaner::TaskSettings& settings);

private:
  void FormCreate();
  void setStripe(TImage* image, int index);
};
