#pragma once
// The shortcut checker (module "LNKS"): the shortcuts of the start menus, desktops and quick
// launch with their resolved targets, broken ones marked; filter, search, properties, and
// ticked ones moved to the Recycle Bin. The start page drives the same window hidden. The
// list itself is the model: its nodes hold TTreeData_LNKs.
#include "foundation/StepOutcome.h"
#include "tweaks/lnks/nogui_LNKs.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
struct TVirtualNode;

class TForm_LNKs : public QWidget {
  Q_OBJECT
public:
  explicit TForm_LNKs(QWidget* parent = nullptr);
  ~TForm_LNKs() override;

  static void RegisterPage();

  QWidget* Panel_Oben;
  QLabel* Label_Filter_DESC;
  QComboBox* ComboBoxEx_Filter;
  TImage* Image_Search;
  QLineEdit* CurvyEdit_Search;
  TVirtualTree* VirtualDrawTree_LNKs;
  QWidget* Panel_Rechts;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_InfoBar;
  QLabel* Label_Total;
  QLabel* Label_Checked;
  QLabel* Label_Invalid;
  TQuibButton* QuibButton_MarkInvalid;
  TQuibButton* QuibButton_SelectNone;
  TQuibButton* QuibButton_Delete;
  TQuibButton* QuibButton_Info;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Refresh;
  QMenu* AdvPopupMenu_LNKs_Search;
  QAction* MenuItem_LNKs_RefreshNow;
  QAction* MenuItem_LNKs_StartmenuALL;
  QAction* MenuItem_LNKs_StartmenuTHIS;
  QAction* MenuItem_LNKs_DesktopALL;
  QAction* MenuItem_LNKs_DesktopTHIS;
  QAction* MenuItem_LNKs_QuickStartTHIS;
  QAction* MenuItem_LNKs_IgnoreNonHDDs;
  QAction* MenuItem_LNKs_EmptyAsInvalid;
  TQuibThreadTimer* QuibThreadTimer_AutoStartSearch;

  bool READING_SETTINGS_NOW = false;
  bool AutoStartSearch_Done = false;
  bool MAINMENUBUTTON_IS_CLOSE = false;
  bool FLAG_DELETE_SILENT = false;
  // What the last Delete got done, as the machine answered each shortcut; its box and the
  // start page's step read it.
  StepOutcome LastDelete;

  void QuibThreadTimer_AutoStartSearchTimer();
  void AdvToolBarButton_RefreshClick();
  void QuibButton_RefreshDropDownClick();
  void AdvGlowButton_MarkInvalidClick();
  void AdvGlowButton_SelectNoneClick();
  void AdvGlowButton_DeleteClick();
  void AdvGlowButton_InfoClick();
  void AdvGlowButton_MainmenuClick();
  void ComboBoxEx_FilterChange();
  void VirtualDrawTree_LNKsChange();
  void FormResize();

  void Add_From_Folder(TVirtualTree* tree, const QString& dir, int location);
  int Count_Invalid(bool inSelectedOnly, bool inCheckedOnly) const;

  // The list as shown.
  static TTreeData_LNKs* NodeData(TVirtualNode* node);
  QList<TVirtualNode*> AllNodes() const;
  QList<TVirtualNode*> VisibleNodes() const;  // in display order
  int CheckedCount() const;
  void SelectNodes(const QList<TVirtualNode*>& nodes);
  // Location texts (column 3).
  static QString LocationText(int location);
  // The folders of the last scan the layer did not walk, each with its reason as shown.
  QStringList NotSearched;
  // The line naming them for the info bar; empty when every folder was walked.
  QString notSearchedNote() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void updateCounts();
  QVariant cellData(const TVirtualNode* node, int column, int role) const;
  void setInfoBar(int icon, const QString& html);
  TLNKs_Options options() const;
};
