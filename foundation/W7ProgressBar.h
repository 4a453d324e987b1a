#pragma once
// A flat load bar in the skin's style: a framed trough and a bar with a soft gloss, filled from
// the left by Position between Min and Max.
#include <QWidget>

class TW7ProgressBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Position READ Position WRITE setPosition)
public:
  explicit TW7ProgressBar(QWidget* parent = nullptr);

  int Min = 0;
  int Max = 100;
  int Position() const { return m_position; }
  void setPosition(int position);
  QColor BarColor = QColor(0x06, 0xB0, 0x25);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_position = 0;
};
