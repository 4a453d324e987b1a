#pragma once
// The power plans window (module "ENERGY"): the machine's plans as picture tiles, twelve
// settings of the selected plan on mains and battery, and activate, edit, copy, reset and
// delete through the power library. Once per installation it makes the program's own plan.
#include "platform/PowrProf.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPainter;
class QScrollArea;
class TBalloonHint;
class TForm_EnergyEdit;
class TImage;
class TQuibButton2;
class TQuibNaviImage;
class TQuibThreadTimer;
class TVirtualTree;
struct TVirtualNode;

struct TTreeData_Energy {
  QString Name;
  win::GUID SchemeGuid{};
  bool IsActive = false;
  bool IsWindowsScheme = false;
  int SavingLevel = 50;
};

class TForm_Energy : public QWidget {
  Q_OBJECT
public:
  explicit TForm_Energy(QWidget* parent = nullptr);
  ~TForm_Energy() override;

  static void RegisterPage();
  static const QString OwnSchemeName;
  // A plan's name as the page shows it (a Windows plan's stock name in the interface's language).
  static QString ShownName(const TTreeData_Energy& plan);

  // Tests stand in for the user here: the name the copy asks for (false: cancelled), and the
  // filled edit dialog before it runs (a queued answer then confirms or cancels it).
  static std::function<bool(QString& name)> AskCopyName;
  static std::function<void(TForm_EnergyEdit& dialog)> BeforeEditDialog;

  TVirtualTree* VirtualDrawTree_Energy = nullptr;
  TQuibNaviImage* QuibNaviImage_Dummy = nullptr;
  TQuibNaviImage* QuibNaviImage_Next = nullptr;
  TQuibNaviImage* QuibNaviImage_Back = nullptr;
  QWidget* Panel_Details = nullptr;
  QLabel* Label_Down1 = nullptr;
  QLabel* Label_Down2 = nullptr;
  QLabel* Label_Down3 = nullptr;
  TImage* Image_AC = nullptr;
  TImage* Image_DC = nullptr;
  QFrame* Shape3 = nullptr;
  // The rows scroll below the column heads when the window leaves them less room than they need.
  QScrollArea* ScrollBox_Rows = nullptr;
  QWidget* Panel_Rows = nullptr;
  TBalloonHint* BalloonHint = nullptr;
  struct Row {
    QLabel* Desc = nullptr;
    QLabel* AC = nullptr;
    QLabel* DC = nullptr;
    TImage* Hint = nullptr;
    QString DesignCaption;
    QString HintText;  // the setting's description, shown as the row's balloon hint
  };
  QList<Row> Rows;
  QWidget* Panel_Unten = nullptr;
  TQuibButton2* QuibButton_MainMenu = nullptr;
  TQuibButton2* QuibButton_Activate = nullptr;
  TQuibButton2* QuibButton_Edit = nullptr;
  TQuibButton2* QuibButton_Clone = nullptr;
  TQuibButton2* QuibButton_MoreActions = nullptr;
  QMenu* AdvPopupMenu_MoreActions = nullptr;
  QAction* MenuItem_Refresh = nullptr;
  QAction* MenuItem_ResetOne = nullptr;
  QAction* MenuItem_ResetAll = nullptr;
  QAction* MenuItem_Delete = nullptr;
  QAction* MenuItem_Clone = nullptr;
  TQuibThreadTimer* QuibThreadTimer1 = nullptr;
  QList<TQuibNaviImage*> Tiles;

  bool FLAG_CREATE_VANTRELLE_SCHEME_NOW = false;
  int fPagination_StartIndex = 0;
  int fPagination_MaxKachelnProSeite = 0;
  // Pause after a change before reading again (tests set 0).
  int SettleMs = 200;

  void FormCreate();
  void QuibThreadTimer1Timer();
  void MenuItem_RefreshClick();
  void VirtualDrawTree_EnergyChange(TVirtualNode* node);
  void QuibButton_ActivateClick();
  void QuibButton_EditClick();
  void MenuItem_CloneClick();
  void MenuItem_DeleteClick();
  void MenuItem_ResetOneClick();
  void MenuItem_ResetAllClick();
  void AdvPopupMenu_MoreActionsPopup();
  void QuibButton_MoreActionsClick();
  void QuibButton_MainMenuClick();
  void QuibNaviImage_DummyClick(TQuibNaviImage* tile);
  void QuibNaviImage_NextClick();
  void QuibNaviImage_BackClick();
  void FormResize();
  // Hides the balloon hint (also when the mouse leaves the window and when it goes).
  void FormDeactivate();
  // Draws one cell of the plan list: the name (column 0) or the saving bar (column 1).
  void VirtualDrawTree_EnergyDrawNode(QPainter& painter, const QRect& cell, const TVirtualNode* node, int column) const;
  // 64 bars from red to green and a marker at the plan's saving level.
  static void DrawSavingBar(QPainter& painter, const QRect& cell, int savingLevel);

  TVirtualNode* SelectedNode() const;
  TTreeData_Energy* SelectedData() const;
  QList<TTreeData_Energy*> Plans() const;
  // The tile pictures of one plan (normal, hover), as the window paints them.
  QImage TilePicture(const TTreeData_Energy& plan, bool hover) const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void buildWindow();
  void selectNode(TVirtualNode* node);
  void rebuildTiles();
  void layoutDetails();
  void layoutTiles();
  void setDetailsVisible(bool visible);
  void pause();
  QString errorSuffix(win::DWORD code) const;
  void makeOwnScheme(TVirtualNode* saver, TVirtualNode* balanced);

  QImage m_box, m_iconUser, m_iconOwn, m_iconWindows, m_fill;
};
