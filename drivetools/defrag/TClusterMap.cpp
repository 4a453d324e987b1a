/*
 * Asks Windows for the allocation bitmap of one volume and paints it into a QImage owned by
 * someone else. ReadClusterMap fills a buffer that is kept between reads, and the paint methods
 * draw from whatever the last read left there. They write straight over each other's pixels, so
 * the gradient has to come first, then the cells, then the legend. With no map in the buffer the
 * cells are skipped, while the gradient and the legend can still be drawn.
 */
#include "drivetools/defrag/TClusterMap.h"

#include "foundation/ProjectMessages.h"
#include "platform/DeviceIo.h"
#include "platform/VolumeDevice.h"
#include "platform/WinFile.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>
#include <cstring>

namespace PM = ProjectMessages;

namespace {
void debugLine(const QString& text) { qDebug().noquote() << text; }
// Bytes of bitmap, one bit per cluster: 67,108,864 bytes describe 536,870,912 clusters, which is 2
// TiB at 4 KiB per cluster. Larger volumes go through the retry in ReadClusterMap.
constexpr qint64 kFirstCapacity = 0x4000000;
} // namespace

TClusterMap::TClusterMap(QImage* image, const bool* visible) : FPaintBox32(image), m_visible(visible) {}

TClusterMap::~TClusterMap() = default;

