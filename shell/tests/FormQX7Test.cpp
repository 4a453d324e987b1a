/*
 * Checks the main window TForm_QX7: docking, caching and freeing of pages, the navigation lock,
 * stopping page work, closing, message boxes, geometry, skin and the choice of the first page. The
 * fixture registers TestPage factories with ModulePages, so a page switch in the window builds a
 * TestPage that counts its handler calls and that a test reaches through pages.last. Tests either
 * call ChangeModule_Real or ShowMainmenu_Real and look at the result at once, or queue a request
 * and pump events until it is served. The global flags, the message box log and answers, the
 * tooltips and the options dialog outlive a single test, so they are reset in SetUp or by the test
 * that touches them.
 */
#include "shell/FormQX7.h"

#include "foundation/Form_ToolTips.h"
#include "foundation/LayoutReport.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nLang3.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/ModuleCodes.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/RegFile.h"
#include "platform/WinReg.h"
#include "platform/WinRegSave.h"
#include "shell/FormOptions.h"
#include "shell/Form_MainNaviBackups.h"
#include "foundation/ModulePages.h"
#include "shell/TApplication.h"
#include "shell/TMainMenuSwitcher.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// A page as the shell sees one: activation and show handlers, optional work with a Stop button
// or a DONE_ALL flag.
class TestPage : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // Call counts of the two slots below. Docking a new page is expected to leave both at 1.
  int activated = 0;
  int shown = 0;
  // Runs at the start of the destructor, while the page and its child widgets still exist. It
  // often holds references to a test's locals, so the page has to die before those go out of
  // scope.
  std::function<void()> onDestroy;
  ~TestPage() override {
    // Calling an empty std::function throws, and a throw out of a destructor ends the process, so
    // a page without a hook has to skip the call.
    if (onDestroy)
      onDestroy();
  }
public Q_SLOTS:
  // TestPage is local to this file, so the window can reach these slots only by name through Qt's
  // meta-object. Renaming one, or dropping Q_OBJECT, would leave its counter at 0.
  void FormActivate() { ++activated; }
  void FormShow() { ++shown; }
};

// Registers page factories and records what they build. The factories capture this, so the object
// must stay at its address until the destructor has unregistered them.
struct Pages {
  // Pages built per class. Reading a class with [] inserts a zero entry, so a test that wants to
  // prove a class was not built uses count() instead.
  std::map<QString, int> created;
  // The newest page of each class. A QPointer turns null when its page is deleted, which is how
  // the tests see that the window freed a page.
  std::map<QString, QPointer<TestPage>> last;
  // Read each time a page is built, so a test may set it after the window exists. It runs inside
  // the factory, before the window receives the page.
  std::function<void(const QString&, TestPage*)> onCreate;

  void add(const QString& cls) {
    // The class name is captured by value because the parameter is a reference that need not live
    // as long as the factory.
    ModulePages::Register(cls, [this, cls](QWidget* parent) {
      auto* p = new TestPage(parent);
      // Drops the first letter of the class name, so TForm_DC gives the object name Form_DC.
      p->setObjectName(cls.mid(1));
      ++created[cls];
      last[cls] = p;
      // The records are complete before the hook runs, so the hook may itself build another page
      // and re-enter a factory, as the cache test does for TForm_SM.
      if (onCreate)
        onCreate(cls, p);
      return p;
    });
  }
  ~Pages() {
    for (const auto& [cls, n] : created)
      ModulePages::Unregister(cls);
    // The map above knows only classes with an entry in created. This list also covers classes
    // that were registered but not built.
    for (const QString& c : registered)
      ModulePages::Unregister(c);
  }
  void addAll(std::initializer_list<QString> classes) {
    for (const QString& c : classes) {
      add(c);
      registered << c;
    }
  }
  // Filled by addAll only. A class passed straight to add() is unregistered only if it also has an
  // entry in created.
  QStringList registered;
};

// Processes events for at least the given time. Called inside a handler it plays the part of page
// work that pumps messages: timers and clicks run nested while that handler is still on the stack.
void pumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

// Pumps events until the predicate holds or the time is up, and returns whether it holds. The
// predicate is tested first, so one that is already true lets no event run. It is called again for
// the return value, so a change in the last round still counts and the predicate must bear
// repeated calls.
template <typename Pred>
bool pumpUntil(Pred pred, int ms = 2000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return pred();
}

// Builds start arguments through the same parse() that the window's argument type offers, so the
// switches are recognised by their spelling.
nogui_Startup::StartArgs argsOf(std::initializer_list<const char*> raw) {
  QStringList l;
  for (const char* s : raw)
    l << QString::fromLatin1(s);
  return nogui_Startup::StartArgs::parse(l);
}

} // namespace

// A window returned by makeWindow belongs to the test body, so it and its docked page are gone
// before the fixture's members are destroyed.
class FormQX7Test : public ::testing::Test {
protected:
  void SetUp() override {
    // A table an earlier test of the process loaded would name the window's buttons in its language.
    ProjectMessages::SetCurrentTranslation(nullptr);
    // Prepared answers and the log are shared by the whole process. What an earlier test left over
    // would answer a question here or upset the entry counts.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    global::CleaningInProgress = false;
    pages.addAll({ModulePages::StartPage, ModulePages::AllModulesPage, ModulePages::BackupsPage,
                  ModulePages::AutomaticPage, ModulePages::Dashboard2, ModulePages::Dashboard3,
                  ModulePages::OneClickWindow, QStringLiteral("TForm_DC"), QStringLiteral("TForm_SM"),
                  QStringLiteral("TForm_RC")});
  }
  // Creation takes two steps, the constructor and then Perform_EveryThingAfterOnCreate. The window
  // is not shown, so a test that checks isVisible() has to call show() first.
  std::unique_ptr<TForm_QX7> makeWindow(const nogui_Startup::StartArgs& args = {}) {
    auto w = std::make_unique<TForm_QX7>(args);
    w->Perform_EveryThingAfterOnCreate();
    return w;
  }
  // Declared before pages, so the machine is set up first and is destroyed after the page
  // factories are unregistered.
  testkit::TestMachine machine;
  Pages pages;
};

