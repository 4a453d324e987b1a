#pragma once
// Details of one service: names, description, program and the services it depends on and
// that depend on it.
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TForm_SMDetails : public QDialog {
  Q_OBJECT
public:
  explicit TForm_SMDetails(QWidget* parent = nullptr);

  QLabel* Label_DienstName;
  QLabel* Label_DienstID;
  QLabel* Label_DienstEXE;
  QPlainTextEdit* Memo1;
  QListWidget* ListBox1;  // depends on
  QListWidget* ListBox2;  // needed by
  QPushButton* Button_OK;

  // Modal; a queued test answer closes it at once.
  void ShowModal();
};
