/*
 * Simulates a small disk on top of real files: a write is cut to the room left, which is the
 * capacity less the sizes of the crappydata_* files in the root. Those sizes are read from the
 * folder each time, so deleting a dummy file gives its room back. One file is open at a time, and
 * opening another closes it.
 */
#pragma once
// A volume of a fixed size for the wiper's tests: the dummy files' bytes count against it.
#include "drivetools/wiper/nogui_FileWiper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class SmallVolumeIo : public drivetools::WipeIo {
public:
  SmallVolumeIo(QString root, qint64 capacity) : m_root(std::move(root)), m_capacity(capacity) {}
  qint64 phantom = 0;  // reported free beyond the real room (a volume that refuses data early)
  qint64 maxUsed = 0;
  bool open(const QString& hostPath, bool) override { return openFile(hostPath, QIODevice::ReadWrite); }
  bool create(const QString& hostPath, bool) override { return openFile(hostPath, QIODevice::WriteOnly | QIODevice::Truncate); }
  qint64 write(qint64 offset, const char* data, qint64 length) override {
    // Only bytes beyond the file's end need room, so overwriting in place works even on a full
    // volume.
    const qint64 grow = qMax<qint64>(0, offset + length - m_file.size());
    const qint64 room = m_capacity - used();
    if (grow > room)
      length = qMax<qint64>(0, length - (grow - room));
    if (length == 0)
      return 0;
    m_file.seek(offset);
    const qint64 n = m_file.write(data, length);
    // used() reads sizes from the disk and would miss bytes still in the buffer.
    m_file.flush();
    maxUsed = qMax(maxUsed, used());
    return n;
  }
  bool flush() override { return m_file.flush(); }
  bool close() override {
    m_file.close();
    return true;
  }
  bool freeSpace(const QString&, qint64* bytes) override {
    *bytes = m_capacity - used() + phantom;
    return true;
  }
  qint64 used() const {
    qint64 sum = 0;
    for (const auto& fi : QDir(m_root).entryInfoList({QStringLiteral("crappydata_*")}, QDir::Files))
      sum += fi.size();
    return sum;
  }

private:
  bool openFile(const QString& path, QIODevice::OpenMode mode) {
    m_file.close();
    m_file.setFileName(path);
    return m_file.open(mode);
  }
  QString m_root;
  qint64 m_capacity;
  QFile m_file;
};
