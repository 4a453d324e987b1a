#pragma once
// Toast notifications of the layer. The engine hands a notification to the layer; a GUI part
// plugs in what shows it (a desktop notification or a small window of its own). Every
// notification shown is also recorded, so tests see what the user would have seen.
#include <QList>
#include <QString>
#include <functional>

namespace platform::Toast {

struct Notification {
  QString appName;
  QString title;
  QString body;
  QString action;
};

// Shows a notification; true when it was shown.
using Presenter = std::function<bool(const Notification&)>;
void setPresenter(Presenter presenter);

// The notification center is available: a presenter is plugged in (or a test said so).
bool supported();
// Tests: -1 leaves the answer to the presenter, 0 says unsupported, 1 supported.
void setSupportedOverride(int supported);

// Records the notification and hands it to the presenter; false when unsupported.
bool present(const Notification& notification);

QList<Notification> recorded();
void clearRecorded();

} // namespace platform::Toast
