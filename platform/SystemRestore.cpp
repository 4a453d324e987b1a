/*
 * Keeps numbered copies of the three registry hives in folders inside the prefix and can put one
 * of them back. SRSetRestorePointW builds a point in a temporary folder and renames it into place.
 * Restore changes no hive: it checks the point and leaves a restore.pending request.
 * applyPendingRestore later saves the present hives as an undo point, stages the chosen ones
 * beside them, writes restore.commit and renames them over the old files; a commit mark found at
 * its start means an interrupted swap to finish. Operations that change the folder hold g_mutex,
 * while listing does not.
 */
#include "platform/SystemRestore.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/RegistryStore.h"
#include "platform/ServiceManager.h"
#include "platform/StateFolder.h"
#include "platform/WinReg.h"
#include "platform/host/Wmi.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::SystemRestore {

namespace {

std::mutex g_mutex;  // one change of the restore folder at a time
// Hooks for forcing failures: the first stops applyPendingRestore at a given step, the second
// makes SRRemoveRestorePoint return a nonzero code before it touches the folder. Empty hooks have
// no effect.
std::function<bool(Step)> g_stepFault;
std::function<win::DWORD(qint64)> g_removeFault;

// The two arrays run in parallel. Index i pairs a file name with its hive id, and every hive list
// here uses that order, so reordering one alone would write a hive under another's name.
const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};
const RegistryStore::HiveId kHiveIds[] = {RegistryStore::SystemHive, RegistryStore::UserHive,
                                           RegistryStore::DefaultUserHive};
const QString kMeta = QStringLiteral("RestorePoint.json");

bool stepFault(Step s) { return g_stepFault && g_stepFault(s); }

// Names inside the layer folder: every file of a point is read and written without following
// a link, so a prefix from elsewhere cannot point a restore at outside files.
const QString kRoot = QStringLiteral("SystemRestore");

QString pointName(qint64 seq) { return kRoot + QStringLiteral("/RP") + QString::number(seq); }

// Accepts a point only when every field has the expected type and the stored number equals the
// folder's, so a folder copied or renamed to another number is ignored. *out is filled after all
// checks have passed.
bool readPoint(const QString& prefix, qint64 seq, Point* out) {
  QByteArray bytes;
  if (!StateFolder::read(prefix, pointName(seq) + u'/' + kMeta, &bytes, 1 << 20)) return false;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  const QJsonValue d = o.value(QStringLiteral("Description")), c = o.value(QStringLiteral("CreationTime")),
                   t = o.value(QStringLiteral("RestorePointType")), e = o.value(QStringLiteral("EventType")),
                   s = o.value(QStringLiteral("SequenceNumber"));
  if (!d.isString() || !c.isString() || !t.isDouble() || !e.isDouble() || !s.isDouble()) return false;
  static const QRegularExpression cim(QStringLiteral("^\\d{14}\\.\\d{6}[+-]\\d{3}$"));
  if (!cim.match(c.toString()).hasMatch()) return false;
  if (qint64(s.toDouble()) != seq) return false;
  out->description = d.toString();
  out->creationTime = c.toString();
  out->restorePointType = t.toInt();
  out->eventType = e.toInt();
  out->sequenceNumber = seq;
  return true;
}

QByteArray metaJson(const Point& p, const QList<QByteArray>& hives) {
  QJsonObject o;
  QJsonObject files;
  for (int i = 0; i < hives.size() && i < 3; ++i) {
    QJsonObject f;
    f[QStringLiteral("Size")] = double(hives[i].size());
    f[QStringLiteral("Digest")] = QString::fromLatin1(HiveReplacement::digest(hives[i]));
    files[QLatin1String(kHiveFiles[i])] = f;
  }
  o[QStringLiteral("Hives")] = files;
  o[QStringLiteral("Description")] = p.description;
  o[QStringLiteral("CreationTime")] = p.creationTime;
  o[QStringLiteral("RestorePointType")] = p.restorePointType;
  o[QStringLiteral("EventType")] = p.eventType;
  o[QStringLiteral("SequenceNumber")] = double(p.sequenceNumber);
  return QJsonDocument(o).toJson();
}

