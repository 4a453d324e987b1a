#pragma once
// The geometry of a cluster map: how many 8-pixel cells fit a paint box, how many clusters
// (b) and bitmap bytes (n) one cell covers, and whether a cell is in use.
#include <QtGlobal>

enum class TLegendAlign { None, Bottom, Right };

struct TClusterGrid {
  int columns = 0;
  int rows = 0;
  qint64 cells = 0;
  qint64 clustersPerCell = 0;  // b
  qint64 bytesPerCell = 0;     // n; nothing is drawn when 0 or less
};

TClusterGrid ClusterGrid_Compute(int width, int height, TLegendAlign legend, qint64 bitmapClusters);
// Rounding of measured values: to the nearest integer, halves to even.
qint64 ClusterGrid_RoundHalfEven(double value);
