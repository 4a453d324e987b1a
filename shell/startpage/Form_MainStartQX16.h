#pragma once
// The start page: a header with the status of the computer and the Analyse / Optimise buttons,
// a CPU gauge, one tile per scan area and the system-information bar. Analyse and Optimise
// drive the cleaner, shortcut and services windows hidden through their own buttons and read
// their summaries; the tiles open those windows for review. While a run is under way module
// switching stays locked, so the page never goes away under its own run.
#include "foundation/StepOutcome.h"
#include "shell/startpage/nogui_StartStatus.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class TAdvProgressBar;
class TAdvSmoothGauge;
class TAnimatedImage;
class TCPUUsage;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibNaviImage;
class TZarnelMouseImage3State;
class TForm_IC;
class TForm_DC;
class TForm_RC;
class TForm_PTC;
class TForm_LNKs;
class TForm_SM;
struct TKinetra3Status;

// The hidden windows of the last analysis, process-wide.
namespace StartPageWindows {
extern QPointer<TForm_IC> Form_IC;
extern QPointer<TForm_DC> Form_DC;
extern QPointer<TForm_RC> Form_RC;
extern QPointer<TForm_PTC> Form_PTC;
extern QPointer<TForm_LNKs> Form_LNKs;
extern QPointer<TForm_SM> Form_SM;
// All six, in the order the page frees them.
void FreeAll();
// What the start-page breadcrumb frees: internet, drive and registry cleaner, shortcuts.
void FreeForBreadcrumb();
} // namespace StartPageWindows

class TForm_Start_QX16 : public QWidget {
  Q_OBJECT
public:
  using TStatus = nogui_StartStatus::TStatus;
  using TCurrentStatus = nogui_StartStatus::TCurrentStatus;
  using TTileData = nogui_StartStatus::TTileData;

  explicit TForm_Start_QX16(QWidget* parent = nullptr);
  ~TForm_Start_QX16() override;

  static void RegisterPage();

  // ---- header ----
  TImage* Image_Header_Mitte;
  TAnimatedImage* Image_Header_Links;
  TAnimatedImage* Image_Status;
  THTMLabel* HTMLabel_Status1;
  THTMLabel* HTMLabel_Status2;
  QLabel* Label_Small_Status;
  TAdvProgressBar* ProgressBar1;
  TQuibButton2* QuibButton_Analyse;
  TQuibButton2* QuibButton_AnalyseAgain;
  TQuibButton2* QuibButton_Stop;
  TQuibButton2* QuibButton_Optimize;
  TZarnelMouseImage3State* QuibButton_Options;
  QMenu* AdvPopupMenu_Options;
  QAction* MenuItem_AutoAnalyse;
  QWidget* Panel_Tacho;
  TImage* Image_Tacho;
  TImage* Image_TachoBackground;
  TAdvSmoothGauge* AdvSmoothGauge1;
  QLabel* Label_CPU;
  QLabel* Label_CPU_Caption;
  // ---- tiles ----
  TAnimatedImage* Image_Anim_CurrentKachel;
  TQuibNaviImage* QuibNaviImage_KachelDefault_blue;
  TQuibNaviImage* QuibNaviImage_KachelDefault_Green;
  TQuibNaviImage* QuibNaviImage_KachelDefault_Green_Cleaner;
  TQuibNaviImage* QuibNaviImage_KachelDefault_Red;
  TQuibNaviImage* QuibNaviImage_KachelDefault_Yellow;
  // ---- information bar ----
  QFrame* Panel_Unten;
  TImage* Image_InfoBar_OS_CPU;
  QLabel* Label_SysInfo_OS;
  QLabel* Label_SysInfo_RAM;
  TImage* Image_InfoBar_CPU_GFX;
  QLabel* Label_SysInfo_CPU;
  QLabel* Label_SysInfo_GFX;
  TImage* Image_InfoBar_HDD;
  TAdvProgressBar* AdvProgressBar_HDD_Template;
  QFrame* Shape_After_HDDs;
  TImage* Image_InfoBar_Windows;
  QLabel* Label_SysInfo_BootTime;
  QLabel* Label_SysInfo_InstallTime;
  QLabel* Label_SysInfo_Uninstall_Progs;
  QLabel* Label_SysInfo_Uninstall_Apps;
  QFrame* Shape_AfterWindows;
  TImage* Image_InfoBar_Network;
  QLabel* Label_SysInfo_Network_ComputerName;
  QLabel* Label_SysInfo_Network_Domain;
  QLabel* Label_SysInfo_Network_IP1;
  QLabel* Label_SysInfo_Network_IP2;
  QFrame* Shape_Rechts;
  TImage* Image_InfoBar_Automatic;
  TImage* Image_Auto;
  THTMLabel* HTMLabel_AutomatikStatus;
  // ---- timers ----
  QTimer* QuibThreadTimer_CPU;
  QTimer* QuibThreadTimer_AutoAnalyse;
  QTimer* QuibThreadTimer_Update;
  QTimer* QuibThreadTimer_UpdateFooter;
  QTimer* QuibThreadTimer_AutomaticStatus;

  // ---- fields ----
  int fSystemInfos_HDDs_inserted = 0;
  TCurrentStatus Current_Status;
  std::unique_ptr<TCPUUsage> CPUUsage;
  QString FColorStr_AutomatikStatusBlue;
  // Which buttons Show_Buttons placed last (tests read it).
  QList<QWidget*> ShownButtons;
  QString LastToastTitle, LastToastText;
  // What the last optimisation did, every step of it as the machine answered; the header's
  // texts and a scheduled run's summary read it.
  StepOutcome LastOptimization;
  QString HeaderPicture;  // file name of the status picture shown

