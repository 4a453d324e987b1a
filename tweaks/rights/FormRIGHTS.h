/*
 * Holds the window's controls and the TRights object they show, with one handler for each button
 * and timer action. The row number of TRights links the two sides: Box(row) and Rights.Boxes[row]
 * mean the same restriction. Handlers and controls are public, so code outside can drive the
 * window without real clicks.
 */
#pragma once
// The user-rights manager (module "RIGHTS"): policy restrictions on four pages for one local
// account or all users, chosen in the bottom panel. The rules live in TRights.
#include "tweaks/rights/nogui_Rights.h"

#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TZarnelMouseImage3State;

class TForm_RIGHTS : public QWidget {
  Q_OBJECT
public:
  explicit TForm_RIGHTS(QWidget* parent = nullptr);
  ~TForm_RIGHTS() override;

  static void RegisterPage();

  // The constructor sets all the control pointers below; they have no value before that.
  QWidget* Panel_Navi;
  TImage* Image_Navi_Back;
  QList<TZarnelMouseImage3State*> NaviButtons;  // 1..4
  QTabWidget* PageControl1;
  QListWidget* ListBox_DisallowRun;
  QPushButton* Button_DisallowRun_Add;
  QPushButton* Button_DisallowRun_Delete;
  QPushButton* Button_DisallowRun_DeleteAll;
  QTreeWidget* ListView_ControlPanel;
  QLabel* Label_SysControl_Small1;
  QWidget* Panel_Unten;
  QComboBox* ComboBox_User;
  TQuibButton2* QuibButton_Apply;
  TQuibButton2* QuibButton_SetToDefaults;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // True while code fills the controls; ComboBox_UserChange then returns without loading an
  // account.
  bool READING_SETTINGS_NOW = false;
  TRights Rights;

  // Gives null for row 0 and for numbers outside the table.
  QCheckBox* Box(int row) const { return m_boxes.value(row); }

  void QuibThreadTimer_StarterTimer();
  void ComboBox_UserChange();
  void READ_FOR_THIS_USER(bool setToDefaults);
  // The action is recorded with the backup: MANUELL for an ordinary save, RESET when all
  // restrictions are removed.
  void SAVE_FOR_THIS_USER(const QString& action = QStringLiteral("MANUELL"));
  void AdvGlowButton_ApplyClick();
  void AdvToolBarButton_SetToDefaultsClick();
  void Button_DisallowRun_AddClick();
  void Button_DisallowRun_DeleteClick();
  void Button_DisallowRun_DeleteAllClick();
  void CheckBox_DisallowRunClick();
  void ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender);
  void AdvGlowButton_MainmenuClick();
  void FormClose();

  // The program to block (the open-file dialog; tests replace it).
  static std::function<QString(QWidget* parent)> PickProgram;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void layoutWindow();
  void toControls();
  void fromControls();
  void enableList();

  // Indexed by row number, with a null entry at 0.
  QList<QCheckBox*> m_boxes;
};
