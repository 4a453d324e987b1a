// Undelete and stream search on generated drives:
// - an NTFS image of 20,000 files, 8,900 of them deleted, written through an ntfs-3g mount once
//   a run in TMPDIR (needs root and /dev/fuse): our search of D: against
//   `ntfsundelete -s` on the same image;
// - a tree of 200,000 files with 1,000 user attributes and 1,000 Wine stream files: the stream
//   search of D: against `getfattr -R -d -m '^user\.'`.
// Each tool's wall and CPU time are counters beside ours. Run: build/bench/bench_undelete
#include "bench/BenchFigures.h"
#include "drivetools/undelete/nogui_ADS.h"
#include "drivetools/undelete/nogui_Vedidavur.h"
#include "foundation/global.h"
#include "platform/DeletedEntries.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int kNtfsFiles = 20000;
constexpr int kNtfsDeleted = 8900;
constexpr int kTreeFolders = 460;
constexpr int kTreeFiles = 200000;

double cpuSeconds(int who) {
  struct rusage u {};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int run(const QString& program, const QStringList& args, double* wallMs = nullptr, double* cpuMs = nullptr) {
  const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForFinished(1800000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (wallMs)
    *wallMs = double(t.nsecsElapsed()) / 1e6;
  if (cpuMs)
    *cpuMs = (cpuSeconds(RUSAGE_CHILDREN) - cpu0) * 1000.0;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A machine in a private HOME with D: on the given folder and, when given, its raw volume.
struct Machine {
  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  std::unique_ptr<testkit::TestMachine> machine;
  platform::MachineBounds::PickHold pick;  // the person's choice of D:, for as long as the search
  Machine(const QString& folder, const QString& volume) {
    qputenv("HOME", QFile::encodeName(home.path()));
    machine = std::make_unique<testkit::TestMachine>();
    const QString dos = machine->prefix() + QStringLiteral("/dosdevices/");
    QFile::link(folder, dos + QStringLiteral("d:"));
    if (!volume.isEmpty())
      QFile::link(volume, dos + QStringLiteral("d::"));
    // D: leads out of the machine: a person chooses it and says yes to the drive's question
    // before a search.
    pick = platform::MachineBounds::testing::Picks::look(QStringLiteral("D:\\"));
    platform::MachineBounds::mayUseDrive(QStringLiteral("D:\\"), [](QChar, const QString&) { return true; });
  }
  ~Machine() {
    pick.release();
    machine.reset();
    qputenv("HOME", previousHome);
  }
};

// The NTFS image, made once a run in TMPDIR and removed with the run; empty with the reason
// when it cannot be made here.
QString ntfsImage(QString* why) {
  static QTemporaryDir images;
  if (!images.isValid()) {
    *why = QStringLiteral("no temporary folder for the image");
    return {};
  }
  const QString img = images.filePath(QStringLiteral("bench_undelete_ntfs.img"));
  const QString done = img + QStringLiteral(".done");
  if (QFile::exists(done) && QFile::exists(img))
    return img;
  for (const char* tool : {"mkntfs", "ntfs-3g", "ntfsundelete"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      *why = QStringLiteral("%1 is not installed (ntfs-3g)").arg(QString::fromLatin1(tool));
      return {};
    }
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = QStringLiteral("an ntfs-3g mount needs root and /dev/fuse");
    return {};
  }
  QFile::remove(done);
  {
    QFile f(img);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.resize(512ll << 20);
  }
  if (run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), img}) != 0) {
    *why = QStringLiteral("mkntfs failed");
    return {};
  }
  QTemporaryDir mnt;
  if (run(QStringLiteral("ntfs-3g"), {img, mnt.path()}) != 0) {
    *why = QStringLiteral("ntfs-3g mount failed");
    return {};
  }
  // 100 folders of 200 files, 1 B to 16 KiB; 8,900 of them deleted, spread over all folders.
  quint32 seed = 4711;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  QByteArray data(16384, 'u');
  QStringList all;
  for (int i = 0; i < kNtfsFiles; ++i) {
    const QString folder = mnt.path() + QStringLiteral("/d%1").arg(i / 200);
    if (i % 200 == 0)
      QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/file%1.dat").arg(i);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
      f.write(data.constData(), qint64(next() % 16384) + 1);
    all << path;
  }
  int deleted = 0;
  for (int i = 0; i < kNtfsFiles && deleted < kNtfsDeleted; ++i)
    if ((i * 7919) % kNtfsFiles < kNtfsDeleted && QFile::remove(all[i]))
      ++deleted;
  ::sync();
  run(QStringLiteral("umount"), {mnt.path()});
  if (deleted != kNtfsDeleted) {
    *why = QStringLiteral("only %1 files deleted").arg(deleted);
    return {};
  }
  QFile(done).open(QIODevice::WriteOnly);
  return img;
}

