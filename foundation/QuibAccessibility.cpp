#include "foundation/QuibAccessibility.h"

#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

constexpr const char* kSwitchProperty = "QuibAccessibleSwitch";
constexpr const char* kLabelLink = "QuibAccessibleLabel";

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

bool isSwitch(const QWidget* w) { return w->property(kSwitchProperty).isValid(); }

class QuibControlInterface : public QAccessibleWidget {
public:
  explicit QuibControlInterface(TQuibGraphicControl* c) : QAccessibleWidget(c, QAccessible::Client) {}

  TQuibGraphicControl* control() const { return static_cast<TQuibGraphicControl*>(widget()); }

  // Decided on each call: a form assigns handlers and switch state after creating the control.
  QAccessible::Role role() const override {
    const TQuibGraphicControl* c = control();
    if (isSwitch(c))
      return QAccessible::CheckBox;
    if (qobject_cast<const TQuibButton*>(c) || qobject_cast<const TQuibButton2*>(c) ||
        qobject_cast<const TZarnelMouseImage3State*>(c) || qobject_cast<const TQuibNaviImage*>(c))
      return QAccessible::Button;
    if (qobject_cast<const TQuibUnicodeSTButton*>(c))
      return c->Clickable() ? QAccessible::Button : QAccessible::StaticText;
    return c->Clickable() ? QAccessible::Button : QAccessible::Graphic;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString caption = captionOf(control());
      return caption.isEmpty() ? QuibAccessibility::PictureName(control()) : caption;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (isSwitch(control())) {
      s.checkable = true;
      s.checked = control()->property(kSwitchProperty).toBool();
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
    // Later, not inside the caller's request: the handler may open a modal window.
    QPointer<TQuibGraphicControl> c = control();
    QMetaObject::invokeMethod(
        c, [c] {
          if (c)
            c->Press();
        },
        Qt::QueuedConnection);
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
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() || !widget()->isEnabled())
      return;
    QPointer<TPressableLabel> l = m_label;
    QMetaObject::invokeMethod(
        l, [l] {
          if (l && l->onClick)
            l->onClick();
        },
        Qt::QueuedConnection);
  }

private:
  QPointer<TPressableLabel> m_label;
};

class HTMLabelInterface : public QAccessibleWidget {
public:
  explicit HTMLabelInterface(THTMLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      return PlainText(THTMLabel::ToRichText(static_cast<THTMLabel*>(widget())->HTMLText()));
    }
    return QAccessibleWidget::text(t);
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

namespace QuibAccessibility {

void Install() {
  static const bool done = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)done;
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
  if (const QWidget* parent = control->parentWidget())
    for (const QLabel* l : parent->findChildren<const QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->buddy() == control && !l->text().isEmpty())
        return ShownCaption(Qt::mightBeRichText(l->text()) ? PlainText(l->text()) : l->text());
  const QString tip = TToolTips::Instance().CaptionFor(control);
  if (!tip.isEmpty())
    return tip;
  // The modules' back-arrow button to the main menu shows only its glyph.
  if (control->objectName().toUpper() == QLatin1String(WindowSkinning::MainMenuButtonName))
    return ProjectMessages::MESSAGE_MODULENAME_MAINMENU;
  return {};
}

} // namespace QuibAccessibility