// The names of the folders in the restore points' folder, reached as the layer keeps it.
QStringList pointFolders(const QString& prefix) {
  QStringList names;
  const MachineFiles::Fd folder(StateFolder::openFolder(prefix, kRoot, false));
  QList<MachineFiles::Entry> entries;
  if (!folder.valid() || !MachineFiles::listFolder(folder.get(), QByteArray(), &entries)) return names;
  for (const MachineFiles::Entry& e : std::as_const(entries))
    if (S_ISDIR(e.st.st_mode)) names << QFile::decodeName(e.name);
  return names;
}

qint64 readCounter(const QString& prefix) {
  QByteArray bytes;
  if (!StateFolder::read(prefix, kRoot + QStringLiteral("/sequence"), &bytes, 4096)) return 0;
  return bytes.trimmed().toLongLong();
}

// The next number: above every number ever handed out and every folder there is.
qint64 nextSequence(const QString& prefix) {
  // With a counter of 7 and folders RP3 and RP9 the result is 10; with a counter of 12 it is 13,
  // so the number of a removed point does not come back.
  qint64 top = readCounter(prefix);
  static const QRegularExpression rp(QStringLiteral("^RP(\\d{1,12})$"));
  const QStringList names = pointFolders(prefix);
  for (const QString& n : names) {
    const auto m = rp.match(n);
    if (m.hasMatch()) top = std::max(top, m.captured(1).toLongLong());
  }
  return top + 1;
}

// Needs g_mutex held, since choosing the number and storing it are separate steps. The counter is
// written first, so an attempt that fails later has used up its number. The hives and then the
// JSON go into .new-RPn, a name the RP pattern rejects, and the final rename makes the whole point
// appear at once. On failure the temporary folder is removed.
bool writePoint(const QString& prefix, Point p, const QList<QByteArray>& hives, qint64* seqOut) {
  const int root = StateFolder::openFolder(prefix, kRoot, true);
  if (root < 0) return false;
  p.sequenceNumber = nextSequence(prefix);
  const QString tmp = kRoot + QStringLiteral("/.new-RP") + QString::number(p.sequenceNumber);
  bool ok = StateFolder::write(prefix, kRoot + QStringLiteral("/sequence"), QByteArray::number(p.sequenceNumber) + '\n') &&
            StateFolder::removeTree(prefix, tmp);
  for (int i = 0; i < 3 && ok; ++i)
    ok = StateFolder::write(prefix, tmp + u'/' + QLatin1String(kHiveFiles[i]), hives.value(i));
  ok = ok && StateFolder::write(prefix, tmp + u'/' + kMeta, metaJson(p, hives));
  ok = ok && MachineFiles::renameEntry(root, QFile::encodeName(tmp.mid(kRoot.size() + 1)),
                                      QFile::encodeName(pointName(p.sequenceNumber).mid(kRoot.size() + 1)), true);
  ::close(root);
  if (!ok) {
    StateFolder::removeTree(prefix, tmp);
    return false;
  }
  if (seqOut) *seqOut = p.sequenceNumber;
  return true;
}

// UTC in whole seconds, with zero microseconds and zero offset. readPoint rejects any other shape,
// so the format and its pattern must change together.
QString nowCim() {
  return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".000000-000");
}

// A Start value of 4 marks a Windows service as disabled. A missing key or value, or one of
// another type, counts as not disabled, so points can still be made.
bool vssDisabled() {
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\VSS"), 0,
                         win::KEY_READ | win::KEY_WOW64_64KEY, &k) != win::ERROR_SUCCESS)
    return false;
  win::DWORD type = 0;
  QByteArray data;
  const bool disabled = win::RegQueryValue(k, QStringLiteral("Start"), &type, &data) == win::ERROR_SUCCESS &&
                        type == win::REG_DWORD && data.size() == 4 &&
                        *reinterpret_cast<const quint32*>(data.constData()) == 4;
  win::RegCloseKey(k);
  return disabled;
}

