// The system information model filled cold, in a new process each time: the whole model, and
// the start page's three readers. The host's own tools run beside it for comparison.
#include "bench/BenchFigures.h"
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>


namespace {

// Times the cold readings and the host's tools, each run in a process of its own. childRun takes
// the time from the child's output, so starting the process is left out, while tool measures from
// before the start until the exit. Both give a process 30 seconds, then kill it and mark the case
// as failed. Both set the iteration time themselves, which is why the cases are registered with
// UseManualTime.
void childRun(benchmark::State& state, const char* what) {
  double memory = 0;
  for (auto _ : state) {
    QProcess p;
    p.start(QStringLiteral(TRV_SYSINFO_CHILD), {QLatin1String(what)});
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      state.SkipWithError("child did not finish");
      return;
    }
    // Trimming drops the final newline, which would otherwise give a third, empty entry. The
    // output 16000000000 and 2500000 on two lines means 16,000,000,000 bytes and 0.0025 s.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    memory = lines.size() == 2 ? lines.first().toDouble() : 0;
    state.SetIterationTime(lines.last().toDouble() / 1e9);
  }
  // The physical memory the model read: zero when it read nothing.
  bench::work(state, "memory_bytes", memory);
}

void BM_WholeModelCold(benchmark::State& state) { childRun(state, "whole"); }
void BM_StartPageReadersCold(benchmark::State& state) { childRun(state, "startpage"); }

void tool(benchmark::State& state, const QString& program, const QStringList& args) {
  qsizetype printed = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      state.SkipWithError("tool did not finish");
      return;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.error() == QProcess::FailedToStart) {
      state.SkipWithError("tool is missing");
      return;
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    // Read after the clock was taken, so collecting the output is not part of the time.
    printed = p.readAllStandardOutput().size();
  }
  bench::work(state, "bytes", double(printed));
}

void BM_Lscpu(benchmark::State& s) { tool(s, QStringLiteral("lscpu"), {}); }
void BM_LspciVmm(benchmark::State& s) { tool(s, QStringLiteral("lspci"), {QStringLiteral("-vmm")}); }
void BM_IpAddr(benchmark::State& s) { tool(s, QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("addr")}); }
void BM_Free(benchmark::State& s) { tool(s, QStringLiteral("free"), {QStringLiteral("-b")}); }

} // namespace

BENCHMARK(BM_WholeModelCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartPageReadersCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Lscpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LspciVmm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IpAddr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Free)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

