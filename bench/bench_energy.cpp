// Power plans speed: a refresh of 4 and of 60 plans to painted tiles and details, the twelve
// rows of one plan, the first call on a machine without plans (writing the shipped store),
// and the battery state over two batteries of a fixture host.
#include "bench/BenchFigures.h"
#include "foundation/QuibThreadTimer.h"
#include "platform/PowrProf.h"
#include "platform/host/HostRoot.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/energy/EnergyRows.h"
#include "tweaks/energy/FormEnergy.h"
#include "tweaks/energy/quib_PowrProf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Turns a GUID's text into its value. The parser's own answer is not looked at here, so callers
// must pass well-formed text.
win::GUID G(const char* s) {
  win::GUID g{};
  platform::PowrProf::parseGuid(QLatin1String(s), &g);
  return g;
}

// Brings the machine up to total plans, counting three as already there: morePlans(59) makes 56
// copies, while morePlans(3) makes none and only enumerates.
void morePlans(int total) {
  win::DWORD size = 0;
  // Asks only for the size, as the buffer is null. It must come before the copies, since this
  // first call gives an empty machine its plans, the copied one among them.
  quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, &size);
  const win::GUID saver = G("a1841308-3541-4fab-bc81-f71556f20b4a");
  for (int i = 3; i < total; ++i) {
    win::GUID* fresh = nullptr;
    quib_PowrProf::PowerDuplicateScheme(0, &saver, &fresh);
    // The duplicate call allocates the new GUID for its caller, who has to free it. Only the copy
    // in the store is wanted.
    win::LocalFree(fresh);
  }
}

void refresh(benchmark::State& state, int plans) {
  testkit::TestMachine m;
  quib_PowrProf::Load_PowrProf();
  morePlans(plans - 1);  // the window adds its own plan
  TForm_Energy w;
  // Keeps the timer from firing between or inside the measured rounds.
  w.QuibThreadTimer1->setEnabled(false);
  w.resize(1200, 900);
  // The first fill and the showing of the window happen before the loop, so the rounds measure a
  // repeated refresh only.
  w.MenuItem_RefreshClick();
  w.show();
  for (auto _ : state) {
    w.MenuItem_RefreshClick();
    // Grabbing paints the window at once, without waiting for a paint event, so the painting falls
    // inside the round.
    QImage shot = w.grab().toImage();
    benchmark::DoNotOptimize(shot);
  }
  bench::work(state, "plans", double(w.Plans().size()));
}

void BM_Refresh4(benchmark::State& state) { refresh(state, 4); }
void BM_Refresh60(benchmark::State& state) { refresh(state, 60); }

void BM_TwelveRows(benchmark::State& state) {
  testkit::TestMachine m;
  quib_PowrProf::Load_PowrProf();
  const win::GUID plan = G("381b4222-f694-41f0-9685-ff5bb260df2e");
  // Makes no copies; it is called for its enumeration, which fills the store before the reads are
  // timed.
  morePlans(3);
  int read = 0;
  for (auto _ : state) {
    // Starts again each round, so the figure is the count of one pass and not a sum over the
    // rounds.
    read = 0;
    for (const EnergyRows::RowDef& r : EnergyRows::Rows()) {
      const win::GUID sub = G(r.subgroup), setting = G(r.setting);
      quib_PowrProf::TPowerSettingInfo info;
      quib_PowrProf::Get_PowerSettingInfo(&plan, &sub, &setting, info);
      benchmark::DoNotOptimize(info);
      read += !info.ACText.isEmpty();
    }
  }
  bench::work(state, "rows", read);
}

void BM_Provisioning(benchmark::State& state) {
  quib_PowrProf::Load_PowrProf();
  win::DWORD size = 0;
  for (auto _ : state) {
    bench::pause(state);
    {
      // The machine lives in its own block: it is built before the clock resumes and torn down
      // after it is paused again, leaving just the enumeration timed.
      testkit::TestMachine m;
      bench::resume(state);
      size = 0;
      quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, &size);
      bench::pause(state);
    }
    bench::resume(state);
  }
  // The size of the first plan's GUID the provisioned machine answered with.
  bench::work(state, "bytes", double(size));
}

void BM_BatteryStateTwoBatteries(benchmark::State& state) {
  QTemporaryDir dir;
  for (const char* bat : {"BAT0", "BAT1"}) {
    const QString folder = dir.path() + QStringLiteral("/sys/class/power_supply/") + QLatin1String(bat);
    QDir().mkpath(folder);
    // The kernel gives these in millionths: 50000000 is 50 Wh full, 25000000 is 25 Wh left and
    // 9000000 is a draw of 9 W, for each battery.
    const char* values[][2] = {{"type", "Battery"}, {"status", "Discharging"}, {"energy_full", "50000000"},
                               {"energy_now", "25000000"}, {"power_now", "9000000"}};
    for (const auto& v : values) {
      QFile f(folder + u'/' + QLatin1String(v[0]));
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(v[1]) + '\n');
    }
  }
  platform::HostRoot::setRoot(dir.path());
  testkit::TestMachine m;
  quib_PowrProf::Load_PowrProf();
  win::DWORD capacity = 0;
  for (auto _ : state) {
    win::SYSTEM_BATTERY_STATE s{};
    quib_PowrProf::CallNtPowerInformation(win::SystemBatteryState, nullptr, 0, &s, sizeof s);
    benchmark::DoNotOptimize(s);
    capacity = s.MaxCapacity;
  }
  bench::work(state, "capacity", double(capacity));
  // The root outlasts this function, but the fixture folder is deleted on return, so later
  // benchmarks need the real root back.
  platform::HostRoot::setRoot(QStringLiteral("/"));
}

BENCHMARK(BM_Refresh4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Refresh60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwelveRows)->Unit(benchmark::kMicrosecond);
// The number of rounds is fixed because the library would otherwise choose it from the timed part
// alone, and each round also builds an untimed machine.
BENCHMARK(BM_Provisioning)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BatteryStateTwoBatteries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  // Qt reads this when the application object is made, so it has to be set earlier. A platform
  // chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
