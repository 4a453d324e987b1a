#pragma once
// The tuning assistant (module "ASS"): asks how the machine is used, lists the proposals that
// follow with a check box each, and applies the checked ones after one backup. The list's
// nodes hold TTreeData_ASS; the rules live in TASS.
#include "tweaks/ass/nogui_ASS.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class THTMLabel;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
class TForm_ASWin10;

class TForm_ASS : public QWidget {
  Q_OBJECT
public:
  explicit TForm_ASS(QWidget* parent = nullptr);
  ~TForm_ASS() override;

  static void RegisterPage();

  TVirtualTree* VirtualDrawTree_ASS;
  QWidget* Panel_NothingDoneYet;
  QLabel* Image_NothingDoneYet;
  THTMLabel* HTMLabel_NothingDoneYet;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_Search;
  TQuibButton2* QuibButton_Optimize;
  TQuibButton2* QuibButton_MainMenu;
  THTMLabel* HTMLabel_Marked;
  QCheckBox* AdvOfficeCheckBox_MoreDetails;
  TQuibThreadTimer* QuibThreadTimer_AutoStartSearch;

  bool AutoStartSearch = true;
  TASS Engine;

  void QuibThreadTimer_AutoStartSearchTimer();
  void Button_SearchClick();
  void Button_OptimizeClick();
  void Refresh_Status();
  void AdvOfficeCheckBox_MoreDetailsClick();
  void AdvGlowButton_MainmenuClick();
  // The list shown again from Engine.Nodes (keeps their check states).
  void Fill_Tree();
  // Engine.Nodes' check states from the list.
  void Read_Checks();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void layoutWindow();
};
