#pragma once
// What the shell tells about a parse name, in place of SHGetFileInfo's display name and icon:
// a drive root ("C:\") gets its drive type's icon from the machine's shell32.dll; a shell object
// ("::{CLSID}") the name and icon of its class key (LocalizedString, an indirect string,
// else the default value; DefaultIcon). Icons come as image bytes (see ShellIcons).
#include <QByteArray>
#include <QString>

namespace platform::ShellInfo {

// Empty when the shell knows no such object.
QString displayName(const QString& parseName);
// Large is 32 pixels, small 16. Empty when there is none (the caller draws its own).
QByteArray icon(const QString& parseName, bool large, bool open);

// Splits an icon location "file,index" (variables expanded, trimmed; the number after the
// last comma, 0 when it is not one).
void splitIconLocation(const QString& location, QString* file, int* index);

} // namespace platform::ShellInfo
