#pragma once
// The process manager page (module "PM"): the running processes refreshed every second, with
// filters, a search box, CPU and memory load as bars and optional scrolling charts, priority
// changes, ending a process after a question, a web search for its file name and the details
// dialog. The list and its operations live in TProcessManager.
#include "management/processes/nogui_ProcessManager.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualNode;
class TVirtualTree;
class TW7ProgressBar;

class TForm_PM : public QWidget {
  Q_OBJECT
public:
  explicit TForm_PM(QWidget* parent = nullptr, std::shared_ptr<class TProcessSource> source = {});
  ~TForm_PM() override;

  static void RegisterPage();

  std::unique_ptr<TProcessManager> PM;
  QImage Image_WindowsFahne;
  QList<QImage> ImageList_PM;
  QHash<QString, int> IconIndexByPath;  // -1: the program has no icon
  bool READING_SETTINGS_NOW = false;
  // Chart state: last values and the grid step (0, 4, 8, 12, 16).
  int LastCpu = 0;
  int LastRam = 0;
  int GridStep = 0;

  TVirtualTree* VirtualDrawTree_PM_QX20;
  QFrame* Panel_Oben;
  QFrame* Panel_Rechts;
  QFrame* Panel_Unten;
  QFrame* Panel_InfoBar;
  QLineEdit* CurvyEdit_Filter;
  TQuibButton2* QuibButton2_Filter;
  QLabel* Label_Filter;
  TW7ProgressBar* W7ProgressBar_CPU;
  TW7ProgressBar* W7ProgressBar_RAM;
  QLabel* Label_CPU;
  QLabel* Label_RAM;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_ChangePri;
  TQuibButton2* QuibButton_Terminate;
  TQuibButton2* QuibButton_Details;
  TQuibButton2* QuibButton_MainMenu;
  QMenu* AdvPopupMenu_PM;
  QAction* MenuItem_PM_Pri_High;
  QAction* MenuItem_PM_Pri_Higher;
  QAction* MenuItem_PM_Pri_Normal;
  QAction* MenuItem_PM_Pri_Lower;
  QAction* MenuItem_PM_Pri_Low;
  QAction* MenuItem_Details;
  QAction* MenuItem_SearchOnline;
  QAction* MenuItem_Terminate;
  QAction* MenuItem_Refresh;
  QMenu* AdvPopupMenu_Filter;
  QAction* MenuItem_Filter_Filter[5];
  QAction* MenuItem_Tree;
  QAction* MenuItem_Filter_ShowCharts;
  TImage* Image32_Diagram_Core1_Target;
  TImage* Image32_Diagram_RAM_Target;
  QImage Image32_Diagram_Core1;
  QImage Image32_Diagram_RAM;
  TQuibThreadTimer* QuibThreadTimer_Starter;
  TQuibThreadTimer* QuibThreadTimer_PM;
  TQuibThreadTimer* QuibThreadTimer_PMLive;

  // Handlers.
  void RefreshClick();
  void QuibThreadTimer_PMTimer();
  void QuibThreadTimer_PMLiveTimer();
  void Apply_Filter();
  // Widens the name column so the deepest shown row's name fits; a tree too deep for that
  // indents less, and past the narrowest indent the column grows on and the tree scrolls.
  void FitNameColumn();
  // The name cell's icon, gaps and cell margins beside the text; the narrowest description.
  static constexpr int NameCellMargin = 28;
  static constexpr int MinDescriptionWidth = 80;
  static constexpr int MinIndentation = 6;
  int BaseIndentation = -1;
  void Update_PM_ComboBoxen();
  void VirtualDrawTree_PMChange();
  void AdvPopupMenu_PMPopup();
  void TerminateClick();
  void DetailsClick();
  void SearchOnlineClick();
  void ChangePriorityClick(int priority);
  void ShowChartsClick();
  void READ_DETAILS_FOR_SELECTED_PROCESS(class TForm_PM_Details* dialog);

  TVirtualNode* SelectedNode() const;
  // The web search address for a file name (percent-encoded).
  static QString SearchUrl(const QString& fileName);
  // The memory load figures of one tick: used MB, total MB, load in percent.
  struct RamFigures {
    qint64 usedMb = 0, totalMb = 0;
    int loadPercent = 0;
  };
  static RamFigures RamNow();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void setButtons();
  void drawChartText(TImage* target, const QImage& chart, const QString& text);
};
