/*
 * Paints the load charts straight into a QImage without any widget. InitLiveChart makes the image
 * once; each AddLiveChartValue call then shifts the pixels, paints a strip at the right edge and
 * stores the value from which the next line starts. Image, last value and grid step belong to the
 * caller, so several charts can run side by side.
 */
#include "management/processes/ProcessManager_Live.h"

#include <QPainter>
#include <cmath>

namespace ProcessManager_Live {

namespace {

constexpr QRgb kGridBright = 0xFF303030;
constexpr QRgb kGridDark = 0xFF202020;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kYellow = 0xFFFFFF00;

// Ignores points outside the image, because the grid's fixed heights up to 80 may exceed a small
// chart.
void setPixel(QImage& image, int x, int y, QRgb colour) {
  if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
    image.setPixel(x, y, colour);
}

// t = 0 gives a and t = 1 gives b, channel by channel; the result is fully opaque whatever alpha
// the inputs have.
QRgb blend(QRgb a, QRgb b, double t) {
  auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)), 255);
}

QRgb over(QRgb background, QRgb colour, double coverage) { return blend(background, colour, qBound(0.0, coverage, 1.0)); }

} // namespace

QRgb StippleColor(double y) {
  // Two colours, the counter 0.02 per pixel: red at counter 0, yellow at 1, red again at 2.
  const double counter = y * 0.02;
  const double whole = std::floor(counter);
  const double t = counter - whole;
  // An even whole part runs from red to yellow, an odd one back. At y = 75 the counter is 1.5, so
  // the colour is halfway from yellow to red.
  const bool fromRed = (long long)whole % 2 == 0;
  return fromRed ? blend(kRed, kYellow, t) : blend(kYellow, kRed, t);
}

void InitLiveChart(QImage& image, const QSize& size, bool bright) {
  image = QImage(size, QImage::Format_ARGB32);
  image.fill(kBlack);
  const QRgb grid = bright ? kGridBright : kGridDark;
  for (int y = 0; y <= 80; y += 20)
    for (int x = 0; x < image.width(); ++x)
      setPixel(image, x, y, grid);
  // 20 pixels are five ticks of 4, the same spacing the grid step later gives to scrolled-in
  // lines.
  for (int i = 0; i < image.width() / 20; ++i)
    for (int y = 0; y < image.height(); ++y)
      setPixel(image, i * 20, y, grid);
}

void AddLiveChartValue(QImage& image, int value, int& last, int gridStep) {
  const int w = image.width(), h = image.height();
  if (w < 4 || h <= 0)
    return;
  // 1: scroll left by 4, black strip at the right.
  for (int y = 0; y < h; ++y) {
    // The cast and the 4-pixel shift rely on 32 bits per pixel, as in the format InitLiveChart
    // chooses.
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Source and target overlap, which memmove allows and memcpy does not.
    std::memmove(line, line + 4, size_t(w - 4) * sizeof(QRgb));
    for (int x = w - 4; x < w; ++x)
      line[x] = kBlack;
  }
  // 2: the grid in the new strip.
  for (int y = 0; y <= 80; y += 20)
    for (int x = w - 4; x < w; ++x)
      setPixel(image, x, y, kGridBright);
  if (gridStep == 0)
    for (int y = 0; y < h; ++y)
      setPixel(image, w - 1, y, kGridBright);
  // 3 and 4: the line from the last value to this one.
  if (value < 0 || value > 100)
    value = last;
  const int x0 = w - 4, x1 = w - 1;
  // Turns loads into distances from the top: 100 becomes 0 and 30 becomes 70.
  const int y0 = 100 - last, y1 = 100 - value;
  if (y0 == y1) {
    for (int x = x0; x <= x1; ++x)
      setPixel(image, x, y0, StippleColor(y0 + (x - x0)));
  } else {
    // Anti-aliased: along the longer axis, the coverage split over the two nearest pixels.
    const int dx = x1 - x0, dy = y1 - y0;
    // A steep line steps by row so that no row is left out. From 30 to 50, y runs from 70 to 50;
    // at y = 60 the exact x is x0 + 1.5, so two neighbouring pixels get half the colour each.
    if (std::abs(dy) >= dx) {
      const int step = dy > 0 ? 1 : -1;
      for (int y = y0; y != y1 + step; y += step) {
        const double fx = x0 + double(dx) * double(y - y0) / double(dy);
        const int ix = int(std::floor(fx));
        const double frac = fx - ix;
        const QRgb c = StippleColor(y);
        if (y >= 0 && y < h) {
          if (ix >= 0 && ix < w)
            image.setPixel(ix, y, over(image.pixel(ix, y), c, 1.0 - frac));
          if (frac > 0 && ix + 1 < w)
            image.setPixel(ix + 1, y, over(image.pixel(ix + 1, y), c, frac));
        }
      }
    } else {
      // A flatter line steps by column instead, sharing the colour between two rows.
      for (int x = x0; x <= x1; ++x) {
        const double fy = y0 + double(dy) * double(x - x0) / double(dx);
        const int iy = int(std::floor(fy));
        const double frac = fy - iy;
        const QRgb c = StippleColor(fy);
        if (iy >= 0 && iy < h)
          image.setPixel(x, iy, over(image.pixel(x, iy), c, 1.0 - frac));
        if (frac > 0 && iy + 1 >= 0 && iy + 1 < h)
          image.setPixel(x, iy + 1, over(image.pixel(x, iy + 1), c, frac));
      }
    }
  }
  // An out-of-range value has been replaced by last, so the next line still joins this one.
  last = value;
}

} // namespace ProcessManager_Live