TEST_F(FormQX7Test, BreadcrumbsSwitchTopLevelPages) {
  auto w = makeWindow();
  w->ShowMainmenu_Real();
  ASSERT_EQ(w->CurrentModuleClass, ModulePages::StartPage);
  // Copies the tracking pointer, so the check for the freed page below does not depend on what the
  // map holds later.
  QPointer<TestPage> start = pages.last[ModulePages::StartPage];
  EXPECT_EQ(start->activated, 1);
  EXPECT_EQ(start->shown, 1);
  EXPECT_EQ(w->BreadNavi_Current_BigLabel, w->Label_BreadNavi_Big1);
  // The window was not shown, so isVisible() would be false for every child. isVisibleTo asks
  // whether the arrow would appear once the window does.
  EXPECT_FALSE(w->QuibNaviImage_Back->isVisibleTo(w.get()));

  w->Label_BreadNavi_Big3Click();
  EXPECT_EQ(w->CurrentModuleClass, ModulePages::AllModulesPage);
  EXPECT_TRUE(start.isNull()) << "the page left behind is freed";
  EXPECT_EQ(w->BreadNavi_Current_BigLabel, w->Label_BreadNavi_Big3);
  EXPECT_EQ(w->LastHelpKeyword, QStringLiteral("module"));
  // The page keeps the one name it is listed under.
  EXPECT_EQ(w->Label_BreadNavi_Big3->text(), ProjectMessages::MESSAGE_MAINNAVI_MODULE_ALL);

  // The all-modules page is not made again while it is docked.
  QWidget* all = w->CurrentModuleForm;
  w->Label_BreadNavi_Big3Click();
  // The pointer alone could match by chance if a new page were allocated at the old address, so
  // the creation count is checked as well.
  EXPECT_EQ(w->CurrentModuleForm, all);
  EXPECT_EQ(pages.created[ModulePages::AllModulesPage], 1);

  w->Label_BreadNavi_Big10Click();
  EXPECT_EQ(w->CurrentModuleClass, ModulePages::BackupsPage);
  EXPECT_FALSE(w->CurrentModuleForm_isStartPage);
  EXPECT_EQ(w->QuibLabelGDIP_CurrentModule->text(), ProjectMessages::MESSAGE_MODULE_BACKUPS);
  // The docked page fills the host panel.
  EXPECT_EQ(w->CurrentModuleForm->parentWidget(), w->Panel1);
  // A child's geometry is relative to its parent and rect() starts at 0,0, so equality means the
  // page covers the panel without a margin.
  EXPECT_EQ(w->CurrentModuleForm->geometry(), w->Panel1->rect());
}

TEST_F(FormQX7Test, ModuleShowsBackArrowAndCaption) {
  auto w = makeWindow();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  EXPECT_TRUE(w->QuibNaviImage_Back->isVisibleTo(w.get()));
  EXPECT_TRUE(w->QuibLabelGDIP_CurrentModule->isVisibleTo(w.get()));
  EXPECT_EQ(w->QuibLabelGDIP_CurrentModule->text(), ModulePages::CaptionOfClass(QStringLiteral("TForm_DC")));
  // A class without a window keeps the current one.
  QWidget* dc = w->CurrentModuleForm;
  w->ChangeModule_Real(QStringLiteral("TForm_NOSUCH"), false);
  EXPECT_EQ(w->CurrentModuleForm, dc);
  // An unregistered class still yields a caption text, not an empty string.
  EXPECT_EQ(ModulePages::CaptionOfClass(QStringLiteral("TForm_NOSUCH")), QStringLiteral("Unknown?"));
}

// A page whose starter opens its dialog as soon as events run (the internet tuner's automatic
// dialog, then its result box): the header already names it and shows the back arrow.
TEST_F(FormQX7Test, HeaderNamesAPageWhileItsStarterDialogIsOpen) {
  auto w = makeWindow();
  w->ShowMainmenu_Real();
  QString caption;
  bool back = false, ran = false;
  pages.onCreate = [&](const QString& cls, TestPage* p) {
    if (cls != QLatin1String("TForm_SM"))
      return;
    // A zero timer fires the next time events are processed. With the page as its context it is
    // dropped if the page dies first.
    QTimer::singleShot(0, p, [&] {
      ran = true;
      caption = w->QuibLabelGDIP_CurrentModule->text();
      back = w->QuibNaviImage_Back->isVisibleTo(w.get()) && w->QuibLabelGDIP_CurrentModule->isVisibleTo(w.get());
    });
  };
  w->ChangeModule_Real(QStringLiteral("TForm_SM"), false);
  // No events were pumped here by the test, so the timer can only have run inside
  // ChangeModule_Real: the switch processes events before it returns, and the header has to be
  // ready by then.
  ASSERT_TRUE(ran);
  EXPECT_EQ(caption, ModulePages::CaptionOfClass(QStringLiteral("TForm_SM")));
  EXPECT_TRUE(back);
  EXPECT_EQ(pages.last[QStringLiteral("TForm_SM")]->shown, 1);
}

// ChangeModule only records a request that the event loop serves later, and a newer request
// replaces one still waiting.
TEST_F(FormQX7Test, QueuedRequestsKeepOnlyTheLast) {
  auto w = makeWindow();
  w->ChangeModule(QStringLiteral("TForm_DC"), false);
  w->ChangeModule(QStringLiteral("TForm_RC"), false);
  ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == QLatin1String("TForm_RC"); }));
  // Pumps on after the switch, so a first request that was merely delayed would still show up and
  // fail the counts below.
  pumpFor(120);
  EXPECT_EQ(pages.created.count(QStringLiteral("TForm_DC")), 0u);
  EXPECT_EQ(pages.created[QStringLiteral("TForm_RC")], 1);
}

// The window must not delete a page while one of that page's handlers is running, even if the
// handler lets queued requests come due by pumping.
TEST_F(FormQX7Test, SwitchAskedFromAHandlerWaitsUntilItReturns) {
  auto w = makeWindow();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  QPointer<TestPage> dc = pages.last[QStringLiteral("TForm_DC")];
  bool aliveAfterPumping = false;
  bool handlerDone = false;
  // The page's click handler asks for a switch and then pumps messages for several ticks.
  QTimer::singleShot(0, dc.data(), [&] {
    // The request is queued from within the page's own handler, which stays on the stack for the
    // 250 ms pumped next.
    w->ChangeModule(QStringLiteral("TForm_RC"), false);
    pumpFor(250);
    // Sampled before the handler returns. A page freed during the pumping would already have
    // turned dc null here.
    aliveAfterPumping = !dc.isNull();
    handlerDone = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return handlerDone; }));
  EXPECT_TRUE(aliveAfterPumping);
  // Only now is the handler off the stack, so the waiting switch may run and free the old page.
  ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == QLatin1String("TForm_RC"); }));
  EXPECT_TRUE(dc.isNull());
}

// A breadcrumb click normally switches before it returns, as the first test shows. Arriving under
// a running page handler, the same click has to wait like a queued request.
TEST_F(FormQX7Test, BreadcrumbClickedUnderAPumpingHandlerIsDeferred) {
  auto w = makeWindow();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  QPointer<TestPage> dc = pages.last[QStringLiteral("TForm_DC")];
  bool alive = false;
  bool done = false;
  QTimer::singleShot(0, dc.data(), [&] {
    // This inner timer fires inside pumpFor, so the click comes in while the outer handler is
    // still on the stack. Its context is the window, so it does not depend on the page staying
    // alive.
    QTimer::singleShot(0, w.get(), [&] { w->Label_BreadNavi_Big3Click(); });
    pumpFor(200);
    alive = !dc.isNull();
    done = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_TRUE(alive);
  ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == ModulePages::AllModulesPage; }));
}

