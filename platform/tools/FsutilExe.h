#pragma once
// The layer's fsutil: "behavior query disabledeletenotify" prints "DisableDeleteNotify = N"
// from DisableDeleteNotify under HKLM\SYSTEM\CurrentControlSet\Control\FileSystem (missing
// reads as 0). Nothing of the host's discard settings is read or changed; any other use prints
// a line and ends with exit code 1.
#include <QString>
#include <QStringList>

namespace platform::tools {

struct FsutilResult {
  int exitCode = 0;
  QString console;  // lines ended by CR LF
};

FsutilResult Fsutil_Run(const QStringList& arguments);

} // namespace platform::tools
