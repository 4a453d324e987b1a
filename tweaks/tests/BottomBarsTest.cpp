// The bottom bars of the context-menu manager, the link checker and the icon saver as a person
// sees them: every button inside its bar, none over another, and the back button drawn whole.
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "tests/testkit/BarLayout.h"
#include "tweaks/cm/FormCM.h"
#include "tweaks/is/FormIS.h"
#include "tweaks/lnks/FormLNKs.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

using tweaktest::GuiEnvironment;

namespace {

struct Bar {
  QWidget* window;
  QWidget* bar;
  TQuibButton2* back;
};

TEST(BottomBars, EveryButtonInsideNoneCoveredTheBackButtonWhole) {
  GuiEnvironment env;
  const std::pair<const char*, std::function<Bar()>> windows[] = {
      {"context menus", [] {
         auto* w = new TForm_CM;
         w->QuibThreadTimer_Starter->setEnabled(false);
         return Bar{w, w->Panel_Unten, w->QuibButton_MainMenu};
       }},
      {"link checker", [] {
         auto* w = new TForm_LNKs;
         w->QuibThreadTimer_AutoStartSearch->setEnabled(false);
         return Bar{w, w->Panel_Unten, w->QuibButton_MainMenu};
       }},
      {"icon saver", [] {
         auto* w = new TForm_IS;
         w->QuibThreadTimer1->setEnabled(false);
         return Bar{w, w->Panel_Unten, w->QuibButton_MainMenu};
       }},
  };
  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    const Bar b = make();
    std::unique_ptr<QWidget> owner(b.window);
    for (const QSize size : {QSize(900, 600), QSize(1280, 800)}) {
      b.window->resize(size);
      b.window->show();
      QCoreApplication::processEvents();
      EXPECT_EQ(testkit::BarProblems(b.bar).join(u'\n').toStdString(), "") << size.width();
      EXPECT_EQ(testkit::LopsidedPainting(b.back).toStdString(), "") << size.width();
    }
  }
}

} // namespace
