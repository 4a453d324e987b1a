#pragma once
// The information dialog of the defrag window: the last full analysis of a drive.
#include <QDialog>

class QLabel;
class TQuibButton;
struct TAnalyseFULL;

class TForm_DefragInfo : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DefragInfo(QWidget* parent = nullptr);
  void Fill(const TAnalyseFULL& full);

  QLabel* Label_Volume1;  // total size
  QLabel* Label_Volume2;  // used
  QLabel* Label_Volume3;  // free
  QLabel* Label_Volume4;  // cluster size
  QLabel* Label_FreeSpace1;
  QLabel* Label_FreeSpace2;
  QLabel* Label_MFT1;
  QLabel* Label_MFT2;
  TQuibButton* QuibButton_Ok;
};
