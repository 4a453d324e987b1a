/*
 * Turns Qt's mouse, hover and key events into callbacks and the clicked signal. A left press sets
 * the pressed flag, and a left release inside the control with that flag set ends in Click; Press
 * runs the same sequence without a mouse. Handlers may destroy the control, so Click and Press
 * check a guarded pointer before they go on.
 */
#include "foundation/QuibGraphicControl.h"

#include "foundation/QuibAccessibility.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QFont>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

TQuibGraphicControl::TQuibGraphicControl(QWidget* parent) : QWidget(parent) {
  quibdraw::EnsureFontSubstitutes();
  setAttribute(Qt::WA_Hover, false);
  setMouseTracking(false);
}

void TQuibGraphicControl::Click() {
  // A handler may free the window and this control with it (a page closed while its work ran).
  QPointer<TQuibGraphicControl> self(this);
  if (OnClick) {
    // The copy keeps the callable alive while it runs, even if the handler destroys the control or
    // assigns a new OnClick.
    const NotifyEvent handler = OnClick;
    handler(this);
  }
  if (self)
    Q_EMIT clicked();
}

void TQuibGraphicControl::Press() {
  if (!isEnabled())
    return;
  QPointer<TQuibGraphicControl> self(this);
  const QPoint centre = rect().center();
  if (OnMouseDown) {
    const MouseEvent handler = OnMouseDown;
    handler(this, Qt::LeftButton, centre);
  }
  if (self && OnMouseUp) {
    const MouseEvent handler = OnMouseUp;
    handler(this, Qt::LeftButton, centre);
  }
  if (self)
    Click();
}

bool TQuibGraphicControl::Clickable() const {
  // A press handler alone drags or sizes (a window's background, a size grip): no button.
  return OnClick || OnMouseUp ||
         isSignalConnected(QMetaMethod::fromSignal(&TQuibGraphicControl::clicked));
}

bool TQuibGraphicControl::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress &&
      QuibAccessibility::HandlePressKey(this, static_cast<QKeyEvent*>(e), [this] { Press(); }))
    return true;
  // Enter and leave are looked at before the disabled filter so the flag always follows.
  switch (e->type()) {
  // Enter and Leave end here and do not reach QWidget::event, so a subclass must use mouseEntered
  // and mouseLeft, not enterEvent or leaveEvent.
  case QEvent::Enter:
    m_inside = true;
    if (isEnabled() && OnMouseEnter)
      OnMouseEnter(this);
    mouseEntered();
    return true;
  case QEvent::Leave:
    m_inside = false;
    if (isEnabled() && OnMouseLeave)
      OnMouseLeave(this);
    mouseLeft();
    return true;
  default:
    return QuibAccessibility::FocusEvent(this, e, [this] { return Clickable(); },
                                         [this](QEvent* ev) { return QWidget::event(ev); });
  }
}

void TQuibGraphicControl::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled())
    return;
  // Another button pressed meanwhile clears the flag, so the left release that follows makes no
  // click.
  m_pressed = e->button() == Qt::LeftButton;
  if (OnMouseDown)
    OnMouseDown(this, e->button(), e->position().toPoint());
}

void TQuibGraphicControl::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled())
    return;
  // Worked out before OnMouseUp runs; letting go outside the control cancels the click.
  const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  m_pressed = false;
  if (OnMouseUp)
    OnMouseUp(this, e->button(), e->position().toPoint());
  if (click)
    Click();
}

namespace quibdraw {

int FontPixelHeight(const QFont& font) {
  // pixelSize is -1 for a font set in points; its size is then converted at 96 dpi, so 9 pt gives
  // 12 px.
  if (font.pixelSize() > 0)
    return font.pixelSize();
  return int(std::lround(font.pointSizeF() * 96.0 / 72.0));
}

void EnsureFontSubstitutes() {
  static const bool done = [] {
    for (const char* name : {"Segoe UI", "Tahoma", "MS Sans Serif"})
      QFont::insertSubstitution(QString::fromLatin1(name), QStringLiteral("DejaVu Sans"));
    return true;
  }();
  (void)done;
}

} // namespace quibdraw
