#pragma once
// A balloon hint for the plans window: a borderless bubble with the setting's description,
// shown under a control while the mouse is over it. The window hides it when it leaves the
// control, when the window is deactivated or left, and when the window goes.
#include <QPointer>
#include <QWidget>

class QLabel;

class TBalloonHint : public QWidget {
  Q_OBJECT
public:
  explicit TBalloonHint(QWidget* owner);

  // Shows the text under the control (nothing for an empty text).
  void ShowFor(QWidget* control, const QString& text);
  void HideHint();
  QWidget* Control() const { return m_control; }
  QString Text() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* m_label = nullptr;
  QPointer<QWidget> m_control;
};
