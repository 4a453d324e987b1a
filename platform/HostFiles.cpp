/*
 * Wraps the system's file calls for paths taken as they are spelled, with QFile's encoding between
 * QString and the bytes the system sees. Reading, listing, replacing a file and setting its mode
 * start from open here, so they share its close-on-exec flag and its ENOENT for an empty path.
 * Reading, replacing and setting the mode then continue in MachineFiles on the opened handle. The
 * remaining disk calls give the path straight to the system.
 */
#include "platform/HostFiles.h"

#include "platform/MachineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::HostFiles {

namespace {

QByteArray local(const QString& path) { return QFile::encodeName(path); }

} // namespace

int open(const QString& path, int flags, mode_t mode) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  return ::open(local(path).constData(), flags | O_CLOEXEC, mode);
}

bool read(const QString& path, qint64 cap, QByteArray* out) {
  out->clear();
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the program's controlling one.
  MachineFiles::Fd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  return fd.valid() && MachineFiles::readOpenFile(fd.get(), cap, out);
}

QByteArray readSmall(const QString& path, qint64 cap) {
  QByteArray out;
  // Bytes that a failed read may have left are dropped, so a caller never takes a part for the
  // whole.
  if (!read(path, cap, &out))
    out.clear();
  return out;
}

bool write(const QString& path, const QByteArray& bytes, mode_t mode) {
  const qsizetype cut = path.lastIndexOf(u'/');
  // The path needs a slash and a name after it: "file" and "/tmp/" both end here with EINVAL.
  if (cut < 0 || cut + 1 >= path.size()) {
    errno = EINVAL;
    return false;
  }
  // O_PATH suffices for a handle that only serves as the base for names, and asks for no right to
  // read the folder. For "/x" the cut is 0 and the part before it is empty, so the root is named
  // outright.
  MachineFiles::Fd dir(open(cut == 0 ? QStringLiteral("/") : path.left(cut), O_PATH | O_DIRECTORY));
  if (!dir.valid())
    return false;
  MachineFiles::WriteOptions o;
  o.mode = mode;
  o.makeFolders = false;
  return MachineFiles::writeFile(dir.get(), local(path.mid(cut + 1)), bytes, o);
}

bool status(const QString& path, struct stat* st, bool followLinks) {
  const QByteArray p = local(path);
  return !p.isEmpty() && (followLinks ? ::stat(p.constData(), st) : ::lstat(p.constData(), st)) == 0;
}

bool exists(const QString& path) {
  struct stat st;
  // The link itself is looked at, so a link whose target is missing still exists here, while
  // isFolder and isFile say false for it.
  return status(path, &st, false);
}

bool isFolder(const QString& path) {
  struct stat st;
  return status(path, &st) && S_ISDIR(st.st_mode);
}

bool isFile(const QString& path) {
  struct stat st;
  return status(path, &st) && S_ISREG(st.st_mode);
}

QStringList list(const QString& folder) {
  QStringList names;
  const int fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return names;
  // From here the stream owns the descriptor and closedir closes it; only when fdopendir fails
  // must it be closed by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Only the exact names "." and ".." are skipped; hidden names such as ".x" or "..x" stay in
    // the list.
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
      continue;
    names << QFile::decodeName(n);
  }
  ::closedir(d);
  return names;
}

