#pragma once
// The five-star dialog: the user picks one to five stars for an object and presses Rate.
#include <QDialog>

class QLabel;
class QFrame;
class THTMLabel;
class TImage;
class TQuibButton2;

class TForm_RateOnline : public QDialog {
  Q_OBJECT
public:
  explicit TForm_RateOnline(QWidget* parent = nullptr);

  bool OK = false;
  qint32 Rating = 99;

  THTMLabel* HTMLabel_Rate_Header_ZQ7;
  QLabel* Label_ObjectName;
  QLabel* Label_Rate_UserCount;
  QLabel* Label_Rating_Desc1;
  QLabel* Label_Rating_Desc2;
  TImage* Image[5];
  QFrame* Panel_Unten;
  TQuibButton2* QuibButton_Rate;
  TQuibButton2* QuibButton_Abort;
  TQuibButton2* QuibButton_Privacy;

  // Image k (0-based) was clicked: k + 1 stars.
  void ImageClick(int index);
  void DrawStars();
  void QuibButton_RateClick();
  void QuibButton_AbortClick();
  void QuibButton_PrivacyClick();
};

// The stars chosen (1 to 5), or 99 when the user cancels.
qint32 Ask_StarRating(const QString& objectName, qint32 voteCount);
