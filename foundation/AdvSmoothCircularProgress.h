#pragma once
// A round progress ring: the share of Position between Minimum and Maximum as an arc with the
// percentage in its middle. AnimateTo runs the arc from its current place to a new position.
#include <QColor>
#include <QWidget>

class QVariantAnimation;

class TAdvSmoothCircularProgress : public QWidget {
  Q_OBJECT
public:
  explicit TAdvSmoothCircularProgress(QWidget* parent = nullptr);

  qint64 Minimum = 0;
  qint64 Maximum = 100;
  qint64 Position() const { return m_position; }
  void setPosition(qint64 position);  // at once, clamped to the range
  // From `from` to `to` over `ms` milliseconds (0 jumps).
  void AnimateTo(qint64 from, qint64 to, int ms = 600);
  // The percentage the ring shows (0..100).
  int Percent() const;
  // The position the ring is drawn at right now (moves during an animation).
  double Shown() const { return m_shown; }

  QColor RingColor{0xDD, 0xE3, 0xEA};
  QColor ArcColor{0x4A, 0x97, 0xE0};
  QSize sizeHint() const override { return {120, 120}; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  qint64 m_position = 0;
  double m_shown = 0;
  QVariantAnimation* m_animation;
};
