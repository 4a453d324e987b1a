// Tab through the controls inside a container that is a stop of its own (a scroll box with the
// keyboard focus policy Qt gives it): each press one control further, never back to the first.
#include "foundation/QuibAccessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace keyboardreachcontainer {

TEST(KeyboardReachContainer, TabGoesOnFromTheFirstControlInsideAFocusableScrollBox) {
  QuibAccessibility::Install();
  QWidget window;
  window.resize(400, 300);
  auto* before = new QLineEdit(&window);
  before->setObjectName(QStringLiteral("before"));
  before->setGeometry(10, 10, 100, 24);
  auto* box = new QScrollArea(&window);
  box->setObjectName(QStringLiteral("box"));
  box->setGeometry(0, 40, 400, 200);
  ASSERT_TRUE(box->focusPolicy() & Qt::TabFocus) << "the case needs a box that takes the focus itself";
  auto* panel = new QWidget;
  panel->resize(380, 120);
  for (int i = 0; i < 3; ++i) {
    auto* c = new QCheckBox(QStringLiteral("option %1").arg(i), panel);
    c->setObjectName(QStringLiteral("option%1").arg(i));
    c->setGeometry(8, 8 + i * 30, 200, 24);
  }
  box->setWidget(panel);
  auto* after = new QLineEdit(&window);
  after->setObjectName(QStringLiteral("after"));
  after->setGeometry(10, 260, 100, 24);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const QStringList forward{QStringLiteral("option0"), QStringLiteral("option1"), QStringLiteral("option2"),
                            QStringLiteral("after")};
  panel->findChild<QWidget*>(forward.first())->setFocus(Qt::OtherFocusReason);
  QStringList road;
  for (int i = 1; i < forward.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    road << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(road, forward.mid(1));
  // Backwards the box itself is passed on the way out, as a stop of its own.
  QStringList back;
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    back << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(back, (QStringList{QStringLiteral("option2"), QStringLiteral("option1"), QStringLiteral("option0"),
                               QStringLiteral("box"), QStringLiteral("before")}));
}

} // namespace keyboardreachcontainer
