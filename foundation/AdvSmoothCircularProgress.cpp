/*
 * Draws a ring whose arc follows m_shown, while m_position holds the target that Percent reports.
 * setPosition sets both at once; AnimateTo sets the target through it, then lets the animation
 * carry m_shown there, with a repaint at each step.
 */
#include "foundation/AdvSmoothCircularProgress.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

TAdvSmoothCircularProgress::TAdvSmoothCircularProgress(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
  setMinimumSize(80, 80);
  m_animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_shown = v.toDouble();
    update();
  });
}

void TAdvSmoothCircularProgress::setPosition(qint64 position) {
  // A run still going would overwrite m_shown with its own values.
  m_animation->stop();
  m_position = std::clamp(position, Minimum, std::max(Minimum, Maximum));
  m_shown = double(m_position);
  update();
}

void TAdvSmoothCircularProgress::AnimateTo(qint64 from, qint64 to, int ms) {
  // Ends any earlier run and sets the target first, so a hidden widget or zero time simply stays
  // there.
  setPosition(to);
  if (ms <= 0 || !isVisible()) return;
  m_shown = double(std::clamp(from, Minimum, std::max(Minimum, Maximum)));
  m_animation->setDuration(ms);
  m_animation->setStartValue(m_shown);
  m_animation->setEndValue(double(m_position));
  m_animation->start();
}

int TAdvSmoothCircularProgress::Percent() const {
  const double span = double(Maximum - Minimum);
  return span <= 0 ? 0 : int(std::lround((double(m_position) - double(Minimum)) * 100.0 / span));
}

void TAdvSmoothCircularProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height()) - 8;
  const int pen = std::max(6, side / 9);
  // The pen is centred on its path, hence the half-pen inset: a 120 x 120 widget gives side 112,
  // pen 12 and a 100-wide rectangle at 10.
  const QRectF r((width() - side) / 2.0 + pen / 2.0, (height() - side) / 2.0 + pen / 2.0, side - pen, side - pen);
  p.setPen(QPen(RingColor, pen, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(r);
  const double span = double(Maximum - Minimum);
  const double share = span <= 0 ? 0 : std::clamp((m_shown - double(Minimum)) / span, 0.0, 1.0);
  p.setPen(QPen(ArcColor, pen, Qt::SolidLine, Qt::RoundCap));
  // Starts at 12 o'clock, in 1/16 degree; negative runs clockwise, so share 0.25 gives -1440, a
  // quarter turn.
  p.drawArc(r, 90 * 16, -int(share * 360 * 16));
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(std::max(10, side / 5));
  p.setFont(f);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect(), Qt::AlignCenter, QString::number(int(std::lround(share * 100))) + QStringLiteral(" %"));
}
