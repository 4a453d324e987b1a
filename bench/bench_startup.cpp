// Start-up of QX27 on the default machine: from process start until the main window is shown
// and answers a second start through the single-instance socket, and until the start page has
// painted, alone and beside a bare Qt window (bench_bare_window) in the same rounds, on the
// default machine and on a prefix made by Wine. The machine is made once beforehand, so each
// run is an ordinary start, not the first one.
// Run: taskset -c 6,7 build/bench/bench_startup   (TRV_BENCH_ROUNDS for the side-by-side rounds)
#include "bench/BenchFigures.h"
#include "platform/Machine.h"
#include "platform/SingleInstance.h"
#include "tests/testkit/RealPrefix.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

const QString kInstance = QStringLiteral("Vantrelle_Trevanto27");

QProcessEnvironment environmentFor(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("WINEPREFIX"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The start is timed to a line of its trace.
  env.insert(QStringLiteral("TRV_TRACE"), QStringLiteral("1"));
  return env;
}

void BM_StartupToMainWindow(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentFor(home);
  const QString prefix = home.path() + QStringLiteral("/data/trevanto/machine");
  const QString run = platform::Machine::runFolderOf(prefix);
  // First start: creates the default machine and installs the shipped files.
  {
    QProcess warmUp;
    warmUp.setProcessEnvironment(env);
    warmUp.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-ADDOCOTASK")});
    warmUp.waitForFinished(30000);
  }
  int started = 0;
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TRV_QX27_BINARY), {});
    bool up = true;
    while (platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestRestore, 1000) != "OK") {
      if (t.elapsed() > 30000) {
        state.SkipWithError("the main window did not come up");
        up = false;
        break;
      }
      QThread::usleep(500);
    }
    started += up;
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 2000);
    p.waitForFinished(10000);
  }
  bench::work(state, "starts", started);
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

namespace {

// From process start until the start page has painted itself with its information bar
// (drive rows and the OS, RAM, processor and graphics texts); the page says so on its
// debug output.
void BM_StartupToStartPageWithBar(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentFor(home);
  const QString prefix = home.path() + QStringLiteral("/data/trevanto/machine");
  const QString run = platform::Machine::runFolderOf(prefix);
  {
    QProcess warmUp;
    warmUp.setProcessEnvironment(env);
    warmUp.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-ADDOCOTASK")});
    warmUp.waitForFinished(30000);
  }
  int painted = 0;
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TRV_QX27_BINARY), {});
    QByteArray out;
    while (!out.contains("Startpage: painted with the information bar")) {
      if (t.elapsed() > 30000) {
        state.SkipWithError("the start page did not paint its bar");
        break;
      }
      p.waitForReadyRead(5);
      out += p.readAll();
    }
    painted += out.contains("Startpage: painted with the information bar");
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 2000);
    p.waitForFinished(10000);
  }
  bench::work(state, "starts", painted);
}
BENCHMARK(BM_StartupToStartPageWithBar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

namespace {

// CPU time (user and system, all threads) a running process has used so far, in ms.
double cpuMsOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = f.readAll();
  // The fields after the command name, which may hold spaces, start past its last ')'.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Process start until the first sign in its output, or -1 after 30 s; cpuMs gets the CPU time
// the process had used by then.
double msUntil(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& sign,
               const std::function<void()>& close, double* cpuMs = nullptr) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  QByteArray out;
  double ms = -1;
  while (t.elapsed() < 30000) {
    p.waitForReadyRead(5);
    out += p.readAll();
    if (out.contains(sign)) {
      ms = double(t.nsecsElapsed()) / 1e6;
      if (cpuMs) *cpuMs = cpuMsOf(p.processId());
      break;
    }
  }
  if (close) close();
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(2000);
  }
  return ms;
}

// Start to the start page with its bar against a bare Qt window's first paint, in interleaved
// rounds (TRV_BENCH_ROUNDS, 10 by default): per side the median and spread of wall and CPU time,
// the per-round ratios (the goal: start_per_bare at most 2), and the load average at the rounds.
void startPageBesideBareWindow(benchmark::State& state, const QProcessEnvironment& env, const QString& run) {
  const int rounds = bench::envInt("TRV_BENCH_ROUNDS", 10);
  QList<double> app, bare, ratio, appCpu, bareCpu, cpuRatio, loads;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      double a = 0, b = 0, ac = -1, bc = -1;
      double load[1] = {0};
      loads << (::getloadavg(load, 1) == 1 ? load[0] : -1);
      for (int k = 0; k < 2; ++k) {
        if ((k + round) % 2 == 0)
          a = msUntil(QStringLiteral(TRV_QX27_BINARY), {}, env, "Startpage: painted with the information bar", [&run] {
            platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 2000);
          }, &ac);
        else
          b = msUntil(QStringLiteral(TRV_BARE_WINDOW_BINARY), {}, env, "bare window: painted", {}, &bc);
      }
      if (a < 0 || b < 0) {
        state.SkipWithError("a start did not paint");
        return;
      }
      app << a;
      bare << b;
      ratio << a / b;
      if (ac > 0 && bc > 0) {
        appCpu << ac;
        bareCpu << bc;
        cpuRatio << ac / bc;
      }
    }
  }
  bench::spread(state, "start_page_ms", app);
  bench::spread(state, "bare_window_ms", bare);
  bench::spread(state, "start_per_bare", ratio);
  if (!cpuRatio.isEmpty()) {
    bench::spread(state, "start_page_cpu_ms", appCpu);
    bench::spread(state, "bare_window_cpu_ms", bareCpu);
    bench::spread(state, "start_per_bare_cpu", cpuRatio);
  }
  bench::spread(state, "load1", loads);
  bench::work(state, "starts", double(app.size() + bare.size()));
}

// On the default machine (the one the program makes for itself at its first start).
void BM_StartupDefaultMachine_PerBareWindow(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentFor(home);
  const QString prefix = home.path() + QStringLiteral("/data/trevanto/machine");
  {
    QProcess warmUp;
    warmUp.setProcessEnvironment(env);
    warmUp.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-ADDOCOTASK")});
    warmUp.waitForFinished(30000);
  }
  startPageBesideBareWindow(state, env, platform::Machine::runFolderOf(prefix));
}
BENCHMARK(BM_StartupDefaultMachine_PerBareWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// On a prefix made by `wineboot -i` (WINEPREFIX).
void BM_StartupRealPrefix_PerBareWindow(benchmark::State& state) {
  QTemporaryDir home;
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  QProcessEnvironment env = environmentFor(home);
  env.insert(QStringLiteral("WINEPREFIX"), real.prefix());
  {
    QProcess warmUp;  // the first start installs the shipped files
    warmUp.setProcessEnvironment(env);
    warmUp.start(QStringLiteral(TRV_QX27_BINARY), {QStringLiteral("-ADDOCOTASK")});
    warmUp.waitForFinished(60000);
  }
  startPageBesideBareWindow(state, env, platform::Machine::runFolderOf(real.prefix()));
}
BENCHMARK(BM_StartupRealPrefix_PerBareWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
