#pragma once
// The styled question and message box of the whole program: an icon, a text with simple HTML
// markup, one or two buttons and an optional "remember" check box on the skin's dialog
// background. It closes only through its buttons.
#include <QColor>
#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QPushButton;

class TForm_YesNo : public QDialog {
  Q_OBJECT
public:
  explicit TForm_YesNo(QWidget* parent = nullptr);

  QLabel* Image1;
  QCheckBox* CheckBox_Remember;
  QPushButton* Button_Ok;
  QPushButton* Button_Ja;
  QPushButton* Button_Nein;
  QLabel* HTMLabel1;
  QLabel* Image_Back;
  // 0 while open, 6 after the yes button, 7 after the no button, 99 after the OK button.
  quint32 RESULT = 0;

  void setIcon(const QPixmap& picture);
  void setBackground(const QPixmap& picture);
  // Focus for the default answer, which Enter then gives wherever the focus is: 7 the no button,
  // 6 the yes button, 99 the OK button, else the first control.
  void focusDefault(int defaultButton);

  void Button_JaClick();
  void Button_NeinClick();
  void Button_OkClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
};

namespace FormYesNo {

// The line drawn round every question and message box.
inline const QColor EdgeColor{0x8A, 0x9B, 0xB0};

constexpr int ResultYes = 6;
constexpr int ResultNo = 7;
constexpr int ResultOk = 99;

// The dialog background (SkinFolder\Background_Asker.bmp), loaded on first need and kept for
// the run. A null pixmap while it is not loaded or the file is missing.
QPixmap& AskerBackground();
void LoadAskerBackground();

// 6 (yes) or 7 (no). *rememberState gets the check box's state (false when it was hidden).
int AskYesNo(const QPixmap& icon, const QString& text, const QString& caption,
             const QString& rememberText, bool showRemember, bool* rememberState,
             int defaultButton);
void ShowOk(const QPixmap& icon, const QString& text, const QString& caption,
            const QString& rememberText, bool showRemember, bool* rememberState);
// As AskYesNo with the remember box shown and ticked at the start.
int AskYesNoTicked(const QPixmap& icon, const QString& text, const QString& caption,
                   const QString& rememberText, bool* rememberState, int defaultButton);
// 6 (OK) or 7 (abort).
int AskOkAbort(const QPixmap& icon, const QString& text, const QString& caption,
               const QString& rememberText, bool showRemember, bool* rememberState,
               int defaultButton);
// 6 (first button) or 7 (second button).
int AskCustomButtons(const QPixmap& icon, const QString& text, const QString& caption,
                     const QString& yesCaption, const QString& noCaption, int defaultButton);

// Plugs the question asked before a document or folder goes to the desktop's opener into the
// layer's shell (default answer: no).
void InstallOpenQuestion();

// The button geometry AskCustomButtons gives for two caption widths: both buttons w wide,
// the first under the text's left end, the second under its right end.
struct CustomButtonLayout {
  int width;
  int firstLeft;
  int secondLeft;
};
CustomButtonLayout CustomButtonsLayout(int textLeft, int textWidth, int captionWidth1,
                                       int captionWidth2);

} // namespace FormYesNo
