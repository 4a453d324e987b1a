#pragma once
// A home of its own for a child run of the program (HOME and the XDG folders), owned by the
// child's user: a run writes the user's folders and empties the desktop trash.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

struct ChildHome {
  explicit ChildHome(uid_t owner = ::getuid()) {
    for (const char* sub : {"config", "data", "cache", "state", "runtime"})
      QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
    if (owner != ::getuid()) {
      for (const char* sub : {"", "/config", "/data", "/cache", "/state", "/runtime"})
        EXPECT_EQ(::chown(QFile::encodeName(dir.path() + QLatin1String(sub)).constData(), owner, owner), 0);
    }
    ::chmod(QFile::encodeName(dir.path() + QStringLiteral("/runtime")).constData(), 0700);
  }
  // The child's environment on the machine Prefix, without a display.
  QProcessEnvironment env(const QString& prefix) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), dir.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
    e.insert(QStringLiteral("XDG_STATE_HOME"), dir.path() + QStringLiteral("/state"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/runtime"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("WINEPREFIX"), prefix);
    return e;
  }
  QTemporaryDir dir;
};

} // namespace testkit
