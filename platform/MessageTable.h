#pragma once
// Message-table resources of PE files loaded as data (LoadLibraryExW with
// LOAD_LIBRARY_AS_DATAFILE) and FormatMessageW from them. Only FORMAT_MESSAGE_FROM_HMODULE
// with FORMAT_MESSAGE_IGNORE_INSERTS is served: the escapes "%n" (CR LF), "%r" (CR), "%t" and
// "%0" (end) act; inserts ("%1", "%2!s!") and the other escapes ("%%", "%.") are kept as
// written, as Wine's FormatMessageW keeps them.
// Every offset of the resource is checked against its size: a damaged file finds nothing.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace win {
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr LONG ERROR_MR_MID_NOT_FOUND = 317;
constexpr LONG ERROR_BAD_EXE_FORMAT = 193;

using HDATAFILE = std::intptr_t;  // 0: none

// A file of the machine (Windows path) as data; 0 with the last error set when it cannot be read
// or is no PE image.
HDATAFILE LoadLibraryExW(const QString& path, DWORD flags);
bool FreeLibrary(HDATAFILE module);
// The message's text into *Buffer (at most size - 1 characters); its length, 0 with the last
// error on failure. Language 0 picks as Windows does: neutral, the user's language, English
// (United States), then the first one the table has.
DWORD FormatMessageW(DWORD flags, HDATAFILE module, DWORD messageId, LANGID language,
                     QString* buffer, DWORD size);
} // namespace win

namespace platform::MessageTable {

// The message as stored (escapes unresolved); false when the image has no such message.
bool findMessage(const QByteArray& image, quint32 messageId, win::LANGID language, QString* text);
// Resolves the escapes of a stored message, keeping inserts.
QString resolveEscapes(const QString& text);

} // namespace platform::MessageTable
