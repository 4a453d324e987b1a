/*
 * Takes the program file out of a command line, splits icon references and reads environment
 * variables. The two extract routines expand variables, cut off quotes and arguments at fixed
 * markers and can hand a name without a drive path to lookUp, which tries the system folder, the
 * Windows folder and, if asked, the PATH folders. lookUp relies on the folder variables of
 * quib_apptools2, so Detect has to run first. The PATH folders are cached behind g_pathLock.
 */
#include "foundation/quib_cmdline.h"

#include "foundation/quib_apptools2.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QMutex>

namespace quib_cmdline {

namespace {

constexpr int kMaxPath = 260;

QMutex g_pathLock;
QStringList g_pathFolders;
bool g_pathLoaded = false;

// Tests one candidate; with Native the WOW64 redirection is off for the test only.
bool existsAs(const QString& path, bool native) {
  // The earlier state is restored rather than redirection forced on, so a caller that had switched
  // it off keeps it off. Outside WOW64 the switch fails and a plain test is made.
  void* state = nullptr;
  const bool switched = native && quib_apptools2::Wow64_DisableRedirectionEx(&state);
  const bool exists = win::FileExists(path);
  if (switched)
    quib_apptools2::Wow64_RevertRedirection(state);
  return exists;
}

// The folder look-up of a relative name; the first existing file replaces Text.
void lookUp(QString& text, bool searchPath) {
  const bool wow64 = quib_apptools2::RunningUnderWow64;
  const QString systemPath = quib_apptools2::SystemFolder + u'\\' + text;
  if (existsAs(systemPath, false)) {
    text = systemPath;
    return;
  }
  const QString windowsPath = quib_apptools2::WindowsFolder + u'\\' + text;
  if (existsAs(windowsPath, false)) {
    text = windowsPath;
    return;
  }
  // A file found only here exists in the native system folder, yet its path reads the same as the
  // redirected one; whoever opens it has to switch redirection off too.
  if (wow64 && existsAs(systemPath, true)) {
    text = systemPath;
    return;
  }
  if (!searchPath)
    return;
  const QStringList folders = CmdLine_PathFolders();
  for (const QString& folder : folders) {
    const QString candidate = folder + u'\\' + text;
    if (existsAs(candidate, wow64)) {
      text = candidate;
      return;
    }
  }
  if (!wow64)
    return;
  for (const QString& folder : folders) {
    const QString candidate = folder + u'\\' + text;
    if (existsAs(candidate, false)) {
      text = candidate;
      return;
    }
  }
}

bool isRelative(const QString& text) { return !text.contains(QStringLiteral(":\\")); }

// Keeps the text up to and including Marker's first part when Marker occurs at From or later.
void keepThrough(QString& text, const QString& marker, int keep, qsizetype from) {
  // Marker has to be in upper case, as the text is searched in upper case. For C:\A\B.exe -x and
  // the marker .EXE - the match is at 6, and keeping 4 more leaves C:\A\B.exe.
  const qsizetype at = text.toUpper().indexOf(marker, from);
  if (at >= 0)
    text.truncate(at + keep);
}

void cutBefore(QString& text, const QString& marker, qsizetype from) {
  const qsizetype at = text.indexOf(marker, from);
  if (at >= 0)
    text.truncate(at);
}

// A leading quote dropped, the text cut before the next quote.
void unquote(QString& text) {
  if (!text.startsWith(u'"'))
    return;
  text.remove(0, 1);
  cutBefore(text, QStringLiteral("\""), 0);
}

} // namespace

bool Env_ExpandInPlace(QString& text) {
  text = platform::OsInfo::expandEnvironmentStrings(text);
  return true;
}

bool Env_GetVariable(const QString& name, QString& value, bool expand) {
  value.clear();
  if (name.isEmpty() || name.contains(u'%') || name.contains(u'='))
    return false;
  // The environment holds its values expanded already; Expand expands them once more.
  const QString reference = u'%' + name + u'%';
  QString found = platform::OsInfo::expandEnvironmentStrings(reference);
  // An unset variable stays as its %NAME% reference after expansion, which is how it is told from
  // a set one.
  if (found.compare(reference, Qt::CaseInsensitive) == 0)
    return false;
  if (expand)
    Env_ExpandInPlace(found);
  value = found;
  return true;
}

QString CmdLine_ExtractFile(const QString& commandLine, bool searchPath, bool nameOnly) {
  if (commandLine.isEmpty())
    return {};
  QString text = commandLine;
  if (text.contains(u'%')) {
    QString expanded = text;
    // Kept as written when the expansion would not fit the path buffer.
    if (Env_ExpandInPlace(expanded) && expanded.size() < kMaxPath)
      text = expanded;
  }
  text = text.trimmed();
  // Searching from 1 passes over an opening quote, so the cut falls at the closing one; unquote
  // drops the opening quote later.
  cutBefore(text, QStringLiteral("\""), 1);
  keepThrough(text, QStringLiteral(".EXE -"), 4, 1);
  keepThrough(text, QStringLiteral(".MSI -"), 4, 1);
  cutBefore(text, QStringLiteral(" /"), 1);
  unquote(text);

  const QString upper = text.toUpper();
  if (text.isEmpty() || text == u"%1" || text.contains(QStringLiteral("@{")) || upper == u"MSCOREE.DLL" ||
      upper == u"COMBASE.DLL")
    return text;
  if (isRelative(text) && !nameOnly)
    lookUp(text, searchPath);
  keepThrough(text, QStringLiteral(".EXE "), 4, 0);
  return text;
}

QString CmdLine_ExtractRunFile(const QString& commandLine) {
  if (commandLine.isEmpty())
    return {};
  QString text = commandLine;
  Env_ExpandInPlace(text);
  text = text.trimmed();
  // The launcher is not the file wanted: rundll32.exe shell32.dll,Control_RunDLL loses its prefix
  // here and is cut to shell32.dll before the look-up.
  for (const QString& prefix : {QStringLiteral("RUNDLL32.EXE "), QStringLiteral("RUNDLL32 "), QStringLiteral("RUNDLL ")})
    if (text.toUpper().startsWith(prefix))
      text.remove(0, prefix.size());
  if (text.startsWith(u'"')) {
    text.remove(0, 1);
    cutBefore(text, QStringLiteral("\""), 1);
  }
  keepThrough(text, QStringLiteral(".EXE -"), 4, 1);
  cutBefore(text, QStringLiteral(" /"), 1);
  unquote(text);
  if (text.contains(QStringLiteral("~1"))) {
    cutBefore(text, QStringLiteral(" "), 0);
    text = platform::FileOps::longPathName(text);
  }
  // A folder named like a program ("App.exe\") does not end the path.
  QString work = text.toUpper();
  // The replacement has the same length, so positions in work hold for text: C:\App.exe\run.dll,1
  // is cut after run.dll, not after App.exe.
  for (const QString& folder : {QStringLiteral(".EXE\\"), QStringLiteral(".DLL\\"), QStringLiteral(".COM\\")})
    work.replace(folder, QStringLiteral(".XXX\\"));
  qsizetype end = -1;
  for (const QString& ext : {QStringLiteral(".EXE"), QStringLiteral(".DLL"), QStringLiteral(".COM")}) {
    const qsizetype at = work.indexOf(ext);
    if (at >= 0 && (end < 0 || at < end))
      end = at;
  }
  if (end >= 0)
    text.truncate(end + 4);
  if (isRelative(text) && !text.isEmpty())
    lookUp(text, true);
  return text;
}

void CmdLine_SplitIconIndex(const QString& text, QString& path, int& index) {
  path.clear();
  index = 0;
  QString s = text.trimmed();
  if (s.isEmpty())
    return;
  if (s.startsWith(u'"')) {
    s.remove(0, 1);
    const qsizetype quote = s.indexOf(u'"');
    if (quote >= 0)
      s.remove(quote, 1);
  }
  path = s;
  // The last comma counts, since a path may hold others: C:\a,b.dll,2 gives C:\a,b.dll and 2. No
  // comma leaves index 0; a tail that is no number gives -1.
  const qsizetype comma = s.lastIndexOf(u',');
  if (comma < 0)
    return;
  const QString tail = s.mid(comma + 1);
  path = s.left(comma);
  bool ok = false;
  const int value = tail.trimmed().toInt(&ok, 10);
  index = ok ? value : -1;
}

void CmdLine_LoadPathFolders() {
  QString path;
  Env_GetVariable(QStringLiteral("PATH"), path, true);
  path.replace(QStringLiteral(";;"), QStringLiteral(";"));
  path = path.trimmed();
  QStringList folders;
  for (QString entry : path.split(u';')) {
    if (entry.endsWith(u'\\'))
      entry.chop(1);
    if (!entry.isEmpty())
      folders.append(entry);
  }
  QMutexLocker lock(&g_pathLock);
  g_pathFolders = folders;
  g_pathLoaded = true;
}

QStringList CmdLine_PathFolders() {
  {
    QMutexLocker lock(&g_pathLock);
    if (g_pathLoaded)
      return g_pathFolders;
  }
  // The first lock has to be released by now: CmdLine_LoadPathFolders takes the same mutex, which
  // is not recursive, and would wait forever. A later change of PATH is seen only after that
  // routine runs again.
  CmdLine_LoadPathFolders();
  QMutexLocker lock(&g_pathLock);
  return g_pathFolders;
}

} // namespace quib_cmdline
