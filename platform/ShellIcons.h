#pragma once
// The icon the shell shows for a file at a given index, as image bytes (a one-image icon file
// or PNG): icon resources of programs and libraries (an index >= 0 counts the groups, a
// negative one is a resource id) and .ico files. Empty when the file has no such icon; the
// caller then draws the default icon of the file's kind.
#include <QByteArray>
#include <QString>

namespace platform::ShellIcons {

enum class FileKind { Missing, Folder, Program, Document };

// Environment variables expanded; System32 is read without WOW64 redirection (the shell shows
// the native files).
QByteArray iconData(const QString& windowsPath, int index, int size);
FileKind kindOf(const QString& windowsPath);

} // namespace platform::ShellIcons
