#pragma once
// Replacing a file's whole content so that a reader (or a crash) sees either the old or the
// new content, never a half-written file: the new content goes into a file beside it, which
// is then renamed over the old one (as MoveFileEx with MOVEFILE_REPLACE_EXISTING does).
#include <QByteArray>
#include <QString>

namespace platform::AtomicFile {

// HostPath gets Data. With durable, the new file is synced to the disk before the rename
// (slow: use it where a write ends a unit of work, not for every small step).
bool replace(const QString& hostPath, const QByteArray& data, bool durable);

} // namespace platform::AtomicFile