// With -task the header and breadcrumbs react to nothing, but pages can still be switched by code
// through ChangeModule_Real.
TEST_F(FormQX7Test, TaskRunIgnoresClicks) {
  auto w = makeWindow(argsOf({"-task", "-other"}));
  w->Label_BreadNavi_Big3Click();
  w->Label_BreadNavi_Big10Click();
  EXPECT_TRUE(w->CurrentModuleForm.isNull());
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  w->QuibNaviImage_BackClick();
  // Gives a request that the back arrow might have queued time to be served, so an unchanged page
  // really means the click was ignored.
  pumpFor(150);
  EXPECT_EQ(w->CurrentModuleClass, QStringLiteral("TForm_DC"));
  EXPECT_FALSE(w->MainMenuSwitcher->flag_ShowMainMenuNow());
  // Without show() the two visibility checks below would hold for any window.
  w->show();
  EXPECT_FALSE(w->Label_BreadNavi_Big1->isVisible());
  EXPECT_FALSE(w->ZarnelMouseImage3State_IM->isVisible());
}

TEST_F(FormQX7Test, NavigationLockHoldsWhilePageWorks) {
  auto w = makeWindow();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  // The argument says whether switching is allowed: false sets the lock, true asks for its
  // release.
  w->EnableDisable_Modulwechsel(false);
  EXPECT_FALSE(w->NavigationAllowed());
  w->Label_BreadNavi_Big3Click();
  w->QuibNaviImage_BackClick();
  // The click and the back arrow may fail at once or through a queued request. Pumping covers the
  // second case.
  pumpFor(120);
  EXPECT_EQ(w->CurrentModuleClass, QStringLiteral("TForm_DC"));

  // A cleaner shown as a details window keeps the lock.
  global::CleaningInProgress = true;
  w->EnableDisable_Modulwechsel(true);
  EXPECT_FALSE(w->NavigationAllowed());
  // The flag is cleared first and the release is then asked for again, because the earlier request
  // was refused while cleaning was in progress.
  global::CleaningInProgress = false;
  w->EnableDisable_Modulwechsel(true);
  EXPECT_TRUE(w->NavigationAllowed());
  w->Label_BreadNavi_Big3Click();
  EXPECT_EQ(w->CurrentModuleClass, ModulePages::AllModulesPage);
}

// No control a person sees shows the lock: whoever drives the window from outside learns of it
// from the layout report, and waits instead of pressing into a lock that ignores the press.
TEST_F(FormQX7Test, TheLayoutReportIsBusyWhileTheNavigationIsLocked) {
  auto w = makeWindow();
  w->show();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  // Takes a fresh report on each call, so the same lambda can be asked before and after every
  // change of the lock.
  const auto busy = [] { return LayoutReport::Report().value(QStringLiteral("busy")).toBool(); };
  EXPECT_FALSE(busy());
  w->EnableDisable_Modulwechsel(false);
  EXPECT_TRUE(busy());
  global::CleaningInProgress = true;
  w->EnableDisable_Modulwechsel(true);
  EXPECT_TRUE(busy()) << "a details window still holds the lock";
  global::CleaningInProgress = false;
  w->EnableDisable_Modulwechsel(true);
  EXPECT_FALSE(busy());
}

// The current page's name takes the skin's text colour, and its disabled colour while the
// navigation is locked.
TEST_F(FormQX7Test, PageNameColourFollowsTheNavigationLock) {
  const QString skinBefore = global::SkinFolder.get();
  global::SkinFolder.set(QStringLiteral("C:\\Skins\\Test"));
  // Declared before the window, so the window is destroyed first and only then does the shared
  // skin folder get its old value back.
  const auto restore = qScopeGuard([&] { global::SkinFolder.set(skinBefore); });
  machine.writeFile(global::SkinFolder.get() + QStringLiteral("\\skin.ini"),
                    "[QuickAccess]\r\nQuickAccess_FontColor=$00332211\r\nQuickAccess_DisabledFontColor=$00665544\r\n");
  auto w = makeWindow();
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  // Reads the palette anew on each call, since the lock changes the label's colour while the
  // window stands.
  const auto colour = [&] { return w->QuibLabelGDIP_CurrentModule->palette().color(QPalette::WindowText); };
  EXPECT_EQ(colour(), QColor(0x33, 0x22, 0x11));
  w->EnableDisable_Modulwechsel(false);
  EXPECT_EQ(colour(), QColor(0x66, 0x55, 0x44));
  w->EnableDisable_Modulwechsel(true);
  EXPECT_EQ(colour(), QColor(0x33, 0x22, 0x11));
}

TEST_F(FormQX7Test, StopOfPageWorkGivesUpAfterTheBudget) {
  // Pins the default budget and step, and below that a new window starts with them. The test then
  // lowers both to keep its run short.
  EXPECT_EQ(TForm_QX7::StopWorkBudgetMs_Default, 5000);
  EXPECT_EQ(TForm_QX7::StopWorkStepMs_Default, 25);
  auto w = makeWindow();
  EXPECT_EQ(w->StopWorkBudgetMs, 5000);
  EXPECT_EQ(w->StopWorkStepMs, 25);
  w->StopWorkBudgetMs = 200;
  w->StopWorkStepMs = 10;
  w->ChangeModule_Real(ModulePages::OneClickWindow, true);
  // An enabled button of this name on the page marks running work. Nothing disables it here, so
  // the breadcrumb click below has to use up its whole budget of 200 ms before it leaves the page.
  auto* stop = new QPushButton(w->CurrentModuleForm);
  stop->setObjectName(QStringLiteral("QuibButton_Stop"));
  stop->setEnabled(true);  // work that never stops
  bool sawAbort = false;
  QTimer poll;
  // The flag is set and cleared within the one click, so it has to be sampled in between. The
  // timer can fire only if the wait processes events, so this also shows that the window keeps
  // pumping.
  QObject::connect(&poll, &QTimer::timeout, [&] { sawAbort = sawAbort || global::AbortRequested; });
  poll.start(1);
  QElapsedTimer t;
  t.start();
  w->Label_BreadNavi_Big3Click();
  const qint64 took = t.elapsed();
  EXPECT_GE(took, 200);
  // The upper bound leaves room for a slow machine but lies under the default budget of 5000 ms,
  // so a window that ignored the shorter budget would fail.
  EXPECT_LT(took, 2000);
  EXPECT_TRUE(sawAbort);
  EXPECT_FALSE(global::AbortRequested) << "the stop flag is cleared afterwards";
  EXPECT_EQ(w->CurrentModuleClass, ModulePages::AllModulesPage);
}

