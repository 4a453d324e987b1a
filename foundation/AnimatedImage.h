#pragma once
// A picture control for GIF files: shows the first frame, and plays the animation only while
// the option ShowAnimations is on. A missing file leaves the control empty.
#include "foundation/QuibImage.h"

class QMovie;

class TAnimatedImage : public TImage {
  Q_OBJECT
public:
  explicit TAnimatedImage(QWidget* parent = nullptr);
  ~TAnimatedImage() override;

  // Loads a host file; false when it is missing or no picture.
  bool LoadFromFile(const QString& hostPath);
  // Plays when Animate and the option allow it.
  void setAnimate(bool on);
  bool Animating() const;
  QString FileName() const { return m_file; }

private:
  void frame();
  QMovie* m_movie = nullptr;
  QString m_file;
  bool m_animate = false;
};
