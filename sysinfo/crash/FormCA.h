#pragma once
// Crash analysis (module "CA"): the Application log's crash and error reports grouped by
// program, filtered, explained and exported. The rows come from nogui_CA; group rows are
// painted by the cleaners' presenter in its crash-analysis mode.
#include "sysinfo/crash/nogui_CA.h"

#include <QWidget>
#include <functional>

class QAction;
class QActionGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class TCleanerQX20;
class THTMLabel;
class TImage;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
struct TVirtualNode;

class TForm_CA : public QWidget {
  Q_OBJECT
public:
  explicit TForm_CA(QWidget* parent = nullptr);
  ~TForm_CA() override;

  static void RegisterPage();
  // Settings under the options key: the site "Search online" asks ("/search?q=" follows);
  // empty (the default) disables the item.
  static QString SearchAddress();
  // Shows the details box modally; tests replace it.
  static std::function<void(QDialog*)> ExecDetails;

  TVirtualTree* VirtualDrawTree_CA;
  QLabel* Label_Total;
  QLineEdit* CurvyEdit_Filter;
  TQuibButton* QuibButton2_Filter;
  TQuibButton* QuibButton_Details;
  TQuibButton* QuibButton_MoreFunctions;
  TQuibButton2* QuibButton_MainMenu;
  QWidget* Panel_Oben;
  QWidget* Panel_Unten;
  QWidget* Panel_NothingFound;
  THTMLabel* HTMLabel_NothingFound;
  TImage* Image_NothingFound;
  QMenu* AdvPopupMenu_CA;
  QAction* MenuItem_SearchOnline;
  QAction* MenuItem_Export;
  QAction* MenuItem_Refresh;
  QAction* MenuItem_Expand;
  QAction* MenuItem_Collapse;
  QMenu* AdvPopupMenu_Filter;
  QAction* MenuItem_Filter_All;
  QAction* MenuItem_Filter_ID1000;
  QAction* MenuItem_Filter_ID1001;
  QAction* MenuItem_Filter_Groups;
  QAction* MenuItem_Filter_noexe;
  QAction* MenuItem_Filter_Hide_Infos;
  TQuibThreadTimer* QuibThreadTimer_Starter;
  TCleanerQX20* CleanerQX20 = nullptr;

  TCATree Tree;  // the rows the view shows

  void Refresh_CA();
  void Apply_Filter();
  void VirtualDrawTree_CAChange();
  void QuibButton_DetailsClick();
  void MenuItem_SearchOnlineClick();
  void MenuItem_ExportClick();
  void MenuItem_ExpandClick();
  void MenuItem_CollapseClick();
  nogui_CA::Options CurrentOptions() const;
  // The one selected report row, or null.
  const TTreeData_CA* SelectedReport() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormResize();
  QList<TVirtualNode*> m_nodes;  // view node of each row of Tree
  // Why no crash is listed when the log says nothing: empty when the log was read (then none
  // were reported), else the text saying it keeps none or could not be read.
  QString m_unknownWhy;
};
