/*
 * Swaps the picture shown by the base control as the mouse, the enabled state and the active flag
 * change. Each face goes through showPicture, which replaces the base's current picture and
 * repaints at once, while the stored faces stay as they were.
 */
#include "foundation/QuibNaviImage.h"

#include <QEvent>

TQuibNaviImage::TQuibNaviImage(QWidget* parent) : TImage(parent) {
  setStretch(true);
  // A form that assigns its own OnMouseDown or OnMouseUp replaces these, and must then call
  // DefaultMouseDown or DefaultMouseUp itself to keep the pressed look.
  OnMouseDown = [this](QObject*, Qt::MouseButton, QPoint) { DefaultMouseDown(); };
  OnMouseUp = [this](QObject*, Qt::MouseButton, QPoint) { DefaultMouseUp(); };
}

void TQuibNaviImage::showPicture(const QImage& picture) {
  setPicture(picture);
  repaint();
}

void TQuibNaviImage::setPicture_Normal(const QImage& picture) {
  if (picture.isNull())
    return;
  m_normal = picture;
  showPicture(m_normal);
}

QImage TQuibNaviImage::Picture_Disabled() const {
  // The maker runs once; its result is kept and the maker dropped.
  if (m_makeDisabled) {
    m_disabled = m_makeDisabled();
    m_makeDisabled = nullptr;
  }
  return m_disabled;
}

void TQuibNaviImage::setActive(bool on) {
  m_active = on;
  showPicture(on ? m_activePic : (m_inside ? m_hover : m_normal));
}

void TQuibNaviImage::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange)
    showPicture(isEnabled() ? (m_inside ? m_hover : m_normal) : Picture_Disabled());
  TImage::changeEvent(e);
}

void TQuibNaviImage::mouseEntered() {
  if (isEnabled() && !m_active)
    showPicture(m_hover);
}

void TQuibNaviImage::mouseLeft() {
  if (isEnabled() && !m_active)
    showPicture(m_normal);
}

void TQuibNaviImage::DefaultMouseDown() {
  if (isEnabled())
    showPicture(m_down);
}

void TQuibNaviImage::DefaultMouseUp() {
  if (isEnabled() && m_inside)
    showPicture(m_hover);
}
