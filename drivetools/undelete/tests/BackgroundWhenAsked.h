#pragma once
// What a page's background text says at the moment a window of the page (its drive question)
// comes up: recorded from the page's own child events, so nothing waits for the question.
#include <QChildEvent>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class BackgroundWhenAsked : public QObject {
public:
  BackgroundWhenAsked(QWidget* page, QLabel* background) : m_background(background) { page->installEventFilter(this); }
  QStringList said;

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child()->isWidgetType())
      said << m_background->text();
    return false;
  }

private:
  QLabel* m_background;
};