  static constexpr int HeaderHeight = 168;
  static constexpr int FooterHeight = 72;
  static constexpr int DriveIconLeft = 420;
  static constexpr int TachoSize = 140;  // the gauge's panel: the dial picture's size

  // ---- handlers ----
  void QuibButton_AnalyseClick();
  void QuibButton_StopClick();
  void QuibButton_OptimizeClick();
  void QuibButton_OptionsMouseUp(int x);
  void MenuItem_AutoAnalyseClick();
  void QuibNaviImage_KachelDefault_blueClick(QObject* sender);
  void QuibThreadTimer_CPUTimer();
  void QuibThreadTimer_AutoAnalyseTimer();
  void QuibThreadTimer_UpdateTimer();
  void QuibThreadTimer_UpdateFooterTimer();
  void QuibThreadTimer_AutomaticStatusTimer() { Update_Automatik_Status(); }
  void HTMLabel_AutomatikStatusClick();
  void FormResize();

  // ---- methods ----
  void Update_StatusHeader();
  void Update_Tiles(bool readOptions);
  TQuibNaviImage* Find_Tile(const QString& keyword) const;
  int Count_TileSlots() const;
  void Read_EnabledScans();
  void Refresh_FromPages();
  void Sum_Checked(qint64& count, qint64& bytes) const { nogui_StartStatus::Sum_Checked(Current_Status, count, bytes); }
  void Show_Buttons(const QList<QWidget*>& buttons);
  void Check_Tweaks();
  void Apply_Tweaks(const QString& backupFile, StepOutcome& outcome);
  void Store_LastOptimized();
  void Fill_InfoBar();
  void Update_Automatik_Status();
  static TTileData TileDataOf(const TQuibNaviImage* tile);
  // The lines of a tile's text (its title, then its second line) in the tile's font: a line
  // wider than the room between the tile's edges goes on to the next, at the same size.
  static QStringList TileTextLines(const QFont& font, const QString& title, const QString& line2);
  static constexpr int TileTextMargin = 8;
  // The page's right edge as far as it is in view (the header keeps its gauge inside it).
  int ShownRight();
  bool RunActive() const { return m_runDepth > 0; }

  // ---- hooks (tests replace them) ----
  static std::function<QStringList()> Arguments;
  // Shows a module window modally in the review mode; returns when it is closed.
  static std::function<void(QWidget* window)> ShowModal;
  // ShowModal's own way: over the main window, until hidden, closed or left by Escape.
  static void ShowAsModalWindow(QWidget* window);
  // Ends the program after a "-TASK -STARTPAGE -CLOSE" run.
  static std::function<void(TForm_Start_QX16* page)> EndProgram;
  // The error box of a backup that could not be made (interactive runs).
  static std::function<void(QWidget* owner, const QString& text)> ShowBackupError;
  // The background service's status; false when it does not answer.
  static std::function<bool(TKinetra3Status& status)> GetServiceStatus;
  // Starts a command line without waiting (the Recycle Bin tile).
  static std::function<void(const QString& commandLine)> RunNoWait;
  // Makes a hidden module window by class name ("TForm_IC"); empty: the real windows. A null
  // result is a window that could not be made.
  static std::function<QWidget*(const QString& className)> MakePage;
  // Shows the tweaks dialog modally (tests answer it).
  static std::function<void(QWidget* dialog)> ShowTweaksDialog;

protected:
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void paintEvent(QPaintEvent*) override;

private:
  struct TileSpec;
  struct TileFaceKey;
  struct TileFaces;
  void buildControls();
  void loadSkin();
  void Place_Tile(bool force, int& x, int& y, int icon, const QString& line2, const QString& title,
                  const TTileData& data, const QString& keyword);
  void loadTileTemplate(TQuibNaviImage* t, bool hoverAndDown) const;
  void Paint_Tile(nogui_StartStatus::TTileColor color, TQuibNaviImage* tile, int icon, const QString& sizeText,
                  const QString& countText, const QString& line2, const QString& title);
  void markTile(const QString& keyword);
  void hideTile(const QString& keyword);
  void setSmallStatus(const QString& text);
  bool stepAllowed(bool enabled) const;
  template <class Page> Page* ensurePage(QPointer<Page>& slot);
  void runSearch(QWidget* page, QWidget* progressBar);
  void beginRun();
  void endRun();
  void reviewCleaner(QWidget* page);
  void reviewLnks();
  void reviewServices();
  void reviewTweaks();
  QString arg(int i) const;
  bool taskRun() const;
  // A step of the optimisation ended with Outcome (Step names it in the run's log).
  void tookStep(const QString& step, const StepOutcome& outcome);
  void pump();
  QImage skinPicture(const QString& name) const;
  QString skinHostPath(const QString& name) const;
  QImage stripe(int index, int size, bool grey, float blend) const;
  void layoutHeader();
  void fitStatusLine();
  void layoutInfoBar();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void tellBarPainted();

  std::unique_ptr<TileFaces> m_tileFaces;
  // The tiles by their keyword: the page lays them out at every resize, and looking each up
  // among its children reads the property of every picture control on it.
  QHash<QString, QPointer<TQuibNaviImage>> m_tilesByKeyword;
  int m_runDepth = 0;
  QPointer<QWidget> m_view;  // the scrolling host's view the header follows
  bool m_barPaintTold = false;
  bool m_headerPlays = false;
  bool m_runFailed = false;
  QColor m_kachel[7];
  QColor m_statusNormal;
};
