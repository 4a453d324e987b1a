#pragma once
// The window that covers the screen with a still picture of the desktop while the icon saver
// stops and starts the theme service, so the desktop's flicker stays hidden.
#include <QPixmap>
#include <QWidget>

class TIconSaverCover : public QWidget {
  Q_OBJECT
public:
  // Borderless, on top, black behind the picture, hourglass cursor; not shown yet.
  explicit TIconSaverCover(const QPixmap& desktop);

  const QPixmap& Picture() const { return m_picture; }
  // Brings the window to the front and paints it now.
  void ShowInFront();
  void PaintNow();

  // Only on Windows Vista and later and while the theme service runs: a covering window with
  // the screen's picture, shown and painted. Else none.
  static TIconSaverCover* Create_and_Show_DesktopClone();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_picture;
};
