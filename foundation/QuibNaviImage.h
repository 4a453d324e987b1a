#pragma once
// Picture button with normal, hover, down, disabled and active pictures. Active pins the
// active picture against hovering; disabling shows the disabled picture.
#include "foundation/QuibImage.h"

#include <functional>

class TQuibNaviImage : public TImage {
  Q_OBJECT
public:
  explicit TQuibNaviImage(QWidget* parent = nullptr);

  QImage Picture_Normal() const { return m_normal; }
  void setPicture_Normal(const QImage& picture);  // copies and shows; null is ignored
  QImage Picture_Hover() const { return m_hover; }
  void setPicture_Hover(const QImage& p) { m_hover = p; }
  QImage Picture_Down() const { return m_down; }
  void setPicture_Down(const QImage& p) { m_down = p; }
  QImage Picture_Disabled() const;
  void setPicture_Disabled(const QImage& p) {
    m_disabled = p;
    m_makeDisabled = nullptr;
  }
  // A disabled picture made when it is first asked for or shown: most controls are never
  // disabled, and painting a face nobody sees costs at start.
  void setPicture_DisabledOnDemand(std::function<QImage()> make) {
    m_disabled = QImage();
    m_makeDisabled = std::move(make);
  }
  QImage Picture_Active() const { return m_activePic; }
  void setPicture_Active(const QImage& p) { m_activePic = p; }

  bool Active() const { return m_active; }
  void setActive(bool on);


  // Caller's data; the control only keeps it.
  void* ExtraData = nullptr;

  void DefaultMouseDown();
  void DefaultMouseUp();

protected:
  void mouseEntered() override;
  void mouseLeft() override;
  // Disabling shows the disabled picture; enabling the hover or normal one (not the active).
  void changeEvent(QEvent* e) override;

private:
  void showPicture(const QImage& picture);

  QImage m_normal, m_hover, m_down, m_activePic;
  mutable QImage m_disabled;
  mutable std::function<QImage()> m_makeDisabled;
  bool m_active = false;
};
