#pragma once
// The one way to the machine's files. A prefix may come from elsewhere, so a path of the machine
// is resolved from an opened folder (the prefix, or a drive the user chose), one component at a
// time, never through a link that leaves it: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS where the kernel has it, else a walk with O_NOFOLLOW that follows a link
// by hand only while it stays below the folder. Links that stay inside (Wine's dosdevices/c: ->
// ../drive_c) are followed. Every step after a check works on the descriptor the check got.
//
// Files are read only when they are regular files, up to a cap fit for their kind; files are
// replaced by a new file renamed over the name, which replaces a link in the name instead of
// writing through it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform::MachineFiles {

struct Road;

// An owned descriptor.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd = -1);

private:
  int m_fd = -1;
};

// Caps of whole-file reads by kind of file.
namespace Cap {
constexpr qint64 Hive = qint64(1) << 30;
constexpr qint64 Ini = qint64(16) << 20;
constexpr qint64 Language = qint64(64) << 20;
constexpr qint64 Picture = qint64(64) << 20;
constexpr qint64 Cache = qint64(256) << 20;
constexpr qint64 Text = qint64(64) << 20;
} // namespace Cap

// Opens Relative ('/'-separated, "." and ".." allowed while they stay below) below the folder
// descriptor Root with open(2) flags (O_CLOEXEC always added). With O_NOFOLLOW the last
// component may not be a link. -1 with errno EXDEV when the way leads out of Root, ELOOP for
// too many links. An empty Relative opens Root itself. A file it creates takes its owner as
// adoptFolderOwner says.
int openBeneath(int root, const QByteArray& relative, int flags, mode_t mode = 0);
// The walk alone, as where the kernel lacks openat2: the plain twin of openBeneath.
int openBeneathByWalk(int root, const QByteArray& relative, int flags, mode_t mode = 0);
// Tests switch the kernel's resolution off to run the walk.
void setKernelResolve(bool enabled);

// Tests: called at named gaps between two steps of an operation (a check and the use that
// follows it, one component of a walk and the next), so a test can change the disk exactly
// there. Empty: nothing is called.
void setGapHook(std::function<void(const char* gap)> hook);
void atGap(const char* gap);

// The folder that holds Relative's last component, and that component's name: for the *at
// calls on the entry itself. Create makes the missing folders on the way (never through a link
// that leaves Root).
struct Parent {
  Fd folder;
  QByteArray name;
};
bool openParent(int root, const QByteArray& relative, bool create, Parent* out);

// An entry of a listing.
struct Entry {
  QByteArray name;
  struct stat st {};  // of the entry itself (a link is not followed)
};

// Why a read, write or change failed: errno's value, also set in errno.
bool readFile(int root, const QByteArray& relative, qint64 cap, QByteArray* out);
// Whole regular file through an open descriptor (checked kind and cap); the descriptor stays open.
bool readOpenFile(int fd, qint64 cap, QByteArray* out);
// Replaces the file: a new file beside it, written, given its mode, synced, renamed over the
// name (a link in the name is replaced, never followed). A file replaced keeps its owner and
// group (readyToReplace).
struct WriteOptions {
  mode_t mode = 0600;
  // An existing regular file keeps its mode and extended attributes (DOS attributes, streams);
  // Mode is for a new file.
  bool keepExisting = false;
  bool durable = true;       // synced before and after the rename
  bool makeFolders = true;   // missing folders on the way are made
};
bool writeFile(int root, const QByteArray& relative, const QByteArray& bytes, const WriteOptions& options);
inline bool writeFile(int root, const QByteArray& relative, const QByteArray& bytes, mode_t mode = 0600) {
  WriteOptions o;
  o.mode = mode;
  return writeFile(root, relative, bytes, o);
}
// Replaces a file's content as a program's edit does: a link that stays inside is written through
// to its file (EXDEV for one that leads out), an existing file keeps its mode, owner and
// attributes, a new one gets 0644; a read-only file or a folder is refused with EACCES, a
// missing folder with ENOENT.
bool replaceContent(int root, const QByteArray& relative, const QByteArray& bytes, bool durable);
// The real place of an entry below Root, links that stay inside followed: its path below Root.
// False (errno EXDEV) when a link leads out; a missing last component is kept as written.
bool realRelative(int root, const QByteArray& relative, QByteArray* real);
// Makes the folder and all missing folders above it.
bool makeFolders(int root, const QByteArray& relative, mode_t mode = 0777);

