#pragma once
// The depth dialog of an empty-folder root: no limit, or a number of levels (1 to 99).
#include <QDialog>

class QLabel;
class QRadioButton;
class QSpinBox;
class TQuibButton2;

class TForm_DC_MaxFolderLevel : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DC_MaxFolderLevel(QWidget* parent = nullptr);

  QLabel* Label_Folder = nullptr;
  QRadioButton* HTMLRadioButton_MaxLevel1 = nullptr;
  QRadioButton* HTMLRadioButton_MaxLevel2 = nullptr;
  QSpinBox* SpinEdit_FolderLevel = nullptr;
  TQuibButton2* QuibButton_Auto = nullptr;
  TQuibButton2* QuibButton2_Cancel = nullptr;
  bool OK = false;
  bool ABORT = false;

  // The options dialog's hook: Depth 0 is no limit; true after OK with the new depth.
  static bool Edit(QWidget* parent, const QString& folder, int& depth);

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  QImage m_background;
};
