#include "platform/MachineBounds.h"

#include <QDebug>

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace platform::MachineBounds {

namespace {

bool within(const QString& path, const QString& folder) {
  if (folder == u"/")
    return path.startsWith(u'/');
  return path == folder || path.startsWith(folder + u'/');
}

bool isLinkOnHost(const QString& hostPath) {
  struct stat st;
  return HostFiles::status(hostPath, &st, false) && S_ISLNK(st.st_mode);
}

bool isDriveRoot(const QString& windowsPath) {
  const QString p = WinPath::normalize(windowsPath);
  return p.size() <= 3 && WinPath::isAbsolute(p);
}

QChar letterOf(const QString& windowsPath) {
  const QString p = WinPath::stripLongPrefix(windowsPath);
  if (p.size() >= 2 && p.at(1) == u':' && p.at(0).isLetter() && p.at(0).unicode() < 0x80)
    return p.at(0).toUpper();
  return {};
}

QMutex g_answersLock;
QHash<QString, bool> g_answers;  // letter + real folder -> agreed
DriveQuestion g_question;

QSet<QString> g_picked;  // normalized, upper case, no trailing separator but a drive's

QString pickKey(const QString& windowsPath) {
  QString p = WinPath::normalize(windowsPath).toUpper();
  while (p.endsWith(u'\\') && p.size() > 3)
    p.chop(1);
  return p;
}

QString answerKey(const Drive& drive) { return QString(drive.letter) + u'|' + drive.hostFolder; }

} // namespace

Drive driveOf(const QString& windowsPath) {
  Drive drive;
  const Machine* machine = Machine::current();
  const QChar letter = letterOf(windowsPath);
  if (!machine || letter.isNull())
    return drive;
  const QString target = WinPath::toHost(QString(letter) + u":\\");
  if (target.isEmpty() || !HostFiles::isFolder(target))
    return drive;
  const QString real = realHostPath(target);
  const QString prefix = realHostPath(machine->prefix());
  if (real.isEmpty() || prefix.isEmpty())
    return drive;
  drive.letter = letter;
  drive.hostFolder = real;
  drive.hostRoot = real == u"/";
  drive.leadsOut = !within(real, prefix);
  return drive;
}

QList<Drive> drives() {
  QList<Drive> list;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const Drive d = driveOf(QString(QChar(letter)) + u':');
    if (d.isDrive())
      list << d;
  }
  return list;
}

DriveAnswer driveAnswer(const Drive& drive) {
  QMutexLocker lock(&g_answersLock);
  const auto it = g_answers.constFind(answerKey(drive));
  if (it == g_answers.cend())
    return DriveAnswer::NotAsked;
  return *it ? DriveAnswer::Yes : DriveAnswer::No;
}

void setDriveAnswer(const Drive& drive, bool yes) {
  QMutexLocker lock(&g_answersLock);
  g_answers.insert(answerKey(drive), yes);
}

void forgetDriveAnswers() {
  QMutexLocker lock(&g_answersLock);
  g_answers.clear();
  g_picked.clear();
}

void markPicked(const QString& windowsPath) {
  if (!WinPath::isAbsolute(WinPath::normalize(windowsPath)))
    return;
  const QString key = pickKey(windowsPath);
  QMutexLocker lock(&g_answersLock);
  g_picked.insert(key);
}

bool picked(const QString& windowsPath) {
  QString key = pickKey(windowsPath);
  if (!WinPath::isAbsolute(key))
    return false;
  QMutexLocker lock(&g_answersLock);
  if (g_picked.isEmpty())
    return false;
  // The path itself, then each folder above it up to its drive's root.
  for (;;) {
    if (g_picked.contains(key))
      return true;
    if (key.size() <= 3)
      return false;
    const qsizetype slash = key.lastIndexOf(u'\\');
    if (slash < 2)
      return false;
    key = slash == 2 ? key.left(3) : key.left(slash);
  }
}

bool ownDrive(const QString& windowsPath) {
  const Drive drive = driveOf(windowsPath);
  return !drive.isDrive() || !drive.leadsOut;
}

bool mayChange(const QString& windowsPath) {
  const Drive drive = driveOf(windowsPath);
  if (!drive.isDrive() || !drive.leadsOut)
    return true;
  if (!picked(windowsPath))
    return false;
  return drive.hostRoot || driveAnswer(drive) == DriveAnswer::Yes;
}

