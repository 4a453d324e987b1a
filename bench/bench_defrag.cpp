// Cluster map, defragmentation analysis, job polling and the disk doctor's walk.
//   Map: a 1 GiB ext4 image holding 20,000 files (made by mke2fs -d, 200 of them fragmented on
//   purpose once mounted), read through \\.\D: and drawn at 820 x 232.
//   Analysis: the layer's defrag.exe /A over the mounted image against `filefrag -v` over the
//   same files (output discarded), both in each round (needs a loop mount: root).
//   Polling: one 500-ms tick of the defrag window with four drives running jobs.
//   Disk doctor: the quick walk of 100,000 files against `find DIR -printf '%s\n'`.
// Wall and CPU time of each side are counters (ms per round); a host tool's CPU time is its
// children's rusage.
#include "bench/BenchFigures.h"
#include "drivetools/defrag/FormDEFRAG.h"
#include "drivetools/defrag/TClusterMap.h"
#include "drivetools/defrag/nogui_Defrag.h"
#include "drivetools/defrag/nogui_DiskDoctor.h"
#include "drivetools/defrag/tests/ExtImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/quib_apptools2.h"
#include "platform/ConsoleHost.h"
#include "platform/TickCount.h"
#include "platform/Volumes.h"
#include "platform/tools/DefragExe.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace CH = platform::ConsoleHost;
using namespace defragtest;

namespace {

// CPU time of the calling thread (the polled jobs run on threads of their own).
double cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double childrenCpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Our code and a host tool timed in turns: the tool's time is its child processes' CPU time.
struct AgainstTool {
  double oursWall = 0, oursCpu = 0, toolWall = 0, toolCpu = 0;

  void tool(benchmark::State& state, const QString& script, const char* failure) {
    QElapsedTimer t;
    const double c0 = childrenCpuMs();
    t.start();
    if (run(QStringLiteral("sh"), {QStringLiteral("-c"), script}) != 0)
      state.SkipWithError(failure);
    toolWall += double(t.nsecsElapsed()) / 1e6;
    toolCpu += childrenCpuMs() - c0;
  }
  template <typename Work>
  void ours(Work&& work) {
    QElapsedTimer t;
    const double p0 = cpuMs();
    t.start();
    work();
    oursWall += double(t.nsecsElapsed()) / 1e6;
    oursCpu += cpuMs() - p0;
  }
  void report(benchmark::State& state, const std::string& toolName) const {
    const double n = double(state.iterations());
    state.counters["ours_wall_ms"] = oursWall / n;
    state.counters["ours_cpu_ms"] = oursCpu / n;
    state.counters[toolName + "_wall_ms"] = toolWall / n;
    state.counters[toolName + "_cpu_ms"] = toolCpu / n;
    state.counters["wall_ratio"] = oursWall / toolWall;
    state.counters["cpu_ratio"] = oursCpu / toolCpu;
  }
};

void linkDrive(const testkit::TestMachine& m, QChar letter, const QString& folder, const QString& raw = {}) {
  const QString dos = m.prefix() + QStringLiteral("/dosdevices/");
  letter = letter.toLower();
  QFile::remove(dos + letter + u':');
  QFile::remove(dos + letter + QStringLiteral("::"));
  QFile::link(folder, dos + letter + u':');
  if (!raw.isEmpty())
    QFile::link(raw, dos + letter + QStringLiteral("::"));
}

void writeFile(const QByteArray& path, qint64 size) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  static const QByteArray data(64 * 1024, 'x');
  for (qint64 left = size; left > 0;) {
    const ssize_t n = ::write(fd, data.constData(), size_t(std::min<qint64>(left, data.size())));
    if (n <= 0)
      break;
    left -= n;
  }
  ::close(fd);
}

// The 1 GiB image with 20,000 files, made once for the whole run and drive D: of a test
// machine: the mount when a loop mount is possible, else the image read unmounted.
struct Volume {
  static constexpr int kFiles = 20000, kFragmentedPairs = 100;
  QTemporaryDir source;
  std::unique_ptr<ExtImage> image;
  std::unique_ptr<testkit::TestMachine> machine;
  QString folder;  // host folder of D:
  bool mounted = false;
  QString why;

