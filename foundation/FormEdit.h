#pragma once
// Asks for one line of text (the name of a restore point, an icon layout, a power plan). It can
// refuse empty text and the characters that file names cannot hold.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm_Edit : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Edit(QWidget* parent = nullptr);

  QPushButton* Button_Abort;
  QPushButton* Button_Ok;
  QLabel* Image1;
  QLabel* HTMLabel_Text;
  QLineEdit* Edit1;
  // Says why OK is off when the text is a name Windows keeps for a device ("Con.txt").
  QLabel* Label_Reason;
  QLabel* Image_Background;
  bool OK = false;
  bool FLAG_MUST_BE_VALID_FOR_FILENAMES = false;
  bool FLAG_MUST_NOT_BE_EMPTY_TEXT = true;

  // Sets the prompt; the label grows with its text and the field, the buttons and the dialog's
  // height follow it.
  void setPrompt(const QString& html);
  // Runs the dialog modally through the message-box wrapper and returns OK. A queued answer 6
  // presses OK on the text already in Edit1, 7 presses Abort; without a desktop it aborts.
  bool execute();

  // Characters that typing into the edit swallows while file names are asked for.
  static bool isSwallowedForFileNames(QChar c);
  // The text passes the flags: not empty when it must not be, no device name for a file name.
  bool textAcceptable() const;

  void Edit1Change();
  void Button_OkClick();
  void Button_AbortClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void placeUnderPrompt();
};
