#pragma once
// Where a Windows path of the current machine really leads, and whether that is still the
// machine. Wine points profile folders (Desktop, Documents, Downloads, ...) at the host home
// and Z: at the host's root, so a path that reads like C:\users\<user>\Desktop may name the
// user's whole Linux home. Every tool that destroys or deletes files the user picked (wiper,
// disk-space explorer, duplicate finder, drive cleaner) asks here first.
//
// The rule: a path is inside the machine when its real host path (every link resolved) lies
// in one of the machine's own drive folders. A drive folder is the target of a drive letter in
// dosdevices/ that lies in the prefix (drive_c), or one that lies outside it (D: -> /mnt/data)
// once the user was told this session which host folder the drive is and agreed; never a
// drive that hands over the whole host or the user's home: the host root (Z: -> /), the host
// home itself, or a folder holding the home (/home). Paths that reach the host through those,
// or through a profile link into the home, are outside.
//
// A prefix may come from elsewhere, and any dosdevices entry may lead anywhere (d: -> /etc):
// walks the user did not aim at leave out every drive whose folder lies outside the prefix.
//
// The machine's own data (its data files, registry values, shortcuts, lists, defaults) may name
// any path, Z:\ included, and is as untrusted as a link: a path is walked, written or deleted
// outside the prefix's own drives only beneath a folder a person picked in the window for that
// purpose (markPicked), while that window holds the pick. The layer's walks and changes resolve
// such a path beneath the pick's handle (beneathPick), so a road that forgets to say where its
// path came from stays inside, and a look never becomes a change.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace quib_folderpicker {
struct PersonsChoice;
}
namespace platform::MachineBounds::testing {
struct Picks;
}

