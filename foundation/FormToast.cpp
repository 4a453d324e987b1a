/*
 * Shows a notification through the system tray where the desktop has one, and otherwise in a small
 * frameless window at the bottom right of the primary screen. InstallPresenter hands Present to
 * the toast layer, so the layer needs to know nothing of widgets. The fallback window ends itself:
 * its timer or a click closes it, and closing deletes it.
 */
#include "foundation/FormToast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

FormToast::FormToast(const platform::Toast::Notification& notification, int showMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      Label_Title(new QLabel(this)), Label_Text(new QLabel(this)), Timer_Close(new QTimer(this)) {
  setObjectName(QStringLiteral("FormToast"));
  // Present keeps no pointer to the window, so closing it has to free it.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  Label_Title->setObjectName(QStringLiteral("Label_Title"));
  Label_Text->setObjectName(QStringLiteral("Label_Text"));
  // Texts are plain: file names must not be read as markup.
  Label_Title->setTextFormat(Qt::PlainText);
  Label_Text->setTextFormat(Qt::PlainText);
  Label_Title->setText(notification.title);
  Label_Text->setText(notification.body);
  Label_Text->setWordWrap(true);
  QFont bold = Label_Title->font();
  bold.setBold(true);
  Label_Title->setFont(bold);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label_Title);
  layout->addWidget(Label_Text);
  setWindowTitle(notification.appName);
  setFixedWidth(340);
  // The size must be settled before the move, which counts back from the far edges: a right edge
  // of 1919 puts the left side at 1919 - 340 - 16 = 1563.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - 16, area.bottom() - height() - 16);
  }
  Timer_Close->setObjectName(QStringLiteral("Timer_Close"));
  Timer_Close->setSingleShot(true);
  connect(Timer_Close, &QTimer::timeout, this, &QWidget::close);
  Timer_Close->start(showMs);
}

void FormToast::mousePressEvent(QMouseEvent* event) {
  Q_UNUSED(event);
  close();
}

bool FormToast::Present(const platform::Toast::Notification& notification) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // One icon serves all later calls, so its tooltip stays the appName of the first notification.
    static QSystemTrayIcon* tray = nullptr;
    if (!tray) {
      tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
      tray->setToolTip(notification.appName);
    }
    tray->show();
    tray->showMessage(notification.title, notification.body, QSystemTrayIcon::Information, 7000);
    return true;
  }
  auto* form = new FormToast(notification);
  form->show();
  return true;
}

void FormToast::InstallPresenter() { platform::Toast::setPresenter(&FormToast::Present); }