TEST_F(FormQX7Test, StopOfPageWorkEndsWhenTheWorkStops) {
  auto w = makeWindow();
  // A budget far beyond what the stop takes: only the work's end can end the wait in time.
  w->StopWorkBudgetMs = 60000;
  w->StopWorkStepMs = 5;
  w->ChangeModule_Real(ModulePages::Dashboard2, true);
  QWidget* dash = w->CurrentModuleForm;
  // On the dashboard, work counts as running while this property is false. No stop button is
  // involved.
  dash->setProperty("DONE_ALL", false);
  // The dashboard's work sees the stop flag and finishes.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, dash, [dash] {
    if (global::AbortRequested)
      dash->setProperty("DONE_ALL", true);
  });
  poll.start(1);
  QElapsedTimer t;
  t.start();
  w->Label_BreadNavi_Big10Click();
  // Half of the 60000 ms budget: reaching the limit of the wait cannot pass, only the property
  // turning true can.
  EXPECT_LT(t.elapsed(), 30000);
  EXPECT_FALSE(global::AbortRequested);
  // Without running work the flag is cleared as well.
  global::AbortRequested = true;
  w->Label_BreadNavi_Big3Click();
  EXPECT_FALSE(global::AbortRequested);
}

TEST_F(FormQX7Test, KeepLoadedCacheReusesAndFreesDashboardFirst) {
  auto w = makeWindow();
  // Tracks the window that the dashboard makes hidden. The hook fills it in and the dashboard's
  // destruction uses it.
  QPointer<TestPage> hiddenSm;
  int removeCalls = 0;
  // Dashboard 2 keeps itself and a services window it made hidden; when it goes it removes
  // that window itself.
  pages.onCreate = [&](const QString& cls, TestPage* p) {
    if (cls != ModulePages::Dashboard2)
      return;
    w->KeepFormLoaded_Add(cls, p);
    // Built through the registered factory, so it counts in pages.created and enters this hook
    // again, which returns at once for TForm_SM.
    auto* sm = static_cast<TestPage*>(ModulePages::Create(QStringLiteral("TForm_SM"), w->Panel1));
    sm->hide();
    hiddenSm = sm;
    w->KeepFormLoaded_Add(QStringLiteral("TForm_SM"), sm);
    // Copies the raw window pointer but refers to the counter and the tracked window by reference.
    // Both are locals that outlive the dashboard in this test.
    p->onDestroy = [&, wp = w.get()] {
      ++removeCalls;
      // Had the cache freed the services window first, the pointer would be null and there would
      // be nothing left to remove. Freeing the dashboard first lets it remove its own window.
      if (hiddenSm)
        wp->KeepFormLoaded_Remove(hiddenSm);
    };
  };
  w->Label_BreadNavi_Big5Click();
  QPointer<TestPage> dash = pages.last[ModulePages::Dashboard2];
  ASSERT_TRUE(dash);
  ASSERT_TRUE(hiddenSm);
  // The lookups return the slot number: the dashboard added itself first and has slot 0, the
  // services window has slot 1.
  EXPECT_EQ(w->KeepFormLoaded_isKeepForm(dash), 0);
  EXPECT_EQ(w->KeepFormLoaded_isKeepFormClass(QStringLiteral("TForm_SM")), 1);

  // The services window comes from the cache; the dashboard stays alive behind it.
  w->ChangeModule_Real(QStringLiteral("TForm_SM"), false);
  // The hidden window itself is docked. The creation count staying at 1 shows that no second one
  // was built.
  EXPECT_EQ(w->CurrentModuleForm, hiddenSm.data());
  EXPECT_EQ(pages.created[QStringLiteral("TForm_SM")], 1);
  EXPECT_TRUE(dash);

  // Big5 again keeps its cache; any other breadcrumb frees both, each once.
  w->Label_BreadNavi_Big5Click();
  EXPECT_EQ(w->CurrentModuleForm, dash.data());
  EXPECT_EQ(pages.created[ModulePages::Dashboard2], 1);
  EXPECT_TRUE(hiddenSm);
  w->Label_BreadNavi_Big3Click();
  EXPECT_TRUE(dash.isNull());
  EXPECT_TRUE(hiddenSm.isNull());
  // The destructor hook ran once, so the dashboard was not freed again when the cache was emptied.
  EXPECT_EQ(removeCalls, 1);
  EXPECT_TRUE(w->KeepFormsLoaded.isEmpty());
}

// The cache owns its windows: removing an entry deletes the window and leaves a free slot that the
// next addition takes. Other entries keep their slot numbers.
TEST_F(FormQX7Test, CacheSlotsAreReusedAndLookupsFindWindows) {
  auto w = makeWindow();
  auto* a = new QWidget(w->Panel1);
  auto* b = new QWidget(w->Panel1);
  QPointer<QWidget> pa(a), pb(b);
  w->KeepFormLoaded_Add(QStringLiteral("TForm_A"), a);
  w->KeepFormLoaded_Add(QStringLiteral("TForm_B"), b);
  w->KeepFormLoaded_Remove(a);
  EXPECT_TRUE(pa.isNull());
  EXPECT_EQ(w->KeepFormLoaded_isKeepForm(a), -1);
  EXPECT_EQ(w->KeepFormLoaded_isKeepFormClass(QStringLiteral("TForm_A")), -1);
  auto* c = new QWidget(w->Panel1);
  w->KeepFormLoaded_Add(QStringLiteral("TForm_C"), c);
  EXPECT_EQ(w->KeepFormsLoaded.size(), 2);  // the free slot was taken
  // TForm_A had slot 0 and TForm_B has slot 1. After the removal TForm_C takes slot 0, so the size
  // stays 2 instead of growing to 3.
  EXPECT_EQ(w->KeepFormLoaded_isKeepFormClass(QStringLiteral("TForm_C")), 0);
  w->KeepFormLoaded_ClearAll();
  EXPECT_TRUE(pb.isNull());
  EXPECT_TRUE(w->KeepFormsLoaded.isEmpty());
}