// The current machine, when it may be changed.
std::shared_ptr<Machine> writableMachine(win::DWORD* error) {
  // Returns shared ownership, which keeps the machine alive until the caller is done even if
  // another becomes current meanwhile. *error is set only when the result is null.
  std::shared_ptr<Machine> m = Machine::currentShared();
  if (!m) {
    *error = win::ERROR_INVALID_HANDLE;
    return nullptr;
  }
  // A restore writes all three hives: a machine or hive the user may not change refuses.
  bool readOnly = m->isReadOnly() || m->registry().isReadOnly();
  for (RegistryStore::HiveId id : kHiveIds) readOnly = readOnly || m->registry().isHiveReadOnly(id);
  if (readOnly) {
    *error = win::ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return m;
}

// The point's three hives, whole as they were written (and, when asked, loading as hives).
bool loadsAsHives(const QString& prefix, qint64 seq, QList<QByteArray>* out, bool parse) {
  // Checks each file against the size and digest in the point's JSON; a missing Size reads as -1
  // and never matches, and an empty file is refused. The bytes are appended to *out in kHiveFiles
  // order, and after a failure the list may be partly filled, so it must not be used.
  const QString dir = pointName(seq);
  QByteArray meta;
  if (!StateFolder::read(prefix, dir + u'/' + kMeta, &meta, 1 << 20)) return false;
  const QJsonObject files = QJsonDocument::fromJson(meta).object().value(QStringLiteral("Hives")).toObject();
  for (const char* name : kHiveFiles) {
    QByteArray bytes;
    if (!StateFolder::read(prefix, dir + u'/' + QLatin1String(name), &bytes)) return false;
    const QJsonObject want = files.value(QLatin1String(name)).toObject();
    if (bytes.isEmpty() || bytes.size() != qint64(want.value(QStringLiteral("Size")).toDouble(-1)) ||
        HiveReplacement::digest(bytes) != want.value(QStringLiteral("Digest")).toString().toLatin1())
      return false;
    HiveData hd;
    QString why;
    if (parse && !HiveFile::parse(bytes, Machine::runFolderOf(prefix) + u'/' + dir + u'/' + QLatin1String(name), &hd, &why))
      return false;
    if (out) out->append(bytes);
  }
  return true;
}

// Beside the hive, relative to the prefix.
QString stagedName(int i) { return QLatin1String(kHiveFiles[i]) + QStringLiteral(".trvrestore"); }

} // namespace

QString folderOf(const QString& prefix) { return Machine::runFolderOf(prefix) + QStringLiteral("/SystemRestore"); }

// Skips leftovers such as .new-RP12 and .del-RP12 and points with bad metadata. The hive files are
// not checked, so Restore can still refuse a listed point. Sorting by number puts RP9 before RP10.
QList<Point> pointsOf(const QString& prefix) {
  QList<Point> out;
  static const QRegularExpression rp(QStringLiteral("^RP(\\d{1,12})$"));
  const QStringList names = pointFolders(prefix);
  for (const QString& n : names) {
    const auto m = rp.match(n);
    if (!m.hasMatch()) continue;
    Point p;
    if (readPoint(prefix, m.captured(1).toLongLong(), &p)) out.append(p);
  }
  std::sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return a.sequenceNumber < b.sequenceNumber; });
  return out;
}

QList<Point> points() {
  Machine* m = Machine::current();
  return m ? pointsOf(m->prefix()) : QList<Point>{};
}

