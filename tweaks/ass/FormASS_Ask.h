#pragma once
// The tuning assistant's questions: how the machine is used, as five choices and two boxes.
// OK is offered once something is answered.
#include "tweaks/ass/nogui_ASS.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class THTMLabel;

class TForm_ASS_Ask : public QDialog {
  Q_OBJECT
public:
  explicit TForm_ASS_Ask(QWidget* parent = nullptr);

  bool OK = false;
  QLabel* Label_Top;
  THTMLabel* HTMLabel_Top;
  QLabel* Image1;
  QComboBox* ComboBox_Network;
  QComboBox* ComboBox_Remote;
  QComboBox* ComboBox_DOS;
  QComboBox* ComboBox_WindowsSearch;
  QComboBox* ComboBox_Laptop;
  QCheckBox* CheckBox_SSD;
  QCheckBox* CheckBox_Privacy;
  QCheckBox* CheckBox_Other;
  QPushButton* Button_Ok;
  QPushButton* QuibButton_Cancel;

  TASSAnswers Answers() const;
  void CheckBox_PrivacyClick();

  // Shows the dialog modally; tests replace it (answer, then set OK through the buttons).
  static std::function<void(TForm_ASS_Ask& dialog)> Exec;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  QImage m_background;
};
