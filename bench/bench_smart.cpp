// Decoding and evaluating 1,000 recorded drives (IDENTIFY, values, thresholds), the same pages
// read through the scripted-drive seam (IDENTIFY and both S.M.A.R.T. reads per drive), and
// skdump --load over the same pages when it is installed. Run: build/bench/bench_smart
#include "bench/BenchFigures.h"
#include "../drivetools/tests/AtaPages.h"
#include "../drivetools/tests/DriveHosts.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "drivetools/smart/nogui_SmartDrives.h"
#include "drivetools/smart/nogui_SmartEval.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace drivetest;

namespace {

// Measures the decoding and evaluation of S.M.A.R.T. data in three ways: from pages held in
// memory, from scripted disks read through the ordinary reading functions, and by running skdump
// on files. The first and the last share the drives that pages() builds once; the middle one sets
// up eight disks of its own. The first two both end in Evaluate_Smart and handle kDrives drives
// per iteration, so their times can be set side by side to see what the reading adds.
constexpr int kDrives = 1000;

// The decoding case copies fixed sizes out of these arrays without checking them: 512 bytes of
// identify and thresholds, and kSmartValuesSize bytes of data. Shorter pages would be read past
// their end.
struct Pages {
  QByteArray identify, data, thresholds;
  QString model;
};

// A thousand drives: HDDs and SSDs, some failing, values spread so no two are alike.
const QList<Pages>& pages() {
  // Built on the first call and kept until the process ends. Callers that need it outside the
  // measured time must call pages() before their loop.
  static const QList<Pages> all = [] {
    QList<Pages> out;
    for (int i = 0; i < kDrives; ++i) {
      const bool ssd = i % 3 == 0;
      Identify id = ssd ? ssdIdentify() : hddIdentify();
      id.serial = QStringLiteral("BENCH%1").arg(i, 6, 10, QLatin1Char('0'));
      // Only HDDs get the flag, so 39 drives have it set: 59 indexes divide by 17, and 20 of those
      // also divide by 3 and are SSDs.
      QList<Attribute> attributes = ssd ? ssdAttributes() : hddAttributes(i % 17 == 0);
      for (Attribute& a : attributes) {
        a.raw += quint64(i);
        // Odd drives get values one lower, but never down to the threshold. With value 100,
        // threshold 98 allows 99, while threshold 99 leaves the value at 100.
        if (a.value > 1 && a.value < 250 && a.threshold < a.value - 1)
          a.value -= i % 2;
      }
      out.append({identifyPage(id), smartDataPage(attributes), thresholdsPage(attributes), id.model});
    }
    return out;
  }();
  return all;
}

void BM_DecodeAndEvaluate1000(benchmark::State& state) {
  const QList<Pages>& all = pages();
  const nogui_SmartEval::Settings settings{};
  for (auto _ : state) {
    int failed = 0;
    for (const Pages& p : all) {
      TTreeData_SMART d;
      d.Health = d.Performance = d.Temperature = d.LowestPercent = -1;
      d.AttrPercent.fill(-1);
      d.Model = p.model;
      std::memcpy(d.IdentifyData.data(), p.identify.constData(), 512);
      nogui_SmartAta::Decode_IdentifyData(d);
      std::memcpy(d.SmartValues.data(), p.data.constData(), kSmartValuesSize);
      std::memcpy(d.SmartThresholds.data(), p.thresholds.constData(), 512);
      nogui_SmartEval::Evaluate_Smart(d, settings);
      // Adds 0 or 1, so this counts drives with a failed attribute, not the attributes.
      failed += d.AttributesFailed > 0;
    }
    benchmark::DoNotOptimize(failed);
  }
  bench::work(state, "drives", kDrives);
}
BENCHMARK(BM_DecodeAndEvaluate1000)->Unit(benchmark::kMillisecond);

// Eight fixture disks read 125 times each: every read goes through the device control, SG_IO
// and the scripted drive.
void BM_ThroughTheSeam1000(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  DriveHost host;
  for (int i = 0; i < 8; ++i) {
    Identify id = i % 3 == 0 ? ssdIdentify() : hddIdentify();
    id.serial = QStringLiteral("SEAM%1").arg(i);
    host.addAtaDisk(QStringLiteral("sd%1").arg(QChar(u'a' + i)), i + 1, id, i % 3 == 0 ? ssdAttributes() : hddAttributes(i == 5),
                    1000204886016, i % 3 != 0);
  }
  TSmartDriveList list;
  nogui_SmartDrives::Read_AllDrives(list);
  // The loop below indexes the list with i % 8 and no bounds check, so a shorter list must not get
  // that far.
  if (list.size() != 8) {
    state.SkipWithError("the fixture disks were not listed");
    return;
  }
  const nogui_SmartEval::Settings settings{};
  for (auto _ : state) {
    int failed = 0;
    for (int i = 0; i < kDrives; ++i) {
      // A reference, so each reading overwrites the same eight records instead of filling fresh
      // ones.
      TTreeData_SMART& d = list[i % 8];
      nogui_SmartAta::Read_IdentifyDevice(d);
      nogui_SmartDrives::Read_SmartValues(d);
      nogui_SmartEval::Evaluate_Smart(d, settings);
      failed += d.AttributesFailed > 0;
    }
    benchmark::DoNotOptimize(failed);
  }
  bench::work(state, "drives", kDrives);
}
BENCHMARK(BM_ThroughTheSeam1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// skdump --load, one process per drive: 100 of the pages, reported per drive.
void BM_SkdumpPerDrive(benchmark::State& state) {
  QString skdump = QStandardPaths::findExecutable(QStringLiteral("skdump"));
  // The sbin folders are often not in an ordinary user's PATH, so they are tried second.
  if (skdump.isEmpty())
    skdump = QStandardPaths::findExecutable(QStringLiteral("skdump"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  if (skdump.isEmpty()) {
    state.SkipWithError("skdump is not installed");
    return;
  }
  QTemporaryDir dir;
  QStringList blobs;
  for (int i = 0; i < 100; ++i) {
    const Pages& p = pages().at(i);
    const QString name = dir.filePath(QStringLiteral("%1.blob").arg(i));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
      continue;
    // The file is closed at the end of each pass, which flushes it to disk before skdump opens it.
    f.write(atasmartBlob(p.identify, p.data, p.thresholds));
    blobs << name;
  }
  // Started after the blobs are written, so only the skdump runs count. If 100 blobs take 450 ms
  // in one iteration, per_drive_ms is 4.5.
  QElapsedTimer clock;
  clock.start();
  int decoded = 0;
  for (auto _ : state) {
    decoded = 0;
    for (const QString& blob : blobs) {
      QProcess run;
      run.start(skdump, {QStringLiteral("--load=") + blob});
      run.waitForFinished(10000);
      decoded += run.exitCode() == 0 && !run.readAllStandardOutput().isEmpty();
    }
  }
  bench::work(state, "drives", decoded);
  state.counters["per_drive_ms"] = double(clock.elapsed()) / double(state.iterations() * blobs.size());
}
BENCHMARK(BM_SkdumpPerDrive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