// Begin events create a point, end events update the one named by llSequenceNumber. Each exit
// passes through done, which fills *status when given and turns the code into the result.
bool SRSetRestorePointW(const RESTOREPOINTINFOW& info, STATEMGRSTATUS* status) {
  STATEMGRSTATUS st;
  auto done = [&](win::DWORD code) {
    st.nStatus = code;
    if (status) *status = st;
    return code == 0;
  };
  win::DWORD err = 0;
  std::shared_ptr<Machine> m = writableMachine(&err);
  if (!m) return done(err);
  std::lock_guard<std::mutex> g(g_mutex);
  const QString prefix = m->prefix();
  if (info.dwEventType == END_SYSTEM_CHANGE || info.dwEventType == END_NESTED_SYSTEM_CHANGE) {
    const QString meta = pointName(info.llSequenceNumber) + u'/' + kMeta;
    Point p;
    QByteArray bytes;
    if (!readPoint(prefix, info.llSequenceNumber, &p) || !StateFolder::read(prefix, meta, &bytes, 1 << 20))
      return done(win::ERROR_INVALID_DATA);
    // The stored object is edited rather than rebuilt from the Point, because a Point lacks the
    // hive sizes and digests, and without those loadsAsHives would reject the restore point.
    QJsonObject o = QJsonDocument::fromJson(bytes).object();
    o[QStringLiteral("EventType")] = int(info.dwEventType);
    // Cancelling keeps the folder on disk, but Restore refuses a point of this type.
    if (info.dwRestorePtType == CANCELLED_OPERATION) o[QStringLiteral("RestorePointType")] = int(CANCELLED_OPERATION);
    st.llSequenceNumber = p.sequenceNumber;
    return done(StateFolder::write(prefix, meta, QJsonDocument(o).toJson()) ? 0 : win::ERROR_WRITE_FAULT);
  }
  if (info.dwEventType != BEGIN_SYSTEM_CHANGE && info.dwEventType != BEGIN_NESTED_SYSTEM_CHANGE)
    return done(win::ERROR_INVALID_PARAMETER);
  if (vssDisabled()) return done(win::ERROR_SERVICE_DISABLED);
  QList<QByteArray> hives;
  for (RegistryStore::HiveId id : kHiveIds) hives.append(m->registry().serializeHive(id));
  Point p;
  p.description = info.szDescription;
  p.creationTime = nowCim();
  p.restorePointType = int(info.dwRestorePtType);
  p.eventType = int(info.dwEventType);
  qint64 seq = 0;
  if (!writePoint(prefix, p, hives, &seq)) return done(win::ERROR_WRITE_FAULT);
  st.llSequenceNumber = seq;
  return done(0);
}

win::DWORD SRRemoveRestorePoint(win::DWORD sequenceNumber) {
  win::DWORD err = 0;
  std::shared_ptr<Machine> m = writableMachine(&err);
  if (!m) return err;
  if (g_removeFault)
    if (win::DWORD f = g_removeFault(sequenceNumber)) return f;
  std::lock_guard<std::mutex> g(g_mutex);
  const QString prefix = m->prefix();
  const int root = StateFolder::openFolder(prefix, kRoot, false);
  if (root < 0) return win::ERROR_INVALID_DATA;
  const QByteArray dir = "RP" + QByteArray::number(qint64(sequenceNumber));
  const QByteArray gone = ".del-" + dir;
  struct stat st;
  win::DWORD result = 0;
  if (!MachineFiles::statEntry(root, dir, &st) || !S_ISDIR(st.st_mode)) {
    result = win::ERROR_INVALID_DATA;
  } else {
    // Renamed away first, so a half-deleted point is never listed.
    StateFolder::removeTree(prefix, kRoot + u'/' + QLatin1String(gone));
    // After the rename the point counts as removed. A failed deletion is not reported, and the
    // .del- folder it leaves does not match the RP pattern.
    if (!MachineFiles::renameEntry(root, dir, gone, true)) result = win::ERROR_ACCESS_DENIED;
    else StateFolder::removeTree(prefix, kRoot + u'/' + QLatin1String(gone));
  }
  ::close(root);
  return result;
}

