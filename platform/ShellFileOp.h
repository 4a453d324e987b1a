#pragma once
// The shell's file operation (SHFileOperation) of the layer: delete, with undo into the
// Recycle Bin (the desktop's trash), and move. Paths are Windows paths kept whole as UTF-16;
// a path the system could not take (empty, relative, with a zero character, longer than the
// longest Windows path) is refused, never cut into another path.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace win {

constexpr DWORD FO_MOVE = 0x1;
constexpr DWORD FO_COPY = 0x2;
constexpr DWORD FO_DELETE = 0x3;
constexpr DWORD FO_RENAME = 0x4;

constexpr WORD FOF_SILENT = 0x0004;
constexpr WORD FOF_NOCONFIRMATION = 0x0010;
constexpr WORD FOF_ALLOWUNDO = 0x0040;
constexpr WORD FOF_NOCONFIRMMKDIR = 0x0200;
constexpr WORD FOF_NOERRORUI = 0x0400;
constexpr WORD FOF_NO_UI = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;

} // namespace win

namespace platform::Shell {

struct FileOperation {
  win::DWORD function = win::FO_DELETE;
  QStringList from;  // Windows paths
  QString to;        // target of a move: an existing folder or the new path
  win::WORD flags = 0;
};

// Asked before an operation without FOF_NOCONFIRMATION; false cancels it. A GUI plugs in its
// question; without one the operation goes ahead.
using Confirmer = std::function<bool(const FileOperation&)>;
void setConfirmer(Confirmer confirmer);

// 0 on success, else a Windows error code (ERROR_CANCELLED when the user declined; then
// *aborted is true).
win::DWORD fileOperation(const FileOperation& operation, bool* aborted = nullptr);

// A path the operation takes as it is.
bool acceptablePath(const QString& windowsPath);

} // namespace platform::Shell
