// The benchmark centre's own costs: one Dhrystone and one Whetstone batch, a memory pass, a
// whole system run on a worker (phase ends, frame overhead, event-loop latency), a drive run on
// an image of the test disk beside fio and dd, a diagram paint, and crash analysis on 10,000
// events (reading and grouping, then one filter keystroke). Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/bench_benchmarks
#include "bench/BenchFigures.h"
#include "platform/EventLogChannel.h"
#include "platform/RawDisk.h"
#include "sysinfo/benchmark/Benchmark_Dhrystones.h"
#include "sysinfo/benchmark/Benchmark_Whetstones.h"
#include "sysinfo/benchmark/HDDBenchmarkDiagram.h"
#include "sysinfo/benchmark/nogui_HDDBenchmark.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"
#include "sysinfo/crash/nogui_CA.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace {

void BM_DhrystoneBatch(benchmark::State& state) {
  double score = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(score = Benchmark_Dhrystones::Dhrystone(10000));
  bench::work(state, "score", score);
}
BENCHMARK(BM_DhrystoneBatch)->Unit(benchmark::kMillisecond);

void BM_WhetstoneBatch(benchmark::State& state) {
  double score = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(score = Benchmark_Whetstones::Whetstone(10000));
  bench::work(state, "score", score);
}
BENCHMARK(BM_WhetstoneBatch)->Unit(benchmark::kMillisecond);

void BM_MemoryPass(benchmark::State& state) {
  for (auto _ : state)
    nogui_SystemBenchmark::MemoryPass();
  QStringList first, second;
  nogui_SystemBenchmark::MemoryPass(&first, &second);
  bench::work(state, "lines", double(first.size() + second.size()));
}
BENCHMARK(BM_MemoryPass)->Unit(benchmark::kMicrosecond);

// One whole system run (3 × 20 s) with the real kernels on a worker while this thread keeps an
// event loop with a 5 ms timer, as the window does. Counters: how far each phase ran past
// 20.0 s, against its mean pass; the share of each phase spent outside the kernels; the
// longest the event loop waited beyond its timer.
void BM_SystemRun(benchmark::State& state) {
  for (auto _ : state) {
    nogui_SystemBenchmark::TSystemBenchmarkRun run;
    run.CPUCOUNT = 1;
    double kernelNs[3] = {};
    int phase = 0;
    QElapsedTimer clock;
    auto timed = [&](auto work) {
      const qint64 t0 = clock.nsecsElapsed();
      const double v = work();
      kernelNs[phase] += double(clock.nsecsElapsed() - t0);
      return v;
    };
    run.IntegerPass = [&] { return timed([] { return Benchmark_Dhrystones::Dhrystone(10000); }); };
    run.FloatPass = [&] { return timed([] { return Benchmark_Whetstones::Whetstone(10000); }); };
    run.MemoryWork = [&] { timed([] { nogui_SystemBenchmark::MemoryPass(); return 0.0; }); };
    qint64 phaseEnd[3] = {};
    run.OnPhaseDone = [&](int i, const nogui_SystemBenchmark::Points&) {
      phaseEnd[i] = clock.nsecsElapsed();
      phase = i + 1;
    };
    nogui_SystemBenchmark::Points points;
    std::atomic<bool> done{false};
    clock.start();
    std::thread worker([&] {
      run.Run(&points);
      done = true;
    });
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    qint64 last = clock.nsecsElapsed();
    double worstLate = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      worstLate = std::max(worstLate, double(now - last) / 1e6 - 5.0);
      last = now;
      if (done)
        loop.quit();
    });
    tick.start();
    loop.exec();
    worker.join();
    qint64 begin = 0;
    for (int i = 0; i < 3; ++i) {
      const double wall = double(phaseEnd[i] - begin);
      const double passMs = kernelNs[i] / 1e6 / double(std::max<quint64>(1, points.passes[i]));
      const char* names[] = {"dhry", "whet", "mem"};
      state.counters[std::string(names[i]) + "_over20s_ms"] = wall / 1e6 - 20000.0;
      state.counters[std::string(names[i]) + "_pass_ms"] = passMs;
      state.counters[std::string(names[i]) + "_frame_pct"] = 100.0 * (wall - kernelNs[i]) / wall;
      begin = phaseEnd[i];
    }
    state.counters["loop_late_max_ms"] = worstLate;
    bench::work(state, "points", points.Complete);
  }
}
BENCHMARK(BM_SystemRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The diagram of a finished run at 1280 × 480.
void BM_DiagramPaint(benchmark::State& state) {
  THDDBenchmark e;
  e.SizeMB = 2048;
  for (int j = 0; j < THDDBenchmark::kReads; ++j)
    e.read[j] = float(180.0 + 40.0 * std::sin(j / 30.0));
  for (int k = 0; k < THDDBenchmark::kAccesses; ++k) {
    e.accesstime[k] = float(0.1 + (k % 37) / 10.0);
    e.accesstime_Distance[k] = qint64(k) * 2500000;
  }
  e.MAX_MB_SEC = 220;
  e.MAX_msec = 3.8f;
  e.read_min = 140;
  e.read_max = 220;
  e.read_average = 180;
  e.accesstime_average = 1.9f;
  e.Benchmark_completly_done = true;
  QImage image(1280, 480, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Paint_Benchmark_Diagram(image, e);
    benchmark::DoNotOptimize(image.constBits());
  }
  // The pixels the diagram painted over an empty image.
  QImage empty(image.size(), image.format());
  empty.fill(Qt::transparent);
  Paint_Benchmark_Diagram(empty, e);
  qint64 painted = 0;
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x)
      painted += empty.pixel(x, y) != 0;
  bench::work(state, "pixels", double(painted));
}
BENCHMARK(BM_DiagramPaint)->Unit(benchmark::kMillisecond);

