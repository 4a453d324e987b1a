#include "foundation/QuibAccessibility.h"

#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/ZarnelMouseImage3State.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QAction>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QHash>
#include <algorithm>
#include <limits>

namespace {

constexpr const char* kSwitchProperty = "QuibAccessibleSwitch";
constexpr const char* kLabelLink = "QuibAccessibleLabel";
constexpr const char* kChosenProperty = "QuibChosen";
constexpr const char* kKeyFocusProperty = "QuibKeyFocus";
constexpr const char* kDefaultButtonProperty = "QuibDefaultButton";
constexpr const char* kOwnFrameProperty = "QuibOwnFrame";

using QuibAccessibility::PlainText;
using QuibAccessibility::ShownCaption;

QString captionOf(const TQuibGraphicControl* c) {
  if (auto* b = qobject_cast<const TQuibButton2*>(c))
    return ShownCaption(b->Caption());
  if (auto* b = qobject_cast<const TQuibButton*>(c))
    return ShownCaption(b->Caption());
  if (auto* b = qobject_cast<const TQuibUnicodeSTButton*>(c))
    return ShownCaption(b->Caption);
  return {};
}

// The text of the label that names the control (its buddy), as the label shows it; empty when
// no label names it. Qt reads a buddy for a few controls only, item views not among them.
QString buddyText(const QWidget* control) {
  const QWidget* parent = control ? control->parentWidget() : nullptr;
  if (!parent)
    return {};
  for (const QLabel* l : parent->findChildren<const QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->buddy() == control && !l->text().isEmpty()) {
      QString text = ShownCaption(Qt::mightBeRichText(l->text()) ? PlainText(l->text()) : l->text()).simplified();
      while (text.endsWith(u':') || text.endsWith(u' '))
        text.chop(1);
      return text;
    }
  return {};
}

// "...", "…": a caption that only hints at more; empty counts too.
bool onlyDots(const QString& caption) {
  for (QChar c : caption)
    if (c != u'.' && c != QChar(0x2026) && !c.isSpace())
      return false;
  return true;
}

bool isSwitch(const QWidget* w) { return w->property(kSwitchProperty).isValid(); }
bool isChosenKind(const QWidget* w) { return w->property(kChosenProperty).isValid(); }

// A tool's press runs later, not inside its request (the handler may open a modal window), and
// only while the control still stands.
void pressLater(QWidget* control, std::function<void()> press) {
  QPointer<QWidget> alive = control;
  QMetaObject::invokeMethod(
      control, [alive, press = std::move(press)] {
        if (alive)
          press();
      },
      Qt::QueuedConnection);
}

class QuibControlInterface : public QAccessibleWidget {
public:
  explicit QuibControlInterface(TQuibGraphicControl* c) : QAccessibleWidget(c, QAccessible::Client) {}

  TQuibGraphicControl* control() const { return static_cast<TQuibGraphicControl*>(widget()); }

  // Decided on each call: a form assigns handlers and switch state after creating the control.
  QAccessible::Role role() const override {
    const TQuibGraphicControl* c = control();
    if (isSwitch(c))
      return QAccessible::CheckBox;
    if (isChosenKind(c))
      return QAccessible::PageTab;
    if (qobject_cast<const TQuibButton*>(c) || qobject_cast<const TQuibButton2*>(c) ||
        qobject_cast<const TZarnelMouseImage3State*>(c) || qobject_cast<const TQuibNaviImage*>(c))
      return QAccessible::Button;
    if (qobject_cast<const TQuibUnicodeSTButton*>(c))
      return c->Clickable() ? QAccessible::Button : QAccessible::StaticText;
    return c->Clickable() ? QAccessible::Button : QAccessible::Graphic;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // A name given to the control wins over its caption; a caption of dots says nothing.
      const QString caption = captionOf(control());
      return control()->accessibleName().isEmpty() && !onlyDots(caption) ? caption
                                                                           : QuibAccessibility::PictureName(control());
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (isSwitch(control())) {
      s.checkable = true;
      s.checked = control()->property(kSwitchProperty).toBool();
    }
    if (isChosenKind(control())) {
      // Not pressable again because it is the one shown, not because it is unavailable.
      s.selectable = true;
      s.selected = control()->property(kChosenProperty).toBool();
      if (s.selected)
        s.disabled = false;
    }
    return s;
  }