namespace platform::MachineBounds {

struct Reach {
  QString windowsPath;
  // The real host path: links resolved; a missing tail kept as written below its real parent.
  // Empty when the path names no host path (unknown drive, relative or UNC path).
  QString hostPath;
  bool link = false;         // the path's own last step is a link (a drive root never is)
  bool throughLink = false;  // a link on the way was followed (hostPath is not the path as mapped)
  bool inside = false;       // hostPath lies in one of the machine's own drive folders
  // The path's drive leads out of the prefix and the user has not agreed to it this session.
  bool outsideDrive = false;
  // Nothing to ask: inside the machine and not a link.
  bool safe() const { return inside && !link; }
  // Out of the machine only because a link leads there (a profile folder linked to the home, a
  // drive whose folder lies outside the prefix), not because the user named a host folder
  // through Z:. Walks without a person to ask skip it.
  bool leadsOutThroughLink() const {
    return !hostPath.isEmpty() && !inside && (link || throughLink || outsideDrive);
  }
};

// A drive letter of the current machine and where its folder really is.
struct Drive {
  QChar letter;           // upper case; null when the path names no drive of the machine
  QString hostFolder;     // the real host path of its folder (links resolved)
  bool leadsOut = false;  // that folder lies outside the prefix
  bool hostRoot = false;  // the host's root, as Wine's own Z: (its items are named one by one)
  bool isDrive() const { return !letter.isNull(); }
};

// The machine's drive folders and the host home, read once; for many look-ups in a row.
class Bounds {
public:
  Bounds();  // of the current machine (none: nothing is inside)
  Reach reach(const QString& windowsPath) const;
  // Whether a real host path (links already resolved) lies in one of the own drive folders.
  bool inside(const QString& realHostPath) const;
  // The own drive folders as real host paths.
  QStringList driveFolders() const { return m_drives; }

private:
  QStringList m_drives;
  QList<Drive> m_outside;  // drives leading out of the prefix (not the host root)
};

Reach reach(const QString& windowsPath);

// The real host path of a host path: links resolved as far as the path exists.
QString realHostPath(const QString& hostPath);

// The drive of a Windows path ("D:\x", "D:"), as dosdevices/ gives it now.
Drive driveOf(const QString& windowsPath);
// Every drive letter with an existing folder, in order.
QList<Drive> drives();

// What the user answered this session to the question naming a drive's host folder. An answer
// holds for the folder it named: a drive pointed elsewhere since is asked about again.
enum class DriveAnswer { NotAsked, Yes, No };
DriveAnswer driveAnswer(const Drive& drive);
void setDriveAnswer(const Drive& drive, bool yes);
void forgetDriveAnswers();  // a new session (tests): answers, and picks held so far end

// The question naming a drive and its host folder; a GUI part plugs it in. Without one nothing
// is asked and a drive leading out stays out.
using DriveQuestion = std::function<bool(QChar letter, const QString& hostFolder)>;
void setDriveQuestion(DriveQuestion question);

// For a path the user picked himself: true when its drive lies in the prefix, is the host root
// (named item by item, as before), or leads out and the user agreed (asked now, once a session);
// also for a letter without a folder, whose use then fails by itself.
bool mayUseDrive(const QString& windowsPath);
// The same with a question of the caller's.
bool mayUseDrive(const QString& windowsPath, const DriveQuestion& question);
// Without asking: what a walk may open on the path's drive (the same rule, no question put).
bool driveOpenToWalks(const QString& windowsPath);
// For walks no one aimed at a drive (every fixed drive, totals): true for a drive left out,
// that is one whose folder lies outside the prefix, the host root among them.
bool leftOutOfDefaultWalks(QChar letter);

// A person's pick: a path he chose in the window this session (a picker's answer, a text field he
// filled, a drive he ticked) for a purpose. The picked entry is opened when it is picked, and
// paths below it are resolved beneath that handle as paths of the machine are beneath the prefix
// (MachineFiles::openBeneath): no link that leaves it is followed, and a host folder whose name
// differs from the picked one only in case is another folder, not the pick. A look lets what lies below be read (walked, listed); only a pick
// made for a change lets it be written, renamed or deleted.
enum class Purpose { Look, Change };

// Only the picker's helper (quib_folderpicker::PersonsChoice) and the tests' stand-in make picks,
// so no road marks the machine's own data as a person's choice.
class PickKey {
  PickKey() = default;
  friend struct ::quib_folderpicker::PersonsChoice;
  friend struct testing::Picks;
};

struct PickedEntry;

// A pick lasts as long as its hold: the window, dialog or run it was made for keeps the hold while
// it acts on the pick. When the hold goes, the pick is gone (paths below it are the machine's data
// again) and its handles close once no call still uses them, so a chosen drive does not stay busy.
// Two holds of the same folder are two picks: ending one leaves the other.
class [[nodiscard]] PickHold {
public:
  PickHold() = default;
  PickHold(PickHold&& other) noexcept : m_pick(std::move(other.m_pick)) {}
  PickHold& operator=(PickHold&& other) noexcept;
  PickHold(const PickHold&) = delete;
  PickHold& operator=(const PickHold&) = delete;
  ~PickHold() { release(); }
  bool held() const { return !m_pick.expired(); }
  // The host path picked and what for (empty when nothing is held).
  QString hostPath() const;
  Purpose purpose() const;
  // Ends the pick now.
  void release();

private:
  friend PickHold markPicked(const QString& windowsPath, Purpose purpose, PickKey key);
  explicit PickHold(std::weak_ptr<const PickedEntry> pick) : m_pick(std::move(pick)) {}
  // The list of picks owns them, so a new session (forgetDriveAnswers) closes them all.
  std::weak_ptr<const PickedEntry> m_pick;
};
// Nothing is held when the path names no host folder or file that can be opened.
PickHold markPicked(const QString& windowsPath, Purpose purpose, PickKey key);

// Where a path outside the prefix lies beneath a pick of the purpose (a pick for change serves a
// look too): the picked folder's handle (or, for the picked entry itself, its parent's) and the
// path below it, as HostPath names it (WinPath::toHost's mapping; compared case by case). The
// pick's drive must be open to walks too (agreed this session, or the host root).
struct Beneath {
  std::shared_ptr<const void> pick;  // keeps the handles open while in use
  int root = -1;
  QByteArray relative;
  bool valid() const { return root >= 0; }
};
bool beneathPick(const QString& windowsPath, const QString& hostPath, Purpose purpose, Beneath* out);
// The one way a change reaches a host path of the current machine: below the prefix from the
// prefix's folder, elsewhere beneath a person's pick for a change (its Windows path is the host
// path's). False, with the refusal logged, otherwise and without a machine.
bool placeForChange(const QString& hostPath, Beneath* out);
// A pick of the purpose holds the path (its host path as mapped now lies at or below it).
bool picked(const QString& windowsPath, Purpose purpose);
// Whether the path's drive folder lies in the prefix (a letter without a folder reaches nothing
// and counts as the machine's: its use fails by itself).
bool ownDrive(const QString& windowsPath);
// The rule for every walk (Look) and every write or deletion (Change) at a Windows path: on one of
// the machine's own drives always (links out of the prefix are refused by the confined access on
// the way); on the host root or a drive leading out only beneath a pick of the purpose, that
// drive once agreed to (driveOpenToWalks; nothing is asked here).
bool mayLook(const QString& windowsPath);
bool mayChange(const QString& windowsPath);
// The log line of a path (host or Windows) refused by that rule.
void tellNotPicked(const QString& path);

} // namespace platform::MachineBounds
