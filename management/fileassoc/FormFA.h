#pragma once
// The file-associations module window ("FA"): the registered extensions with filters and a
// search, a status pane for the selection, and Edit, Remove, Undo and Apply. Changes wait in
// the list and are written only by Apply, after a registry backup.
#include "management/fileassoc/FA_IconCache.h"
#include "management/fileassoc/nogui_FileAssociator.h"

#include <QList>
#include <QWidget>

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

class TForm_FA : public QWidget {
  Q_OBJECT
public:
  explicit TForm_FA(QWidget* parent = nullptr);
  ~TForm_FA() override;

  static void RegisterPage();

  QWidget* Panel_Oben;
  QComboBox* ComboBoxEx_Filter;
  QLineEdit* CurvyEdit_Filter;
  TImage* Image_Search;
  QLabel* Label_FilterDESC;
  TVirtualTree* VirtualDrawTree_FA;
  QWidget* Panel_Rechts;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_Status;
  QLabel* Label_FA_Total;
  QLabel* Label_FA_Defekt;
  QLabel* Label_FA_Changes;
  TImage* Image_Status_Total;
  TImage* Image_Status_Defekt;
  TImage* Image_Status_Changes;
  TQuibButton* QuibButton_Delete;
  TQuibButton* QuibButton_Edit;
  TQuibButton* QuibButton_Reverse;
  QWidget* Panel_Unten;
  TQuibButton* QuibButton_Options;
  TQuibButton* QuibButton_Refresh;
  TQuibButton* QuibButton_Apply;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  TFileAssociator* FA = nullptr;
  TFA_IconCache Icons;

  void QuibThreadTimer_StarterTimer();
  void AdvToolBarButton_RefreshClick();
  void ComboBoxEx_FilterChange();
  void VirtualDrawTree_FAChange();
  void AdvGlowButton_EditClick();
  void AdvGlowButton_DeleteClick();
  void AdvGlowButton_ReverseClick();
  void AdvGlowButton_ApplyClick();
  void AdvGlowButton_OptionsClick();
  void AdvGlowButton_MainmenuClick();
  void Refresh_Displays();
  void Apply_Filter();
  void OnOptionsChanged();

  // The list as the window shows it.
  TTreeData_FA* NodeData(const TVirtualNode* node) const;
  TVirtualNode* NodeOfExtension(const QString& keyEndung) const;
  QList<TVirtualNode*> VisibleNodes() const;  // in display order
  QList<TVirtualNode*> SelectedNodes() const;
  void SelectNodes(const QList<TVirtualNode*>& nodes);
  // A typed character, as the list's type-ahead takes it.
  void TypeAhead(QChar key);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormResize();
  void rebuildTree();
  void syncVisibility();
  QVariant cellData(const TVirtualNode* node, int column, int role) const;
  QImage largeIcon(const TTreeData_FA& d);
  QString filterList(int entry) const;
  void lockNavigation(bool locked);
  int ask(const QString& text);
  void warn(const QString& text);
};
