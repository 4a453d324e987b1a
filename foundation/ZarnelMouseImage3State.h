#pragma once
// Picture button with a normal, a highlight and a pressed picture; nudges itself one pixel
// right and down while pressed. Its own press and release handlers sit in OnMouseDown and
// OnMouseUp: a form that assigns its own replaces that behaviour.
#include "foundation/QuibImage.h"

class TZarnelMouseImage3State : public TImage {
  Q_OBJECT
public:
  explicit TZarnelMouseImage3State(QWidget* parent = nullptr);

  QImage Picture_Normal() const { return m_normal; }
  // Copies and shows the picture; a null picture is ignored.
  void setPicture_Normal(const QImage& picture);
  QImage Picture_Highlight() const { return m_highlight; }
  void setPicture_Highlight(const QImage& picture) { m_highlight = picture; }
  QImage Picture_Pressed() const { return m_pressedPic; }
  void setPicture_Pressed(const QImage& picture) { m_pressedPic = picture; }
  bool Move_If_MousePressed = true;

  // The control's own press and release behaviour (what OnMouseDown/OnMouseUp hold at first).
  void DefaultMouseDown();
  void DefaultMouseUp();

  // What a disabled control shows: its normal picture in grey at half strength.
  static QImage DisabledLook(const QImage& picture);

protected:
  void mouseEntered() override;
  void mouseLeft() override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QImage m_normal;
  QImage m_highlight;
  QImage m_pressedPic;
};
