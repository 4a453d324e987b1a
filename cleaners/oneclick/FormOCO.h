#pragma once
// The one-click optimizer page (module "OCO"): makes the internet, drive, registry and privacy
// cleaner pages without showing them, presses their Search buttons in that order, shows one
// panel per cleaner with its state, counts and the groups found, and presses their Delete
// buttons in the same order, each only when its tree holds checked rows. The pages do the
// work; this page sequences them and reports. Also the cleaning dashboard (its own module
// choice, no automatic deletion, a Delete button per cleaner) and the scheduled "-TASK -OCO"
// run, which deletes without asking ("-CLOSE" ends the program afterwards).
#include "foundation/StepOutcome.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QProgressBar;
class QTimer;
class TAdvSmoothPanel;
class TCleanerPage;
class THTMLabel;
class TImage;
class TQuibButton2;
class TZarnelMouseImage3State;

enum TOCOAction { OCO_Searching, OCO_SearchDone, OCO_Deleting, OCO_Deleted };

struct TOCOStatus {
  TOCOAction CurrentAction = OCO_Searching;
  bool IC_Skip = false, DC_Skip = false, RC_Skip = false, PTC_Skip = false;
  bool IC_SearchDone = false, DC_SearchDone = false, RC_SearchDone = false, PTC_SearchDone = false;
  bool IC_Delete = false, DC_Delete = false, RC_Delete = false, PTC_Delete = false;
  bool IC_DeleteDone = false, DC_DeleteDone = false, RC_DeleteDone = false, PTC_DeleteDone = false;
  qint64 Total_count = 0;
  qint64 Checked_count = 0;
  qint64 Total_Bytes = 0;
  qint64 Checked_Bytes = 0;
  qint64 Deleted_Total = 0;
  qint64 Deleted_TotalBytes = 0;
  qint64 IC_DeleteCount = 0, IC_DeleteBytes = 0;
  qint64 DC_DeleteCount = 0, DC_DeleteBytes = 0;
  qint64 RC_DeleteCount = 0;
  qint64 PTC_DeleteCount = 0, PTC_DeleteBytes = 0;
};

class TForm_OCO : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool FLAG_IS_CLEANING_DASHBOARD MEMBER FLAG_IS_CLEANING_DASHBOARD)
public:
  explicit TForm_OCO(QWidget* parent = nullptr);
  ~TForm_OCO() override;

  static void RegisterPage();

  // The four cleaners in run order.
  enum Cleaner { IC = 0, DC = 1, RC = 2, PTC = 3 };
  static constexpr int CleanerCount = 4;
  static QString CodeOf(int x);

  struct Panel {
    TAdvSmoothPanel* AdvSmoothPanel = nullptr;
    QLabel* Label_Header = nullptr;
    TImage* Image = nullptr;
    THTMLabel* Label_Status = nullptr;
    QLabel* Label_Count = nullptr;
    QLabel* Label_CountDESC = nullptr;
    QLabel* Label_MB = nullptr;
    QLabel* Label_MBDESC = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TQuibButton2* QuibButton_Details = nullptr;
    TQuibButton2* QuibButton_Delete = nullptr;
    QList<QWidget*> GroupIcons;
  };

  TOCOStatus Status;
  bool FLAG_IS_CLEANING_DASHBOARD = false;
  std::array<Panel, CleanerCount> Panels;
  // The cleaner pages this page made (null while not made).
  std::array<QPointer<TCleanerPage>, CleanerCount> Pages;

  QWidget* Panel_Unten = nullptr;
  TQuibButton2* QuibButton_Search = nullptr;
  TQuibButton2* QuibButton_Delete = nullptr;
  TQuibButton2* QuibButton_Stop = nullptr;
  TQuibButton2* QuibButton_MainMenu = nullptr;
  TQuibButton2* QuibButton_Options = nullptr;
  TZarnelMouseImage3State* ZarnelMouseImage3State_OCO_Delete = nullptr;
  QLabel* Label_OCO_DeleteAtOnce = nullptr;
  THTMLabel* HTMLabel_Status_OCO1 = nullptr;
  THTMLabel* HTMLabel_Status_OCO2 = nullptr;
  QTimer* QuibThreadTimer1 = nullptr;
  QTimer* QuibThreadTimer_Update = nullptr;
  // The automatic deletion switch's state.
  bool AutoDelete = false;

  // The last toast the page handed on (title, text); tests read it.
  QString LastToastTitle;
  QString LastToastText;

  void QuibButton_SearchClick();
  // Sender: QuibButton_Delete, null or the page: all four; a panel's Delete button: that one.
  void QuibButton_DeleteClick(QObject* sender);
  void QuibButton_StopClick();
  void QuibButton_MainMenuClick();
  void QuibButton_OptionsClick();
  void QuibButton_DetailsClick(int x);
  void Details_Closed();
  // The cleaner page docked in the main window from the dashboard's Details (null otherwise).
  QPointer<TCleanerPage> DockedDetails;
  void SwitchClick();
  void Reset_Status();
  void Sum_Status();
  void Repaint_Headers();
  void Repaint_StatusLabels();
  void LayoutPage();
  void MirrorProgress();
  // The scheduled run's work is over, whatever it found: with "-CLOSE" the program ends.
  void finishTaskRun();

  // Per-cleaner fields of Status by index.
  bool& Skip(int x);
  bool& SearchDone(int x);
  bool& DeleteTakesPart(int x);
  bool& DeleteDone(int x);
  qint64& DeleteCount(int x);
  qint64* DeleteBytes(int x);  // null for the registry cleaner

  // Tests replace how a cleaner page is made (the four real pages by default).
  static std::function<TCleanerPage*(int x)> MakePage;
  // The program's arguments after its name (tests give their own).
  static std::function<QStringList()> Arguments;
  // Ends the program after a "-TASK -OCO -CLOSE" run.
  static std::function<void(TForm_OCO* page)> EndProgram;
  // Tests: a details page is handed here instead of being shown modally.
  static std::function<void(TCleanerPage* page)> ShowDetails;

public Q_SLOTS:
  // The main window shows this page again: a docked details page has been left.
  void FormActivate();

protected:
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TCleanerPage* ensurePage(int x);
  void freePages();
  void loadSwitchPictures();
  void drawGroupIcons(int x);
  bool pageHasRows(int x, bool deletedToo) const;
  // What cleaner X's last Delete got done, as its page took it from the machine (empty
  // without a page).
  StepOutcome deleteOutcome(int x) const;
  void setCountLabels(int x, const QString& count, const QString& size);
  QString firstArg(int i) const;
  void pump();

  QColor m_textColor;
  QColor m_dashText;
};
