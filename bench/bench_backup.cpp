// A backup of 10,000 registry values written and restored through the store.
#include "bench/BenchFigures.h"
#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

// Times saving and restoring as two phases with its own clock, and proves the result by reading
// the registry back. A round fills a new machine with v0 = 0, v1 = 1 and so on, backs the values
// up, zeroes them, restores them and counts those that equal their index again. Filling, zeroing
// and checking run while the benchmark is paused.
constexpr int kValues = 10000;
const QString kKey = QStringLiteral("Software\\Bench");

void BM_BackupAndRestore(benchmark::State& state) {
  int restored = 0;
  for (auto _ : state) {
    bench::pause(state);
    testkit::TestMachine machine;
    for (int i = 0; i < kValues; ++i)
      quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, kKey, QStringLiteral("v%1").arg(i), win::DWORD(i));
    bench::resume(state);

    QElapsedTimer t;
    t.start();
    const QString file = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("BM"));
    Backup_Registry::Backup_WriteInfo(file, QStringLiteral("BM"), QString(), QString(), true);
    for (int i = 0; i < kValues; ++i)
      if (!Backup_Registry::Backup_RegistryValue(win::HKEY_CURRENT_USER, kKey, QStringLiteral("v%1").arg(i),
                                                 true, file))
        state.SkipWithError("backup entry not written");
    Backup_Registry::Backup_UpdateInfo(file);
    state.counters["write_ms"] = double(t.restart());

    bench::pause(state);
    // The check after the restore only means something if the values differ now: v1 to v9999 do,
    // while v0 is 0 both times.
    for (int i = 0; i < kValues; ++i)
      quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, kKey, QStringLiteral("v%1").arg(i), 0);
    bench::resume(state);

    // This restart drops the time spent zeroing, so restore_ms covers loading the backups,
    // selecting and restoring.
    t.restart();
    TBackups store;
    store.Read_Backups();
    // Index 0 is taken to be the file just written, as each round starts on a new machine.
    store.SetSelected(0, true);
    if (!store.Restore_Selected())
      state.SkipWithError("restore failed");
    state.counters["restore_ms"] = double(t.elapsed());

    bench::pause(state);
    restored = 0;
    for (int i = 0; i < kValues; ++i)
      restored += quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, kKey, QStringLiteral("v%1").arg(i)) == i;
    if (restored != kValues)
      state.SkipWithError("registry not restored");
    bench::resume(state);
  }
  bench::work(state, "values", restored);
}
BENCHMARK(BM_BackupAndRestore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
