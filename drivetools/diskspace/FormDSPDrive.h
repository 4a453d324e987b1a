#pragma once
// The drive dialog of the disk-space explorer: the user picks the drive to analyse.
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class TQuibButton2;

class TForm_DSP_Drive : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DSP_Drive(QWidget* parent = nullptr);

  QListWidget* DriveComboBoxEx1;
  QLabel* Image_Module;
  QLabel* HTMLabel_Info;
  TQuibButton2* QuibButton2_Ok;
  TQuibButton2* QuibButton2_Cancel;
  bool OK = false;
  bool ABORT = false;

  // Shows the drives ("C:", with their labels) and selects Current.
  void SetDrives(const QStringList& drives, const QString& current);
  QString ChosenDrive() const;
  // Runs the dialog modally through the message-box layer (tests answer it); true on OK.
  bool Choose();
};

// While the drive question is out, the page's background text says nothing: beside the box it
// would speak of a search before any started. Its words are back when the question is gone.
class DriveQuestionQuiet {
public:
  explicit DriveQuestionQuiet(QLabel* background);
  ~DriveQuestionQuiet();
  DriveQuestionQuiet(const DriveQuestionQuiet&) = delete;
  DriveQuestionQuiet& operator=(const DriveQuestionQuiet&) = delete;

private:
  QLabel* m_background;
  QString m_text;
};
