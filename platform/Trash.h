#pragma once
// The Recycle Bin of the machine is the desktop's trash, in the freedesktop.org trash layout:
// the user's trash $XDG_DATA_HOME/Trash (~/.local/share/Trash) for files on its
// file system, $topdir/.Trash/$uid or $topdir/.Trash-$uid for files on other mounts. Every
// item is files/<name> with info/<name>.trashinfo (original path, deletion time), so what the
// program recycles shows up in the file manager and can be restored there. Which mount holds
// a path comes from the mount table (platform::Volumes::setMountInfoPath points it elsewhere).
// A trash folder and its files/ and info/ are real folders of the user's, never links, held
// open while they are used; a path of the machine (what is recycled, where an item goes back)
// is reached from the prefix's folder, never through a link that leads out of it, and an info
// file's relative path never climbs above its volume.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace platform::MachineBounds {
struct Beneath;
}

namespace platform::Trash {

struct Item {
  QString trashFolder;          // host path of the trash ("…/Trash")
  QString name;                 // name below files/ (and of info/<name>.trashinfo)
  QString originalHostPath;
  QString originalWindowsPath;  // as the machine sees the original path
  QDateTime deletionDate;       // local time
  qint64 size = 0;              // bytes, of a folder's whole tree
  bool isFolder = false;

  QString filesPath() const { return trashFolder + QStringLiteral("/files/") + name; }
  QString infoPath() const { return trashFolder + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"); }
};

// The user's trash folder (not created).
QString homeTrash();

// Whether the trash of the user running the program is the machine's Recycle Bin: only on the
// user's own machine (Machine::isOwnMachine). Root running on another user's prefix must
// neither empty root's trash nor move that user's files into it (nor make a .Trash-0 on their
// volume). Every road to the trash asks this: for another user's machine items() lists
// nothing, query() counts nothing, emptyAll() empties nothing, moveToTrash() and restore()
// refuse, and each says so once in the run's output.
bool belongsToMachine();
// Why the Recycle Bin is left out (empty when it is not): names the machine and its owner.
QString leftOutText();
// The one way a removal decides whether it recycles: Asked, as long as the trash belongs to
// the machine; else false (the file is deleted), said once in the run's output.
bool recycles(bool asked);

// Where a host path below an item of the machine's Recycle Bin lies: that trash's files/ folder,
// held open, and the path below it, to be resolved beneath that handle (MachineFiles::
// openBeneath: no link out of it followed). False for any other path, and for another user's
// machine.
bool beneathTrash(const QString& hostPath, MachineBounds::Beneath* out);

// Moves a file or folder (host path) into its trash. A name already in the trash gets a new
// one; nothing there is overwritten. False with *error set (ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ...).
// The entry is reached as every change is (HostChange): beneath the machine or a pick for a change.
bool moveToTrash(const QString& hostPath, Item* item = nullptr, win::DWORD* error = nullptr);
// The same for entry Name of the folder Holder that the caller holds open (after its own checks on
// that handle): the entry's place is read from the handle, nothing is resolved by path again.
bool moveToTrashAt(int holder, const QByteArray& name, Item* item = nullptr, win::DWORD* error = nullptr);

// The items of the user's trash and of the trash folders on the mounts of the machine's
// drives, each trash listed once.
QList<Item> items();
// Count and total bytes of all items.
void query(qint64* count, qint64* bytes);

// Moves the item back to its original path (missing folders are created). Refused with
// ERROR_ALREADY_EXISTS when something is there now.
bool restore(const Item& item, win::DWORD* error = nullptr);
// Deletes one item for good (both halves). False with *error set when its file stays.
bool remove(const Item& item, win::DWORD* error = nullptr);
// Empties every trash of items(): files/, info/ and directorysizes.
bool emptyAll();

// The trashinfo text for an original path (percent-encoded, relative to the volume's top
// folder for a volume trash) and a deletion time.
QByteArray trashInfoText(const QString& pathInInfo, const QDateTime& deletionDate);

} // namespace platform::Trash
