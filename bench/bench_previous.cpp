// The previous release against the current one on the same default machine, in the same run:
// from process start until the main window answers a second start through the single-instance
// socket. Each iteration starts both programs in turn; the counters give both times and their
// ratio (QX26 / QX27).
#include "bench/BenchFigures.h"
#include "platform/Machine.h"
#include "platform/SingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

QProcessEnvironment environmentFor(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("WINEPREFIX"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// Milliseconds until the window answered; negative when it did not come up.
double startOnce(const QProcessEnvironment& env, const QString& run, const QString& binary, const QString& instance) {
  QProcess p;
  p.setProcessEnvironment(env);
  QElapsedTimer t;
  t.start();
  p.start(binary, {});
  while (platform::SingleInstance::send(run, instance, platform::SingleInstance::RequestRestore, 1000) != "OK") {
    if (t.elapsed() > 30000) {
      p.kill();
      p.waitForFinished(5000);
      return -1;
    }
    QThread::usleep(500);
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  platform::SingleInstance::send(run, instance, platform::SingleInstance::RequestClose, 2000);
  p.waitForFinished(10000);
  return ms;
}

void BM_PreviousReleaseStartupBesideCurrent(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentFor(home);
  const QString prefix = home.path() + QStringLiteral("/data/trevanto/machine");
  const QString run = platform::Machine::runFolderOf(prefix);
  // First starts: the default machine and both program folders exist afterwards.
  for (const char* binary : {TRV_QX27_BINARY, TRV_QX26_BINARY}) {
    QProcess warmUp;
    warmUp.setProcessEnvironment(env);
    warmUp.start(QString::fromUtf8(binary), {QStringLiteral("-ADDOCOTASK")});
    warmUp.waitForFinished(30000);
  }
  double total27 = 0, total26 = 0;
  int n = 0;
  for (auto _ : state) {
    const double t27 = startOnce(env, run, QStringLiteral(TRV_QX27_BINARY), QStringLiteral("Vantrelle_Trevanto27"));
    const double t26 = startOnce(env, run, QStringLiteral(TRV_QX26_BINARY), QStringLiteral("Vantrelle_Trevanto26"));
    if (t27 < 0 || t26 < 0) {
      state.SkipWithError("a main window did not come up");
      break;
    }
    state.SetIterationTime((t27 + t26) / 1000.0);
    total27 += t27;
    total26 += t26;
    ++n;
  }
  if (n > 0) {
    state.counters["QX27_ms"] = total27 / n;
    state.counters["QX26_ms"] = total26 / n;
    state.counters["ratio"] = total26 / total27;
  }
  bench::work(state, "starts", 2 * n);
}
BENCHMARK(BM_PreviousReleaseStartupBesideCurrent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
