#pragma once
// Small text routines used across the program (wildcards, cutting paths and texts, number
// texts, filter lists, environment variables, version-free program names, size texts) and the
// registry shortcuts for service start types and check boxes.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

class QObject;

namespace quib_strings {

// Whole text against whole mask: "*" any run (also none), "?" one character, else equal
// (case-sensitive).
bool Str_MatchMask(const QString& text, const QString& mask);
// The text before the last "\" that has a character after it (before the last "/" when the
// path has no "\"); empty when there is none.
QString Path_BeforeLastPart(const QString& path);
// The text after the last occurrence of Ch that has at least one character after it.
QString Str_AfterLastChar(const QString& text, QChar ch);
QString Str_AfterLast(const QString& text, const QString& separator);
QString Str_Between(const QString& text, const QString& startMarker, const QString& endMarker);
QString Str_Right(const QString& text, int n);
// The decimal text cut to its first N characters and padded on the left with "0" to N.
QString Str_IntZeroPadded(qint64 value, int n);
// Decimal text with the user's thousands separator between groups of three digits.
QString Str_IntWithThousands(qint64 value);
QString Str_IntWithThousands(qint64 value, const QString& separator);
// Appends the items of Text split at Separator, each upper-cased and trimmed; the last item
// is kept when it is not empty.
void Str_SplitUpperTrim(const QString& text, const QString& separator, QStringList& list);
// Environment variables expanded; a text whose expansion would pass 2047 characters comes
// back as it was.
QString Env_Expand(const QString& text);
// A program's display name without its version: Name for comparisons, Mask (with "*" where
// the version stood) to find other versions.
void Str_NameWithoutVersion(const QString& displayName, QString& mask, bool cleanUp, QString& name);

// Only when the check box (any object with "enabled" and "checked" properties) is enabled:
// the value is deleted and written anew as DWORD 1 or 0.
void CheckBox_SaveToRegistry(const QObject* checkBox, win::HKEY root, const QString& key,
                             const QString& valueName);

// HKLM\SYSTEM\CurrentControlSet\Services\<Name>.
QString Service_Key(const QString& serviceName);
bool Service_KeyExists(const QString& serviceName);
// The DWORD Start of the service key; 0 when the key or the value is missing.
qint32 Service_ReadStartValue(const QString& serviceName);
// Only 2, 3 or 4 and only for an existing service key: Start deleted and written anew.
void Service_WriteStartValue(const QString& serviceName, win::DWORD startType);

} // namespace quib_strings
