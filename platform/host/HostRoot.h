#pragma once
// The host the layer reads hardware facts from: /sys, /proc, /usr/share/hwdata and the
// firmware tables, all below one root folder ("/" for the real host, a folder written by a
// test for a fixture host). Every read is small, bounded and read-only; a file that is
// missing, unreadable or vanishes mid-read reads as empty.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::HostRoot {

// "/" unless a test set another folder. Changing it drops every cache built from the old host.
QString root();
void setRoot(const QString& folder);
bool isRealHost();
// A counter that moves whenever the root changes; caches compare it.
int generation();

// Host path below the root ("/sys/block" -> "<root>/sys/block").
QString path(const QString& absolute);

// At most maxBytes of the file (sysfs attributes are small; the cap guards odd files).
QByteArray readFile(const QString& absolute, qint64 maxBytes = 1 << 20);
// The file as trimmed Latin-1/UTF-8 text; empty when unreadable.
QString readText(const QString& absolute);
// A number from the file (decimal, or hexadecimal with 0x); fallback when unreadable.
qint64 readNumber(const QString& absolute, qint64 fallback = -1);
// Names in a folder, sorted, without "." and "..".
QStringList list(const QString& absolute);
bool exists(const QString& absolute);
// The name of the file a symbolic link points to ("virtio_net" for .../driver); empty else.
QString linkName(const QString& absolute);
// The resolved target of a link as an absolute path below the root, with the root removed.
QString resolve(const QString& absolute);

} // namespace platform::HostRoot
