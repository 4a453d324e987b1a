/*
 * Drives the switcher that holds back requests for a module or the main menu until a tick carries
 * them out. Recorder supplies the callbacks that the switcher calls, so each test can make
 * requests, tick by hand or let the timer run, and compare what was called and in which order.
 */
#include "shell/TMainMenuSwitcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The hooks capture this, so the recorder must stay alive for as long as the switcher may tick.
struct Recorder {
  QStringList switches;
  int mainMenus = 0;
  bool busy = false;
  void attach(TMainMenuSwitcher& s) {
    s.ChangeModule_Real = [this](const QString& c, bool start) {
      switches << c + (start ? QStringLiteral("/start") : QString());
    };
    s.ShowMainmenu_Real = [this] { ++mainMenus; };
    s.IsBusy = [this] { return busy; };
  }
};

} // namespace

TEST(TMainMenuSwitcher, LastRequestWinsTheOneSlot) {
  TMainMenuSwitcher s;
  Recorder r;
  r.attach(s);
  s.ChangeModule(QStringLiteral("TForm_DC"), false);
  // Replaces the TForm_DC request along with its start flag, so the tick yields the single entry
  // "TForm_RC/start".
  s.ChangeModule(QStringLiteral("TForm_RC"), true);
  EXPECT_TRUE(s.flag_ChangeModuleNow());
  EXPECT_EQ(s.ChangeTo_FormClass(), QStringLiteral("TForm_RC"));
  s.tick();
  EXPECT_EQ(r.switches, QStringList{QStringLiteral("TForm_RC/start")});
  EXPECT_FALSE(s.flag_ChangeModuleNow());
  // The first tick emptied the slot, so a second one must not switch again.
  s.tick();
  EXPECT_EQ(r.switches.size(), 1);
}

TEST(TMainMenuSwitcher, MainMenuBeforeSwitchInOneTick) {
  TMainMenuSwitcher s;
  QStringList order;
  // IsBusy is left unset here; a tick has to work without it.
  s.ShowMainmenu_Real = [&] { order << QStringLiteral("main"); };
  s.ChangeModule_Real = [&](const QString& c, bool) { order << c; };
  s.ShowMainmenu();
  s.ChangeModule(QStringLiteral("TForm_SM"), false);
  s.tick();
  EXPECT_EQ(order, (QStringList{QStringLiteral("main"), QStringLiteral("TForm_SM")}));
}

TEST(TMainMenuSwitcher, WaitsWhileAHandlerIsOnTheStack) {
  TMainMenuSwitcher s;
  Recorder r;
  r.attach(s);
  r.busy = true;
  s.ChangeModule(QStringLiteral("TForm_DC"), false);
  s.ShowMainmenu();
  // Ticks during the busy time must keep both requests, not drop them.
  s.tick();
  s.tick();
  EXPECT_TRUE(r.switches.isEmpty());
  EXPECT_EQ(r.mainMenus, 0);
  r.busy = false;
  s.tick();
  EXPECT_EQ(r.switches, QStringList{QStringLiteral("TForm_DC")});
  EXPECT_EQ(r.mainMenus, 1);
}

TEST(TMainMenuSwitcher, TimerCarriesOutWithinAFewTicks) {
  TMainMenuSwitcher s;
  Recorder r;
  r.attach(s);
  s.ChangeModule(QStringLiteral("TForm_IC"), false);
  QElapsedTimer t;
  t.start();
  // The loop ends at the first switch; the 60 seconds only stop a run whose timer never fires.
  while (r.switches.isEmpty() && t.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(r.switches, QStringList{QStringLiteral("TForm_IC")});
  EXPECT_EQ(TMainMenuSwitcher::TickMs, 50);
}
