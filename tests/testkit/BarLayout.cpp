#include "tests/testkit/BarLayout.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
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

namespace {

QString controlName(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool pressableRole(QAccessible::Role role) {
  return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
         role == QAccessible::PageTab || role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
}

bool isField(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

// A part of a control that the control itself stands for: the line of a spin or combo box, a
// search field's glyph, a widget that hands its focus to another.
bool isPart(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  if (qobject_cast<const QLineEdit*>(parent))
    return true;
  if (qobject_cast<const QLineEdit*>(w) && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent)))
    return true;
  return w->focusProxy() != nullptr;
}

// The titles a list must not be named by: those of the window and pages that hold other lists
// too (the one list of a page, a cleaner's results, may be read by the page's name).
QStringList titlesAbove(const QWidget* w) {
  QStringList titles;
  for (const QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget()) {
    if (p->windowTitle().trimmed().isEmpty())
      continue;
    for (const QAbstractItemView* other : p->findChildren<const QAbstractItemView*>())
      if (other != w && other->window() == w->window() && !other->isHidden() && !qobject_cast<const QHeaderView*>(other) &&
          !qobject_cast<const QComboBox*>(other->parentWidget()) &&
          !other->parentWidget()->inherits("QCalendarWidget")) {
        titles << p->windowTitle().trimmed();
        break;
      }
  }
  return titles;
}

// What the bus reads as a combo box's name. Qt on Linux gives a combo box its value for a name
// and names it only through a label relation: a sibling label whose buddy it is, or the group
// box it sits in.
QString comboName(QAccessibleInterface* a) {
  for (const auto& [label, relation] : a->relations(QAccessible::Label))
    if (label) {
      const QString name = label->text(QAccessible::Name).trimmed();
      if (!name.isEmpty())
        return name;
    }
  return QString();
}

QStringList namedControls(QWidget* window, bool everyStop) {
  QStringList found;
  if (!window)
    return found;
  QHash<QString, QStringList> fieldsByName;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible())
      continue;
    // A search field's glyph is part of the field, not a control of its own.
    if (everyStop ? isPart(w) : qobject_cast<const QLineEdit*>(w->parentWidget()) != nullptr)
      continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
      continue;
    const QAccessible::Role role = a->role();
    const bool stop = everyStop && (w->focusPolicy() & Qt::TabFocus);
    if (!pressableRole(role) && !stop)
      continue;
    if (auto* bar = qobject_cast<QTabBar*>(w); bar && everyStop) {
      // A tab bar is read by its tabs.
      for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i) && bar->tabText(i).trimmed().isEmpty())
          found << controlName(w) + QStringLiteral(": tab %1 without a name").arg(i);
      continue;
    }
    const QString name = qobject_cast<const QComboBox*>(w) ? comboName(a) : a->text(QAccessible::Name).trimmed();
    if (!everyStop) {
      if (name.isEmpty())
        found << controlName(w) + QStringLiteral(" (role %1)").arg(int(role));
      continue;
    }
    QString dots = name;
    dots.remove(u'.').remove(QChar(0x2026));
    if (name.isEmpty())
      found << controlName(w) + QStringLiteral(": no name (role %1)").arg(int(role));
    else if (dots.trimmed().isEmpty())
      found << controlName(w) + QStringLiteral(": named \"%1\"").arg(name);
    else if (qobject_cast<const QAbstractItemView*>(w) && titlesAbove(w).contains(name))
      found << controlName(w) + QStringLiteral(": named after its window, \"%1\"").arg(name);
    else if (isField(w))
      fieldsByName[QString::number(int(role)) + u' ' + name] << controlName(w);
  }
  // Two lists (or two text fields) read alike cannot be told apart.
  for (auto it = fieldsByName.cbegin(); it != fieldsByName.cend(); ++it)
    if (it.value().size() > 1)
      found << it.value().join(QStringLiteral(", ")) + QStringLiteral(": one name for all, \"%1\"").arg(it.key().section(u' ', 1));
  return found;
}

void everyPage(QWidget* scope, QWidget* window, QStringList& found) {
  for (const QString& f : namedControls(window, true))
    if (!found.contains(f))
      found << f;
  for (QTabWidget* tabs : scope->findChildren<QTabWidget*>()) {
    // Only the outermost tab widgets of the scope: the ones inside are walked with their page.
    bool nested = false;
    for (QWidget* p = tabs->parentWidget(); p && p != scope; p = p->parentWidget())
      nested = nested || qobject_cast<QTabWidget*>(p);
    if (nested || !tabs->isVisible())
      continue;
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
        continue;
      tabs->setCurrentIndex(i);
      QCoreApplication::processEvents();
      everyPage(tabs->widget(i), window, found);
    }
    tabs->setCurrentIndex(was);
    QCoreApplication::processEvents();
  }
}

} // namespace

QStringList UnnamedControls(QWidget* window) { return namedControls(window, false); }

QStringList ControlsWithoutOwnName(QWidget* window) { return namedControls(window, true); }

QStringList ControlsWithoutOwnNameOnAnyPage(QWidget* window) {
  QStringList found;
  if (window)
    everyPage(window, window, found);
  return found;
}

} // namespace testkit