// Ownership of what a run writes into a machine. A machine may belong to another user than the
// one who runs the program (root running a scheduled task on a user's prefix): what the run
// replaces must stay that user's, and what it makes there must be theirs to change, or the
// owner's next run finds its hives read-only and its own folders refused.
//
// The regular file at Name in Dir that a new file is to replace, or with FollowInside the file
// a link there leads to below Dir. False when there is none.
bool replacedFile(int dir, const QByteArray& name, bool followInside, struct stat* old);
// Gives the new file Fd the owner and group of the file Old describes and Mode, before it is
// renamed over that file. Root gives them; anyone else keeps a file of their own (a group of
// theirs is still given). False (errno) when the mode cannot be set, or root cannot give them.
bool carryOwnerAndMode(int fd, const struct stat& old, mode_t mode);
// An entry this run made in the open folder Dir (Fd its descriptor, not O_PATH): made by root in
// a machine that belongs to another user, it takes the folder's owner and group. Nothing
// changes elsewhere, nor for an entry this user did not make.
void adoptFolderOwner(int fd, int dir);
// The one step every replacing write takes before its rename: the new file Fd, written beside
// Name in Dir, carries the replaced file's owner, group and (KeepMode) mode, else Mode; where
// nothing is replaced it gets Mode and the owner adoptFolderOwner gives.
bool readyToReplace(int fd, int dir, const QByteArray& name, mode_t mode, bool keepMode, bool followInside = false);
// A folder that stays this user's even as root in another user's machine (a private place of
// this run, removed again): made as mkdirat makes it.
bool makePrivateFolder(int dir, const QByteArray& name, mode_t mode = 0700);
// Removes the entry itself (a link, never its target); true when it is gone.
bool removeEntry(int root, const QByteArray& relative);
// Removes a folder with everything below it; no link in it is followed.
bool removeTree(int root, const QByteArray& relative);
// Removes Name below an open folder and, for a folder, everything below it (no link followed).
bool removeTreeAt(int folder, const QByteArray& name);
// Makes a symbolic link at Relative holding Target as written (the link is made, never followed;
// where it leads is the reader's matter). EEXIST when the name is taken.
bool makeLink(int root, const QByteArray& relative, const QByteArray& target);
// Renames within Root; with Replace an existing entry at To is replaced.
bool renameEntry(int root, const QByteArray& from, const QByteArray& to, bool replace);
// Copies a regular file (up to Cap) to a new file at To, with Mode.
bool copyFile(int root, const QByteArray& from, const QByteArray& to, qint64 cap, mode_t mode = 0644);
// The entry's status; FollowLast follows a last link that stays below Root.
bool statEntry(int root, const QByteArray& relative, struct stat* st, bool followLast = false);
// Whether this user may access the entry (access(2) modes; links that stay below Root followed),
// asked of the entry the resolution reached, never of the path again. False with errno set.
bool accessEntry(int root, const QByteArray& relative, int mode);
// The target of the link Relative names below Root, as written (the link itself is reached
// without leaving Root); EINVAL when it is no link.
bool readLink(int root, const QByteArray& relative, QByteArray* target);
// Sets the mode of a file or folder (never through a link).
bool setMode(int root, const QByteArray& relative, mode_t mode);
// The status of what Name in the open folder Dir leads to, a link followed wherever it points:
// for a listing that shows what kind of entry a link stands for. Nothing behind it is opened.
bool statTarget(int dir, const QByteArray& name, struct stat* st);
// The entries of a folder without "." and "..".
bool listFolder(int root, const QByteArray& relative, QList<Entry>* entries);

// The current machine's prefix folder, opened once per prefix: the root of every path of the
// machine. It is opened by the walk of openFolderByRoad, which is its check as well: -1 with errno
// EPERM when the road to it passes a stranger's link, -1 when it cannot be opened. The same path
// leading to another folder later is walked and checked anew; *Walked gets that walk (nothing
// when the folder opened before is still the one the path names).
int prefixRoot(const QString& prefix, Road* walked = nullptr);

