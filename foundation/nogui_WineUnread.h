#pragma once
// What Windows reads and Wine does not: a value, a key tree or a file written there changes
// nothing that a Windows program under Wine sees (each one is held by a test that asks Debian's
// wine, through a Windows program before and after the write, or through Wine's own modules, none
// of which names the value). The windows that write them say so next to the setting and in their
// message, and the README names them, all from this one list.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace WineUnread {

enum class Kind {
  Value,        // the value Name of Key
  ValuesBelow,  // the value Name of every key below Key (one key per network adapter)
  Keys,         // every key at or below Key
  File,         // the file Key names (a Windows path)
};

struct Setting {
  Kind kind;
  win::HKEY root;  // the registry root of Key; none for a file
  QString key;     // below root, without it; a file's Windows path
  QString name;    // the value; for Keys and File what the pages call it
};

// Every such setting.
const QList<Setting>& Settings();
// Whether the value of HKEY_LOCAL_MACHINE is one of them (names compare as the registry compares
// them; the key with or without its root).
bool IsUnread(const QString& key, const QString& name);
// Whether the key lies at or below a listed key tree.
bool IsUnreadKey(win::HKEY root, const QString& key);
// Whether the file (a Windows path) is a listed one.
bool IsUnreadFile(const QString& path);
// The name the pages use for a listed key tree or file ("HKEY_CURRENT_USER\Software\Classes");
// empty when it is not listed.
QString NameOfKey(win::HKEY root, const QString& key);
QString NameOfFile(const QString& path);
// Whether the user's own classes hold this key of the merged classes view (a key below
// HKEY_CLASSES_ROOT): what the merged view reads from there, Wine does not see.
bool InUserClasses(const QString& classesKey);
// The colour the pages mark such entries with (0xRRGGBB), as the messages' "#C06000".
inline constexpr unsigned kUnseenRgb = 0xC06000;
// "No effect under Wine: Wine does not read DefaultTTL, TcpWindowSize, ..." for these names;
// empty for none.
QString Note(const QStringList& names);

// Values of the list the tweak writes changed since the last call (each name once, in order):
// a window's message names them after its run.
QStringList TakeWritten();
// Called by the tweak writes for every value they changed.
void NoteWrite(const QString& key, const QString& name);

} // namespace WineUnread