  QStringList actionNames() const override {
    if (!control()->Clickable() && role() != QAccessible::Button)
      return QAccessibleWidget::actionNames();
    QStringList names{isSwitch(control()) ? toggleAction() : pressAction()};
    return names;
  }

  void doAction(const QString& actionName) override {
    if (actionName != pressAction() && actionName != toggleAction()) {
      QAccessibleWidget::doAction(actionName);
      return;
    }
    if (!control()->isEnabled())
      return;
    TQuibGraphicControl* c = control();
    pressLater(c, [c] { c->Press(); });
  }
};

class PressableInterface : public QAccessibleWidget {
public:
  explicit PressableInterface(TPressableLabel* l) : QAccessibleWidget(l, l->AccessibleRole), m_label(l) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      if (auto* l = qobject_cast<QLabel*>(widget()))
        return ShownCaption(Qt::mightBeRichText(l->text()) ? PlainText(l->text()) : l->text());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (isChosenKind(widget())) {
      s.selectable = true;
      s.selected = widget()->property(kChosenProperty).toBool();
    }
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() || !widget()->isEnabled())
      return;
    TPressableLabel* l = m_label;
    pressLater(l, [l] {
      if (l->onClick)
        l->onClick();
    });
  }

private:
  QPointer<TPressableLabel> m_label;
};

class HTMLabelInterface : public QAccessibleWidget {
public:
  explicit HTMLabelInterface(THTMLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}
  THTMLabel* label() const { return static_cast<THTMLabel*>(widget()); }
  QAccessible::Role role() const override { return label()->OnLinkClick ? QAccessible::Link : QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      return PlainText(THTMLabel::ToRichText(label()->HTMLText()));
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return label()->OnLinkClick ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
  }
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() || !label()->OnLinkClick || !widget()->isEnabled()) {
      QAccessibleWidget::doAction(actionName);
      return;
    }
    THTMLabel* l = label();
    pressLater(l, [l] {
      if (l->OnLinkClick)
        l->OnLinkClick();
    });
  }
};

// The text just right of a picture control on its row (a picture check box's text; an icon
// may stand between): a label, or the title line of a rich-text description.
QString labelAfter(const QWidget* control) {
  const QWidget* parent = control->parentWidget();
  if (!parent)
    return {};
  const QRect c = control->geometry();
  const QWidget* best = nullptr;
  for (const QObject* o : parent->children()) {
    auto* w = qobject_cast<const QWidget*>(o);
    if (!w || !(qobject_cast<const QLabel*>(w) || qobject_cast<const THTMLabel*>(w)) || !w->isVisibleTo(parent))
      continue;
    const QRect r = w->geometry();
    if (r.left() < c.right() - 4 || r.left() - c.right() > 80 || r.top() > c.center().y() || r.bottom() < c.center().y())
      continue;
    if (QuibAccessibility::LabelText(w, QuibAccessibility::LabelPart::TitleLine).trimmed().isEmpty())
      continue;
    if (!best || r.left() < best->geometry().left())
      best = w;
  }
  return best ? QuibAccessibility::LabelText(best, QuibAccessibility::LabelPart::TitleLine) : QString();
}

// ---- keyboard ----

QColor FocusColor() {
  static QString skin;
  static QColor colour;
  const QString now = global::SkinFolder.get();
  if (!colour.isValid() || now != skin) {
    skin = now;
    colour = WindowSkinning::Skin_Color(QStringLiteral("QuibButtons"), QStringLiteral("FaceColor_ActionButton"));
    if (colour == QColor(Qt::black))  // no skin file or no such key
      colour = QColor(0, 103, 192);
  }
  return colour;
}

