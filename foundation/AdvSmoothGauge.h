#pragma once
// A round gauge: a 240-degree scale from Minimum to Maximum with ticks, a coloured arc up to
// the value and a needle. Draws on a transparent background so it blends into what lies under it.
#include <QColor>
#include <QWidget>

class TAdvSmoothGauge : public QWidget {
  Q_OBJECT
public:
  explicit TAdvSmoothGauge(QWidget* parent = nullptr);

  double Value() const { return m_value; }
  void setValue(double value);  // clamped to the range
  double Minimum = 0;
  double Maximum = 100;
  QColor ArcColor{0x4A, 0x97, 0xE0};
  QColor ScaleColor{0xC9, 0xD3, 0xDE};
  QColor NeedleColor{0xFF, 0xFF, 0xFF};
  // Angle of the needle in degrees for a value (Qt's orientation: 0 at 3 o'clock, counter-clockwise).
  double AngleFor(double value) const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  double m_value = 0;
};
