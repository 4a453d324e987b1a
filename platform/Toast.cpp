/*
 * Records notifications and passes them to a pluggable presenter. One mutex guards the presenter,
 * the override and the recorded list; present() does its checks and its recording under it, then
 * calls a copy of the presenter.
 */
#include "platform/Toast.h"

#include <QMutex>

namespace platform::Toast {

namespace {
QMutex g_lock;
Presenter g_presenter;
int g_supported = -1;
QList<Notification> g_recorded;
} // namespace

void setPresenter(Presenter presenter) {
  QMutexLocker lock(&g_lock);
  g_presenter = std::move(presenter);
}

bool supported() {
  QMutexLocker lock(&g_lock);
  return g_supported >= 0 ? g_supported == 1 : bool(g_presenter);
}

void setSupportedOverride(int value) {
  QMutexLocker lock(&g_lock);
  g_supported = value < 0 ? -1 : (value ? 1 : 0);
}

bool present(const Notification& notification) {
  Presenter presenter;
  {
    QMutexLocker lock(&g_lock);
    // Written out here because supported() would lock the non-recursive g_lock again and deadlock.
    const bool ok = g_supported >= 0 ? g_supported == 1 : bool(g_presenter);
    if (!ok)
      return false;
    g_recorded.append(notification);
    // Empty when only the override says supported; then recording alone counts as shown.
    presenter = g_presenter;
  }
  // Outside the lock: a presenter may open a window and run events.
  return presenter ? presenter(notification) : true;
}

QList<Notification> recorded() {
  QMutexLocker lock(&g_lock);
  return g_recorded;
}

void clearRecorded() {
  QMutexLocker lock(&g_lock);
  g_recorded.clear();
}

} // namespace platform::Toast