TEST_F(FormQX7Test, MessageBoxesAnswerSixOrSeven) {
  auto w = makeWindow();
  // The yes and no answers are the Windows button codes 6 and 7. In both calls the second argument
  // differs from the expected result, so returning that argument would not pass.
  MessageBoxes::setNextAnswer(6);
  EXPECT_EQ(w->AskYesOrNo(QStringLiteral("Delete?"), 7), 6);
  MessageBoxes::setNextAnswer(7);
  EXPECT_EQ(w->AskYesOrNo(QStringLiteral("Delete?"), 6), 7);
  bool check = false;
  // The second argument is the state of the check box, which AskYesOrNo_Custom hands back through
  // its last, by-reference parameter.
  MessageBoxes::setNextAnswer(6, true);
  EXPECT_EQ(w->AskYesOrNo_Custom(QStringLiteral("Go?"), QStringLiteral("Always"), 4, 6, true, check), 6);
  EXPECT_TRUE(check);
  w->Show_Info(QStringLiteral("i"));
  w->Show_Warning(QStringLiteral("w"));
  w->Show_Error(QStringLiteral("e"));
  w->Show_CustomMessage(QStringLiteral("c"), 10);
  const auto log = MessageBoxes::log();
  // Three questions, then info, warning, error and the custom message make seven entries. Index 3
  // is therefore the info box and index 6 the custom one. The assertion also keeps the indexes
  // below in range.
  ASSERT_EQ(log.size(), 7);
  for (const auto& shown : log)
    EXPECT_EQ(shown.caption, global::ProductCaption);
  EXPECT_EQ(log.at(3).kind, QStringLiteral("Ok"));
  EXPECT_EQ(log.at(6).text, QStringLiteral("c"));
}

// The compaction told the user a hive would be replaced at this start; the hive changed before
// it, so the opening kept it: the window run says so once, a scheduled run only logs it.
TEST_F(FormQX7Test, StartTellsOfARegistryCompactionItKept) {
  // The scheduled run goes first and leaves its notice untold. Reading that notice at the end of
  // the round also clears it for the window run.
  for (const bool task : {true, false}) {
    SCOPED_TRACE(task ? "scheduled run" : "window run");
    // Throws away notices from earlier tests, as reading the list empties it.
    platform::HiveReplacement::takeSkipped();
    ASSERT_EQ(win::RegSaveKeyW(win::HKEY_LOCAL_MACHINE, QStringLiteral("C:\\system.compact")), win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegReplaceKeyW(win::HKEY_LOCAL_MACHINE, QString(), QStringLiteral("C:\\system.compact"),
                                  QStringLiteral("C:\\system.compact_QX9backup")),
              win::ERROR_SUCCESS);
    // The value differs between the rounds, so the second round also changes the hive after its
    // copy was saved, even though the first round's value is still stored.
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Later"), QStringLiteral("v"), task ? 1 : 2);
    machine.reopen();  // saves the change, then keeps the changed hive
    MessageBoxes::clearLog();
    auto w = makeWindow(nogui_Startup::StartArgs::parse(task ? QStringList{QStringLiteral("-TASK")} : QStringList{}));
    w->show();
    QElapsedTimer waited;
    waited.start();
    // The box comes up some time after show(), so the window run waits for it, at most 10 seconds.
    // The scheduled run expects none and skips the wait.
    while (!task && MessageBoxes::log().isEmpty() && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    const auto log = MessageBoxes::log();
    if (task) {
      EXPECT_TRUE(log.isEmpty());
      // The notice is still in the list, so the scheduled run has not used it up by telling it.
      EXPECT_EQ(platform::HiveReplacement::takeSkipped().size(), 1);
      continue;
    }
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].text, QString(ProjectMessages::MESSAGEHTML_REGDEFRAG_SKIPPED_HIVECHANGED)
                               .replace(QStringLiteral("%1"), QStringLiteral("system.reg")));
    w->Tell_SkippedRegistryCompactions();  // told once
    EXPECT_EQ(MessageBoxes::log().size(), 1);
  }
}

TEST_F(FormQX7Test, RebootHintCanBeSwitchedOffForGood) {
  auto w = makeWindow();
  const QString name = QStringLiteral("HideNeedRebootMessage");
  // The second argument leaves the check box clear, so the hint is shown and nothing is stored.
  MessageBoxes::setNextAnswer(6, false);
  w->Show_Reboot_Hinweis();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name));
  MessageBoxes::setNextAnswer(6, true);
  w->Show_Reboot_Hinweis();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name), 1);
  MessageBoxes::clearLog();
  // With the stored value 1 the hint returns without a box, which the empty log shows.
  w->Show_Reboot_Hinweis();
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
}

// Closing frees the docked one-click page while cached windows still exist, since a page may use
// them in its destructor, and empties the cache afterwards.
TEST_F(FormQX7Test, CloseFreesOneClickPageBeforeEmptyingTheCache) {
  auto w = makeWindow();
  auto* cached = new QWidget(w->Panel1);
  QPointer<QWidget> pc(cached);
  w->KeepFormLoaded_Add(QStringLiteral("TForm_SI"), cached);
  w->ChangeModule_Real(ModulePages::OneClickWindow, true);
  QPointer<TestPage> oco = pages.last[ModulePages::OneClickWindow];
  QStringList order;
  // The state of pc is read at the moment the page is destroyed, so the list records the order of
  // the two deletions, not just that both happened.
  oco->onDestroy = [&] { order << QStringLiteral("oco") << (pc ? QStringLiteral("cache alive") : QStringLiteral("cache gone")); };
  w->show();
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(oco.isNull());
  EXPECT_TRUE(pc.isNull());
  EXPECT_EQ(order, (QStringList{QStringLiteral("oco"), QStringLiteral("cache alive")}));
  EXPECT_TRUE(global::AppClosing);
  EXPECT_TRUE(global::AbortRequested);
  // SetUp clears AbortRequested but not AppClosing. Left set, it would make later tests run in a
  // program that is closing.
  global::AppClosing = false;
  global::AbortRequested = false;
}

TEST_F(FormQX7Test, CloseWaitsForAPumpingHandlerToReturn) {
  auto w = makeWindow();
  w->show();
  w->ChangeModule_Real(ModulePages::OneClickWindow, true);
  QPointer<TestPage> oco = pages.last[ModulePages::OneClickWindow];
  bool aliveAfterPumping = false;
  bool sawStopFlag = false;
  bool done = false;
  // The one-click page's work pumps messages; the user closes the main window meanwhile.
  QTimer::singleShot(0, oco.data(), [&] {
    // Fires inside pumpFor, so the window is asked to close while the page's handler is still
    // running.
    QTimer::singleShot(0, w.get(), [&] { w->close(); });
    pumpFor(200);
    // Both flags have to be up already at this point, so that the running work can see them and
    // end. The page itself must last until the handler has returned.
    sawStopFlag = global::AbortRequested && global::AppClosing;
    aliveAfterPumping = !oco.isNull();
    done = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_TRUE(aliveAfterPumping);
  EXPECT_TRUE(sawStopFlag);
  ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }));
  EXPECT_TRUE(oco.isNull());
  global::AppClosing = false;
  global::AbortRequested = false;
}

