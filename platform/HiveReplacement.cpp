#include "platform/HiveReplacement.h"

#include "platform/HiveFile.h"
#include "platform/HiveTempFiles.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/StateFolder.h"
#include "platform/SystemRestore.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::HiveReplacement {

namespace {

std::mutex g_mutex;
struct Noted {
  QString hive;
  Fingerprint state;
};
QHash<QString, Noted> g_copies;
std::function<bool(Step)> g_fault;
QList<Skipped> g_skipped;

// A swap the user was promised that will not happen: logged now, told by the start.
void letGo(const QString& hiveFile, Skipped::Why why) {
  qWarning().noquote() << "registry compaction not applied to" << hiveFile + QStringLiteral(":")
                       << (why == Skipped::Why::HiveChanged
                               ? "the hive changed after its compact copy was written; the hive is kept as it is"
                               : "its compact copy is missing or damaged; the hive is kept as it is");
  std::lock_guard<std::mutex> g(g_mutex);
  g_skipped.append({hiveFile, why});
}

bool fault(Step s) {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_fault && g_fault(s);
}

const QString kListName = QStringLiteral("HiveReplace.json");

QString listPath(const QString& prefix) { return Machine::runFolderOf(prefix) + u'/' + kListName; }

void refuse(const QString& prefix, const QString& what, const char* why) {
  qWarning().noquote() << "hive swap refused in" << listPath(prefix) + QStringLiteral(":") << what << why;
}

// The number of one of the prefix's hives, or -1.
int hiveIndexOf(const QString& prefix, const QString& hostPath) {
  for (int i = 0; Machine::hiveFileName(i); ++i)
    if (hostPath == prefix + u'/' + QLatin1String(Machine::hiveFileName(i))) return i;
  return -1;
}

// A file of the list as the list keeps it: relative to the prefix, only plain names, none a
// drive or Windows path. Empty when not so.
QString storedName(const QString& relative) {
  if (relative.isEmpty() || relative.contains(u'\\') || relative.contains(u':') || QDir::isAbsolutePath(relative))
    return {};
  const QStringList parts = relative.split(u'/');
  for (const QString& p : parts)
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return {};
  return relative;
}

bool writeList(const QString& prefix, const QList<Entry>& list, QString* error) {
  if (list.isEmpty()) {
    if (!StateFolder::remove(prefix, kListName)) {
      if (error) *error = QStringLiteral("%1: cannot remove").arg(listPath(prefix));
      return false;
    }
    return true;
  }
  QJsonArray arr;
  for (const Entry& e : list) {
    // Only the hive's number and names inside the prefix: the next opening builds every path
    // from the prefix it opens.
    const int hive = hiveIndexOf(prefix, e.hiveFile);
    const QString copy = StateFolder::relativeInside(prefix, e.copyFile);
    const QString backup = e.backupFile.isEmpty() ? QString() : StateFolder::relativeInside(prefix, e.backupFile);
    if (hive < 0 || copy.isEmpty() || (!e.backupFile.isEmpty() && backup.isEmpty())) {
      if (error) *error = QStringLiteral("%1: a file outside the machine").arg(e.hiveFile);
      return false;
    }
    QJsonObject o;
    o[QStringLiteral("hive")] = hive;
    o[QStringLiteral("copy")] = copy;
    o[QStringLiteral("backup")] = backup;
    o[QStringLiteral("size")] = double(e.hiveState.size);
    o[QStringLiteral("mtime")] = QString::number(e.hiveState.mtimeNs);
    o[QStringLiteral("copySize")] = double(e.copySize);
    o[QStringLiteral("copyDigest")] = QString::fromLatin1(e.copyDigest);
    arr.append(o);
  }
  return StateFolder::write(prefix, kListName, QJsonDocument(arr).toJson(), error);
}

// One entry of a list: the hive by number, or (as lists were first written) as the host path
// of exactly one of the prefix's hives; the copy and backup inside the prefix. False, logged,
// for anything else.
bool readEntry(const QString& prefix, const QJsonObject& o, Entry* e) {
  const QJsonValue hive = o.value(QStringLiteral("hive"));
  int index = -1;
  const bool older = hive.isString();
  if (hive.isDouble() && hive.toDouble() == double(hive.toInt(-1))) index = hive.toInt(-1);
  else if (older) index = hiveIndexOf(prefix, QDir::cleanPath(hive.toString()));
  if (!Machine::hiveFileName(index)) {
    refuse(prefix, hive.isString() ? hive.toString() : QString::number(hive.toDouble()), "is not a hive of the machine");
    return false;
  }
  e->hiveFile = prefix + u'/' + QLatin1String(Machine::hiveFileName(index));
  auto file = [&](const char* key, QString* out) {
    const QString given = o.value(QLatin1String(key)).toString();
    if (given.isEmpty()) return true;
    const QString rel = storedName(older ? StateFolder::relativeInside(prefix, given) : given);
    if (rel.isEmpty()) {
      refuse(prefix, given, "is not a file inside the machine");
      return false;
    }
    *out = prefix + u'/' + rel;
    return true;
  };
  if (!file("copy", &e->copyFile) || !file("backup", &e->backupFile)) return false;
  return !e->copyFile.isEmpty();
}

} // namespace

