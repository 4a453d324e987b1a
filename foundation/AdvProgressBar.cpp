/*
 * Keeps a position between 0 and Maximum and paints it as a horizontal bar. setPosition stores the
 * clamped value and asks for a repaint; paintEvent then works out the filled share and takes its
 * colours by CurrentLevel. The public fields are read when painting, so changing one needs an
 * update() to show.
 */
#include "foundation/AdvProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

TAdvProgressBar::TAdvProgressBar(QWidget* parent) : QWidget(parent) { resize(100, 8); }

void TAdvProgressBar::setPosition(int position) {
  // std::clamp needs low <= high, so a negative Maximum is raised to 0 here.
  const int p = std::clamp(position, 0, std::max(0, Maximum));
  if (p == m_position)
    return;
  m_position = p;
  update();
}

int TAdvProgressBar::CurrentLevel() const {
  const double perc = Maximum > 0 ? 100.0 * m_position / Maximum : 0;
  // Limits are inclusive: at Maximum 200 and Level1Perc 70, position 140 is still level 0 and 141
  // (70.5 %) is level 1.
  if (perc <= Level1Perc)
    return 0;
  if (perc <= Level2Perc)
    return 1;
  return 2;
}

void TAdvProgressBar::CopyLookFrom(const TAdvProgressBar& o) {
  resize(o.size());
  BackgroundColor = o.BackgroundColor;
  Color0 = o.Color0;
  Color0To = o.Color0To;
  Color1 = o.Color1;
  Color1To = o.Color1To;
  Color2 = o.Color2;
  Color2To = o.Color2To;
}

void TAdvProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, Rounded);
  const QRectF all = rect();
  const double radius = Rounded ? height() / 2.0 : 0;
  p.setPen(BorderColor.isValid() ? QPen(BorderColor) : QPen(Qt::NoPen));
  p.setBrush(BackgroundColor);
  p.drawRoundedRect(all.adjusted(0, 0, -0.5, -0.5), radius, radius);
  const double share = Maximum > 0 ? double(m_position) / Maximum : 0;
  if (share > 0) {
    const int level = CurrentLevel();
    const QColor from = level == 0 ? Color0 : level == 1 ? Color1 : Color2;
    const QColor to = level == 0 ? Color0To : level == 1 ? Color1To : Color2To;
    // The gradient ends where the filled part ends, so the tip has the full end colour at any
    // share.
    QLinearGradient g(0, 0, width() * share, 0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, width() * share, height()), radius, radius);
  }
  if (ShowPercentage) {
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::number(int(share * 100 + 0.5)) + QLatin1Char('%'));
  }
}