QString linkTarget(const QString& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(local(path).constData(), buffer, sizeof buffer);
  // readlink adds no ending zero and cuts a long target without an error. A result that fills the
  // whole buffer may therefore be cut, and gives an empty string instead of a wrong path.
  return n > 0 && std::size_t(n) < sizeof buffer ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

bool remove(const QString& path) {
  const QByteArray p = local(path);
  if (::unlink(p.constData()) == 0 || errno == ENOENT)
    return true;
  // unlink refuses a folder with EISDIR or EPERM, depending on the system. rmdir then removes it
  // only when it is empty.
  return (errno == EISDIR || errno == EPERM) && (::rmdir(p.constData()) == 0 || errno == ENOENT);
}

// Tries the deepest folder first and climbs only on ENOENT. With only "/a" present, "/a/b/c"
// fails, the call for "/a/b" makes that folder, and the second mkdir makes "c". Folders made on
// the way stay if a later step fails.
bool makeFolders(const QString& path, mode_t mode) {
  QByteArray p = local(path);
  // With its last slash kept, "/a/b/" would give "/a/b" as its own parent below.
  while (p.size() > 1 && p.endsWith('/'))
    p.chop(1);
  if (p.isEmpty())
    return false;
  // EEXIST also comes for a file of that name, so isFolder decides.
  if (::mkdir(p.constData(), mode) == 0 || errno == EEXIST)
    return isFolder(path);
  if (errno != ENOENT)
    return false;
  const qsizetype cut = p.lastIndexOf('/');
  if (cut <= 0 || !makeFolders(QFile::decodeName(p.left(cut)), mode))
    return false;
  // Another process may have made the folder since the first try, so EEXIST is accepted again.
  return (::mkdir(p.constData(), mode) == 0 || errno == EEXIST) && isFolder(path);
}

bool rename(const QString& from, const QString& to) {
  return ::rename(local(from).constData(), local(to).constData()) == 0;
}

QString realPath(const QString& path) {
  if (path.isEmpty())
    return {};
  char* real = ::realpath(local(path).constData(), nullptr);
  if (!real)
    return {};
  const QString out = QFile::decodeName(real);
  // realpath allocated the buffer with malloc because it was given null, so free releases it.
  std::free(real);
  return out;
}

bool isExecutable(const QString& path) {
  return isFile(path) && ::access(local(path).constData(), X_OK) == 0;
}

QString homeFolder() { return QDir::homePath(); }

QString tempFolder() { return QDir::tempPath(); }

QString userHome() {
  const QString home = qEnvironmentVariable("HOME");
  return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

QString userDataFolder() {
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (QDir::isAbsolutePath(xdg))
    return QDir::cleanPath(xdg);
  const QString home = userHome();
  return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QString absolute(const QString& path) {
  if (path.isEmpty())
    return {};
  return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

QString fileNameOf(const QString& path) {
  QString p = path;
  // "a/b/" gives "b" like "a/b"; a lone "/" is kept and gives an empty name.
  while (p.size() > 1 && p.endsWith(u'/'))
    p.chop(1);
  return p.mid(p.lastIndexOf(u'/') + 1);
}

QString folderOf(const QString& path) {
  const QString full = absolute(path);
  const qsizetype cut = full.lastIndexOf(u'/');
  return cut <= 0 ? QStringLiteral("/") : full.left(cut);
}

bool accessible(const QString& path, int mode) {
  const QByteArray p = local(path);
  if (p.isEmpty()) {
    errno = ENOENT;
    return false;
  }
  return ::access(p.constData(), mode) == 0;
}

bool setMode(const QString& path, mode_t mode) {
  // Through a handle of the entry itself: a link in its place is refused, never followed.
  MachineFiles::Fd fd(open(path, O_PATH | O_NOFOLLOW));
  // The mask drops the file type bits, so a whole st_mode can be passed in.
  return fd.valid() && MachineFiles::setModeOf(fd.get(), mode & 07777);
}

void* loadLibrary(const QByteArray& nameOrPath, QString* error) {
  void* handle = ::dlopen(nameOrPath.constData(), RTLD_NOW | RTLD_LOCAL);
  // dlerror hands out the latest message once and clears it, so it is read right after the
  // failure.
  if (!handle && error) *error = QString::fromLocal8Bit(::dlerror());
  return handle;
}

void watchFolder(const QString& folder, QObject* owner, std::function<void()> changed) {
  auto* watch = new QFileSystemWatcher(owner);
  watch->addPath(folder);
  // Owner is both the watcher's parent and the connection's context, so its end stops the calls.
  QObject::connect(watch, &QFileSystemWatcher::directoryChanged, owner, [changed = std::move(changed)] { changed(); });
}

} // namespace platform::HostFiles
