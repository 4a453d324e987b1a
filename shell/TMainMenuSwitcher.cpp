/*
 * ShowMainmenu and ChangeModule only set flags, and tick carries them out once IsBusy no longer
 * holds it back. Both can be pending at once; the main menu then goes first.
 */
#include "shell/TMainMenuSwitcher.h"

TMainMenuSwitcher::TMainMenuSwitcher(QObject* parent) : QObject(parent) {
  m_timer.setInterval(TickMs);
  connect(&m_timer, &QTimer::timeout, this, &TMainMenuSwitcher::tick);
}

void TMainMenuSwitcher::ShowMainmenu() {
  m_showMainMenuNow = true;
}

void TMainMenuSwitcher::ChangeModule(const QString& formClass, bool isStartPage) {
  m_changeToFormClass = formClass;
  m_changeToIsStartPage = isStartPage;
  m_changeModuleNow = true;
  start();
}

void TMainMenuSwitcher::start() {
  if (!m_timer.isActive())
    m_timer.start();
}

void TMainMenuSwitcher::stop() {
  m_timer.stop();
}

void TMainMenuSwitcher::tick() {
  if (OnTick)
    OnTick();
  if (!m_showMainMenuNow && !m_changeModuleNow)
    return;
  if (IsBusy && IsBusy())
    return;
  if (m_showMainMenuNow) {
    m_showMainMenuNow = false;
    if (ShowMainmenu_Real)
      ShowMainmenu_Real();
  }
  if (m_changeModuleNow) {
    // Cleared before the call, so a request made from inside ChangeModule_Real stays pending for
    // the next tick instead of being wiped.
    m_changeModuleNow = false;
    const QString formClass = m_changeToFormClass;
    if (ChangeModule_Real)
      ChangeModule_Real(formClass, m_changeToIsStartPage);
  }
}