void BM_NtfsSearch(benchmark::State& state) {
  QString why;
  const QString img = ntfsImage(&why);
  if (img.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  QTemporaryDir folder;
  Machine m(folder.path(), img);
  global::AbortRequested = false;
  qint64 rows = 0;
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    TVirtualTreeModel tree;
    TVedidavur v(&tree);
    v.FLAG_DontShowZeroBytes = false;
    v.FLAG_DontShowLost = false;
    v.SearchDriveLetters(QStringLiteral("D"));
    rows = tree.RootNodeCount();
  }
  bench::work(state, "rows", double(rows));
  state.counters["process_cpu_ms"] = (cpuSeconds(RUSAGE_SELF) - cpu0) * 1000.0 / double(state.iterations());
  double wall = 0, cpu = 0;
  run(QStringLiteral("ntfsundelete"), {img, QStringLiteral("-s")}, &wall, &cpu);
  state.counters["ntfsundelete_wall_ms"] = wall;
  state.counters["ntfsundelete_cpu_ms"] = cpu;
}
BENCHMARK(BM_NtfsSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The layer's part alone: the deleted entries read from the image.
void BM_NtfsRawScan(benchmark::State& state) {
  QString why;
  const QString img = ntfsImage(&why);
  if (img.isEmpty()) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  platform::DeletedEntries::RawVolume volume;
  volume.open(img);
  size_t entries = 0;
  for (auto _ : state) {
    platform::DeletedEntries::Scan scan;
    platform::DeletedEntries::scan(volume, &scan);
    entries = scan.entries.size();
  }
  bench::work(state, "entries", double(entries));
}
BENCHMARK(BM_NtfsRawScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200,000 empty files in 460 folders; 1,000 of them with a user attribute, 1,000 with a Wine
// stream file beside them.
struct StreamTree {
  QTemporaryDir disk;
  bool attributes = true;
  StreamTree() {
    for (int d = 0; d < kTreeFolders; ++d) {
      const QString folder = disk.path() + QStringLiteral("/g%1/f%2").arg(d % 20).arg(d);
      QDir().mkpath(folder);
      const QByteArray base = QFile::encodeName(folder);
      for (int i = 0; i < kTreeFiles / kTreeFolders; ++i) {
        const int n = d * (kTreeFiles / kTreeFolders) + i;
        const QByteArray name = base + "/file" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
          continue;
        ::close(fd);
        if (n % 200 == 0 && ::setxattr(name.constData(), "user.bench", "stream data", 11, 0) != 0)
          attributes = false;
        if (n % 200 == 100) {
          const int s = ::open(QByteArray(name + ":Zone.Identifier").constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
          if (s >= 0) {
            (void)!::write(s, "[ZoneTransfer]\r\nZoneId=3\r\n", 26);
            ::close(s);
          }
        }
      }
    }
  }
};

StreamTree& streamTree() {
  static StreamTree t;
  return t;
}

void BM_StreamSearch(benchmark::State& state) {
  StreamTree& t = streamTree();
  if (!t.attributes) {
    state.SkipWithError("the working folder's file system keeps no user attributes");
    return;
  }
  Machine m(t.disk.path(), {});
  global::AbortRequested = false;
  qint64 rows = 0;
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    TVirtualTreeModel tree;
    TADS_Scanner s(&tree);
    s.SearchDriveLetters(QStringLiteral("D"));
    rows = tree.RootNodeCount();
  }
  bench::work(state, "rows", double(rows));
  state.counters["process_cpu_ms"] = (cpuSeconds(RUSAGE_SELF) - cpu0) * 1000.0 / double(state.iterations());
  if (QStandardPaths::findExecutable(QStringLiteral("getfattr")).isEmpty())
    return;
  double wall = 0, cpu = 0;
  run(QStringLiteral("getfattr"), {QStringLiteral("-R"), QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("^user\\."),
                                   t.disk.path()},
      &wall, &cpu);
  state.counters["getfattr_wall_ms"] = wall;
  state.counters["getfattr_cpu_ms"] = cpu;
}
BENCHMARK(BM_StreamSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
