/*
 * Builds the caption of a disk-tree node, paints it, and hands the model a callback that reads the
 * primary screen. The painter takes its text from IDENodeText, then measures and possibly shortens
 * it. Installing the callback queries nothing; the screen is looked up when the callback runs.
 */
#include "sysinfo/IDEDrawNode.h"
#include "foundation/ShownText.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

QString IDENodeText(const TTreeData_IDE& node) {
  if (!node.IsDisk)
    return node.Display;
  return node.Display + QStringLiteral(" - ") + ShownText::Bytes(node.Size);
}

void DefaultEvent_IDEDrawNode(QPainter& painter, const QRect& cell, const QFont& font, const TTreeData_IDE& node) {
  painter.save();
  QFont f = font;
  f.setBold(node.IsDisk);
  painter.setFont(f);
  painter.setPen(Qt::black);
  painter.setBackgroundMode(Qt::TransparentMode);
  // Measured with the copied font, because bold disk captions run wider.
  const QFontMetrics metrics(f);
  QString text = IDENodeText(node);
  if (metrics.horizontalAdvance(text) > cell.width())
    text = metrics.elidedText(text, Qt::ElideRight, qMax(0, cell.width() - 40));
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, text);
  painter.restore();
}

void InstallScreenModeSource() {
  TSystemInformation::SetCurrentModeSource([](TDisplayMode& mode) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // Qt gives the size in device-independent pixels; the ratio turns it into physical ones, so
    // 1280x720 at 1.5 becomes 1920x1080.
    const QSize size = screen->size() * screen->devicePixelRatio();
    mode.Width = quint32(size.width());
    mode.Height = quint32(size.height());
    mode.BitsPerPixel = quint32(screen->depth());
    mode.Frequency = quint32(std::lround(screen->refreshRate()));
    mode.Dpi = quint32(std::lround(screen->logicalDotsPerInch()));
    return true;
  });
}