win::DWORD CreateRestorePoint(const QString& description, int restorePointType, int eventType) {
  RESTOREPOINTINFOW info;
  info.szDescription = description;
  info.dwRestorePtType = win::DWORD(restorePointType);
  info.dwEventType = win::DWORD(eventType);
  STATEMGRSTATUS st;
  SRSetRestorePointW(info, &st);
  return st.nStatus;
}

// Parses the hives now, while the caller can still be told of damage; applyPendingRestore later
// compares only size and digest. The request holds just the number, so a new request also gets a
// new undo point.
win::DWORD Restore(qint64 sequenceNumber) {
  win::DWORD err = 0;
  std::shared_ptr<Machine> m = writableMachine(&err);
  if (!m) return err;
  std::lock_guard<std::mutex> g(g_mutex);
  Point p;
  if (!readPoint(m->prefix(), sequenceNumber, &p) || p.restorePointType == int(CANCELLED_OPERATION) ||
      !loadsAsHives(m->prefix(), sequenceNumber, nullptr, true))
    return win::ERROR_INVALID_DATA;
  QJsonObject o;
  o[QStringLiteral("SequenceNumber")] = double(sequenceNumber);
  if (!StateFolder::write(m->prefix(), kRoot + QStringLiteral("/restore.pending"), QJsonDocument(o).toJson()))
    return win::ERROR_WRITE_FAULT;
  return 0;
}

