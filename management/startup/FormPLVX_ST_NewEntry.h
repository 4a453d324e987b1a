#pragma once
// The new start-up entry dialog: a command line (typed or picked), a name and whether the
// entry starts for all users. OK is true only after the OK button with both texts filled.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class THTMLabel;

class TForm_PLVX_ST_NewEntry : public QDialog {
  Q_OBJECT
public:
  explicit TForm_PLVX_ST_NewEntry(QWidget* parent = nullptr);

  QLabel* Image1;
  THTMLabel* HTMLabel_Options_Tab5;
  QLabel* Label1;
  QLineEdit* Edit_CommandLine;
  QLabel* Label2;
  QLineEdit* Edit_Name;
  QCheckBox* CheckBox_AllUsers;
  QPushButton* Button1;
  QPushButton* Button_Ok;
  QPushButton* Button_Cancel;
  bool OK = false;

  void Button1Click();
  // Accepts when both texts are filled; otherwise the warning box and the dialog stays.
  void Button_OkClick();

  // Modal; tests answer through the message-box queue (IDOK presses OK with the texts as set).
  bool Ask();
  // Called by Ask before the dialog runs (tests fill it in here).
  static std::function<void(TForm_PLVX_ST_NewEntry&)> BeforeAsk;
  // The file picker; tests replace it (returns the chosen file, empty when cancelled).
  static std::function<QString(QWidget* owner)> PickFile;
};
