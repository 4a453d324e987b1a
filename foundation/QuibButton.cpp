/*
 * Paints a flat rectangular button straight from its fields, and holds the arrow drawing and width
 * arithmetic that the rounded button shares. Setters store a value and request a repaint; those
 * whose value enters the width run applyAutoWidth in between, which may resize the control.
 * Painting repeats that width step, because AutoWidth and AutoWidthMin are plain public fields
 * that can change without a setter. Hover and enabled state are read at paint time, so a change of
 * either needs only a repaint.
 */
#include "foundation/QuibButton.h"
#include "foundation/QuibAccessibility.h"

#include "foundation/stripeskins.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace quibdraw {

void DropDownArrow(QPainter& p, int ax, int ay, bool up, const QColor& color) {
  p.setPen(QPen(color, 1));
  // Rows end one pixel before their end point, as move-to/line-to draws them.
  const int rows[4][2] = {{8, 16}, {9, 15}, {10, 14}, {11, 13}};
  for (int i = 0; i < 4; ++i) {
    // Both directions use the same four rows of 8, 6, 4 and 2 pixels: down stacks them from ay to
    // ay + 3, up from ay + 4 back to ay + 1.
    const int y = up ? ay + 4 - i : ay + i;
    p.drawLine(ax + rows[i][0], y, ax + rows[i][1] - 1, y);
  }
}

namespace {
int captionWidth(const QFont& font, const QString& caption) {
  return caption.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(caption);
}
} // namespace

int AutoWidthFor(int captionWidth, const QImage& glyph, bool arrow, int minimum) {
  const int gw = glyph.isNull() ? 0 : glyph.width();
  // A 50-pixel caption with an arrow and no glyph gives 50 + 4 + 16 + 16 = 86; without the arrow
  // it is 70, so a minimum of 80 wins.
  return qMax(minimum, captionWidth + gw + 4 + 16 + (arrow ? 16 : 0));
}

int AutoWidthFor(const QFont& font, const QString& caption, const QImage& glyph, bool arrow, int minimum) {
  return AutoWidthFor(captionWidth(font, caption), glyph, arrow, minimum);
}

int CaptionWidth::of(const QFont& font, const QString& caption) const {
  // A negative width means nothing has been measured yet; without that test an empty caption in a
  // default font could match the initial fields and return -1.
  if (m_width < 0 || caption != m_caption || font != m_font) {
    m_width = captionWidth(font, caption);
    m_font = font;
    m_caption = caption;
  }
  return m_width;
}

} // namespace quibdraw

TQuibButton::TQuibButton(QWidget* parent) : TQuibGraphicControl(parent) {
  resize(100, 33);
  setContentsMargins(4, 12, 4, 12);
  setCursor(Qt::PointingHandCursor);
  m_font = QWidget::font();
}

void TQuibButton::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  applyAutoWidth();
  update();
}
void TQuibButton::setGlyph(const QImage& glyph) { m_glyph = glyph; applyAutoWidth(); update(); }
void TQuibButton::setFont(const QFont& font) { m_font = font; applyAutoWidth(); update(); }
void TQuibButton::setFontColor(const QColor& color) { m_fontColor = color; update(); }
void TQuibButton::setActionButton(bool on) { m_action = on; update(); }
void TQuibButton::setActionButtonFontColor(const QColor& color) { m_actionFontColor = color; update(); }
void TQuibButton::setDropDownArrow(bool on) { m_arrow = on; applyAutoWidth(); update(); }
void TQuibButton::setDropDownArrowUp(bool on) { m_arrowUp = on; update(); }

int TQuibButton::AutoWidthFor() const {
  return quibdraw::AutoWidthFor(m_captionWidth.of(m_font, m_caption), m_glyph, m_arrow, AutoWidthMin);
}

void TQuibButton::applyAutoWidth() {
  if (!AutoWidth)
    return;
  // Resizing only on a real difference matters because painting calls this too: the repaint that
  // follows a resize finds the width already right and stops there.
  if (const int w = AutoWidthFor(); width() != w)
    resize(w, height());
}

void TQuibButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange)
    update();
  TQuibGraphicControl::changeEvent(e);
}

void TQuibButton::paintEvent(QPaintEvent*) {
  applyAutoWidth();
  QPainter p(this);
  p.setFont(m_font);
  const int W = width();
  const int H = height();
  const int cx = m_caption.isEmpty() ? 0 : QFontMetrics(m_font).horizontalAdvance(m_caption);
  const int gw = m_glyph.isNull() ? 0 : m_glyph.width();
  const int gh = m_glyph.isNull() ? 0 : m_glyph.height();
  const bool hasImage = ImageList && ImageIndex != -1;
  const int iw = hasImage ? ImageList->width() : 0;
  const int ih = hasImage ? ImageList->height() : 0;
  const bool enabledAction = isEnabled() && m_action;

  // Half of the 16 pixels reserved for the arrow moves the caption left. With W = 86 and cx = 50
  // it starts at 18 - 8 = 10, and the arrow's widest row covers 68 to 75, leaving 10 pixels on the
  // right as well.
  int x = (W - cx) / 2 - (m_arrow ? 8 : 0);
  if (m_caption.isEmpty()) {
    x = (W - gw) / 2;
    if (hasImage) x = (W - iw) / 2;
  }
  if (x < 0) x = 0;

  if (enabledAction)
    p.fillRect(QRect(0, 0, W - 1, H - 1), m_inside ? BorderColorHover : BorderColor);

  if (!m_glyph.isNull())
    p.drawImage(x, (H - gh) / 2, m_glyph);
  // An index other than -1 already counts for centring, but the list is asked for a picture only
  // when the index is valid.
  if (hasImage && ImageList->isValidIndex(ImageIndex))
    p.drawImage(x, (H - ih) / 2, ImageList->image(ImageIndex));

  QColor textColor = m_fontColor;
  if (!isEnabled()) textColor = QColor(128, 128, 128);
  else if (m_action) textColor = m_actionFontColor;
  if (!m_caption.isEmpty()) {
    const int ty = (H - quibdraw::FontPixelHeight(m_font)) / 2 - 2;
    p.setPen(textColor);
    // The oversized rectangle keeps a long caption from being cut at a text box; only the widget's
    // edge clips it.
    p.drawText(QRect(x, ty, W * 4, H * 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
  }
  if (m_arrow) {
    const int ax = m_caption.isEmpty() ? -6 : x + cx;
    quibdraw::DropDownArrow(p, ax, H / 2 - 1, m_arrowUp, textColor);
  }

  // Its focus mark must show against the frame drawn below.
  QuibAccessibility::SetOwnFrame(this, enabledAction ? 0 : 2);
  // An enabled action button is complete with its fill; a disabled one goes on and gets the frame
  // in the disabled colour.
  if (enabledAction)
    return;
  const QColor frame = !isEnabled() ? BorderColorDisabled : (m_inside ? BorderColorHover : BorderColor);
  // An arrow without a caption leaves the left side open, framing only top, bottom and right.
  if (m_caption.isEmpty() && m_arrow) {
    p.fillRect(QRect(0, 0, W, 2), frame);
    p.fillRect(QRect(0, H - 2, W, 2), frame);
    p.fillRect(QRect(W - 2, 0, 2, H), frame);
  } else {
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the rectangle's size, so these two outlines fill
    // pixels 0 and 1 at each edge.
    p.drawRect(QRect(0, 0, W - 1, H - 1));
    p.drawRect(QRect(1, 1, W - 3, H - 3));
  }
}