// Where a path of the machine leads: the root descriptor to resolve it from and the path below.
struct Place {
  int root = -1;          // the prefix's folder; -1 when the path is not below the prefix
  QByteArray relative;    // below root
  QString hostPath;       // the host path as mapped (for messages)
  bool inPrefix() const { return root >= 0; }
};
// A host path lexically below the prefix (no ".." in it) as a place; otherwise !inPrefix().
Place placeOfHost(const QString& prefix, const QString& hostPath);
// A Windows path of the current machine (WinPath::toHost's spelling) as a place.
Place placeOfWindows(const QString& windowsPath);

// Name in the open folder Dir opened for reading when it is a regular file with at most MaxNames
// names, owned by the user or by Owner: never a link, never waiting on a pipe. -1 with errno
// ENOENT when missing, EPERM when it is something else.
int openOwnFile(int dir, const QByteArray& name, uid_t owner, struct stat* st, nlink_t maxNames = 1);
// Puts the open regular file Fd under Name in Dir, replacing that entry without following it: a
// second name of that very file where the file system allows (*copied false), else a new file with
// its bytes; given the owner, group and mode of Like (the file it stands in for) and synced.
// Fails (a test's hook) is asked before each step.
enum class PlaceStep { Create, Write, Sync, Rename };
// The name placeOpenFile gives the new entry beside Name until its rename (".<name>.trv-place<pid>"),
// and the pid such a name carries (false for any other name).
QByteArray placeHolderName(const QByteArray& name, qint64 pid);
bool placeHolderPid(const QByteArray& entry, qint64* pid);
bool placeOpenFile(int fd, int dir, const QByteArray& name, const struct stat& like, bool* copied,
                   const std::function<bool(PlaceStep)>& fails = {});
// Removes Name in Dir when it still is the file St describes (never what a link names).
bool removeIfSame(int dir, const QByteArray& name, const struct stat& st);

// Calls on one entry of a folder the caller holds open, by its name (one component: no '/', not
// ".."; "." is the folder itself), as a walk makes them between its listing and its changes:
// nothing is resolved by path again. -1 / false with errno set (EINVAL for such a name). With
// AT_FDCWD the name is a host path outside the machine, taken as it names itself.
int openAt(int folder, const char* name, int flags, mode_t mode = 0);  // O_CLOEXEC added
// The entry's status; FollowLink follows a last link, wherever it leads (a look, no change).
bool statAt(int folder, const char* name, struct stat* st, bool followLink = false);
// statx(2) of the entry itself (a link is not followed, nothing is mounted on the way).
bool statxAt(int folder, const char* name, unsigned int mask, struct statx* out);
// Removes the entry itself: a file or link, or with Folder an empty folder.
bool removeAt(int folder, const char* name, bool isFolder = false);
// Closes handles the caller owns, each named once, and empties Fds: a run of consecutive numbers
// goes in one call, as every number in such a run is one of them. closeEach is its plain twin.
void closeHandles(std::vector<int>* fds);
void closeEach(std::vector<int>* fds);
// A listing of the open folder Fd, which the listing owns from then on (closedir closes it);
// null with errno set (Fd is closed then too).
DIR* listAt(int fd);

// Opens a host path from its own folder: links in its place are followed only while they stay
// below that folder (EXDEV otherwise), as for a hive beside its prefix. The folder is opened as
// openFolderByRoad opens it (EPERM through a stranger's link).
int openInOwnFolder(const QString& hostPath, int flags);

// A host path of the current machine opened with Flags (open(2) flags, O_CLOEXEC added): below
// the prefix from the prefix's folder, never through a link that leaves it (EXDEV); elsewhere (a
// drive mapped out of the prefix, Z:, the user's own folders) as the path names it.
int openHost(const QString& hostPath, int flags, mode_t mode = 0);
// By the same rule: the entry's status (FollowLast: a last link followed, below the prefix only
// while it stays inside), and the folder made with the missing ones above it (outside the prefix
// where the path names it: the user's own places, the desktop's trash).
bool statHost(const QString& hostPath, struct stat* st, bool followLast = true);
bool makeHostFoldersWhereNamed(const QString& hostPath, mode_t mode = 0777);
// A host path of the current machine opened for reading (O_NONBLOCK, O_NOCTTY): below the prefix
// from the prefix's folder, never through a link that leaves it; elsewhere (a drive mapped out of
// the prefix, Z:) as the path names it. -1 with errno set.
int openForRead(const QString& hostPath);
// The whole regular file at a host path, by the same rule, up to Cap.
bool readHostFile(const QString& hostPath, qint64 cap, QByteArray* out);
// A handle (O_PATH) of the entry a host path of the current machine names, links followed, by
// the same rule; nothing is opened for reading: for its status and its file system. -1 with errno.
int openPathOf(const QString& hostPath);
// That entry's path on the host without links, as the kernel names what it reached; empty when
// it cannot be reached.
QString realHostPath(const QString& hostPath);

