// A module window shown for review over the start page is left by Escape, as every dialog is.
#include "shell/startpage/Form_MainStartQX16.h"

#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace reviewkeys {

TEST(ReviewWindowKeys, EscapeLeavesTheReviewWindow) {
  QWidget review(nullptr, Qt::Window);
  review.resize(400, 300);
  auto* field = new QLineEdit(&review);
  field->setGeometry(10, 10, 120, 24);
  bool pressed = false, stayed = false;
  // Escape is pressed once the window shows; the window's own loop must then end.
  QTimer::singleShot(0, &review, [&] {
    review.activateWindow();
    if (QTest::qWaitForWindowActive(&review)) {
      field->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(field, Qt::Key_Escape);
      pressed = true;
    }
    // A window Escape did not leave would hold the test in its loop.
    stayed = review.isVisible();
    review.hide();
  });
  TForm_Start_QX16::ShowAsModalWindow(&review);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(stayed) << "Escape left the window open";
  // The window is left as it was: no key of the review stays on it.
  EXPECT_TRUE(review.findChildren<QShortcut*>().isEmpty());
}

} // namespace reviewkeys
