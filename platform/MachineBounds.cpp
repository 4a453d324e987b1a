#include "platform/MachineBounds.h"

#include <QDebug>

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::MachineBounds {

// A person's pick: the entry as it was opened when picked. Paths are matched on their host
// paths as WinPath::toHost maps them, case by case, and resolved beneath the handles.
struct PickedEntry {
  QString host;               // the host path picked, cleaned
  Purpose purpose = Purpose::Look;
  MachineFiles::Fd folder;    // the picked folder (none for a file)
  MachineFiles::Fd parent;    // the folder holding it (none for the host root)
  QByteArray name;            // its name there
};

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

QList<std::shared_ptr<const PickedEntry>> g_picks;

QString cleanHost(const QString& hostPath) {
  return hostPath.isEmpty() ? QString() : QDir::cleanPath(hostPath);
}

// The path of Host below Folder ("" for Folder itself); false when it does not lie there.
bool below(const QString& host, const QString& folder, QString* rest) {
  if (host == folder) {
    rest->clear();
    return true;
  }
  if (folder == u"/") {
    if (!host.startsWith(u'/'))
      return false;
    *rest = host.mid(1);
    return true;
  }
  if (!host.startsWith(folder + u'/'))
    return false;
  *rest = host.mid(folder.size() + 1);
  return true;
}

// The deepest pick serving the purpose that holds Host, and Host's path below it.
std::shared_ptr<const PickedEntry> pickHolding(const QString& host, Purpose purpose, QString* rest) {
  std::shared_ptr<const PickedEntry> best;
  QMutexLocker lock(&g_answersLock);
  for (const std::shared_ptr<const PickedEntry>& pick : g_picks) {
    if (purpose == Purpose::Change && pick->purpose != Purpose::Change)
      continue;
    QString r;
    if (!below(host, pick->host, &r) || (best && pick->host.size() <= best->host.size()))
      continue;
    // Below a file nothing lies.
    if (!r.isEmpty() && !pick->folder.valid())
      continue;
    best = pick;
    *rest = r;
  }
  return best;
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
  g_picks.clear();
}

PickHold markPicked(const QString& windowsPath, Purpose purpose, PickKey) {
  if (!WinPath::isAbsolute(WinPath::normalize(windowsPath)))
    return {};
  auto pick = std::make_shared<PickedEntry>();
  pick->host = cleanHost(WinPath::toHost(windowsPath));
  pick->purpose = purpose;
  if (!pick->host.startsWith(u'/'))
    return {};
  // Opened as the person saw it in the picker, links on its own way followed; what lies below
  // is resolved beneath these handles from now on.
  const QByteArray host = QFile::encodeName(pick->host);
  pick->folder.reset(MachineFiles::openAt(AT_FDCWD, host.constData(), O_RDONLY | O_DIRECTORY));
  if (!pick->folder.valid())
    pick->folder.reset(MachineFiles::openAt(AT_FDCWD, host.constData(), O_PATH | O_DIRECTORY));
  if (pick->host != u"/") {
    const qsizetype slash = pick->host.lastIndexOf(u'/');
    const QString parent = slash == 0 ? QStringLiteral("/") : pick->host.left(slash);
    pick->parent.reset(MachineFiles::openAt(AT_FDCWD, QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY));
    pick->name = QFile::encodeName(pick->host.mid(slash + 1));
  }
  if (!pick->folder.valid() && !pick->parent.valid())
    return {};
  QMutexLocker lock(&g_answersLock);
  g_picks.append(pick);
  return PickHold(std::weak_ptr<const PickedEntry>(pick));
}

PickHold& PickHold::operator=(PickHold&& other) noexcept {
  if (this != &other) {
    release();
    m_pick = std::move(other.m_pick);
  }
  return *this;
}

void PickHold::release() {
  std::shared_ptr<const PickedEntry> pick = m_pick.lock();
  m_pick.reset();
  if (!pick)
    return;
  QMutexLocker lock(&g_answersLock);
  g_picks.removeIf([&](const std::shared_ptr<const PickedEntry>& p) { return p == pick; });
  // The handles close with the last of these, or when the last call resolving beneath them is done.
}

QString PickHold::hostPath() const {
  const std::shared_ptr<const PickedEntry> pick = m_pick.lock();
  return pick ? pick->host : QString();
}

Purpose PickHold::purpose() const {
  const std::shared_ptr<const PickedEntry> pick = m_pick.lock();
  return pick ? pick->purpose : Purpose::Look;
}

bool beneathPick(const QString& windowsPath, const QString& hostPath, Purpose purpose, Beneath* out) {
  *out = {};
  const QString host = cleanHost(hostPath);
  if (!host.startsWith(u'/') || !driveOpenToWalks(windowsPath))
    return false;
  QString rest;
  const std::shared_ptr<const PickedEntry> pick = pickHolding(host, purpose, &rest);
  if (!pick)
    return false;
  if (!rest.isEmpty()) {
    out->root = pick->folder.get();
    out->relative = QFile::encodeName(rest);
  } else if (pick->parent.valid()) {
    // The picked entry itself: by its name in the folder that held it.
    out->root = pick->parent.get();
    out->relative = pick->name;
  } else {
    out->root = pick->folder.get();
  }
  out->pick = pick;
  return out->valid();
}

bool placeForChange(const QString& hostPath, Beneath* out) {
  *out = {};
  const Machine* machine = Machine::current();
  if (!machine)
    return false;
  const MachineFiles::Place place = MachineFiles::placeOfHost(machine->prefix(), hostPath);
  if (place.inPrefix()) {
    out->root = place.root;
    out->relative = place.relative;
    return true;
  }
  if (beneathPick(WinPath::toWindows(hostPath), hostPath, Purpose::Change, out))
    return true;
  tellNotPicked(hostPath);
  return false;
}

bool picked(const QString& windowsPath, Purpose purpose) {
  const QString host = cleanHost(WinPath::toHost(windowsPath));
  QString rest;
  return host.startsWith(u'/') && pickHolding(host, purpose, &rest);
}

bool ownDrive(const QString& windowsPath) {
  const Drive drive = driveOf(windowsPath);
  return !drive.isDrive() || !drive.leadsOut;
}

namespace {
bool mayReach(const QString& windowsPath, Purpose purpose) {
  const Drive drive = driveOf(windowsPath);
  if (!drive.isDrive() || !drive.leadsOut)
    return true;
  return picked(windowsPath, purpose) && (drive.hostRoot || driveAnswer(drive) == DriveAnswer::Yes);
}
} // namespace

bool mayLook(const QString& windowsPath) { return mayReach(windowsPath, Purpose::Look); }

bool mayChange(const QString& windowsPath) { return mayReach(windowsPath, Purpose::Change); }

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
