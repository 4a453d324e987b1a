#pragma once
// The full-screen overlay of the analysis: the darkened desktop picture, a panel with a
// pulsing icon and two lines of text.
#include <QImage>
#include <QWidget>

class QLabel;
class QTimer;
class TImage;

class TForm_RegDefragWait : public QWidget {
  Q_OBJECT
public:
  explicit TForm_RegDefragWait(QWidget* parent = nullptr);

  QWidget* Panel_Message;
  TImage* Image_Icon;
  QLabel* Label_Waiter1;
  QLabel* Label_Waiter2;
  QTimer* Timer_Animation;
  // The icon's opacity (0..255) and the direction it moves in.
  int IconOpacity = 255;
  bool Fading = true;

  // Shows Picture at opacity 64 of 255 over black; a null picture leaves plain black.
  void setBackground(const QImage& picture);
  void setIcon(const QImage& icon);
  void Timer_AnimationTimer();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QImage m_background;
  QImage m_icon;
};