// A folder's entries at a host path of the current machine, by the rule of openForRead.
bool listHostFolder(const QString& hostPath, QList<Entry>* entries);
// Changes at a host path of the current machine, confined as writeFile, makeFolders, removeEntry
// and renameEntry are. Nothing outside the prefix is changed this way: EXDEV.
bool writeHostFile(const QString& hostPath, const QByteArray& bytes, const WriteOptions& options = {});
bool makeHostFolders(const QString& hostPath, mode_t mode = 0777);
bool removeHostEntry(const QString& hostPath);
bool renameHostEntry(const QString& from, const QString& to, bool replace);
// More steps on one entry of a folder already opened, as openAt and statAt (AT_FDCWD with a host
// path that is not the prefix's, too): the later steps of a check, on the handle the check got.
// Entries made in a machine (makeFolderAt, openAt with O_CREAT) take their owner as
// adoptFolderOwner says.
bool makeFolderAt(int dir, const char* name, mode_t mode = 0777);
// renameat between two open folders; without Replace an existing entry at To refuses (EEXIST).
bool renameAt(int fromDir, const char* from, int toDir, const char* to, bool replace = true);
// faccessat with the real ids.
bool accessAt(int dir, const char* name, int mode);
// The birth time where the file system keeps one.
bool birthTimeAt(int dir, const char* name, struct timespec* time);
// A link's target as written.
bool linkTargetAt(int dir, const char* name, QByteArray* target);
bool makeLinkAt(const QByteArray& target, int dir, const char* name);
// Sets the mode of the file a descriptor (O_PATH too) holds; a link's descriptor is refused.
bool setModeOf(int fd, mode_t mode);
// Extended attributes (user.DOSATTRIB, streams): of the entry an open descriptor holds (O_PATH
// too), or of entry Name of an open folder with a last link not followed. getxattr(2)'s answers:
// the length, -1 with errno set; a null Value asks for the length alone.
ssize_t attributeOf(int fd, const char* attribute, void* value, size_t size);
ssize_t attributeAt(int dir, const char* name, const char* attribute, void* value, size_t size);
ssize_t attributeNamesAt(int dir, const char* name, char* names, size_t size);
bool setAttributeOf(int fd, const char* attribute, const QByteArray& value);
bool removeAttributeOf(int fd, const char* attribute);
// Where an open descriptor really is (its host path); empty when the kernel does not say.
QString realPathOf(int fd);
// The entries of an open folder (its position untouched), without "." and "..".
bool listOpenFolder(int fd, QList<Entry>* entries);

// errno as a short text for messages.
QString errorText(int err);

// The road to a host path as the system follows it, one step at a time from held folders: every
// symbolic link met on the way (those in links' targets too) with its owner, read from the link
// the walk went on through, and the entry it leads to with its owner, held open as it was reached.
// A missing step ends the walk (Found false, errno set).
struct Road {
  struct Link {
    QString path;  // where the link was met, the folders above it resolved
    uid_t owner = 0;
  };
  QList<Link> links;
  QString real;
  uid_t realOwner = 0;
  bool found = false;
  Fd end;  // what the walk reached (O_PATH)
  // The first link of a stranger's on the road: owned by neither root, the running user nor the
  // owner of what it leads to (the running user while nothing is found there yet). Whoever owns
  // such a link chooses where the road ends. Null when there is none.
  const Link* strangersLink() const;
};
Road roadTo(const QString& hostPath);
// A host folder opened by its road, which is checked on the same walk: -1 with errno EPERM when
// the road passes a stranger's link, ENOTDIR when it ends at no folder. The only way a prefix's
// folder (and the folder a hive is read from) is opened by its path, so no link swapped between a
// check and an open decides which folder is used. *Road gets the walk.
int openFolderByRoad(const QString& hostPath, Road* road = nullptr);
// A folder holding a machine's hives opened with Flags: beneath the current machine's folder when
// it lies there, else (a machine that is not the current one) by its checked road.
int openHiveFolder(const QString& hostFolder, int flags);

} // namespace platform::MachineFiles
