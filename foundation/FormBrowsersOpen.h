#pragma once
// The warning that browsers which are to be cleaned are running: one row per browser (Chrome,
// Firefox, Opera, Edge Chromium, and the legacy Edge), a note for Edge Chromium, and the
// buttons OK and "close and repeat".
#include "foundation/nogui_CommonWebStuff.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class THTMLabel;
class QPushButton;

class TForm_BrowsersOpen : public QDialog {
  Q_OBJECT
public:
  explicit TForm_BrowsersOpen(QWidget* parent = nullptr);

  void ShowBrowsers(TBrowserSet Browsers);
  bool REPEAT_CLICKED = false;

  QLabel* Label_Top = nullptr;
  THTMLabel* HTMLabel_Top = nullptr;
  QLabel* Image1 = nullptr;
  QList<QLabel*> Image_Browser;       // four rows
  QList<THTMLabel*> HTMLabel_Browser;
  QLabel* Image_ChromeEdge_Warn = nullptr;
  THTMLabel* HTMLabel_ChromeEdge_Warn = nullptr;
  QPushButton* Button_CloseAndRepeat = nullptr;
  QPushButton* Button_Ok = nullptr;
  // Hidden unless a caller uses it (caption, state); its state is read after the dialog closed.
  QCheckBox* CheckBox1 = nullptr;

  // Tests: shows the dialog and returns whether "close and repeat" was chosen.
  static std::function<bool(TForm_BrowsersOpen& dialog)> Exec;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  QImage m_background;
};
