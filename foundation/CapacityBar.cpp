/*
 * Shows a total as a rounded bar of coloured segments with a wrapping legend underneath. The owner
 * fills the public captions and formats directly, while SetValues hands the numbers to Items by
 * position and asks for a repaint. paintEvent works everything out afresh from those members, so a
 * caption or format changed on its own shows only at the next repaint.
 */
#include "foundation/CapacityBar.h"
#include "foundation/ShownText.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

TCapacityBar::TCapacityBar(QWidget* parent) : QWidget(parent) {
  const QColor colors[] = {QColor(0x2E, 0x86, 0xC1), QColor(0x28, 0xB4, 0x63), QColor(0xF3, 0x9C, 0x12),
                           QColor(0x8E, 0x44, 0xAD)};
  for (const QColor& c : colors)
    Items.append({QString(), 0, c});
  Items.removeLast();
}

// Values match Items by index: with three items, {5, 2} sets the third to 0, and surplus values
// are ignored.
void TCapacityBar::SetValues(double total, const QList<double>& values) {
  TotalValue = total;
  for (int i = 0; i < Items.size(); ++i)
    Items[i].value = i < values.size() ? values.at(i) : 0;
  update();
}

// The flags are tested in order: a hidden format gives an empty string, and a byte format rounds
// to whole bytes and ignores decimals and unit.
QString TCapacityBar::FormatValue(const ValueFormat& format, double value) {
  if (!format.shown)
    return {};
  if (format.bytes)
    return ShownText::Bytes(qint64(std::llround(value)));
  const int decimals = qBound(0, format.decimals, 15);
  return format.unit.isEmpty() ? ShownText::Decimal(value, decimals) : ShownText::Size(value, decimals, format.unit);
}

void TCapacityBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const QFontMetrics fm = fontMetrics();
  const int barTop = fm.height() + 4;
  const int barHeight = 22;
  // The half-pixel offset centres the one-pixel outline on whole pixels, so antialiasing does not
  // blur it.
  const QRectF bar(0.5, barTop + 0.5, w - 1.0, barHeight);

  p.setPen(QColor(0x40, 0x40, 0x40));
  // An emptied caption and format write no total at all, not a lone colon.
  const QString total = CapacityFormat.isEmpty() ? TotalCaption
                        : TotalCaption.isEmpty() ? FormatValue(CapacityFormat, TotalValue)
                                                 : TotalCaption + QStringLiteral(": ") + FormatValue(CapacityFormat, TotalValue);
  p.drawText(QRect(0, 0, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, total);

  QPainterPath clip;
  clip.addRoundedRect(bar, 5, 5);
  p.fillPath(clip, QColor(0xE8, 0xE8, 0xE8));
  p.save();
  // Clipping gives the square segments the bar's round corners. It must be undone before the
  // legend, which lies outside the bar.
  p.setClipPath(clip);
  double x = bar.left();
  double used = 0;
  for (const Item& it : Items) {
    if (TotalValue <= 0 || it.value <= 0)
      continue;
    // Parts beyond the total are cut: with a total of 100, parts of 60 and 50 draw as 60 and 40,
    // and later ones are dropped.
    const double part = qMin(it.value, TotalValue - used);
    if (part <= 0)
      break;
    const double pw = bar.width() * part / TotalValue;
    p.fillRect(QRectF(x, bar.top(), pw, bar.height()), it.color);
    x += pw;
    used += part;
  }
  p.restore();
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawPath(clip);

  // Legend: one entry per part, then the free part.
  int lx = 0;
  int ly = barTop + barHeight + 8;
  auto legend = [&](const QColor& color, const QString& text) {
    // An entry that would run past the right edge starts a new line.
    if (lx > 0 && lx + 14 + fm.horizontalAdvance(text) > w) {
      lx = 0;
      ly += fm.height() + 4;
    }
    p.fillRect(QRect(lx, ly + (fm.height() - 10) / 2, 10, 10), color);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(QPoint(lx + 14, ly + fm.ascent()), text);
    lx += 14 + fm.horizontalAdvance(text) + 18;
  };
  for (const Item& it : Items)
    if (!it.caption.isEmpty())
      legend(it.color, it.caption + QStringLiteral(": ") + FormatValue(LegendFormat, it.value));
  if (!FreeCaption.isEmpty()) {
    double sum = 0;
    for (const Item& it : Items)
      sum += it.value;
    // The sum uses the uncut values, so overfull parts would give a negative rest; it is shown as
    // 0.
    legend(QColor(0xE8, 0xE8, 0xE8), FreeCaption + QStringLiteral(": ") + FormatValue(FreeFormat, qMax(0.0, TotalValue - sum)));
  }
}
