/*
 * Pins the look and behaviour of three button widgets by setting them up in code, sending them
 * mouse events and reading back widths and single pixels of the rendered image. Expected widths
 * come from QFontMetrics on the button's own font plus fixed paddings, so they hold whatever font
 * the machine supplies. Pixel checks use exact colours at points clear of the caption. Each test
 * builds its own button, and the order of setters, events and renders within a test is part of
 * what it checks.
 */
#include "LookTestUtil.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibUnicodeSTButton.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace looktest;

TEST(QuibButton2, DefaultsAndAutoWidth) {
  TQuibButton2 b;
  EXPECT_EQ(b.height(), 33);
  EXPECT_EQ(b.AutoWidthMin, 80);
  EXPECT_EQ(b.RoundingX(), 10);
  EXPECT_EQ(b.FaceColor_ActionButton, QColor(0, 103, 192));
  EXPECT_EQ(b.Font().pointSize(), 10);
  b.setCaption(QStringLiteral("Ok"));
  // "Ok" plus its padding is narrower than AutoWidthMin, so the minimum of 80 decides; the long
  // caption below exceeds it and sets the width itself.
  EXPECT_EQ(b.width(), 80);
  const QString longText = QStringLiteral("A rather long caption for a button");
  b.setCaption(longText);
  const int cx = QFontMetrics(b.Font()).horizontalAdvance(longText);
  EXPECT_EQ(b.width(), cx + 20);
  b.setDropDownArrow(true);
  // The arrow adds 16 to the 20 of padding. The 16 px glyph below adds its own width once more, so
  // a caption of 200 px would give 220, 236 and then 252.
  EXPECT_EQ(b.width(), cx + 36);
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(Qt::red);
  b.setGlyph(glyph);
  EXPECT_EQ(b.width(), cx + 16 + 36);
}

// A button held to a size other than its caption's (a square back button, a stretched one) draws
// its whole frame within that size and its caption in the middle, never cut at its edge.
TEST(QuibButton2, HeldToAFixedSizeDrawsFrameAndCaptionWithinIt) {
  // One size lies below the automatic minimum of 80 and the other well above it, so both a
  // squeezed and a stretched button are covered.
  const struct {
    const char* caption;
    QSize size;
  } cases[] = {{"\u2190", {40, 40}}, {"Ok", {200, 33}}};
  for (const auto& c : cases) {
    TQuibButton2 b;
    b.setCaption(QString::fromUtf8(c.caption));
    b.setFixedSize(c.size);
    b.BorderColor = QColor(255, 0, 0);
    b.FaceColor_Normal = QColor(255, 255, 255);
    b.FontColor_NormalEnabled = QColor(0, 0, 0);
    const QImage img = render(&b);
    ASSERT_EQ(img.size(), c.size) << c.caption;
    const int mid = c.size.height() / 2;
    EXPECT_EQ(img.pixel(0, mid), QColor(255, 0, 0).rgb()) << c.caption;
    EXPECT_EQ(img.pixel(c.size.width() - 1, mid), QColor(255, 0, 0).rgb()) << c.caption;
    // Starting values that cross: if no dark pixel is found, right stays -1 and the ASSERT_GE
    // below stops the test before a centre is worked out from nothing.
    int left = c.size.width(), right = -1;
    for (int y = 1; y < img.height() - 1; ++y)
      for (int x = 1; x < img.width() - 1; ++x)
        if (qRed(img.pixel(x, y)) < 128) {  // the black caption, not the red frame
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, left) << c.caption << ": no caption drawn";
    // The middle of the ink may be 2 px off, for integer halves and uneven glyph edges: ink from
    // 12 to 27 in a width of 40 gives 19 against 20.
    EXPECT_LE(std::abs((left + right) / 2 - c.size.width() / 2), 2) << c.caption << " drawn from " << left << " to " << right;
  }
}