// Swaps the channel order and sets full alpha: 0x00EBAE58 becomes 0xFF58AEEB, the same value as
// ColourUsed.
QRgb TClusterMap::FromWindowsColour(quint32 c) {
  return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The memory comes from calloc, so it has to go back through free and not delete.
void TClusterMap::FreeBits::operator()(char* p) const { std::free(p); }

// The view is dropped before the memory it points into. Capacity 0 makes the next read start again
// at kFirstCapacity.
void TClusterMap::DestroyClusterMap() {
  FCurrentClusterMap = QByteArray();
  m_bits.reset();
  m_written = 0;
  FCurrentClusterMapSize = 0;
  FCurrentClusterMapDriveChar = QChar();
}

qint64 TClusterMap::bitmapClusters() const {
  if (FCurrentClusterMap.size() < 16)
    return 0;
  // Bytes 8 to 15 of the reply hold the bitmap's size in clusters. memcpy reads them without
  // relying on the buffer's alignment.
  qint64 size = 0;
  std::memcpy(&size, FCurrentClusterMap.constData() + 8, 8);
  return size;
}

// The result is 0 on every path, so success shows in buffer() and driveChar(). A drive that can't
// be opened leaves the previous map in place, but a failed bitmap request destroys it. The loop
// repeats only while the system reports that the buffer is too small.
int TClusterMap::ReadClusterMap(QChar driveChar) {
  debugLine(QStringLiteral("ClusterMap ; read for Drive=") + driveChar);
  m_readCalls = 0;
  const win::HANDLE h = win::CreateFileW(QStringLiteral("\\\\.\\") + driveChar + u':', 0x80000000u, 3,
                                         win::OPEN_EXISTING, 0);
  if (h == win::INVALID_HANDLE_VALUE)
    return 0;  // the previous map stays
  const qint64 start = 0;
  for (;;) {
    // Capacity and buffer survive a successful read, so reading again reuses them without a new
    // allocation.
    if (FCurrentClusterMapSize == 0)
      FCurrentClusterMapSize = kFirstCapacity;
    if (FCurrentClusterMap.isEmpty()) {
      m_bits.reset(static_cast<char*>(std::calloc(size_t(FCurrentClusterMapSize + 17), 1)));
      m_written = 0;
      if (!m_bits) {
        DestroyClusterMap();
        break;
      }
      // fromRawData copies nothing: the array is valid just as long as m_bits, and the two must be
      // replaced together.
      FCurrentClusterMap = QByteArray::fromRawData(m_bits.get(), qsizetype(FCurrentClusterMapSize + 17));
    }
    win::DWORD returned = 0;
    ++m_readCalls;
    const bool ok = win::DeviceIoControl(h, platform::VolumeDevice::FSCTL_GET_VOLUME_BITMAP, &start, 8,
                                         m_bits.get(), win::DWORD(FCurrentClusterMapSize + 17), &returned);
    if (ok) {
      // Nothing of an earlier, larger volume may show past this bitmap (past what was ever
      // written the memory is still calloc's zeros).
      if (m_written > qint64(returned))
        std::memset(m_bits.get() + returned, 0, size_t(m_written - qint64(returned)));
      m_written = qint64(returned);
      debugLine(QStringLiteral("ClusterMap ; FSCTL_GET_VOLUME_BITMAP was OK"));
      debugLine(QStringLiteral("ClusterMap ; dwBytesReturned=%1").arg(returned));
      debugLine(QStringLiteral("ClusterMap ; Clusters=%1").arg(bitmapClusters()));
      FCurrentClusterMapDriveChar = driveChar;
      break;
    }
    const win::DWORD error = win::GetLastError();
    debugLine(QStringLiteral("***ClusterMap ; FSCTL_GET_VOLUME_BITMAP FAILED!"));
    debugLine(QStringLiteral("ClusterMap ; LastError=%1").arg(error));
    debugLine(QStringLiteral("ClusterMap ; dwBytesReturned=%1").arg(returned));
    if (error != win::DWORD(win::ERROR_MORE_DATA)) {
      DestroyClusterMap();
      break;
    }
    debugLine(QStringLiteral("ClusterMap ; Allocate more RAM and retry..."));
    // The too-short reply still carries the header, so the real size has to be taken before the
    // buffer is freed. The division drops a remainder, which the 4 added bytes cover:
    // 1,000,000,001 clusters give 125,000,004 bytes.
    const qint64 clusters = bitmapClusters();
    FCurrentClusterMap = QByteArray();
    m_bits.reset();
    FCurrentClusterMapSize = clusters / 8 + 4;
  }
  win::CloseHandle(h);
  debugLine(QStringLiteral("ClusterMap ; reaReadClusterMap done"));
  return 0;
}

void TClusterMap::PaintBackGround() {
  if (!Option_Clustermap_verlauf || !FPaintBox32 || FPaintBox32->isNull())
    return;
  const int h = FPaintBox32->height(), w = FPaintBox32->width();
  // One row high: the first colour (no division by zero).
  const double span = h > 1 ? double(h - 1) : 1.0;
  // Linear blend that reaches the second colour exactly in the last row. With 101 rows and blue
  // going from 0 to 68, row 50 gets 34.
  auto channel = [&](int from, int to, int y) {
    return int(std::nearbyint(from + double(to - from) / span * y));
  };
  for (int y = 0; y < h; ++y) {
    const QRgb c = qRgb(channel(qRed(BackgroundColor_From), qRed(BackgroundColor_To), y),
                        channel(qGreen(BackgroundColor_From), qGreen(BackgroundColor_To), y),
                        channel(qBlue(BackgroundColor_From), qBlue(BackgroundColor_To), y));
    auto* line = reinterpret_cast<QRgb*>(FPaintBox32->scanLine(y));
    std::fill(line, line + w, c);
  }
}

// Clips at the image edges pixel by pixel, so a square may lie partly or wholly outside. The image
// pointer is not checked here; callers do that first.
void TClusterMap::Paint_Cell(int x, int y, QRgb colour) {
  for (int dy = 0; dy < 7; ++dy) {
    const int yy = y + dy;
    if (yy < 0 || yy >= FPaintBox32->height())
      continue;
    auto* line = reinterpret_cast<QRgb*>(FPaintBox32->scanLine(yy));
    for (int dx = 0; dx < 7; ++dx)
      if (x + dx >= 0 && x + dx < FPaintBox32->width())
        line[x + dx] = colour;
  }
}

void TClusterMap::PaintClusterMap() {
  if (!FPaintBox32 || FPaintBox32->isNull() || !visible() || FCurrentClusterMap.isEmpty() ||
      FCurrentClusterMapSize == 0 || bitmapClusters() <= 0)
    return;
  const TClusterGrid g = ClusterGrid_Compute(FPaintBox32->width(), FPaintBox32->height(), Option_AlignLegend,
                                             bitmapClusters());
  // Comes out 0 or less when a cell covers fewer than 12 clusters, and then no cell is drawn.
  const qint64 n = g.bytesPerCell;
  if (n <= 0)
    return;
  const char* bits = FCurrentClusterMap.constData() + 16;
  qint64 offset = 0;
  for (int k = 0; k < g.rows; ++k) {
    for (int j = 0; j < g.columns; ++j) {
      // Stops before a cell would read past the bits' capacity; cells not reached keep the
      // background.
      if (offset + n > FCurrentClusterMapSize)
        return;
      const char* cell = bits + offset;
      bool used = false;
      // One non-zero byte settles the cell, so a single used cluster colours the whole square and
      // the scan ends there.
      for (qint64 i = 0; i < n && !used; ++i)
        used = cell[i] != 0;
      // Squares of 7 pixels at a step of 8 leave a one-pixel gap: column 2 starts at x = 27.
      Paint_Cell(11 + 8 * j, 11 + 8 * k, used ? ColourUsed : ColourFree);
      offset += n;
    }
  }
}

void TClusterMap::PaintLegend() {
  if (!FPaintBox32 || FPaintBox32->isNull() || !visible() || FPaintBox32->height() <= 7 ||
      Option_AlignLegend == TLegendAlign::None)
    return;
  QPainter p(FPaintBox32);
  const QFontMetrics fm(p.font());
  // drawText expects the baseline, so the ascent is added to let y mean the top of the text. The
  // shadow goes first, one pixel down and right, and the text covers it.
  auto text = [&](int x, int y, const QString& s) {
    p.setPen(QColor::fromRgba(TextColorShadow));
    p.drawText(x + 1, y + 1 + fm.ascent(), s);
    p.setPen(QColor::fromRgba(TextColor));
    p.drawText(x, y + fm.ascent(), s);
  };
  const int w = FPaintBox32->width(), h = FPaintBox32->height();
  if (Option_AlignLegend == TLegendAlign::Right) {
    // Paint_Cell writes scan lines directly, so the painter is closed around it and opened again
    // for the text.
    p.end();
    Paint_Cell(w - 120, 20, ColourFree);
    Paint_Cell(w - 120, 32, ColourUsed);
    p.begin(FPaintBox32);
    text(w - 120, 5, PM::MESSAGE_DEFRAG_LEGEND);
    text(w - 110, 17, PM::MESSAGE_DEFRAG_LEGEND1);
    text(w - 110, 29, PM::MESSAGE_DEFRAG_LEGEND5_QX18);
    return;
  }
  const QString drive = FCurrentClusterMapDriveChar.isNull() ? PM::MESSAGE_DEFRAG_CLUSTERMAP_NODRIVE
                                                             : QString(FCurrentClusterMapDriveChar) + QStringLiteral(":\\");
  text(w - fm.horizontalAdvance(drive) - 22, h - 21, drive);
  // The second square and its label follow the measured width of the first label, which depends on
  // language and font: at 60 pixels they start at x = 91 and x = 101.
  const int freeWidth = fm.horizontalAdvance(PM::MESSAGE_DEFRAG_LEGEND1);
  text(21, h - 21, PM::MESSAGE_DEFRAG_LEGEND1);
  text(freeWidth + 41, h - 21, PM::MESSAGE_DEFRAG_LEGEND5_QX18);
  p.end();
  Paint_Cell(11, h - 18, ColourFree);
  Paint_Cell(freeWidth + 31, h - 18, ColourUsed);
}