  Volume() {
    // 100 folders of 198 files, 512 bytes to 32 KiB.
    const int plain = kFiles - 2 * kFragmentedPairs;
    for (int i = 0; i < plain; ++i) {
      const QString dir = source.filePath(QStringLiteral("tree/d%1").arg(i % 100));
      if (i < 100)
        QDir().mkpath(dir);
      writeFile(QFile::encodeName(dir + QStringLiteral("/file%1.dat").arg(i)), 512 + (i * 7919) % (32 * 1024));
    }
    image = std::make_unique<ExtImage>(QStringLiteral("1G"), QStringList{QStringLiteral("-t"), QStringLiteral("ext4")},
                                       source.filePath(QStringLiteral("tree")));
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    if (!image->ok()) {
      why = image->why();
      return;
    }
    if (image->mount()) {
      mounted = true;
      folder = image->mountPoint();
      // The process reads a mount table taken at its start; this mount came later.
      platform::Volumes::setMountInfoPath(QStringLiteral("/proc/self/mountinfo"));
      QDir().mkpath(folder + QStringLiteral("/pairs"));
      for (int p = 0; p < kFragmentedPairs; ++p)
        writeInterleaved(folder + QStringLiteral("/pairs/a%1.bin").arg(p), folder + QStringLiteral("/pairs/b%1.bin").arg(p), 8);
      ::sync();
      linkDrive(*machine, u'D', folder);
    } else {
      why = image->why();
      folder = image->folder() + QStringLiteral("/empty");
      QDir().mkpath(folder);
      linkDrive(*machine, u'D', folder, image->image());
    }
  }
  ~Volume() {
    machine.reset();
    if (image)
      image->unmount();
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
  }
  static std::unique_ptr<Volume>& instance() {
    static std::unique_ptr<Volume> v;
    return v;
  }
  static Volume& get() {
    if (!instance())
      instance() = std::make_unique<Volume>();
    return *instance();
  }
};

struct NullIo : CH::ConsoleIo {
  QString last;
  void write(const QString& t) override { last = t; }
  bool stopRequested() const override { return false; }
  bool ctrlCReceived() const override { return false; }
};

void drawMap(TClusterMap& map, QImage& image) {
  image.fill(Qt::black);
  map.PaintBackGround();
  map.PaintLegend();
  map.PaintClusterMap();
}

// A new map (the window's first read) read and drawn.
void BM_MapFirstReadAndDraw(benchmark::State& state) {
  Volume& v = Volume::get();
  if (!v.image->ok()) {
    state.SkipWithError(qPrintable(v.why));
    return;
  }
  state.SetLabel(v.mounted ? "mounted (loop device)" : "unmounted image");
  QImage image(820, 232, QImage::Format_ARGB32);
  {
    // The process's first text loads the font set (about a second): not the map's work.
    TClusterMap warm(&image);
    warm.PaintLegend();
  }
  qint64 clusters = 0;
  for (auto _ : state) {
    TClusterMap map(&image);
    map.ReadClusterMap(u'D');
    drawMap(map, image);
    if (map.bitmapClusters() != 262144)
      state.SkipWithError("no map of 262,144 clusters");
    clusters = map.bitmapClusters();
  }
  bench::work(state, "clusters", double(clusters));
}
BENCHMARK(BM_MapFirstReadAndDraw)->Unit(benchmark::kMillisecond);

// The map read again and drawn, as a running defragmentation refreshes it.
void BM_MapReadAgainAndDraw(benchmark::State& state) {
  Volume& v = Volume::get();
  if (!v.image->ok()) {
    state.SkipWithError(qPrintable(v.why));
    return;
  }
  state.SetLabel(v.mounted ? "mounted (loop device)" : "unmounted image");
  QImage image(820, 232, QImage::Format_ARGB32);
  TClusterMap map(&image);
  map.ReadClusterMap(u'D');
  for (auto _ : state) {
    map.ReadClusterMap(u'D');
    drawMap(map, image);
  }
  bench::work(state, "clusters", double(map.bitmapClusters()));
}
BENCHMARK(BM_MapReadAgainAndDraw)->Unit(benchmark::kMillisecond);

