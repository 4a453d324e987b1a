/*
 * Tests how two image controls switch pictures and how the capacity bar paints its texts. The
 * image tests drive a control with enter, press, release and leave and compare Picture() with
 * solid test images, one for each state, so that the picture tells which state was chosen. The bar
 * tests paint the widget with grab() and look for dark pixels in given rows, since the exact
 * glyphs depend on the font; number formatting is checked directly through FormatValue.
 */
#include "LookTestUtil.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "tests/testkit/InterfaceLanguage.h"

#include <gtest/gtest.h>

using namespace looktest;

namespace {

QImage solid(QRgb c) {
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}
// Neighbouring pictures differ by a single step of blue, invisible to the eye but enough for the
// pixel comparison of QImage. They are built before main() runs, which QImage allows and QPixmap
// would not.
const QImage kNormal = solid(0xFF000001), kHigh = solid(0xFF000002), kPressed = solid(0xFF000003),
             kHover = solid(0xFF000004), kDown = solid(0xFF000005), kDisabled = solid(0xFF000006),
             kActive = solid(0xFF000007);

} // namespace

TEST(ZarnelMouseImage3State, EnterPressReleaseLeave) {
  QWidget parent;
  auto* img = new TZarnelMouseImage3State(&parent);
  // Placed away from the origin so that the one-pixel shift of a press, from 10,20 to 11,21, and
  // its way back are measured against a real position.
  img->move(10, 20);
  img->setPicture_Normal(kNormal);
  img->setPicture_Highlight(kHigh);
  img->setPicture_Pressed(kPressed);
  EXPECT_TRUE(img->Stretch());
  EXPECT_EQ(img->Picture(), kNormal);
  enter(img);
  EXPECT_EQ(img->Picture(), kHigh);
  press(img);
  EXPECT_EQ(img->Picture(), kPressed);
  EXPECT_EQ(img->pos(), QPoint(11, 21));
  release(img);
  EXPECT_EQ(img->pos(), QPoint(10, 20));
  // The mouse is still over the control after the release, so it returns to the highlight picture
  // and not to the normal one.
  EXPECT_EQ(img->Picture(), kHigh);
  leave(img);
  EXPECT_EQ(img->Picture(), kNormal);
  img->setPicture_Normal(QImage());  // nothing is ignored
  EXPECT_EQ(img->Picture_Normal(), kNormal);
}

TEST(ZarnelMouseImage3State, PressDragOutReleaseEndsNormalAndInPlace) {
  QWidget parent;
  auto* img = new TZarnelMouseImage3State(&parent);
  img->setPicture_Normal(kNormal);
  img->setPicture_Highlight(kHigh);
  img->setPicture_Pressed(kPressed);
  enter(img);
  press(img);
  // The mouse leaves while the button is held. The release that follows must still take back the
  // shift, and must choose the normal picture because the mouse is outside by then.
  leave(img);
  release(img, QPoint(-5, -5));
  EXPECT_EQ(img->pos(), QPoint(0, 0));
  EXPECT_EQ(img->Picture(), kNormal);
}

TEST(ZarnelMouseImage3State, OwnReleaseHandlerLeavesItPressedAndOffByOne) {
  QWidget parent;
  auto* img = new TZarnelMouseImage3State(&parent);
  img->setPicture_Normal(kNormal);
  img->setPicture_Pressed(kPressed);
  int ups = 0;
  // A handler set here takes the place of the control's own release step: picture and shift stay
  // as the press left them, and putting them back falls to the handler.
  img->OnMouseUp = [&](QObject*, Qt::MouseButton, QPoint) { ++ups; };
  press(img);
  release(img);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(img->Picture(), kPressed);
  EXPECT_EQ(img->pos(), QPoint(1, 1));
}

TEST(ZarnelMouseImage3State, DisabledChangesNothingButTheInsideFlag) {
  QWidget parent;
  auto* img = new TZarnelMouseImage3State(&parent);
  img->setPicture_Normal(kNormal);
  img->setPicture_Highlight(kHigh);
  int leaves = 0;
  img->OnMouseLeave = [&](QObject*) { ++leaves; };
  img->setEnabled(false);
  enter(img);
  press(img);
  // The inside flag follows the mouse even while the control is disabled; picture, position and
  // the leave handler do not react.
  EXPECT_TRUE(img->MouseInside());
  EXPECT_EQ(img->Picture(), kNormal);
  EXPECT_EQ(img->pos(), QPoint(0, 0));
  leave(img);
  EXPECT_EQ(leaves, 0);
  img->setEnabled(true);
  enter(img);
  leave(img);
  EXPECT_EQ(leaves, 1);
}

