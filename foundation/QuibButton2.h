/*
 * Declares a self-drawn push button whose look is set partly through plain public fields and
 * partly through setters over private members. The base class tracks the mouse and calls the hover
 * hooks, which the button answers by asking for a repaint.
 */
#pragma once
// Rounded button with face, border and text colours per state; the common button of the
// module windows.
#include "foundation/QuibButton.h"
#include "foundation/QuibGraphicControl.h"

#include <QColor>
#include <QImage>

class TPngImageList;

class TQuibButton2 : public TQuibGraphicControl {
  Q_OBJECT
public:
  explicit TQuibButton2(QWidget* parent = nullptr);

  // Assigning one of these fields runs no code of the button, so by itself it asks for no repaint
  // or resize.
  bool AutoWidth = true;
  int AutoWidthMin = 80;
  QColor BorderColor{204, 204, 204};
  QColor BorderColorDisabled{204, 204, 204};
  QColor BorderColor_Hover{204, 204, 204};
  QColor FaceColor_Normal_Hover{232, 232, 232};
  QColor FaceColor_ActionButton_Hover{30, 91, 160};
  // Not owned: the class holds a bare pointer and declares no destructor, so the list must outlive
  // its use by the button.
  TPngImageList* ImageList = nullptr;
  int ImageIndex = -1;

  QString Caption() const { return m_caption; }
  void setCaption(const QString& caption);
  QImage Glyph() const { return m_glyph; }
  void setGlyph(const QImage& glyph);
  QFont Font() const { return m_font; }
  void setFont(const QFont& font);
  bool ActionButton() const { return m_action; }
  void setActionButton(bool on);
  bool DropDownArrow() const { return m_arrow; }
  void setDropDownArrow(bool on);
  bool DropDownArrowUp() const { return m_arrowUp; }
  void setDropDownArrowUp(bool on);
  int RoundingX() const { return m_roundX; }
  void setRoundingX(int r);
  int RoundingY() const { return m_roundY; }
  void setRoundingY(int r);

  // Colours that repaint when set.
  QColor FontColor_ActionButtonEnabled{Qt::white};
  QColor FontColor_NormalEnabled{Qt::black};
  QColor FontColor_NormalDisabled{192, 192, 192};
  QColor FaceColor_Normal{Qt::white};
  QColor FaceColor_Disabled{247, 247, 247};
  QColor FaceColor_ActionButton{0, 103, 192};

  int AutoWidthFor() const;
  // Draws the button with its top-left corner at (left, top) of any painter.
  void PaintTo(QPainter& p, int left, int top);

protected:
  void paintEvent(QPaintEvent*) override;
  // The base calls both hooks after changing the inside flag, even on a disabled control; the
  // check spares a disabled button the repaint.
  void mouseEntered() override { if (isEnabled()) update(); }
  void mouseLeft() override { if (isEnabled()) update(); }
  void changeEvent(QEvent* e) override;

private:
  void applyAutoWidth();

  QString m_caption;
  QImage m_glyph;
  QFont m_font;
  quibdraw::CaptionWidth m_captionWidth;
  bool m_action = false;
  bool m_arrow = false;
  bool m_arrowUp = false;
  int m_roundX = 10;
  int m_roundY = 10;
};
