#pragma once
// File functions of the layer in Windows terms, on Windows paths of the current machine.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

namespace win {

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// A symbolic link: listed with its target's kind, never entered by a walk.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr LONG ERROR_NOT_SUPPORTED = 50;

// Read-only comes from the mode bits; hidden, system and archive are kept as Wine keeps them
// (the extended attribute user.DOSATTRIB). INVALID_FILE_ATTRIBUTES when the path is missing.
DWORD GetFileAttributesW(const QString& windowsPath);
bool SetFileAttributesW(const QString& windowsPath, DWORD attributes);
bool FileExists(const QString& windowsPath);       // a file, not a folder
bool DirectoryExists(const QString& windowsPath);

// Last error of the calling thread, set by the layer's file functions.
DWORD GetLastError();
void SetLastError(DWORD code);

} // namespace win

namespace platform::DosAttrib {

// The value of user.DOSATTRIB as Wine writes it ("0x22"); 0 for anything it would not read.
win::DWORD parse(const QByteArray& value);
QByteArray format(win::DWORD attributes);
// Attributes of the existing entry an open descriptor holds, of the given st_mode: directory and
// read-only from the mode, the rest from its user.DOSATTRIB; FILE_ATTRIBUTE_NORMAL when none is set.
win::DWORD attributesOf(int fd, unsigned int mode);
// The same for entry Name of the open folder Dir ("." for the folder itself); a last link is
// not followed.
win::DWORD attributesAt(int dir, const char* name, unsigned int mode);

} // namespace platform::DosAttrib