// Per round: `find | xargs filefrag -v` over the drive's files, then the analysis; the
// benchmark's own time is the analysis, the counters hold both sides.
void BM_AnalysisAgainstFilefrag(benchmark::State& state) {
  Volume& v = Volume::get();
  if (!v.mounted) {
    state.SkipWithError(qPrintable(QStringLiteral("no loop mount: ") + v.why));
    return;
  }
  const QString script = QStringLiteral("find '%1' -type f -print0 | xargs -0 filefrag -v > /dev/null").arg(v.folder);
  AgainstTool timing;
  QString report;
  for (auto _ : state) {
    bench::pause(state);
    timing.tool(state, script, "filefrag failed");
    bench::resume(state);
    timing.ours([&] {
      NullIo io;
      if (platform::tools::DefragExe_Run({QStringLiteral("D:"), QStringLiteral("/A"), QStringLiteral("/H"), QStringLiteral("/U")}, io) != 0)
        state.SkipWithError("analysis failed");
      report = io.last;
    });
  }
  timing.report(state, "filefrag");
  const QRegularExpressionMatch movable = QRegularExpression(QStringLiteral("Movable files and folders\\D*(\\d+)")).match(report);
  bench::work(state, "files_and_folders", movable.captured(1).toDouble());
}
BENCHMARK(BM_AnalysisAgainstFilefrag)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's job tick with four drives whose jobs write progress until stopped.
void BM_PollTickFourJobs(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  QTemporaryDir drives;
  const QString letters = QStringLiteral("DEFG");
  for (QChar l : letters) {
    QDir().mkpath(drives.filePath(l));
    linkDrive(machine, l, drives.filePath(l));
  }
  CH::setConsoleTool(QStringLiteral("defrag.exe"), [](const QStringList&, CH::ConsoleIo& io) {
    io.write(QStringLiteral("Invoking defragmentation on (X:)...\r\n\r\n"));
    for (int p = 0; !io.stopRequested(); p = (p + 1) % 100) {
      io.write(QStringLiteral("\r\tDefragmentation: %1% complete...").arg(p));
      QThread::msleep(20);
    }
    return 1;
  });
  {
    TForm_DEFRAG w;
    w.resize(900, 600);
    w.AdvToolBarButton_RefreshDrivesClick();
    for (TQuibThreadTimer* t : {w.QuibThreadTimer1, w.QuibThreadTimer_UpdateJobs, w.QuibThreadTimer_CheckShutDownAfterDefrag,
                                w.QuibThreadTimer_UpdateLastRunTimes})
      t->setEnabled(false);
    int started = 0;
    for (TTreeData_DEFRAG& node : w.DEFRAG->Drives)
      if (letters.contains(node.DriveChar) && w.DEFRAG->StartJob(node, TDefragAction::Defrag_Defrag))
        ++started;
    if (started != 4)
      state.SkipWithError(qPrintable(QStringLiteral("%1 jobs started, not 4").arg(started)));
    QThread::msleep(200);
    double cpu = 0;
    for (auto _ : state) {
      const double c0 = cpuMs();
      w.QuibThreadTimer_UpdateJobsTimer();
      cpu += cpuMs() - c0;
    }
    state.counters["tick_cpu_ms"] = cpu / double(state.iterations());
    int running = 0;
    for (const TTreeData_DEFRAG& node : w.DEFRAG->Drives)
      if (node.CurrentAction == TDefragAction::Defrag_Defrag && node.CurrentActionProgressString.contains(u'%'))
        ++running;
    if (running != 4)
      state.SkipWithError("the jobs did not show progress");
    bench::work(state, "jobs_shown", running);
    w.DEFRAG->Stop_all();
  }
  for (int i = 0; i < 300 && CH::RunningCount() > 0; ++i)
    QThread::msleep(10);
  CH::setConsoleTool(QStringLiteral("defrag.exe"), {});
}
BENCHMARK(BM_PollTickFourJobs)->Unit(benchmark::kMillisecond);

// 1,000 folders of 100 files each.
void BM_DiskDoctorWalkAgainstFind(benchmark::State& state) {
  testkit::TestMachine machine;
  const QString root = machine.hostPath(QStringLiteral("C:\\dd"));
  for (int f = 0; f < 1000; ++f) {
    const QString dir = root + QStringLiteral("/folder%1").arg(f);
    QDir().mkpath(dir);
    for (int i = 0; i < 100; ++i)
      writeFile(QFile::encodeName(dir + QStringLiteral("/file%1.txt").arg(i)), (f + i) % 7 * 100);
  }
  const QString script = QStringLiteral("find '%1' -printf '%s\\n' > /dev/null").arg(root);
  AgainstTool timing;
  int files = 0;
  for (auto _ : state) {
    bench::pause(state);
    timing.tool(state, script, "find failed");
    bench::resume(state);
    timing.ours([&] {
      TDiskDoctorWalk w;
      w.startTick = qint64(platform::TickCount64());  // as the window starts it
      DiskDoctor_ScanFolder(QStringLiteral("C:\\dd\\"), w);
      files = w.files;
    });
  }
  if (files != 100000)
    state.SkipWithError(qPrintable(QStringLiteral("%1 files walked, not 100,000").arg(files)));
  timing.report(state, "find");
  bench::work(state, "files", files);
}
BENCHMARK(BM_DiskDoctorWalkAgainstFind)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  Volume::instance().reset();  // unmounted before the application goes
  return result;
}