QWidget* finalProxy(QWidget* w) {
  for (int guard = 0; w && w->focusProxy() && guard < 8; ++guard)
    w = w->focusProxy();
  return w;
}

// Fields that keep Tab for themselves, and compound controls whose parts are not entered.
bool keepsTab(const QWidget* w) {
  if (auto* t = qobject_cast<const QTextEdit*>(w))
    return !t->tabChangesFocus() && !t->isReadOnly();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w))
    return !t->tabChangesFocus() && !t->isReadOnly();
  return false;
}

bool isCompound(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

bool takesTab(QWidget* w) {
  QWidget* target = finalProxy(w);
  return target && target->isEnabled() && target->isVisible() && (target->focusPolicy() & Qt::TabFocus);
}

// Reading order of sibling boxes by cuts through the free space between them: first a cut
// across with room to spare (rows apart), else one down (columns apart), else a cut where boxes
// just touch; boxes that no cut separates go by their tops and lefts. Rows closer than
// kRoomToSpare with a wider column gap beside them are read column by column.
struct Cut {
  qsizetype at = -1;
  int gap = -1;
};

Cut bestCut(QList<QWidget*>& ws, bool across) {
  std::stable_sort(ws.begin(), ws.end(), [across](const QWidget* a, const QWidget* b) {
    return across ? a->y() < b->y() : a->x() < b->x();
  });
  Cut best;
  int reach = std::numeric_limits<int>::min();
  for (qsizetype i = 0; i + 1 < ws.size(); ++i) {
    const QRect g = ws.at(i)->geometry();
    reach = qMax(reach, across ? g.y() + g.height() : g.x() + g.width());
    const int next = across ? ws.at(i + 1)->y() : ws.at(i + 1)->x();
    if (next >= reach && next - reach > best.gap)
      best = {i + 1, next - reach};
  }
  return best;
}

void orderBoxes(QList<QWidget*> ws, QList<QWidget*>& out) {
  if (ws.size() <= 1) {
    out += ws;
    return;
  }
  QList<QWidget*> rows = ws, columns = ws;
  const Cut across = bestCut(rows, true);
  const Cut down = bestCut(columns, false);
  const QList<QWidget*>* cutList = nullptr;
  Cut cut;
  // Rows only a few pixels apart (a list of options) are rows of a column when a wider space
  // runs down beside them: the column is read first.
  constexpr int kRoomToSpare = 8;
  if (across.gap > 0 && (across.gap >= kRoomToSpare || across.gap >= down.gap))
    cutList = &rows, cut = across;
  else if (down.gap > 0)
    cutList = &columns, cut = down;
  else if (across.gap == 0)
    cutList = &rows, cut = across;
  else if (down.gap == 0)
    cutList = &columns, cut = down;
  if (!cutList) {
    std::stable_sort(ws.begin(), ws.end(), [](const QWidget* a, const QWidget* b) {
      return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    out += ws;
    return;
  }
  orderBoxes(cutList->mid(0, cut.at), out);
  orderBoxes(cutList->mid(cut.at), out);
}

bool isGroupedChoice(const QWidget* w) {
  auto* b = qobject_cast<const QAbstractButton*>(w);
  return b && b->isCheckable() && (b->autoExclusive() || b->group()) && (b->focusPolicy() & Qt::ClickFocus);
}

// The tab stops inside a widget (not the widget itself), in reading order.
QList<QWidget*> tabStopsIn(QWidget* parent) {
  QList<QWidget*> kids;
  QHash<QWidget*, QList<QWidget*>> stops;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible())
      continue;
    // A part that hands its focus up to a container (a scroll area's viewport) is no stop of its
    // own: what lies in it is.
    QWidget* proxy = finalProxy(w);
    const bool handsUp = proxy != w && proxy->isAncestorOf(w);
    QList<QWidget*> own;
    if (takesTab(w) && !handsUp)
      own << w;
    // A container that hands its focus to one part (a tab widget to its bar) keeps the rest as
    // stops: a tab widget's pages are walked; the part it hands to is not a second stop.
    if (!isCompound(w))
      for (QWidget* stop : tabStopsIn(w))
        if (own.isEmpty() || own.first() != w || finalProxy(stop) != finalProxy(w))
          own << stop;
    if (own.isEmpty()) {
      // A choice its group keeps out of Tab (Qt leaves Tab to the one last focused) keeps its
      // place in the layout: without it a column of choices would be read as rows.
      if (isGroupedChoice(w)) {
        kids << w;
        stops.insert(w, {});
      }
      continue;  // pictures and empty panels take no part in the order
    }
    kids << w;
    stops.insert(w, own);
  }
  QList<QWidget*> ordered;
  orderBoxes(kids, ordered);
  QList<QWidget*> out;
  for (QWidget* w : ordered)
    out += stops.value(w);
  return out;
}

void giveFocus(QWidget* w, Qt::FocusReason reason) {
  QWidget* target = finalProxy(w);
  target->setFocus(reason);
  // A control inside a scrolled page is brought into view, as Qt's own Tab does.
  for (QWidget* p = target->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p))
      area->ensureWidgetVisible(target);
}

