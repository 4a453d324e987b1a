#pragma once
// Hive files put in place without copying their bytes, on one file system, each step as safe
// as HiveFile::writeAtomically (and failing on its test hook the same way).
#include <QString>

namespace platform::HiveFileSwap {

// Gives path's file a second name `to`: synced, a new name renamed over `to`. False with
// *crossDevice set when the file system cannot.
bool keepAs(const QString& path, const QString& to, QString* error, bool* crossDevice);
// Puts the whole file `from` in place of path: synced, path's mode, renamed over it, so `from`
// goes. False leaves both names as they were (*crossDevice: another file system).
bool moveInto(const QString& from, const QString& path, QString* error, bool* crossDevice);

} // namespace platform::HiveFileSwap
