// The benchmark centre's own costs: one Dhrystone and one Whetstone batch, a memory pass, a
// drive run on an image of the test disk beside fio and dd, and crash analysis on 10,000
// events (reading and grouping, then one filter keystroke).
#include "platform/EventLogChannel.h"
#include "platform/RawDisk.h"
#include "sysinfo/benchmark/Benchmark_Dhrystones.h"
#include "sysinfo/benchmark/Benchmark_Whetstones.h"
#include "sysinfo/benchmark/nogui_HDDBenchmark.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"
#include "sysinfo/crash/nogui_CA.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

void BM_DhrystoneBatch(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Benchmark_Dhrystones::Dhrystone(10000));
}
BENCHMARK(BM_DhrystoneBatch)->Unit(benchmark::kMillisecond);

void BM_WhetstoneBatch(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Benchmark_Whetstones::Whetstone(10000));
}
BENCHMARK(BM_WhetstoneBatch)->Unit(benchmark::kMillisecond);

void BM_MemoryPass(benchmark::State& state) {
  for (auto _ : state)
    nogui_SystemBenchmark::MemoryPass();
}
BENCHMARK(BM_MemoryPass)->Unit(benchmark::kMicrosecond);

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
  for (auto _ : state) {
    QList<platform::EventLog::Record> records;
    platform::EventLog::ParseRecords(log, &records);
    TCATree tree;
    nogui_CA::Search_all(records, {}, &tree);
    nogui_CA::SortGroupsByCount(&tree);
    benchmark::DoNotOptimize(tree.nodes.size());
  }
}
BENCHMARK(BM_CrashReadAndGroup10000)->Unit(benchmark::kMillisecond);

void BM_CrashFilterKeystroke(benchmark::State& state) {
  QList<platform::EventLog::Record> records;
  platform::EventLog::ParseRecords(tenThousandEvents(), &records);
  TCATree tree;
  nogui_CA::Search_all(records, {}, &tree);
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(nogui_CA::Apply_Filter(&tree, i++ % 2 ? QStringLiteral("app3") : QStringLiteral("app31")));
}
BENCHMARK(BM_CrashFilterKeystroke)->Unit(benchmark::kMillisecond);

// A full drive run on a 2 GiB image in the build folder; fio and dd on the same file beside it.
void BM_DriveRunOnImage(benchmark::State& state) {
  const QString path = QDir::currentPath() + QStringLiteral("/bench_drive.img");
  constexpr qint64 size = 2048ll * 1000 * 1000;
  if (QFileInfo(path).size() != size) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\x5A');
    for (qint64 done = 0; done < size; done += chunk.size())
      f.write(chunk.constData(), qMin<qint64>(chunk.size(), size - done));
  }
  platform::RawDisk::mapImage(0, path);
  for (auto _ : state) {
    THDDBenchmark e;
    e.DriveIndex = 0;
    e.SizeMB = 2048;
    QElapsedTimer t;
    t.start();
    e.Start_Benchmark();
    state.counters["read_MiBps"] = e.read_average;
    state.counters["access_ms"] = e.accesstime_average;
    state.counters["run_s"] = double(t.elapsed()) / 1000.0;
  }
  auto fio = [&](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("fio"), args);
    p.waitForFinished(600000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
  };
  const QString common = QStringLiteral("--filename=") + path;
  state.SetLabel(QString(fio({QStringLiteral("--name=seq"), common, QStringLiteral("--direct=1"), QStringLiteral("--rw=read"),
                       QStringLiteral("--bs=32m"), QStringLiteral("--minimal")}).section(u';', 6, 6) +
                  QStringLiteral(" KiB/s fio seq; ") +
                  fio({QStringLiteral("--name=rand"), common, QStringLiteral("--direct=1"), QStringLiteral("--rw=randread"),
                       QStringLiteral("--bs=512"), QStringLiteral("--iodepth=1"), QStringLiteral("--runtime=5"),
                       QStringLiteral("--minimal")}).section(u';', 39, 39) + QStringLiteral(" us fio rand clat"))
                     .toStdString());
  platform::RawDisk::clearImages();
}
BENCHMARK(BM_DriveRunOnImage)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
