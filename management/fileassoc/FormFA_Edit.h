#pragma once
// The edit dialog of one file type: its open command and its icon string.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class THTMLabel;
class TImage;
class TQuibButton;
class TFA_IconCache;

class TForm_FA_Edit : public QDialog {
  Q_OBJECT
public:
  TForm_FA_Edit(QWidget* parent, TFA_IconCache* icons);

  TImage* Image_Icon;
  QLabel* Label_Endung;
  QLabel* Label_Format;
  QLabel* Label_CommandDESC;
  THTMLabel* HTMLabel_Icon_QX15;
  QLineEdit* Edit_Command;
  QPushButton* Button_Command;
  QLineEdit* Edit_IconFile;
  QPushButton* Button_Icon;
  TQuibButton* Button_Ok;
  TQuibButton* Button_Cancel;
  bool OK = false;

  void Button_OkClick();
  void Button_CancelClick();
  void Button_CommandClick();
  void Button_IconClick();

  // Runs the dialog modally through the message-box wrapper (a queued IDOK presses OK).
  void ShowModal();

  // The file-open dialog of Button_Command: a Windows path, or empty when cancelled.
  static std::function<QString(QWidget* parent)> PickProgram;
  // Replaces ShowModal in tests: fills the fields and presses a button.
  static std::function<void(TForm_FA_Edit& dialog)> ShowModalHook;

private:
  void FormCreate();
  TFA_IconCache* m_icons;
};