// Enter where the focused control does not take it: a focused push button is pressed (ours
// are made without the dialog's own default handling), else the window's default button.
bool pressDefault(QWidget* window) {
  QWidget* focus = window->focusWidget();
  if (auto* b = qobject_cast<QPushButton*>(focus); b && !b->isCheckable() && b->isVisible() && b->isEnabled()) {
    b->click();
    return true;
  }
  if (auto* b = qobject_cast<QToolButton*>(focus); b && !b->isCheckable() && b->isVisible() && b->isEnabled()) {
    b->click();
    return true;
  }
  for (TQuibGraphicControl* c : window->findChildren<TQuibGraphicControl*>())
    if (c->property(kDefaultButtonProperty).toBool() && c->isVisible() && c->isEnabled()) {
      c->Press();
      return true;
    }
  return false;
}

bool isField(const QWidget* w) {
  if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
    return true;
  // A combo box's or spin box's own line is named through its box.
  if (qobject_cast<const QLineEdit*>(w))
    return !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<const QComboBox*>(w->parentWidget());
  return false;
}

// A search field shows what it is for ("Search...") inside itself; a text beside it is the
// page's status, not its name.
bool isSearchField(const QLineEdit* e) {
  const QString hint = e->placeholderText();
  return !hint.isEmpty() && (e->isClearButtonEnabled() || hint == ProjectMessages::MESSAGE_SEARCHBOXES_EMPTYTEXT);
}

// The lists and trees a person reaches in scope (a calendar's days and a combo box's popup are
// parts of their controls; a list hidden in place of another, as a cleaner's deleted objects,
// stands for the same).
int viewsIn(const QWidget* scope) {
  int n = 0;
  for (const QAbstractItemView* v : scope->findChildren<const QAbstractItemView*>()) {
    bool part = v->window() != scope->window() || v->isHidden() || qobject_cast<const QHeaderView*>(v);
    for (const QWidget* p = v->parentWidget(); p && p != scope && !part; p = p->parentWidget())
      part = qobject_cast<const QCalendarWidget*>(p) || qobject_cast<const QComboBox*>(p);
    n += !part;
  }
  return n;
}

// A list no label names: the one list of a tab page is named by its tab, the one list of a
// page or window (a cleaner's results) by its title; a list that shares its page with others
// by the header of its first column. Never by a title it shares with other lists.
QString nameOfUnlabelledView(const QAbstractItemView* view) {
  for (const QWidget* p = view->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget()) {
    const QWidget* stack = p->parentWidget();
    if (auto* tabs = qobject_cast<const QTabWidget*>(stack ? stack->parentWidget() : nullptr))
      if (const int i = tabs->indexOf(const_cast<QWidget*>(p)); i >= 0 && viewsIn(p) == 1)
        return ShownCaption(tabs->tabText(i));
    if (!p->windowTitle().isEmpty()) {
      if (viewsIn(p) == 1)
        return p->windowTitle();
      break;
    }
  }
  const QAbstractItemModel* model = view->model();
  const auto* tree = qobject_cast<const QTreeView*>(view);
  const auto* table = qobject_cast<const QTableView*>(view);
  if (!model || (tree && tree->isHeaderHidden()) || (!tree && !table))
    return {};
  // Qt numbers columns nobody named ("1"): no name.
  for (int column = 0; column < model->columnCount(); ++column)
    if (const QString header = model->headerData(column, Qt::Horizontal).toString().trimmed();
        !header.isEmpty() && header != QString::number(column + 1))
      return header;
  return {};
}

