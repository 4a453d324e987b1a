#include "platform/HiveReplacement.h"

#include "platform/HiveFile.h"
#include "platform/HiveFileSwap.h"
#include "platform/Machine.h"
#include "platform/SystemRestore.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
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

bool fault(Step s) {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_fault && g_fault(s);
}

QString pendingFile(const QString& prefix) {
  return Machine::runFolderOf(prefix) + QStringLiteral("/HiveReplace.json");
}

bool writeList(const QString& prefix, const QList<Entry>& list, QString* error) {
  const QString file = pendingFile(prefix);
  if (list.isEmpty()) {
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
      if (error) *error = QStringLiteral("%1: cannot remove").arg(file);
      return false;
    }
    return true;
  }
  QJsonArray arr;
  for (const Entry& e : list) {
    QJsonObject o;
    o[QStringLiteral("hive")] = e.hiveFile;
    o[QStringLiteral("copy")] = e.copyFile;
    o[QStringLiteral("backup")] = e.backupFile;
    o[QStringLiteral("size")] = double(e.hiveState.size);
    o[QStringLiteral("mtime")] = QString::number(e.hiveState.mtimeNs);
    o[QStringLiteral("copySize")] = double(e.copySize);
    o[QStringLiteral("copyDigest")] = QString::fromLatin1(e.copyDigest);
    arr.append(o);
  }
  QDir().mkpath(Machine::runFolderOf(prefix));
  return HiveFile::writeAtomically(file, QJsonDocument(arr).toJson(), error);
}

QString clean(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

} // namespace

QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

Fingerprint fingerprint(const QString& hostPath) {
  Fingerprint f;
  struct stat st;
  if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return f;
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
  QFile f(pendingFile(prefix));
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    Entry e;
    e.hiveFile = o.value(QStringLiteral("hive")).toString();
    e.copyFile = o.value(QStringLiteral("copy")).toString();
    e.backupFile = o.value(QStringLiteral("backup")).toString();
    e.hiveState.size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
    e.hiveState.mtimeNs = o.value(QStringLiteral("mtime")).toString().toLongLong();
    e.copySize = qint64(o.value(QStringLiteral("copySize")).toDouble(-1));
    e.copyDigest = o.value(QStringLiteral("copyDigest")).toString().toLatin1();
    if (e.hiveFile.isEmpty() || e.copyFile.isEmpty()) continue;
    out.append(e);
  }
  return out;
}

bool record(const QString& prefix, const Entry& entry, QString* error) {
  QList<Entry> list = pending(prefix);
  list.removeIf([&](const Entry& e) { return clean(e.hiveFile) == clean(entry.hiveFile); });
  list.append(entry);
  return writeList(prefix, list, error);
}

namespace {

// Reads a copy once: its size, digest and whether it starts as a hive, without holding it all.
struct CopyCheck {
  bool opened = false;
  qint64 size = 0;
  QByteArray digest;
  bool hiveHeader = false;
  struct stat state {};
};

CopyCheck checkCopy(const QString& file) {
  CopyCheck c;
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return c;
  c.opened = true;
  ::fstat(fd, &c.state);
  QCryptographicHash hash(QCryptographicHash::Md5);
  static constexpr char kHeader[] = "WINE REGISTRY Version 2\n";
  constexpr qsizetype kHeaderSize = sizeof kHeader - 1;
  QByteArray head;
  std::vector<char> buf(1 << 20);
  while (true) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (head.size() < kHeaderSize) head.append(buf.data(), qMin<qsizetype>(n, kHeaderSize - head.size()));
    hash.addData(QByteArrayView(buf.data(), n));
    c.size += n;
  }
  ::close(fd);
  c.digest = hash.result().toHex();
  c.hiveHeader = head == QByteArray(kHeader, kHeaderSize);
  return c;
}

// The copy still is the file that was read: same file, size and time.
bool sameFile(const QString& file, const struct stat& was) {
  struct stat now;
  return ::stat(QFile::encodeName(file).constData(), &now) == 0 && now.st_dev == was.st_dev &&
         now.st_ino == was.st_ino && now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

QByteArray readWhole(const QString& file, bool* ok) {
  QFile f(file);
  *ok = f.open(QIODevice::ReadOnly);
  return *ok ? f.readAll() : QByteArray();
}

} // namespace

int applyPending(const QString& prefix) {
  QList<Entry> list = pending(prefix);
  if (list.isEmpty()) return 0;
  int swapped = 0;
  QList<Entry> keep;
  for (const Entry& e : list) {
    auto drop = [&] { QFile::remove(e.copyFile); };
    if (!(fingerprint(e.hiveFile) == e.hiveState)) {
      drop();  // changed since the copy was written
      continue;
    }
    // Parsed when it was handed over; now only checked to be the same whole file.
    const CopyCheck copy = checkCopy(e.copyFile);
    if (!copy.opened) continue;  // missing copy: nothing to apply
    if (copy.size == 0 || copy.size != e.copySize || copy.digest != e.copyDigest || !copy.hiveHeader) {
      drop();
      continue;
    }
    if (!QFileInfo(e.hiveFile).isFile() || ::access(QFile::encodeName(e.hiveFile).constData(), R_OK) != 0) {
      keep.append(e);
      continue;
    }
    QString why;
    // The old hive becomes the backup by a second name of its file, the copy the hive by
    // renaming it; bytes are copied only where the files lie on different file systems.
    bool crossDevice = false;
    if (fault(Step::BackupWritten)) {
      keep.append(e);
      continue;
    }
    if (!e.backupFile.isEmpty() && !HiveFileSwap::keepAs(e.hiveFile, e.backupFile, &why, &crossDevice)) {
      bool read = false;
      const QByteArray old = crossDevice ? readWhole(e.hiveFile, &read) : QByteArray();
      if (!read || !HiveFile::writeAtomically(e.backupFile, old, &why)) {
        keep.append(e);
        continue;
      }
    }
    if (fault(Step::HiveWritten) || !sameFile(e.copyFile, copy.state)) {
      keep.append(e);
      continue;
    }
    if (!HiveFileSwap::moveInto(e.copyFile, e.hiveFile, &why, &crossDevice)) {
      bool read = false;
      const QByteArray bytes = crossDevice ? readWhole(e.copyFile, &read) : QByteArray();
      if (!read || bytes.size() != e.copySize || digest(bytes) != e.copyDigest ||
          !HiveFile::writeAtomically(e.hiveFile, bytes, &why)) {
        keep.append(e);
        continue;
      }
    }
    if (fault(Step::EntryDropped)) return swapped + 1;  // entry stays; its fingerprint no longer matches
    QFile::remove(e.copyFile);
    ++swapped;
  }
  writeList(prefix, keep, nullptr);
  return swapped;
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
