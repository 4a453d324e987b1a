#pragma once
// Shared helpers of the tweaks tests: a value's state as short text, and a whole-registry dump
// to compare before and after a restore.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

namespace tweaktest {

// "missing", "dword:N", "sz:text", "hex:01,02" (binary), "type N:<hex>" for others.
QString State(win::HKEY root, const QString& key, const QString& name);
// Every key and value below HKEY_LOCAL_MACHINE and HKEY_USERS in the 64-bit view, sorted,
// without the program's own product key (statistics change with every backup).
QString DumpRegistry();
// The lines only one side has, "-" before and "+" after, at most the first 40; empty when equal.
QString LineDiff(const QStringList& before, const QStringList& after);
// The same for two texts of lines.
QString LineDiff(const QString& before, const QString& after);
// Sets the version facts of quib_apptools2 from the current machine and the interactive user
// as the program's start does.
void DetectMachine();

} // namespace tweaktest
