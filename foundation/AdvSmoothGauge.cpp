/*
 * Paints a round scale with ticks, a value arc and a needle. setValue clamps and stores the value
 * and asks for a repaint; paintEvent gets both the arc's end and the needle's direction from
 * AngleFor, so the two agree.
 */
#include "foundation/AdvSmoothGauge.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace {
constexpr double kStart = 210.0;  // minimum at lower left
constexpr double kSpan = 240.0;   // clockwise to lower right
} // namespace

TAdvSmoothGauge::TAdvSmoothGauge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  resize(96, 96);
}

void TAdvSmoothGauge::setValue(double value) {
  const double v = std::clamp(value, Minimum, std::max(Minimum, Maximum));
  // qFuzzyCompare is relative, so 0 would match nothing but itself; adding 1 to both sides avoids
  // that near zero.
  if (qFuzzyCompare(v + 1, m_value + 1))
    return;
  m_value = v;
  update();
}

double TAdvSmoothGauge::AngleFor(double value) const {
  const double range = Maximum - Minimum;
  const double share = range > 0 ? std::clamp((value - Minimum) / range, 0.0, 1.0) : 0.0;
  // For a range of 0..100, value 0 gives 210, 50 gives 90 (straight up) and 100 gives -30 degrees.
  return kStart - kSpan * share;
}

void TAdvSmoothGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  const QRectF r((width() - side) / 2.0 + 6, (height() - side) / 2.0 + 6, side - 12, side - 12);
  const QPointF c = r.center();
  // Scale and the arc up to the value (angles in 1/16 degree).
  p.setPen(QPen(ScaleColor, 4, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(r, int(kStart * 16), int(-kSpan * 16));
  p.setPen(QPen(ArcColor, 4, Qt::SolidLine, Qt::FlatCap));
  // The difference is zero or negative, which draws clockwise: half the range gives -120 degrees.
  p.drawArc(r, int(kStart * 16), int((AngleFor(m_value) - kStart) * 16));
  // Ticks every tenth.
  p.setPen(QPen(ScaleColor, 1.2));
  const double radius = r.width() / 2;
  for (int i = 0; i <= 10; ++i) {
    const double a = qDegreesToRadians(kStart - kSpan * i / 10.0);
    // Screen y grows downwards, so the sine is negated.
    const QPointF dir(std::cos(a), -std::sin(a));
    // Ticks 0, 5 and 10 are drawn longer.
    p.drawLine(c + dir * (radius - 10), c + dir * (radius - (i % 5 == 0 ? 18 : 14)));
  }
  // Needle.
  const double a = qDegreesToRadians(AngleFor(m_value));
  const QPointF dir(std::cos(a), -std::sin(a));
  p.setPen(QPen(NeedleColor, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c, c + dir * (radius - 14));
  p.setPen(Qt::NoPen);
  p.setBrush(NeedleColor);
  p.drawEllipse(c, 4, 4);
}
