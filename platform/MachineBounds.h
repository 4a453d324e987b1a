#pragma once
// Where a Windows path of the current machine really leads, and whether that is still the
// machine. Wine points profile folders (Desktop, Documents, Downloads, ...) at the host home
// and Z: at the host's root, so a path that reads like C:\users\<user>\Desktop may name the
// user's whole Linux home. Every tool that destroys or deletes files the user picked (wiper,
// disk-space explorer, duplicate finder, drive cleaner) asks here first.
//
// The rule: a path is inside the machine when its real host path (every link resolved) lies
// in one of the machine's own drive folders. A drive folder is the target of a drive letter in
// dosdevices/ (drive_c, or a folder the user made a drive, such as D: -> /mnt/data), except a
// drive that hands over the whole host or the user's home: the host root (Z: -> /), the host
// home itself, or a folder holding the home (/home). Paths that reach the host through those,
// or through a profile link into the home, are outside.
#include <QString>
#include <QStringList>

namespace platform::MachineBounds {

struct Reach {
  QString windowsPath;
  // The real host path: links resolved; a missing tail kept as written below its real parent.
  // Empty when the path names no host path (unknown drive, relative or UNC path).
  QString hostPath;
  bool link = false;         // the path's own last step is a link (a drive root never is)
  bool throughLink = false;  // a link on the way was followed (hostPath is not the path as mapped)
  bool inside = false;       // hostPath lies in one of the machine's own drive folders
  // Nothing to ask: inside the machine and not a link.
  bool safe() const { return inside && !link; }
  // Out of the machine only because a link leads there (a profile folder linked to the home),
  // not because the user named a host folder through Z:. Walks without a person to ask skip it.
  bool leadsOutThroughLink() const { return !hostPath.isEmpty() && !inside && (link || throughLink); }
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
};

Reach reach(const QString& windowsPath);

// The real host path of a host path: links resolved as far as the path exists.
QString realHostPath(const QString& hostPath);

} // namespace platform::MachineBounds
