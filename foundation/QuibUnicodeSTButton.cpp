/*
 * Draws a frameless caption with optional glyphs and a list image, choosing font and colour by the
 * base's inside flag. A paint first fits the width if AutoWidth is on, then takes the caption's x
 * from CaptionX, places the left glyph and image relative to it, and draws the lines from
 * CaptionLines. Widths are measured in the font being shown, so hovering can change the button's
 * width.
 */
#include "foundation/QuibUnicodeSTButton.h"

#include "foundation/FormParts.h"
#include "foundation/stripeskins.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

TQuibUnicodeSTButton::TQuibUnicodeSTButton(QWidget* parent) : TQuibGraphicControl(parent) {
  resize(88, 25);
  setCursor(Qt::PointingHandCursor);
  m_font = QWidget::font();
  m_fontHot = m_font;
}

int TQuibUnicodeSTButton::captionWidth() const {
  const QFontMetrics fm(m_inside ? m_fontHot : m_font);
  int cx = 0;
  for (const QString& line : CaptionLines())
    cx = std::max(cx, fm.horizontalAdvance(line));
  if (m_shadow) cx += 1;
  return cx;
}

int TQuibUnicodeSTButton::CaptionRoom() const {
  // With a 16 px glyph and no image, start is 20; a control 200 wide with its right glyph at 180
  // then has 176 - 20 = 156 of room.
  const int start = (m_glyph.isNull() ? 0 : m_glyph.width()) + 4 + (ImageList && ImageIndex != -1 ? ImageList->width() + 4 : 0);
  const int end = GlyphRightSide_OffsetX > start ? GlyphRightSide_OffsetX - 4 : width();
  return end - start;
}

QStringList TQuibUnicodeSTButton::CaptionLines() const {
  if (Caption.isEmpty())
    return {};
  // Laid out in the normal font: the lines stay where they are while hovered.
  return WordWrap ? FormParts::WrapLines(m_font, Caption, CaptionRoom()) : QStringList{Caption};
}

int TQuibUnicodeSTButton::LineStep() const { return QFontMetrics(m_font).lineSpacing(); }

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
    // The caption moves right by half the glyph: a width of 200, a caption of 100 and a glyph of
    // 16 give 50 + 8 = 58. A caption too wide for the control starts no further left than 0.
    const int x = (W - cx) / 2 + gw / 2 + (hasImage ? iw / 2 : 0);
    return qMax(0, x);
  }
  case taLeftJustify:
  default:
    return gw + 4 + (hasImage ? iw + 4 : 0);
  }
}

void TQuibUnicodeSTButton::paintEvent(QPaintEvent*) {
  // Done before CaptionX is asked, since that reads the width.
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
  // An index the list does not hold draws nothing, though a left-aligned caption still leaves room
  // for the image.
  if (hasImage && ImageList->isValidIndex(ImageIndex))
    p.drawImage(x - ImageList->width() - 4, (H - ImageList->height()) / 2, ImageList->image(ImageIndex));
  if (!m_glyphRight.isNull())
    p.drawImage(GlyphRightSide_OffsetX, GlyphRightSide_OffsetY, m_glyphRight);

  const QStringList lines = CaptionLines();
  if (!lines.isEmpty()) {
    // The text lines come from the normal font even while the hover font is drawn; several
    // lines are centred as a block.
    const int step = LineStep();
    // One 12 px line in a height of 25 starts at 6 - 2 = 4; each further line adds one step to the
    // block.
    const int block = quibdraw::FontPixelHeight(m_font) + (int(lines.size()) - 1) * step;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    for (int i = 0; i < lines.size(); ++i) {
      const int ty = (H - block) / 2 - 2 + i * step;
      if (m_shadow) {
        p.setPen(m_shadowColor);
        p.drawText(QRect(x + 1, ty + 1, width() * 4, H * 4), flags, lines.at(i));
      }
      p.setPen(color);
      p.drawText(QRect(x, ty, width() * 4, H * 4), flags, lines.at(i));
    }
  }
}
