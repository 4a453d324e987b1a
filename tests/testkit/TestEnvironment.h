#pragma once
// Keeps every test away from the real user's data: the trash, the default machine and the
// layer's key files all live below XDG_DATA_HOME, which points into a temporary folder for the
// whole test process (child processes inherit it). HOME points there too, so no test opens
// a developer's ~/.wine.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace testkit {

inline void IsolateUserData() {
  static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/trv-test-home-XXXXXX"));
  if (!home.isValid())
    return;
  QDir(home.path()).mkpath(QStringLiteral("data"));
  QDir(home.path()).mkpath(QStringLiteral("config"));
  QDir(home.path()).mkpath(QStringLiteral("home"));
  qputenv("HOME", QFile::encodeName(home.path() + QStringLiteral("/home")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
  qunsetenv("WINEPREFIX");
}

} // namespace testkit
