#pragma once
// The settings Windows reads and Wine does not: a value written there changes nothing that a
// Windows program under Wine sees (each one is held by a test that asks Debian's wine, through
// a Windows program, before and after the write). The windows that write them say so next to
// the setting and in their message, from this one list.
#include <QList>
#include <QString>
#include <QStringList>

namespace WineUnread {

struct Setting {
  QString key;   // below HKEY_LOCAL_MACHINE
  QString name;  // the value
};

// Every such setting.
const QList<Setting>& Settings();
// Whether the value is one of them (names compare as the registry compares them).
bool IsUnread(const QString& key, const QString& name);
// The value names of those below Key, in list order.
QStringList NamesBelow(const QString& key);
// "No effect under Wine: Wine does not read DefaultTTL, TcpWindowSize, ..." for these value
// names; empty for none.
QString Note(const QStringList& names);

// Values of the list the tweak writes changed since the last call (each name once, in order):
// a window's message names them after its run.
QStringList TakeWritten();
// Called by the tweak writes for every value they changed.
void NoteWrite(const QString& key, const QString& name);

} // namespace WineUnread