// Names a field when it first shows: the label beside it, else its hint text.
void nameField(QWidget* w) {
  auto* edit = qobject_cast<QLineEdit*>(w);
  // The clear button Qt puts into a search field is read by what it does.
  if (edit && edit->isClearButtonEnabled())
    for (QToolButton* b : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      if (b->accessibleName().isEmpty() && b->defaultAction() &&
          b->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
        b->setAccessibleName(ProjectMessages::MESSAGE_SEARCHBOXES_CLEAR);
  if (!w->accessibleName().isEmpty() || w->property("QuibNamedByLabel").toBool())
    return;
  // The label the window set to name it comes first.
  QString name;
  if (const QObject* link = w->findChild<QObject*>(QLatin1String(kLabelLink), Qt::FindDirectChildrenOnly))
    if (auto* label = qobject_cast<QWidget*>(link->property("label").value<QObject*>()))
      name = QuibAccessibility::LabelText(label, link->property("titleLine").toBool() ? QuibAccessibility::LabelPart::TitleLine
                                                                                     : QuibAccessibility::LabelPart::WholeText);
  if (name.isEmpty())
    name = buddyText(w);
  if (name.isEmpty() && edit && isSearchField(edit))
    name = edit->placeholderText();
  if (name.isEmpty())
    name = QuibAccessibility::NameFromLabelBeside(w);
  if (name.isEmpty() && edit)
    name = edit->placeholderText();
  if (name.isEmpty() && !w->toolTip().isEmpty())
    name = PlainText(w->toolTip());
  if (name.isEmpty())
    if (auto* view = qobject_cast<QAbstractItemView*>(w))
      name = nameOfUnlabelledView(view);
  if (name.isEmpty())
    return;
  w->setProperty("QuibNamedByLabel", true);
  w->setAccessibleName(name);
}

// A window with nothing to type into opens with the focus on its default answer: Enter is
// that answer, never a link or another button that happens to come first.
void focusDefaultOnOpen(QWidget* window) {
  QWidget* answer = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->isEnabled())
      continue;
    if (isField(w) && (w->focusPolicy() & Qt::TabFocus))
      return;
    if (!answer && w->property(kDefaultButtonProperty).toBool() && w->window() == window)
      answer = w;
  }
  if (answer && (answer->focusPolicy() & Qt::TabFocus))
    answer->setFocus(Qt::OtherFocusReason);
}

class KeyboardReach : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
    case QEvent::KeyPress:
      return keyPress(watched, static_cast<QKeyEvent*>(e));
    case QEvent::Show:
      // A slider is named as a field is (its label), not with the label's colon Qt would read.
      if (watched->isWidgetType() && (isField(static_cast<QWidget*>(watched)) || qobject_cast<QSlider*>(watched)))
        nameField(static_cast<QWidget*>(watched));
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        focusDefaultOnOpen(static_cast<QWidget*>(watched));
      return false;
    default:
      return false;
    }
  }