TEST_F(FormQX7Test, MaximiseHidesTheSizeGrip) {
  auto w = makeWindow();
  w->show();
  w->Update_MaximizeButtons_and_Sizegrip();
  EXPECT_TRUE(w->Image_SizeGrip->isVisible());
  // bottomRight() names the last pixel inside the rectangle. At a width of 1122 the window ends at
  // column 1121 and the grip at 1119, which leaves a gap of 2 px.
  EXPECT_EQ(w->Image_SizeGrip->geometry().bottomRight(), QPoint(w->width() - 3, w->height() - 3));
  TZarnelMouseImage3State* button = w->ZarnelMouseImage3State_Maximize;
  // The picture shown at normal size serves as the reference. Only equality and difference are
  // compared, so the test does not depend on the artwork.
  const QImage restoreLook = button->Picture_Normal();
  w->setWindowState(Qt::WindowMaximized);
  w->Update_MaximizeButtons_and_Sizegrip();
  EXPECT_FALSE(w->Image_SizeGrip->isVisible());
  const QImage maximisedLook = button->Picture_Normal();
  EXPECT_NE(maximisedLook, restoreLook);
  // Dressing the window anew gives the button its first pictures: the next update must put
  // the maximised ones back although the state did not change.
  w->APPLY_Translation_and_Skin();
  w->Update_MaximizeButtons_and_Sizegrip();
  EXPECT_EQ(button->Picture_Normal(), maximisedLook);
  w->setWindowState(Qt::WindowNoState);
  w->Update_MaximizeButtons_and_Sizegrip();
  EXPECT_TRUE(w->Image_SizeGrip->isVisible());
  EXPECT_EQ(button->Picture_Normal(), restoreLook);
  // Pressed and normal share one picture at this size, so a button that updated only one of them
  // would be caught.
  EXPECT_EQ(button->Picture_Pressed(), restoreLook);
}

// The test screen (800x600) is smaller than the window's design and than the 1024 pixels the
// pages are made for: the window fits the screen's free area, its page keeps the least width
// pages are made for and scrolls, and maximise fills the free area and gives the size back.
TEST_F(FormQX7Test, OnASmallScreenTheWindowFitsAndItsPagesScroll) {
  auto w = makeWindow();
  w->ChangeModule_Real(ModulePages::AllModulesPage, true);
  w->show();
  const QRect free = w->screen()->availableGeometry();
  ASSERT_LT(free.width(), 1122) << "the test wants a screen smaller than the window's design";
  EXPECT_TRUE(free.contains(w->frameGeometry())) << "opened larger than the screen";
  for (QWidget* b : {static_cast<QWidget*>(w->ZarnelMouseImage3State_Close), static_cast<QWidget*>(w->ZarnelMouseImage3State_Maximize),
                     static_cast<QWidget*>(w->ZarnelMouseImage3State_Minimize)})
    EXPECT_TRUE(w->rect().contains(b->geometry())) << qPrintable(b->objectName());
  // The page keeps the least width it is laid out for; the part that does not fit scrolls.
  EXPECT_GE(w->Panel1->width(), 1024 - 228);
  EXPECT_EQ(w->CurrentModuleForm->size(), w->Panel1->size());
  auto* scroller = w->findChild<QScrollArea*>(QStringLiteral("ScrollBox_Pages"));
  ASSERT_NE(scroller, nullptr);
  // A screen 800 px wide less the 228 px breadcrumb column leaves 572 px, but the panel keeps at
  // least 1024 - 228 = 796 px. The rest is reached by scrolling.
  EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());

  // Taken before maximising, as the second click has to restore exactly this position and size.
  const QRect before = w->geometry();
  w->ZarnelMouseImage3State_Maximize->Click();
  // Maximise covers the screen's available area, which leaves out space that the system reserves,
  // such as a taskbar.
  EXPECT_EQ(w->geometry(), free);
  EXPECT_FALSE(w->Image_SizeGrip->isVisible());
  EXPECT_EQ(w->ZarnelMouseImage3State_Maximize->accessibleName(), QStringLiteral("Restore"));
  w->ZarnelMouseImage3State_Maximize->Click();
  EXPECT_EQ(w->geometry(), before);
  EXPECT_EQ(w->ZarnelMouseImage3State_Maximize->accessibleName(), QStringLiteral("Maximize"));
}

// A screen 720 high (1920x1080 at scale 1.5) gives the page 681 px under the header: a page
// that fits there fills the room whole, with no scroll either way; a page whose own layout
// needs more keeps that height and scrolls down, not cut.
TEST_F(FormQX7Test, AScaledFullHdWindowShowsItsPagesWhole) {
  // The factory hook refers to this variable, so each round sets it before the page is built.
  int least = 0;
  pages.onCreate = [&least](const QString& cls, TestPage* p) {
    if (cls != QStringLiteral("TForm_DC"))
      return;
    auto* column = new QVBoxLayout(p);
    auto* list = new QWidget(p);
    // The list's least height and the 64 px bar add up to the height under test: for 760 that is
    // 696 + 64.
    list->setMinimumHeight(least - 64);
    auto* bar = new QWidget(p);
    bar->setObjectName(QStringLiteral("Panel_Unten"));
    bar->setFixedHeight(64);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(list, 1);
    column->addWidget(bar);
  };
  auto w = makeWindow();
  w->show();
  auto* scroller = w->findChild<QScrollArea*>(QStringLiteral("ScrollBox_Pages"));
  ASSERT_NE(scroller, nullptr);
  // 681 is the exact height of the room, where nothing may scroll yet. 760 exceeds it by 79 px and
  // has to scroll.
  const struct {
    int least;
    bool scrolls;
  } cases[] = {{400, false}, {681, false}, {760, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.least);
    least = c.least;
    w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
    // The test screen is higher: the window's floor is what a screen 720 high sets.
    w->setMinimumHeight(720);
    w->resize(1280, 720);
    QCoreApplication::processEvents();
    QWidget* room = scroller->viewport();
    // The header takes 39 px of the 720, which leaves 681 for the page.
    EXPECT_EQ(room->height(), 720 - 39);
    EXPECT_EQ(w->Panel1->height(), c.scrolls ? c.least : room->height());
    EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.scrolls);
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    const QWidget* bar = w->CurrentModuleForm->findChild<QWidget*>(QStringLiteral("Panel_Unten"));
    ASSERT_NE(bar, nullptr);
    // The bar's position is translated into the visible room. On the 760 px page it starts at 696,
    // below the room's last row 680, so it is out of view until scrolled to.
    const QRect barInRoom(bar->mapTo(room, QPoint(0, 0)), bar->size());
    EXPECT_EQ(room->rect().contains(barInRoom), !c.scrolls);
    // Leaves the page so that the next round builds a new one with its own least height.
    w->ChangeModule_Real(ModulePages::AllModulesPage, true);
  }
}

