#pragma once
// The files a hive save writes beside its hive before renaming them over it
// ("<file>.trv<pid>-<n>.tmp"), and the removal of those, and of a hive swap's place-holders,
// that a killed save or swap left behind.
#include <QByteArray>
#include <QString>

namespace platform::HiveTempFiles {

// A new name for the temporary file of Target (host path), unique within this process.
QByteArray nameFor(const QByteArray& target);

// Removes from HostFolder (not its subfolders) the regular files named
// "<name>.reg.trv<pid>-<n>.tmp", and the place-holders a hive swap puts beside a file before its
// rename (".<name>.trv-place<pid>", MachineFiles::placeHolderName), whose process is gone; links
// and files of other names are left, and so are those of a process that runs (this one
// included). Returns how many went.
int removeAbandoned(const QString& hostFolder);
// The same for the place-holders of Name alone, in the open folder Dir: a swap killed before
// its rename leaves one beside the file it was putting in place, a whole copy of a hive.
int removeAbandonedPlaceHolders(int dir, const QByteArray& name);

} // namespace platform::HiveTempFiles
