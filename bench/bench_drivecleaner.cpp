// The drive cleaner's search with the shipped categories over a temp folder of 200,000 files
// (with links out of it and empty folders), against `find` over the same folders printing size
// and path. Run: build/bench/bench_drivecleaner
#include "cleaners/drive/nogui_DC.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// TRV_BENCH_DC_FOLDERS makes a smaller tree for profiling.
const int kFolders = qEnvironmentVariableIsSet("TRV_BENCH_DC_FOLDERS") ? qEnvironmentVariableIntValue("TRV_BENCH_DC_FOLDERS") : 200;
constexpr int kFilesPerFolder = 1000;

struct Tree {
  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  std::unique_ptr<testkit::TestMachine> machine;
  QString tempHost;
  QString windowsTempHost;
  Tree() {
    qputenv("HOME", QFile::encodeName(home.path()));  // nothing of the real home is walked
    machine = std::make_unique<testkit::TestMachine>();
    machine->machine()->installShippedFiles();
    quib_apptools2::Detect();
    tempHost = platform::WinPath::toHost(quib_apptools2::UserTempFolder);
    windowsTempHost = platform::WinPath::toHost(quib_apptools2::WindowsTempFolder);
    QDir().mkpath(home.path() + QStringLiteral("/outside"));
    for (int d = 0; d < kFolders; ++d) {
      const QString folder = tempHost + QStringLiteral("/f%1").arg(d);
      QDir().mkpath(folder);
      const QByteArray base = QFile::encodeName(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const QByteArray name = base + "/file" + QByteArray::number(i) + (i % 3 ? ".tmp" : ".dat");
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
          (void)!::write(fd, "temporary", 9);
          ::close(fd);
        }
      }
      if (d % 10 == 0) {
        QFile::link(home.path() + QStringLiteral("/outside"), folder + QStringLiteral("/link-out"));
        QDir().mkpath(folder + QStringLiteral("/empty/deeper"));
      }
    }
  }
  ~Tree() {
    machine.reset();
    qputenv("HOME", previousHome);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

int loadShippedIni(TDriveCleaner& dc, TVirtualTreeModel& types) {
  return dc.Load_Ini_into_Tree(&types, quib_apptools2::AppFolder + QStringLiteral("\\data\\dc.ini"),
                               win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Bench\\dc-types"));
}

void BM_DC_SearchShippedCategories(benchmark::State& state) {
  tree();
  TDriveCleaner dc;
  dc.OPTION_MODUS_CheckInUse = 2;  // the in-use probe is measured by the deletion benchmark
  TVirtualTreeModel types;
  if (loadShippedIni(dc, types) <= 0) {
    state.SkipWithError("dc.ini did not load");
    return;
  }
  TVirtualTreeModel results;
  for (auto _ : state) {
    dc.Search(&results, &types);
    benchmark::DoNotOptimize(results.RootNodeCount());
  }
  state.counters["rows"] = double(dc.Count_Objects_without_Headers(&results, false));
}
BENCHMARK(BM_DC_SearchShippedCategories)->Unit(benchmark::kMillisecond)->Iterations(3);

// find over the two temp folders (the categories with most files), printing size and path.
void BM_Find_SameFolders(benchmark::State& state) {
  Tree& t = tree();
  qint64 lines = 0;
  for (auto _ : state) {
    QProcess find;
    find.start(QStringLiteral("find"), {t.tempHost, t.windowsTempHost, QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-printf"), QStringLiteral("%s %p\\n")});
    find.waitForFinished(-1);
    lines = find.readAllStandardOutput().count('\n');
  }
  state.counters["rows"] = double(lines);
}
BENCHMARK(BM_Find_SameFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
