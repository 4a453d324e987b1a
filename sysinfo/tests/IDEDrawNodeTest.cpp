/*
 * Renders one tree node into an off-screen image and judges the painting by where the dark pixels
 * end, so no reference picture is needed. IDENodeText is checked on its own first; the painting
 * test then reuses it to compare a disk with a volume of the same text.
 */
#include "sysinfo/IDEDrawNode.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

QImage render(const TTreeData_IDE& node, int width) {
  QImage image(width, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DefaultEvent_IDEDrawNode(p, QRect(0, 0, width, 20), QFont(QStringLiteral("DejaVu Sans"), 9), node);
  // Painting has to finish before the image is handed back, because p is destroyed only after the
  // return value is made.
  p.end();
  return image;
}

// Right-most column that holds a dark pixel; -1 when none.
int inkRight(const QImage& image) {
  // Scanning from the right lets the first dark pixel found settle the answer. Gray below 128
  // counts as ink, so faint antialiased edges are ignored.
  for (int x = image.width() - 1; x >= 0; --x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

} // namespace

TEST(IDEDrawNode, DisksShowTheirSizeVolumesTheirText) {
  TTreeData_IDE disk;
  disk.IsDisk = true;
  disk.Display = QStringLiteral("Samsung SSD 860 EVO 500GB");
  // 500107862016 / 1024^3 is about 465.8, which the text rounds to 466 GB.
  disk.Size = 500107862016;
  EXPECT_EQ(IDENodeText(disk), u"Samsung SSD 860 EVO 500GB - 466 GB");
  TTreeData_IDE volume;
  volume.Display = QStringLiteral("C (476000 MB)");
  EXPECT_EQ(IDENodeText(volume), u"C (476000 MB)");
}

TEST(IDEDrawNode, PaintsBlackTextShortenedToTheCell) {
  TTreeData_IDE disk;
  disk.IsDisk = true;
  disk.Display = QStringLiteral("A disk with a rather long name that cannot fit");
  disk.Size = 1LL << 40;
  const QImage wide = render(disk, 800);
  wide.save(QStringLiteral("ide_node_wide.png"));
  ASSERT_GE(inkRight(wide), 0);
  const QImage narrow = render(disk, 200);
  narrow.save(QStringLiteral("ide_node_narrow.png"));
  EXPECT_LE(inkRight(narrow), 160);  // cell width less 40 pixels
  // The lower bound catches text that is cut far too short or not drawn at all, since inkRight
  // would then give -1.
  EXPECT_GT(inkRight(narrow), 60);

  // Bold disks are wider than the same text as a plain volume.
  TTreeData_IDE volume = disk;
  volume.IsDisk = false;
  // The volume carries the disk's full text, size included, so only the weight of the font can
  // make the widths differ.
  volume.Display = IDENodeText(disk);
  EXPECT_GT(inkRight(wide), inkRight(render(volume, 800)));
}
