/*
 * Turns the fields of a THDDBenchmark into a picture and keeps that picture for painting.
 * Paint_Benchmark_Diagram works in layers from back to front: gradient, dotted grid, axis labels,
 * one pixel per measured access, then the speed curve. TPaintBox32 holds the result in Buffer, so
 * a paint event only copies pixels. After the engine's values change, Repaint() must be called,
 * because paintEvent does not look at the engine.
 */
#include "sysinfo/benchmark/HDDBenchmarkDiagram.h"

#include "sysinfo/benchmark/nogui_HDDBenchmark.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

int nintHDDBenchmarkDiagram(double v) { return int(std::nearbyint(v)); }

// The shadow goes down first, one pixel right and down, so the text colour lies over it. y is
// close to the baseline: the 16-pixel box starts 12 pixels above it. A width of 0 or less means a
// 200-pixel box.
void shadowText(QPainter& p, const THDDBenchmark& e, int x, int y, const QString& text, Qt::Alignment align = Qt::AlignLeft,
                int width = 0) {
  const QRect r(x, y - 12, width > 0 ? width : 200, 16);
  p.setPen(QColor::fromRgba(e.TextColorShadow));
  p.drawText(r.translated(1, 1), int(align | Qt::AlignVCenter), text);
  p.setPen(QColor::fromRgba(e.TextColor));
  p.drawText(r, int(align | Qt::AlignVCenter), text);
}

} // namespace

void Paint_Benchmark_Diagram(QImage& image, const THDDBenchmark& e) {
  const int width = image.width(), height = image.height();
  if (height <= 1 || width <= 0)
    return;
  // Vertical gradient, per channel.
  const QColor from = QColor::fromRgba(e.BackgroundColor_From), to = QColor::fromRgba(e.BackgroundColor_To);
  for (int y = 0; y < height; ++y) {
    // The last row must reach f = 1, so the divisor is height - 1; the early return for a height
    // of 1 keeps it from being zero.
    const double f = double(y) / double(height - 1);
    const QRgb c = qRgb(nintHDDBenchmarkDiagram(from.red() + f * (to.red() - from.red())), nintHDDBenchmarkDiagram(from.green() + f * (to.green() - from.green())),
                        nintHDDBenchmarkDiagram(from.blue() + f * (to.blue() - from.blue())));
    // Writing whole QRgb values needs an image with 32 bits per pixel, which Repaint() allocates.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line, line + width, c);
  }
  QPainter p(&image);
  // The plot width is a multiple of 400, so neighbouring reads lie a whole number of pixels apart.
  // An image 1000 wide gives w = 800 and x0 = 100; below 500 w becomes 0.
  const int w = ((width - 100) / 400) * 400;
  const int x0 = (width - w) / 2;
  const int h = height - 40;
  const double cellW = w / 10.0, cellH = h / 10.0;
  QPen grid(QColor::fromRgba(0xFF303030));
  grid.setDashPattern({1, 1});
  p.setPen(grid);
  for (int i = 0; i <= 10; ++i) {
    p.drawLine(QPointF(x0, 20 + i * cellH), QPointF(x0 + w, 20 + i * cellH));
    p.drawLine(QPointF(x0 + i * cellW, 20), QPointF(x0 + i * cellW, 20 + h));
  }
  QFont f = p.font();
  f.setPixelSize(10);
  p.setFont(f);
  for (int i = 0; i <= 10; ++i)
    shadowText(p, e, x0 + int(i * cellW) - (i == 10 ? 16 : 4), 20 + h + 14, QString::number(i * 10) + (i == 10 ? QStringLiteral("%") : QString()));
  // A tenth of headroom keeps the fastest read below the upper edge: a maximum of 100 gives a
  // scale up to 110. Before the first read the scale is 55.
  const double top = e.MAX_MB_SEC > 0 ? 1.1 * e.MAX_MB_SEC : 50 * 1.1;
  shadowText(p, e, x0 - 45, 12, QStringLiteral("MB/sec"));
  shadowText(p, e, x0 + w + 4, 12, QStringLiteral("ms"));
  for (int i = 0; i < 10; ++i) {
    shadowText(p, e, 0, 20 + int(i * cellH) + 6, QString::number(nintHDDBenchmarkDiagram((10 - i) * top / 10)), Qt::AlignRight, x0 - 4);
    shadowText(p, e, x0 + w + 4, 20 + int(i * cellH) + 6, QString::number((10 - i) * 5));
  }
  // Access points.
  const double diskBytes = double(e.SizeMB) * 1000000.0;
  const int right = x0 + w;
  for (int k = 0; k < THDDBenchmark::kAccesses; ++k) {
    const double t = e.accesstime[k];
    if (t <= 0 || diskBytes <= 0)
      continue;
    // The x axis is the distance moved as a share of the disk, so a jump over half the disk lands
    // in the middle.
    const int x = x0 + nintHDDBenchmarkDiagram((right - x0) * double(e.accesstime_Distance[k]) * 100.0 / diskBytes / 100.0);
    // The time axis ends at 50 ms: 10 ms lies 80% of the way down. Slower accesses fall above the
    // plot and are dropped by the test below.
    const int y = 20 + nintHDDBenchmarkDiagram((100 - t * 100 / 50) * 10 * cellH / 100);
    if (y >= 20 && y <= 20 + h && x >= 0 && x < width)
      image.setPixel(x, y, 0xFFF02000);
  }
  // Speed curve, green where fast, red where slow.
  if (e.read[0] != 0) {
    auto yOf = [&](double v) { return 20 + nintHDDBenchmarkDiagram((100 - v * 100 / top) * 10 * cellH / 100); };
    QPointF previous(x0, yOf(e.read[0]));
    double previousPercent = 100;
    for (int j = 1; j < THDDBenchmark::kReads; ++j) {
      // Zero marks a read that was not taken; the line then runs straight to the next measured
      // one.
      if (e.read[j] == 0)
        continue;
      const double percent = e.read[j] * 100 / top;
      const QPointF next(x0 + j * (w / 400.0), yOf(e.read[j]));
      QLinearGradient g(previous, next);
      // Red grows by 0.02 for each percent below full scale: 100% is green, 75% an even mix, and
      // 50% or less pure red.
      const double start = qBound(0.0, (100 - nintHDDBenchmarkDiagram(previousPercent)) * 0.02, 1.0);
      const QColor a = QColor::fromRgbF(start, 1 - start, 0);
      const double endMix = qBound(0.0, (100 - nintHDDBenchmarkDiagram(percent)) * 0.02, 1.0);
      g.setColorAt(0, a);
      g.setColorAt(1, QColor::fromRgbF(endMix, 1 - endMix, 0));
      p.setPen(QPen(QBrush(g), 1));
      p.drawLine(previous, next);
      previous = next;
      previousPercent = percent;
    }
  }
}

// Qt no longer clears the background, so paintEvent has to cover the whole widget, with black if
// the buffer does not fit.
TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPaintBox32::Repaint() {
  if (Buffer.size() != size())
    Buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  if (Engine)
    Paint_Benchmark_Diagram(Buffer, *Engine);
  update();
}

void TPaintBox32::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (Buffer.size() == size())
    p.drawImage(0, 0, Buffer);
  else
    p.fillRect(rect(), Qt::black);
}

void TPaintBox32::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Repaint();
}
