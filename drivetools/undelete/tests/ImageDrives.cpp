/*
 * Builds throwaway NTFS and FAT images for tests and links them into a machine's dosdevices folder
 * as drives. Host tools do the work: an NTFS image is filled through a mount, a FAT image by
 * copying files straight into it. Each constructor records in m_why what stopped it, so callers
 * check why() before anything else. Image, mount point and staged files share the object's
 * temporary folder.
 */
#include "ImageDrives.h"

#include "platform/MachineBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace undeletetest {

QByteArray readHost(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool addDrive(const QString& prefix, QChar letter, const QString& folder, const QString& device) {
  const QString dos = prefix + u"/dosdevices/"_s + letter.toLower() + u':';
  // Linking fails where a name already exists, so both old links go first. This also keeps an
  // earlier device link from surviving when the letter is added again without a device.
  QFile::remove(dos);
  QFile::remove(dos + u':');
  if (!QFile::link(folder, dos))
    return false;
  // A drive the user added: agreed to this session where it lies outside the prefix.
  platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(QString(letter) + u':'), true);
  return device.isEmpty() || QFile::link(device, dos + u':');
}

NtfsImage::NtfsImage(qint64 bytes) {
  if (const QString tool = testkit::MissingTool({u"mkntfs"_s, u"ntfs-3g"_s}); !tool.isEmpty()) {
    m_why = tool + u" is not installed (ntfs-3g)"_s;
    return;
  }
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    m_why = u"an ntfs-3g mount needs root and /dev/fuse"_s;
    return;
  }
  m_image = m_dir.filePath(u"ntfs.img"_s);
  m_mount = m_dir.filePath(u"mnt"_s);
  QDir().mkpath(m_mount);
  QFile f(m_image);
  if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes)) {
    m_why = u"no room for the image"_s;
    return;
  }
  // Closed before mkntfs opens the file by name; the size set above becomes the size of the
  // volume.
  f.close();
  if (testkit::RunTool(u"mkntfs"_s, {u"-F"_s, u"-Q"_s, u"-q"_s, m_image}) != 0)
    m_why = u"mkntfs failed"_s;
}

// The body runs before m_dir is destroyed, so the mount is gone by the time the temporary folder
// is deleted.
NtfsImage::~NtfsImage() { unmount(); }

// Any earlier mount is dropped first, so a second call remounts the same image with new options.
// An empty list passes no -o at all.
bool NtfsImage::mount(const QStringList& options) {
  unmount();
  QStringList args;
  if (!options.isEmpty())
    args << u"-o"_s << options.join(u',');
  m_mounted = testkit::RunTool(u"ntfs-3g"_s, args << m_image << m_mount) == 0;
  return m_mounted;
}

void NtfsImage::unmount() {
  if (!m_mounted)
    return;
  // A drive a window picked is held open for the session: the picks go first, or the mount stays busy.
  platform::MachineBounds::forgetDriveAnswers();
  ::sync();
  testkit::RunTool(u"umount"_s, {m_mount});
  m_mounted = false;
}

bool NtfsImage::write(const QString& relative, const QByteArray& data) const {
  const QString path = m_mount + u'/' + relative;
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool NtfsImage::setStream(const QString& relative, const QString& stream, const QByteArray& data) const {
  const QByteArray path = QFile::encodeName(m_mount + u'/' + relative);
  const QByteArray name = "user." + stream.toUtf8();
  return ::setxattr(path.constData(), name.constData(), data.constData(), std::size_t(data.size()), 0) == 0;
}

bool NtfsImage::compressFolder(const QString& relative) const {
  const QString path = m_mount + u'/' + relative;
  QDir().mkpath(path);
  // The folder's attributes as ntfs-3g shows them, big-endian: 0x800 is "compressed".
  const char attrib[4] = {0, 0, 0x08, 0};
  return ::setxattr(QFile::encodeName(path).constData(), "system.ntfs_attrib_be", attrib, 4, 0) == 0;
}

bool NtfsImage::remove(const QString& relative) const { return QFile::remove(m_mount + u'/' + relative); }

FatImage::FatImage() {
  if (const QString tool = testkit::MissingTool({u"mkfs.vfat"_s, u"mcopy"_s, u"mdel"_s}); !tool.isEmpty()) {
    m_why = tool + u" is not installed (dosfstools, mtools)"_s;
    return;
  }
  m_image = m_dir.filePath(u"fat.img"_s);
  // -C creates the file with 8192 blocks of 1 KiB, 8 MiB; at one 512-byte sector per cluster that
  // gives just under 16384 clusters, within FAT16's range.
  if (testkit::RunTool(u"mkfs.vfat"_s, {u"-C"_s, u"-F"_s, u"16"_s, u"-s"_s, u"1"_s, m_image, u"8192"_s}) != 0)
    m_why = u"mkfs.vfat failed"_s;
}

bool FatImage::put(const QString& relative, const QByteArray& data) {
  const QString src = m_dir.filePath(u"src/"_s + relative);
  QDir().mkpath(QFileInfo(src).path());
  QFile f(src);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
    return false;
  // Flushes the staged copy, since mcopy reads it by name.
  f.close();
  const qsizetype slash = relative.lastIndexOf(u'/');
  // For "DOCS/LETTER.TXT" this makes "::/DOCS"; a root file has no slash and skips it. An existing
  // folder is skipped by -D s, and mcopy's result alone decides success.
  if (slash > 0)
    testkit::RunTool(u"mmd"_s, {u"-D"_s, u"s"_s, u"-i"_s, m_image, u"::/"_s + relative.left(slash)});
  return testkit::RunTool(u"mcopy"_s, {u"-i"_s, m_image, src, u"::/"_s + relative}) == 0;
}

bool FatImage::remove(const QString& relative) {
  return testkit::RunTool(u"mdel"_s, {u"-i"_s, m_image, u"::/"_s + relative}) == 0;
}

} // namespace undeletetest
