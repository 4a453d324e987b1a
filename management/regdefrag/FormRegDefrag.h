#pragma once
// The registry compaction page (module "REGDEFRAG"): the hives with their sizes, an analysis
// that writes compact copies under a full-screen overlay, and the replacement at the next
// start. The work itself lives in nogui_RegDefrag.
#include "management/regdefrag/nogui_RegDefrag.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QFrame;
class TCapacityBar;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
class TForm_RegDefragWait;

// Copies the whole virtual desktop into a bitmap file; false when there is no screen to grab.
bool SaveDesktopScreenshot(const QString& fileName);

class TForm_RegDefrag : public QWidget {
  Q_OBJECT
public:
  explicit TForm_RegDefrag(QWidget* parent = nullptr);
  ~TForm_RegDefrag() override;

  static void RegisterPage();

  double LastAnalyse_percent_saved = 0;
  bool Analyse_done = false;
  QList<TTreeData_RegDefrag> Hives;

  TVirtualTree* VirtualDrawTree_RegDefrag_QX15;
  QFrame* Panel_Unten;
  QFrame* Panel_Status;
  TImage* Image_Status;
  THTMLabel* HTMLabel_Status;
  TCapacityBar* AdvSmoothCapacityBar1;
  TQuibButton2* QuibButton_Analyse;
  TQuibButton2* QuibButton_Replace;
  TQuibButton2* QuibButton_Stop;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer1;
  QPointer<TForm_RegDefragWait> Form_RegDefragWait;

  void AdvToolBarButton_AnalyseClick();
  void AdvToolBarButton_ReplaceClick();
  void AdvToolBarButton_StopClick();
  void ShowAnalysisResult();
  void ListHives();

  // Test hook: called after each hive of an analysis is saved.
  std::function<void(int index)> OnHiveDone;
  // Test hook: the step of an analysis at which a failure is raised (the privilege set-up).
  std::function<bool()> FailBeforeSaving;
  // The status text now (for tests and the translators' export).
  QString StatusText() const { return m_status; }
  int StatusIcon() const { return m_statusIcon; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void setStatus(int stripeIndex, const QString& html);
  void showOverlay();
  void endOverlay();
  void syncChecks();
  void repaintRow(int index);

  QString m_status;
  int m_statusIcon = 0;
  bool m_running = false;
};
