#pragma once
// The switch queue of the main window. A window asks for a page or module from anywhere, even
// from inside its own event handler; the request only fills the one pending slot (a later
// request replaces an earlier one) and the switcher carries it out on the GUI thread on its
// next tick, every 50 ms. A tick that finds an event handler still on the stack (a page that
// pumps messages) waits for the next one, so no window is freed under its own handler.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TMainMenuSwitcher : public QObject {
  Q_OBJECT
public:
  static constexpr int TickMs = 50;

  explicit TMainMenuSwitcher(QObject* parent = nullptr);

  // What a tick calls (all on the GUI thread).
  std::function<void()> ShowMainmenu_Real;
  std::function<void(const QString& formClass, bool isStartPage)> ChangeModule_Real;
  // True while carrying out a switch now is unsafe (an event handler is on the stack).
  std::function<bool()> IsBusy;
  // Housekeeping each tick while the main window lives (closing the quick-access panel).
  std::function<void()> OnTick;

  void ShowMainmenu();
  void ChangeModule(const QString& formClass, bool isStartPage);

  bool flag_ShowMainMenuNow() const { return m_showMainMenuNow; }
  bool flag_ChangeModuleNow() const { return m_changeModuleNow; }
  QString ChangeTo_FormClass() const { return m_changeToFormClass; }
  bool ChangeTo_isStartPage() const { return m_changeToIsStartPage; }

  void start();
  void stop();
  // One tick now (tests and start-up).
  void tick();

private:
  QTimer m_timer;
  bool m_showMainMenuNow = false;
  bool m_changeModuleNow = false;
  QString m_changeToFormClass;
  bool m_changeToIsStartPage = false;
};
