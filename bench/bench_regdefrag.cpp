// Registry compaction and restore points: the analysis of a 20 MB machine hive (copy written
// and measured), the swap at the next opening, a restore point of the hives and listing 200.
#include "bench/BenchFigures.h"
#include "foundation/quib_apptools2.h"
#include "management/regdefrag/nogui_RegDefrag.h"
#include "management/restorepoints/RestorePoint.h"
#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/SystemRestore.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace platform;

namespace {

// A machine hive of about 20 MB in Wine's format, with comment slack so a copy is kept.
QByteArray bigMachineHive() {
  HiveData h;
  h.root = std::make_shared<RegNode>();
  h.root->hiveRoot = true;
  h.root->modified = HiveFile::now();
  h.headerComments.append(";; All keys relative to \\\\Machine");
  h.arch = "win64";
  QByteArray bin(120, '\0');
  // The product wraps at a byte, so i = 20 gives 260, stored as 4, and the 120 bytes vary instead
  // of staying zero.
  for (int i = 0; i < bin.size(); ++i) bin[i] = char(i * 13);
  for (int a = 0; a < 200; ++a) {
    // Passing the current count as the position appends the key. The four-digit padding keeps that
    // order alphabetical too: Vendor0002 comes before Vendor0010. With 150 products under each of
    // 200 vendors the tree gets 30,000 product keys.
    RegNode* ka = h.root->addSubkey(QStringLiteral("Vendor%1").arg(a, 4, 10, QChar(u'0')), h.root->subkeys.size());
    for (int b = 0; b < 150; ++b) {
      RegNode* kb = ka->addSubkey(QStringLiteral("Product {%1-%2}").arg(a).arg(b, 4, 10, QChar(u'0')), ka->subkeys.size());
      kb->modified = h.root->modified;
      const QString path = QStringLiteral("C:\\Program Files\\Vendor %1\\Product %2\\bin\\app.exe").arg(a).arg(b);
      // The length is in bytes, two for each UTF-16 unit. The next line adds the two zero bytes
      // that end a REG_SZ.
      QByteArray sz(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
      sz.append(2, '\0');
      kb->values.push_back({QStringLiteral("Bin"), win::REG_BINARY, bin});
      kb->values.push_back({QStringLiteral("Path"), win::REG_SZ, sz});
    }
  }
  QByteArray text = HiveFile::serialize(h);
  // This replaces every match, so each section after a blank line whose path starts with
  // Vendor0001 gets a slack line, its product keys included.
  text.replace("\n\n[Vendor0001", "\n;; slack\n\n[Vendor0001");
  return text;
}

// The machine is created unopened so that its system.reg can be overwritten first. Only then does
// reopen() load the large hive, and Detect() and the folder creation run against that opened
// machine.
struct BigMachine {
  testkit::TestMachine tm{[] {
    testkit::TestMachineOptions o;
    o.open = false;
    return o;
  }()};
  BigMachine() {
    QFile f(tm.prefix() + QStringLiteral("/system.reg"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bigMachineHive());
    f.close();
    tm.reopen();
    quib_apptools2::Detect();
    nogui_RegDefrag::CreateRegDefragFolder();
  }
};

void BM_AnalyseMachineHive(benchmark::State& state) {
  BigMachine m;
  TTreeData_RegDefrag e = nogui_RegDefrag::ListHives(false).value(0);
  bool kept = false;
  for (auto _ : state) {
    kept = nogui_RegDefrag::SaveHiveCompact(e);
    if (!kept) state.SkipWithError("no copy kept");
  }
  // Counts the megabytes of one hive, not of all passes, and 0 if the last pass kept no copy.
  bench::work(state, "MB", kept ? double(e.HiveSize) / 1e6 : 0);
}
BENCHMARK(BM_AnalyseMachineHive)->Unit(benchmark::kMillisecond);

// A swap uses up its prepared copy, so each round lists, compacts and stages the hive again. Only
// applyPending() and the check of its count are timed.
void BM_SwapAtOpening(benchmark::State& state) {
  BigMachine m;
  const QString prefix = m.tm.prefix();
  int swapped = 0;
  for (auto _ : state) {
    bench::pause(state);
    TTreeData_RegDefrag e = nogui_RegDefrag::ListHives(false).value(0);
    nogui_RegDefrag::SaveHiveCompact(e);
    nogui_RegDefrag::ReplaceHive(e);
    // The machine stops being current and is flushed before the swap, so its own writes stay
    // outside the measured time.
    Machine::setCurrent(nullptr);
    m.tm.machine()->flush();
    bench::resume(state);
    const int replaced = HiveReplacement::applyPending(prefix);
    if (replaced != 1) state.SkipWithError("not swapped");
    swapped += replaced;
    bench::pause(state);
    // Slack back for the next round.
    QFile f(prefix + QStringLiteral("/system.reg"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bigMachineHive());
    f.close();
    // Same order as in BigMachine: the file is closed, the machine reopened, then Detect() runs,
    // ready for the next ListHives().
    m.tm.reopen();
    quib_apptools2::Detect();
    bench::resume(state);
  }
  bench::work(state, "hives", swapped);
}
// The count is fixed because the library otherwise sizes it by timed work alone, while each round
// also rebuilds the hive untimed.
BENCHMARK(BM_SwapAtOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CreateRestorePoint(benchmark::State& state) {
  BigMachine m;
  int created = 0;
  for (auto _ : state) {
    // Zero means success here. Points pile up in the one machine, so later rounds run with earlier
    // points present.
    if (SystemRestore::CreateRestorePoint(QStringLiteral("bench"), 7, 100) == 0) ++created;
    else state.SkipWithError("not created");
  }
  bench::work(state, "points", created);
}
BENCHMARK(BM_CreateRestorePoint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_List200RestorePoints(benchmark::State& state) {
  testkit::TestMachine tm;
  for (int i = 0; i < 200; ++i) SystemRestore::CreateRestorePoint(QStringLiteral("point %1").arg(i), 7, 100);
  TDynRestorePointArr list;
  for (auto _ : state) {
    RestorePoint::ReadRestorePoints(false, list);
    // The same list is passed every time, so this also catches results being appended: a second
    // pass would then give 400.
    if (list.size() != 200) state.SkipWithError("wrong count");
  }
  bench::work(state, "points", double(list.size()));
}
BENCHMARK(BM_List200RestorePoints)->Unit(benchmark::kMillisecond);

} // namespace
