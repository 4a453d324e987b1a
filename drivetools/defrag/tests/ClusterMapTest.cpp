// The cluster map on scripted volumes, checked on pixels.
#include "drivetools/defrag/TClusterMap.h"

#include "platform/VolumeDevice.h"
#include "tests/testkit/TestMachine.h"

#include <QImage>
#include <gtest/gtest.h>

namespace VD = platform::VolumeDevice;

// Eleven clusters per cell give bytesPerCell 0 and twelve give 1, so 27500 and 28750 clusters lie
// on either side of the point where squares appear. Without a legend the same image holds a 26th
// row; a legend on the right costs 15 of the 100 columns.
TEST(ClusterGrid, CellsAndClustersPerCell) {
  struct Case {
    int w, h;
    TLegendAlign legend;
    qint64 clusters;
    int columns, rows;
    qint64 b, n;
  } cases[] = {
      {820, 232, TLegendAlign::Bottom, 61034495, 100, 25, 24409, 3050},
      {820, 232, TLegendAlign::Bottom, 27500, 100, 25, 11, 0},   // no squares
      {820, 232, TLegendAlign::Bottom, 28750, 100, 25, 12, 1},   // one byte per square
      {820, 232, TLegendAlign::None, 28750, 100, 26, 12, 1},
      {820, 232, TLegendAlign::Right, 28750, 85, 26, 14, 1},
  };
  for (const Case& c : cases) {
    const TClusterGrid g = ClusterGrid_Compute(c.w, c.h, c.legend, c.clusters);
    EXPECT_EQ(g.columns, c.columns) << c.clusters;
    EXPECT_EQ(g.rows, c.rows) << c.clusters;
    EXPECT_EQ(g.clustersPerCell, c.b) << c.clusters;
    EXPECT_EQ(g.bytesPerCell, c.n) << c.clusters;
  }
}

class ClusterMapPixels : public ::testing::Test {
protected:
  void SetUp() override { image.fill(Qt::black); }
  // The scripts are kept in VolumeDevice, not in the fixture, so they would reach the next test.
  void TearDown() override { VD::clearScriptedVolumes(); }
  // A scripted drive of Clusters clusters whose bitmap bytes are given (the rest 0).
  static void script(QChar letter, qint64 clusters, QByteArray bytes) {
    VD::setScriptedVolume(letter, [clusters, bytes](VD::Bitmap* b, win::DWORD*) {
      b->clusters = clusters;
      b->clusterSize = 4096;
      b->bits = bytes;
      // One bit per cluster, rounded up to whole bytes: 28750 clusters need (28750 + 7) / 8 = 3594
      // bytes. Bytes not given are filled with 0, which is free space.
      b->bits.resize(qsizetype((clusters + 7) / 8), '\0');
      return true;
    });
  }
  void paint(TClusterMap& map) {
    // Starts from black so that nothing left by an earlier paint can satisfy a pixel check.
    image.fill(Qt::black);
    map.PaintBackGround();
    map.PaintLegend();
    map.PaintClusterMap();
  }
  testkit::TestMachine m;
  QImage image{820, 232, QImage::Format_ARGB32};
};

// With 28750 clusters a square stands for one byte, so byte n is cell n. One set bit, the lowest
// in byte 0 or the highest in byte 102, is enough to make its square count as used.
TEST_F(ClusterMapPixels, SquaresFollowTheBitmap) {
  QByteArray bits(200, '\0');
  bits[0] = char(0x01);    // cell 0
  bits[102] = char(0x80);  // cell 102: row 1, column 2
  script(u'D', 28750, bits);
  TClusterMap map(&image);
  map.Option_Clustermap_verlauf = false;
  map.ReadClusterMap(u'D');
  paint(map);
  // Squares start at (11, 11) and repeat every 8 pixels: 11 to 17 is the square, 18 the gap, 19
  // the next column.
  EXPECT_EQ(image.pixel(11, 11), TClusterMap::ColourUsed);
  EXPECT_EQ(image.pixel(17, 17), TClusterMap::ColourUsed);   // 7 x 7
  EXPECT_EQ(image.pixel(18, 18), 0xFF000000u);              // the gap
  EXPECT_EQ(image.pixel(19, 11), TClusterMap::ColourFree);
  EXPECT_EQ(image.pixel(11 + 16, 11 + 8), TClusterMap::ColourUsed);
  EXPECT_EQ(image.pixel(11 + 8 * 99, 11 + 8 * 24), TClusterMap::ColourFree);  // last cell
  EXPECT_EQ(image.pixel(11 + 8 * 100, 11), 0xFF000000u);

  // 27,500 clusters: eleven per cell, less than two bytes: nothing drawn.
  script(u'E', 27500, QByteArray(100, char(0xFF)));
  map.ReadClusterMap(u'E');
  paint(map);
  EXPECT_EQ(image.pixel(11, 11), 0xFF000000u);
}