QByteArray tenThousandEvents() {
  QByteArray x = "<Events>\n";
  for (int i = 0; i < 10000; ++i) {
    const QByteArray exe = "app" + QByteArray::number(i % 40) + ".exe";
    x += "<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\"><System><EventID>" +
         QByteArray(i % 3 ? "1000" : "1001") + "</EventID><Level>2</Level><TimeCreated SystemTime=\"2026-01-01T10:00:00.000Z\"/>"
         "<EventRecordID>" + QByteArray::number(i) + "</EventRecordID></System><EventData><Data>" + exe +
         "</Data><Data>ntdll.dll</Data><Data>1.0</Data><Data>5e</Data><Data>10.0</Data><Data>aa</Data><Data>c0000005</Data>"
         "<Data>0x1</Data><Data>C:\\Program Files\\App\\" + exe + "</Data></EventData></Event>\n";
  }
  return x + "</Events>\n";
}

void BM_CrashReadAndGroup10000(benchmark::State& state) {
  const QByteArray log = tenThousandEvents();
  qsizetype rows = 0;
  for (auto _ : state) {
    QList<platform::EventLog::Record> records;
    platform::EventLog::ParseRecords(log, &records);
    TCATree tree;
    nogui_CA::Search_all(records, {}, &tree);
    nogui_CA::SortGroupsByCount(&tree);
    benchmark::DoNotOptimize(rows = tree.nodes.size());
  }
  bench::work(state, "rows", double(rows));
}
BENCHMARK(BM_CrashReadAndGroup10000)->Unit(benchmark::kMillisecond);

void BM_CrashFilterKeystroke(benchmark::State& state) {
  QList<platform::EventLog::Record> records;
  platform::EventLog::ParseRecords(tenThousandEvents(), &records);
  TCATree tree;
  nogui_CA::Search_all(records, {}, &tree);
  int i = 0, reports = 0;
  for (auto _ : state)
    reports = nogui_CA::Apply_Filter(&tree, i++ % 2 ? QStringLiteral("app3") : QStringLiteral("app31")).reports;
  bench::work(state, "reports", reports);
}
BENCHMARK(BM_CrashFilterKeystroke)->Unit(benchmark::kMillisecond);