bool acceptable(const QString& prefix, const Entry& e) {
  if (hiveIndexOf(prefix, e.hiveFile) < 0) {
    refuse(prefix, e.hiveFile, "is not a hive of the machine");
    return false;
  }
  for (const QString* f : {&e.hiveFile, &e.copyFile, &e.backupFile}) {
    if (f->isEmpty()) continue;
    const QString rel = StateFolder::relativeInside(prefix, *f);
    if (rel.isEmpty()) {
      refuse(prefix, *f, "is not a file inside the machine");
      return false;
    }
    if (!StateFolder::noLinkBelow(prefix, rel)) {
      refuse(prefix, *f, "lies behind a link");
      return false;
    }
  }
  return true;
}

namespace {

QString clean(const QString& p) { return HostFiles::absolute(p); }

} // namespace

QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

Fingerprint fingerprint(const QString& hostPath) {
  Fingerprint f;
  // Looked at as a hive is read: from its own folder, a link followed only while it stays there.
  const MachineFiles::Fd fd(MachineFiles::openInOwnFolder(hostPath, O_PATH));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return f;
  f.size = st.st_size;
  f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return f;
}

void noteCopy(const QString& copyHostPath, const QString& hiveHostPath, const Fingerprint& hiveState) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_copies.insert(clean(copyHostPath), Noted{clean(hiveHostPath), hiveState});
}

bool notedCopy(const QString& copyHostPath, QString* hiveHostPath, Fingerprint* hiveState) {
  std::lock_guard<std::mutex> g(g_mutex);
  auto it = g_copies.constFind(clean(copyHostPath));
  if (it == g_copies.constEnd()) return false;
  if (hiveHostPath) *hiveHostPath = it->hive;
  if (hiveState) *hiveState = it->state;
  return true;
}

QList<Entry> pending(const QString& prefix) {
  QList<Entry> out;
  QByteArray bytes;
  if (!StateFolder::read(prefix, kListName, &bytes, 1 << 20)) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    Entry e;
    if (!readEntry(prefix, o, &e)) continue;
    e.hiveState.size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
    e.hiveState.mtimeNs = o.value(QStringLiteral("mtime")).toString().toLongLong();
    e.copySize = qint64(o.value(QStringLiteral("copySize")).toDouble(-1));
    e.copyDigest = o.value(QStringLiteral("copyDigest")).toString().toLatin1();
    out.append(e);
  }
  return out;
}

bool record(const QString& prefix, const Entry& entry, QString* error) {
  if (!acceptable(prefix, entry)) {
    if (error) *error = QStringLiteral("%1: a file lies behind a link").arg(entry.hiveFile);
    return false;
  }
  QList<Entry> list = pending(prefix);
  list.removeIf([&](const Entry& e) { return clean(e.hiveFile) == clean(entry.hiveFile); });
  list.append(entry);
  return writeList(prefix, list, error);
}

namespace {

namespace MF = platform::MachineFiles;

// Reads a copy once through its descriptor: its size, digest and whether it starts as a hive.
struct CopyCheck {
  qint64 size = 0;
  QByteArray digest;
  bool hiveHeader = false;
  struct stat state {};
};

CopyCheck checkCopy(int fd) {
  CopyCheck c;
  ::fstat(fd, &c.state);
  QCryptographicHash hash(QCryptographicHash::Md5);
  static constexpr char kHeader[] = "WINE REGISTRY Version 2\n";
  constexpr qsizetype kHeaderSize = sizeof kHeader - 1;
  QByteArray head;
  std::vector<char> buf(1 << 20);
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    if (head.size() < kHeaderSize) head.append(buf.data(), qMin<qsizetype>(n, kHeaderSize - head.size()));
    hash.addData(QByteArrayView(buf.data(), n));
    c.size += n;
  }
  c.digest = hash.result().toHex();
  c.hiveHeader = head == QByteArray(kHeader, kHeaderSize);
  return c;
}

// The open file is still as it was read: same size and time.
bool unchanged(int fd, const struct stat& was) {
  struct stat now;
  return ::fstat(fd, &now) == 0 && now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

Fingerprint fingerprintOf(const struct stat& st) {
  Fingerprint f;
  f.size = st.st_size;
  f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return f;
}

// A file of a swap, reached from the prefix's folder without a link that leads out of it: its
// folder's handle and its name.
bool placeOf(int root, const QString& prefix, const QString& hostFile, MF::Parent* out) {
  const QString rel = StateFolder::relativeInside(prefix, hostFile);
  return !rel.isEmpty() && MF::openParent(root, QFile::encodeName(rel), false, out);
}

// Puts a checked hive file in place; the hive writer's test hook fails its steps here too.
bool placeAs(int fd, int dir, const QByteArray& name, const struct stat& like, bool* copied) {
  return MF::placeOpenFile(fd, dir, name, like, copied, [](MF::PlaceStep step) {
    return HiveFile::saveStepFails(HiveFile::SaveStep(int(step)));
  });
}

} // namespace

