#include "platform/tools/FontTools.h"

#include "platform/OsInfo.h"
#include "platform/WinPath.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace platform::tools {

namespace {
QMutex g_lock;
FontToolOpener g_opener;

bool open(const QString& hostPath) {
  FontToolOpener opener;
  {
    QMutexLocker lock(&g_lock);
    opener = g_opener;
  }
  if (opener) return opener(hostPath);
  // The path goes to the opener as one argument; no shell sees it.
  for (const char* program : {"gio", "xdg-open"}) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) continue;
    const QStringList args = QString::fromLatin1(program) == QLatin1String("gio") ? QStringList{QStringLiteral("open"), hostPath}
                                                                                  : QStringList{hostPath};
    if (QProcess::startDetached(path, args)) return true;
  }
  return false;
}
} // namespace

void FontTools_SetOpener(FontToolOpener opener) {
  QMutexLocker lock(&g_lock);
  g_opener = std::move(opener);
}

FontToolResult FontView_Run(const QStringList& arguments) {
  FontToolResult r;
  const QString file = arguments.join(u' ').trimmed();
  const QString host = file.isEmpty() ? QString() : WinPath::toHost(file);
  if (host.isEmpty() || !QFileInfo(host).isFile()) {
    r.exitCode = 1;
    r.console = QStringLiteral("The requested file is not a valid font file.\r\n");
    return r;
  }
  r.exitCode = open(host) ? 0 : 1;
  return r;
}

FontToolResult Rundll32_Run(const QString& argumentText) {
  FontToolResult r;
  const QString text = argumentText.simplified();
  const qsizetype comma = text.indexOf(u',');
  const QString library = text.left(comma).trimmed();
  const QString rest = comma < 0 ? QString() : text.mid(comma + 1);
  const bool shell32 = library.compare(u"shell32.dll", Qt::CaseInsensitive) == 0 || library.compare(u"shell32", Qt::CaseInsensitive) == 0;
  if (!shell32 || rest.compare(u"SHHelpShortcuts_RunDLL FontsFolder", Qt::CaseInsensitive) != 0) {
    r.exitCode = 1;
    return r;
  }
  r.exitCode = open(WinPath::toHost(OsInfo::windowsFolder() + QStringLiteral("\\Fonts"))) ? 0 : 1;
  return r;
}

} // namespace platform::tools