// Runs one button through disabled, enabled under the mouse, and left again. Pixel (5, 16) is on
// the middle row of the 33 px height and left of the centred caption, so it shows the plain face
// colour of each state.
TEST(QuibButton2, DisabledShowsNoHoverAndFiresNoEventsButTracksTheMouse) {
  TQuibButton2 b;
  b.setCaption(QStringLiteral("Go"));
  b.FaceColor_Normal = QColor(255, 255, 255);
  b.FaceColor_Normal_Hover = QColor(0, 200, 0);
  b.FaceColor_Disabled = QColor(100, 100, 100);
  int enters = 0, leaves = 0, clicks = 0, ups = 0;
  b.OnMouseEnter = [&](QObject*) { ++enters; };
  b.OnMouseLeave = [&](QObject*) { ++leaves; };
  b.OnClick = [&](QObject*) { ++clicks; };
  b.OnMouseUp = [&](QObject*, Qt::MouseButton, QPoint) { ++ups; };
  b.setEnabled(false);
  enter(&b);
  EXPECT_TRUE(b.MouseInside());
  EXPECT_EQ(render(&b).pixel(5, 16), QColor(100, 100, 100).rgb());
  click(&b);
  leave(&b);
  EXPECT_FALSE(b.MouseInside());
  // The counters only go up, so a sum of 0 proves that none of the four handlers ran.
  EXPECT_EQ(enters + leaves + clicks + ups, 0);
  // Enabled while the mouse is inside: hover colours at once.
  enter(&b);
  b.setEnabled(true);
  // No second enter event is sent: the hover colour has to come from the mouse position tracked
  // while the button was disabled.
  EXPECT_EQ(render(&b).pixel(5, 16), QColor(0, 200, 0).rgb());
  click(&b);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ups, 1);
  leave(&b);
  EXPECT_EQ(leaves, 1);  // assigned without OnMouseEnter having fired: still called
  EXPECT_EQ(render(&b).pixel(5, 16), QColor(255, 255, 255).rgb());
}

TEST(QuibButton2, ActionButtonColoursAndClickFromCode) {
  TQuibButton2 b;
  b.setActionButton(true);
  b.setCaption(QStringLiteral("Start"));
  EXPECT_EQ(render(&b).pixel(6, 16), QColor(0, 103, 192).rgb());
  enter(&b);
  EXPECT_EQ(render(&b).pixel(6, 16), QColor(30, 91, 160).rgb());
  QObject* sender = nullptr;
  b.OnClick = [&](QObject* s) { sender = s; };
  // Click() needs no mouse event, yet the handler must still receive the button itself as its
  // sender.
  b.Click();
  EXPECT_EQ(sender, &b);
}

TEST(QuibButton, ActionButtonIsAFilledBlockAndDisabledGetsTheDisabledFrame) {
  TQuibButton b;
  b.setCaption(QStringLiteral("Do"));
  b.setActionButton(true);
  QImage img = render(&b);
  EXPECT_EQ(img.pixel(0, 0), QColor(247, 164, 11).rgb());
  EXPECT_EQ(img.pixel(3, 3), QColor(247, 164, 11).rgb());
  enter(&b);
  EXPECT_EQ(render(&b).pixel(3, 3), QColor(247, 189, 11).rgb());
  leave(&b);
  b.setEnabled(false);
  img = render(&b);
  EXPECT_EQ(img.pixel(0, 0), QColor(168, 170, 176).rgb());
  // The disabled frame is checked at 0 and 1, so it is at least two pixels thick. At (3, 3),
  // inside it, the test asks only that the action colour is gone.
  EXPECT_EQ(img.pixel(1, 1), QColor(168, 170, 176).rgb());
  EXPECT_NE(img.pixel(3, 3), QColor(247, 164, 11).rgb());
}

TEST(QuibButton, CaptionlessDropDownDrawsArrowFromTwoAndFrameOpenOnTheLeft) {
  TQuibButton b;
  // Automatic width goes off before the resize, so that setting the arrow afterwards cannot
  // replace the 40 px the pixel positions below rely on.
  b.AutoWidth = false;
  b.resize(40, 33);
  b.setDropDownArrow(true);
  b.setFontColor(Qt::black);
  const QImage img = render(&b);
  // 33 / 2 - 1 = 15 is the arrow's top row: black from x = 2 to 9, no longer at 10, and still
  // black at x = 6 three rows down.
  const int ay = 33 / 2 - 1;
  EXPECT_EQ(img.pixel(2, ay), QColor(Qt::black).rgb());
  EXPECT_EQ(img.pixel(9, ay), QColor(Qt::black).rgb());
  EXPECT_NE(img.pixel(10, ay), QColor(Qt::black).rgb());
  EXPECT_EQ(img.pixel(6, ay + 3), QColor(Qt::black).rgb());
  // Bands top, bottom and right; nothing on the left edge in the middle.
  EXPECT_EQ(img.pixel(20, 1), QColor(247, 164, 11).rgb());
  EXPECT_EQ(img.pixel(39, 16), QColor(247, 164, 11).rgb());
  EXPECT_NE(img.pixel(0, 16), QColor(247, 164, 11).rgb());
}

