/*
 * Keeps one picture and paints it on a translucent background; setting a picture or turning
 * auto-size on may resize the control.
 */
#include "foundation/QuibImage.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : TQuibGraphicControl(parent) {
  setAttribute(Qt::WA_TranslucentBackground, true);
}

void TImage::setPicture(const QImage& picture) {
  m_picture = picture;
  // A null picture leaves the control at its last size and paints nothing.
  if (m_autoSize && !m_picture.isNull())
    resize(m_picture.size());
  update();
}

void TImage::setAutoSize(bool on) {
  m_autoSize = on;
  if (on && !m_picture.isNull())
    resize(m_picture.size());
}

void TImage::paintEvent(QPaintEvent*) {
  if (m_picture.isNull())
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (m_stretch)
    p.drawImage(rect(), m_picture);
  else
    p.drawImage(0, 0, m_picture);
}
