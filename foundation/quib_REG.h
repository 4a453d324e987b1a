#pragma once
// The one door to the registry: each routine opens its key, does one thing and closes it
// again. Failures are results (false, 0, empty text); nothing throws. On a win64 machine every
// key is opened in the 64-bit view.
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quib_REG {

using win::DWORD;
using win::HKEY;
using win::REGSAM;

// True while the current machine is win64 (the program then runs as a WOW64 process and
// opens every key with KEY_WOW64_64KEY). Asked of the current machine on every call, so a
// machine swapped in by a test is honoured.
bool Use64BitRegistryView();
// Access masks the layer opens with: KEY_READ / KEY_ALL_ACCESS, or'ed with KEY_WOW64_64KEY
// while Use64BitRegistryView() is true. For callers that make their own win::Reg* calls.
REGSAM Reg_ReadAccess();
REGSAM Reg_FullAccess();

// The shared buffer of Reg_ReadBinary and Reg_WriteBinary. One user at a time: take the bytes
// out (or finish the write) before anyone else calls either routine.
constexpr int Reg_BinaryBufferSize = 8192;
extern win::BYTE Reg_BinaryBuffer[Reg_BinaryBufferSize];

// Root names, matched exactly (case-sensitive); 0 / empty text for anything else.
HKEY Reg_RootKeyFromName(const QString& name);
QString Reg_RootKeyToName(HKEY root);

bool Reg_KeyExists(HKEY root, const QString& key);
bool Reg_KeyWritable(HKEY root, const QString& key);
bool Reg_ValueExists(HKEY root, const QString& key, const QString& valueName);
// Data size in bytes and registry type; outputs untouched on failure.
bool Reg_ValueInfo(HKEY root, const QString& key, const QString& valueName, DWORD& dataSize,
                   DWORD& dataType);
// Last-write time in local time with DOS date-time resolution (2 s, 1980..2107); an invalid
// QDateTime when the key does not open or the time cannot be converted.
QDateTime Reg_KeyTime(HKEY root, const QString& key);

// Appends the value names (List is not cleared).
bool Reg_GetValueNames(HKEY root, const QString& key, QStringList& list);
// Clears List and fills it with the direct subkey names.
bool Reg_GetSubKeyNames(HKEY root, const QString& key, QStringList& list);
DWORD Reg_CountValues(HKEY root, const QString& key);
DWORD Reg_CountSubKeys(HKEY root, const QString& key);
bool Reg_CountValuesAndKeys(HKEY root, const QString& key, DWORD& values, DWORD& subKeys);
// Adds the subkeys and values of the whole tree below and including Key to the counters.
void Reg_CountTree(HKEY root, const QString& key, qint64& subKeys, qint64& values);

QString Reg_ReadString(HKEY root, const QString& key, const QString& valueName);
// A value's data as Reg_ReadString gives it (empty data: empty text).
QString Reg_ValueText(DWORD type, const QByteArray& data);
qint32 Reg_ReadInteger(HKEY root, const QString& key, const QString& valueName);
qint64 Reg_ReadInt64(HKEY root, const QString& key, const QString& valueName);
// REG_BINARY / REG_NONE of 1..8192 bytes into Reg_BinaryBuffer; the byte count, else 0.
int Reg_ReadBinary(HKEY root, const QString& key, const QString& valueName);
// REG_BINARY / REG_NONE of 1..maxSize bytes into buffer; the byte count, else 0.
int Reg_ReadBinaryTo(HKEY root, const QString& key, const QString& valueName, int maxSize,
                     void* buffer);
// Compares ignoring the case of A..Z only.
bool Reg_ValueEqualsText(HKEY root, const QString& key, const QString& valueName,
                         const QString& text);
bool Reg_ValueEqualsInteger(HKEY root, const QString& key, const QString& valueName,
                            qint32 number);

// Writers create the key and its missing parents. True when the value was set.
bool Reg_WriteValue(HKEY root, const QString& key, const QString& valueName, const void* data,
                    DWORD size, DWORD type);
bool Reg_WriteString(HKEY root, const QString& key, const QString& valueName, const QString& text);
bool Reg_WriteExpandString(HKEY root, const QString& key, const QString& valueName,
                           const QString& text);
bool Reg_WriteDWord(HKEY root, const QString& key, const QString& valueName, DWORD number);
bool Reg_WriteQWord(HKEY root, const QString& key, const QString& valueName, win::QWORD number);
// The first Count bytes of Reg_BinaryBuffer as REG_BINARY.
bool Reg_WriteBinary(HKEY root, const QString& key, const QString& valueName, int count);

bool Reg_CreateKey(HKEY root, const QString& key);
// Error, when given, gets the layer's code of a failure (what a refusal is told with).
bool Reg_DeleteValue(HKEY root, const QString& key, const QString& valueName, DWORD* error = nullptr);
// Deletes Key with its whole subtree; true when it is gone. Error as for Reg_DeleteValue.
bool Reg_DeleteKey(HKEY root, const QString& key, DWORD* error = nullptr);
// Renames a direct subkey; true when NewName exists below ParentKey afterwards.
bool Reg_RenameKey(HKEY root, const QString& parentKey, const QString& oldName,
                   const QString& newName);
// Removes empty keys below Key, depth first; StopKey (normally Key itself) is never removed.
void Reg_DeleteEmptyKeys(HKEY root, const QString& key, const QString& stopKey);

// True when a cleaner may list the value: outside a run of several cleaners, or the first claim
// of it in the run (the current user's values are claimed by the user's own hive, so every
// cleaner names them alike).
bool Reg_ClaimValueForListing(HKEY root, const QString& key, const QString& valueName);

// The program runs as a WOW64 process: true on a win64 machine.
bool Reg_IsWow64();

} // namespace quib_REG