// Every step works on the handles taken when the files were checked: the hive, the copy and the
// backup are reached from the prefix's folder, never through a link that leads out, and a name
// swapped for a link after the check changes nothing outside.
int applyPending(const QString& prefix) {
  QList<Entry> list = pending(prefix);
  if (list.isEmpty()) {
    // A list of refused entries (or no list that can be read) goes, so it is refused only once.
    if (StateFolder::exists(prefix, kListName)) writeList(prefix, {}, nullptr);
    return 0;
  }
  const int root = MF::prefixRoot(prefix);
  struct stat top {};
  if (root < 0 || !MF::statEntry(root, QByteArray(), &top)) return 0;
  int swapped = 0;
  QList<Entry> keep;
  for (const Entry& e : list) {
    if (!acceptable(prefix, e)) continue;  // dropped: nothing is touched through a link
    MF::Parent hive, copy, backup;
    if (!placeOf(root, prefix, e.hiveFile, &hive) || !placeOf(root, prefix, e.copyFile, &copy) ||
        (!e.backupFile.isEmpty() && !placeOf(root, prefix, e.backupFile, &backup))) {
      refuse(prefix, e.hiveFile, "lies behind a link");
      continue;
    }
    // What a swap killed before its renames left beside the hive and its backup.
    HiveTempFiles::removeAbandonedPlaceHolders(hive.folder.get(), hive.name);
    if (!e.backupFile.isEmpty()) HiveTempFiles::removeAbandonedPlaceHolders(backup.folder.get(), backup.name);
    struct stat copyState {};
    MF::Fd copyFd(MF::openOwnFile(copy.folder.get(), copy.name, top.st_uid, &copyState));
    if (!copyFd.valid()) {
      if (errno != ENOENT) {
        refuse(prefix, e.copyFile, "is not a copy the program wrote");
        MF::removeEntry(copy.folder.get(), copy.name);
      }
      letGo(e.hiveFile, Skipped::Why::CopyUnusable);
      continue;  // nothing to apply
    }
    auto drop = [&] { MF::removeIfSame(copy.folder.get(), copy.name, copyState); };
    struct stat hiveState {};
    const bool hiveThere = MF::statEntry(hive.folder.get(), hive.name, &hiveState);
    if (!((hiveThere ? fingerprintOf(hiveState) : Fingerprint()) == e.hiveState)) {
      drop();  // changed since the copy was written: its changes would be lost
      letGo(e.hiveFile, Skipped::Why::HiveChanged);
      continue;
    }
    // Parsed when it was handed over; now only checked to be the same whole file.
    const CopyCheck checked = checkCopy(copyFd.get());
    if (checked.size == 0 || checked.size != e.copySize || checked.digest != e.copyDigest || !checked.hiveHeader) {
      drop();
      letGo(e.hiveFile, Skipped::Why::CopyUnusable);
      continue;
    }
    MF::atGap("hive-swap-check");
    // Its second name may be its backup, from a swap cut off before the copy took its place.
    struct stat hiveNow {};
    MF::Fd hiveFd(MF::openOwnFile(hive.folder.get(), hive.name, top.st_uid, &hiveNow, 2));
    if (!hiveFd.valid() || !(fingerprintOf(hiveNow) == e.hiveState)) {
      keep.append(e);
      continue;
    }
    if (fault(Step::BackupWritten)) {
      keep.append(e);
      continue;
    }
    // The old hive becomes the backup by a second name of its file, the copy the hive; bytes are
    // copied only where the files lie on different file systems.
    bool copied = false;
    if (!e.backupFile.isEmpty() && !placeAs(hiveFd.get(), backup.folder.get(), backup.name, hiveNow, &copied)) {
      keep.append(e);
      continue;
    }
    if (fault(Step::HiveWritten) || !unchanged(copyFd.get(), checked.state)) {
      keep.append(e);
      continue;
    }
    if (!placeAs(copyFd.get(), hive.folder.get(), hive.name, hiveNow, &copied)) {
      keep.append(e);
      continue;
    }
    if (fault(Step::EntryDropped)) return swapped + 1;  // entry stays; its fingerprint no longer matches
    drop();
    ++swapped;
  }
  writeList(prefix, keep, nullptr);
  return swapped;
}

QList<Skipped> takeSkipped() {
  std::lock_guard<std::mutex> g(g_mutex);
  return std::exchange(g_skipped, {});
}

void applyAtOpen(const QString& prefix) {
  applyPending(prefix);
  SystemRestore::applyPendingRestore(prefix);
}

void setStepFaultInjector(std::function<bool(Step)> injector) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_fault = std::move(injector);
}

} // namespace platform::HiveReplacement
