#pragma once
// Flat rectangular button with a two-pixel frame; an action button is a filled block.
#include "foundation/QuibGraphicControl.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class QPainter;
class TPngImageList;

namespace quibdraw {
// The drop-down arrow of the rectangular buttons, tip at (ax + 12, ay + 4) (or ay when up).
void DropDownArrow(QPainter& p, int ax, int ay, bool up, const QColor& color);
// The width AutoWidth gives both button kinds: caption, glyph, margins and arrow, at least minimum.
int AutoWidthFor(const QFont& font, const QString& caption, const QImage& glyph, bool arrow, int minimum);
int AutoWidthFor(int captionWidth, const QImage& glyph, bool arrow, int minimum);

// A caption's width in a font, measured again only when either changes: measuring shapes the
// text, and a button is measured at each change of its caption, font, glyph and arrow.
class CaptionWidth {
public:
  int of(const QFont& font, const QString& caption) const;

private:
  mutable QFont m_font;
  mutable QString m_caption;
  mutable int m_width = -1;
};
} // namespace quibdraw

class TQuibButton : public TQuibGraphicControl {
  Q_OBJECT
public:
  explicit TQuibButton(QWidget* parent = nullptr);

  bool AutoWidth = true;
  int AutoWidthMin = 80;
  QColor BorderColor{247, 164, 11};
  QColor BorderColorHover{247, 189, 11};
  QColor BorderColorDisabled{168, 170, 176};
  TPngImageList* ImageList = nullptr;
  int ImageIndex = -1;

  QString Caption() const { return m_caption; }
  void setCaption(const QString& caption);
  QImage Glyph() const { return m_glyph; }
  void setGlyph(const QImage& glyph);
  QFont Font() const { return m_font; }
  void setFont(const QFont& font);
  QColor FontColor() const { return m_fontColor; }
  void setFontColor(const QColor& color);
  bool ActionButton() const { return m_action; }
  void setActionButton(bool on);
  QColor ActionButtonFontColor() const { return m_actionFontColor; }
  void setActionButtonFontColor(const QColor& color);
  bool DropDownArrow() const { return m_arrow; }
  void setDropDownArrow(bool on);
  bool DropDownArrowUp() const { return m_arrowUp; }
  void setDropDownArrowUp(bool on);

  // The width AutoWidth gives for the current caption, glyph and arrow.
  int AutoWidthFor() const;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseEntered() override { if (isEnabled()) update(); }
  void mouseLeft() override { if (isEnabled()) update(); }
  void changeEvent(QEvent* e) override;

private:
  void applyAutoWidth();

  QString m_caption;
  QImage m_glyph;
  QFont m_font;
  quibdraw::CaptionWidth m_captionWidth;
  QColor m_fontColor{Qt::black};
  bool m_action = false;
  QColor m_actionFontColor{Qt::white};
  bool m_arrow = false;
  bool m_arrowUp = false;
};

