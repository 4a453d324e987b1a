#pragma once
// The about box: product picture, version, credits and the two links of the product.
#include <QDialog>

class QLabel;
class TQuibButton2;
class THTMLabel;
class TImage;
class TQuibUnicodeSTButton;

class TForm_About : public QDialog {
  Q_OBJECT
public:
  explicit TForm_About(QWidget* parent = nullptr);
  // The box's texts go into the translators' export.
  static void RegisterExport();

  void Button_OkClick();
  void QuibUnicodeSTButton_EULAClick();
  void QuibUnicodeSTButton_PrivacyClick();

  TImage* Image2;
  QLabel* Label_Slogan;
  QLabel* Label_Version;
  THTMLabel* HTMLabel1;
  TQuibUnicodeSTButton* QuibUnicodeSTButton_EULA;
  TQuibUnicodeSTButton* QuibUnicodeSTButton_Privacy;
  TQuibButton2* Button_Ok;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void openTarget(const QString& target);
};
