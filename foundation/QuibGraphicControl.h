#pragma once
// Base of the program's self-drawn controls: tracks whether the mouse is inside (also while
// disabled) and hands enter, leave and release to the control's own events only while it is
// enabled. Events are plain callbacks, as the forms assign them; the sender is the control.
#include <QWidget>
#include <functional>

class TQuibGraphicControl : public QWidget {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;
  using MouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, QPoint pos)>;

  explicit TQuibGraphicControl(QWidget* parent = nullptr);

  bool MouseInside() const { return m_inside; }

  // Runs OnClick, as a click on the control does (pages press buttons this way).
  virtual void Click();
  // A whole left click at the centre as the mouse gives it: press and release handlers, then
  // the click (assistive tools press controls this way).
  void Press();
  // True when a form reacts to the control being pressed.
  bool Clickable() const;

  NotifyEvent OnClick;
  NotifyEvent OnMouseEnter;
  NotifyEvent OnMouseLeave;
  MouseEvent OnMouseDown;
  MouseEvent OnMouseUp;

Q_SIGNALS:
  void clicked();

protected:
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

  // Hooks for subclasses, called after the inside flag changed (any enabled state).
  virtual void mouseEntered() {}
  virtual void mouseLeft() {}

  bool m_inside = false;
  bool m_pressed = false;
};

namespace quibdraw {
// Pixel height of a font as the control layouts use it (character height).
int FontPixelHeight(const QFont& font);
// Maps the Windows font names the forms use onto installed families, once per process.
void EnsureFontSubstitutes();
} // namespace quibdraw
