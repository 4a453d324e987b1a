/*
 * Round-trip tests for the skin generator's two writers. Each test paints images in memory, saves
 * them with WriteBmp or WriteGif into a temporary directory, reads them back through Qt's own
 * image readers and compares the result with what went in. Where the colours fit a palette the
 * pixels must match exactly; with more colours the tests check only the size, or a bound on the
 * difference per channel. File lengths are checked as well, so that a writer which stops
 * compressing fails here even though its pictures still read back.
 */
#include "../BmpWriter.h"
#include "../GifWriter.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

QImage gradient(int w, int h, int levels) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Up to 256 levels the red channel alone keeps the values apart, so the colours are as many
      // as the values of v reached. Above that the colours repeat after 512: 64 x 64 with 3000
      // levels reaches v = 63 + 63 * 7 = 504, which makes 505 colours, too many for one GIF
      // palette.
      const int v = (x + y * 7) % levels;
      img.setPixel(x, y, qRgb(v % 256, (v * 3) % 256, (v / 2) % 256));
    }
  return img;
}

QList<QImage> readFrames(const QString& file) {
  QImageReader reader(file);
  QList<QImage> frames;
  // A null image ends the loop, after the last frame as well as on a read error. A damaged frame
  // therefore shows as a shorter list, which is why callers assert the size before they index.
  for (QImage f = reader.read(); !f.isNull(); f = reader.read())
    frames << f.convertToFormat(QImage::Format_RGB32);
  return frames;
}

} // namespace

TEST(SkinWriters, BitmapsReadBackUnchangedAndFewColoursUseAPalette) {
  QTemporaryDir dir;
  struct Case { int w, h, levels, depth; };
  // The widths 33 and 1 are not multiples of four, so their 8-bit rows need the padding BMP asks
  // for.
  const Case cases[] = {{900, 560, 20, 8}, {33, 7, 256, 8}, {120, 90, 1000, 24}, {1, 1, 1, 8}};
  for (const Case& c : cases) {
    const QImage img = gradient(c.w, c.h, c.levels);
    const QString file = dir.filePath(QStringLiteral("t.bmp"));
    ASSERT_TRUE(WriteBmp(file, img));
    QImageReader reader(file);
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), img) << c.w << "x" << c.h;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(30);
    EXPECT_EQ(head.left(2), QByteArray("BM"));
    // Byte 28 is the low byte of the bits-per-pixel field: 14 bytes of file header, then offset 14
    // in the info header.
    EXPECT_EQ(int(quint8(head[28])), c.depth) << c.w << "x" << c.h;
  }
  // A flat 900 x 560 background is a few kilobytes, not half a megabyte.
  QImage flat(900, 560, QImage::Format_RGB32);
  flat.fill(qRgb(0xF3, 0xF5, 0xF8));
  const QString file = dir.filePath(QStringLiteral("flat.bmp"));
  ASSERT_TRUE(WriteBmp(file, flat));
  EXPECT_LT(QFile(file).size(), 10000);
}

TEST(SkinWriters, GifFramesReadBackWithExactColoursWhenTheyFit) {
  QTemporaryDir dir;
  // Large frames fill the LZW table several times over.
  QList<QImage> frames;
  for (int i = 0; i < 3; ++i) frames << gradient(420, 140, 18 + i);
  const QString file = dir.filePath(QStringLiteral("a.gif"));
  ASSERT_TRUE(WriteGif(file, frames, 8));
  const QList<QImage> back = readFrames(file);
  ASSERT_EQ(back.size(), frames.size());
  for (int i = 0; i < frames.size(); ++i) EXPECT_EQ(back[i], frames[i]) << i;
  EXPECT_LT(QFile(file).size(), 60000);
  // More than 256 colours: still readable, same size.
  const QImage many = gradient(64, 64, 3000);
  ASSERT_TRUE(WriteGif(file, {many}, 8));
  const QList<QImage> one = readFrames(file);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one.first().size(), many.size());
}

// A dark band with a pulsing glow (a page header) holds thousands of close colours: each pixel
// comes back near its own, in its own hue, not as the nearest of a fixed cube.
TEST(SkinWriters, GifOfManyCloseColoursKeepsEachNearItsOwn) {
  QTemporaryDir dir;
  struct Case { QColor top, bottom, glow; int maxDifference; };
  const Case cases[] = {
      {QColor(0x26, 0x35, 0x46), QColor(0x20, 0x2C, 0x3B), QColor(0x4A, 0x97, 0xE0, 110), 3},
      {QColor(0xF3, 0xF5, 0xF8), QColor(0xE6, 0xEC, 0xF2), QColor(0x2E, 0x9E, 0x57, 90), 3},
  };
  for (const Case& c : cases) {
    QList<QImage> frames;
    for (int f = 0; f < 4; ++f) {
      QImage img(420, 168, QImage::Format_RGB32);
      QPainter p(&img);
      QLinearGradient band(0, 0, 0, 168);
      band.setColorAt(0, c.top);
      band.setColorAt(1, c.bottom);
      p.fillRect(img.rect(), band);
      QRadialGradient glow(QPointF(56, 60), 44 + 4 * f);
      glow.setColorAt(0, c.glow);
      // Same colour with no opacity, so the glow fades into the band without changing hue.
      glow.setColorAt(1, QColor(c.glow.red(), c.glow.green(), c.glow.blue(), 0));
      p.fillRect(img.rect(), glow);
      p.end();
      frames << img;
    }
    const QString file = dir.filePath(QStringLiteral("band.gif"));
    ASSERT_TRUE(WriteGif(file, frames, 12));
    const QList<QImage> back = readFrames(file);
    ASSERT_EQ(back.size(), frames.size());
    int worst = 0;
    for (int f = 0; f < frames.size(); ++f)
      for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 420; ++x) {
          const QRgb a = frames[f].pixel(x, y), b = back[f].pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, c.maxDifference) << c.top.name().toStdString();
  }
}
