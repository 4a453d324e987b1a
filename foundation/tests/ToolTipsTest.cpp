/*
 * Drives the tooltip singleton with simulated enter and leave events on real Qt buttons and checks
 * when a tip shows, where it is placed and which record it takes its text from. A control is first
 * registered with AddToList; entering it then starts the delay, and leaving it hides the tip or
 * cancels the wait. The singleton is shared by the fixture's tests, so it is reset before and
 * after each one. The HTMLabel tests need no fixture and check the markup conversion through the
 * rich text or the resulting text height.
 */
#include "LookTestUtil.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibUnicodeSTButton.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace looktest;

namespace {

class ToolTips : public ::testing::Test {
protected:
  void SetUp() override {
    TToolTips::Instance().Reset();
    main.resize(800, 600);
    main.move(0, 0);
    button = new TQuibButton2(&main);
    // The object name is one half of the key a tip is registered under; the class of the parent is
    // the other.
    button->setObjectName(QStringLiteral("QuibButton_Help"));
    button->setGeometry(100, 100, 80, 30);
    TToolTips::Instance().SetMainWindow(&main);
  }
  // Runs before the members are destroyed, so the singleton is reset while main and its button
  // still exist.
  void TearDown() override { TToolTips::Instance().Reset(); }
  QWidget main;
  TQuibButton2* button = nullptr;
};

} // namespace

TEST_F(ToolTips, ShowsAfterTheDelayBelowTheControlAndHidesOnLeave) {
  auto& tips = TToolTips::Instance();
  tips.AddToList(button, QStringLiteral("Help"), QStringLiteral("<b>Opens</b> the help"));
  // Not before the delay: measured from the entering, however long a loaded machine takes.
  QElapsedTimer sinceEnter;
  // Started before the entering, so the measured time can't come out shorter than the tooltip's
  // own wait.
  sinceEnter.start();
  enter(button);
  // qWaitFor keeps the event loop running and returns as soon as the tip shows; the 60 s are only
  // an upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tips.IsShowing(); }, 60000));
  EXPECT_GE(sinceEnter.elapsed(), tips.ShowDelay() * 95 / 100);  // a coarse timer may fire 5 % early
  TFormToolTips* form = tips.Form();
  EXPECT_EQ(form->Label_InfoHover_Fixed1->text(), QStringLiteral("Help"));
  EXPECT_EQ(form->HTMLabel1->HTMLText(), QStringLiteral("<b>Opens</b> the help"));
  const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
  // 40 is half the button's width of 80. With the corner at (100, 130) the form belongs at (-40,
  // 134), so x is not held at the left screen edge.
  EXPECT_EQ(form->pos(), QPoint(corner.x() + 40 - 180, corner.y() + 4));
  leave(button);
  EXPECT_FALSE(tips.IsShowing());
}

TEST_F(ToolTips, LeavingBeforeTheDelayShowsNothing) {
  auto& tips = TToolTips::Instance();
  tips.SetShowDelay(200);
  tips.AddToList(button, QStringLiteral("Help"), QStringLiteral("x"));
  enter(button);
  QTest::qWait(80);
  leave(button);
  // 80 + 400 ms is well past the delay of 200, so a timer still running after the leave would have
  // shown the tip by now.
  QTest::qWait(400);
  EXPECT_FALSE(tips.IsShowing());
}

TEST_F(ToolTips, ControlNearTheBottomGetsItsTooltipAbove) {
  button->move(100, 560);
  const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
  const QPoint pos = TToolTips::Instance().PositionFor(button);
  // The button's lower edge is at 590 of 600, so the place below would start at 594. Taking off
  // 168, which includes the button's height of 30, gives 426, above the button's top at 560.
  EXPECT_EQ(pos.y(), corner.y() + 4 - (130 + 30 + 8));
}

