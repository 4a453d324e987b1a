#pragma once
// The warning box before updates are uninstalled: three HTML texts over the skin's warning
// picture, Yes and No. OK is true only after Yes.
#include <QDialog>

class THTMLabel;
class QPushButton;

class TForm_Warning : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Warning(QWidget* parent = nullptr);

  THTMLabel* HTMLabel_oben;
  THTMLabel* HTMLabel_Mitte;
  THTMLabel* HTMLabel_unten;
  QPushButton* Button_Yes;
  QPushButton* Button_No;
  bool OK = false;

  // Shown modally (tests and offscreen runs answer through the message-box queue).
  bool Ask();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_background;
};
