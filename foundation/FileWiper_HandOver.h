#pragma once
// Files and folders another module hands to the file wiper's work list: put before switching to
// the wiper, taken once by the wiper window when it is created (its Add_File and Add_Folder).
#include <QStringList>

namespace FileWiper_HandOver {

void Put(const QStringList& files, const QStringList& folders);
// What was put since the last take; false (lists cleared) when nothing was.
bool Take(QStringList* files, QStringList* folders);

} // namespace FileWiper_HandOver
