// The extended analysis over 100,000 files in its item folders (prefetch, update downloads,
// shader cache): its search against `find <same folders> -type f -printf '%s %T@\n'`, and its
// removal against `find ... -type f -delete` on an identical tree, made anew for each round.
// Both removals start from the same state: files made afresh (never rewritten, whose blocks an
// earlier round would have put on the disk) and searched once by the analysis.
// Run: build/bench/bench_optional
#include "bench/BenchFigures.h"
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/optional/nogui_Optional.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 100000;

struct Tree {
  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  std::unique_ptr<testkit::TestMachine> machine;
  QStringList folders;  // host folders of the items

  Tree() {
    qputenv("HOME", QFile::encodeName(home.path()));
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    const QString windows = quib_apptools2::WindowsFolder;
    const QString local = nogui_DC::Get_LocalAppDataFolder();
    folders = {platform::WinPath::toHost(windows + QStringLiteral("\\Prefetch")),
               platform::WinPath::toHost(windows + QStringLiteral("\\SoftwareDistribution\\Download")),
               platform::WinPath::toHost(local + QStringLiteral("D3DSCache"))};
    for (const QString& f : folders)
      QDir().mkpath(f);
  }
  ~Tree() {
    clear();
    machine.reset();
    qputenv("HOME", previousHome);
  }

  // Removes the files; the next make() writes new ones.
  void clear() {
    QStringList args = folders;
    args << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-delete");
    QProcess::execute(QStringLiteral("find"), args);
    made = false;
  }

  // 100,000 old files: a fifth prefetch files, the rest in sub-folders of 500.
  bool made = false;
  void make() {
    made = true;
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
    for (int i = 0; i < kFiles; ++i) {
      const int item = i < kFiles / 5 ? 0 : (i % 2 ? 1 : 2);
      QByteArray path = QFile::encodeName(folders[item]);
      if (item == 0) {
        path += "/APP" + QByteArray::number(i) + ".EXE-1.pf";
      } else {
        path += "/d" + QByteArray::number(i / 500);
        ::mkdir(path.constData(), 0755);
        path += "/f" + QByteArray::number(i) + ".bin";
      }
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "content", 7);
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        ::futimens(fd, times);
        ::close(fd);
      }
    }
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// CPU seconds of the finished child processes so far (find's own time, which the benchmark's
// CPU column does not see).
double childCpuSeconds() {
  struct rusage u {};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The machine's load while the figures were taken (other work shares the cores).
void noteLoad(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1)
    state.counters["load1"] = load[0];
}

const QStringList kItems = {QStringLiteral("prefetch"), QStringLiteral("downloadedprogramfiles"),
                            QStringLiteral("directxshadercache")};

void BM_Optional_Search(benchmark::State& state) {
  Tree& t = tree();
  if (!t.made)
    t.make();
  TOptionalAnalysis oa;
  TOptionalSettings s;
  qint64 found = 0;
  const int scans = platform::FileOps::openFilesScans();
  for (auto _ : state) {
    found = 0;
    for (const QString& id : kItems) {
      oa.Search(id, s);
      found += oa.ListOf(id)->size();
    }
  }
  bench::work(state, "files", double(found));
  state.counters["scans"] = double(platform::FileOps::openFilesScans() - scans) / double(state.iterations());
  noteLoad(state);
}
BENCHMARK(BM_Optional_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_Find_Search(benchmark::State& state) {
  Tree& t = tree();
  if (!t.made)
    t.make();
  QStringList args = t.folders;
  args << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-printf") << QStringLiteral("%s %T@\\n");
  const double cpu = childCpuSeconds();
  qsizetype listed = 0;
  for (auto _ : state) {
    QProcess p;
    p.start(QStringLiteral("find"), args);
    p.waitForFinished(-1);
    listed = p.readAllStandardOutput().count('\n');
  }
  bench::work(state, "files", double(listed));
  state.counters["find_cpu_ms"] = (childCpuSeconds() - cpu) * 1000.0 / double(state.iterations());
  noteLoad(state);
}
BENCHMARK(BM_Find_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Optional_Delete(benchmark::State& state) {
  Tree& t = tree();
  TOptionalAnalysis oa;
  TOptionalSettings s;
  int scans = 0;
  t.clear();
  for (auto _ : state) {
    bench::pause(state);
    t.make();
    for (const QString& id : kItems)
      oa.Search(id, s);
    const int scansBefore = platform::FileOps::openFilesScans();
    bench::resume(state);
    int removed = 0;
    for (const QString& id : kItems)
      removed += oa.DeleteListedFiles(*oa.ListOf(id), false);
    benchmark::DoNotOptimize(removed);
    bench::work(state, "removed", removed);
    scans += platform::FileOps::openFilesScans() - scansBefore;
  }
  state.counters["scans"] = double(scans) / double(state.iterations());
  noteLoad(state);
}
BENCHMARK(BM_Optional_Delete)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

void BM_Find_Delete(benchmark::State& state) {
  Tree& t = tree();
  QStringList args = t.folders;
  args << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-delete");
  double cpu = 0;
  TOptionalAnalysis oa;
  TOptionalSettings s;
  t.clear();
  // The files gone from the folders (counted outside the timing).
  const auto filesIn = [&t] {
    qint64 n = 0;
    for (const QString& folder : t.folders)
      for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
  };
  qint64 removed = 0;
  for (auto _ : state) {
    bench::pause(state);
    t.make();
    for (const QString& id : kItems)
      oa.Search(id, s);
    const qint64 present = filesIn();
    bench::resume(state);
    const double before = childCpuSeconds();
    QProcess p;
    p.start(QStringLiteral("find"), args);
    p.waitForFinished(-1);
    cpu += childCpuSeconds() - before;
    bench::pause(state);
    removed = present - filesIn();
    bench::resume(state);
  }
  bench::work(state, "removed", double(removed));
  state.counters["find_cpu_ms"] = cpu * 1000.0 / double(state.iterations());
  noteLoad(state);
}
BENCHMARK(BM_Find_Delete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
