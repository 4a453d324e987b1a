// The bottom bars of the drive tools' windows as a person sees them: after the window is shown
// and its layouts have run, every button of the bar is shown with a size, lies inside its bar
// and the window, and the back button shows its arrow and its whole frame.
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/duplicates/FormDF.h"
#include "drivetools/filemanager/FormFM.h"
#include "drivetools/wiper/FormFW.h"

#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QImage>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BarCase {
  const char* window;
  std::function<QWidget*()> make;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.window; }

class BottomBars : public ::testing::TestWithParam<BarCase> {
protected:
  testkit::TestMachine machine;
  void SetUp() override {
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());  // the skin with the back arrow
    nogui_skinSelector::Skin_ResolveFolder();
  }
};

QString nameOf(const QWidget* w) { return w->objectName(); }

TEST_P(BottomBars, EveryButtonShowsWholeInsideItsBar) {
  std::unique_ptr<QWidget> window(GetParam().make());
  window->resize(900, 640);
  window->show();
  QApplication::processEvents();
  auto* bar = window->findChild<QWidget*>(u"Panel_Unten"_s);
  ASSERT_NE(bar, nullptr);
  const QRect inWindow(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
  EXPECT_TRUE(window->rect().contains(inWindow)) << "bar " << inWindow.x() << "," << inWindow.y();
  EXPECT_GT(bar->height(), 0);

  int buttons = 0;
  for (QWidget* b : bar->findChildren<QWidget*>()) {
    if (!qobject_cast<TQuibButton*>(b) && !qobject_cast<TQuibButton2*>(b))
      continue;
    ++buttons;
    const std::string name = nameOf(b).toStdString();
    EXPECT_TRUE(b->isVisible()) << name;
    EXPECT_GT(b->width(), 0) << name;
    EXPECT_GT(b->height(), 0) << name;
    EXPECT_TRUE(bar->rect().contains(b->geometry())) << name << " at " << b->x() << "," << b->y() << " "
                                                     << b->width() << "x" << b->height();
    if (auto* flat = qobject_cast<TQuibButton*>(b)) {
      EXPECT_GE(flat->width(), flat->AutoWidthFor()) << name << ": its caption is cut";
    }
  }
  EXPECT_GE(buttons, 3);

  // The back button: its arrow, and its rounded frame whole (the right edge drawn, not cut).
  auto* back = bar->findChild<TQuibButton2*>(u"QuibButton_MainMenu"_s);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->Glyph().isNull());
  const QImage picture = back->grab().toImage();
  const int dpr = int(picture.devicePixelRatio());
  const QColor rightEdge = picture.pixelColor(picture.width() - dpr, picture.height() / 2);
  EXPECT_NE(rightEdge.rgb(), back->FaceColor_Normal.rgb()) << "the frame's right edge is cut off";
  const QColor leftEdge = picture.pixelColor(0, picture.height() / 2);
  EXPECT_NE(leftEdge.rgb(), back->FaceColor_Normal.rgb());
}

INSTANTIATE_TEST_SUITE_P(
    DriveTools, BottomBars,
    ::testing::Values(BarCase{"DuplicateFinder", [] { return static_cast<QWidget*>(new TForm_DF); }},
                      BarCase{"FileWiper", [] { return static_cast<QWidget*>(new TForm_FW); }},
                      BarCase{"FileTools", [] { return static_cast<QWidget*>(new TForm_FM); }},
                      BarCase{"DiskSpace", [] { return static_cast<QWidget*>(new TForm_DSP); }}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.window); });

} // namespace
