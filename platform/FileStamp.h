#pragma once
// A file as it was read. Its stamp tells whether the file changed since: a save renames a new
// file over it, an edit in place changes its size or modification time.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct stat;

namespace platform {

struct FileStamp {
  bool exists = false;
  qint64 size = 0;
  qint64 mtimeNs = 0;
  quint64 dev = 0;
  quint64 ino = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st);
// What the path names now (a link followed); exists false when nothing is there.
FileStamp stampOf(const QString& path);

// The whole of a regular file with its stamp, opened without waiting: false for anything else
// (a pipe, a folder; with noFollow a link), for a file larger than limit, and on a read error.
bool readRegularFile(const QString& path, bool noFollow, qint64 limit, QByteArray* bytes, FileStamp* stamp);
// The same from an open descriptor, from its start (stamp may be null).
bool readRegularFd(int fd, qint64 limit, QByteArray* bytes, FileStamp* stamp);

} // namespace platform
