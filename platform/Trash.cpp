#include "platform/Trash.h"

#include "platform/AtomicFile.h"
#include "platform/Machine.h"
#include "platform/Volumes.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Trash::Item;

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

win::DWORD errorFromErrno(int e) {
  switch (e) {
  case ENOENT:
    return win::ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return win::ERROR_PATH_NOT_FOUND;
  case EEXIST:
    return win::ERROR_ALREADY_EXISTS;
  case EBUSY:
    return win::ERROR_SHARING_VIOLATION;
  default:
    return win::ERROR_ACCESS_DENIED;
  }
}

bool setError(win::DWORD* error, win::DWORD code) {
  if (error)
    *error = code;
  return false;
}

// Top folder of the mount that holds a path: the mount table's mount point, else (no table)
// the last parent on the same device.
QString topDirOf(const QString& hostPath) {
  const QString fromTable = platform::Volumes::mountPointOf(hostPath);
  if (!fromTable.isEmpty())
    return fromTable;
  struct stat st {};
  QString current = QFileInfo(hostPath).absoluteFilePath();
  if (::lstat(enc(current).constData(), &st) != 0)
    return {};
  const dev_t device = st.st_dev;
  while (current != u"/") {
    const QString parent = QFileInfo(current).absolutePath();
    struct stat pst {};
    if (::stat(enc(parent).constData(), &pst) != 0 || pst.st_dev != device)
      break;
    current = parent;
  }
  return current;
}

// The path with its folders resolved (the entry itself kept, so a link is trashed as a link).
QString resolvedFolders(const QString& path) {
  const QFileInfo info(path);
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty())
    return path;
  return (folder == u"/" ? QString() : folder) + u'/' + info.fileName();
}