TEST(QuibButton, AutoWidthFormula) {
  TQuibButton b;
  b.setCaption(QStringLiteral("Ok"));
  EXPECT_EQ(b.width(), 80);
  // The lower minimum takes effect with the next setCaption, which measures again; from here the
  // caption plus 20 decides the width.
  b.AutoWidthMin = 10;
  b.setCaption(QStringLiteral("Okay"));
  EXPECT_EQ(b.width(), QFontMetrics(b.Font()).horizontalAdvance(QStringLiteral("Okay")) + 20);
}

// The caption's width is kept between measurements: each change of caption or font must
// measure anew, in both button kinds.
template <typename Button>
void expectWidthFollowsCaptionAndFont() {
  Button b;
  // A minimum of 10 is below the padding of 20 alone, so it can never hide a wrong caption width.
  b.AutoWidthMin = 10;
  const QFont normal = b.Font();
  QFont large = normal;
  large.setPixelSize(40);
  QFont bold = large;
  bold.setBold(true);
  const QString shortText = QStringLiteral("Scan"), longText = QStringLiteral("Scan the whole machine");
  // From the second step on, each step changes either the font or the caption, not both, and the
  // last returns to the first pair. A width kept from an earlier step therefore shows up as a
  // mismatch.
  const struct {
    const QFont* font;
    const QString* caption;
  } steps[] = {{&normal, &shortText}, {&large, &shortText}, {&large, &longText},
               {&bold, &longText}, {&normal, &longText}, {&normal, &shortText}};
  for (const auto& s : steps) {
    b.setFont(*s.font);
    // On a step that changes the font alone this passes the text the button already has, so a
    // measurement remembered by text only would give the old font's width.
    b.setCaption(*s.caption);
    const int want = QFontMetrics(*s.font).horizontalAdvance(*s.caption) + 20;
    EXPECT_EQ(b.width(), want) << s.caption->toStdString() << " at " << s.font->pixelSize();
    EXPECT_EQ(b.AutoWidthFor(), want);
  }
}

TEST(QuibButtons, AutoWidthFollowsEveryCaptionAndFontChange) {
  expectWidthFollowsCaptionAndFont<TQuibButton>();
  expectWidthFollowsCaptionAndFont<TQuibButton2>();
}

TEST(QuibUnicodeSTButton, LayoutShadowAndHoverFont) {
  TQuibUnicodeSTButton b;
  EXPECT_EQ(b.Caption, QStringLiteral("xxxxxx"));
  EXPECT_EQ(b.height(), 25);
  EXPECT_EQ(b.CaptionX(), 4);  // no glyph: text starts 4 px in
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(Qt::blue);
  b.setGlyph(glyph);
  // 4 px of margin plus the glyph's 16.
  EXPECT_EQ(b.CaptionX(), 20);
  EXPECT_EQ(b.AutoWidthFor(), QFontMetrics(b.Font()).horizontalAdvance(b.Caption) + 20);
  b.setShadow(true);
  // The shadow takes one more pixel than the 20 for glyph and margin.
  EXPECT_EQ(b.AutoWidthFor(), QFontMetrics(b.Font()).horizontalAdvance(b.Caption) + 21);
  // Assigning the caption does not change the drawing before the next paint.
  b.Caption = QStringLiteral("Some longer caption");
  // AutoWidthFor() already measures the new text while the widget keeps its old width; the render
  // below is what brings the two together.
  EXPECT_NE(b.width(), b.AutoWidthFor());
  render(&b);
  EXPECT_EQ(b.width(), b.AutoWidthFor());
  QFont hot = b.Font();
  hot.setPixelSize(30);
  b.setFontHOT(hot);
  // Measured before the mouse enters, so still with the normal font; the 30 px hover font must
  // then make it larger.
  const int before = b.AutoWidthFor();
  enter(&b);
  EXPECT_GT(b.AutoWidthFor(), before);
  b.setAlignment(TQuibUnicodeSTButton::taRightJustify);
  b.AutoWidth = false;
  b.resize(400, 25);
  // The mouse is still inside, so AutoWidthFor() uses the hover font. Glyph and caption end at the
  // right edge: a content width of 150 starts at 250 and puts the text at 270.
  EXPECT_EQ(b.CaptionX(), 400 - b.AutoWidthFor() + 20);
}
