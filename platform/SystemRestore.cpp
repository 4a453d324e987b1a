#include "platform/SystemRestore.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/ServiceManager.h"
#include "platform/WinReg.h"
#include "platform/host/Wmi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform::SystemRestore {

namespace {

std::mutex g_mutex;  // one change of the restore folder at a time
std::function<bool(Step)> g_stepFault;
std::function<win::DWORD(qint64)> g_removeFault;

const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};
const RegistryStore::HiveId kHiveIds[] = {RegistryStore::SystemHive, RegistryStore::UserHive,
                                           RegistryStore::DefaultUserHive};
const QString kMeta = QStringLiteral("RestorePoint.json");

bool stepFault(Step s) { return g_stepFault && g_stepFault(s); }

QString pointFolder(const QString& prefix, qint64 seq) {
  return folderOf(prefix) + QStringLiteral("/RP") + QString::number(seq);
}

bool readPoint(const QString& dir, qint64 seq, Point* out) {
  QFile f(dir + u'/' + kMeta);
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1 << 20) return false;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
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

qint64 readCounter(const QString& prefix) {
  QFile f(folderOf(prefix) + QStringLiteral("/sequence"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().trimmed().toLongLong();
}

// The next number: above every number ever handed out and every folder there is.
qint64 nextSequence(const QString& prefix) {
  qint64 top = readCounter(prefix);
  static const QRegularExpression rp(QStringLiteral("^RP(\\d{1,12})$"));
  const QStringList names = QDir(folderOf(prefix)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& n : names) {
    const auto m = rp.match(n);
    if (m.hasMatch()) top = std::max(top, m.captured(1).toLongLong());
  }
  return top + 1;
}

bool writePoint(const QString& prefix, Point p, const QList<QByteArray>& hives, qint64* seqOut) {
  const QString root = folderOf(prefix);
  if (!QDir().mkpath(root)) return false;
  p.sequenceNumber = nextSequence(prefix);
  if (!HiveFile::writeAtomically(root + QStringLiteral("/sequence"), QByteArray::number(p.sequenceNumber) + '\n',
                                 nullptr))
    return false;
  const QString final = pointFolder(prefix, p.sequenceNumber);
  const QString tmp = root + QStringLiteral("/.new-RP") + QString::number(p.sequenceNumber);
  QDir(tmp).removeRecursively();
  if (!QDir().mkpath(tmp)) return false;
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i)
    ok = HiveFile::writeAtomically(tmp + u'/' + QLatin1String(kHiveFiles[i]), hives.value(i), nullptr);
  ok = ok && HiveFile::writeAtomically(tmp + u'/' + kMeta, metaJson(p, hives), nullptr);
  ok = ok && ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(final).constData()) == 0;
  if (!ok) {
    QDir(tmp).removeRecursively();
    return false;
  }
  if (seqOut) *seqOut = p.sequenceNumber;
  return true;
}

QString nowCim() {
  return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".000000-000");
}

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
bool loadsAsHives(const QString& dir, QList<QByteArray>* out, bool parse) {
  QFile mf(dir + u'/' + kMeta);
  if (!mf.open(QIODevice::ReadOnly)) return false;
  const QJsonObject files = QJsonDocument::fromJson(mf.readAll()).object().value(QStringLiteral("Hives")).toObject();
  for (const char* name : kHiveFiles) {
    QFile f(dir + u'/' + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    const QJsonObject want = files.value(QLatin1String(name)).toObject();
    if (bytes.isEmpty() || bytes.size() != qint64(want.value(QStringLiteral("Size")).toDouble(-1)) ||
        HiveReplacement::digest(bytes) != want.value(QStringLiteral("Digest")).toString().toLatin1())
      return false;
    HiveData hd;
    QString why;
    if (parse && !HiveFile::parse(bytes, f.fileName(), &hd, &why)) return false;
    if (out) out->append(bytes);
  }
  return true;
}

void syncFolder(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

QString stagedName(const QString& prefix, int i) {
  return prefix + u'/' + QLatin1String(kHiveFiles[i]) + QStringLiteral(".trvrestore");
}

} // namespace

QString folderOf(const QString& prefix) { return Machine::runFolderOf(prefix) + QStringLiteral("/SystemRestore"); }

QList<Point> pointsOf(const QString& prefix) {
  QList<Point> out;
  static const QRegularExpression rp(QStringLiteral("^RP(\\d{1,12})$"));
  const QString root = folderOf(prefix);
  const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& n : names) {
    const auto m = rp.match(n);
    if (!m.hasMatch()) continue;
    Point p;
    if (readPoint(root + u'/' + n, m.captured(1).toLongLong(), &p)) out.append(p);
  }
  std::sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return a.sequenceNumber < b.sequenceNumber; });
  return out;
}