// A full drive run on a 2 GiB image in TMPDIR (keep it on the disk to measure: a memory file
// system takes no direct reads), removed afterwards; fio and dd read the same file at our block
// size beside it. "overhead_s" is the run's time beyond its summed read times.
void BM_DriveRunOnImage(benchmark::State& state) {
  QTemporaryDir images;
  if (!images.isValid()) {
    state.SkipWithError("no temporary folder for the image");
    return;
  }
  const QString path = images.filePath(QStringLiteral("bench_drive.img"));
  constexpr qint64 size = 2048ll * 1000 * 1000;
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      state.SkipWithError("the image cannot be written in TMPDIR");
      return;
    }
    QByteArray chunk(1 << 20, '\x5A');
    for (qint64 done = 0; done < size; done += chunk.size())
      f.write(chunk.constData(), qMin<qint64>(chunk.size(), size - done));
    // On the disk before anything reads it: an unbuffered read of a range still in the page
    // cache writes that range out first, and the first reader would pay for it.
    f.flush();
    ::fsync(f.handle());
    if (f.size() != size) {
      state.SkipWithError("the image could not be written whole in TMPDIR");
      return;
    }
  }
  const qint64 block = THDDBenchmark::BlockSizeFor(2048);
  platform::RawDisk::mapImage(0, path);
  int reads = 0;
  for (auto _ : state) {
    THDDBenchmark e;
    e.DriveIndex = 0;
    e.SizeMB = 2048;
    QElapsedTimer t;
    t.start();
    e.Start_Benchmark();
    const double run = double(t.nsecsElapsed()) / 1e9;
    double summed = 0, sequential = 0;
    reads = 0;
    for (float speed : e.read)
      if (speed > 0) {
        sequential += double(block) / (double(speed) * 1048576.0);
        ++reads;
      }
    summed = sequential;
    for (float ms : e.accesstime)
      summed += double(ms) / 1000.0;
    // The window shows the mean of the samples' speeds; fio reports bytes over time.
    state.counters["read_MiBps"] = e.read_average;
    state.counters["read_bytes_over_time_MiBps"] = reads ? double(reads) * double(block) / sequential / 1048576.0 : 0;
    state.counters["access_ms"] = e.accesstime_average;
    state.counters["run_s"] = run;
    state.counters["overhead_s"] = run - summed;
  }
  bench::work(state, "reads", reads);
  auto tool = [&](const QString& program, const QStringList& args, bool errors = false) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(600000);
    return QString::fromLocal8Bit(errors ? p.readAllStandardError() : p.readAllStandardOutput());
  };
  const QString common = QStringLiteral("--filename=") + path;
  const QString seq = tool(QStringLiteral("fio"), {QStringLiteral("--name=seq"), common, QStringLiteral("--direct=1"),
                                                   QStringLiteral("--rw=read"), QStringLiteral("--bs=%1").arg(block),
                                                   QStringLiteral("--minimal")});
  // The same 400 positions as ours: a block, then the rest of the step skipped.
  const qint64 step = (qint64(2048) * 1000000 / 400) / 1024 * 1024;
  const QString strided = tool(QStringLiteral("fio"), {QStringLiteral("--name=strided"), common, QStringLiteral("--direct=1"),
                                                       QStringLiteral("--rw=read:%1").arg(step - block),
                                                       QStringLiteral("--bs=%1").arg(block), QStringLiteral("--minimal")});
  const QString rand = tool(QStringLiteral("fio"), {QStringLiteral("--name=rand"), common, QStringLiteral("--direct=1"),
                                                    QStringLiteral("--rw=randread"), QStringLiteral("--bs=512"),
                                                    QStringLiteral("--iodepth=1"), QStringLiteral("--runtime=5"),
                                                    QStringLiteral("--minimal")});
  // Terse output: field 7 read bandwidth (KiB/s), field 40 mean completion latency (us).
  state.counters["fio_seq_MiBps"] = seq.section(u';', 6, 6).toDouble() / 1024.0;
  state.counters["fio_strided_MiBps"] = strided.section(u';', 6, 6).toDouble() / 1024.0;
  state.counters["fio_rand_clat_ms"] = rand.section(u';', 39, 39).toDouble() / 1000.0;
  const QString dd = tool(QStringLiteral("dd"), {QStringLiteral("if=") + path, QStringLiteral("of=/dev/null"),
                                                 QStringLiteral("bs=%1").arg(block), QStringLiteral("iflag=direct")},
                          true);
  state.SetLabel(QString(QStringLiteral("dd: ") + dd.trimmed().section(u'\n', -1)).toStdString());
  platform::RawDisk::clearImages();
  // The peers' figures stand beside ours or the run fails: a figure alone says nothing.
  if (state.counters["fio_seq_MiBps"] <= 0 || state.counters["fio_strided_MiBps"] <= 0)
    state.SkipWithError("fio gave no figure for the same image");
}
BENCHMARK(BM_DriveRunOnImage)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
