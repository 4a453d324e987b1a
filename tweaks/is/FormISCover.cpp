/*
 * Covers the primary screen with a picture taken of it beforehand and repaints that picture on
 * demand, so the user sees a still desktop while the real one is redrawn.
 */
#include "tweaks/is/FormISCover.h"

#include "platform/OsInfo.h"
#include "tweaks/is/nogui_IconSaver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TIconSaverCover::TIconSaverCover(const QPixmap& desktop) : QWidget(nullptr), m_picture(desktop) {
  setObjectName(QStringLiteral("WarteForm"));
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  // Qt doesn't clear the background before painting, so paintEvent has to fill the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::WaitCursor);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(screen->geometry());
}

void TIconSaverCover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!m_picture.isNull())
    painter.drawPixmap(0, 0, m_picture);
}

void TIconSaverCover::ShowInFront() {
  showMaximized();
  raise();
}

void TIconSaverCover::PaintNow() {
  repaint();
  QCoreApplication::processEvents();
}

TIconSaverCover* TIconSaverCover::Create_and_Show_DesktopClone() {
  if (platform::OsInfo::version().major <= 5 || !TIconSaver::ThemesServiceRunning())
    return nullptr;
  // The picture is taken before the cover exists, otherwise it would show the cover. Without a
  // screen it stays null and the cover is plain black. The caller owns and deletes the window.
  QPixmap desktop;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    desktop = screen->grabWindow(0);
  auto* cover = new TIconSaverCover(desktop);
  cover->ShowInFront();
  cover->PaintNow();
  return cover;
}
