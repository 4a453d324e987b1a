#pragma once
// How toasts reach the desktop: a notification through the system tray where one exists,
// else a small window of our own in the corner of the screen that closes by itself.
#include "platform/Toast.h"

#include <QWidget>

class QLabel;
class QTimer;

class FormToast : public QWidget {
  Q_OBJECT
public:
  explicit FormToast(const platform::Toast::Notification& notification, int showMs = 7000);

  // Plugs the desktop presenter into the layer (once, at start of an interactive run).
  static void InstallPresenter();
  static bool Present(const platform::Toast::Notification& notification);

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  QLabel* Label_Title;
  QLabel* Label_Text;
  QTimer* Timer_Close;
};
