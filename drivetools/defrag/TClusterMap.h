#pragma once
// The cluster map: the allocation bitmap of one volume painted into a 32-bit image as a grid
// of 7 x 7 squares, one per group of clusters (light grey all free, blue any in use), over an
// optional vertical gradient, with a legend. GUI thread only; the owner clears the image
// before painting and updates its widget afterwards.
#include "drivetools/defrag/nogui_ClusterGrid.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <memory>

class TClusterMap {
public:
  // Image: the paint box's back buffer (ARGB32); Visible: whether the paint box is shown.
  explicit TClusterMap(QImage* image, const bool* visible = nullptr);
  ~TClusterMap();

  void DestroyClusterMap();
  int ReadClusterMap(QChar driveChar);
  void PaintBackGround();
  void PaintClusterMap();
  void PaintLegend();
  void Paint_Cell(int x, int y, QRgb colour);

  bool Option_Clustermap_verlauf = true;
  TLegendAlign Option_AlignLegend = TLegendAlign::Bottom;
  QRgb BackgroundColor_From = 0xFF000000;
  QRgb BackgroundColor_To = 0xFF222244;
  QRgb TextColor = 0xFFFFFFFF;
  QRgb TextColorShadow = 0xFF000000;

  static constexpr QRgb ColourFree = 0xFFD6D6D6;
  static constexpr QRgb ColourUsed = 0xFF58AEEB;

  // Windows colour values (red in the low byte) of skin.ini's "Clustermaps" section.
  static QRgb FromWindowsColour(quint32 colour);

  // The buffer: starting cluster, bitmap size in clusters, the bits; capacity of the bits.
  const QByteArray& buffer() const { return FCurrentClusterMap; }
  qint64 capacity() const { return FCurrentClusterMapSize; }
  QChar driveChar() const { return FCurrentClusterMapDriveChar; }
  qint64 bitmapClusters() const;
  int readCalls() const { return m_readCalls; }  // device controls issued by the last read

private:
  bool visible() const { return !m_visible || *m_visible; }
  QImage* FPaintBox32;
  const bool* m_visible;
  // The bits live in zeroed memory from calloc, so the 64 MiB first buffer costs only the
  // pages a bitmap fills; FCurrentClusterMap is a view of it. Written: bytes filled since.
  struct FreeBits {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, FreeBits> m_bits;
  qint64 m_written = 0;
  QByteArray FCurrentClusterMap;
  qint64 FCurrentClusterMapSize = 0;
  QChar FCurrentClusterMapDriveChar;
  int m_readCalls = 0;
};
