/*
 * Draws a framed bar whose filled part follows the position. setPosition clamps to Min and Max as
 * they stand at that moment, so they have to be set before it.
 */
#include "foundation/W7ProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

TW7ProgressBar::TW7ProgressBar(QWidget* parent) : QWidget(parent) { setMinimumHeight(8); }

void TW7ProgressBar::setPosition(int position) {
  position = qBound(Min, position, qMax(Min, Max));
  if (position == m_position)
    return;
  m_position = position;
  update();
}

void TW7ProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.setPen(palette().color(QPalette::Mid));
  p.setBrush(palette().color(QPalette::Base));
  p.drawRect(r);
  const int range = Max - Min;
  if (range <= 0 || m_position <= Min)
    return;
  // The frame takes a pixel on each side: a widget 102 wide leaves 100, so 50 of 0 to 100 fills
  // 50.
  const int width = int(qint64(r.width() - 1) * (m_position - Min) / range);
  if (width <= 0)
    return;
  const QRect bar(r.left() + 1, r.top() + 1, width, r.height() - 1);
  QLinearGradient g(bar.topLeft(), bar.bottomLeft());
  g.setColorAt(0.0, BarColor.lighter(160));
  g.setColorAt(0.45, BarColor.lighter(115));
  g.setColorAt(0.5, BarColor);
  g.setColorAt(1.0, BarColor.darker(115));
  p.fillRect(bar, g);
}
