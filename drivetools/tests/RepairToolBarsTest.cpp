// The bottom bars of defragmentation, the disk check, undelete and the stream window as a person
// sees them: every button shown with a size and its whole caption, inside the bar, none over
// another; the back button shows its arrow and its frame whole in its square.
#include "drivetools/defrag/FormDEFRAG.h"
#include "drivetools/defrag/FormDiskDoctor.h"
#include "drivetools/undelete/FormADS.h"
#include "drivetools/undelete/FormUNDELETE.h"

#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The windows start their first search from a timer; a look at the bar needs none of it.
void stopTimers(QWidget* w) {
  for (TQuibThreadTimer* t : w->findChildren<TQuibThreadTimer*>())
    t->setEnabled(false);
}

TEST(RepairToolBars, EveryButtonWholeInsideItsBarTheBackButtonWithItsArrow) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  ASSERT_TRUE(machine.machine()->installShippedFiles());  // the skin with the back arrow
  nogui_skinSelector::Skin_ResolveFolder();

  const std::pair<const char*, std::function<QWidget*()>> windows[] = {
      {"defragmentation", [] { return static_cast<QWidget*>(new TForm_DEFRAG); }},
      {"disk check", [] { return static_cast<QWidget*>(new TForm_DiskDoctor); }},
      {"undelete", [] { return static_cast<QWidget*>(new TForm_UNDELETE); }},
      {"streams", [] { return static_cast<QWidget*>(new TForm_ADS); }},
  };
  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    std::unique_ptr<QWidget> window(make());
    stopTimers(window.get());
    auto* bar = window->findChild<QWidget*>(u"Panel_Unten"_s);
    ASSERT_NE(bar, nullptr);
    auto* back = bar->findChild<TQuibButton2*>(u"QuibButton_MainMenu"_s);
    ASSERT_NE(back, nullptr);
    for (const QSize size : {QSize(900, 600), QSize(1280, 800)}) {
      window->resize(size);
      window->show();
      stopTimers(window.get());
      QApplication::processEvents();
      EXPECT_EQ(testkit::BarProblems(bar).join(u'\n').toStdString(), "") << size.width();
      for (TQuibButton* b : bar->findChildren<TQuibButton*>()) {
        if (b->isVisible())
          EXPECT_GE(b->width(), b->AutoWidthFor()) << b->objectName().toStdString() << ": its caption is cut";
      }
      EXPECT_FALSE(back->Glyph().isNull()) << "the back button is an empty box";
      EXPECT_EQ(testkit::LopsidedPainting(back).toStdString(), "") << size.width();
    }
  }
}

} // namespace