bool isPlainDir(const QString& path, bool ownedByUs) {
  struct stat st {};
  if (::lstat(enc(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return !ownedByUs || st.st_uid == ::getuid();
}

bool makeTrashFolders(const QString& trash) {
  for (const QString& sub : {QString(), QStringLiteral("/files"), QStringLiteral("/info")}) {
    const QString dir = trash + sub;
    if (!isPlainDir(dir, false)) {
      if (::mkdir(enc(dir).constData(), 0700) != 0 && errno != EEXIST)
        return false;
      if (!isPlainDir(dir, false))
        return false;
    }
  }
  return true;
}

// The trash of a volume top folder: $topdir/.Trash/$uid when .Trash is a real sticky folder,
// else $topdir/.Trash-$uid (created). Empty when neither can be used.
QString volumeTrash(const QString& topDir, bool create) {
  const QString uid = QString::number(::getuid());
  const QString base = topDir == u"/" ? QString() : topDir;
  const QString shared = base + QStringLiteral("/.Trash");
  struct stat st {};
  if (::lstat(enc(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const QString mine = shared + u'/' + uid;
    if (isPlainDir(mine, true) || (create && makeTrashFolders(mine) && isPlainDir(mine, true)))
      return mine;
  }
  const QString own = base + QStringLiteral("/.Trash-") + uid;
  if (isPlainDir(own, true))
    return (!create || makeTrashFolders(own)) ? own : QString();
  if (create && makeTrashFolders(own) && isPlainDir(own, true))
    return own;
  return {};
}

qint64 treeSize(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return 0;
  if (!S_ISDIR(st.st_mode))
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
  qint64 total = 0;
  if (DIR* dir = ::opendir(path.constData())) {
    while (const struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      total += treeSize(path + '/' + e->d_name);
    }
    ::closedir(dir);
  }
  return total;
}

bool removeTree(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(st.st_mode))
    return ::unlink(path.constData()) == 0;
  // A folder without write or search rights could not be emptied.
  if ((st.st_mode & 0700) != 0700)
    ::chmod(path.constData(), (st.st_mode & 07777) | 0700);
  bool ok = true;
  if (DIR* dir = ::opendir(path.constData())) {
    while (const struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      ok = removeTree(path + '/' + e->d_name) && ok;
    }
    ::closedir(dir);
  }
  return ::rmdir(path.constData()) == 0 && ok;
}

bool copyTree(const QByteArray& from, const QByteArray& to) {
  struct stat st {};
  if (::lstat(from.constData(), &st) != 0)
    return false;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(from.constData(), target, sizeof target - 1);
    return n >= 0 && ::symlink(QByteArray(target, int(n)).constData(), to.constData()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (!QFile::copy(QFile::decodeName(from), QFile::decodeName(to)))
      return false;
    ::chmod(to.constData(), st.st_mode & 07777);
    return true;
  }
  if (::mkdir(to.constData(), 0700) != 0)
    return false;
  bool ok = true;
  if (DIR* dir = ::opendir(from.constData())) {
    while (const struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      ok = copyTree(from + '/' + e->d_name, to + '/' + e->d_name) && ok;
    }
    ::closedir(dir);
  }
  ::chmod(to.constData(), st.st_mode & 07777);
  return ok;
}

// Moves within a file system, or copies and deletes across them.
bool moveTree(const QByteArray& from, const QByteArray& to, win::DWORD* error) {
  if (::rename(from.constData(), to.constData()) == 0)
    return true;
  if (errno != EXDEV)
    return setError(error, errorFromErrno(errno));
  if (!copyTree(from, to)) {
    removeTree(to);
    return setError(error, win::ERROR_ACCESS_DENIED);
  }
  if (!removeTree(from))
    return setError(error, win::ERROR_ACCESS_DENIED);
  return true;
}

// "report.txt" -> "report.2.txt"; folders and names without extension get ".2" at the end.
QString numberedName(const QString& name, int n, bool folder) {
  const int dot = folder ? -1 : int(name.lastIndexOf(u'.'));
  if (dot <= 0)
    return name + u'.' + QString::number(n);
  return name.left(dot) + u'.' + QString::number(n) + name.mid(dot);
}

// The directorysizes cache: "size mtime percent-encoded-name" per trashed folder.
void updateDirectorySizes(const QString& trash, const QString& removeName, const QString& addLine) {
  const QString path = trash + QStringLiteral("/directorysizes");
  QFile file(path);
  QByteArray kept;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray encodedName = QUrl::toPercentEncoding(removeName, "/");
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty())
        continue;
      const QList<QByteArray> fields = line.split(' ');
      if (!removeName.isEmpty() && fields.size() >= 3 && fields.at(2) == encodedName)
        continue;
      kept += line + '\n';
    }
    file.close();
  }
  if (!addLine.isEmpty())
    kept += addLine.toUtf8() + '\n';
  if (kept.isEmpty())
    QFile::remove(path);
  else
    platform::AtomicFile::replace(path, kept, false);
}

QList<QString> knownTrashes() {
  QList<QString> trashes;
  QSet<QString> seen;
  auto add = [&](const QString& trash) {
    if (trash.isEmpty() || !isPlainDir(trash, false))
      return;
    const QString key = QFileInfo(trash).canonicalFilePath();
    if (key.isEmpty() || seen.contains(key))
      return;
    seen.insert(key);
    trashes.append(trash);
  };
  add(platform::Trash::homeTrash());
  if (const platform::Machine* machine = platform::Machine::current()) {
    const QDir devices(machine->prefix() + QStringLiteral("/dosdevices"));
    for (const QString& name : devices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      if (name.size() != 2 || name.at(1) != u':')
        continue;
      const QString root = platform::WinPath::toHost(name.toUpper() + u'\\');
      if (root.isEmpty() || !QFileInfo(root).isDir())
        continue;
      const QString top = topDirOf(root);
      if (top.isEmpty())
        continue;
      // Both trash folders a volume may hold: the shared one and the user's own.
      const QString uid = QString::number(::getuid());
      const QString base = top == u"/" ? QString() : top;
      struct stat st {};
      const QString shared = base + QStringLiteral("/.Trash");
      if (::lstat(enc(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
          isPlainDir(shared + u'/' + uid, true))
        add(shared + u'/' + uid);
      if (isPlainDir(base + QStringLiteral("/.Trash-") + uid, true))
        add(base + QStringLiteral("/.Trash-") + uid);
    }
  }
  return trashes;
}

bool readItem(const QString& trash, const QString& infoFile, Item* item) {
  QFile file(trash + QStringLiteral("/info/") + infoFile);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QByteArray path;
  QByteArray date;
  bool inSection = false;
  for (QByteArray line : file.readAll().split('\n')) {
    line = line.trimmed();
    if (line.startsWith('[')) {
      inSection = line == "[Trash Info]";
      continue;
    }
    if (!inSection)
      continue;
    if (line.startsWith("Path="))
      path = line.mid(5);
    else if (line.startsWith("DeletionDate="))
      date = line.mid(13);
  }
  if (path.isEmpty())
    return false;
  item->trashFolder = trash;
  item->name = infoFile.left(infoFile.size() - 10);
  QString original = QFile::decodeName(QByteArray::fromPercentEncoding(path));
  if (!original.startsWith(u'/')) {
    // A volume trash keeps paths relative to its top folder.
    QString top = QFileInfo(trash).absolutePath();
    if (QFileInfo(top).fileName() == u".Trash")
      top = QFileInfo(top).absolutePath();
    original = QDir::cleanPath(top + u'/' + original);
  }
  item->originalHostPath = original;
  item->originalWindowsPath = platform::WinPath::toWindows(original);
  item->deletionDate = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
  struct stat st {};
  if (::lstat(enc(item->filesPath()).constData(), &st) != 0)
    return false;  // an info file without its file is no item
  item->isFolder = S_ISDIR(st.st_mode);
  item->size = treeSize(enc(item->filesPath()));
  return true;
}

} // namespace

namespace platform::Trash {

QString homeTrash() {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty() || !QDir::isAbsolutePath(data))
    data = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

QByteArray trashInfoText(const QString& pathInInfo, const QDateTime& deletionDate) {
  return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromUtf8(enc(pathInInfo)), "/") +
         "\nDeletionDate=" + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

bool moveToTrash(const QString& hostPath, Item* item, win::DWORD* error) {
  const QString source = QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
  struct stat st {};
  if (::lstat(enc(source).constData(), &st) != 0)
    return setError(error, errorFromErrno(errno));
  if (source == u"/")
    return setError(error, win::ERROR_ACCESS_DENIED);

  // The user's trash when the file lives on its mount, else the volume's own trash; a volume
  // without a usable trash sends the file home by copying.
  const QString home = homeTrash();
  QDir().mkpath(QFileInfo(home).absolutePath());
  const bool homeUsable = makeTrashFolders(home);
  const QString resolved = resolvedFolders(source);
  // The entry's folder decides the mount (a link is trashed as a link, wherever it points).
  const QString top = topDirOf(QFileInfo(resolved).absolutePath());
  QString trash;
  QString pathInInfo = resolved;
  if (homeUsable && !top.isEmpty() && topDirOf(home) == top) {
    trash = home;
  } else {
    trash = top.isEmpty() ? QString() : volumeTrash(top, true);
    if (!trash.isEmpty())
      pathInInfo = QDir(top).relativeFilePath(resolved);
    else if (homeUsable)
      trash = home;
    else
      return setError(error, win::ERROR_ACCESS_DENIED);
  }
  // Trashing the trash itself (or a folder holding it) is refused.
  const QString trashResolved = QFileInfo(trash).canonicalFilePath();
  for (const QString& path : {source, resolved})
    if (trash == path || trash.startsWith(path + u'/') || trashResolved == path ||
        trashResolved.startsWith(path + u'/'))
      return setError(error, win::ERROR_ACCESS_DENIED);

  const QDateTime now = QDateTime::currentDateTime();
  const QString baseName = QFileInfo(source).fileName();
  const bool folder = S_ISDIR(st.st_mode);
  QString name;
  // The info file is created exclusively first: that claims the name.
  for (int n = 1; n < 100000 && name.isEmpty(); ++n) {
    const QString candidate = n == 1 ? baseName : numberedName(baseName, n, folder);
    const QByteArray info = enc(trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo"));
    struct stat existing {};
    if (::lstat(enc(trash + QStringLiteral("/files/") + candidate).constData(), &existing) == 0)
      continue;
    const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return setError(error, errorFromErrno(errno));
    }
    const QByteArray text = trashInfoText(pathInInfo, now);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written) {
      ::unlink(info.constData());
      return setError(error, win::ERROR_ACCESS_DENIED);
    }
    name = candidate;
  }
  if (name.isEmpty())
    return setError(error, win::ERROR_ALREADY_EXISTS);

  Item result;
  result.trashFolder = trash;
  result.name = name;
  result.originalHostPath = resolved;
  result.originalWindowsPath = WinPath::toWindows(resolved);
  result.deletionDate = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
  result.isFolder = folder;
  result.size = treeSize(enc(source));

  win::DWORD moveError = 0;
  if (!moveTree(enc(source), enc(result.filesPath()), &moveError)) {
    ::unlink(enc(result.infoPath()).constData());
    return setError(error, moveError ? moveError : win::DWORD(win::ERROR_ACCESS_DENIED));
  }
  if (folder) {
    struct stat infoSt {};
    ::stat(enc(result.infoPath()).constData(), &infoSt);
    updateDirectorySizes(trash, QString(),
                         QString::number(result.size) + u' ' + QString::number(qint64(infoSt.st_mtim.tv_sec)) +
                             u' ' + QString::fromLatin1(QUrl::toPercentEncoding(name, "/")));
  }
  if (item)
    *item = result;
  if (error)
    *error = 0;
  return true;
}

QList<Item> items() {
  QList<Item> list;
  for (const QString& trash : knownTrashes()) {
    const QDir info(trash + QStringLiteral("/info"));
    for (const QString& file : info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden, QDir::Name)) {
      Item item;
      if (readItem(trash, file, &item))
        list.append(item);
    }
  }
  return list;
}

void query(qint64* count, qint64* bytes) {
  qint64 c = 0;
  qint64 b = 0;
  for (const Item& item : items()) {
    ++c;
    b += item.size;
  }
  if (count)
    *count = c;
  if (bytes)
    *bytes = b;
}

bool restore(const Item& item, win::DWORD* error) {
  struct stat st {};
  if (::lstat(enc(item.filesPath()).constData(), &st) != 0)
    return setError(error, win::ERROR_FILE_NOT_FOUND);
  if (::lstat(enc(item.originalHostPath).constData(), &st) == 0)
    return setError(error, win::ERROR_ALREADY_EXISTS);
  QDir().mkpath(QFileInfo(item.originalHostPath).absolutePath());
  if (!moveTree(enc(item.filesPath()), enc(item.originalHostPath), error))
    return false;
  ::unlink(enc(item.infoPath()).constData());
  if (item.isFolder)
    updateDirectorySizes(item.trashFolder, item.name, QString());
  if (error)
    *error = 0;
  return true;
}

bool remove(const Item& item) {
  const bool ok = removeTree(enc(item.filesPath()));
  if (ok)
    ::unlink(enc(item.infoPath()).constData());
  if (item.isFolder)
    updateDirectorySizes(item.trashFolder, item.name, QString());
  return ok;
}

bool emptyAll() {
  bool ok = true;
  for (const QString& trash : knownTrashes()) {
    for (const char* sub : {"/files", "/info"}) {
      const QByteArray folder = enc(trash) + sub;
      if (DIR* dir = ::opendir(folder.constData())) {
        while (const struct dirent* e = ::readdir(dir)) {
          if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
          ok = removeTree(folder + '/' + e->d_name) && ok;
        }
        ::closedir(dir);
      }
    }
    QFile::remove(trash + QStringLiteral("/directorysizes"));
  }
  return ok;
}

} // namespace platform::Trash
