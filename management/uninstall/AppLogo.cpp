/*
 * Paints a store app's logo over a cell filled with its tile colour. Both public functions only
 * fix the cell and share one drawing routine, which fills first, so an absent or unreadable logo
 * still leaves a coloured cell.
 */
#include "management/uninstall/AppLogo.h"

#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace {

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor fromWindows(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

void draw(QPainter& canvas, const QRect& cell, quint32 colour, const QString& logoFile) {
  canvas.fillRect(cell, fromWindows(colour));
  const QString file = AppLogo_ChooseFile(logoFile);
  if (file.isEmpty())
    return;
  QByteArray bytes;
  QImage image;
  if (!platform::FileOps::readAll(file, &bytes) || !image.loadFromData(bytes, "PNG"))
    return;
  canvas.drawImage(cell, image);
}

} // namespace

QString AppLogo_ChooseFile(const QString& logoFile) {
  if (logoFile.isEmpty())
    return {};
  if (win::FileExists(logoFile))
    return logoFile;
  const qsizetype at = logoFile.indexOf(QLatin1String(".png"), 0, Qt::CaseInsensitive);
  if (at < 0)
    return {};
  // Tried in this order, so scale-100 wins when both exist. Logo.png becomes Logo.scale-100.png.
  for (const char* scale : {".scale-100.png", ".scale-200.png"}) {
    QString candidate = logoFile;
    candidate.replace(at, 4, QLatin1String(scale));
    if (win::FileExists(candidate))
      return candidate;
  }
  return {};
}

void DrawAppLogo16(QPainter& canvas, int x, int y, quint32 colour, const QString& logoFile) {
  draw(canvas, QRect(x, y, 16, 16), colour, logoFile);
}

void DrawAppLogo44(QPainter& canvas, int x, int y, quint32 colour, const QString& logoFile) {
  draw(canvas, QRect(x + 4, y + 3, 44, 44), colour, logoFile);
}
