#pragma once
// Version resources of Windows programs and libraries (PE files): the VS_VERSIONINFO block of
// the first RT_VERSION resource, and VerQueryValue over it. A file that is no PE image or has
// no version resource has no version.
#include <QByteArray>
#include <QString>

namespace platform::VersionInfo {

// The version block of a PE image held in memory; false when there is none.
bool blockFromImage(const QByteArray& image, QByteArray* block);
// The same for a file of the machine (Windows path).
bool read(const QString& windowsPath, QByteArray* block);

// VerQueryValue: "\" gives the fixed file info (52 bytes), "\VarFileInfo\Translation" the
// array of language and code-page words, "\StringFileInfo\040904B0\FileVersion" a text.
// Doubled backslashes are taken as one; names compare case-insensitively.
bool queryValue(const QByteArray& block, const QString& subBlock, QByteArray* value,
                bool* isText = nullptr);
// A text value without its terminating zero; empty when it is missing or not a text.
QString queryString(const QByteArray& block, const QString& subBlock);

} // namespace platform::VersionInfo
