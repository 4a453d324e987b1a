#include "foundation/AdvOfficeTabSet.h"
#include "foundation/stripeskins.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PadX = 10;     // left and right inside a button
constexpr int PictureGap = 6;  // between picture and caption

} // namespace

TAdvOfficeTabSet::TAdvOfficeTabSet(QWidget* parent) : QTabBar(parent) {
  setDrawBase(false);
  setExpanding(false);
  setMovable(false);
  setMouseTracking(true);
  // Captions stay whole: a strip wider than its room scrolls by its arrow buttons (and the keys).
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(true);
  QFont f = font();
  f.setPointSize(9);
  setFont(f);
}

void TAdvOfficeTabSet::setImages(TPngImageList* images) {
  m_images = images;
  if (m_images) setIconSize(QSize(m_images->width(), m_images->height()));
  for (int i = 0; i < count(); ++i) applyPicture(i);
}

int TAdvOfficeTabSet::addTab(const QString& caption, int imageIndex) {
  const int tab = QTabBar::addTab(caption);
  setTabImageIndex(tab, imageIndex);
  return tab;
}

void TAdvOfficeTabSet::setTabImageIndex(int tab, int imageIndex) {
  if (tab < 0 || tab >= m_imageIndexes.size()) return;
  m_imageIndexes[tab] = imageIndex;
  applyPicture(tab);
}

void TAdvOfficeTabSet::applyPicture(int tab) {
  // Kept as the tab's icon: the tab bar then lays itself out again when a picture comes or
  // goes, and the icon gives the faded picture of a disabled tab.
  const int index = TabImageIndex(tab);
  const bool valid = m_images && m_images->isValidIndex(index) && !m_images->image(index).isNull();
  setTabIcon(tab, valid ? QIcon(QPixmap::fromImage(m_images->image(index))) : QIcon());
}

void TAdvOfficeTabSet::tabInserted(int index) {
  m_imageIndexes.insert(qBound(0, index, int(m_imageIndexes.size())), -1);
  // Indexes past the new tab moved one up; so did the one under the mouse.
  if (m_hover >= index) ++m_hover;
  QTabBar::tabInserted(index);
}

void TAdvOfficeTabSet::tabRemoved(int index) {
  if (index >= 0 && index < m_imageIndexes.size()) m_imageIndexes.removeAt(index);
  if (m_hover == index) m_hover = -1;
  else if (m_hover > index) --m_hover;
  QTabBar::tabRemoved(index);
}

QSize TAdvOfficeTabSet::tabSizeHint(int index) const {
  // The caption's exact width rounded up: the rounded whole-pixel width may be a fraction short,
  // and the caption would be cut.
  int w = 2 * PadX + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(tabText(index))));
  if (!tabIcon(index).isNull()) w += iconSize().width() + PictureGap;
  const int h = std::max(TabHeight, iconSize().height() + 10);
  return {w + Spacing, h};
}

QSize TAdvOfficeTabSet::minimumTabSizeHint(int index) const {
  // Squeezed, a caption is cut only where the strip was told to cut; never the picture.
  QSize s = tabSizeHint(index);
  if (elideMode() == Qt::ElideNone)
    return s;
  s.setWidth(std::min(s.width(), 2 * PadX + Spacing + (tabIcon(index).isNull() ? 0 : iconSize().width() + PictureGap) +
                                      fontMetrics().horizontalAdvance(QStringLiteral("Mmm…"))));
  return s;
}

void TAdvOfficeTabSet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font());
  for (int i = 0; i < count(); ++i) {
    const QRect r = tabRect(i).adjusted(0, 1, -Spacing, -1);
    if (!r.isValid() || !r.intersects(rect())) continue;
    const bool enabled = isEnabled() && isTabEnabled(i);
    const bool active = i == currentIndex();
    const bool hover = enabled && i == m_hover;
    QColor face = FaceColor_Normal, border = BorderColor, text = FontColor_Normal;
    if (!enabled) {
      face = active ? FaceColor_Active.lighter(160) : FaceColor_Disabled;
      border = active ? face : BorderColor;
      text = active ? FontColor_Active : FontColor_Disabled;
    } else if (active) {
      face = hover ? FaceColor_Active.darker(115) : FaceColor_Active;
      border = face;
      text = FontColor_Active;
    } else if (hover) {
      face = FaceColor_Hover;
      border = BorderColor_Hover;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), Rounding, Rounding);
    p.fillPath(path, face);
    p.setPen(QPen(border, 1));
    p.drawPath(path);

    int x = r.left() + PadX;
    if (const QIcon icon = tabIcon(i); !icon.isNull()) {
      const QPixmap pm = icon.pixmap(iconSize(), enabled ? QIcon::Normal : QIcon::Disabled);
      p.drawPixmap(QRect(QPoint(x, r.top() + (r.height() - iconSize().height()) / 2), iconSize()), pm);
      x += iconSize().width() + PictureGap;
    }
    const QRect textRect(x, r.top(), r.right() - PadX - x + 1, r.height());
    p.setPen(text);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(tabText(i), elideMode(), textRect.width()));
    if (active && hasFocus()) {
      p.setPen(QPen(text, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), Rounding - 1, Rounding - 1);
    }
  }
}

void TAdvOfficeTabSet::setHover(int tab) {
  if (tab == m_hover) return;
  m_hover = tab;
  update();
}

void TAdvOfficeTabSet::mouseMoveEvent(QMouseEvent* e) {
  setHover(tabAt(e->position().toPoint()));
  QTabBar::mouseMoveEvent(e);
}

void TAdvOfficeTabSet::leaveEvent(QEvent* e) {
  setHover(-1);
  QTabBar::leaveEvent(e);
}
