#include "platform/tools/FontTools.h"

#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/WinPath.h"

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tools {

namespace {
QMutex g_lock;
FontToolOpener g_opener;

bool openOnDesktop(const QString& hostPath) {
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
// A font file as the font viewer shows them: TrueType, OpenType or a collection of them, or a
// raster font (.fon, .fnt), by name and by its first bytes. Anything else never reaches the
// desktop's opener, which would pick a program by the file's type.
bool isFontFile(int fd, const QString& realPath) {
  const QString name = realPath.mid(realPath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  char bytes[4];
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  const QByteArray head(bytes, int(qMax<ssize_t>(n, 0)));
  if (extension == u"ttf" || extension == u"otf" || extension == u"ttc" || extension == u"otc")
    return head == QByteArray("\x00\x01\x00\x00", 4) || head == "OTTO" || head == "true" || head == "ttcf";
  if (extension == u"fon")  // a resource-only executable
    return head.startsWith("MZ");
  if (extension == u"fnt")  // dfVersion 2.0 or 3.0
    return head.size() >= 2 && head.at(0) == 0 && (head.at(1) == 2 || head.at(1) == 3);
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
  // By its real path: the name a link has says nothing about what it points at. A font of the
  // machine is never taken through a link that leads out of it.
  MachineFiles::Fd fd(host.isEmpty() ? -1 : MachineFiles::openHost(host, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  const QString real = fd.valid() ? MachineFiles::realPathOf(fd.get()) : QString();
  if (real.isEmpty() || !isFontFile(fd.get(), real)) {
    r.exitCode = 1;
    r.console = QStringLiteral("The requested file is not a valid font file.\r\n");
    return r;
  }
  r.exitCode = openOnDesktop(real) ? 0 : 1;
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
  const QString fonts = WinPath::toHost(OsInfo::windowsFolder() + QStringLiteral("\\Fonts"));
  struct stat st {};
  r.exitCode = MachineFiles::statHost(fonts, &st, true) && S_ISDIR(st.st_mode) && openOnDesktop(fonts) ? 0 : 1;
  return r;
}

} // namespace platform::tools
