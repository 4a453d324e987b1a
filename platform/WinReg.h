#pragma once
// The registry functions of the layer, in the shape of the Windows registry API, acting on
// the current machine (platform::Machine::current()). Strings are QString (UTF-16); out
// buffers are Qt containers so no caller can overrun them. Every function returns a Windows
// error code; none throws.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

namespace win {

// Opens Root\SubKey with the access mask Sam (KEY_WOW64_64KEY / KEY_WOW64_32KEY choose the
// view on a win64 machine). Root may be a predefined root or a handle from an earlier call.
LONG RegOpenKeyExW(HKEY root, const QString& subKey, DWORD options, REGSAM sam, HKEY* result);
// Opens or creates Root\SubKey and its missing parents. Disposition may be null.
LONG RegCreateKeyExW(HKEY root, const QString& subKey, DWORD options, REGSAM sam, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Type and data of a value (empty name: the default value). With data == nullptr only the type
// and size are reported. When *dataSize is smaller than the data, ERROR_MORE_DATA and the
// needed size come back and nothing is copied.
LONG RegQueryValueExW(HKEY key, const QString& valueName, DWORD* type, BYTE* data, DWORD* dataSize);
// Convenience: the whole value.
LONG RegQueryValue(HKEY key, const QString& valueName, DWORD* type, QByteArray* data);
LONG RegSetValueExW(HKEY key, const QString& valueName, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueW(HKEY key, const QString& valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, as on Windows).
LONG RegDeleteKeyW(HKEY root, const QString& subKey);
LONG RegDeleteKeyExW(HKEY root, const QString& subKey, REGSAM viewSam, DWORD reserved);
// Deletes the key with its whole subtree.
LONG RegDeleteTreeW(HKEY root, const QString& subKey);

// Enumeration by index; ERROR_NO_MORE_ITEMS past the end.
LONG RegEnumKeyExW(HKEY key, DWORD index, QString* name, FILETIME64* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, QString* name, DWORD* type, QByteArray* data);
LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                      DWORD* maxValueNameLen, DWORD* maxValueLen, FILETIME64* lastWriteTime);

// Copies the subtree Src below key as it is (RegCopyTree).
LONG RegCopyTreeW(HKEY srcKey, const QString& subKey, HKEY destKey);

// Why a change of Root\SubKey came back with Error, in words a person can act on: a key in a
// hive whose file this user may not write names that file and how to mend it, a machine opened
// read-only gives its reason; any other code reads as its system text ("Access is denied.").
QString RegRefusalText(HKEY root, const QString& subKey, LONG error);
// The host file of the hive holding the key (a missing key: the hive it would be made in)
// when that hive is read-only because this user may not write its file; empty otherwise.
QString RegReadOnlyHiveFile(HKEY root, const QString& subKey);

} // namespace win
