#pragma once
// The command-line dialog: a picture, an HTML text, the command in an edit field, OK and
// Cancel. OK is true only after the OK button. The start-up entries page uses it too.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class THTMLabel;

class TForm_PLVX_ST_CommandLine : public QDialog {
  Q_OBJECT
public:
  explicit TForm_PLVX_ST_CommandLine(QWidget* parent = nullptr);

  QLabel* Image1;
  THTMLabel* HTMLabel_ST_ChangeCommandline;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button_Ok;
  QPushButton* Button_Cancel;
  bool OK = false;

  // Modal; tests answer through the message-box queue (IDOK with the edit's text as set).
  bool Ask();
  // Called by Ask before the dialog runs (tests type into it here).
  static std::function<void(TForm_PLVX_ST_CommandLine&)> BeforeAsk;
};
