/*
 * Declares the manager's page: filter controls, tree, counters and buttons around one
 * TContextMenuManager, which holds the list's rules. The tree's check boxes carry the user's
 * wishes and the manager reads them from the nodes, so the window keeps no second list of changes.
 * The handlers are plain public methods, not slots, so a connection by SLOT() text would not find
 * them.
 */
#pragma once
// The context-menu manager (module "CM"): the Explorer's context-menu handlers and
// shell-folder extensions with maker, description and library; ticking switches them on and
// off, "Anwenden" writes the changes after backing them up. The rules live in
// TContextMenuManager.
#include "tweaks/cm/nogui_ContextMenuManager.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
struct TVirtualNode;

class TForm_CM : public QWidget {
  Q_OBJECT
public:
  explicit TForm_CM(QWidget* parent = nullptr);
  ~TForm_CM() override;

  static void RegisterPage();

  QWidget* Panel_Oben;
  QLabel* Label_Filter_DESC;
  QComboBox* ComboBoxEx_Filter;
  TImage* Image_Search;
  QLineEdit* CurvyEdit_Search;
  TVirtualTree* VirtualDrawTree_CM_QX15;
  QWidget* Panel_Rechts;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_InfoBar;
  QLabel* Label_Total;
  QLabel* Label_Visible;
  QLabel* Label_Changed;
  TQuibButton* QuibButton_Activate;
  TQuibButton* QuibButton_Deactivate;
  TQuibButton* QuibButton_Info;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Refresh;
  TQuibButton* QuibButton_Apply;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  // Destroyed before the QWidget base deletes its child widgets. The manager keeps a bare pointer
  // to the tree model and does not free it, so the model has to stay alive as long as the manager
  // is used.
  std::unique_ptr<TContextMenuManager> CM;

  void QuibThreadTimer_StarterTimer();
  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_ApplyClick();
  void AdvToolBarButton_ActivateClick();
  void AdvGlowButton_DeactivateClick();
  void AdvGlowButton_InfoClick();
  void ComboBoxEx_FilterChange();
  void VirtualDrawTree_CM_QX15Change();
  void VirtualDrawTree_CM_QX15Checked();
  void AdvGlowButton_MainmenuClick();
  void Update_Displays();
  void FormResize();

  TVirtualNode* SelectedNode() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QVariant cellData(const TVirtualNode* node, int column, int role) const;
  bool m_reading = false;
};
