// The disk doctor's walk: counts, the stop after a number of files, the time limit.
#include "drivetools/defrag/nogui_DiskDoctor.h"

#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// C:\dd with Folders sub-folders of Files files each, plus a hidden folder and a link.
void makeTree(const testkit::TestMachine& m, int folders, int files) {
  const QString root = m.hostPath(QStringLiteral("C:\\dd"));
  for (int f = 0; f < folders; ++f) {
    const QString dir = root + QStringLiteral("/f%1").arg(f);
    QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
      QFile file(dir + QStringLiteral("/x%1.txt").arg(i));
      file.open(QIODevice::WriteOnly);
      file.write("abc");
    }
  }
  QDir().mkpath(root + QStringLiteral("/.hidden"));
  QFile(root + QStringLiteral("/.hidden/h.txt")).open(QIODevice::WriteOnly);
  QFile::link(QStringLiteral("/"), root + QStringLiteral("/hostlink"));
}
} // namespace

TEST(DiskDoctorWalk, CountsFilesAndFoldersWithoutFollowingLinks) {
  testkit::TestMachine m;
  makeTree(m, 3, 4);
  TDiskDoctorWalk w;
  w.now = [] { return qint64(0); };
  DiskDoctor_ScanFolder(QStringLiteral("C:\\dd\\"), w);
  EXPECT_EQ(w.files, 12);
  EXPECT_EQ(w.folders, 3);  // ".hidden" is passed over, the link is not entered
}

TEST(DiskDoctorWalk, StopAfterAHundredFiles) {
  testkit::TestMachine m;
  makeTree(m, 5, 40);
  TDiskDoctorWalk w;
  w.now = [] { return qint64(0); };
  bool stop = false;
  w.aborted = [&] { return stop; };
  w.pump = [&] {
    if (w.files == 100)
      stop = true;
  };
  DiskDoctor_ScanFolder(QStringLiteral("C:\\dd\\"), w);
  EXPECT_EQ(w.files, 100);
  EXPECT_EQ(w.folders, 3);
}

TEST(DiskDoctorWalk, EndsAtTheTimeLimit) {
  testkit::TestMachine m;
  makeTree(m, 4, 10);
  TDiskDoctorWalk w;
  qint64 clock = 0;
  w.now = [&] { return clock; };
  w.deep = true;
  w.sleepMs = [&](int ms) { clock += qint64(ms) * 40000; };  // each file takes 10 minutes of the clock
  DiskDoctor_ScanFolder(QStringLiteral("C:\\dd\\"), w);
  // The limit is checked when a folder starts and after its files: the first folder's files
  // are all read, then nothing more.
  EXPECT_EQ(w.files, 10);
  EXPECT_GE(clock, w.limitMs);
}
