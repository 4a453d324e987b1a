/*
 * Checks that exceptions thrown inside Qt event handlers come out as text in
 * TApplication::ErrorReporter and do not unwind into the sender. The fixture swaps the static
 * reporter for one that appends to a list; the test then sends and posts events to a throwing
 * object and a button, and reads that list in order. The application object must already be a
 * TApplication, since the test creates none.
 */
#include "shell/TApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Fails in its handler the way a page's click handler may.
class Failing : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User)
      throw std::runtime_error("handler failed");
    // An int carries no what() text, so this stands for errors not derived from std::exception.
    if (e->type() == QEvent::User + 1)
      throw 42;
    return QObject::event(e);
  }
};

class EventLoopGuard : public ::testing::Test {
protected:
  void SetUp() override {
    saved = TApplication::ErrorReporter;
    TApplication::ErrorReporter = [this](const QString& text) { reported << text; };
  }
  void TearDown() override { TApplication::ErrorReporter = saved; }
  std::function<void(const QString&)> saved;
  QStringList reported;
};

} // namespace

// No error escapes a handler: each becomes one report and the program goes on.
TEST_F(EventLoopGuard, EscapedErrorsBecomeMessages) {
  ASSERT_NE(qobject_cast<TApplication*>(QCoreApplication::instance()), nullptr);
  Failing target;
  QEvent sent(QEvent::User);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&target, &sent));
  // The event queue takes ownership of a posted event, so this one is on the heap, unlike the sent
  // one.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
  EXPECT_NO_THROW(QCoreApplication::processEvents());
  ASSERT_EQ(reported.size(), 2);
  EXPECT_EQ(reported[0], QStringLiteral("handler failed"));
  EXPECT_FALSE(reported[1].isEmpty());

  // A click whose handler throws ends nothing either.
  QPushButton button;
  // The point (10, 10) must lie inside the button, as a release outside it gives no click.
  button.resize(100, 30);
  QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("click failed"); });
  const int depth = TApplication::handlerDepth();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&button, &e));
  }
  EXPECT_EQ(reported.value(2), QStringLiteral("click failed"));
  // Unwinding through the handler must still bring the depth count back to where it was.
  EXPECT_EQ(TApplication::handlerDepth(), depth);
}
