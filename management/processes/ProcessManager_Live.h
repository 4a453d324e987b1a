#pragma once
// The scrolling load charts of the process manager: a dark grid, and each tick a 4-pixel strip
// with a red-to-yellow line from the last value to the new one (0 at the bottom, 100 at the
// top of a 100-pixel-high chart).
#include <QImage>

namespace ProcessManager_Live {

// A fresh chart of the given size with its grid (brighter or darker grid colour).
void InitLiveChart(QImage& image, const QSize& size, bool bright);
// Scrolls the chart 4 pixels left and draws the new value. Values outside 0..100 repeat the
// last one; last is updated in place. gridStep is the window's counter (0, 4, 8, 12, 16): a
// vertical grid line is drawn when it is 0.
void AddLiveChartValue(QImage& image, int value, int& last, int gridStep);
// The colour of the line at a height (y from the top): red at 0 and 100, yellow at 50.
QRgb StippleColor(double y);

} // namespace ProcessManager_Live
