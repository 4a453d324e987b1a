#include "drivetools/defrag/nogui_ClusterGrid.h"

#include <cmath>

qint64 ClusterGrid_RoundHalfEven(double value) {
  return qint64(std::nearbyint(value));  // the default rounding mode rounds halves to even
}

TClusterGrid ClusterGrid_Compute(int width, int height, TLegendAlign legend, qint64 bitmapClusters) {
  TClusterGrid g;
  g.columns = qMax(0, (width - (legend == TLegendAlign::Right ? 140 : 20)) / 8);
  g.rows = qMax(0, (height - (legend == TLegendAlign::Bottom ? 32 : 20)) / 8);
  g.cells = qint64(g.columns) * g.rows;
  if (g.cells <= 0 || bitmapClusters <= 0)
    return g;
  // Smallest b with round(size / b) <= cells; start just below the plain quotient.
  qint64 b = qMax<qint64>(1, bitmapClusters / (g.cells + 1));
  while (ClusterGrid_RoundHalfEven(double(bitmapClusters) / double(b)) > g.cells)
    ++b;
  while (b > 1 && ClusterGrid_RoundHalfEven(double(bitmapClusters) / double(b - 1)) <= g.cells)
    --b;
  g.clustersPerCell = b;
  g.bytesPerCell = ClusterGrid_RoundHalfEven(double(b) / 8.0) - 1;
  return g;
}