QList<Point> points() {
  Machine* m = Machine::current();
  return m ? pointsOf(m->prefix()) : QList<Point>{};
}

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
    const QString dir = pointFolder(prefix, info.llSequenceNumber);
    Point p;
    if (!readPoint(dir, info.llSequenceNumber, &p)) return done(win::ERROR_INVALID_DATA);
    QFile mf(dir + u'/' + kMeta);
    if (!mf.open(QIODevice::ReadOnly)) return done(win::ERROR_INVALID_DATA);
    QJsonObject o = QJsonDocument::fromJson(mf.readAll()).object();
    mf.close();
    o[QStringLiteral("EventType")] = int(info.dwEventType);
    if (info.dwRestorePtType == CANCELLED_OPERATION) o[QStringLiteral("RestorePointType")] = int(CANCELLED_OPERATION);
    st.llSequenceNumber = p.sequenceNumber;
    return done(HiveFile::writeAtomically(dir + u'/' + kMeta, QJsonDocument(o).toJson(), nullptr) ? 0
                                                                                                : win::ERROR_WRITE_FAULT);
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
  const QString dir = pointFolder(m->prefix(), sequenceNumber);
  const QFileInfo info(dir);
  if (!info.isDir() || info.isSymLink()) return win::ERROR_INVALID_DATA;
  // Renamed away first, so a half-deleted point is never listed.
  const QString gone = folderOf(m->prefix()) + QStringLiteral("/.del-RP") + QString::number(sequenceNumber);
  QDir(gone).removeRecursively();
  if (::rename(QFile::encodeName(dir).constData(), QFile::encodeName(gone).constData()) != 0)
    return win::ERROR_ACCESS_DENIED;
  QDir(gone).removeRecursively();
  return 0;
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

win::DWORD Restore(qint64 sequenceNumber) {
  win::DWORD err = 0;
  std::shared_ptr<Machine> m = writableMachine(&err);
  if (!m) return err;
  std::lock_guard<std::mutex> g(g_mutex);
  const QString dir = pointFolder(m->prefix(), sequenceNumber);
  Point p;
  if (!readPoint(dir, sequenceNumber, &p) || p.restorePointType == int(CANCELLED_OPERATION) || !loadsAsHives(dir, nullptr, true))
    return win::ERROR_INVALID_DATA;
  QJsonObject o;
  o[QStringLiteral("SequenceNumber")] = double(sequenceNumber);
  if (!HiveFile::writeAtomically(folderOf(m->prefix()) + QStringLiteral("/restore.pending"), QJsonDocument(o).toJson(),
                                 nullptr))
    return win::ERROR_WRITE_FAULT;
  return 0;
}

bool applyPendingRestore(const QString& prefix) {
  std::lock_guard<std::mutex> g(g_mutex);
  const QString root = folderOf(prefix);
  const QString commit = root + QStringLiteral("/restore.commit");
  const QString pendingPath = root + QStringLiteral("/restore.pending");
  auto finishCommit = [&]() -> bool {
    for (int i = 0; i < 3; ++i) {
      const QString staged = stagedName(prefix, i);
      if (!QFileInfo::exists(staged)) continue;  // renamed before an interruption
      const QString hive = prefix + u'/' + QLatin1String(kHiveFiles[i]);
      if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(hive).constData()) != 0) return false;
    }
    syncFolder(prefix);
    QFile::remove(commit);
    return true;
  };
  if (QFileInfo::exists(commit)) return finishCommit();

  QFile pf(pendingPath);
  if (!pf.open(QIODevice::ReadOnly)) return false;
  QJsonObject pending = QJsonDocument::fromJson(pf.readAll()).object();
  pf.close();
  const qint64 seq = qint64(pending.value(QStringLiteral("SequenceNumber")).toDouble(-1));
  QList<QByteArray> hives;
  Point p;
  const QString dir = pointFolder(prefix, seq);
  if (seq <= 0 || !readPoint(dir, seq, &p) || !loadsAsHives(dir, &hives, false)) {
    QFile::remove(pendingPath);  // nothing whole to restore from
    for (int i = 0; i < 3; ++i) QFile::remove(stagedName(prefix, i));
    return false;
  }
  if (!pending.contains(QStringLiteral("Undo"))) {
    if (stepFault(Step::UndoPointMade)) return false;
    QList<QByteArray> now;
    for (const char* name : kHiveFiles) {
      QFile f(prefix + u'/' + QLatin1String(name));
      now.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("WINE REGISTRY Version 2\n"));
    }
    Point undo;
    undo.description = QStringLiteral("Restore Operation");
    undo.creationTime = nowCim();
    undo.restorePointType = int(RESTORE);
    undo.eventType = int(BEGIN_SYSTEM_CHANGE);
    qint64 undoSeq = 0;
    if (!writePoint(prefix, undo, now, &undoSeq)) return false;
    pending[QStringLiteral("Undo")] = double(undoSeq);
    HiveFile::writeAtomically(pendingPath, QJsonDocument(pending).toJson(), nullptr);
  }
  if (stepFault(Step::Staged)) return false;
  for (int i = 0; i < 3; ++i)
    if (!HiveFile::writeAtomically(stagedName(prefix, i), hives[i], nullptr)) return false;
  if (stepFault(Step::Committed)) return false;
  if (!HiveFile::writeAtomically(commit, QByteArray::number(seq) + '\n', nullptr)) return false;
  QFile::remove(pendingPath);
  return finishCommit();
}

void registerWmiClass() {
  static std::once_flag once;
  std::call_once(once, [] {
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
