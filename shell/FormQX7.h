#pragma once
// The one main window: its own borderless frame with the header and window buttons, the
// breadcrumb column of the top-level pages, the host panel in which one page or module window
// is docked at a time, the message boxes every module uses, the switch queue, the keep-loaded
// cache, the navigation lock and the close protocol.
#include "foundation/ModuleHost.h"
#include "foundation/stripeskins.h"
#include "shell/nogui_Startup.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class TImage;
class TMainMenuSwitcher;
class TQuibNaviImage;
class TZarnelMouseImage3State;
class TForm_YesNo;

class TForm_QX7 : public TModuleHost {
  Q_OBJECT
public:
  explicit TForm_QX7(const nogui_Startup::StartArgs& args = {}, QWidget* parent = nullptr);
  ~TForm_QX7() override;

  // Header.
  QWidget* Shape_Header;
  QWidget* Shape_AntiFlicker1;
  QWidget* Shape_AntiFlicker2;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Close;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Maximize;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Minimize;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Help;
  TZarnelMouseImage3State* ZarnelMouseImage3State_options;
  TZarnelMouseImage3State* ZarnelMouseImage3State_IM;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Feedback;
  TQuibNaviImage* QuibNaviImage_Back;
  QLabel* QuibLabelGDIP_CurrentModule;
  // Breadcrumb column.
  QWidget* Panel_BreadNavi;
  TImage* Image_BreadNavi_Tile;
  TImage* Image_BreadNavi_Logo;
  TImage* Image_BreadNavi_Down;
  TImage* Image_BreadNavi_Bottom;
  QLabel* Label_BreadNavi_Big1;
  QLabel* Label_BreadNavi_Big7;
  QLabel* Label_BreadNavi_Big2;
  QLabel* Label_BreadNavi_Big3;
  QLabel* Label_BreadNavi_Big4;
  QLabel* Label_BreadNavi_Big5;
  QLabel* Label_BreadNavi_Big6;
  QLabel* Label_BreadNavi_Big10;
  // Quick-access panel (the host panel and the size grip are the host's).
  QWidget* Panel_Schnellzugriff;
  QWidget* Image_Schnellzugriff;
  // Icons by position: the menu icons and the quick-access module icons, from the stripe.
  TPngImageList PngImageList_16{16};
  TPngImageList PngImageList16_Module{16};

  // Fields.
  bool fFirstOnShowDone = false;
  QLabel* BreadNavi_Current_BigLabel = nullptr;
  QString LastHelpKeyword;
  QPointer<QWidget> CurrentModuleForm;
  QString CurrentModuleClass;
  bool CurrentModuleForm_isStartPage = false;
  struct TKeepForm {
    QString FormClass;
    QPointer<QWidget> Form;
  };
  QList<TKeepForm> KeepFormsLoaded;
  TMainMenuSwitcher* MainMenuSwitcher;

  // The budget and step of StopRunningPageWork.
  static constexpr int StopWorkBudgetMs_Default = 5000;
  static constexpr int StopWorkStepMs_Default = 25;
  int StopWorkBudgetMs = StopWorkBudgetMs_Default;
  int StopWorkStepMs = StopWorkStepMs_Default;

  const nogui_Startup::StartArgs& startArgs() const { return m_args; }
  bool StartedAsTask() const override { return m_args.isTask(); }

  // Set-up after the language and skin are known.
  void Perform_EveryThingAfterOnCreate();
  void APPLY_Translation_and_Skin();
  void Update_MaximizeButtons_and_Sizegrip();
  void ApplyConstraintsAndLayout();

  // Message boxes: results 6 (yes) and 7 (no); a default of 6 or 7 names the focused button.
  int AskYesOrNo(const QString& text, int defaultButton) override;
  int AskYesOrNo_Custom(const QString& text, const QString& checkBoxText, int stripeIndex,
                        int defaultButton, bool showCheckBox, bool& checkresult) override;
  void Show_Info(const QString& text) override;
  void Show_Warning(const QString& text) override;
  // Registry files the compaction said would be replaced at this start but that this start
  // kept: one warning each, naming the file and why (after the first show of a window run).
  void Tell_SkippedRegistryCompactions();
  void Show_Error(const QString& text) override;
  void Show_CustomMessage(const QString& text, int stripeIndex) override;
  void Show_Reboot_Hinweis() override;

