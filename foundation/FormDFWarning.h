#pragma once
// The warning box before something cannot be undone (duplicates, Windows.old): borderless,
// always on top, centred on the screen, on the warning background with the stripe's warning
// picture, three HTML texts the caller sets, and Yes / No. OK is true only after Yes.
#include <QDialog>

class QLabel;
class QPushButton;
class THTMLabel;

class TForm_DF_Warning : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DF_Warning(QWidget* parent = nullptr);

  QLabel* Image_Background;
  QLabel* Image_Warning;
  THTMLabel* HTMLabel_oben;
  THTMLabel* HTMLabel_Mitte;
  THTMLabel* HTMLabel_unten;
  QPushButton* Button_Yes;
  QPushButton* Button_No;
  bool OK = false;

  void Button_YesClick();
  void Button_NoClick();

  // Shows the box modally through MessageBoxes (a test answers it with IDYES / IDNO); true
  // after Yes.
  bool Ask();

protected:
  void reject() override;
};
