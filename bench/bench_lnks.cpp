// Shortcut reading and the shortcut checker's scan of a large Start Menu, with `find` over
// the same tree as the floor.
#include "bench/BenchFigures.h"
#include "foundation/quib_apptools2.h"
#include "platform/ShellLink.h"
#include "platform/ShortcutFolders.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/lnks/nogui_LNKs.h"

#include <QDir>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kShortcuts = 2000;
const QString kMenu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");

// 2,000 shortcuts in nested folders (20 vendors, 5 products each, 20 shortcuts per product);
// every third one points to a missing program.
QStringList makeMenu(const testkit::TestMachine& machine) {
  // Holds Windows paths, the same strings that save() and load() take, in the order of creation.
  QStringList files;
  // The target of the good shortcuts has to exist; the Gone folder is never created.
  machine.writeFile(QStringLiteral("C:\\Program Files\\App\\app.exe"), "MZ");
  for (int i = 0; i < kShortcuts; ++i) {
    // Integer division spreads the numbers: i = 1234 gives vendor 12 and, from 61 % 5, product 1.
    const QString folder = kMenu + QStringLiteral("\\Vendor %1\\Product %2").arg(i / 100).arg((i / 20) % 5);
    QDir().mkpath(machine.hostPath(folder));
    platform::ShellLink l;
    // The multiples of 3 from 0 to 1998 are 667 broken shortcuts, which leaves 1,333 good ones.
    l.setPath(i % 3 == 0 ? QStringLiteral("C:\\Program Files\\Gone\\gone%1.exe").arg(i)
                         : QStringLiteral("C:\\Program Files\\App\\app.exe"));
    l.setArguments(QStringLiteral("--item %1").arg(i));
    files << folder + QStringLiteral("\\Shortcut %1.lnk").arg(i);
    l.save(files.last());
  }
  return files;
}

// Opens each shortcut by its Windows path, so finding the file from that path is part of the time.
// BM_ReadFoundShortcuts below starts from the walk's results instead; the two differ in how a file
// is reached.
void BM_ReadShortcuts(benchmark::State& state) {
  testkit::TestMachine machine;
  const QStringList files = makeMenu(machine);
  int read = 0;
  for (auto _ : state) {
    // Reset each round, so the reported work is that of one round, while SetItemsProcessed counts
    // all rounds.
    read = 0;
    for (const QString& f : files) {
      platform::ShellLink l;
      if (l.load(f))
        ++read;
      else
        state.SkipWithError("unreadable");
      // Asking for the path belongs to the measured work; DoNotOptimize keeps the compiler from
      // dropping the unused result.
      benchmark::DoNotOptimize(l.path(platform::ShellLink::SLGP_SHORTPATH));
    }
  }
  state.SetItemsProcessed(state.iterations() * files.size());
  bench::work(state, "shortcuts", read);
}
BENCHMARK(BM_ReadShortcuts)->Unit(benchmark::kMillisecond);

// The same files as the checker reads them: from where its walk found them.
void BM_ReadFoundShortcuts(benchmark::State& state) {
  testkit::TestMachine machine;
  makeMenu(machine);
  // The walk runs once, before the timing, so the loop measures only loading. The size check makes
  // sure both read benchmarks handle the same 2,000 files.
  const QList<platform::ShortcutFolders::Found> found = platform::ShortcutFolders::find(kMenu, QStringLiteral("*.lnk"));
  if (found.size() != kShortcuts)
    state.SkipWithError("walk incomplete");
  int read = 0;
  for (auto _ : state) {
    read = 0;
    for (const platform::ShortcutFolders::Found& f : found) {
      platform::ShellLink l;
      if (platform::ShortcutFolders::load(f, &l))
        ++read;
      else
        state.SkipWithError("unreadable");
      benchmark::DoNotOptimize(l.path(platform::ShellLink::SLGP_SHORTPATH));
    }
  }
  state.SetItemsProcessed(state.iterations() * found.size());
  bench::work(state, "shortcuts", read);
}
BENCHMARK(BM_ReadFoundShortcuts)->Unit(benchmark::kMillisecond);

void BM_ScanStartMenu(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  makeMenu(machine);
  qsizetype listed = 0;
  for (auto _ : state) {
    // Scan and sort are timed together.
    QList<TTreeData_LNKs> nodes = nogui_LNKs::ScanFolder(kMenu, 0, TLNKs_Options{});
    listed = nodes.size();
    // CompareNodes gives a negative, zero or positive result; "< 0" turns it into the strict
    // ordering the sort requires. Being stable, the sort keeps nodes that compare equal in scan
    // order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto& a, const auto& b) { return nogui_LNKs::CompareNodes(a, b, 1) < 0; });
    if (nodes.size() != kShortcuts)
      state.SkipWithError("not every shortcut listed");
  }
  bench::work(state, "shortcuts", double(listed));
}
BENCHMARK(BM_ScanStartMenu)->Unit(benchmark::kMillisecond);

void BM_FindFloor(benchmark::State& state) {
  testkit::TestMachine machine;
  makeMenu(machine);
  const QString host = machine.hostPath(kMenu);
  qsizetype listed = 0;
  for (auto _ : state) {
    QProcess find;
    // Started without a shell, so the pattern reaches find unexpanded and needs no quotes. -iname
    // ignores case, as Windows file names do. Starting the process is part of each round's time.
    find.start(QStringLiteral("find"), {host, QStringLiteral("-iname"), QStringLiteral("*.lnk")});
    find.waitForFinished(60000);
    // find prints one path per line, so the newlines count the files.
    listed = find.readAllStandardOutput().count('\n');
  }
  bench::work(state, "shortcuts", double(listed));
}
BENCHMARK(BM_FindFloor)->Unit(benchmark::kMillisecond);

} // namespace