bool mayLeadOut(const QString& windowsPath) { return picked(windowsPath) && driveOpenToWalks(windowsPath); }

void tellNotPicked(const QString& path) {
  qWarning().noquote() << "refused" << path + QStringLiteral(": leads out of the machine, not picked by the user");
}

void setDriveQuestion(DriveQuestion question) {
  QMutexLocker lock(&g_answersLock);
  g_question = std::move(question);
}

bool driveOpenToWalks(const QString& windowsPath) {
  const Drive drive = driveOf(windowsPath);
  if (!drive.isDrive())
    return false;
  return !drive.leadsOut || drive.hostRoot || driveAnswer(drive) == DriveAnswer::Yes;
}

bool mayUseDrive(const QString& windowsPath) {
  DriveQuestion question;
  {
    QMutexLocker lock(&g_answersLock);
    question = g_question;
  }
  return mayUseDrive(windowsPath, question);
}

bool mayUseDrive(const QString& windowsPath, const DriveQuestion& question) {
  const Drive drive = driveOf(windowsPath);
  // No folder to lead anywhere (a drive gone, a letter never made): nothing to ask, and the use
  // itself says that the drive cannot be read.
  if (!drive.isDrive())
    return true;
  if (!drive.leadsOut || drive.hostRoot)
    return true;
  switch (driveAnswer(drive)) {
  case DriveAnswer::Yes: return true;
  case DriveAnswer::No: return false;
  case DriveAnswer::NotAsked: break;
  }
  if (!question)
    return false;
  const bool yes = question(drive.letter, drive.hostFolder);
  setDriveAnswer(drive, yes);
  return yes;
}

bool leftOutOfDefaultWalks(QChar letter) {
  const Drive drive = driveOf(QString(letter) + u':');
  return !drive.isDrive() || drive.leadsOut;
}

QString realHostPath(const QString& hostPath) {
  if (hostPath.isEmpty())
    return {};
  QString path = HostFiles::absolute(hostPath);
  QString tail;
  // The deepest part that resolves; what is missing below it keeps its spelling.
  for (;;) {
    const QString canonical = HostFiles::realPath(path);
    if (!canonical.isEmpty())
      return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + tail);
    const int slash = int(path.lastIndexOf(u'/'));
    if (slash < 0 || path == u"/")
      return QDir::cleanPath(hostPath);
    const QString name = path.mid(slash + 1);
    tail = tail.isEmpty() ? name : name + u'/' + tail;
    path = slash == 0 ? QStringLiteral("/") : path.left(slash);
  }
}

Bounds::Bounds() {
  if (!Machine::current())
    return;
  const QString home = realHostPath(HostFiles::homeFolder());
  for (const Drive& drive : drives()) {
    const QString& real = drive.hostFolder;
    if (drive.leadsOut && !drive.hostRoot)
      m_outside << drive;
    // The host root, the home and the folders above it are not the machine: deleting through
    // them reaches the user's own files.
    if (real.isEmpty() || drive.hostRoot || (!home.isEmpty() && within(home, real)))
      continue;
    // A drive leading out of the prefix is the machine's once the user agreed to it.
    if (drive.leadsOut && driveAnswer(drive) != DriveAnswer::Yes)
      continue;
    if (!m_drives.contains(real))
      m_drives << real;
  }
}

bool Bounds::inside(const QString& realHostPath) const {
  if (realHostPath.isEmpty())
    return false;
  for (const QString& drive : m_drives)
    if (within(realHostPath, drive))
      return true;
  return false;
}

Reach Bounds::reach(const QString& windowsPath) const {
  Reach r;
  r.windowsPath = windowsPath;
  const QString mapped = WinPath::toHost(windowsPath);
  if (mapped.isEmpty())
    return r;
  r.link = !isDriveRoot(windowsPath) && isLinkOnHost(mapped);
  r.hostPath = realHostPath(mapped);
  r.throughLink = r.hostPath != QDir::cleanPath(mapped);
  r.inside = inside(r.hostPath);
  if (!r.inside) {
    const QChar letter = letterOf(WinPath::normalize(windowsPath));
    for (const Drive& drive : m_outside)
      if (drive.letter == letter)
        r.outsideDrive = driveAnswer(drive) != DriveAnswer::Yes;
  }
  return r;
}

Reach reach(const QString& windowsPath) { return Bounds().reach(windowsPath); }

} // namespace platform::MachineBounds
