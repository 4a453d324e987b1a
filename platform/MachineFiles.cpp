/*
 * Reaches files below a folder held open as a descriptor, so that neither links nor ".." carry
 * openBeneath and the calls built on it out of that folder. A host path first becomes a Place
 * (root descriptor and relative path) in placeOfHost, whose root comes from the short list kept by
 * prefixRoot. Lookups then go through openat2 or a walk by hand, and changes mostly act on one
 * name inside the folder openParent gives. Errors travel in errno. The kernel switch, the gap hook
 * and the list of roots are shared by the whole process.
 */
#include "platform/MachineFiles.h"

#include "platform/HostFiles.h"

#include "platform/Machine.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform::MachineFiles {

// Ownership moves: the other handle gives up its number, and reset closes what this one held
// before.
Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

// The old descriptor is closed first and a negative number means none. Passing the number already
// held would close it and then keep a dead number.
void Fd::reset(int fd) {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

namespace {

// True while openat2 is worth trying. resolveBeneath clears it after ENOSYS or EPERM, so later
// calls go straight to the walk; it then stays off until setKernelResolve turns it on.
std::atomic<bool> g_kernel{true};
std::mutex g_hookMutex;
std::function<void(const char*)> g_hook;
// Read without the mutex, so a gap costs one atomic load while no hook is set.
std::atomic<bool> g_hookSet{false};

// Counted over a whole walk, not per component: the 40th link is still followed, the 41st fails
// with ELOOP. Without the limit two links that name each other would be followed for ever.
constexpr int kMaxLinks = 40;

// Gives -1 so that an int function can return it directly. Functions returning bool write
// failWith(e) == 0, which sets errno and is false, as -1 is not 0.
int failWith(int err) {
  errno = err;
  return -1;
}

// Components of a relative path; false for an absolute one.
bool split(const QByteArray& relative, QList<QByteArray>* parts) {
  // Empty components vanish: "a//b/" becomes a, b and ".", and an empty path gives an empty list,
  // which callers take as the root itself.
  parts->clear();
  if (relative.startsWith('/')) return false;
  for (const QByteArray& p : relative.split('/'))
    if (!p.isEmpty()) parts->append(p);
  // A trailing "/" asks for a folder, as "/." does: the component before it is followed.
  if (relative.endsWith('/') && !parts->isEmpty()) parts->append(".");
  return true;
}

// The folders entered below the root, so ".." goes back by descriptor and never above the root.
class Stack {
public:
  // The root is borrowed and stays open. Descriptors given to push belong to the stack and are
  // closed by up() or the destructor.
  explicit Stack(int root) : m_root(root) {}
  ~Stack() {
    for (int fd : m_fds) ::close(fd);
  }
  int top() const { return m_fds.empty() ? m_root : m_fds.back(); }
  // False at the root, where there is nothing to go back to; the walk turns that into EXDEV.
  bool up() {
    if (m_fds.empty()) return false;
    ::close(m_fds.back());
    m_fds.pop_back();
    return true;
  }
  void push(int fd) { m_fds.push_back(fd); }
  void reset() {
    while (up()) {
    }
  }

private:
  int m_root;
  std::vector<int> m_fds;
};

// The host path of a folder descriptor, as the kernel names it; empty when unknown.
QByteArray pathOfFd(int fd) {
  char proc[64], buffer[4096];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(proc, buffer, sizeof buffer);
  // readlink neither ends the text with a zero byte nor reports a cut, so a completely filled
  // buffer counts as unknown. Descriptors without a path, such as "pipe:[123]", are dropped by the
  // test for the leading slash.
  if (n <= 0 || n == ssize_t(sizeof buffer) || buffer[0] != '/') return {};
  return QByteArray(buffer, n);
}

// The target of the link Fd (opened with O_PATH | O_NOFOLLOW) as components put in front of Todo.
// An absolute target leads out unless it names a place below the root itself (RootPath): then
// the walk starts again at the root (*Restart).
bool spliceLink(int linkFd, QList<QByteArray>* todo, int* links, const QByteArray& rootPath, bool* restart) {
  *restart = false;
  if (++*links > kMaxLinks) return failWith(ELOOP) == 0;
  char buffer[4096];
  // The empty name reads the link the descriptor itself holds, so an entry swapped in under the
  // same name meanwhile is not the one read.
  const ssize_t n = ::readlinkat(linkFd, "", buffer, sizeof buffer);
  if (n <= 0 || n == ssize_t(sizeof buffer)) return failWith(n < 0 ? errno : ENAMETOOLONG) == 0;
  QByteArray target(buffer, qsizetype(n));
  // With the root at /home/u/m, the target /home/u/m/c/d becomes c/d and is walked again from the
  // root. /home/u/m2/c fails with EXDEV, because the text compared ends in a slash. If the path of
  // the root is unknown, an absolute target counts as leading out.
  if (target.startsWith('/')) {
    if (rootPath.isEmpty()) return failWith(EXDEV) == 0;
    if (target == rootPath) {
      target = ".";
    } else if (target.startsWith(QByteArray(rootPath + '/'))) {
      target = target.mid(rootPath.size() + 1);
      if (target.isEmpty()) target = ".";
    } else {
      return failWith(EXDEV) == 0;
    }
    *restart = true;
  }
  QList<QByteArray> parts;
  split(target, &parts);
  // Going backwards keeps the order: the target a/b put before a remaining c gives a, b, c.
  for (qsizetype i = parts.size() - 1; i >= 0; --i) todo->prepend(parts.at(i));
  return true;
}

int kernelOpen(int root, const QByteArray& relative, int flags, mode_t mode) {
  struct open_how how {};
  how.flags = quint64(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  // The kernel itself answers EXDEV for a ".." above the root and for an absolute link, even one
  // that names a place inside. That is why resolveBeneath asks the walk again after EXDEV.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // An empty path means the root itself, but the kernel answers an empty name with ENOENT.
  const char* path = relative.isEmpty() ? "." : relative.constData();
  // The tries are bounded so that constant renaming elsewhere cannot hold the caller. After the
  // eighth, errno is still EAGAIN and resolveBeneath goes on to the walk.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
    // EAGAIN: a rename elsewhere raced the check; the kernel asks to try again.
    if (fd >= 0 || errno != EAGAIN) return int(fd);
  }
  return -1;
}

} // namespace

void setKernelResolve(bool enabled) { g_kernel.store(enabled, std::memory_order_relaxed); }

void setGapHook(std::function<void(const char*)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = std::move(hook);
  // Set after the hook is in place and under the same lock, so the flag and the function change
  // together for anyone who takes the mutex.
  g_hookSet.store(bool(g_hook), std::memory_order_release);
}

void atGap(const char* gap) {
  if (!g_hookSet.load(std::memory_order_acquire)) return;
  // The hook is copied and called outside the lock, since it may call setGapHook or reach another
  // gap, which would deadlock on g_hookMutex. A copy taken just before a change may therefore
  // still run once afterwards.
  std::function<void(const char*)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) hook(gap);
}

