/*
 * Puts a widget into hover, pressed or released state by sending it events directly, so each has
 * been handled when the call returns, and then grabs its picture in one fixed pixel format for
 * saving.
 */
#pragma once
// Simulated mouse for the owner-drawn controls (events go straight to the widget, offscreen).
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

namespace looktest {

inline void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(w, &e);
}
inline void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}
// Qt reports the buttons held after the event, so a release lists none while the other types list
// the left one.
inline void mouse(QWidget* w, QEvent::Type type, QPoint pos = QPoint(3, 3)) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPoint pos = QPoint(3, 3)) { mouse(w, QEvent::MouseButtonPress, pos); }
inline void release(QWidget* w, QPoint pos = QPoint(3, 3)) { mouse(w, QEvent::MouseButtonRelease, pos); }
inline void click(QWidget* w) {
  press(w);
  release(w);
}
inline QImage render(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace looktest