TEST_F(FormQX7Test, WindowLooksFinished) {
  auto w = makeWindow();
  pages.onCreate = [](const QString& cls, TestPage* p) {
    if (cls != ModulePages::AllModulesPage)
      return;
    // A plain widget paints no palette background of its own unless this is set, and the
    // brightness check below samples that background.
    p->setAutoFillBackground(true);
    p->setPalette(QPalette(QColor(0xF4, 0xF6, 0xF9)));
    auto* title = new QLabel(QStringLiteral("<span style='font-size:20px;color:#243447'><b>All modules</b></span>"
                                            "<br><span style='color:#5b6b7c'>Clean-up, maintenance and "
                                            "system tools at a glance.</span>"),
                             p);
    title->move(32, 28);
    title->adjustSize();
  };
  w->ApplyConstraintsAndLayout();
  w->resize(1122, 737);
  w->show();
  w->Label_BreadNavi_Big3Click();
  pumpFor(50);
  const QImage shot = w->grab().toImage();
  const QString file = QDir(QStringLiteral(TRV_TEST_OUTPUT_DIR)).filePath(QStringLiteral("mainwindow.png"));
  ASSERT_TRUE(shot.save(file));
  EXPECT_EQ(shot.size(), QSize(1122, 737));
  // The breadcrumb column is dark, the host panel light.
  EXPECT_LT(qGray(shot.pixel(100, 600)), 80);
  // This point lies right of the 228 px column, on the page. Its background #F4F6F9 has a grey
  // value of 245, well above the limit.
  EXPECT_GT(qGray(shot.pixel(700, 400)), 200);
}

// The shipped skin on the test machine: skin folder, pictures and the icon stripe.
void useShippedSkin(testkit::TestMachine& machine) {
  quib_apptools2::Detect();
  // A fatal assertion in a helper leaves only the helper. The failure is recorded, but the calling
  // test goes on.
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  // The stripe is a global that may hold icons of an earlier skin. Cleared to null, it has to be
  // loaded again when the next window is made. A deleted but uncleared pointer would dangle.
  delete MainStripe;
  MainStripe = nullptr;
}

TEST_F(FormQX7Test, SkinnedFrameLaysOutHeaderStripsAndImageLists) {
  useShippedSkin(machine);
  auto w = makeWindow();
  w->resize(1200, 760);
  w->ApplyConstraintsAndLayout();
  // Seven header buttons, 2 px from the top, 36 px apart from the right edge.
  const QList<QWidget*> order = {w->ZarnelMouseImage3State_Close, w->ZarnelMouseImage3State_Maximize,
                                 w->ZarnelMouseImage3State_Minimize, w->ZarnelMouseImage3State_Help,
                                 w->ZarnelMouseImage3State_options, w->ZarnelMouseImage3State_IM,
                                 w->ZarnelMouseImage3State_Feedback};
  // The list runs from right to left. At a width of 1200 the close button stands at 1164, maximise
  // at 1128 and the seventh button at 948.
  for (int i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i]->y(), 2) << i;
    EXPECT_EQ(order[i]->x(), w->width() - 36 * (i + 1)) << i;
  }
  // Header-coloured strips fill the free 6 px at the top and bottom of the breadcrumb column.
  EXPECT_EQ(w->Shape_AntiFlicker1->geometry(), QRect(0, 0, 228, 6));
  // With a height of 760 the lower strip starts at 754 and ends with the window.
  EXPECT_EQ(w->Shape_AntiFlicker2->geometry(), QRect(0, w->height() - 6, 228, 6));
  EXPECT_EQ(w->Shape_AntiFlicker2->palette().color(QPalette::Window),
            w->Shape_Header->palette().color(QPalette::Window));
  // The stripe is loaded and the two icon lists hold their icons in order.
  ASSERT_TRUE(MainStripe && MainStripe->Count() > 224);
  ASSERT_EQ(w->PngImageList_16.count(), 10);
  ASSERT_EQ(w->PngImageList16_Module.count(), 45);
  // Positions in the lists are not positions in the stripe: entry 1 here is stripe icon 23, and
  // entry 0 of the module list is stripe icon 75.
  EXPECT_EQ(w->PngImageList_16.image(1), MainStripe->GetOnePngImage(16, 23, false, 1.0f));
  EXPECT_EQ(w->PngImageList16_Module.image(0), MainStripe->GetOnePngImage(16, 75, false, 1.0f));
  EXPECT_EQ(w->PngImageList16_Module.image(44),
            MainStripe->GetOnePngImage(16, ModuleCodes::Module_StripeIndex(QStringLiteral("ASS")), false, 1.0f));
}

TEST_F(FormQX7Test, PageSwitchesAndTheLockHideAStandingTooltip) {
  auto w = makeWindow();
  w->show();
  TToolTips& tips = TToolTips::Instance();
  // The tooltip object is shared by the process, so it starts empty. The reset at the end makes it
  // let go of this window and its button before both are destroyed.
  tips.Reset();
  tips.SetMainWindow(w.get());
  tips.SetShowDelay(0);
  tips.AddToList(w->ZarnelMouseImage3State_options, QStringLiteral("Options"), QStringLiteral("Settings"));
  // Brings the tooltip up again before each step and reports whether it appeared, as a check that
  // it was hidden means nothing if it was never there.
  auto hover = [&] {
    tips.OnCustomOnMouseEnter(w->ZarnelMouseImage3State_options);
    return pumpUntil([&] { return tips.IsShowing(); });
  };
  ASSERT_TRUE(hover());
  // Only queues the main page. The tooltip has to vanish at once, not when the page is switched
  // later.
  w->ShowMainmenu();
  EXPECT_FALSE(tips.IsShowing()) << "queueing the main page";
  // Let the queued display happen first: it switches pages, which hides tooltips as well.
  ASSERT_TRUE(pumpUntil([&] { return !w->MainMenuSwitcher->flag_ShowMainMenuNow(); }));
  ASSERT_TRUE(hover());
  w->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  EXPECT_FALSE(tips.IsShowing()) << "a module switch";
  ASSERT_TRUE(hover());
  w->EnableDisable_Modulwechsel(false);
  EXPECT_FALSE(tips.IsShowing()) << "locking navigation";
  tips.Reset();
}

TEST_F(FormQX7Test, MainPageIsTheAllModulesPageWhenTheOptionsSaySo) {
  quib_apptools2::Detect();
  auto w = makeWindow();
  // Sets the choice in the dialog itself, not in the registry: once the dialog exists, its radio
  // button decides.
  FormOptions::Ensure(nullptr)->RadioButton_Start2->setChecked(true);
  w->ShowMainmenu_Real();
  EXPECT_EQ(w->CurrentModuleClass, ModulePages::AllModulesPage);
  // The dialog is shared by the process, and its changed choice would otherwise decide the first
  // page in later tests.
  FormOptions::Free();
}

