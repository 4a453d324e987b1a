#pragma once
// The program's own tooltips on picture buttons: a skinned borderless window with a header
// line and an HTML body, shown 600 ms after the mouse enters a registered control and hidden
// when it leaves. One registry per process; controls are known by their name and their
// parent's class, so a window created again finds its tooltips.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class THTMLabel;
class TImage;

struct TToolTip {
  QString ParentClassName;
  QString ControlName;
  QString Caption;
  QString Text;
};

class TFormToolTips : public QWidget {
  Q_OBJECT
public:
  explicit TFormToolTips(QWidget* owner = nullptr);

  TImage* Image_Background;
  TImage* Image_Header;
  TImage* Image_Down;
  QLabel* Label_InfoHover_Fixed1;
  THTMLabel* HTMLabel1;
};

class TToolTips {
public:
  static TToolTips& Instance();

  // Registers the control's tooltip (the first registration's texts stay) and takes over its
  // mouse enter and leave events when it is a flat or rounded button or a picture control.
  void AddToList(QWidget* control, const QString& caption, const QString& text);
  void OnCustomOnMouseEnter(QObject* sender);
  void OnCustomOnMouseLeave(QObject* sender);

  // The main window: owner of the tooltip window and the bottom edge tooltips keep above.
  void SetMainWindow(QWidget* mainWindow);
  // Asked before registering: false when the options switch tooltips off. Unset: always on.
  void SetEnabledHook(std::function<bool()> hook) { m_enabledHook = std::move(hook); }
  // Delay between entering and showing (600 ms).
  void SetShowDelay(int milliseconds) { m_delay = milliseconds; }
  int ShowDelay() const { return m_delay; }

  const QList<TToolTip>& List() const { return m_list; }
  // The header of the control's registered tooltip, empty when it has none.
  QString CaptionFor(const QWidget* control) const;
  TFormToolTips* Form() const { return m_form; }
  bool IsShowing() const;
  // Where the window goes for a control (screen pixels).
  QPoint PositionFor(QWidget* control) const;

  // Empties the registry and drops the window (tests).
  void Reset();

private:
  TToolTips() = default;
  const TToolTip* find(const QString& controlName, const QString& parentClass) const;
  void createForm();

  QList<TToolTip> m_list;
  QPointer<TFormToolTips> m_form;
  QPointer<QWidget> m_mainWindow;
  QPointer<QTimer> m_delayTimer;
  std::function<bool()> m_enabledHook;
  int m_delay = 600;
};
