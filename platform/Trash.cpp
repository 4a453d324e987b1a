/*
 * Moves files into freedesktop.org-style trash folders and lists, restores, removes and empties
 * what they hold. Trashing picks the home trash or one on the file's own mount, claims a name by
 * creating its info file, then moves the entry into files/. The later operations find the trashes
 * through knownTrashes() or the folder path kept in an Item, and reopen them, so no handle
 * outlives a call except the one beneathTrash() hands out. When the machine belongs to another
 * user, the operations refuse or act as if the trash were empty.
 */
#include "platform/Trash.h"

#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/Volumes.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Trash::Item;
namespace MF = platform::MachineFiles;

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// An errno without a case of its own, such as ENOSPC or EPERM, comes out as ERROR_ACCESS_DENIED.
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

// Stores the code if the caller wants one and returns false, so that a failing path can end in a
// single return statement.
bool setError(win::DWORD* error, win::DWORD code) {
  if (error)
    *error = code;
  return false;
}

// The host path without "." and ".." steps and doubled slashes (lexically).
QString cleanPath(const QString& path) {
  // Works on the text alone and resolves no link: "/a/./b/../c//d" gives "/a/c/d". A ".." at the
  // root is dropped, and an empty path gives "/".
  QStringList parts;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (part == u".")
      continue;
    if (part == u"..") {
      if (!parts.isEmpty())
        parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  return u'/' + parts.join(u'/');
}

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/".
QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

const platform::Machine* currentMachine() { return platform::Machine::current(); }

// Each text once per machine in the run's output.
void sayOnce(const char* kind, const QString& text) {
  // Shared by all threads and guarded by the mutex. The key is the kind and the machine's prefix,
  // not the text, so a second text of the same kind for that machine stays unsaid.
  static QMutex lock;
  static QSet<QString> said;
  const platform::Machine* machine = currentMachine();
  if (!machine || text.isEmpty())
    return;
  {
    QMutexLocker locker(&lock);
    const QString key = QLatin1String(kind) + u'\n' + machine->prefix();
    if (said.contains(key))
      return;
    said.insert(key);
  }
  qWarning().noquote() << QStringLiteral("*** ") + text;
}

// The trash is another user's machine's: left out, said once.
bool leftOut() {
  if (platform::Trash::belongsToMachine())
    return false;
  sayOnce("left out", platform::Trash::leftOutText());
  return true;
}

QString notOwnText(const platform::Machine& machine) {
  return QStringLiteral("the machine %1 belongs to %2, not to %3 who runs the program, so the trash of %3 is no "
                        "part of it")
      .arg(machine.prefix(), platform::Machine::hostUserText(machine.ownerUid()),
           platform::Machine::hostUserText(::geteuid()));
}

// The folder that holds a path of the machine (or a path the user chose outside it), opened,
// and the entry's name in it. A folder of the machine reached only through a link that leaves
// it is refused (EXDEV).
struct Spot {
  MF::Fd folder;
  QByteArray name;
};

bool openSpot(const QString& hostPath, bool create, Spot* spot) {
  const QString folder = folderOf(hostPath);
  spot->name = enc(nameOf(hostPath));
  // These names would mean the folder itself or its parent instead of an entry in it. The caller
  // can read errno after a false return: restore() turns EINVAL into ERROR_PATH_NOT_FOUND.
  if (spot->name.isEmpty() || spot->name == "." || spot->name == "..") {
    errno = EINVAL;
    return false;
  }
  if (create && !MF::makeHostFoldersWhereNamed(folder, 0777))
    return false;
  spot->folder.reset(MF::openHost(folder, O_RDONLY | O_DIRECTORY));
  if (!spot->folder.valid() && errno == EXDEV)
    qWarning().noquote() << "refused" << hostPath + QStringLiteral(":") << MF::errorText(EXDEV);
  return spot->folder.valid();
}

// Top folder of the mount that holds a host path: the mount table's mount point, else (no table)
// the last parent on the same device.
QString topDirOf(const QString& hostPath) {
  const QString fromTable = platform::Volumes::mountPointOf(hostPath);
  if (!fromTable.isEmpty())
    return fromTable;
  struct stat st {};
  QString current = cleanPath(hostPath);
  // A path that does not exist has no device to compare, so it gets the empty answer.
  if (!MF::statAt(AT_FDCWD, enc(current).constData(), &st))
    return {};
  const dev_t device = st.st_dev;
  // Climbs while the parent is on the same device. With a disk mounted at /mnt/usb, /mnt/usb/a/b
  // stops at /mnt/usb, because /mnt has another st_dev.
  while (current != u"/") {
    const QString parent = folderOf(current);
    struct stat pst {};
    if (!MF::statAt(AT_FDCWD, enc(parent).constData(), &pst, true) || pst.st_dev != device)
      break;
    current = parent;
  }
  return current;
}

// A trash folder held open: the folder and its files/ and info/, each a real folder of this
// user's (never a link), so every step inside works on these handles.
struct OpenTrash {
  QString path;
  MF::Fd root;
  MF::Fd files;
  MF::Fd info;
  bool valid() const { return root.valid() && files.valid() && info.valid(); }
};

// Opens first and creates only after ENOENT. EEXIST from the creation means that another process
// made the folder in between, which serves as well; the second open still refuses a link, because
// of O_NOFOLLOW.
bool openSub(int root, const char* name, bool create, MF::Fd* out) {
  out->reset(MF::openAt(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!out->valid() && errno == ENOENT && create && (MF::makeFolderAt(root, name, 0700) || errno == EEXIST))
    out->reset(MF::openAt(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  return out->valid();
}

// OwnedByUs: the folder must be this user's (a volume's trash).
bool openTrash(const QString& path, bool create, bool ownedByUs, OpenTrash* trash) {
  trash->path = path;
  trash->root.reset(MF::openHost(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  // With create set, a missing trash is made with mode 0700 together with its missing parents.
  // Without it nothing is made, so listing the trashes leaves no new folders on a volume.
  if (!trash->root.valid() && errno == ENOENT && create) {
    if (MF::makeHostFoldersWhereNamed(folderOf(path), 0700)) {
      const int parent = MF::openHost(folderOf(path), O_RDONLY | O_DIRECTORY);
      MF::Fd held(parent);
      if (held.valid() && (MF::makeFolderAt(held.get(), enc(nameOf(path)).constData(), 0700) || errno == EEXIST))
        trash->root.reset(MF::openHost(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    }
  }
  if (!trash->root.valid())
    return false;
  struct stat st {};
  // Asks the open handle, not the path, so the owner checked is that of the folder used from here
  // on. The home trash is opened without the owner check.
  if (::fstat(trash->root.get(), &st) != 0 || (ownedByUs && st.st_uid != ::getuid())) {
    trash->root.reset();
    return false;
  }
  // Both subfolders must open. With create off, a trash that lacks files/ or info/ counts as none.
  return openSub(trash->root.get(), "files", create, &trash->files) &&
         openSub(trash->root.get(), "info", create, &trash->info);
}

// The trash of a volume top folder: $topdir/.Trash/$uid when .Trash is a real sticky folder,
// else $topdir/.Trash-$uid (created). Empty when neither can be used.
bool openVolumeTrash(const QString& topDir, bool create, OpenTrash* trash) {
  const QString uid = QString::number(::getuid());
  // A top folder of "/" becomes empty here, so the paths below begin with one slash and not two.
  const QString base = topDir == u"/" ? QString() : topDir;
  const QString shared = base + QStringLiteral("/.Trash");
  MF::Fd sharedFd(MF::openHost(shared, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  struct stat st {};
  // The sticky bit keeps users of a shared folder from renaming or deleting each other's entries,
  // so a .Trash without it is passed over. For uid 1000 on /mnt/usb the order is
  // /mnt/usb/.Trash/1000, then /mnt/usb/.Trash-1000, which is also tried when the first cannot be
  // opened.
  if (sharedFd.valid() && ::fstat(sharedFd.get(), &st) == 0 && (st.st_mode & S_ISVTX) &&
      openTrash(shared + u'/' + uid, create, true, trash))
    return true;
  return openTrash(base + QStringLiteral("/.Trash-") + uid, create, true, trash);
}

// Size of an entry of an open folder, a folder's whole tree (no link followed).
qint64 treeSizeAt(int dir, const QByteArray& name, int depth = 0) {
  struct stat st {};
  // What cannot be read counts as 0, so the sum may be lower than the true size but does not make
  // the caller fail. Links and device nodes count as 0 too.
  if (!MF::statAt(dir, name.constData(), &st))
    return 0;
  if (!S_ISDIR(st.st_mode))
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
  MF::Fd sub(MF::openAt(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  QList<MF::Entry> entries;
  // The depth limit bounds the recursion, in which each level keeps a folder handle open.
  if (depth > 256 || !sub.valid() || !MF::listOpenFolder(sub.get(), &entries))
    return 0;
  qint64 total = 0;
  for (const MF::Entry& e : entries)
    total += S_ISDIR(e.st.st_mode) ? treeSizeAt(sub.get(), e.name, depth + 1)
                                   : (S_ISREG(e.st.st_mode) ? qint64(e.st.st_size) : 0);
  return total;
}

// Copies one regular file. The inode is compared with the caller's stat to notice an entry swapped
// before the open, and O_NONBLOCK keeps the open from hanging on a FIFO put in its place.
bool copyFileAt(int fromDir, const char* from, const struct stat& st, int toDir, const char* to) {
  MF::Fd in(MF::openAt(fromDir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened {};
  if (!in.valid() || ::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino)
    return false;
  // O_EXCL refuses an existing target. The mode stays 0600 while the content is written; the
  // source's permissions are set at the end.
  MF::Fd out(MF::openAt(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  if (!out.valid())
    return false;
  off_t offset = 0;
  while (offset < opened.st_size) {
    const ssize_t n = ::sendfile(out.get(), in.get(), &offset, size_t(opened.st_size - offset));
    // sendfile() answers 0 when the source has become shorter than its first stat said; without
    // this exit the loop would not end.
    if (n == 0)
      break;
    // After EINTR the loop goes on from offset, which sendfile() advances by what it has copied.
    if (n < 0 && errno != EINTR)
      return false;
  }
  return ::fchmod(out.get(), st.st_mode & 07777) == 0;
}

// Copies an entry between two open folders: files, folders and links as links.
bool copyTreeAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, int depth = 0) {
  struct stat st {};
  if (depth > 256 || !MF::statAt(fromDir, from.constData(), &st))
    return false;
  if (S_ISLNK(st.st_mode)) {
    QByteArray target;
    return MF::linkTargetAt(fromDir, from.constData(), &target) && MF::makeLinkAt(target, toDir, to.constData());
  }
  if (!S_ISDIR(st.st_mode))
    return S_ISREG(st.st_mode) && copyFileAt(fromDir, from.constData(), st, toDir, to.constData());
  // Made with 0700 so that it can be filled: a source folder of mode 0555 copied with its own mode
  // at once could not take its children. The real mode follows after the loop.
  if (!MF::makeFolderAt(toDir, to.constData(), 0700))
    return false;
  MF::Fd source(MF::openAt(fromDir, from.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  MF::Fd target(MF::openAt(toDir, to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  QList<MF::Entry> entries;
  if (!source.valid() || !target.valid() || !MF::listOpenFolder(source.get(), &entries))
    return false;
  // One failed entry does not stop its siblings from being copied. The recursive call stands left
  // of && so that it runs even when ok is already false.
  bool ok = true;
  for (const MF::Entry& e : entries)
    ok = copyTreeAt(source.get(), e.name, target.get(), e.name, depth + 1) && ok;
  ::fchmod(target.get(), st.st_mode & 07777);
  return ok;
}

// Moves an entry between two open folders (never over an existing one), or copies and deletes
// across file systems.
bool moveAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, win::DWORD* error) {
  MF::atGap("trash-move");
  if (MF::renameAt(fromDir, from.constData(), toDir, to.constData(), false))
    return true;
  // EXDEV means that the two folders are on different file systems, where a rename cannot work.
  // Other errors, an existing target among them, end the move with the source untouched.
  if (errno != EXDEV)
    return setError(error, errorFromErrno(errno));
  // The source is deleted only after the whole tree has been copied, so a failed copy leaves it as
  // it was.
  if (!copyTreeAt(fromDir, from, toDir, to)) {
    MF::removeTreeAt(toDir, to);
    return setError(error, win::ERROR_ACCESS_DENIED);
  }
  if (!MF::removeTreeAt(fromDir, from))
    return setError(error, win::ERROR_ACCESS_DENIED);
  return true;
}

// "report.txt" -> "report.2.txt"; folders and names without extension get ".2" at the end.
QString numberedName(const QString& name, int n, bool folder) {
  // A dot at position 0 marks a hidden name, not an extension: ".bashrc" with 2 gives ".bashrc.2".
  // Only the last extension counts, so "a.tar.gz" gives "a.tar.2.gz".
  const int dot = folder ? -1 : int(name.lastIndexOf(u'.'));
  if (dot <= 0)
    return name + u'.' + QString::number(n);
  return name.left(dot) + u'.' + QString::number(n) + name.mid(dot);
}

// The directorysizes cache: "size mtime percent-encoded-name" per trashed folder.
void updateDirectorySizes(const OpenTrash& trash, const QString& removeName, const QString& addLine) {
  // Rewrites the cache as a whole: the line of removeName is left out and addLine goes to the end.
  // An empty string skips that half; trashing only adds, while restoring and removing only drop a
  // line.
  QByteArray kept;
  QByteArray old;
  if (MF::readFile(trash.root.get(), "directorysizes", MF::Cap::Text, &old)) {
    const QByteArray encodedName = QUrl::toPercentEncoding(removeName, "/");
    for (const QByteArray& line : old.split('\n')) {
      if (line.isEmpty())
        continue;
      // In "4096 1700000000 My%20Docs" the name is field 2. Percent-encoding leaves no space in
      // it, so splitting at spaces is enough, and the name must be encoded the same way to match.
      const QList<QByteArray> fields = line.split(' ');
      if (!removeName.isEmpty() && fields.size() >= 3 && fields.at(2) == encodedName)
        continue;
      kept += line + '\n';
    }
  }
  if (!addLine.isEmpty())
    kept += addLine.toUtf8() + '\n';
  if (kept.isEmpty()) {
    MF::removeAt(trash.root.get(), "directorysizes");
  } else {
    MF::WriteOptions options;
    // The sizes can be worked out again from the trashed folders, so this file need not survive a
    // crash.
    options.durable = false;
    options.makeFolders = false;
    MF::writeFile(trash.root.get(), "directorysizes", kept, options);
  }
}

// Every trash of the user's: the home trash and both trash folders of each mount that holds one
// of the machine's drives, each listed once.
QStringList knownTrashes() {
  QStringList trashes;
  QSet<QString> seen;
  auto add = [&](const QString& trash, bool ownedByUs) {
    OpenTrash open;
    if (trash.isEmpty() || !openTrash(trash, false, ownedByUs, &open))
      return;
    // Two drives on one mount lead to the same trash. The real path of the open handle shows that,
    // where the spelled paths may differ; listed twice, its items would be counted twice.
    const QString key = MF::realPathOf(open.root.get());
    if (key.isEmpty() || seen.contains(key))
      return;
    seen.insert(key);
    trashes.append(trash);
  };
  // The home trash comes first and does not depend on the drives, so it is listed even without an
  // open machine.
  add(platform::Trash::homeTrash(), false);
  const platform::Machine* machine = currentMachine();
  if (!machine)
    return trashes;
  QList<MF::Entry> devices;
  const int prefix = MF::prefixRoot(machine->prefix());
  if (prefix < 0 || !MF::listFolder(prefix, "dosdevices", &devices))
    return trashes;
  // Sorting by name gives the trashes, and with them items(), an order that does not depend on how
  // the folder is stored.
  std::sort(devices.begin(), devices.end(), [](const MF::Entry& a, const MF::Entry& b) { return a.name < b.name; });
  const QString uid = QString::number(::getuid());
  for (const MF::Entry& device : devices) {
    const QString name = QFile::decodeName(device.name);
    // Only two-character names such as "c:" are drives; Wine keeps other entries here too, such as
    // "com1" or "c::".
    if (name.size() != 2 || name.at(1) != u':')
      continue;
    const QString windowsRoot = name.toUpper() + u'\\';
    const QString root = platform::WinPath::toHost(windowsRoot);
    // A drive leading out of the prefix (Z: on the host root, D: on another disk) is not the
    // machine's: its volume's trash is listed and emptied only once the user picked the drive.
    // A drive in the prefix is reached from the prefix's folder, never through a link out.
    const bool own = MF::placeOfHost(machine->prefix(), root).inPrefix();
    if (root.isEmpty() || (!own && !platform::MachineBounds::mayChange(windowsRoot)))
      continue;
    struct stat st {};
    MF::Fd rootFd(MF::openHost(root, O_RDONLY | O_DIRECTORY));
    if (!rootFd.valid() || ::fstat(rootFd.get(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    const QString top = topDirOf(root);
    if (top.isEmpty())
      continue;
    // Both trash folders a volume may hold: the shared one and the user's own.
    const QString base = top == u"/" ? QString() : top;
    const QString shared = base + QStringLiteral("/.Trash");
    MF::Fd sharedFd(MF::openHost(shared, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    // Same conditions as in openVolumeTrash(): a trash that trashing may choose must also be found
    // here, or its items could not be listed.
    if (sharedFd.valid() && ::fstat(sharedFd.get(), &st) == 0 && (st.st_mode & S_ISVTX))
      add(shared + u'/' + uid, true);
    add(base + QStringLiteral("/.Trash-") + uid, true);
  }
  return trashes;
}

// Opens without creating. The path is compared as text with homeTrash() to decide on the owner
// check, so Item::trashFolder must keep the spelling that openTrash() stored.
bool openKnownTrash(const QString& path, OpenTrash* trash) {
  return openTrash(path, false, path != platform::Trash::homeTrash(), trash);
}

// Fills the item from an info file and from the entry it describes. False means no usable item: no
// Path key, a path that leaves the volume, or no entry in files/.
bool readItem(const OpenTrash& trash, const QByteArray& infoFile, Item* item) {
  QByteArray text;
  if (!MF::readFile(trash.info.get(), infoFile, MF::Cap::Ini, &text))
    return false;
  QByteArray path;
  QByteArray date;
  bool inSection = false;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    // Keys count only below the [Trash Info] header; another section ends it.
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
  item->trashFolder = trash.path;
  // The 10 characters cut off are ".trashinfo"; the caller must pass a name with that ending, as
  // items() does.
  item->name = QFile::decodeName(infoFile.left(infoFile.size() - 10));
  QString original = QFile::decodeName(QByteArray::fromPercentEncoding(path));
  if (!original.startsWith(u'/')) {
    // A volume trash keeps paths relative to its top folder, and only below it.
    QString top = folderOf(trash.path);
    // "/mnt/usb/.Trash-1000" has its top folder one step up, "/mnt/usb/.Trash/1000" two.
    if (nameOf(top) == u".Trash")
      top = folderOf(top);
    // Steps of ".." are resolved before the check: "../x" below /mnt/usb becomes "/mnt/x" and is
    // refused. Adding "/x" and chopping the x leaves a prefix that ends in a slash, "/mnt/usb/",
    // so "/mnt/usb2/x" does not pass; for the top folder "/" it is just "/".
    const QString joined = cleanPath(top + u'/' + original);
    if (!joined.startsWith(cleanPath(top + QStringLiteral("/x")).chopped(1)))
      return false;
    original = joined;
  } else {
    original = cleanPath(original);
  }
  item->originalHostPath = original;
  item->originalWindowsPath = platform::WinPath::toWindows(original);
  // A missing or unreadable date gives an invalid QDateTime; the item is listed all the same.
  item->deletionDate = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
  struct stat st {};
  if (!MF::statAt(trash.files.get(), enc(item->name).constData(), &st))
    return false;  // an info file without its file is no item
  item->isFolder = S_ISDIR(st.st_mode);
  item->size = treeSizeAt(trash.files.get(), enc(item->name));
  return true;
}

} // namespace

namespace platform::Trash {

QString homeTrash() {
  const QString data = HostFiles::userDataFolder();
  // Callers must expect an empty answer: without a user data folder there is no home trash.
  return data.isEmpty() ? QString() : cleanPath(data) + QStringLiteral("/Trash");
}

bool belongsToMachine() {
  // Without an open machine there is no other user's machine: the user's trash as ever.
  const Machine* machine = currentMachine();
  return !machine || machine->isOwnMachine();
}

QString leftOutText() {
  const Machine* machine = currentMachine();
  if (!machine || machine->isOwnMachine())
    return {};
  return QStringLiteral("The Recycle Bin is left out: ") + notOwnText(*machine) +
         QStringLiteral(". Nothing in it was listed, counted or emptied.");
}

bool recycles(bool asked) {
  // A request not to recycle stays as it is. A request to recycle holds only while the trash
  // belongs to the machine; otherwise the caller is told false and the reason is printed once.
  if (!asked || belongsToMachine())
    return asked;
  if (const Machine* machine = currentMachine())
    sayOnce("deleted", QStringLiteral("Files are deleted instead of moved to the Recycle Bin: ") + notOwnText(*machine) +
                           u'.');
  return false;
}

// Slashes stay readable and the rest is percent-encoded as UTF-8: "docs/My File.txt" becomes
// "Path=docs/My%20File.txt". The date carries no time zone, so it is read back as local time.
QByteArray trashInfoText(const QString& pathInInfo, const QDateTime& deletionDate) {
  return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromUtf8(enc(pathInInfo)), "/") +
         "\nDeletionDate=" + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

bool beneathTrash(const QString& hostPath, MachineBounds::Beneath* out) {
  *out = {};
  if (!belongsToMachine() || !hostPath.startsWith(u'/'))
    return false;
  const QString path = cleanPath(hostPath);
  for (const QString& known : knownTrashes()) {
    // The closing slash keeps a sibling such as "files2" from matching. The files folder itself is
    // no match either, since no relative path would be left.
    const QString files = cleanPath(known) + QStringLiteral("/files/");
    if (!path.startsWith(files) || path.size() == files.size())
      continue;
    auto trash = std::make_shared<OpenTrash>();
    if (!openKnownTrash(known, trash.get()))
      continue;
    // This is a bare descriptor owned by the OpenTrash; pick shares that object, so root is usable
    // only as long as pick is held.
    out->root = trash->files.get();
    out->relative = enc(path.mid(files.size()));
    out->pick = std::move(trash);
    return true;
  }
  return false;
}

bool moveToTrash(const QString& hostPath, Item* item, win::DWORD* error) {
  if (leftOut())
    return setError(error, win::ERROR_ACCESS_DENIED);
  if (!hostPath.startsWith(u'/'))
    return setError(error, win::ERROR_PATH_NOT_FOUND);
  const QString source = cleanPath(hostPath);
  // The root has no parent folder to hold it by, so it cannot be moved.
  if (source == u"/")
    return setError(error, win::ERROR_ACCESS_DENIED);
  // The entry is held by its folder's handle from here on, reached as every change is.
  MF::Parent parent;
  win::DWORD refused = 0;
  if (!HostChange::parentOf(source, &parent, &refused))
    return setError(error, refused);
  return moveToTrashAt(parent.folder.get(), parent.name, item, error);
}

// Trashes one entry of a folder the caller holds open; the handle stays the caller's. The entry
// must be a single name, as a slash or ".." would reach outside that folder.
bool moveToTrashAt(int holder, const QByteArray& entry, Item* item, win::DWORD* error) {
  if (leftOut())
    return setError(error, win::ERROR_ACCESS_DENIED);
  if (entry.isEmpty() || entry == "." || entry == ".." || entry.contains('/'))
    return setError(error, win::ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (!MF::statAt(holder, entry.constData(), &st))
    return setError(error, errorFromErrno(errno));
  const QString realFolder = MF::realPathOf(holder);
  if (realFolder.isEmpty())
    return setError(error, win::ERROR_ACCESS_DENIED);
  // The entry's real place (a link is trashed as a link, wherever it points).
  const QString resolved = (realFolder == u"/" ? QString() : realFolder) + u'/' + QFile::decodeName(entry);

  // The user's trash when the file lives on its mount, else the volume's own trash; a volume
  // without a usable trash sends the file home by copying.
  const QString home = homeTrash();
  OpenTrash homeOpen;
  // Opened with create on, so the home trash comes into being here even if the volume's own trash
  // is chosen below.
  const bool homeUsable = !home.isEmpty() && openTrash(home, true, false, &homeOpen);
  const QString top = topDirOf(realFolder);
  OpenTrash volumeOpen;
  OpenTrash* trash = nullptr;
  QString pathInInfo = resolved;
  // Equal mount tops mean that the move can be a plain rename. With /home as its own mount, a file
  // in /home/u/docs goes to a home trash under /home/u, while one on /mnt/usb goes to that volume.
  if (homeUsable && !top.isEmpty() && topDirOf(MF::realPathOf(homeOpen.root.get())) == top) {
    trash = &homeOpen;
  } else if (!top.isEmpty() && openVolumeTrash(top, true, &volumeOpen)) {
    trash = &volumeOpen;
    // A volume trash stores paths relative to its top folder: "/mnt/usb/docs/a.txt" becomes
    // "docs/a.txt". The extra 1 drops the slash after the top, which for "/" is the only one.
    // readItem() joins the two again.
    pathInInfo = top == u"/" ? resolved.mid(1) : resolved.mid(top.size() + 1);
  } else if (homeUsable) {
    // The file will be copied across mounts, and pathInInfo stays absolute, as the home trash
    // needs it.
    trash = &homeOpen;
  } else {
    return setError(error, win::ERROR_ACCESS_DENIED);
  }
  // Trashing the trash itself (or a folder holding it) is refused.
  const QString trashReal = MF::realPathOf(trash->root.get());
  if (trashReal.isEmpty() || trashReal == resolved || trashReal.startsWith(resolved + u'/'))
    return setError(error, win::ERROR_ACCESS_DENIED);

  const QDateTime now = QDateTime::currentDateTime();
  const QString baseName = QFile::decodeName(entry);
  const bool folder = S_ISDIR(st.st_mode);
  QString name;
  // The info file is created exclusively first: that claims the name.
  for (int n = 1; n < 100000 && name.isEmpty(); ++n) {
    // Tries report.txt, then report.2.txt, report.3.txt and so on, up to number 99999.
    const QString candidate = n == 1 ? baseName : numberedName(baseName, n, folder);
    const QByteArray info = enc(candidate + QStringLiteral(".trashinfo"));
    struct stat existing {};
    // Content left in files/ without an info file also blocks its name, since the move below does
    // not replace an entry.
    if (MF::statAt(trash->files.get(), enc(candidate).constData(), &existing))
      continue;
    MF::Fd fd(MF::openAt(trash->info.get(), info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      // Another process has claimed this name between the check and the open, so the next number
      // is tried. Other errors would meet the next candidate as well and end the search.
      if (errno == EEXIST)
        continue;
      return setError(error, errorFromErrno(errno));
    }
    const QByteArray text = trashInfoText(pathInInfo, now);
    const bool written = ::write(fd.get(), text.constData(), size_t(text.size())) == text.size();
    fd.reset();
    if (!written) {
      // Gives the claimed name back; a half-written info file would otherwise block it.
      MF::removeAt(trash->info.get(), info.constData());
      return setError(error, win::ERROR_ACCESS_DENIED);
    }
    name = candidate;
  }
  if (name.isEmpty())
    return setError(error, win::ERROR_ALREADY_EXISTS);

  Item result;
  result.trashFolder = trash->path;
  result.name = name;
  result.originalHostPath = resolved;
  result.originalWindowsPath = WinPath::toWindows(resolved);
  // The way through ISO text drops the milliseconds, so the result equals the date that readItem()
  // later reads from the info file.
  result.deletionDate = QDateTime::fromString(now.toString(Qt::ISODate), Qt::ISODate);
  result.isFolder = folder;
  // Measured before the move, while the entry is still found under its old name in holder.
  result.size = treeSizeAt(holder, entry);

  const QByteArray infoName = enc(name + QStringLiteral(".trashinfo"));
  win::DWORD moveError = 0;
  if (!moveAt(holder, entry, trash->files.get(), enc(name), &moveError)) {
    // Without the entry the info file describes nothing, so the claim is taken back.
    MF::removeAt(trash->info.get(), infoName.constData());
    return setError(error, moveError ? moveError : win::DWORD(win::ERROR_ACCESS_DENIED));
  }
  if (folder) {
    struct stat infoSt {};
    MF::statAt(trash->info.get(), infoName.constData(), &infoSt);
    // The time in the line is that of the info file, which ties the cached size to this trashing
    // and not to an earlier one of the same name.
    updateDirectorySizes(*trash, QString(),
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
  if (leftOut())
    return list;
  for (const QString& path : knownTrashes()) {
    OpenTrash trash;
    QList<MF::Entry> entries;
    // A trash that cannot be opened or listed is passed over, and the others are still shown.
    if (!openKnownTrash(path, &trash) || !MF::listOpenFolder(trash.info.get(), &entries))
      continue;
    std::sort(entries.begin(), entries.end(), [](const MF::Entry& a, const MF::Entry& b) { return a.name < b.name; });
    for (const MF::Entry& entry : entries) {
      if (!S_ISREG(entry.st.st_mode) || !entry.name.endsWith(".trashinfo"))
        continue;
      Item item;
      if (readItem(trash, entry.name, &item))
        list.append(item);
    }
  }
  return list;
}

void query(qint64* count, qint64* bytes) {
  qint64 c = 0;
  qint64 b = 0;
  for (const Item& item : items()) {
    // Counts whole items: a trashed folder with ten files adds 1 here and the size of its tree to
    // the bytes.
    ++c;
    b += item.size;
  }
  if (count)
    *count = c;
  if (bytes)
    *bytes = b;
}

namespace {

// Item names come from the caller, and a slash or ".." in one would lead out of files/.
bool plainName(const QString& name) { return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".."; }

} // namespace

bool restore(const Item& item, win::DWORD* error) {
  if (leftOut())
    return setError(error, win::ERROR_ACCESS_DENIED);
  OpenTrash trash;
  if (!plainName(item.name) || !openKnownTrash(item.trashFolder, &trash))
    return setError(error, win::ERROR_FILE_NOT_FOUND);
  const QByteArray name = enc(item.name);
  struct stat st {};
  if (!MF::statAt(trash.files.get(), name.constData(), &st))
    return setError(error, win::ERROR_FILE_NOT_FOUND);
  if (!item.originalHostPath.startsWith(u'/'))
    return setError(error, win::ERROR_PATH_NOT_FOUND);
  // Back into the machine only below its folder, never through a link that leads out.
  Spot spot;
  // Folders of the original path that have gone since are made again.
  if (!openSpot(cleanPath(item.originalHostPath), true, &spot))
    return setError(error, errno == EXDEV || errno == ELOOP ? win::DWORD(win::ERROR_ACCESS_DENIED)
                                                            : win::DWORD(win::ERROR_PATH_NOT_FOUND));
  // Refuses an occupied place early; moveAt() also does not replace an entry that appears after
  // this check.
  if (MF::statAt(spot.folder.get(), spot.name.constData(), &st))
    return setError(error, win::ERROR_ALREADY_EXISTS);
  if (!moveAt(trash.files.get(), name, spot.folder.get(), spot.name, error))
    return false;
  // Dropped only after the entry is back in place. If the restore stops in between, an info file
  // without content remains, which readItem() does not list.
  MF::removeAt(trash.info.get(), enc(item.name + QStringLiteral(".trashinfo")).constData());
  if (item.isFolder)
    updateDirectorySizes(trash, item.name, QString());
  if (error)
    *error = 0;
  return true;
}

bool remove(const Item& item, win::DWORD* error) {
  if (leftOut())
    return setError(error, win::ERROR_ACCESS_DENIED);
  OpenTrash trash;
  if (!plainName(item.name))
    return setError(error, win::ERROR_PATH_NOT_FOUND);
  if (!openKnownTrash(item.trashFolder, &trash))
    return setError(error, errorFromErrno(errno));
  const bool ok = MF::removeTreeAt(trash.files.get(), enc(item.name));
  if (!ok)
    setError(error, errorFromErrno(errno));
  // The info file goes last, so an item whose entry could not be deleted stays listed and can be
  // removed again.
  if (ok)
    MF::removeAt(trash.info.get(), enc(item.name + QStringLiteral(".trashinfo")).constData());
  if (item.isFolder)
    updateDirectorySizes(trash, item.name, QString());
  return ok;
}

bool emptyAll() {
  if (leftOut())
    return true;  // nothing of the machine's to empty
  bool ok = true;
  for (const QString& path : knownTrashes()) {
    OpenTrash trash;
    if (!openKnownTrash(path, &trash)) {
      // One trash that fails makes the answer false, but the remaining ones are still emptied.
      ok = false;
      continue;
    }
    // files/ is emptied before info/: if this stops halfway, what remains is mostly info files
    // without content, which are not listed. The other order would leave content taking up space
    // that no listing shows.
    for (const MF::Fd* folder : {&trash.files, &trash.info}) {
      QList<MF::Entry> entries;
      if (!MF::listOpenFolder(folder->get(), &entries)) {
        ok = false;
        continue;
      }
      // The removal stands left of && so that it is tried for each entry, even after a failure.
      for (const MF::Entry& entry : entries)
        ok = MF::removeTreeAt(folder->get(), entry.name) && ok;
    }
    MF::removeAt(trash.root.get(), "directorysizes");
  }
  return ok;
}

} // namespace platform::Trash
