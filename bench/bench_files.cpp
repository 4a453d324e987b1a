// A cleaner's deletion of 5,000 small files, each checked for being in use by another process.
#include "bench/BenchFigures.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 5000;

QStringList makeFiles(const testkit::TestMachine& machine, int count) {
  QStringList files;
  const QString folder = QStringLiteral("C:\\Users\\tester\\AppData\\Local\\Temp\\bench");
  QDir().mkpath(machine.hostPath(folder));
  for (int i = 0; i < count; ++i) {
    files << folder + QStringLiteral("\\file%1.tmp").arg(i);
    QFile f(machine.hostPath(files.last()));
    if (f.open(QIODevice::WriteOnly))
      f.write("small file");
  }
  return files;
}

// Lease: the kernel answers; Scan: every check looks at other processes, a look shared by
// the checks of 250 ms; PerFile: a look per check (the former way, on fewer files).
void runDeletes(benchmark::State& state, bool lease, int cacheMs, int count) {
  platform::FileOps::setLeaseProbe(lease);
  platform::FileOps::setOpenFilesCacheMs(cacheMs);
  int deleted = 0;
  for (auto _ : state) {
    bench::pause(state);
    testkit::TestMachine machine;
    quib_apptools2::Detect();
    const QStringList files = makeFiles(machine, count);
    const int scans = platform::FileOps::openFilesScans();
    bench::resume(state);
    deleted = 0;
    for (const QString& file : files)
      if (quib_files::File_DeleteWithRetry(file, false, true, true, 2, 10))
        ++deleted;
      else
        state.SkipWithError("a file was not deleted");
    bench::pause(state);
    state.counters["scans"] = double(platform::FileOps::openFilesScans() - scans);
    bench::resume(state);
  }
  state.SetItemsProcessed(state.iterations() * count);
  bench::work(state, "files", deleted);
  platform::FileOps::setLeaseProbe(true);
  platform::FileOps::setOpenFilesCacheMs(250);
}

void BM_Delete5000_Lease(benchmark::State& state) { runDeletes(state, true, 250, kFiles); }
void BM_Delete5000_SharedScan(benchmark::State& state) { runDeletes(state, false, 250, kFiles); }
void BM_Delete100_ScanPerFile(benchmark::State& state) { runDeletes(state, false, 0, 100); }

BENCHMARK(BM_Delete5000_Lease)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Delete5000_SharedScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Delete100_ScanPerFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
