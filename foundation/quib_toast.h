#pragma once
// The toast after a long action: whether one is due by the notification options, and handing
// it to the layer's notification center.
#include <QString>
#include <functional>

namespace quib_toast {

// The options of the notifications page, as its controls hold them.
struct NotifySettings {
  bool showAlways = false;    // RadioButton_Notifications_Show_Always
  bool showNever = false;     // RadioButton_Notifications_Show_Never
  bool showDuration = true;   // RadioButton_Notifications_Show_Duration
  qint64 minSecs = 15;        // AdvSpinEdit_Notifications_MinSecs
};

// The options window registers where its controls are read; without it the defaults hold.
using SettingsSource = std::function<NotifySettings()>;
void Notify_SetSettingsSource(SettingsSource source);
NotifySettings Notify_Settings();

// The decision alone: a toast is due for an action of ElapsedMs.
bool Notify_ToastDue(const NotifySettings& settings, qint64 elapsedMs, bool win8OrLater);

// Shows "Vantrelle Trevanto" with Title and Text when due; errors are swallowed.
void Notify_ShowToast(const QString& title, const QString& text, qint64 elapsedMs);

} // namespace quib_toast
