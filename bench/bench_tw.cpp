// The tweaking window's table on the real-prefix fixture (a Windows 10 copy; a test machine
// when Wine is missing): Refresh, Apply after Refresh, Defaults with its backup and its
// restore, the window created and filled, and Firefox's preferences of 5,000 lines.
#include "bench/BenchFigures.h"
#include "bench/TweakBenchMachine.h"
#include "foundation/Backup_Registry.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "shell/FormQX7.h"
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/tw/FormTW.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Makes one GetInfos call per category, so the size of ReadStates afterwards is the figure the
// benchmarks report as controls.
void readAll(TTweakSettings& s, bool defaults) {
  for (const QString& c : TTweakFlows::CategoryNames())
    s.GetInfos(c, defaults);
}

// Opens the backup before anything is written and returns without a change when that fails. The
// backup's name tells a reset from a plain change.
void writeAll(TTweakSettings& s, bool defaults) {
  TTweakFlows flows;
  if (!flows.OpenBackup(defaults ? QStringLiteral("TW_RESET") : QStringLiteral("TW_CHANGED")))
    return;
  // The settings get the open backup file before the first SetInfos, and it is closed after the
  // last one, so the writes fall between the two.
  s.backupfile = flows.backupfile;
  // For a reset the defaults are read into the settings first. SetInfos below then writes these
  // values instead of the ones read from the machine.
  if (defaults)
    readAll(s, true);
  for (const QString& c : TTweakFlows::CategoryNames())
    s.SetInfos(c);
  flows.CloseBackup();
}

// The newest backup is the one whose path compares greatest as text, so this relies on paths that
// sort by age.
bool restoreNewest() {
  TBackups store;
  store.Read_Backups();
  int newest = 0;
  for (int i = 1; i < store.RowCount(); ++i)
    if (store.Row(i).FullPath_regfile > store.Row(newest).FullPath_regfile)
      newest = i;
  // Selects one row and clears the others, because the restore and the deletion below both work on
  // the selection. Deleting the used backup keeps the store from growing with each iteration.
  for (int i = 0; i < store.RowCount(); ++i)
    store.SetSelected(i, i == newest);
  const bool restored = store.Restore_Selected();
  store.Delete_Selected_Backups();
  return restored;
}

void BM_FirstRefresh(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  qsizetype read = 0;
  for (auto _ : state) {
    TTweakSettings s;
    readAll(s, false);
    read = s.ReadStates.size();
  }
  bench::work(state, "controls", double(read));
}
// Held to one iteration, as a second pass would meet a machine that has already been read.
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Refresh(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TTweakSettings s;
  // The first read happens before the loop, so the timing holds repeated reads only.
  readAll(s, false);
  for (auto _ : state)
    readAll(s, false);
  bench::work(state, "controls", double(s.ReadStates.size()));
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_ApplyAfterRefresh(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TTweakSettings s;
  for (auto _ : state) {
    // The read that gives writeAll its state to compare with is kept out of the timing.
    bench::pause(state);
    readAll(s, false);
    bench::resume(state);
    writeAll(s, false);
  }
  // The controls compared with what was read (none changed: nothing is written).
  bench::work(state, "controls", double(s.ReadStates.size()));
}
BENCHMARK(BM_ApplyAfterRefresh)->Unit(benchmark::kMillisecond);

void BM_DefaultsWithBackup(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TTweakSettings s;
  readAll(s, false);
  // The timed part is the whole of writeAll: opening the backup, reading the defaults, writing
  // them and closing the backup.
  for (auto _ : state)
    writeAll(s, true);
  bench::work(state, "controls", double(s.ReadStates.size()));
}
BENCHMARK(BM_DefaultsWithBackup)->Unit(benchmark::kMillisecond);

void BM_RestoreDefaults(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TTweakSettings s;
  readAll(s, false);
  int restored = 0;
  for (auto _ : state) {
    bench::pause(state);
    // Each iteration needs a new backup, because restoreNewest deletes the one it used.
    writeAll(s, true);
    bench::resume(state);
    // The bool adds 0 or 1, so the counter equals the iterations when every restore succeeded.
    restored += restoreNewest();
  }
  bench::work(state, "restores", restored);
}
BENCHMARK(BM_RestoreDefaults)->Unit(benchmark::kMillisecond);

void BM_WindowCreatedAndFilled(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  qsizetype read = 0;
  for (auto _ : state) {
    TForm_TW w;
    // With the starter timer disabled, the filling comes from the Click below and falls inside the
    // timing.
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.QuibButton_Refresh->Click();
    read = w.Settings.ReadStates.size();
  }
  bench::work(state, "controls", double(read));
}
BENCHMARK(BM_WindowCreatedAndFilled)->Unit(benchmark::kMillisecond);

void BM_FirefoxPrefs5000(benchmark::State& state) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 26) + QStringLiteral("\\Mozilla\\Firefox\\Profiles\\ab.default");
  QByteArray prefs = "// Mozilla User Preferences\r\n";
  // For i = 7 the line reads user_pref("app.setting.number7", 7); so each name occurs once.
  for (int i = 0; i < 5000; ++i)
    prefs += "user_pref(\"app.setting.number" + QByteArray::number(i) + "\", " + QByteArray::number(i) + ");\r\n";
  machine.writeFile(profile + QStringLiteral("\\prefs.js"), prefs);
  bool on = false;
  int seen = 0;
  for (auto _ : state) {
    TTweakSettings s;
    s.GetInfos(QStringLiteral("FIREFOX"), false);
    // The value flips on every pass, beginning with true, so two passes in a row never ask for the
    // same state.
    s[QStringLiteral("CheckBox_Firefox_browser_blink_allowed")].checked = (on = !on);
    s.SetInfos(QStringLiteral("FIREFOX"));
    bench::pause(state);
    // The switch written reads back as set.
    TTweakSettings back;
    back.GetInfos(QStringLiteral("FIREFOX"), false);
    seen += back[QStringLiteral("CheckBox_Firefox_browser_blink_allowed")].checked == on;
    bench::resume(state);
  }
  bench::work(state, "switches_written", seen);
}
BENCHMARK(BM_FirefoxPrefs5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // A platform set in the environment is kept; otherwise Qt draws offscreen and needs no display.
  // This has to come before QApplication, which reads the variable when it is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
