// The previous release's automatic page against the service stand-in: one timer tick (status,
// status block, statistics, file test) with an unchanged history, and a rebuild of the history
// tree from a full block. The CPU column is the GUI thread's own time; the stand-in answers
// from its own thread.
#include "bench/BenchFigures.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/QuibThreadTimer.h"
#include "platform/ProductRelease.h"
#include "previous/Form_MainNaviAutomatic.h"
#include "previous/Kinetra_Options.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"
#include "tests/testkit/TestEnvironment.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

namespace {

QByteArray fullHistory(std::uint32_t newestIndex) {
  QByteArray block(testkit::KinetraServiceStandIn::kHistorySize, '\0');
  const std::uint32_t actions[10] = {1, 1, 10, 11, 20, 30, 34, 40, 1, 10};
  for (int i = 0; i < 10; ++i) {
    TKinetra2HistoryEntry e;
    // Clears the fields not set below and the rest of the name buffer, so no stack contents reach
    // the block.
    std::memset(&e, 0, sizeof e);
    e.dw_Action = actions[i];
    e.dw_Kind = 3;
    e.dw_TimeIndex = newestIndex - 9 + std::uint32_t(i);
    e.u64_Bytes = 1024u * 1024u * std::uint64_t(i + 1);
    e.st_Time = {2026, 12, 2, 15, 9, std::uint16_t(i), 7, 0};
    const char16_t name[] = u"C:\\Program Files\\Game\\game.exe";
    // sizeof counts bytes and includes the closing zero.
    std::memcpy(e.ws_Process, name, sizeof name);
    // Entries lie 560 bytes apart: the last starts at 5040 and ends at 5600, which the block must
    // be able to hold.
    std::memcpy(block.data() + i * 560, &e, 560);
  }
  return block;
}

struct Fixture {
  kintest::Environment env;
  testkit::KinetraServiceStandIn service;
  std::unique_ptr<TForm_MainNavi_Automatic> page;

  Fixture() {
    service.start();
    service.setHistory(fullHistory(100));
    std::uint8_t stats[40] = {3, 0, 0, 0, 4, 0, 0, 0, 5};
    quib_REG::Reg_WriteValue(quib_REG::HKEY(0x80000002u), global::ProductKey + QStringLiteral("\\Stats\\Kinetra2"),
                             QStringLiteral("KN2stats"), stats, 40, 3);
    env.machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\automatic_protocol.txt"), "log");
    // The page comes last, when the service, history, statistics and file it may read are in
    // place.
    page = std::make_unique<TForm_MainNavi_Automatic>();
    page->QuibThreadTimer_KinetraUpdates->setEnabled(false);
    page->resize(1024, 700);
    page->show();
    QCoreApplication::processEvents();
  }
  // The page goes first, so it never outlives the service it talks to.
  ~Fixture() {
    page.reset();
    service.stop();
  }
};

void BM_TimerTick(benchmark::State& state) {
  Fixture f;
  // Taken after the set-up, so rebuilds made while the page was built and shown do not count
  // against the ticks.
  const int before = f.page->HistoryRebuilds();
  for (auto _ : state)
    f.page->QuibThreadTimer_KinetraUpdatesTimer();
  if (f.page->HistoryRebuilds() != before || f.page->HistoryRows().size() != 10)
    state.SkipWithError("the tick rebuilt the history or shows no rows");
  bench::work(state, "rows", double(f.page->HistoryRows().size()));
}
BENCHMARK(BM_TimerTick)->Unit(benchmark::kMicrosecond);

void BM_HistoryRebuild(benchmark::State& state) {
  Fixture f;
  // Read once before the loop, so that only the rebuild itself is timed.
  Kinetra_Options::ReadServiceStatus();
  for (auto _ : state)
    f.page->RebuildHistory();
  if (f.page->HistoryRows().size() != 10)
    state.SkipWithError("the rebuild shows no rows");
  bench::work(state, "rows", double(f.page->HistoryRows().size()));
}
BENCHMARK(BM_HistoryRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  // As the program: the release first, before anything reads a product text.
  if (!platform::ChooseRelease(platform::Release::QX26)) {
    std::fputs("the release was read before the start\n", stderr);
    return 2;
  }
  // A platform chosen by the caller is kept; the default must be set before the QApplication is
  // made.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
