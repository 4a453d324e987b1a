#pragma once
// The folders the shortcut checker walks and the places shortcut targets point to.
//
// A walk starts in a Windows folder (a link in the folder's own path is followed: a Wine
// profile's Desktop points to the host's desktop or home folder) and then follows no link,
// enters no pseudo or network file system, no other mount and no other Wine prefix (a folder
// holding "system.reg" and "dosdevices"). A start folder that is the host's home folder is
// listed one level deep only.
//
// Targets: drive paths as the machine maps them; UNC paths as Wine resolves them, through
// dosdevices/unc/<server>/<share>.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace platform {
class ShellLink;
}

namespace platform::ShortcutFolders {

struct Found {
  QString path;                 // Windows path of the file
  bool outsideMachine = false;  // the file lies outside the machine's own folder
  QString hostPath;             // where the walk found it (for load() below)
};

// Files matching Mask ("*.lnk") in Folder and its sub-folders (names beginning with "." are
// not entered): a folder's files first, then its sub-folders, each in the disk's order. A
// folder that exists and is not walked (outside the machine and not picked: ERROR_NOT_PICKED)
// gives the layer's reason in *NotWalked, 0 otherwise (a missing folder is none).
QList<Found> find(const QString& windowsFolder, const QString& mask, win::DWORD* notWalked = nullptr);

// Reads a found shortcut without mapping its Windows path again.
bool load(const Found& found, ShellLink* link);

enum class TargetState { Exists, Missing, Unreachable };
// Whether a target exists as file or folder (links followed). Unreachable: its drive has no
// folder (ERROR_NOT_READY) or its share is not mapped (ERROR_BAD_NETPATH), in *error.
TargetState targetState(const QString& windowsPath, win::DWORD* error = nullptr);

} // namespace platform::ShortcutFolders
