#pragma once
// The wiper's confirmation: a warning, the wipe method (four buttons) and Yes / No; OK only
// after Yes. A line under the methods says when older copies of the data may survive.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

class TForm_FW_Ask : public QDialog {
  Q_OBJECT
public:
  explicit TForm_FW_Ask(QWidget* parent = nullptr);

  QLabel* Image_Background;
  QLabel* Image_Warning;
  QLabel* HTMLabel_Header;
  QLabel* HTMLabel_Text;
  QLabel* Label_Method;
  QRadioButton* RadioButton_FW_Methode0;
  QRadioButton* RadioButton_FW_Methode1;
  QRadioButton* RadioButton_FW_Methode2;
  QRadioButton* RadioButton_FW_Methode3;
  QLabel* HTMLabel_Copies;
  QPushButton* Button_Yes;
  QPushButton* Button_No;
  bool OK = false;

  void Button_YesClick();
  void Button_NoClick();
  // Shows the line about surviving copies.
  void ShowCopiesWarning(bool show);
  // FW_Method value of the checked button (4, 3, 2 or 1; 3 when none is checked) and back.
  int MethodValue() const;
  void SetMethodValue(int value);
  // Engine method of the checked button (1, 0, 2, 3) and its caption.
  int EngineMethod() const;
  QString MethodCaption() const;

  // Modal through MessageBoxes (tests answer it with IDYES / IDNO); true after Yes.
  bool Ask();
  // Runs before the dialog is asked (tests choose a method here).
  static std::function<void(TForm_FW_Ask&)> BeforeAsk;

protected:
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
};