// True only when a swap was completed and its mark removed; false covers both nothing to do and a
// failure.
bool applyPendingRestore(const QString& prefix) {
  std::lock_guard<std::mutex> g(g_mutex);
  const QString commit = kRoot + QStringLiteral("/restore.commit");
  const QString pendingName = kRoot + QStringLiteral("/restore.pending");
  // Can be run again after an interruption: if system.reg was already renamed, its staged file is
  // gone, so the loop skips it and goes on with user.reg and userdef.reg. A failure stops the loop
  // and keeps the commit mark, so the next call tries again.
  auto finishCommit = [&]() -> bool {
    const MachineFiles::Fd topFd(MachineFiles::openBeneath(MachineFiles::prefixRoot(prefix), QByteArray(), O_RDONLY | O_DIRECTORY));
    if (!topFd.valid()) return false;
    const int top = topFd.get();
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const QByteArray staged = QFile::encodeName(stagedName(i));
      struct stat st;
      if (!MachineFiles::statEntry(top, staged, &st)) continue;  // renamed before an interruption
      if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        // Never one of ours: a link or another name of some file does not become a hive.
        qWarning().noquote() << "refused" << prefix + u'/' + stagedName(i) + QStringLiteral(":")
                             << "not a restored hive file";
        MachineFiles::removeEntry(top, staged);
        continue;
      }
      // The restored hive takes the place of the hive there: its owner, group and mode too.
      const MachineFiles::Fd file(MachineFiles::openBeneath(top, staged, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
      ok = file.valid() && MachineFiles::readyToReplace(file.get(), top, kHiveFiles[i], st.st_mode & 07777, true, true) &&
           MachineFiles::renameEntry(top, staged, kHiveFiles[i], true);
    }
    // The renames are flushed before the mark is removed; otherwise a crash could lose a rename
    // together with the record that it was still due.
    if (ok) ::fsync(top);
    return ok && StateFolder::remove(prefix, commit);
  };
  // Past the commit the staged files are complete, so neither the request nor the point is read
  // again.
  if (StateFolder::exists(prefix, commit)) return finishCommit();

  QByteArray bytes;
  if (!StateFolder::read(prefix, pendingName, &bytes, 1 << 20)) return false;
  QJsonObject pending = QJsonDocument::fromJson(bytes).object();
  const qint64 seq = qint64(pending.value(QStringLiteral("SequenceNumber")).toDouble(-1));
  QList<QByteArray> hives;
  Point p;
  // A request without a usable number gives -1 or 0 and ends here too. Dropping it keeps later
  // calls from failing on it again, and staged files from an interrupted run go with it.
  if (seq <= 0 || !readPoint(prefix, seq, &p) || !loadsAsHives(prefix, seq, &hives, false)) {
    StateFolder::remove(prefix, pendingName);  // nothing whole to restore from
    for (int i = 0; i < 3; ++i) MachineFiles::removeEntry(MachineFiles::prefixRoot(prefix), QFile::encodeName(stagedName(i)));
    return false;
  }
  // Undo marks a request whose undo point exists, so a repeat after an interruption does not add a
  // second one.
  if (!pending.contains(QStringLiteral("Undo"))) {
    if (stepFault(Step::UndoPointMade)) return false;
    // The hives as the machine has them: regular files reached from the prefix's folder, never
    // through a link that leads out of it (a start run by another user must not copy what such
    // a link names into the point). What cannot be read so is kept as an empty hive.
    QList<QByteArray> now;
    const int root = MachineFiles::prefixRoot(prefix);
    for (const char* name : kHiveFiles) {
      QByteArray bytes;
      if (!MachineFiles::readFile(root, name, MachineFiles::Cap::Hive, &bytes)) {
        if (errno != ENOENT)
          qWarning().noquote() << "refused" << prefix + u'/' + QLatin1String(name) + QStringLiteral(":")
                               << MachineFiles::errorText(errno);
        // Just the header line, not zero bytes: loadsAsHives refuses an empty file, which would
        // make the undo point impossible to restore.
        bytes = QByteArray("WINE REGISTRY Version 2\n");
      }
      now.append(bytes);
    }
    Point undo;
    undo.description = QStringLiteral("Restore Operation");
    undo.creationTime = nowCim();
    undo.restorePointType = int(RESTORE);
    undo.eventType = int(BEGIN_SYSTEM_CHANGE);
    qint64 undoSeq = 0;
    if (!writePoint(prefix, undo, now, &undoSeq)) return false;
    pending[QStringLiteral("Undo")] = double(undoSeq);
    StateFolder::write(prefix, pendingName, QJsonDocument(pending).toJson());
  }
  if (stepFault(Step::Staged)) return false;
  // Staging in the hives' own folder lets the swap be a plain rename within one directory. An
  // interruption here leaves the hives as they were, and the pending request makes the next call
  // stage all three again.
  for (int i = 0; i < 3; ++i)
    if (!StateFolder::writeInPrefix(prefix, stagedName(i), hives[i])) return false;
  if (stepFault(Step::Committed)) return false;
  // The mark must follow all three staged files: finishCommit takes a missing one for already
  // renamed, so an early mark could leave old and new hives mixed. The request is removed only
  // afterwards, so an interruption between the two does not lose the restore.
  if (!StateFolder::write(prefix, commit, QByteArray::number(seq) + '\n')) return false;
  StateFolder::remove(prefix, pendingName);
  return finishCommit();
}

void registerWmiClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The rows are built when the provider is called, so they reflect the machine current then.
    // Each row must follow the column order given to TableBuilder.
    Wmi::registerClass(QStringLiteral("root\\default"), QStringLiteral("SystemRestore"), [] {
      Wmi::TableBuilder b({QStringLiteral("CreationTime"), QStringLiteral("Description"), QStringLiteral("EventType"),
                           QStringLiteral("RestorePointType"), QStringLiteral("SequenceNumber")});
      for (const Point& p : points())
        b.add({p.creationTime, p.description, QString::number(p.eventType), QString::number(p.restorePointType),
               QString::number(p.sequenceNumber)});
      return b.table();
    });
  });
}

void setStepFaultInjector(std::function<bool(Step)> injector) { g_stepFault = std::move(injector); }
void setRemoveFaultInjector(std::function<win::DWORD(qint64)> injector) { g_removeFault = std::move(injector); }

} // namespace platform::SystemRestore
