#pragma once
// The plain picture control: shows one picture, stretched over the control or at its own size,
// with the mouse events of the program's controls.
#include "foundation/QuibGraphicControl.h"

#include <QImage>

class TImage : public TQuibGraphicControl {
  Q_OBJECT
public:
  explicit TImage(QWidget* parent = nullptr);

  // The displayed picture (a copy).
  QImage Picture() const { return m_picture; }
  void setPicture(const QImage& picture);
  bool Stretch() const { return m_stretch; }
  void setStretch(bool on) { m_stretch = on; update(); }
  // Sizes the control to its picture whenever the picture changes.
  bool AutoSize() const { return m_autoSize; }
  void setAutoSize(bool on);
  // Free number the forms keep with the control (switch state, stripe index).
  int HelpContext = 0;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QImage m_picture;
  bool m_stretch = false;
  bool m_autoSize = false;
};
