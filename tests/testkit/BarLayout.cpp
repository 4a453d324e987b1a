#include "tests/testkit/BarLayout.h"

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <cstdlib>
#include <QWidget>

namespace testkit {

QStringList BarProblems(const QWidget* bar) {
  QStringList found;
  QList<const QWidget*> shown;
  for (const QObject* o : bar->children())
    if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(bar) &&
                                                         w->cursor().shape() != Qt::SizeFDiagCursor)
      shown << w;  // the window's size grip sits in the corner over everything by design
  const auto nameOf = [](const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  };
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QWidget* w = shown.at(i);
    if (w->width() <= 0 || w->height() <= 0)
      found << nameOf(w) + QStringLiteral(": no size");
    else if (!bar->rect().contains(w->geometry()))
      found << nameOf(w) + QStringLiteral(": outside its bar");
    for (qsizetype j = i + 1; j < shown.size(); ++j)
      if (shown.at(j)->geometry().intersects(w->geometry()))
        found << nameOf(w) + QStringLiteral(" and ") + nameOf(shown.at(j)) + QStringLiteral(": one over the other");
  }
  return found;
}

QString LopsidedPainting(QWidget* control, int tolerance) {
  const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (shot.isNull() || shot.width() < 3)
    return QStringLiteral("nothing painted");
  const int y = shot.height() / 2;
  const QRgb left = shot.pixel(0, y), right = shot.pixel(shot.width() - 1, y);
  if (left != right)
    return QStringLiteral("left edge %1, right edge %2").arg(left, 8, 16).arg(right, 8, 16);
  // The drawing inside the frame: columns whose pixels differ from the face next to the frame.
  const QRgb face = shot.pixel(2, y);
  int first = -1, last = -1;
  // Rows of the middle half only: the rounded corners stay out of it.
  for (int x = 2; x < shot.width() - 2; ++x)
    for (int yy = shot.height() / 4; yy < shot.height() * 3 / 4; ++yy)
      if (shot.pixel(x, yy) != face && shot.pixel(x, yy) != left) {
        if (first < 0)
          first = x;
        last = x;
        break;
      }
  if (first < 0)
    return QString();
  const int leftGap = first, rightGap = shot.width() - 1 - last;
  if (std::abs(leftGap - rightGap) > tolerance)
    return QStringLiteral("picture off centre: %1 px left, %2 px right").arg(leftGap).arg(rightGap);
  return QString();
}

QStringList UnnamedControls(QWidget* window) {
  QStringList found;
  if (!window)
    return found;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible())
      continue;
    // A search field's glyph is part of the field, not a control of its own.
    if (qobject_cast<const QLineEdit*>(w->parentWidget()))
      continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
      continue;
    const QAccessible::Role role = a->role();
    if (role != QAccessible::Button && role != QAccessible::CheckBox && role != QAccessible::RadioButton &&
        role != QAccessible::PageTab && role != QAccessible::ButtonMenu && role != QAccessible::ButtonDropDown)
      continue;
    if (a->text(QAccessible::Name).trimmed().isEmpty())
      found << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
                   QStringLiteral(" (role %1)").arg(int(role));
  }
  return found;
}

} // namespace testkit