  // Navigation.
  void ChangeModule(const QString& formClass, bool isStartPage) override;
  void ChangeModule_Real(const QString& formClass, bool isStartPage);
  void ShowMainmenu() override;
  void ShowMainmenu_Real();
  void BreadNavi_SetBig(QLabel* theLabel);
  void EnableDisable_Modulwechsel(bool enableordisable) override;
  bool NavigationAllowed() const;
  void Close_SchnellzugriffPanel();

  // Keep-loaded cache.
  void KeepFormLoaded_Add(const QString& formClass, QWidget* form) override;
  void KeepFormLoaded_Remove(QWidget* form);
  // Drops the form from the cache without freeing it (its owner keeps it).
  void KeepFormLoaded_Forget(QWidget* form) override;
  void KeepFormLoaded_ClearAll();
  int KeepFormLoaded_isKeepForm(QWidget* form) const;
  int KeepFormLoaded_isKeepFormClass(const QString& formClass) const;

  // Breadcrumbs and the back arrow.
  void Label_BreadNavi_Big1Click();
  void Label_BreadNavi_Big2Click();
  void Label_BreadNavi_Big3Click();
  void Label_BreadNavi_Big4Click();
  void Label_BreadNavi_Big5Click();
  void Label_BreadNavi_Big6Click();
  void Label_BreadNavi_Big7Click();
  void Label_BreadNavi_Big10Click();
  void QuibNaviImage_BackClick();
  void StopRunningPageWork();

  // Header buttons.
  void ZarnelMouseImage3State_CloseClick();
  void ZarnelMouseImage3State_MaximizeClick();
  void ZarnelMouseImage3State_MinimizeClick();
  void ZarnelMouseImage3State_OptionsClick() override;
  void ZarnelMouseImage3State_TaskplanerClick();
  // Size grip: the left button sizes the window from its bottom-right corner.
  void Image_Sizegrip_OnMouseDown(Qt::MouseButton button);

  // Brings the window back from the task bar and to the front (a second start asks for it).
  void RestoreAndRaise();

  // Hooks for pages not built here (Part of the header menus and the quick-access panel).
  std::function<void()> OnOpenQuickAccess;
  std::function<void()> OnHelp;
  // Frees the hidden cleaner, services, start-up and shortcut windows the start page, the
  // dashboards and the one-click page made for their own use (their units own them).
  std::function<void()> OnFreeStartPageWindows;

  // True while carrying out a switch now would free a window under its own handler.
  static bool HandlerOnStack();
  // Runs f now, or on a later turn of the event loop once no handler is on the stack.
  void RunWhenIdle(std::function<void()> f);

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildControls();
  void layoutHeader();
  void layoutBreadNavi();
  void applyBreadNaviSkin();
  void breadNaviSwitch(QLabel* label, const QString& formClass, bool isStartPage,
                       const QString& helpKeyword, const QString* caption, bool keepIfCached,
                       bool stopWhenDocked, bool markBefore);
  void freeWindow(QWidget* form);
  bool workRunning(QWidget* form, const QString& formClass) const;
  QWidget* shellHeld(const QString& formClass) const;
  void dock(QWidget* form);
  // The keyboard focus for the page just shown or whose work just ended: where the next step is
  // (the page's highlighted button after work a person started, else its first control).
  void focusNextStep(QWidget* page, bool afterWork, bool byPerson = false);
  QPixmap stripeIcon(int index, int size) const;
  void fillImageLists();
  // Hides a tooltip left standing (before a page goes or navigation locks).
  static void hideToolTip();
  void updateBreadNaviEnabled();

  nogui_Startup::StartArgs m_args;
  TForm_YesNo* m_waitBox = nullptr;
  QList<QLabel*> m_breadLabels;
  // Skin folder and state whose pictures the maximise button shows.
  QString m_maximizePictures;
  bool m_closeDone = false;
  // Scrolls the page host where the window is smaller than the pages' own minimum.
  QScrollArea* m_pageScroller = nullptr;
  // The page's work holds the module switch; its end hands the focus to the next step when a
  // person's key or click on the page started it (not the page's own work as it opens).
  bool m_pageAtWork = false;
  bool m_workByPerson = false;
  bool m_personActedOnPage = false;
  // Maximised by our own hand (filled the screen's free area), and the size to go back to.
  bool m_fillsScreen = false;
  QRect m_normalGeometry;
  void fitIntoScreen();
  void placePageHost();
  void fitPageSize();
};

// The main window of the run, null before it exists; and the same once it is finished.
extern TForm_QX7* Form_QX7;
extern TForm_QX7* MainWindowRef;
