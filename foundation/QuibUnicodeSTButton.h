#pragma once
// Frameless text button: optional shadow, a second font while hovered, a left glyph and a
// freely placed right-side glyph. The main window's module navigation, tiles and links.
#include "foundation/QuibGraphicControl.h"

#include <QColor>
#include <QImage>

class TPngImageList;

class TQuibUnicodeSTButton : public TQuibGraphicControl {
  Q_OBJECT
public:
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };

  explicit TQuibUnicodeSTButton(QWidget* parent = nullptr);

  // Assigning the caption does not repaint: the new text shows at the next paint.
  QString Caption = QStringLiteral("xxxxxx");
  bool AutoWidth = true;
  // A caption wider than its room goes on to more lines at the same font (tiles of a list keep
  // one text size); the owner gives the control the height of CaptionLines().
  bool WordWrap = false;
  int GlyphRightSide_OffsetX = 0;
  int GlyphRightSide_OffsetY = 0;
  TPngImageList* ImageList = nullptr;
  int ImageIndex = -1;

  QImage Glyph() const { return m_glyph; }
  void setGlyph(const QImage& glyph) { m_glyph = glyph; update(); }
  QImage GlyphRightSide() const { return m_glyphRight; }
  void setGlyphRightSide(const QImage& glyph) { m_glyphRight = glyph; update(); }
  TAlignment Alignment() const { return m_alignment; }
  void setAlignment(TAlignment a) { m_alignment = a; update(); }
  QFont Font() const { return m_font; }
  void setFont(const QFont& font) { m_font = font; update(); }
  QColor FontColor() const { return m_fontColor; }
  void setFontColor(const QColor& c) { m_fontColor = c; update(); }
  QFont FontHOT() const { return m_fontHot; }
  void setFontHOT(const QFont& font) { m_fontHot = font; update(); }
  QColor FontHOTColor() const { return m_fontHotColor; }
  void setFontHOTColor(const QColor& c) { m_fontHotColor = c; update(); }
  bool Shadow() const { return m_shadow; }
  void setShadow(bool on) { m_shadow = on; update(); }
  QColor ShadowColor() const { return m_shadowColor; }
  void setShadowColor(const QColor& c) { m_shadowColor = c; update(); }

  int AutoWidthFor() const;
  // x of the caption for the current state (the left alignment counts glyph and image).
  int CaptionX() const;
  // The width the caption may take: from where a left-aligned caption starts to the right
  // glyph's place (4 px before it) when that lies inside the control, else to its right edge.
  int CaptionRoom() const;
  // The lines the caption is drawn in: one unless WordWrap and it is wider than its room.
  QStringList CaptionLines() const;
  // How far apart the caption's lines are drawn.
  int LineStep() const;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseEntered() override { if (isEnabled()) update(); }
  void mouseLeft() override { if (isEnabled()) update(); }

private:
  int captionWidth() const;

  QImage m_glyph;
  QImage m_glyphRight;
  TAlignment m_alignment = taLeftJustify;
  QFont m_font;
  QColor m_fontColor{Qt::black};
  QFont m_fontHot;
  QColor m_fontHotColor{Qt::black};
  bool m_shadow = false;
  QColor m_shadowColor{Qt::black};
};
