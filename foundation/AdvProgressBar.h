#pragma once
// A flat progress bar with three colour levels: up to Level1Perc percent of Maximum it is drawn
// in the level-0 colours (a gradient from Color0 to Color0To), up to Level2Perc in the level-1
// colours, above in the level-2 colours. Optional rounded corners, border and percentage text.
#include <QColor>
#include <QWidget>

class TAdvProgressBar : public QWidget {
  Q_OBJECT
public:
  explicit TAdvProgressBar(QWidget* parent = nullptr);

  int Position() const { return m_position; }
  void setPosition(int position);
  int Maximum = 100;
  int Level1Perc = 70;
  int Level2Perc = 90;
  QColor BackgroundColor{0x33, 0x44, 0x56};
  QColor Color0{0x4A, 0x97, 0xE0}, Color0To{0x4A, 0x97, 0xE0};
  QColor Color1{0xF2, 0xA5, 0x16}, Color1To{0xF2, 0xA5, 0x16};
  QColor Color2{0xD9, 0x36, 0x3E}, Color2To{0xD9, 0x36, 0x3E};
  QColor BorderColor;  // invalid: no border
  bool Rounded = false;
  bool ShowPercentage = false;
  // 0, 1 or 2: the level the current position is drawn in.
  int CurrentLevel() const;
  // Copies size and colours from a template bar.
  void CopyLookFrom(const TAdvProgressBar& other);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  int m_position = 0;
};
