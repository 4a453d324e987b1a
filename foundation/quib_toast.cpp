/*
 * Decides whether a finished action deserves a toast and shows it. Settings come from a registered
 * source or the defaults, the decision is a function of its arguments alone, and the layer is
 * asked only after it says yes.
 */
#include "foundation/quib_toast.h"

#include "foundation/quib_apptools2.h"
#include "platform/Toast.h"

#include <QMutex>

namespace quib_toast {

namespace {
QMutex g_lock;
SettingsSource g_source;
} // namespace

void Notify_SetSettingsSource(SettingsSource source) {
  QMutexLocker lock(&g_lock);
  g_source = std::move(source);
}

NotifySettings Notify_Settings() {
  SettingsSource source;
  {
    QMutexLocker lock(&g_lock);
    // The source is copied under the lock and called outside it, so it may register another source
    // without blocking on g_lock.
    source = g_source;
  }
  return source ? source() : NotifySettings{};
}

bool Notify_ToastDue(const NotifySettings& settings, qint64 elapsedMs, bool win8OrLater) {
  if (!win8OrLater)
    return false;
  // With showNever and showDuration both false, a toast is due after any length.
  if (settings.showNever)
    return false;
  // Whole seconds only: 14999 ms is 14 seconds.
  if (settings.showDuration && elapsedMs / 1000 < settings.minSecs)
    return false;
  return true;
}

void Notify_ShowToast(const QString& title, const QString& text, qint64 elapsedMs) {
  if (!Notify_ToastDue(Notify_Settings(), elapsedMs, quib_apptools2::IsWin8OrLater))
    return;
  try {
    if (!platform::Toast::supported())
      return;
    platform::Toast::present({QStringLiteral("Vantrelle Trevanto"), title, text, QString()});
  } catch (...) {
    // No toast, no message.
  }
}

} // namespace quib_toast