// The options dialog is built after the window's first paint: until then the first page is
// chosen by the stored option, the same choice the dialog loads.
TEST_F(FormQX7Test, FirstPageChoiceBeforeTheDialogIsTheStoredOne) {
  quib_apptools2::Detect();
  const QString group = QStringLiteral("RadioButton_Start1-RadioButton_Start2");
  // Covers no stored value, both names, a different letter case and an unknown name. Nothing
  // stored and the unknown name both fall back to the start page.
  const struct {
    const char* stored;
    bool allModules;
  } cases[] = {{"", false}, {"RadioButton_Start2", true}, {"radiobutton_start2", true}, {"RadioButton_Start1", false}, {"Nope", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Removes the dialog of the previous round, so the choice has to come from the registry.
    FormOptions::Free();
    if (*c.stored)
      quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, group, QString::fromLatin1(c.stored));
    else
      quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, group);
    auto w = makeWindow();
    w->ShowMainmenu_Real();
    EXPECT_EQ(Form_Options, nullptr) << "choosing the first page builds no dialog";
    EXPECT_EQ(w->CurrentModuleClass == ModulePages::AllModulesPage, c.allModules);
    // Builds the dialog now, from the same stored value, and checks that it comes to the same
    // choice as the window did without it.
    EXPECT_EQ(FormOptions::Ensure(nullptr)->RadioButton_Start2->isChecked(), c.allModules);
  }
  FormOptions::Free();
  quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, group);
}

TEST(TApplicationHints, OrdinaryHintsStayUpTenSeconds) {
  // The hint handling sits in TApplication, so the test needs the process to run with that class
  // and not with a plain QApplication.
  auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->HintHidePause, 10000);
  QWidget plain;
  plain.setToolTip(QStringLiteral("hint"));
  QWidget own;
  own.setToolTip(QStringLiteral("hint"));
  own.setToolTipDuration(3000);
  for (QWidget* w : {&plain, &own}) {
    // Sent directly to the widget, the event takes the application's normal delivery path without
    // a mouse or any waiting.
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(w, &e);
  }
  // The application fills in the duration while it delivers the event, and only where the widget
  // has not set one.
  EXPECT_EQ(plain.toolTipDuration(), 10000);
  EXPECT_EQ(own.toolTipDuration(), 3000) << "a widget's own time stays";
}

TEST_F(FormQX7Test, BackupsPageInTheMainWindowLooksFinished) {
  useShippedSkin(machine);
  // Takes the test page's factory away so that the real backups page can be registered in its
  // place.
  ModulePages::Unregister(ModulePages::BackupsPage);
  TForm_MainNavi_Backups::RegisterPage();
  TForm_MainNavi_Backups::OfferHasRun = true;
  struct B {
    const char* modul;
    const char* action;
    const char* display;
    int daysAgo;
  };
  const B backups[] = {{"RC", "RC_DELETED", "37", 0},        {"ST", "ST_CHANGED", "", 1},
                       {"SM", "SM_CHANGED", "", 2},          {"AUTO", "AUTO", "", 4},
                       {"TW", "TW_CHANGED", "", 9},          {"PTC", "PTC_DELETED", "12", 15},
                       {"FA", "FA_CHANGED", ".txt", 33}};
  int n = 0;
  for (const B& b : backups) {
    // The counter makes each file name unique, giving RC_0, ST_1 and so on. It has already been
    // raised when the file content is built below.
    const QString base = QStringLiteral("%1\\%2_%3").arg(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QLatin1String(b.modul)).arg(n++);
    // The extra hour dates even the entry for 0 days in the past, not at the current moment.
    const QString ini = QStringLiteral("[Backup]\r\nModul=%1\r\nAction=%2\r\nDisplay=%3\r\nUser=tester\r\n"
                                       "DateTime=%4\r\nSavedKeys=2\r\nSavedValues=5\r\n")
                            .arg(QLatin1String(b.modul), QLatin1String(b.action), QLatin1String(b.display),
                                 global::DateTimeToText(QDateTime::currentDateTime().addDays(-b.daysAgo).addSecs(-3600)));
    machine.writeFile(base + QStringLiteral(".ini"), testkit::utf16WithBom(ini));
    // The number of empty lines grows with the counter, from 900 for the first backup to 6300 for
    // the seventh, so the files differ in size.
    machine.writeFile(base + QStringLiteral(".reg"),
                      platform::RegFile::headerBytes() + platform::RegFile::toUtf16(QStringLiteral("\r\n").repeated(900 * n)));
  }
  auto w = makeWindow();
  w->resize(1122, 737);
  w->show();
  w->Label_BreadNavi_Big10Click();
  ASSERT_EQ(w->CurrentModuleClass, ModulePages::BackupsPage);
  auto* page = qobject_cast<TForm_MainNavi_Backups*>(w->CurrentModuleForm);
  ASSERT_NE(page, nullptr);
  // A row has to be selected before the picture is taken, as the page is checked below for showing
  // Image_SelectedBackup.
  page->SelectShownRows({1});
  pumpFor(50);
  const QImage shot = w->grab().toImage();
  const QString file = QDir(QStringLiteral(TRV_TEST_OUTPUT_DIR)).filePath(QStringLiteral("backups_page.png"));
  ASSERT_TRUE(shot.save(file));
  // Dark navigation column, light page.
  EXPECT_LT(qGray(shot.pixel(100, 600)), 80);
  EXPECT_GT(qGray(shot.pixel(700, 400)), 200);
  EXPECT_TRUE(page->Image_SelectedBackup->isVisible());
  // The page's copy of the size grip sits in the bottom corner of the window.
  TImage* grip = nullptr;
  // The grip is recognised by its diagonal resize cursor. Should several images carry it, the last
  // one found is used.
  for (auto* img : page->Panel_Unten->findChildren<TImage*>())
    if (img->cursor().shape() == Qt::SizeFDiagCursor)
      grip = img;
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->isVisible());
  // This maps the point just past the grip's last pixel, so width - 2 here means the same 2 px gap
  // that the main window's own grip has with width - 3.
  EXPECT_EQ(grip->mapTo(w.get(), QPoint(grip->width(), grip->height())),
            QPoint(w->width() - 2, w->height() - 2));
  w->setWindowState(Qt::WindowMaximized);
  w->Update_MaximizeButtons_and_Sizegrip();
  EXPECT_FALSE(grip->isVisibleTo(page)) << "the docked page's grip follows the main one";
}

#include "FormQX7Test.moc"
