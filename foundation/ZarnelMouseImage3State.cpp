#include "foundation/ZarnelMouseImage3State.h"

TZarnelMouseImage3State::TZarnelMouseImage3State(QWidget* parent) : TImage(parent) {
  setStretch(true);
  OnMouseDown = [this](QObject*, Qt::MouseButton, QPoint) { DefaultMouseDown(); };
  OnMouseUp = [this](QObject*, Qt::MouseButton, QPoint) { DefaultMouseUp(); };
}

void TZarnelMouseImage3State::setPicture_Normal(const QImage& picture) {
  if (picture.isNull())
    return;
  m_normal = picture;
  setPicture(m_normal);
  repaint();
}

void TZarnelMouseImage3State::mouseEntered() {
  if (isEnabled()) {
    setPicture(m_highlight);
    repaint();
  }
}

void TZarnelMouseImage3State::mouseLeft() {
  if (isEnabled()) {
    setPicture(m_normal);
    repaint();
  }
}

void TZarnelMouseImage3State::DefaultMouseDown() {
  if (!isEnabled()) return;
  if (Move_If_MousePressed)
    move(x() + 1, y() + 1);
  setPicture(m_pressedPic);
  update();
}

void TZarnelMouseImage3State::DefaultMouseUp() {
  if (!isEnabled()) return;
  if (Move_If_MousePressed)
    move(x() - 1, y() - 1);
  if (m_inside) {
    setPicture(m_highlight);
    update();
  }
}