TEST_F(ClusterMapPixels, BigBitmapTakesASecondCallAndSmallerVolumesLeaveNoOldBits) {
  const qint64 big = 600000000;  // 75 MB of bitmap: more than the first 64 MiB buffer
  script(u'B', big, QByteArray(1 << 20, char(0xFF)));
  TClusterMap map(&image);
  map.ReadClusterMap(u'B');
  EXPECT_EQ(map.readCalls(), 2);
  // 600000000 / 8 + 4 = 75000004 bytes, four more than the bitmap itself.
  EXPECT_EQ(map.capacity(), big / 8 + 4);
  EXPECT_EQ(map.bitmapClusters(), big);
  EXPECT_EQ(map.driveChar(), u'B');

  script(u'S', 28750, QByteArray());
  map.ReadClusterMap(u'S');
  // The count is that of the latest read, not a running total: 2 for B, then 1 for S.
  EXPECT_EQ(map.readCalls(), 1);
  const QByteArray& buf = map.buffer();
  // S has an all-zero bitmap, so a 0xFF byte here could only come from B. The search covers the
  // rest of the buffer, beyond the part S fills.
  EXPECT_EQ(buf.indexOf(char(0xFF), 16), -1);  // no bit of B is left anywhere

  // A failed read leaves no map; painting draws background and legend only.
  VD::setScriptedVolume(u'X', [](VD::Bitmap*, win::DWORD* e) {
    *e = win::ERROR_ACCESS_DENIED;
    return false;
  });
  map.ReadClusterMap(u'X');
  EXPECT_EQ(map.capacity(), 0);
  EXPECT_TRUE(map.driveChar().isNull());
  // An unknown drive cannot be opened: the previous map would stay.
  script(u'S', 28750, QByteArray(10, char(0xFF)));
  map.ReadClusterMap(u'S');
  map.ReadClusterMap(u'Q');
  EXPECT_EQ(map.driveChar(), u'S');
}

TEST_F(ClusterMapPixels, GradientRowsAndTheOneRowBox) {
  TClusterMap map(&image);
  map.BackgroundColor_From = qRgb(0, 0, 0);
  map.BackgroundColor_To = qRgb(0x22, 0x22, 0x44);
  map.Option_AlignLegend = TLegendAlign::None;
  paint(map);
  // The three samples lie at different x positions, as the colour depends on the row alone. The
  // first and last rows hit the two end colours exactly.
  EXPECT_EQ(image.pixel(400, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(0, 231), qRgb(0x22, 0x22, 0x44));
  // Row 115: 0x22 * 115 / 231 = 16.93 -> 17; 0x44 * 115 / 231 = 33.85 -> 34.
  EXPECT_EQ(image.pixel(819, 115), qRgb(17, 17, 34));

  // With a single row the divisor height - 1 would be 0, so this size is a case of its own: the
  // row takes the From colour.
  QImage row(50, 1, QImage::Format_ARGB32);
  row.fill(Qt::white);
  TClusterMap thin(&row);
  thin.BackgroundColor_From = qRgb(10, 20, 30);
  thin.PaintBackGround();
  EXPECT_EQ(row.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(row.pixel(49, 0), qRgb(10, 20, 30));
}

TEST_F(ClusterMapPixels, LegendOffRightAndBottom) {
  script(u'D', 28750, QByteArray());
  // Counts fully white pixels only. How many a text yields depends on the font, so the checks
  // below use lower bounds.
  auto whitePixels = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        n += image.pixel(x, y) == 0xFFFFFFFFu;
    return n;
  };
  TClusterMap map(&image);
  map.Option_Clustermap_verlauf = false;
  map.ReadClusterMap(u'D');

  map.Option_AlignLegend = TLegendAlign::None;
  paint(map);
  // No white at all without a legend, so white found further down comes from the legend's text.
  EXPECT_EQ(whitePixels(image.rect()), 0);
  EXPECT_EQ(image.pixel(11, 11 + 8 * 25), TClusterMap::ColourFree);  // a 26th row

  map.Option_AlignLegend = TLegendAlign::Bottom;
  paint(map);
  EXPECT_GT(whitePixels(QRect(21, 232 - 21, 200, 16)), 10);   // "Free" / "In use"
  EXPECT_GT(whitePixels(QRect(700, 232 - 21, 100, 16)), 0);   // "D:\"
  // A 26th row of squares would cover y 211 to 217 and so this pixel too. The next check finds y
  // 211 black, which proves that this is the legend's colour sample.
  EXPECT_EQ(image.pixel(11, 232 - 18), TClusterMap::ColourFree);
  EXPECT_EQ(image.pixel(11, 11 + 8 * 25), 0xFF000000u);

  map.Option_AlignLegend = TLegendAlign::Right;
  paint(map);
  // With 85 columns the last square ends at x = 11 + 8 * 84 + 6 = 689, so x = 700 belongs to the
  // legend.
  EXPECT_EQ(image.pixel(820 - 120, 20), TClusterMap::ColourFree);
  EXPECT_EQ(image.pixel(820 - 120, 32), TClusterMap::ColourUsed);
  EXPECT_GT(whitePixels(QRect(820 - 120, 5, 110, 40)), 10);
  EXPECT_TRUE(image.save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/clustermap_legend_right.png")));
}
