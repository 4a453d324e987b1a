#pragma once
// ext2/3/4 images made for a test in a temporary folder: by mkfs (optionally filled from a
// folder), mounted by loop when the test runs as root, and the e2fsprogs answers about them.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace defragtest {

// Runs a host program with a timeout; exit code, -1 when it did not run.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 120000);
bool haveTool(const QString& program);

class ExtImage {
public:
  // Size like "64M"; MkfsArgs e.g. {"-t","ext4"}; FillFrom: a folder copied in by "mkfs -d".
  ExtImage(const QString& size, const QStringList& mkfsArgs, const QString& fillFrom = {});
  ~ExtImage();
  bool ok() const { return m_ok; }
  QString why() const { return m_why; }
  QString image() const { return m_image; }
  QString folder() const { return m_dir.path(); }

  // Loop mount as root; false with why() set when it is not possible here.
  bool mount(const QString& type = QStringLiteral("ext4"));
  void unmount();
  QString mountPoint() const { return m_mountPoint; }

  // Free block ranges as dumpe2fs lists them ("Free blocks: a-b, c").
  QList<QPair<quint64, quint64>> dumpe2fsFreeRanges();
  // fsck -fn exit code (0 clean); image must be unmounted.
  int fsck(QByteArray* out = nullptr);

private:
  QTemporaryDir m_dir;
  QString m_image, m_mountPoint, m_why;
  bool m_ok = false;
};

// Two files written in turns, one block at a time with fsync, so both end up in pieces.
void writeInterleaved(const QString& a, const QString& b, int blocks, int blockSize = 4096);
QByteArray sha256(const QString& path);
// Fragments as "filefrag -v" counts them ("N extents found").
int filefragCount(const QString& path);

} // namespace defragtest