private:
  static bool keyPress(QObject* watched, QKeyEvent* e) {
    if (!watched->isWidgetType() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    auto* w = static_cast<QWidget*>(watched);
    const int key = e->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && w == QApplication::focusWidget()) {
      if (keepsTab(w) || w->window()->windowType() == Qt::Popup)
        return false;
      const bool forward = key == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
      QWidget* next = QuibAccessibility::NextInReadingOrder(w, forward);
      if (!next)
        return false;
      giveFocus(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    // Enter that no control took comes to the window last.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && w->isWindow() && !e->isAutoRepeat())
      return pressDefault(w);
    return false;
  }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  if (className == QLatin1String("TPressableLabel"))
    if (auto* l = qobject_cast<TPressableLabel*>(object))
      return new PressableInterface(l);
  if (className == QLatin1String("TQuibGraphicControl"))
    if (auto* c = qobject_cast<TQuibGraphicControl*>(object))
      return new QuibControlInterface(c);
  if (className == QLatin1String("THTMLabel"))
    if (auto* l = qobject_cast<THTMLabel*>(object))
      return new HTMLabelInterface(l);
  return nullptr;
}

} // namespace

void TPressableLabel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onClick)
    onClick();
}

bool TPressableLabel::event(QEvent* e) {
  return QuibAccessibility::FocusEvent(this, e, [this] { return bool(onClick); },
                                       [this](QEvent* ev) { return QLabel::event(ev); });
}

void TPressableLabel::keyPressEvent(QKeyEvent* e) {
  if (!QuibAccessibility::HandlePressKey(this, e, [this] {
        if (onClick && isEnabled())
          onClick();
      }))
    QLabel::keyPressEvent(e);
}

namespace QuibAccessibility {

void Install() {
  static const bool done = [] {
    QAccessible::installFactory(factory);
    if (qApp)
      qApp->installEventFilter(new KeyboardReach(qApp));
    return true;
  }();
  (void)done;
}

void SetDefaultButton(QWidget* button, bool on) {
  if (button)
    button->setProperty(kDefaultButtonProperty, on);
}

bool FocusEvent(QWidget* control, QEvent* e, const std::function<bool()>& pressable,
                const std::function<bool(QEvent*)>& base) {
  switch (e->type()) {
  case QEvent::Polish:
  case QEvent::Show:
    SyncFocusPolicy(control, pressable());
    break;
  case QEvent::FocusIn:
  case QEvent::FocusOut:
    NoteFocusChange(control, static_cast<QFocusEvent*>(e));
    break;
  case QEvent::Paint: {
    const bool done = base(e);
    PaintFocusMark(control);
    return done;
  }
  default:
    break;
  }
  return base(e);
}

void SyncFocusPolicy(QWidget* control, bool pressable) {
  if (control->property("QuibFocusFixed").isValid())
    return;
  const Qt::FocusPolicy wanted = pressable ? Qt::StrongFocus : Qt::NoFocus;
  if (control->focusPolicy() != wanted)
    control->setFocusPolicy(wanted);
}

void NoteFocusChange(QWidget* control, QFocusEvent* e) {
  control->setProperty(kKeyFocusProperty, e->gotFocus() && e->reason() != Qt::MouseFocusReason);
  control->update();
}

void SetOwnFrame(QWidget* control, int width) {
  if (control && control->property(kOwnFrameProperty).toInt() != width)
    control->setProperty(kOwnFrameProperty, width);
}

void PaintFocusMark(QWidget* control) {
  if (!control->hasFocus() || !control->property(kKeyFocusProperty).toBool())
    return;
  QPainter p(control);
  p.setRenderHint(QPainter::Antialiasing);
  if (const int frame = control->property(kOwnFrameProperty).toInt(); frame > 0) {
    // A control that draws its own frame: a mark over the frame alone is lost in it. The frame
    // takes the focus colour and a dotted line runs inside it.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect outer = control->rect();
    p.setPen(Qt::NoPen);
    p.setBrush(FocusColor());
    p.drawRect(QRect(0, 0, outer.width(), frame));
    p.drawRect(QRect(0, outer.height() - frame, outer.width(), frame));
    p.drawRect(QRect(0, 0, frame, outer.height()));
    p.drawRect(QRect(outer.width() - frame, 0, frame, outer.height()));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(FocusColor(), 1, Qt::DotLine));
    p.drawRect(outer.adjusted(frame + 2, frame + 2, -frame - 3, -frame - 3));
    return;
  }
  const QRectF r = QRectF(control->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // The skin's action colour, with a white inner line so the mark shows on dark and light
  // backgrounds alike.
  p.setPen(QPen(FocusColor(), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, 3, 3);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1));
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
}

