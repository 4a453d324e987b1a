#pragma once
// Libraries a program loads by file name (LoadLibrary / GetProcAddress). No Windows library runs
// here: a library exists when this layer has one built in under that file name, whatever folder
// the caller names; the rest fail as a missing file does, and callers take their fallback.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace win {

using HMODULE = struct BuiltInLibrary*;
using FARPROC = void*;

// Null (last error ERROR_MOD_NOT_FOUND) when no built-in library has the path's file name.
HMODULE LoadLibraryW(const QString& path);
FARPROC GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);

} // namespace win

namespace platform::Libraries {

using Exports = QHash<QByteArray, void*>;

// Adds (or replaces) a built-in library under its file name, compared without case. A module
// loaded before keeps the exports it had.
void registerLibrary(const QString& fileName, const Exports& exports);
void unregisterLibrary(const QString& fileName);

} // namespace platform::Libraries