TEST_F(ToolTips, FirstRegistrationWinsAndNameAndParentClassAreTheKey) {
  auto& tips = TToolTips::Instance();
  tips.SetShowDelay(10);
  tips.AddToList(button, QStringLiteral("First"), QStringLiteral("one"));
  tips.AddToList(button, QStringLiteral("Second"), QStringLiteral("two"));
  // ASSERT rather than EXPECT, because first() must not be called on an empty list.
  ASSERT_EQ(tips.List().size(), 1);
  EXPECT_EQ(tips.List().first().Caption, QStringLiteral("First"));
  // Same name on a parent of the same class: shares the record.
  QWidget otherMain;
  auto* twin = new TQuibButton2(&otherMain);
  twin->setObjectName(QStringLiteral("QuibButton_Help"));
  tips.AddToList(twin, QStringLiteral("Twin"), QStringLiteral("three"));
  EXPECT_EQ(tips.List().size(), 1);
  enter(twin);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tips.IsShowing(); }, 60000));
  EXPECT_EQ(tips.Form()->Label_InfoHover_Fixed1->text(), QStringLiteral("First"));
  leave(twin);
}

TEST_F(ToolTips, SwitchedOffOptionRegistersNothingAndOtherClassesNeverShow) {
  auto& tips = TToolTips::Instance();
  tips.SetEnabledHook([] { return false; });
  tips.AddToList(button, QStringLiteral("Help"), QStringLiteral("x"));
  EXPECT_TRUE(tips.List().isEmpty());
  // The enter handler is attached by the registration, so a refused one leaves it empty.
  EXPECT_FALSE(button->OnMouseEnter);
  tips.SetEnabledHook(nullptr);
  tips.SetShowDelay(10);
  auto* link = new TQuibUnicodeSTButton(&main);
  link->setObjectName(QStringLiteral("Link"));
  tips.AddToList(link, QStringLiteral("Link"), QStringLiteral("x"));
  EXPECT_EQ(tips.List().size(), 1);
  // The link is registered, but its class gets no tip even when the handler is called directly and
  // ten times the delay passes.
  tips.OnCustomOnMouseEnter(link);
  QTest::qWait(100);
  EXPECT_FALSE(tips.IsShowing());
}

TEST(HTMLabel, ConvertsTheMarkupToRichText) {
  const QString rich = THTMLabel::ToRichText(QStringLiteral("<IND x=\"20\">a<br><FONT color=\"#FF0000\">b</FONT>"));
  EXPECT_TRUE(rich.contains(QStringLiteral("width=\"20\""))) << rich.toStdString();
  EXPECT_FALSE(rich.contains(QStringLiteral("<IND"), Qt::CaseInsensitive));
  THTMLabel label;
  label.resize(200, 100);
  label.setHTMLText(QStringLiteral("<b>one</b><br>two"));
  EXPECT_GT(label.TextHeight(), 10);
}

// In the fourth case the first \r stays, the following \r\n becomes one break, \n another, and the
// last \r stays.
TEST(HTMLabel, LineBreaksBecomeBreaksAndALoneCarriageReturnStays) {
  const struct {
    const char* text;
    const char* rich;
  } cases[] = {
      {"a\r\nb", "a<br>b"},
      {"a\nb\n", "a<br>b<br>"},
      {"a\rb", "a\rb"},
      {"a\r\r\nb\n\r", "a\r<br>b<br>\r"},
      {"no break", "no break"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THTMLabel::ToRichText(QString::fromLatin1(c.text)), QString::fromLatin1(c.rich)) << c.text;
}

TEST(HTMLabel, FontSizeAboveSevenIsInPoints) {
  const auto height = [](const QString& text) {
    THTMLabel label;
    QFont f = label.font();
    f.setPointSize(9);
    label.setFont(f);
    label.resize(400, 200);
    label.setHTMLText(text);
    return label.TextHeight();
  };
  const int plain = height(QStringLiteral("x"));
  const int twelve = height(QStringLiteral("<FONT size=\"12\" color=\"#262626\">x</FONT>"));
  // Attribute order and letter case differ from the line above on purpose: neither may matter.
  const int twentyFour = height(QStringLiteral("<font color=\"#262626\" SIZE=\"24\">x</font>"));
  EXPECT_GT(twelve, plain);
  // Against the label's 9 pt, 12 pt is about 1.3 times as high, so it stays below double.
  EXPECT_LT(twelve, plain * 2) << "12 pt, not HTML's largest step";
  EXPECT_GT(twentyFour, twelve + 8);
  EXPECT_EQ(height(QStringLiteral("<FONT size=\"3\">x</FONT>")), plain) << "HTML's own steps keep their meaning";
}
