/*
 * Shows one of three stored pictures as the pointer enters, presses, releases and leaves, by
 * handing the chosen one to the base image control. Mouse reactions stop while the control is
 * disabled; painting then derives a grey picture instead and leaves the stored ones untouched.
 */
#include "foundation/ZarnelMouseImage3State.h"

#include <QEvent>
#include <QPainter>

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
  // Undoes the shift made by the press, so Move_If_MousePressed must not change between the two.
  if (Move_If_MousePressed)
    move(x() - 1, y() - 1);
  if (m_inside) {
    setPicture(m_highlight);
    update();
  }
}

QImage TZarnelMouseImage3State::DisabledLook(const QImage& picture) {
  if (picture.isNull())
    return picture;
  // Plain ARGB keeps colour and alpha apart, so halving the alpha leaves the grey value valid.
  QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      // Opaque pure red (255, 0, 0) becomes grey 87 with alpha 127.
      const int g = qGray(line[x]);
      line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
    }
  }
  return grey;
}

void TZarnelMouseImage3State::paintEvent(QPaintEvent* event) {
  // A switch that cannot be used must not look like one that can.
  if (isEnabled() || Picture().isNull()) {
    TImage::paintEvent(event);
    return;
  }
  // Starts from the normal picture, so a control disabled while highlighted or pressed does not
  // stay in that look.
  const QImage shown = DisabledLook(m_normal.isNull() ? Picture() : m_normal);
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (Stretch())
    p.drawImage(rect(), shown);
  else
    p.drawImage(0, 0, shown);
}

void TZarnelMouseImage3State::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    update();
  TImage::changeEvent(event);
}
