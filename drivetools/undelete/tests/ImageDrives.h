#pragma once
// Drives on file-system images made in the test and added the way Wine adds drives: the drive
// letter's link in dosdevices/ leads to the folder, "<letter>::" to the device (the image).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/testkit/HostTools.h"

namespace undeletetest {

// A host file's bytes; "<missing>" when it cannot be read.
QByteArray readHost(const QString& path);
// Links drive Letter of the machine at Prefix to Folder, and its device to Device when given.
bool addDrive(const QString& prefix, QChar letter, const QString& folder, const QString& device = {});

// An NTFS image written through an ntfs-3g mount (needs root and /dev/fuse).
class NtfsImage {
public:
  explicit NtfsImage(qint64 bytes = 24 * 1024 * 1024);
  ~NtfsImage();
  // Empty when the image is made and can be mounted here; else why not.
  QString why() const { return m_why; }
  QString image() const { return m_image; }
  QString mountPoint() const { return m_mount; }
  bool mount(const QStringList& options = {QStringLiteral("compression")});
  void unmount();
  bool write(const QString& relative, const QByteArray& data) const;
  // A user.* attribute: the named stream as ntfs-3g shows it with streams_interface=xattr.
  bool setStream(const QString& relative, const QString& stream, const QByteArray& data) const;
  // Marks a folder compressed: what is written into it afterwards is stored compressed.
  bool compressFolder(const QString& relative) const;
  bool remove(const QString& relative) const;

private:
  QTemporaryDir m_dir;
  QString m_image, m_mount, m_why;
  bool m_mounted = false;
};

// A FAT16 image filled through mtools; nothing is mounted.
class FatImage {
public:
  FatImage();
  QString why() const { return m_why; }
  QString image() const { return m_image; }
  bool put(const QString& relative, const QByteArray& data);
  bool remove(const QString& relative);

private:
  QTemporaryDir m_dir;
  QString m_image, m_why;
};

} // namespace undeletetest
