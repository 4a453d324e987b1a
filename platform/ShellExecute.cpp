/*
 * Sorts a request by its verb, then by the form of its file text: properties window, address,
 * program, or document and folder, tried in that order. Programs go to the process runner, while
 * addresses and documents end in the same desktop opener, documents after the user's consent. The
 * plugged-in callbacks share one mutex. Each is copied under the lock and called after its
 * release, so a slow dialog blocks no other thread and a callback may call a setter without
 * deadlock.
 */
#include "platform/ShellExecute.h"

#include "platform/CommandLine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QMutex>
#include <QRegularExpression>

namespace platform::Shell {

namespace {

QMutex g_mutex;
Opener g_opener;
PropertiesViewer g_properties;
OpenQuestion g_question;

bool isAddress(const QString& file) {
  // Two letters at least before the colon, so "C:\x" stays a path.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(file).hasMatch();
}

// A name without a dot counts as a program, so "C:\a.b\tool" gives "tool" and true. Folders such
// as "C:\Games" pass too, which is why execute also checks for a directory. The separators must
// already be backslashes.
bool isProgramName(const QString& windowsPath) {
  const QString name = windowsPath.mid(windowsPath.lastIndexOf(u'\\') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0)
    return true;
  const QString extension = name.mid(dot + 1).toLower();
  return extension == u"exe" || extension == u"com" || extension == u"bat" || extension == u"cmd";
}

ExecuteResult openOnDesktop(const QUrl& url) {
  Opener opener;
  {
    QMutexLocker lock(&g_mutex);
    opener = g_opener;
  }
  ExecuteResult result;
  if (!opener || !opener(url)) {
    result.error = ERROR_NO_ASSOCIATION;
    return result;
  }
  result.started = true;
  result.exitCode = 0;
  return result;
}

// A document or folder goes to the opener by its real host path, once the user agreed.
ExecuteResult openDocument(const QString& hostPath) {
  // Where it really is, as the question shows it: nothing is opened before the user agreed.
  const int fd = platform::MachineFiles::openAt(AT_FDCWD, QFile::encodeName(hostPath).constData(), O_PATH);
  struct stat st {};
  // Kind and real path are both taken from the one descriptor, so they describe the same object
  // even if the name is changed meanwhile. Devices, pipes and sockets end as not found.
  const bool kind = fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
  const QString real = fd >= 0 ? platform::MachineFiles::realPathOf(fd) : QString();
  if (fd >= 0)
    ::close(fd);
  ExecuteResult result;
  if (real.isEmpty() || !kind) {
    result.error = win::ERROR_FILE_NOT_FOUND;
    return result;
  }
  OpenQuestion question;
  {
    QMutexLocker lock(&g_mutex);
    question = g_question;
  }
  if (!question || !question(real)) {
    qInfo().noquote() << "Not opened on the desktop:" << real;
    result.error = win::ERROR_CANCELLED;
    return result;
  }
  // The opener gets the very path the question showed, not the hostPath passed in.
  return openOnDesktop(QUrl::fromLocalFile(real));
}

} // namespace

bool isOpenableAddress(const QUrl& url) {
  if (!url.isValid())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https")
    return !url.host().isEmpty();
  // A bare "mailto:" has an empty path and is refused.
  return scheme == u"mailto" && !url.path().isEmpty();
}

void setOpenQuestion(OpenQuestion question) {
  QMutexLocker lock(&g_mutex);
  g_question = std::move(question);
}

void setPropertiesViewer(PropertiesViewer viewer) {
  QMutexLocker lock(&g_mutex);
  g_properties = std::move(viewer);
}

void setOpener(Opener opener) {
  QMutexLocker lock(&g_mutex);
  g_opener = std::move(opener);
}

ExecuteResult execute(const QString& verb, const QString& file, const QString& parameters,
                      const QString& workingFolder, const RunOptions& options) {
  ExecuteResult result;
  const QString lowerVerb = verb.toLower();
  if (lowerVerb == u"properties") {
    PropertiesViewer viewer;
    {
      QMutexLocker lock(&g_mutex);
      viewer = g_properties;
    }
    if (!win::FileExists(file) && !win::DirectoryExists(file))
      result.error = win::ERROR_FILE_NOT_FOUND;
    else if (!viewer || !viewer(file))
      result.error = ERROR_NO_ASSOCIATION;
    else
      result.started = true;
    return result;
  }
  if (!lowerVerb.isEmpty() && lowerVerb != u"open" && lowerVerb != u"runas") {
    result.error = ERROR_NO_ASSOCIATION;
    return result;
  }
  if (file.isEmpty()) {
    result.error = win::ERROR_FILE_NOT_FOUND;
    return result;
  }
  if (isAddress(file)) {
    const QUrl url(file);
    if (isOpenableAddress(url))
      return openOnDesktop(url);
    qInfo().noquote() << "Address not handed to the desktop:" << file;
    result.error = ERROR_NO_ASSOCIATION;
    return result;
  }

  QString path = file;
  path.replace(u'/', u'\\');
  // With working folder "C:\Work", "a.txt" becomes "C:\Work\a.txt".
  const QString absolute = WinPath::isAbsolute(path) || workingFolder.isEmpty()
                               ? path
                               : workingFolder + u'\\' + path;
  if (isProgramName(path) && !win::DirectoryExists(absolute)) {
    // The program keeps its given form, so a bare "notepad" reaches the runner without the working
    // folder in front. Parameters are appended unchanged: the caller quotes them.
    const QString commandLine =
        parameters.isEmpty() ? CommandLine::quote(path) : CommandLine::quote(path) + u' ' + parameters;
    const RunResult run = ProcessRunner::run(commandLine, workingFolder, options);
    result.started = run.started;
    result.exitCode = run.exitCode;
    result.console = run.console;
    // A failed start without an error code still reports one, so 0 always means started here. A
    // program's own failure shows only in exitCode.
    result.error = run.started ? 0 : (run.error ? run.error : win::ERROR_FILE_NOT_FOUND);
    return result;
  }

  // A document or folder: relative names start in the working folder.
  path = absolute;
  const QString host = WinPath::toHost(WinPath::normalize(path));
  if (host.isEmpty() || (!win::FileExists(path) && !win::DirectoryExists(path))) {
    result.error = win::ERROR_FILE_NOT_FOUND;
    return result;
  }
  return openDocument(host);
}

} // namespace platform::Shell
