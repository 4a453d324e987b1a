#include "foundation/QuibUnicodeSTButton.h"

#include "foundation/stripeskins.h"

#include <QFontMetrics>
#include <QPainter>

TQuibUnicodeSTButton::TQuibUnicodeSTButton(QWidget* parent) : TQuibGraphicControl(parent) {
  resize(88, 25);
  setCursor(Qt::PointingHandCursor);
  m_font = QWidget::font();
  m_fontHot = m_font;
}

int TQuibUnicodeSTButton::captionWidth() const {
  const QFont& f = m_inside ? m_fontHot : m_font;
  int cx = Caption.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(Caption);
  if (m_shadow) cx += 1;
  return cx;
}

int TQuibUnicodeSTButton::AutoWidthFor() const {
  return captionWidth() + (m_glyph.isNull() ? 0 : m_glyph.width()) + 4;
}

int TQuibUnicodeSTButton::CaptionX() const {
  const int W = width();
  const int cx = captionWidth();
  const int gw = m_glyph.isNull() ? 0 : m_glyph.width();
  const bool hasImage = ImageList && ImageIndex != -1;
  const int iw = hasImage ? ImageList->width() : 0;
  switch (m_alignment) {
  case taRightJustify:
    return W - cx;
  case taCenter: {
    const int x = (W - cx) / 2 + gw / 2 + (hasImage ? iw / 2 : 0);
    return qMax(0, x);
  }
  case taLeftJustify:
  default:
    return gw + 4 + (hasImage ? iw + 4 : 0);
  }
}

void TQuibUnicodeSTButton::paintEvent(QPaintEvent*) {
  if (AutoWidth && width() != AutoWidthFor())
    resize(AutoWidthFor(), height());
  QPainter p(this);
  const QFont& f = m_inside ? m_fontHot : m_font;
  const QColor color = m_inside ? m_fontHotColor : m_fontColor;
  p.setFont(f);
  const int H = height();
  const int gw = m_glyph.isNull() ? 0 : m_glyph.width();
  const int x = CaptionX();
  const bool hasImage = ImageList && ImageIndex != -1;

  if (!m_glyph.isNull())
    p.drawImage(x - gw - 4, (H - m_glyph.height()) / 2, m_glyph);
  if (hasImage && ImageList->isValidIndex(ImageIndex))
    p.drawImage(x - ImageList->width() - 4, (H - ImageList->height()) / 2, ImageList->image(ImageIndex));
  if (!m_glyphRight.isNull())
    p.drawImage(GlyphRightSide_OffsetX, GlyphRightSide_OffsetY, m_glyphRight);

  if (!Caption.isEmpty()) {
    // The text line comes from the normal font even while the hover font is drawn.
    const int ty = (H - quibdraw::FontPixelHeight(m_font)) / 2 - 2;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (m_shadow) {
      p.setPen(m_shadowColor);
      p.drawText(QRect(x + 1, ty + 1, width() * 4, H * 4), flags, Caption);
    }
    p.setPen(color);
    p.drawText(QRect(x, ty, width() * 4, H * 4), flags, Caption);
  }
}
