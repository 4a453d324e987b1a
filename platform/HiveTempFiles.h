#pragma once
// The files a hive save writes beside its hive before renaming them over it
// ("<file>.trv<pid>-<n>.tmp"), and the removal of those that a killed save left behind.
#include <QByteArray>
#include <QString>

namespace platform::HiveTempFiles {

// A new name for the temporary file of Target (host path), unique within this process.
QByteArray nameFor(const QByteArray& target);

// Removes from HostFolder (not its subfolders) the regular files named
// "<name>.reg.trv<pid>-<n>.tmp" whose process is gone; links and files of other names are left,
// and so are those of a process that runs (this one included). Returns how many went.
int removeAbandoned(const QString& hostFolder);

} // namespace platform::HiveTempFiles
