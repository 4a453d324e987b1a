// Start-up of QX27 on the default machine: from process start until the main window is shown
// and answers a second start through the single-instance socket. The machine is made once
// beforehand, so each run is an ordinary start, not the first one.
#include "platform/Machine.h"
#include "platform/SingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

const QString kInstance = QStringLiteral("Vantrelle_Trevanto27");

QProcessEnvironment environmentFor(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("WINEPREFIX"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TRV_QX27_BINARY), {});
    while (platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestRestore, 1000) != "OK") {
      if (t.elapsed() > 30000) {
        state.SkipWithError("the main window did not come up");
        break;
      }
      QThread::usleep(500);
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 2000);
    p.waitForFinished(10000);
  }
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
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 2000);
    p.waitForFinished(10000);
  }
}
BENCHMARK(BM_StartupToStartPageWithBar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
