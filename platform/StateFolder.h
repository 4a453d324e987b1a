#pragma once
// The files the program keeps in a machine's layer folder (.trevanto), reached so that nothing a
// prefix from elsewhere holds can lead a read or write outside it: no link is followed on the way
// from the prefix folder or at the file itself, and a file is used only when it is a regular file
// with a single name, owned by the user or by the prefix's owner. Every refusal names the file in
// the log; the caller goes on without that file.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace platform {
struct FileStamp;
}

namespace platform::StateFolder {

// Opens .trevanto/<sub> of the prefix as a folder descriptor (sub may be empty or "a/b"),
// creating missing folders when asked. -1 when a part is a link, not a folder or someone else's
// (logged), or is missing and not created.
int openFolder(const QString& prefix, const QString& sub, bool create);

// Opens .trevanto/<relative> with open(2) flags (O_NOFOLLOW and O_CLOEXEC always added). An entry
// in its place that is not such a file is refused (logged); with O_CREAT it is then removed (the
// entry itself, never what it points to) and the file made anew. -1 with errno ENOENT when
// missing without O_CREAT.
int openFile(const QString& prefix, const QString& relative, int flags, mode_t mode = 0644);

// The same for name in an opened folder (files of the user or of the folder's owner), shown as
// shown in the log.
int openFileAt(int folder, const QString& name, int flags, mode_t mode, const QString& shown);
// A host folder the caller names (such as a run folder) as a descriptor: the folder above it is
// taken as it is, the folder itself must be no link and the user's or that folder's owner's.
// Made when missing and create. -1 otherwise (logged).
int openHostFolder(const QString& hostFolder, bool create);

// Opens prefix/<relative> ("/"-separated) for reading when it is a regular file reached from the
// prefix without leaving it: links on the way that stay inside are followed, the file itself is
// no link. -1 otherwise (logged).
int openInPrefix(const QString& prefix, const QString& relative);
// The whole of such a file up to limit bytes, with its stamp (may be null); false otherwise.
bool readInPrefix(const QString& prefix, const QString& relative, QByteArray* out, qint64 limit,
                  FileStamp* stamp = nullptr);

// The whole file; false when it is missing, refused or larger than limit.
bool read(const QString& prefix, const QString& relative, QByteArray* out, qint64 limit = qint64(64) << 20);
// Replaces the file's content: a new file (mode 0600) beside it, synced, renamed over the name (a
// link in its place is replaced, not followed). Creates the folders on the way.
bool write(const QString& prefix, const QString& relative, const QByteArray& bytes, QString* error = nullptr);
// The same for a file anywhere in the prefix (relative to it), e.g. beside a hive: an existing file
// keeps its mode, a new one is 0644.
bool writeInPrefix(const QString& prefix, const QString& relative, const QByteArray& bytes, QString* error = nullptr);
// Removes the entry (a link itself, not its target); true when it is gone.
bool remove(const QString& prefix, const QString& relative);
// Removes a folder with all below it; no link in it (nor the entry itself) is followed.
bool removeTree(const QString& prefix, const QString& relative);
bool exists(const QString& prefix, const QString& relative);

// True when prefix/<relative> ("/"-separated, no "." or "..") lies in the prefix without a link on
// the way: every folder is a real folder and the last part is missing or not a link.
bool noLinkBelow(const QString& prefix, const QString& relative);
// The prefix-relative form of a host path lexically inside the prefix; empty otherwise.
QString relativeInside(const QString& prefix, const QString& hostPath);

} // namespace platform::StateFolder