// A disabled switch must not look usable: it paints its picture grey and faint, and colour
// again once enabled.
TEST(ZarnelMouseImage3State, DisabledLooksDisabled) {
  QWidget parent;
  parent.resize(40, 40);
  auto* img = new TZarnelMouseImage3State(&parent);
  QImage green(20, 20, QImage::Format_ARGB32);
  green.fill(qRgb(0x20, 0xC0, 0x40));
  img->setPicture_Normal(green);
  img->setGeometry(0, 0, 20, 20);
  // Paints the control anew at each call and reads the middle pixel of its 20 x 20 area.
  const auto centre = [&] { return img->grab().toImage().pixel(10, 10); };
  const QRgb on = centre();
  EXPECT_EQ(on, qRgb(0x20, 0xC0, 0x40));
  img->setEnabled(false);
  const QRgb off = centre();
  EXPECT_NE(off, on);
  // Grey means nearly equal channels. In the picture red and green are 0x20 and 0xC0, 160 apart,
  // so a limit of 8 leaves room for rounding but not for a green tint.
  EXPECT_LE(std::abs(qRed(off) - qGreen(off)), 8) << "grey, not green";
  EXPECT_LE(std::abs(qGreen(off) - qBlue(off)), 8) << "grey, not green";
  img->setEnabled(true);
  // Exact equality shows that the grey is applied while painting and the stored picture stays
  // untouched.
  EXPECT_EQ(centre(), on);
}

class NaviImage : public ::testing::Test {
protected:
  void SetUp() override {
    // Owned by parent, which deletes it. GoogleTest builds a new fixture for each test, so no
    // state carries over.
    img = new TQuibNaviImage(&parent);
    img->setPicture_Normal(kNormal);
    img->setPicture_Hover(kHover);
    img->setPicture_Down(kDown);
    img->setPicture_Disabled(kDisabled);
    img->setPicture_Active(kActive);
  }
  QWidget parent;
  TQuibNaviImage* img = nullptr;
};

TEST_F(NaviImage, HoverDownAndRelease) {
  EXPECT_EQ(img->ExtraData, nullptr);
  enter(img);
  EXPECT_EQ(img->Picture(), kHover);
  press(img);
  EXPECT_EQ(img->Picture(), kDown);
  release(img);
  EXPECT_EQ(img->Picture(), kHover);
  leave(img);
  EXPECT_EQ(img->Picture(), kNormal);
}

TEST_F(NaviImage, ActivePinsItsPictureAgainstHovering) {
  img->setActive(true);
  EXPECT_EQ(img->Picture(), kActive);
  enter(img);
  EXPECT_EQ(img->Picture(), kActive);
  leave(img);
  EXPECT_EQ(img->Picture(), kActive);
  enter(img);
  // Active holds its picture against enter and leave, not against the button, so the release ends
  // on hover although Active is still set.
  press(img);  // a press still shows down and hover
  EXPECT_EQ(img->Picture(), kDown);
  release(img);
  EXPECT_EQ(img->Picture(), kHover);
  img->setActive(false);
  EXPECT_EQ(img->Picture(), kHover);
}

TEST_F(NaviImage, DisablingShowsDisabledAndEnablingDoesNotRestoreActive) {
  img->setActive(true);
  img->setEnabled(false);
  EXPECT_EQ(img->Picture(), kDisabled);
  enter(img);
  EXPECT_EQ(img->Picture(), kDisabled);
  img->setEnabled(true);
  // The mouse came in while the control was disabled and this was remembered, so enabling shows
  // hover rather than the active picture.
  EXPECT_EQ(img->Picture(), kHover);
  leave(img);
  EXPECT_EQ(img->Picture(), kHover);  // still Active: leaving changes nothing
}

// A disabled picture made on demand is made once, when first shown or asked for; a picture set
// before that replaces it unmade.
TEST_F(NaviImage, DisabledPictureOnDemandIsMadeOnceWhenFirstNeeded) {
  int made = 0;
  img->setPicture_DisabledOnDemand([&] {
    ++made;
    return kDisabled;
  });
  // Runs through hover, down and normal without needing the disabled picture, so the function must
  // not have been called yet.
  enter(img);
  press(img);
  release(img);
  leave(img);
  EXPECT_EQ(made, 0);
  img->setEnabled(false);
  EXPECT_EQ(img->Picture(), kDisabled);
  EXPECT_EQ(img->Picture_Disabled(), kDisabled);
  img->setEnabled(true);
  // Disabled a second time to show that the picture made before is kept and used again.
  img->setEnabled(false);
  EXPECT_EQ(made, 1);

  img->setEnabled(true);
  img->setPicture_DisabledOnDemand([&] {
    ++made;
    return kNormal;
  });
  // Set while the function is still waiting, so the function is dropped: made stays at 1 and its
  // kNormal does not appear.
  img->setPicture_Disabled(kActive);
  img->setEnabled(false);
  EXPECT_EQ(img->Picture(), kActive);
  EXPECT_EQ(made, 1);
}

#include "foundation/CapacityBar.h"

// Columns of the image that hold any pixel darker than the background, within rows [top, bottom).
static bool inkInRows(const QImage& img, int top, int bottom, int fromX = 0) {
  for (int y = top; y < bottom && y < img.height(); ++y)
    for (int x = fromX; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 160)
        return true;
  return false;
}

