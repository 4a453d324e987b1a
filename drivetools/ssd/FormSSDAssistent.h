#pragma once
// The SSD assistant (module "SSD"): seven Windows settings that matter for a solid-state drive,
// each with its state and a switch, and one button that sets all of them to the recommended
// state. The states and changes live in nogui_SSDAssistent; every change is backed up first.
#include "drivetools/ssd/nogui_SSDAssistent.h"

#include <QWidget>
#include <QImage>
#include <array>

class QAction;
class QLabel;
class QMenu;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_SSD_Assistent : public QWidget {
  Q_OBJECT
public:
  explicit TForm_SSD_Assistent(QWidget* parent = nullptr);
  ~TForm_SSD_Assistent() override;
  static void RegisterPage();

  // One row per setting, in table order (nogui_SSDAssistent::Setting).
  struct Row {
    TImage* Icon = nullptr;
    THTMLabel* Description = nullptr;
    QLabel* State = nullptr;
    TImage* Switch = nullptr;
  };
  std::array<Row, nogui_SSDAssistent::SettingCount> Rows;

  QLabel* Label_TRIM;
  QLabel* Label_Indexdienst;
  QLabel* Label_Superfetch;
  QLabel* Label_Prefetch;
  QLabel* Label_Ruhezustand;
  QLabel* Label_Defrag;
  QLabel* Label_BootTimeDefrag;
  TImage* Image_Button_TRIM;
  TImage* Image_Button_Indexdienst;
  TImage* Image_Button_Superfetch;
  TImage* Image_Button_Prefetch;
  TImage* Image_Button_Ruhezustand;
  TImage* Image_Button_Defrag;
  TImage* Image_Button_BootTimeDefrag;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Options;
  TQuibButton* QuibButton_Optimize;
  QMenu* AdvPopupMenu_Options;
  QAction* MenuItem_ShowTutorial;
  TQuibThreadTimer* QuibThreadTimer1;

  bool OK = false;
  int SelectedHDDIndex = -1;

  // The label colours that mark the three states; 0x404040 means "can be optimised".
  static constexpr quint32 ColorNotAvailable = 0x808080;
  static constexpr quint32 ColorRecommended = 0x404041;
  static constexpr quint32 ColorNotRecommended = 0x404040;
  static quint32 LabelColor(const QLabel* label);
  // A switch that only shows its setting (TRIM) keeps the picture of that setting's state, faded,
  // so "active" never stands beside a switch drawn off.
  static QImage ShownOnlyPicture(const QImage& picture);

  void QuibThreadTimer1Timer();
  void READ_CURRENT_STATUS();
  void Load_Options();
  void Save_Options();
  void Button_TrimClick();
  void Button_IndexdienstClick();
  void Button_SuperfetchClick();
  void Button_PrefetchClick();
  void Button_RuhezustandClick();
  void Button_DefragClick();
  void Button_BootTimeDefragClick();
  void Button_OptimizeClick();
  void QuibButton_MainMenuClick();
  void QuibButton_OptionsClick();
  void MenuItem_ShowTutorialClick();

private:
  void UpdateOptimizeButton();
  void showState(nogui_SSDAssistent::Setting setting, const nogui_SSDAssistent::SettingState& state);
  void setTrimNote(bool on);
  // A click on a switch, within the backup open in backupFile.
  // False when the setting was left because its old state could not be saved.
  bool switchClick(nogui_SSDAssistent::Setting setting, const QString& backupFile);
  // One click with its own backup.
  void clickWithBackup(nogui_SSDAssistent::Setting setting);
  QString openBackup();
  void showTutorial();
};