bool HandlePressKey(QWidget* control, QKeyEvent* e, const std::function<void()>& press) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  switch (e->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    if (e->isAutoRepeat())
      return true;
    if (control->isEnabled())
      press();
    return true;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down: {
    const bool forward = e->key() == Qt::Key_Right || e->key() == Qt::Key_Down;
    if (QWidget* next = NextInReadingOrder(control, forward))
      giveFocus(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  default:
    return false;
  }
}

QList<QWidget*> ReadingOrder(QWidget* window) {
  return window ? tabStopsIn(window) : QList<QWidget*>();
}

QWidget* NextInReadingOrder(QWidget* from, bool forward) {
  if (!from)
    return nullptr;
  const QList<QWidget*> order = ReadingOrder(from->window());
  if (order.isEmpty())
    return nullptr;
  // The control itself first: a container that is a stop of its own (a scroll box) comes before
  // the controls in it, and taken for them it would give the first of them back again.
  qsizetype at = -1;
  for (qsizetype i = 0; i < order.size() && at < 0; ++i)
    if (order.at(i) == from || finalProxy(order.at(i)) == from)
      at = i;
  for (qsizetype i = 0; i < order.size() && at < 0; ++i)
    if (order.at(i)->isAncestorOf(from))
      at = i;
  if (at < 0)
    return forward ? order.first() : order.last();
  const qsizetype n = order.size();
  return order.at(((at + (forward ? 1 : -1)) % n + n) % n);
}

QString NameFromLabelBeside(const QWidget* field) {
  const QWidget* parent = field ? field->parentWidget() : nullptr;
  if (!parent)
    return {};
  // What may stand beside a field as its label: a label, a rich-text label, a check box or
  // option whose text leads into the field ("Delete files older than [ ] days").
  auto textOf = [](const QWidget* w) -> QString {
    if (auto* l = qobject_cast<const QLabel*>(w))
      return l->pixmap().isNull() ? LabelText(l) : QString();
    if (qobject_cast<const THTMLabel*>(w))
      return LabelText(w);
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
      return ShownCaption(b->text().simplified());
    return {};
  };
  const QRect f = field->geometry();
  QString best;
  int bestScore = 0;
  for (const QObject* o : parent->children()) {
    auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w == field || !w->isVisibleTo(parent))
      continue;
    if (auto* l = qobject_cast<const QLabel*>(w); l && l->buddy() && l->buddy() != field)
      continue;
    const QString text = textOf(w);
    if (text.trimmed().isEmpty())
      continue;
    const QRect r = w->geometry();
    int score = 0;
    const bool sameRow = qAbs(r.center().y() - f.center().y()) <= qMax(6, qMin(r.height(), f.height()) / 2 + 2);
    if (sameRow && r.right() <= f.left() + 4 && f.left() - r.right() <= 260)
      score = 1000 - (f.left() - r.right());
    else if (r.bottom() <= f.top() + 4 && f.top() - r.bottom() <= 24 && r.left() < f.right() && r.right() > f.left() &&
             qAbs(r.left() - f.left()) <= 40)
      score = 500 - (f.top() - r.bottom());
    if (score > bestScore)
      best = text, bestScore = score;
  }
  // A field alone in a titled group is named by the group.
  if (best.isEmpty())
    if (auto* g = qobject_cast<const QGroupBox*>(parent))
      best = ShownCaption(g->title().simplified());
  best = best.simplified();
  while (best.endsWith(u':') || best.endsWith(u' '))
    best.chop(1);
  return best;
}

void NameHintButton(QWidget* button, const QString& name) {
  if (!button)
    return;
  button->setAccessibleName(name);
  button->setToolTip(name);
}

