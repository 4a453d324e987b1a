#pragma once
// The disk doctor module window (module "DD"): a drive chosen in TForm_DiskDoctor_Drive, its
// cluster map, and a walk over all its files and folders reading each file's size, for at most
// 30 minutes, with a counter. It reads only; its texts say what it read.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class TClusterMap;
class TDriveComboBoxEx;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class QCheckBox;

class TForm_DiskDoctor_Drive : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DiskDoctor_Drive(QWidget* parent = nullptr);
  bool OK = false;
  bool deepscan = false;
  QLabel* Image1;
  QLabel* HTMLabel_SelectDrive;
  TDriveComboBoxEx* DriveComboBoxEx1;
  TQuibButton* QuibButton_FastCheck;
  TQuibButton* QuibButton_DeepCheck;
  TQuibButton* QuibButton_Abort;
  QCheckBox* CheckBox_CorrectErrors;
};

class TForm_DiskDoctor : public QWidget {
  Q_OBJECT
public:
  explicit TForm_DiskDoctor(QWidget* parent = nullptr);
  ~TForm_DiskDoctor() override;
  static void RegisterPage();

  QWidget* AdvSmoothPanel_InfoBar;
  QLabel* Image_InfoBar;
  QLabel* HTMLabel_Status;
  QWidget* PaintBox_Clustermap;
  QProgressBar* ProgressBar1;
  QWidget* Panel_Anim;
  QLabel* Label_DD_Count;
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_SelectDrive;
  TQuibButton* QuibButton_ShowLogFile;
  TQuibButton* QuibButton_Stop;
  TQuibButton2* QuibButton_MainMenu;
  TDriveComboBoxEx* DriveComboBoxEx1;
  TQuibThreadTimer* QuibThreadTimer1;
  TQuibThreadTimer* QuibThreadTimer_Working;

  QString LOGFile;
  bool ONSHOW_DONE = false;
  std::unique_ptr<TClusterMap> ClusterMap;
  QImage ClusterMapImage;
  int fTotalFiles = 0;
  QStringList Arguments;

  // Where the dialog, questions, boxes and toasts go (tests answer them).
  std::function<bool(TForm_DiskDoctor_Drive&)> ShowDriveDialog;  // true: closed by a button
  std::function<int(const QString&)> AskYesOrNo;
  std::function<void(const QString&)> ShowInfo;
  std::function<void(const QString& title, const QString& text, qint64 ms)> ShowToast;
  std::function<qint64()> Now;                 // milliseconds
  std::function<void()> OnFile;                // after each file (tests stop here)
  std::function<void(int)> SleepMs;

  void FormShow();
  void FormResize();
  void QuibThreadTimer1Timer();
  void QuibButton_SelectDriveClick();
  void AdvToolBarButton_StopClick();
  void AdvGlowButton_ShowLogfileClick();
  void QuibThreadTimer_WorkingTimer();
  void Do_Chkdsk(QChar drive, bool deep);
  // The drive was not read, with why (the machine's reason, or the drive not included).
  static QString NotReadText(QChar drive, const QString& reason);

protected:
  void resizeEvent(QResizeEvent* e) override;
};