int openBeneathByWalk(int root, const QByteArray& relative, int flags, mode_t mode) {
  QList<QByteArray> todo;
  if (!split(relative, &todo)) return failWith(EXDEV);
  // The root is opened anew, so the caller gets a descriptor of its own to close and the borrowed
  // root stays open.
  if (todo.isEmpty()) return ::openat(root, ".", flags | O_CLOEXEC, mode);
  Stack stack(root);
  int links = 0;
  bool restart = false;
  // Absolute links that name a place below the root are followed from the root.
  const QByteArray rootPath = pathOfFd(root);
  while (!todo.isEmpty()) {
    const QByteArray part = todo.takeFirst();
    if (part == ".") {
      if (todo.isEmpty()) return ::openat(stack.top(), ".", flags | O_CLOEXEC, mode);
      continue;
    }
    if (part == "..") {
      if (!stack.up()) return failWith(EXDEV);
      if (todo.isEmpty()) return ::openat(stack.top(), ".", flags | O_CLOEXEC, mode);
      continue;
    }
    atGap("walk");
    if (!todo.isEmpty()) {
      // O_PATH with O_NOFOLLOW holds the entry whatever it is, a link included, without opening
      // its content. The type check, the reading of the link and the step into the folder then all
      // concern this one entry.
      Fd step(::openat(stack.top(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!step.valid()) return -1;
      struct stat st;
      if (::fstat(step.get(), &st) != 0) return -1;
      if (S_ISLNK(st.st_mode)) {
        if (!spliceLink(step.get(), &todo, &links, rootPath, &restart)) return -1;
        // A target rewritten against the root must start there. A relative one keeps the stack,
        // since it counts from the folder that holds the link, and the link itself is never
        // pushed.
        if (restart) stack.reset();
        continue;
      }
      if (!S_ISDIR(st.st_mode)) return failWith(ENOTDIR);
      stack.push(step.release());
      continue;
    }
    // The last component: opened without following; a link in its place is read by hand.
    const int fd = ::openat(stack.top(), part.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // A caller that asked for O_NOFOLLOW gets the result as it is, which together with O_PATH may
    // be a descriptor of the link itself.
    if (flags & O_NOFOLLOW) return fd;
    // A link in last place shows itself in several ways. With O_PATH the open succeeds and holds
    // the link, so fstat has to tell. Otherwise the open fails with ELOOP, with ENOTDIR when
    // O_DIRECTORY was asked, or with EEXIST under O_CREAT and O_EXCL. Other errors are final.
    if (fd >= 0) {
      if (!(flags & O_PATH)) return fd;
      struct stat st;
      if (::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return fd;
      ::close(fd);
    } else if (errno != ELOOP && errno != ENOTDIR && errno != EEXIST) {
      return -1;
    }
    // Kept because looking at the entry again may change errno; if it turns out not to be a link,
    // this error is the answer.
    const int err = errno;
    Fd link(::openat(stack.top(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!link.valid() || ::fstat(link.get(), &st) != 0 || !S_ISLNK(st.st_mode)) return failWith(err);
    // O_EXCL never creates through a link, as open(2) refuses it.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return failWith(EEXIST);
    if (!spliceLink(link.get(), &todo, &links, rootPath, &restart)) return -1;
    if (restart) stack.reset();
  }
  // The link ended in "." or "..": the folder reached is the file.
  return ::openat(stack.top(), ".", flags | O_CLOEXEC, mode);
}

namespace {

int resolveBeneath(int root, const QByteArray& relative, int flags, mode_t mode);
bool inMachineOfAnother(int fd);

// The file Fd made at Relative below Root takes its owner as adoptFolderOwner says, once its
// folder is seen to hold that very file.
void adoptMade(int root, const QByteArray& relative, int fd) {
  if (!inMachineOfAnother(fd)) return;  // the folder is not looked up for nothing
  Parent parent;
  struct stat made, there;
  // The folder is looked up again after the file was made, and by then another entry may hold the
  // name. Device and inode must both match before the file takes an owner from this folder.
  if (!openParent(root, relative, false, &parent) || ::fstat(fd, &made) != 0 ||
      ::fstatat(parent.folder.get(), parent.name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      made.st_dev != there.st_dev || made.st_ino != there.st_ino)
    return;
  adoptFolderOwner(fd, parent.folder.get());
}

// Open with O_CREAT as root: a file made anew is told apart from one that was there (O_EXCL
// first), so only what this run made changes its owner.
template <typename Open>
int openMaking(int flags, Open open, const std::function<void(int)>& made) {
  // Only root creating a file takes the two steps. Success with O_EXCL proves the file is new, and
  // made() runs on it. EEXIST means something was there already, so it is opened with the caller's
  // own flags and keeps its owner. If the caller asked for O_EXCL itself, EEXIST is the final
  // answer.
  if (!(flags & O_CREAT) || ::geteuid() != 0) return open(flags);
  const int fd = open(flags | O_EXCL);
  if (fd < 0) return (flags & O_EXCL) || errno != EEXIST ? fd : open(flags);
  made(fd);
  return fd;
}

} // namespace

// The caller owns the descriptor returned, and an empty path opens the root itself. O_CLOEXEC is
// added on both ways below, so it need not be passed.
int openBeneath(int root, const QByteArray& relative, int flags, mode_t mode) {
  return openMaking(
      flags, [&](int f) { return resolveBeneath(root, relative, f, mode); },
      [&](int fd) { adoptMade(root, relative, fd); });
}

namespace {

int resolveBeneath(int root, const QByteArray& relative, int flags, mode_t mode) {
  // Stops the -1 of a root that failed to open, and AT_FDCWD as well, which is negative and would
  // make the working folder the root.
  if (root < 0) return failWith(EBADF);
  if (g_kernel.load(std::memory_order_relaxed)) {
    const int fd = kernelOpen(root, relative, flags, mode);
    // EXDEV may be an absolute link that names a place inside: the walk tells.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EAGAIN && errno != EXDEV)) return fd;
    if (errno == EXDEV) return openBeneathByWalk(root, relative, flags, mode);
    // No openat2 here (or a filter refuses it): the walk from now on.
    if (errno == ENOSYS || errno == EPERM) g_kernel.store(false, std::memory_order_relaxed);
  }
  // Also reached when the kernel kept answering EAGAIN. That leaves g_kernel on, since a race with
  // a rename does not mean openat2 is missing.
  return openBeneathByWalk(root, relative, flags, mode);
}

} // namespace

// Cuts at the last slash: "a/b/c" gives the folder a/b and the name c, and plain "c" gives the
// root. Links in the folder part are followed as long as they stay below the root. The last name
// is not looked up, so the caller decides what a link there means.
bool openParent(int root, const QByteArray& relative, bool create, Parent* out) {
  const qsizetype cut = relative.lastIndexOf('/');
  const QByteArray folder = cut < 0 ? QByteArray() : relative.left(cut);
  out->name = cut < 0 ? relative : relative.mid(cut + 1);
  // These names stand for a folder rather than an entry in one. Refusing them keeps the callers
  // from removing, renaming or replacing the root itself; "a/b/" is refused too, as its last name
  // is empty.
  if (out->name.isEmpty() || out->name == "." || out->name == "..") return failWith(EINVAL) == 0;
  if (create && !folder.isEmpty() && !makeFolders(root, folder)) return false;
  out->folder.reset(openBeneath(root, folder, O_RDONLY | O_DIRECTORY));
  return out->folder.valid();
}

// Reads from the descriptor's current position, so a caller that has already read from it gets
// only the rest. Out is filled only on success.
bool readOpenFile(int fd, qint64 cap, QByteArray* out) {
  out->clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return failWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL) == 0;
  if (st.st_size > cap) return failWith(EFBIG) == 0;
  // Read to the end, whatever the size said: a file may grow, and stays under the cap.
  QByteArray data;
  // The spare byte leaves room for the read that finds the end: a file of 10 bytes gets a buffer
  // of 11, the first read returns 10 and the second 0, with no growing in between.
  data.resize(qsizetype(st.st_size) + 1);
  qsizetype have = 0;
  for (;;) {
    // The buffer never grows beyond one byte over the cap, and that byte is what reveals a file
    // too large. With a cap of 100, a file that keeps growing fills 101 bytes and ends in EFBIG
    // instead of being cut short.
    if (have == data.size()) {
      if (have > cap) return failWith(EFBIG) == 0;
      data.resize(qMin<qint64>(cap + 1, qint64(have) * 2 + 4096));
    }
    const ssize_t n = ::read(fd, data.data() + have, std::size_t(data.size() - have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    have += n;
  }
  if (have > cap) return failWith(EFBIG) == 0;
  data.truncate(have);
  *out = std::move(data);
  return true;
}

bool readFile(int root, const QByteArray& relative, qint64 cap, QByteArray* out) {
  out->clear();
  // Looked at before opening: opening a device or a pipe may do something by itself.
  Fd look(openBeneath(root, relative, O_PATH));
  if (!look.valid()) return false;
  struct stat seen;
  if (::fstat(look.get(), &seen) != 0) return false;
  if (!S_ISREG(seen.st_mode)) return failWith(S_ISDIR(seen.st_mode) ? EISDIR : EINVAL) == 0;
  atGap("read-open");
  // A pipe swapped in after the look does not block the open, and a terminal does not become the
  // controlling one of this process.
  Fd fd(openBeneath(root, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return false;
  struct stat now;
  if (::fstat(fd.get(), &now) != 0) return false;
  // The first descriptor is still open here, so the inode it holds cannot be freed and its number
  // given to a new file. Equal numbers therefore mean the same file.
  if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) return failWith(ESTALE) == 0;
  return readOpenFile(fd.get(), cap, out);
}

namespace {

// User attributes of the file a new one replaces.
void takeAttributes(int dir, const QByteArray& name, int fd) {
  const int old = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old < 0) return;
  struct stat st;
  if (::fstat(old, &st) == 0 && S_ISREG(st.st_mode)) {
    char names[4096];
    // The names come back as one block, each ended by a zero byte. If the list does not fit, n is
    // -1 and the loop does not run; attributes are carried over where possible and a failure does
    // not stop the write.
    const ssize_t n = ::flistxattr(old, names, sizeof names);
    for (ssize_t i = 0; i < n;) {
      const char* attr = names + i;
      i += ssize_t(std::strlen(attr)) + 1;
      if (std::strncmp(attr, "user.", 5) != 0) continue;
      QByteArray value(65536, Qt::Uninitialized);
      const ssize_t len = ::fgetxattr(old, attr, value.data(), std::size_t(value.size()));
      if (len >= 0) ::fsetxattr(fd, attr, value.constData(), std::size_t(len), 0);
    }
  }
  ::close(old);
}

} // namespace

// Fills a temporary file in the same folder and renames it over the name, so a reader finds the
// old content or the new, never a part. The temporary one gets its attributes, owner and mode
// before it takes the name. On an error it is removed and the old file stays.
bool writeFile(int root, const QByteArray& relative, const QByteArray& bytes, const WriteOptions& options) {
  static std::atomic<unsigned> counter{0};
  Parent parent;
  if (!openParent(root, relative, options.makeFolders, &parent)) return false;
  const int dir = parent.folder.get();
  // For prefs.ini this gives a name like .prefs.ini.trv4711-0.tmp. The process id keeps programs
  // apart and the counter keeps threads apart. Cutting the name to 100 bytes leaves room for the
  // additions within the usual limit of 255.
  const QByteArray tmp = '.' + parent.name.left(100) + ".trv" + QByteArray::number(qint64(::getpid())) + '-' +
                         QByteArray::number(counter.fetch_add(1)) + ".tmp";
  Fd fd(::openat(dir, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  int err = 0;
  while (left > 0 && !err) {
    const ssize_t n = ::write(fd.get(), p, std::size_t(left));
    // An interrupted write leaves err at 0, so the loop tries again with the same bytes; a short
    // write moves on by what was taken.
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) {
      p += n;
      left -= n;
    }
  }
  // Attributes come before the final mode, because writing user attributes needs write permission,
  // which a mode such as 0444 would no longer give. The sync follows both, so that content and
  // mode are on disk before the name changes.
  if (!err && options.keepExisting) takeAttributes(dir, parent.name, fd.get());
  if (!err && !readyToReplace(fd.get(), dir, parent.name, options.mode, options.keepExisting)) err = errno;
  if (!err && options.durable && ::fsync(fd.get()) != 0) err = errno;
  // Some file systems report a failed write only at close, so its result counts. Using release()
  // keeps the Fd from closing the number a second time.
  if (::close(fd.release()) != 0 && !err) err = errno;
  atGap("write-rename");
  // The rename replaces whatever entry holds the name, a link included, and never follows it.
  if (!err && ::renameat(dir, tmp.constData(), dir, parent.name.constData()) != 0) err = errno;
  if (err) {
    ::unlinkat(dir, tmp.constData(), 0);
    return failWith(err) == 0;
  }
  // The new file already has its name here, so a failure to sync the folder does not turn the
  // result into false.
  if (options.durable) ::fsync(dir);
  return true;
}

bool replaceContent(int root, const QByteArray& relative, const QByteArray& bytes, bool durable) {
  QByteArray real;
  // A rename replaces a link instead of writing through it. Resolving the link first keeps it in
  // place and replaces the file it names.
  if (!realRelative(root, relative, &real)) return false;
  struct stat st;
  // Replacing by rename asks only for permission on the folder, so a file without the owner's
  // write bit has to be refused here. An entry that does not exist passes and is made with mode
  // 0644.
  if (statEntry(root, real, &st) && (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)))
    return failWith(EACCES) == 0;
  WriteOptions o;
  o.mode = 0644;
  o.keepExisting = true;
  o.durable = durable;
  o.makeFolders = false;
  return writeFile(root, real, bytes, o);
}

// Gives the path of the file behind a link in last place. An entry that is no link, or does not
// exist, comes back as written, and links among its folders are then left in the path.
bool realRelative(int root, const QByteArray& relative, QByteArray* real) {
  Parent parent;
  if (!openParent(root, relative, false, &parent)) return false;
  struct stat st;
  if (::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    *real = relative;
    return true;
  }
  Fd target(openBeneath(root, relative, O_PATH));
  if (!target.valid()) {
    // Only ENOENT can mean a dangling link. Other errors go back to the caller, EXDEV among them,
    // which tells it that the link leads out.
    if (errno != ENOENT) return false;
    // A dangling link inside: its target as written, below the link's folder.
    Fd link(::openat(parent.folder.get(), parent.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    char buffer[4096];
    const ssize_t n = link.valid() ? ::readlinkat(link.get(), "", buffer, sizeof buffer) : -1;
    if (n <= 0 || n == ssize_t(sizeof buffer) || buffer[0] == '/') return failWith(EXDEV) == 0;
    const qsizetype cut = relative.lastIndexOf('/');
    const QByteArray joined = (cut < 0 ? QByteArray() : relative.left(cut + 1)) + QByteArray(buffer, n);
    // Kept only when it stays below Root as written.
    QList<QByteArray> parts;
    // Counts how deep the path stands below the root. For a/l with the target ../b the joined path
    // a/../b gives 1, 0, 1 and is kept; with ../../b the depth reaches -1 and the answer is EXDEV.
    int depth = 0;
    split(joined, &parts);
    for (const QByteArray& part : parts) {
      depth += part == ".." ? -1 : part == "." ? 0 : 1;
      if (depth < 0) return failWith(EXDEV) == 0;
    }
    *real = joined;
    return true;
  }
  // The kernel names the file it opened; below Root it is the real place.
  const QByteArray path = pathOfFd(target.get()), rootPath = pathOfFd(root);
  if (path.isEmpty() || rootPath.isEmpty()) return failWith(ENOENT) == 0;
  // The slash keeps a neighbour like /x/m2 from passing as a place below /x/m.
  if (!path.startsWith(QByteArray(rootPath + '/'))) return failWith(EXDEV) == 0;
  *real = path.mid(rootPath.size() + 1);
  return true;
}

namespace {

// The folder Name this run made in Dir takes its owner as adoptFolderOwner says.
void adoptMadeFolder(int dir, const char* name) {
  if (::geteuid() != 0) return;
  // A readable descriptor rather than O_PATH, because fchown refuses the latter.
  const Fd made(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.valid()) adoptFolderOwner(made.get(), dir);
}

} // namespace

bool makeFolders(int root, const QByteArray& relative, mode_t mode) {
  QList<QByteArray> parts;
  if (!split(relative, &parts)) return failWith(EXDEV) == 0;
  QByteArray path;
  for (const QByteArray& part : parts) {
    // Grows as a, a/b, a/b/c and is looked up from the root each time, so a folder on the way may
    // be a link as long as it stays inside.
    path += (path.isEmpty() ? QByteArray() : QByteArray("/")) + part;
    Fd there(openBeneath(root, path, O_PATH | O_DIRECTORY));
    if (there.valid()) continue;
    // Only a missing entry is made; a plain file in the way ends the call with its own error.
    // EEXIST from mkdirat means someone else was faster, and the second open decides whether what
    // stands there is a folder.
    if (errno != ENOENT) return false;
    Parent parent;
    if (!openParent(root, path, false, &parent)) return false;
    if (::mkdirat(parent.folder.get(), parent.name.constData(), mode) == 0)
      adoptMadeFolder(parent.folder.get(), parent.name.constData());
    else if (errno != EEXIST)
      return false;
    there.reset(openBeneath(root, path, O_PATH | O_DIRECTORY));
    if (!there.valid()) return false;
  }
  return true;
}

bool removeEntry(int root, const QByteArray& relative) {
  Parent parent;
  // An entry that is already gone, or whose folder is gone, counts as removed. Folders are not
  // removed by this call, since unlinkat is given no AT_REMOVEDIR.
  if (!openParent(root, relative, false, &parent)) return errno == ENOENT;
  atGap("remove");
  return ::unlinkat(parent.folder.get(), parent.name.constData(), 0) == 0 || errno == ENOENT;
}

namespace {

bool removeTreeBelow(int dir, const char* name, int depth) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // A link is unlinked as an entry, so the tree it points to is left alone.
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
  // Each level keeps its listing open during the recursion, so the limit bounds descriptors as
  // well as stack.
  if (depth > 256) return failWith(ELOOP) == 0;
  const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  DIR* listing = ::fdopendir(sub);
  if (!listing) {
    ::close(sub);
    return false;
  }
  // All names are gathered first, since removing entries while readdir runs may make it pass over
  // others.
  QList<QByteArray> names;
  while (const dirent* e = ::readdir(listing)) {
    const QByteArray n(e->d_name);
    if (n != "." && n != "..") names.append(n);
  }
  bool ok = true;
  // The call stands left of the && so that the remaining entries are still tried after one has
  // failed.
  for (const QByteArray& n : names) ok = removeTreeBelow(::dirfd(listing), n.constData(), depth + 1) && ok;
  ::closedir(listing);
  return ok && (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

bool removeTreeAt(int folder, const QByteArray& name) {
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) return failWith(EINVAL) == 0;
  return removeTreeBelow(folder, name.constData(), 0);
}

bool removeTree(int root, const QByteArray& relative) {
  Parent parent;
  if (!openParent(root, relative, false, &parent)) return errno == ENOENT;
  return removeTreeAt(parent.folder.get(), parent.name);
}

// The target is stored as given. Whether it stays below the root is decided when openBeneath
// follows it.
bool makeLink(int root, const QByteArray& relative, const QByteArray& target) {
  if (target.isEmpty()) return failWith(EINVAL) == 0;
  Parent parent;
  if (!openParent(root, relative, false, &parent)) return false;
  return ::symlinkat(target.constData(), parent.folder.get(), parent.name.constData()) == 0;
}

bool renameEntry(int root, const QByteArray& from, const QByteArray& to, bool replace) {
  Parent a, b;
  // Missing folders on the way to the new name are made, and they stay even if the rename then
  // fails. Without replace, an existing target gives EEXIST.
  if (!openParent(root, from, false, &a) || !openParent(root, to, true, &b)) return false;
  atGap("rename");
  return ::renameat2(a.folder.get(), a.name.constData(), b.folder.get(), b.name.constData(),
                     replace ? 0 : RENAME_NOREPLACE) == 0;
}

bool copyFile(int root, const QByteArray& from, const QByteArray& to, qint64 cap, mode_t mode) {
  QByteArray data;
  return readFile(root, from, cap, &data) && writeFile(root, to, data, mode);
}

bool statEntry(int root, const QByteArray& relative, struct stat* st, bool followLast) {
  if (followLast) {
    Fd fd(openBeneath(root, relative, O_PATH));
    return fd.valid() && ::fstat(fd.get(), st) == 0;
  }
  // The root has no name in a parent that could be looked up here, and openParent refuses an empty
  // one.
  if (relative.isEmpty()) return ::fstat(root, st) == 0;
  Parent parent;
  if (!openParent(root, relative, false, &parent)) return false;
  return ::fstatat(parent.folder.get(), parent.name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool accessEntry(int root, const QByteArray& relative, int mode) {
  Fd fd(openBeneath(root, relative, O_PATH));
  if (!fd.valid()) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return false;
  // A folder answers for itself through its "." entry.
  if (S_ISDIR(st.st_mode)) return ::faccessat(fd.get(), ".", mode, 0) == 0;
  char proc[64];
  // This name leads to the very file held, so a swap after the open does not change the answer.
  // access judges by the real user id, not the effective one.
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd.get());
  return ::access(proc, mode) == 0;
}

bool setMode(int root, const QByteArray& relative, mode_t mode) {
  Parent parent;
  if (!openParent(root, relative, false, &parent)) return false;
  struct stat st;
  if (::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) return failWith(ELOOP) == 0;
  // Through a descriptor of the entry itself, so a swap after the look changes nothing else.
  Fd fd(::openat(parent.folder.get(), parent.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat now;
  if (!fd.valid() || ::fstat(fd.get(), &now) != 0) return false;
  // The two looks must agree on device and inode; otherwise the entry was exchanged between them,
  // and the mode would land on something the first look did not see.
  if (S_ISLNK(now.st_mode) || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return failWith(ESTALE) == 0;
  char proc[64];
  // fchmod refuses an O_PATH descriptor, so the mode is set through the descriptor's name in
  // /proc.
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd.get());
  if (::chmod(proc, mode) == 0) return true;
  // Without /proc: the name again, never following a link.
  return ::fchmodat(parent.folder.get(), parent.name.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

// A link is followed wherever it leads, even out of Dir; the target is only described and not
// opened.
bool statTarget(int dir, const QByteArray& name, struct stat* st) {
  if (name.isEmpty() || name.contains('/')) return failWith(EINVAL) == 0;
  return ::fstatat(dir, name.constData(), st, 0) == 0;
}

bool readLink(int root, const QByteArray& relative, QByteArray* target) {
  target->clear();
  Parent parent;
  return openParent(root, relative, false, &parent) && linkTargetAt(parent.folder.get(), parent.name.constData(), target);
}

namespace {

// The entries of the folder Fd (taken over and closed).
bool listTaken(int fd, QList<Entry>* entries) {
  entries->clear();
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    Entry entry;
    entry.name = QByteArray(n);
    // An entry that vanished since readdir named it is left out rather than failing the whole
    // list. Links are described as links, not as their targets.
    if (::fstatat(::dirfd(dir), n, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries->append(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

} // namespace

bool listFolder(int root, const QByteArray& relative, QList<Entry>* entries) {
  return listTaken(openBeneath(root, relative, O_RDONLY | O_DIRECTORY), entries);
}

namespace {

// The list owns fd and prefixRoot only lends it out, so callers must not close it. Device and
// inode are those of the folder when it was opened, and show later whether the path still leads
// there.
struct OpenRoot {
  QString prefix;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  QByteArray path;  // as the kernel names the folder opened
};

std::mutex g_rootsMutex;
// The few prefixes opened last, newest first: a process works on one machine at a time, and
// tests make many.
std::vector<OpenRoot>& roots() {
  // To be used only with g_rootsMutex held, as the reference gives direct access to the shared
  // list.
  static std::vector<OpenRoot> list;
  return list;
}
// The ninth prefix pushes out the one opened longest ago, since a hit does not move an entry to
// the front. The root pushed out is closed, so a number from prefixRoot should not be kept while
// many other prefixes are opened.
constexpr std::size_t kOpenRoots = 8;

} // namespace

// Gives the descriptor of a prefix, from the list if the path still leads to the same folder and
// otherwise by walking the road again. Walked is filled only in the second case; a hit leaves it
// as it was.
int prefixRoot(const QString& prefix, Road* walked) {
  if (prefix.isEmpty()) return failWith(ENOENT);
  const QString key = Machine::absolutePrefix(prefix);
  const QByteArray path = QFile::encodeName(key);
  // The prefix's own path is the user's choice and may hold links; below it nothing may lead out.
  struct stat now;
  if (::stat(path.constData(), &now) != 0) return -1;
  {
    std::lock_guard lock(g_rootsMutex);
    std::vector<OpenRoot>& list = roots();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].prefix != key) continue;
      // The folder opened and checked before, while the path still names it.
      if (list[i].device == now.st_dev && list[i].inode == now.st_ino) return list[i].fd;
      break;
    }
  }
  // Made anew at the same path, or the path now leads elsewhere: walked and checked again.
  Road road;
  const int fd = openFolderByRoad(key, &road);
  // Saved because handing over the road may close descriptors, which can change errno.
  const int err = errno;
  if (walked) *walked = std::move(road);
  if (fd < 0) return failWith(err);
  struct stat st;
  ::fstat(fd, &st);
  std::lock_guard lock(g_rootsMutex);
  std::vector<OpenRoot>& list = roots();
  // A stale entry for the same prefix is closed and dropped first, so the list holds at most one
  // entry per key.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].prefix != key) continue;
    ::close(list[i].fd);
    list.erase(list.begin() + qsizetype(i));
    break;
  }
  list.insert(list.begin(), OpenRoot{key, fd, st.st_dev, st.st_ino, pathOfFd(fd)});
  if (list.size() > kOpenRoots) {
    ::close(list.back().fd);
    list.pop_back();
  }
  return fd;
}

namespace {

// Whether what the descriptor holds lies in a machine opened here that belongs to another user.
bool inMachineOfAnother(int fd) {
  // Compares paths as the kernel names them, with the same form stored for each root. Takes
  // g_rootsMutex itself, so it must not be called while that is held.
  const QByteArray path = pathOfFd(fd);
  if (path.isEmpty()) return false;
  std::lock_guard lock(g_rootsMutex);
  for (const OpenRoot& r : roots()) {
    if (r.path.isEmpty() || !(path == r.path || (path.startsWith(r.path) && path.at(r.path.size()) == '/'))) continue;
    struct stat top;
    return ::fstat(r.fd, &top) == 0 && top.st_uid != ::geteuid();
  }
  return false;
}

} // namespace

// With followInside the link is resolved with Dir as the root, so a target outside this very
// folder counts as no file to replace.
bool replacedFile(int dir, const QByteArray& name, bool followInside, struct stat* old) {
  if (::fstatat(dir, name.constData(), old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old->st_mode)) return true;
  if (!followInside) return false;
  const Fd target(openBeneath(dir, name, O_PATH));
  return target.valid() && ::fstat(target.get(), old) == 0 && S_ISREG(old->st_mode);
}

// The owner comes before the mode, because changing the owner can clear the set-user-ID and
// set-group-ID bits.
bool carryOwnerAndMode(int fd, const struct stat& old, mode_t mode) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Root that cannot give the file back would take it from its owner: no replacement then.
    if (::geteuid() == 0) return false;
    // An ordinary user may not give a file away but may be allowed to set one of their own groups.
    // That is tried alone, with uid_t(-1) leaving the owner as it is, and a refusal is accepted.
    if (now.st_gid != old.st_gid) {
      [[maybe_unused]] const int group = ::fchown(fd, uid_t(-1), old.st_gid);
    }
  }
  return ::fchmod(fd, mode) == 0;
}

void adoptFolderOwner(int fd, int dir) {
  const uid_t me = ::geteuid();
  if (me != 0 || fd < 0 || dir < 0) return;
  struct stat folder, made;
  if (::fstat(dir, &folder) != 0 || ::fstat(fd, &made) != 0) return;
  // A new file changes owner only while it is still root's, its folder is not, and the folder lies
  // in an open machine of another user. The last test comes at the end because it reads /proc and
  // takes a lock.
  if (made.st_uid != me || folder.st_uid == me || !inMachineOfAnother(dir)) return;
  [[maybe_unused]] const int given = ::fchown(fd, folder.st_uid, folder.st_gid);
}

bool readyToReplace(int fd, int dir, const QByteArray& name, mode_t mode, bool keepMode, bool followInside) {
  struct stat old;
  // The mask keeps the permission and special bits and drops the file type, so 0100644 becomes
  // 0644. A name that replaces nothing takes the folder's owner, where that applies, and the given
  // mode.
  if (replacedFile(dir, name, followInside, &old)) return carryOwnerAndMode(fd, old, keepMode ? old.st_mode & 07777 : mode);
  adoptFolderOwner(fd, dir);
  return ::fchmod(fd, mode) == 0;
}

// With the prefix /home/u/m, /home/u/m/drive_c/x gives the relative path drive_c/x and the prefix
// itself gives an empty one. /home/u/m2/x comes back with only hostPath set. A path containing
// ".." is refused before cleanPath, which would drop it by text alone and be wrong behind a link.
Place placeOfHost(const QString& prefix, const QString& hostPath) {
  Place place;
  place.hostPath = hostPath;
  if (prefix.isEmpty() || hostPath.isEmpty() || !QDir::isAbsolutePath(hostPath)) return place;
  // Written paths are compared as written: no ".." may lead back out.
  const QStringList parts = hostPath.split(u'/');
  if (parts.contains(QStringLiteral(".."))) return place;
  const QString top = Machine::absolutePrefix(prefix);
  const QString path = QDir::cleanPath(hostPath);
  QString rel;
  if (path == top) {
    rel.clear();
  } else if (path.startsWith(top + u'/')) {
    rel = path.mid(top.size() + 1);
  } else {
    return place;
  }
  place.root = prefixRoot(top);
  place.relative = QFile::encodeName(rel);
  return place;
}

Place placeOfWindows(const QString& windowsPath) {
  const Machine* machine = Machine::current();
  if (!machine) return {};
  return placeOfHost(machine->prefix(), WinPath::toHost(windowsPath));
}

int openOwnFile(int dir, const QByteArray& name, uid_t owner, struct stat* st, nlink_t maxNames) {
  const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Besides links and special files this refuses a file with more names than allowed, which could
  // also be reached from elsewhere, and one owned by neither this user nor Owner. All these cases
  // give EPERM.
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_nlink > maxNames ||
      (st->st_uid != ::geteuid() && st->st_uid != owner)) {
    ::close(fd);
    return failWith(EPERM);
  }
  return fd;
}

namespace {
constexpr char kPlaceMark[] = ".trv-place";
} // namespace

QByteArray placeHolderName(const QByteArray& name, qint64 pid) {
  return '.' + name.left(100) + kPlaceMark + QByteArray::number(pid);
}

bool placeHolderPid(const QByteArray& entry, qint64* pid) {
  // In ".a.trv-place42" the mark starts at 2 and the digits are 42. The last mark counts, so a
  // name that itself contains the mark is still read correctly. sizeof includes the ending zero
  // byte, hence the 1 taken off.
  const qsizetype mark = entry.lastIndexOf(kPlaceMark);
  const QByteArray digits = mark < 0 ? QByteArray() : entry.mid(mark + qsizetype(sizeof kPlaceMark) - 1);
  // A dot, a name of at least one byte, the mark, a number as the kernel gives pids.
  if (!entry.startsWith('.') || mark < 2 || digits.isEmpty() || digits.size() > 10 || digits.startsWith('0'))
    return false;
  for (const char c : digits)
    if (c < '0' || c > '9')
      return false;
  *pid = digits.toLongLong();
  return true;
}

// Gives the file held by fd the name Name in Dir: first as a hard link under a place-holder name,
// or as a copy where linking fails, for instance across file systems. The place-holder is then
// renamed over Name. Copied tells which way was taken, and Fails, if set, can make a step fail.
bool placeOpenFile(int fd, int dir, const QByteArray& name, const struct stat& like, bool* copied,
                   const std::function<bool(PlaceStep)>& fails) {
  const mode_t mode = like.st_mode & 07777;
  auto failing = [&](PlaceStep step) { return fails && fails(step); };
  *copied = false;
  const QByteArray tmp = placeHolderName(name, qint64(::getpid()));
  ::unlinkat(dir, tmp.constData(), 0);
  if (failing(PlaceStep::Create)) return failWith(EIO) == 0;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The kernel links the very file the descriptor holds, whatever its name has become.
  if (::linkat(AT_FDCWD, proc, dir, tmp.constData(), AT_SYMLINK_FOLLOW) == 0) {
    // Both names share one file here, so the owner and mode are set on the original itself.
    if (!carryOwnerAndMode(fd, like, mode) || failing(PlaceStep::Write) || failing(PlaceStep::Sync) ||
        ::fsync(fd) != 0) {
      ::unlinkat(dir, tmp.constData(), 0);
      return failWith(EIO) == 0;
    }
  } else {
    *copied = true;
    Fd out(::openat(dir, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return false;
    bool ok = true;
    std::vector<char> buf(1 << 20);
    off_t at = 0;
    while (ok) {
      // Reading at its own offset starts from the beginning whatever the descriptor's position,
      // and leaves that position unchanged.
      const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      at += n;
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(out.get(), buf.data() + done, std::size_t(n - done));
        if (w < 0 && errno != EINTR) ok = false;
        if (w > 0) done += w;
      }
    }
    ok = ok && !failing(PlaceStep::Write) && carryOwnerAndMode(out.get(), like, mode) && !failing(PlaceStep::Sync) &&
         ::fsync(out.get()) == 0;
    // Close stands left of the && so that the copy is closed even after an earlier failure.
    ok = ::close(out.release()) == 0 && ok;
    if (!ok) {
      ::unlinkat(dir, tmp.constData(), 0);
      return failWith(EIO) == 0;
    }
  }
  atGap("place-rename");
  if (failing(PlaceStep::Rename) || ::renameat(dir, tmp.constData(), dir, name.constData()) != 0) {
    ::unlinkat(dir, tmp.constData(), 0);
    return failWith(EIO) == 0;
  }
  // Where Name is already a name of that very file (a swap done again), rename(2) does nothing
  // and leaves the place-holder.
  ::unlinkat(dir, tmp.constData(), 0);
  ::fsync(dir);
  return true;
}

bool removeIfSame(int dir, const QByteArray& name, const struct stat& st) {
  struct stat now;
  if (::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // Another file has taken the name since St was read, so it stays and the caller gets EEXIST. A
  // name already gone counts as removed.
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return failWith(EEXIST) == 0;
  return ::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT;
}

namespace {
// "." passes, as openAt and statAt may be asked about the folder itself; removeAt refuses it
// separately.
bool oneName(const char* name) {
  return name && *name && std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0;
}
} // namespace

// Below a real folder only a single name is taken, but AT_FDCWD accepts a whole path and changes
// no owner. A link in Name is followed unless Flags contain O_NOFOLLOW.
int openAt(int folder, const char* name, int flags, mode_t mode) {
  if (folder != AT_FDCWD && !oneName(name)) return failWith(EINVAL);
  if (folder == AT_FDCWD) return ::openat(folder, name, flags | O_CLOEXEC, mode);
  return openMaking(
      flags, [&](int f) { return ::openat(folder, name, f | O_CLOEXEC, mode); },
      [&](int fd) { adoptFolderOwner(fd, folder); });
}

bool statAt(int folder, const char* name, struct stat* st, bool followLink) {
  if (folder != AT_FDCWD && !oneName(name)) return failWith(EINVAL) == 0;
  return ::fstatat(folder, name, st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool statxAt(int folder, const char* name, unsigned int mask, struct statx* out) {
  if (!oneName(name)) return failWith(EINVAL) == 0;
  return ::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, out) == 0;
}

bool removeAt(int folder, const char* name, bool isFolder) {
  if (folder != AT_FDCWD && (!oneName(name) || std::strcmp(name, ".") == 0)) return failWith(EINVAL) == 0;
  return ::unlinkat(folder, name, isFolder ? AT_REMOVEDIR : 0) == 0;
}

// Closes neighbouring numbers in one call: 3, 4, 5, 9 become one range 3 to 5 and a single close
// of 9. Duplicates go first, since closing a number twice could hit a descriptor another thread
// has just been given. If close_range fails, each number of the run is closed singly.
void closeHandles(std::vector<int>* fds) {
  std::sort(fds->begin(), fds->end());
  fds->erase(std::unique(fds->begin(), fds->end()), fds->end());
  for (size_t i = 0; i < fds->size();) {
    size_t last = i;
    while (last + 1 < fds->size() && (*fds)[last + 1] == (*fds)[last] + 1)
      ++last;
    if (last == i || ::close_range(unsigned((*fds)[i]), unsigned((*fds)[last]), 0) != 0)
      for (size_t k = i; k <= last; ++k)
        ::close((*fds)[k]);
    i = last + 1;
  }
  fds->clear();
}

// Duplicates are not removed here, so each number may stand in the list only once.
void closeEach(std::vector<int>* fds) {
  for (const int fd : *fds)
    ::close(fd);
  fds->clear();
}

// Takes fd over in both cases: the listing owns it on success and it is closed on failure, with
// the error of fdopendir kept.
DIR* listAt(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return dir;
}

int openInOwnFolder(const QString& hostPath, int flags) {
  const qsizetype cut = hostPath.lastIndexOf(u'/');
  if (cut < 0 || cut + 1 >= hostPath.size()) return failWith(EINVAL);
  // For /a/b.txt the folder /a is reached by its road, which refuses a stranger's link, and b.txt
  // is opened with that folder as the root. A link in last place may therefore lead only to
  // something inside /a.
  Fd dir(openFolderByRoad(cut == 0 ? QStringLiteral("/") : hostPath.left(cut)));
  if (!dir.valid()) return -1;
  return openBeneath(dir.get(), QFile::encodeName(hostPath.mid(cut + 1)), flags);
}

// Inside the current machine the path is held below its prefix; elsewhere it is opened as usual,
// with links followed. statHost and openPathOf choose in the same way.
int openHost(const QString& hostPath, int flags, mode_t mode) {
  if (hostPath.isEmpty()) return failWith(ENOENT);
  if (const Machine* machine = Machine::current()) {
    const Place place = placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) return openBeneath(place.root, place.relative, flags, mode);
  }
  return ::open(QFile::encodeName(hostPath).constData(), flags | O_CLOEXEC, mode);
}

bool statHost(const QString& hostPath, struct stat* st, bool followLast) {
  if (hostPath.isEmpty()) return failWith(ENOENT) == 0;
  if (const Machine* machine = Machine::current()) {
    const Place place = placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) return statEntry(place.root, place.relative, st, followLast);
  }
  return ::fstatat(AT_FDCWD, QFile::encodeName(hostPath).constData(), st, followLast ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool makeHostFoldersWhereNamed(const QString& hostPath, mode_t mode) {
  if (hostPath.isEmpty()) return failWith(ENOENT) == 0;
  if (const Machine* machine = Machine::current()) {
    const Place place = placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) return makeFolders(place.root, place.relative, mode);
  }
  return HostFiles::makeFolders(hostPath, mode);
}

// O_NONBLOCK keeps a pipe from making the open wait. Nothing is checked about the kind of file
// here; readHostFile leaves that to readOpenFile.
int openForRead(const QString& hostPath) { return openHost(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY); }

bool readHostFile(const QString& hostPath, qint64 cap, QByteArray* out) {
  out->clear();
  Fd fd(openForRead(hostPath));
  return fd.valid() && readOpenFile(fd.get(), cap, out);
}

namespace {

Place placeOfCurrent(const QString& hostPath) {
  const Machine* machine = Machine::current();
  return machine ? placeOfHost(machine->prefix(), hostPath) : Place{};
}

} // namespace

bool listHostFolder(const QString& hostPath, QList<Entry>* entries) {
  entries->clear();
  const Place place = placeOfCurrent(hostPath);
  if (place.inPrefix()) return listFolder(place.root, place.relative, entries);
  if (hostPath.isEmpty()) return failWith(ENOENT) == 0;
  Fd fd(::open(QFile::encodeName(hostPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && listFolder(fd.get(), QByteArray(), entries);
}

// Unlike openHost, the calls that write, remove or rename by host path have no way outside the
// machine and answer EXDEV there.
bool writeHostFile(const QString& hostPath, const QByteArray& bytes, const WriteOptions& options) {
  const Place place = placeOfCurrent(hostPath);
  return place.inPrefix() ? writeFile(place.root, place.relative, bytes, options) : failWith(EXDEV) == 0;
}

bool makeHostFolders(const QString& hostPath, mode_t mode) {
  const Place place = placeOfCurrent(hostPath);
  return place.inPrefix() ? makeFolders(place.root, place.relative, mode) : failWith(EXDEV) == 0;
}

bool removeHostEntry(const QString& hostPath) {
  const Place place = placeOfCurrent(hostPath);
  return place.inPrefix() ? removeEntry(place.root, place.relative) : failWith(EXDEV) == 0;
}

bool renameHostEntry(const QString& from, const QString& to, bool replace) {
  const Place a = placeOfCurrent(from), b = placeOfCurrent(to);
  if (!a.inPrefix() || !b.inPrefix() || a.root != b.root) return failWith(EXDEV) == 0;
  return renameEntry(a.root, a.relative, b.relative, replace);
}

bool makeFolderAt(int dir, const char* name, mode_t mode) {
  if (::mkdirat(dir, name, mode) != 0) return false;
  // Only a single name in a real folder can take the folder's owner; a longer path or AT_FDCWD
  // leaves the new folder with the user of this process.
  if (dir != AT_FDCWD && oneName(name)) adoptMadeFolder(dir, name);
  return true;
}

// Does not take the owner of the folder around it, so it stays with the user of this process even
// when that is root.
bool makePrivateFolder(int dir, const QByteArray& name, mode_t mode) {
  if (!oneName(name.constData())) return failWith(EINVAL) == 0;
  return ::mkdirat(dir, name.constData(), mode) == 0;
}

bool renameAt(int fromDir, const char* from, int toDir, const char* to, bool replace) {
  return ::renameat2(fromDir, from, toDir, to, replace ? 0 : RENAME_NOREPLACE) == 0;
}

bool accessAt(int dir, const char* name, int mode) { return ::faccessat(dir, name, mode, 0) == 0; }

bool birthTimeAt(int dir, const char* name, struct timespec* time) {
#ifdef STATX_BTIME
  struct statx sx {};
  // An empty name asks about the descriptor itself. The mask must be checked as well, because
  // statx succeeds even where the file system keeps no birth time.
  if (::statx(dir, name, name[0] ? 0 : AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    time->tv_sec = sx.stx_btime.tv_sec;
    time->tv_nsec = sx.stx_btime.tv_nsec;
    return true;
  }
#else
  (void)dir;
  (void)name;
  (void)time;
#endif
  return false;
}

bool linkTargetAt(int dir, const char* name, QByteArray* target) {
  char buffer[4096];
  const ssize_t n = ::readlinkat(dir, name, buffer, sizeof buffer);
  if (n < 0) return false;
  if (std::size_t(n) >= sizeof buffer) return failWith(ENAMETOOLONG) == 0;
  *target = QByteArray(buffer, int(n));
  return true;
}

bool makeLinkAt(const QByteArray& target, int dir, const char* name) {
  return ::symlinkat(target.constData(), dir, name) == 0;
}

bool setModeOf(int fd, mode_t mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return failWith(ELOOP) == 0;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The way through /proc also works for an O_PATH descriptor, which fchmod refuses; fchmod helps
  // where /proc is not there.
  return ::chmod(proc, mode) == 0 || ::fchmod(fd, mode) == 0;
}

namespace {

// The descriptor's own name in /proc: what it holds, never looked up again by a path.
QByteArray procName(int fd, const char* name = nullptr) {
  // With a name this gives an entry of the held folder, such as /proc/self/fd/7/x. The attribute
  // calls take such a path because the f-forms refuse O_PATH descriptors.
  QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
  if (name) path += '/' + QByteArray(name);
  return path;
}

} // namespace

ssize_t attributeOf(int fd, const char* attribute, void* value, size_t size) {
  return ::getxattr(procName(fd).constData(), attribute, value, size);
}

ssize_t attributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) {
  if (!oneName(name)) return failWith(EINVAL);
  return ::lgetxattr(procName(dir, name).constData(), attribute, value, size);
}

ssize_t attributeNamesAt(int dir, const char* name, char* names, size_t size) {
  if (!oneName(name)) return failWith(EINVAL);
  return ::llistxattr(procName(dir, name).constData(), names, size);
}

bool setAttributeOf(int fd, const char* attribute, const QByteArray& value) {
  return ::setxattr(procName(fd).constData(), attribute, value.constData(), size_t(value.size()), 0) == 0;
}

bool removeAttributeOf(int fd, const char* attribute) {
  return ::removexattr(procName(fd).constData(), attribute) == 0;
}

QString realPathOf(int fd) { return QFile::decodeName(pathOfFd(fd)); }

bool listOpenFolder(int fd, QList<Entry>* entries) {
  // Opening "." anew leaves the caller's descriptor open and its read position alone, and works
  // for an O_PATH descriptor too.
  return listTaken(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), entries);
}

int openPathOf(const QString& hostPath) {
  if (hostPath.isEmpty()) return failWith(ENOENT);
  if (const Machine* machine = Machine::current()) {
    const Place place = placeOfHost(machine->prefix(), hostPath);
    if (place.inPrefix()) return openBeneath(place.root, place.relative, O_PATH);
  }
  return ::open(QFile::encodeName(hostPath).constData(), O_PATH | O_CLOEXEC);
}

QString realHostPath(const QString& hostPath) {
  Fd fd(openPathOf(hostPath));
  return fd.valid() ? realPathOf(fd.get()) : QString();
}

// The wording follows what these numbers mean in the calls above, such as EXDEV for a link out and
// ESTALE for a file exchanged between two looks, not the system's general text.
QString errorText(int err) {
  switch (err) {
  case EXDEV: return QStringLiteral("a link leads out of the machine");
  case ELOOP: return QStringLiteral("a link");
  case EFBIG: return QStringLiteral("larger than such a file can be");
  case EINVAL: return QStringLiteral("not a regular file");
  case ESTALE: return QStringLiteral("changed while it was opened");
  default: return QString::fromLocal8Bit(std::strerror(err));
  }
}

// Walks from "/" by descriptor and notes each link with its owner. For /a/l/f with l pointing to
// /b, links holds /a/l and real becomes /b/f. If a step fails, found stays false and the links met
// so far are kept.
Road roadTo(const QString& hostPath) {
  Road road;
  QList<QByteArray> todo = QFile::encodeName(hostPath).split('/');
  Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  QList<QByteArray> steps;
  int followed = 0;
  const auto here = [&] { return QFile::decodeName('/' + steps.join('/')); };
  while (at.valid() && !todo.isEmpty()) {
    const QByteArray step = todo.takeFirst();
    if (step.isEmpty() || step == ".") continue;
    if (step == "..") {
      // The descriptor follows the real parent and steps drops its last name to match. At "/" both
      // stay where they are.
      at.reset(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!steps.isEmpty()) steps.removeLast();
      continue;
    }
    // The entry is held before it is looked at: a link's owner and target, and the folder gone
    // on into, are all of the one entry the walk reached.
    Fd next(::openat(at.get(), step.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next.valid() || ::fstat(next.get(), &st) != 0) return road;
    if (S_ISLNK(st.st_mode)) {
      QByteArray target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(next.get(), "", target.data(), std::size_t(target.size()));
      if (n <= 0 || n >= target.size()) return road;
      if (++followed > 40) {
        errno = ELOOP;
        return road;
      }
      target.truncate(n);
      const QString folder = here();
      road.links.append({(folder == u"/" ? QString() : folder) + u'/' + QFile::decodeName(step), st.st_uid});
      // The target goes before what is left of the path. The empty component an absolute target
      // begins with is skipped above, and the block below moves the walk back to "/".
      todo = target.split('/') + todo;
      if (target.startsWith('/')) {
        at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        steps.clear();
      }
      continue;
    }
    // The kind of entry is not checked: a plain file in the middle makes the next openat fail, and
    // one at the end is a valid result that openFolderByRoad refuses.
    at = std::move(next);
    steps.append(step);
  }
  struct stat st {};
  if (!at.valid() || ::fstat(at.get(), &st) != 0) return road;
  road.real = here();
  road.realOwner = st.st_uid;
  road.found = true;
  road.end = std::move(at);
  return road;
}

int openHiveFolder(const QString& hostFolder, int flags) {
  if (const Machine* machine = Machine::current()) {
    const Place place = placeOfHost(machine->prefix(), hostFolder);
    if (place.inPrefix()) return openBeneath(place.root, place.relative, flags | O_DIRECTORY);
  }
  const Fd road(openFolderByRoad(hostFolder));
  // The road ends in an O_PATH descriptor, which cannot be read, so the folder is opened again
  // through it with the flags asked for.
  return road.valid() ? openBeneath(road.get(), QByteArray(), flags | O_DIRECTORY) : -1;
}

// Accepts links of root, of this user and of the owner of the place reached. If user 1000 walks to
// a folder of 1001, a link of 1001 passes and one of 1002 is returned. The pointer leads into
// links and lasts only as long as they do.
const Road::Link* Road::strangersLink() const {
  const uid_t me = ::geteuid();
  const uid_t owner = found ? realOwner : me;
  for (const Link& link : links) {
    // Root's links (/home on another disk) are the system's: root may change anything anyway.
    if (link.owner != 0 && link.owner != me && link.owner != owner) return &link;
  }
  return nullptr;
}

int openFolderByRoad(const QString& hostPath, Road* road) {
  Road walked = roadTo(hostPath);
  const int err = errno;
  int fd = -1;
  if (!walked.found) {
    errno = err ? err : ENOENT;
  } else if (walked.strangersLink()) {
    errno = EPERM;
  } else {
    struct stat st {};
    if (::fstat(walked.end.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // The caller takes over an O_PATH descriptor, good as a starting point for other opens but
      // not for reading. The road handed back then holds no end.
      fd = walked.end.release();
    } else {
      errno = ENOTDIR;
    }
  }
  const int result = errno;
  if (road) *road = std::move(walked);
  errno = result;
  return fd;
}

} // namespace platform::MachineFiles
