/*
 * Starts the desktop shell when called without arguments, opens the trash view for one known shell
 * name, and answers anything else with exit code 1. The view goes through the opener that was set,
 * or else through the first desktop program that starts.
 */
#include "platform/tools/ExplorerExe.h"

#include "platform/DesktopIcons.h"

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace platform::tools {

namespace {
QMutex g_lock;
ExplorerOpener g_opener;

bool desktopOpen(const QString& location) {
  // gio and xdg-open hand the location to the desktop's file manager and return.
  for (const char* program : {"gio", "xdg-open"}) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty())
      continue;
    const QStringList args = QString::fromLatin1(program) == QLatin1String("gio")
                                 ? QStringList{QStringLiteral("open"), location}
                                 : QStringList{location};
    // True means only that the program started. xdg-open is therefore tried when gio is missing or
    // cannot be started, not when gio fails later.
    if (QProcess::startDetached(path, args))
      return true;
  }
  return false;
}
} // namespace

void ExplorerExe_SetOpener(ExplorerOpener opener) {
  QMutexLocker lock(&g_lock);
  g_opener = std::move(opener);
}

ExplorerExeResult ExplorerExe_Run(const QStringList& arguments) {
  ExplorerExeResult r;
  // Without arguments it is the shell starting: the machine's desktop comes up again.
  if (arguments.isEmpty()) {
    DesktopIcons::startShell();
    return r;
  }
  if (arguments.size() == 1 && arguments.first().compare(QLatin1String("shell:RecycleBinFolder"), Qt::CaseInsensitive) == 0) {
    ExplorerOpener opener;
    {
      QMutexLocker lock(&g_lock);
      // Copied so that the call runs without the lock and the opener may itself call
      // ExplorerExe_SetOpener.
      opener = g_opener;
    }
    const QString location = QStringLiteral("trash:///");
    const bool ok = opener ? opener(location) : desktopOpen(location);
    r.exitCode = ok ? 0 : 1;
    return r;
  }
  r.exitCode = 1;
  return r;
}

} // namespace platform::tools
