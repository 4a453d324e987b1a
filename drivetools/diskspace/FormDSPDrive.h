#pragma once
// The drive dialog of the disk-space explorer: the user picks the drive to analyse.
#include <QDialog>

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
