/*
 * Paints the rounded button, taking its arrow, width formula and caption measuring from the flat
 * button's helpers. Setters store a value and ask for a repaint, and those that affect the width
 * adjust it first. The paint event settles the width and then hands over to PaintTo, which can
 * draw the same picture at an offset on any painter it is given. PaintTo works in layers: colours
 * from the current state, the rounded face, the glyph or image, then caption and arrow.
 */
#include "foundation/QuibButton2.h"

#include "foundation/QuibButton.h"
#include "foundation/stripeskins.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TQuibButton2::TQuibButton2(QWidget* parent) : TQuibGraphicControl(parent) {
  resize(100, 33);
  setContentsMargins(4, 12, 4, 12);
  setCursor(Qt::PointingHandCursor);
  m_font = QFont(QStringLiteral("Segoe UI"));
  m_font.setPointSize(10);
}

void TQuibButton2::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  applyAutoWidth();
  update();
}
void TQuibButton2::setGlyph(const QImage& glyph) { m_glyph = glyph; applyAutoWidth(); update(); }
void TQuibButton2::setFont(const QFont& font) { m_font = font; applyAutoWidth(); update(); }
void TQuibButton2::setActionButton(bool on) { m_action = on; update(); }
void TQuibButton2::setDropDownArrow(bool on) { m_arrow = on; applyAutoWidth(); update(); }
void TQuibButton2::setDropDownArrowUp(bool on) { m_arrowUp = on; update(); }
void TQuibButton2::setRoundingX(int r) { m_roundX = r; update(); }
void TQuibButton2::setRoundingY(int r) { m_roundY = r; update(); }

int TQuibButton2::AutoWidthFor() const {
  return quibdraw::AutoWidthFor(m_captionWidth.of(m_font, m_caption), m_glyph, m_arrow, AutoWidthMin);
}

void TQuibButton2::applyAutoWidth() {
  if (!AutoWidth)
    return;
  if (const int w = AutoWidthFor(); width() != w)
    resize(w, height());
}

void TQuibButton2::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange)
    update();
  TQuibGraphicControl::changeEvent(e);
}

void TQuibButton2::paintEvent(QPaintEvent*) {
  // Must come before the painter and PaintTo, which take the size from the widget and don't adjust
  // it themselves.
  applyAutoWidth();
  QPainter p(this);
  PaintTo(p, 0, 0);
}

void TQuibButton2::PaintTo(QPainter& p, int left, int top) {
  // The saved state keeps the shifted origin, font, pen and brush from leaking into a caller's
  // painter; the restore at the end is its pair.
  p.save();
  p.translate(left, top);
  p.setFont(m_font);
  // Within its own bounds: a button held to a fixed size draws its frame and centres its content there.
  const int W = width();
  const int H = height();
  const int cx = m_caption.isEmpty() ? 0 : QFontMetrics(m_font).horizontalAdvance(m_caption);
  const bool hasImage = ImageList && ImageIndex != -1;
  const int gw = m_glyph.isNull() ? 0 : m_glyph.width();
  const int gh = m_glyph.isNull() ? 0 : m_glyph.height();
  const int iw = hasImage ? ImageList->width() : 0;
  const int ih = hasImage ? ImageList->height() : 0;

  QColor pen, brush;
  // Disabled outranks both action and hover. An enabled action button uses one colour for pen and
  // brush, so its border merges with the face.
  if (!isEnabled()) {
    brush = FaceColor_Disabled;
    pen = BorderColorDisabled;
  } else if (!m_action) {
    pen = m_inside ? BorderColor_Hover : BorderColor;
    brush = m_inside ? FaceColor_Normal_Hover : FaceColor_Normal;
  } else {
    pen = brush = m_inside ? FaceColor_ActionButton_Hover : FaceColor_ActionButton;
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(pen, 1));
  p.setBrush(brush);
  // The half-pixel inset puts the one-pixel pen on whole pixels, keeping straight edges sharp
  // under antialiasing. The rounding fields are halved because the call takes radii, so they act
  // as corner diameters.
  p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), m_roundX / 2.0, m_roundY / 2.0);
  p.setRenderHint(QPainter::Antialiasing, false);

  // Glyph (or image), a four-pixel gap and the caption are centred together.
  auto layout = [&](int w, int& gx, int& tx) {
    gx = tx = (W - cx) / 2;
    if (!m_caption.isEmpty()) {
      // Subtracting 8, twice the gap, keeps a lone caption centred: with W = 100, cx = 50 and w =
      // 0, gx is 21 and tx is 25, the same as (100 - 50) / 2. A 16-pixel glyph gives gx = 13 and
      // tx = 33.
      gx = (W - cx - w - 8) / 2;
      tx = gx + w + 4;
    } else {
      gx = (W - w) / 2;
    }
  };
  int gx = 0, tx = 0;
  layout(gw, gx, tx);
  // The second call overwrites both positions, so an image from the list decides the layout even
  // when a glyph is set.
  if (hasImage)
    layout(iw, gx, tx);
  if (gx < 0) gx = 0;
  int drawGx = gx;
  if (m_arrow) {
    // Makes room for the arrow by half the 16 pixels the width formula adds for it; without a
    // caption the picture moves instead.
    tx -= 8;
    if (m_caption.isEmpty()) drawGx -= 8;
  }
  if (!m_glyph.isNull())
    p.drawImage(drawGx, (H - gh) / 2, m_glyph);
  if (hasImage && ImageList->isValidIndex(ImageIndex))
    p.drawImage(drawGx, (H - ih) / 2, ImageList->image(ImageIndex));

  // The arrow below takes this colour too, so it follows the caption through the disabled and
  // action states.
  QColor textColor = FontColor_NormalEnabled;
  if (!isEnabled()) textColor = FontColor_NormalDisabled;
  else if (m_action) textColor = FontColor_ActionButtonEnabled;
  if (!m_caption.isEmpty()) {
    const int ty = (H - quibdraw::FontPixelHeight(m_font)) / 2 - 2;
    p.setPen(textColor);
    p.drawText(QRect(tx, ty, W * 4, H * 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
  }
  if (m_arrow) {
    const int ax = m_caption.isEmpty() ? gw + 2 : tx + cx - 2;
    quibdraw::DropDownArrow(p, ax, H / 2 - 1, m_arrowUp, textColor);
  }
  p.restore();
}