void SetChosen(QWidget* entry, bool chosen, bool lock) {
  if (!entry)
    return;
  const QVariant before = entry->property(kChosenProperty);
  entry->setProperty(kChosenProperty, chosen);
  if (lock)
    entry->setEnabled(!chosen);
  if (QAccessible::isActive() && before != QVariant(chosen)) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent e(entry, changed);
    QAccessible::updateAccessibility(&e);
  }
}

void SetSwitch(QWidget* control, bool on) {
  if (!control)
    return;
  const QVariant before = control->property(kSwitchProperty);
  control->setProperty(kSwitchProperty, on);
  if (QAccessible::isActive() && before != QVariant(on)) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent e(control, changed);
    QAccessible::updateAccessibility(&e);
  }
}

QString ShownCaption(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption.at(i) == u'&') {
      if (i + 1 < caption.size() && caption.at(i + 1) == u'&')
        out += u'&', ++i;
      continue;
    }
    out += caption.at(i);
  }
  return out;
}

QString PlainText(const QString& rich) {
  QTextDocument doc;
  doc.setHtml(rich);
  return doc.toPlainText().simplified();
}

void SetLabelledBy(QWidget* control, QWidget* label, LabelPart part) {
  if (!control)
    return;
  // A child object holds the link: it goes with the control, and with the label when that goes.
  delete control->findChild<QObject*>(QLatin1String(kLabelLink), Qt::FindDirectChildrenOnly);
  if (!label)
    return;
  auto* link = new QObject(control);
  link->setObjectName(QLatin1String(kLabelLink));
  link->setProperty("label", QVariant::fromValue(static_cast<QObject*>(label)));
  link->setProperty("titleLine", part == LabelPart::TitleLine);
  QObject::connect(label, &QObject::destroyed, link, [link] { delete link; });
}

QString LabelText(const QWidget* label, LabelPart part) {
  if (!label)
    return {};
  QString html;
  if (auto* h = qobject_cast<const THTMLabel*>(label))
    html = THTMLabel::ToRichText(h->HTMLText());
  else if (auto* l = qobject_cast<const QLabel*>(label))
    html = Qt::mightBeRichText(l->text()) ? l->text() : l->text().toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
  else if (auto* c = qobject_cast<const TQuibGraphicControl*>(label))
    return captionOf(c);
  else
    return {};
  if (part == LabelPart::WholeText)
    return ShownCaption(PlainText(html));
  static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>|</p>"), QRegularExpression::CaseInsensitiveOption);
  for (const QString& line : html.split(lineBreak)) {
    const QString text = PlainText(line);
    if (!text.isEmpty())
      return ShownCaption(text);
  }
  return {};
}

QString PictureName(const QWidget* control) {
  if (!control)
    return {};
  if (!control->accessibleName().isEmpty())
    return control->accessibleName();
  if (const QObject* link = control->findChild<QObject*>(QLatin1String(kLabelLink), Qt::FindDirectChildrenOnly))
    if (const QString name = LabelText(qobject_cast<QWidget*>(link->property("label").value<QObject*>()),
                                       link->property("titleLine").toBool() ? LabelPart::TitleLine : LabelPart::WholeText);
        !name.isEmpty())
      return name;
  if (!control->toolTip().isEmpty())
    return PlainText(control->toolTip());
  // A label beside it that names it (its buddy), as a check box's own text would.
  if (const QString buddy = buddyText(control); !buddy.isEmpty())
    return buddy;
  const QString tip = TToolTips::Instance().CaptionFor(control);
  if (!tip.isEmpty())
    return tip;
  // A picture switch is named by the text after it, as a check box by its own; else before it.
  if (const QString after = labelAfter(control); !after.isEmpty())
    return after;
  if (const QString beside = NameFromLabelBeside(control); !beside.isEmpty())
    return beside;
  // The modules' back-arrow button to the main menu shows only its glyph.
  if (control->objectName().toUpper() == QLatin1String(WindowSkinning::MainMenuButtonName))
    return ProjectMessages::MESSAGE_MODULENAME_MAINMENU;
  return {};
}

} // namespace QuibAccessibility