TEST(CapacityBar, LegendThatDoesNotFitWrapsInsteadOfRunningOffTheEdge) {
  TCapacityBar bar;
  bar.setStyleSheet(QStringLiteral("background: white"));
  bar.setAutoFillBackground(true);
  bar.TotalCaption = QStringLiteral("Total");
  bar.FreeCaption = QStringLiteral("Free");
  for (const char* c : {"First part of the bar", "Second part of the bar", "Third part of the bar"})
    bar.Items.append({QString::fromLatin1(c), 10, QColor(Qt::blue)});
  bar.TotalValue = 40;
  const QFontMetrics fm = bar.fontMetrics();
  // Has to match the vertical distances the bar paints with. At a font height of 15 it is 49, and
  // the second legend line is then looked for in rows 68 to 82.
  const int legendTop = fm.height() + 4 + 22 + 8;
  // Wide enough for about two legend entries, so three of this length have to wrap, and high
  // enough for three legend lines.
  bar.resize(fm.horizontalAdvance(QStringLiteral("First part of the bar: 10.00")) * 2 + 80, legendTop + 3 * (fm.height() + 4));
  const QImage img = bar.grab().toImage();
  // A second legend line exists.
  EXPECT_TRUE(inkInRows(img, legendTop + fm.height() + 4, legendTop + 2 * fm.height() + 4));
}

TEST(CapacityBar, EmptiedCaptionAndFormatWriteNoTotalLine) {
  TCapacityBar bar;
  bar.setStyleSheet(QStringLiteral("background: white"));
  bar.setAutoFillBackground(true);
  bar.Items.append({QStringLiteral("Used"), 10, QColor(Qt::blue)});
  bar.TotalValue = 40;
  bar.resize(300, 80);
  const int textRows = bar.fontMetrics().height();
  bar.TotalCaption.clear();
  bar.CapacityFormat.clear();
  EXPECT_FALSE(inkInRows(bar.grab().toImage(), 0, textRows));
  bar.TotalCaption = QStringLiteral("Total");
  bar.CapacityFormat = TCapacityBar::ValueFormat{0, QStringLiteral("KB")};
  // Counter-check on the same rows: with caption and format back there is ink, so the check before
  // did not pass merely because nothing is painted there.
  EXPECT_TRUE(inkInRows(bar.grab().toImage(), 0, textRows));
}

// The unit is a translation and so only text: printf conversions in it are written as they stand.
// The number carries the interface language's group and decimal marks, as every other number of
// the window beside it.
TEST(CapacityBar, UnitIsTextNeverAFormat) {
  // The cases cover rounding (1.256 gives 1.26), no trailing space when the unit is empty, and a
  // format whose third field is false, which gives an empty text whatever its unit and value. The
  // German rows swap the marks: 1662.4 without decimals is "1.662 KB" instead of "1,662 KB".
  const struct {
    const char* name;
    const char* language;
    TCapacityBar::ValueFormat format;
    double value;
    QString shown;
  } cases[] = {
      {"seconds", "en-us", {2, QStringLiteral("s")}, 1.256, QStringLiteral("1.26 s")},
      {"no unit", "en-us", {0, QString()}, 41.6, QStringLiteral("42")},
      {"conversions", "en-us", {2, QStringLiteral("%s%s%s%s%n%n %1 %%")}, 3, QStringLiteral("3.00 %s%s%s%s%n%n %1 %%")},
      {"emptied", "en-us", {2, QStringLiteral("s"), false}, 3, QString()},
      {"grouped", "en-us", {0, QStringLiteral("KB")}, 1662.4, QStringLiteral("1,662 KB")},
      {"grouped decimals", "en-us", {2, QStringLiteral("s")}, 1234.5, QStringLiteral("1,234.50 s")},
      {"German grouped", "de-de", {0, QStringLiteral("KB")}, 1662.4, QStringLiteral("1.662 KB")},
      {"German decimals", "de-de", {2, QStringLiteral("s")}, 1.256, QStringLiteral("1,26 s")},
      {"German no unit", "de-de", {0, QString()}, 999, QStringLiteral("999")},
  };
  for (const auto& c : cases) {
    // FormatValue takes no language argument, so the interface language has to be in place before
    // the call and stay for this pass.
    const testkit::InterfaceLanguage language(QString::fromLatin1(c.language));
    EXPECT_EQ(TCapacityBar::FormatValue(c.format, c.value), c.shown) << c.name;
  }
  // And painted without harm.
  TCapacityBar bar;
  bar.Items = {{QStringLiteral("Used"), 10, QColor(Qt::blue)}};
  bar.FreeCaption = QStringLiteral("Free");
  bar.TotalValue = 40;
  // Index 2 is the "conversions" row with %s and %n in its unit. A row inserted above it would
  // quietly change what is painted here.
  bar.CapacityFormat = bar.FreeFormat = bar.LegendFormat = cases[2].format;
  bar.resize(300, 80);
  EXPECT_FALSE(bar.grab().isNull());
}
