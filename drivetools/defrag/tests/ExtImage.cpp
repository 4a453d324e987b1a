/*
 * Builds an ext file system inside a plain file, mounts it through a loop device and asks
 * command-line tools about it. The constructor does the building and leaves its outcome in ok()
 * and why(), so callers look there before they mount. A successful mount records the mount point,
 * which unmount uses and then clears; the file system check belongs after that. The free functions
 * write fragmented files and take the checksums and fragment counts that tests compare before and
 * after a run. Host programs are started through run, which folds every failure to complete into
 * -1.
 */
#include "ExtImage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace defragtest {

// Error output is merged into out, so a failure message can quote it. When the program does not
// start or runs out of time, out is left untouched.
int run(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000))
    return -1;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    // Waits for the killed process to be gone before the QProcess object is destroyed.
    p.waitForFinished(5000);
    return -1;
  }
  if (out)
    *out = p.readAll();
  // A crash has no meaningful exit code, so it is reported as -1 too.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool haveTool(const QString& program) {
  return !QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
              .isEmpty();
}

// The sbin folders are named because an ordinary user's PATH often lacks them. The result is empty
// when none of the four folders has the program.
static QString tool(const QString& name) {
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Each early return leaves m_ok false and the reason in m_why.
ExtImage::ExtImage(const QString& size, const QStringList& mkfsArgs, const QString& fillFrom) {
  m_image = m_dir.filePath(QStringLiteral("volume.img"));
  if (tool(QStringLiteral("mkfs.ext4")).isEmpty()) {
    m_why = QStringLiteral("mkfs.ext4 is not installed (e2fsprogs)");
    return;
  }
  // truncate makes a sparse file, so an image of 1G takes up disk space only as blocks are
  // written.
  if (run(QStringLiteral("truncate"), {QStringLiteral("-s"), size, m_image}) != 0) {
    m_why = QStringLiteral("truncate failed");
    return;
  }
  QStringList args = mkfsArgs;
  // -F lets mke2fs work without asking on a target that is not a block device.
  args << QStringLiteral("-q") << QStringLiteral("-F");
  if (!fillFrom.isEmpty())
    args << QStringLiteral("-d") << fillFrom;
  args << m_image;
  QByteArray out;
  if (run(tool(QStringLiteral("mke2fs")), args, &out) != 0) {
    m_why = QStringLiteral("mke2fs failed: ") + QString::fromLocal8Bit(out);
    return;
  }
  m_ok = true;
}

// The body runs before m_dir is destroyed, so the mount is taken down before the temporary folder
// that holds it is removed.
ExtImage::~ExtImage() {
  unmount();
}

bool ExtImage::mount(const QString& type) {
  if (::geteuid() != 0) {
    m_why = QStringLiteral("loop mounts need root");
    return false;
  }
  const QString point = m_dir.filePath(QStringLiteral("mnt"));
  QDir().mkpath(point);
  QByteArray out;
  if (run(QStringLiteral("mount"), {QStringLiteral("-t"), type, QStringLiteral("-o"), QStringLiteral("loop"),
                                   m_image, point}, &out) != 0) {
    m_why = QStringLiteral("loop mount failed: ") + QString::fromLocal8Bit(out);
    return false;
  }
  // Set only on success, so after a failed mount unmount has nothing to do.
  m_mountPoint = point;
  return true;
}

void ExtImage::unmount() {
  if (m_mountPoint.isEmpty())
    return;
  ::sync();
  run(QStringLiteral("umount"), {m_mountPoint});
  m_mountPoint.clear();
}

QList<QPair<quint64, quint64>> ExtImage::dumpe2fsFreeRanges() {
  QList<QPair<quint64, quint64>> ranges;
  QByteArray out;
  run(tool(QStringLiteral("dumpe2fs")), {m_image}, &out);
  // The leading white space picks the per-group lines and leaves out the "Free blocks:" total in
  // the header, which starts at the margin.
  static const QRegularExpression line(QStringLiteral("^\\s+Free blocks: (.*)$"), QRegularExpression::MultilineOption);
  auto it = line.globalMatch(QString::fromLatin1(out));
  while (it.hasNext()) {
    const QString list = it.next().captured(1).trimmed();
    // A group with no free blocks has an empty list.
    if (list.isEmpty())
      continue;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
      // "100-199, 205" gives {100,199} and {205,205}.
      const QStringList ab = part.trimmed().split(u'-');
      const quint64 a = ab[0].toULongLong();
      const quint64 b = ab.size() > 1 ? ab[1].toULongLong() : a;
      // Ranges are listed per block group, so one that ends at 32767 and one that starts at 32768
      // are joined into a single run.
      if (!ranges.isEmpty() && ranges.last().second + 1 == a)
        ranges.last().second = b;
      else
        ranges.append({a, b});
    }
  }
  return ranges;
}

// -f checks even a file system marked clean, and -n opens it read-only and answers no to every
// repair, so the image stays as it was.
int ExtImage::fsck(QByteArray* out) {
  return run(tool(QStringLiteral("e2fsck")), {QStringLiteral("-fn"), m_image}, out);
}

// The fsync after each block forces its allocation before the other file gets its turn. Without
// it, delayed allocation could gather each file's blocks into one run.
void writeInterleaved(const QString& a, const QString& b, int blocks, int blockSize) {
  const int fa = ::open(QFile::encodeName(a).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int fb = ::open(QFile::encodeName(b).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QByteArray block(blockSize, '\0');
  for (int i = 0; i < blocks; ++i) {
    for (int f : {fa, fb}) {
      // The bytes vary with block number, position and descriptor, so a misplaced block changes
      // the checksum. As descriptor numbers are not fixed, checksums are to be compared within a
      // run, not with constants.
      for (int j = 0; j < blockSize; ++j)
        block[j] = char((i * 31 + j * 7 + f) & 0xFF);
      (void)::write(f, block.constData(), size_t(blockSize));
      ::fsync(f);
    }
  }
  ::close(fa);
  ::close(fb);
}

QByteArray sha256(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  // The file is fed to the hash through the device, so it need not be held in memory whole.
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result().toHex();
}

int filefragCount(const QString& path) {
  QByteArray out;
  run(tool(QStringLiteral("filefrag")), {QStringLiteral("-v"), path}, &out);
  // The optional "s" also accepts "1 extent found"; -1 means that no such line was printed.
  static const QRegularExpression re(QStringLiteral("(\\d+) extents? found"));
  const auto m = re.match(QString::fromLatin1(out));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace defragtest
