// Services page speed: reading 400 services with descriptions, delayed starts, the needed file
// and a 2,000-line services.dat; a filter keystroke over them; the page from creation to its
// list (no download); a 200 KB services.dat from loopback, replaced and read.
#include "bench/BenchFigures.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_REG.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "management/ratings/nogui_Rating.h"
#include "management/services/FormSM.h"
#include "management/services/nogui_SM.h"
#include "tests/testkit/LoopbackHttpServer.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

// Builds a machine with 400 services and times four things on it: reading the list, filtering it
// on the page, filling a new page, and downloading and parsing a ratings file. Each case makes its
// own Fixture before its timed loop, so that setup is not measured. The page cases switch the
// starter timer off and call the refresh themselves. Each case ends by reporting how many services
// or rows it handled.
testkit::TestMachineOptions fourHundred() {
  testkit::TestMachineOptions o;
  QString reg;
  for (int i = 0; i < 400; ++i) {
    reg += QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\Svc%1] 1700000000\n").arg(i, 3, 10, QLatin1Char('0'));
    reg += QStringLiteral("\"DisplayName\"=\"Service number %1\"\n\"Description\"=\"What service %1 does, in a sentence "
                          "of ordinary length for a description.\"\n\"Start\"=dword:00000002\n\"Type\"=dword:00000010\n")
               .arg(i);
    // True for i = 0, 4, 8 and so on up to 396, so 100 of the 400 services are delayed.
    if (i % 4 == 0)
      reg += QStringLiteral("\"DelayedAutostart\"=dword:00000001\n");
  }
  o.systemReg = reg;
  return o;
}

struct Fixture {
  testkit::TestMachine machine{fourHundred()};
  Fixture() {
    quib_apptools2::Detect();
    QByteArray needed;
    for (int i = 0; i < 40; ++i)
      needed += "Svc" + QByteArray::number(i * 10) + "\r\n";
    machine.writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\Services-fixed.ini"), needed);
    QByteArray list;
    // The names wrap at 600, so they repeat and those from Svc400 to Svc599 match no service of
    // the machine. For i = 645 the line is Svc045;8;1.5.
    for (int i = 0; i < 2000; ++i)
      list += "Svc" + QByteArray::number(i % 600).rightJustified(3, '0') + ";" + QByteArray::number(3 + i % 40) + ";" +
              QByteArray::number(1.0 + (i % 40) / 10.0) + "\r\n";
    machine.writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\services.dat"), list);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::BenchmarkAddressValue, QString());
  }
};

void BM_ServicesRead400(benchmark::State& state) {
  Fixture f;
  TServiceList list;
  for (auto _ : state) {
    list.READ();
    benchmark::DoNotOptimize(list.Items.data());
  }
  bench::work(state, "services", double(list.Items.size()));
}
BENCHMARK(BM_ServicesRead400)->Unit(benchmark::kMillisecond);

void BM_ServicesFilterKeystroke(benchmark::State& state) {
  Fixture f;
  TForm_SM page;
  page.QuibThreadTimer_Starter->setEnabled(false);
  page.AdvToolBarButton_RefreshClick();
  int i = 0;
  for (auto _ : state) {
    // The text alternates because setting a line edit to the text it already holds signals no
    // change. Of the display names, 11 contain number 12 (12 and 120 to 129), and 111 contain
    // number 1.
    page.CurvyEdit_Filter->setText(i++ % 2 ? QStringLiteral("SERVICE NUMBER 1") : QStringLiteral("SERVICE NUMBER 12"));
  }
  // The services the filter went through.
  bench::work(state, "services", double(page.SM.Items.size()));
}
BENCHMARK(BM_ServicesFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_ServicesPageToList(benchmark::State& state) {
  Fixture f;
  qsizetype listed = 0;
  for (auto _ : state) {
    TForm_SM page;
    page.QuibThreadTimer_Starter->setEnabled(false);
    page.AdvToolBarButton_RefreshClick();
    // The count is copied out here because the page is destroyed at the end of each pass; creating
    // and destroying it are both part of the measured time.
    benchmark::DoNotOptimize(listed = page.SM.Items.size());
  }
  bench::work(state, "services", double(listed));
}
BENCHMARK(BM_ServicesPageToList)->Unit(benchmark::kMillisecond);

void BM_ServicesDownload200KB(benchmark::State& state) {
  Fixture f;
  QByteArray body;
  // Lines are 14 or 15 bytes long, so the loop stops after 13,815 of them, at 204,803 bytes.
  for (int i = 0; body.size() < 200 * 1024; ++i)
    body += "Svc" + QByteArray::number(i % 400).rightJustified(3, '0') + ";" + QByteArray::number(3 + i % 40) + ";2.5\r\n";
  // The handler holds body by reference, so body has to be declared before the server and stay
  // unchanged while it answers.
  testkit::LoopbackHttpServer server([&](const testkit::HttpRequestSeen&) { return testkit::HttpAnswer::ok(body); });
  auto slot = std::make_shared<nogui_Rating::TDownloadSlot>();
  TServiceList list;
  qsizetype rows = 0;
  for (auto _ : state) {
    const auto r = nogui_Rating::RatingDownload(nogui_Rating::ServiceUrl(server.address(), QStringLiteral("/export/services.dat")),
                                                QStringLiteral("services.dat"), {}, slot);
    if (r.kind != nogui_Rating::TRatingDownloadResult::Replaced)
      state.SkipWithError("download failed");
    benchmark::DoNotOptimize(rows = nogui_Rating::ReadServicesDat(TServiceList::ServicesDatFile()).size());
  }
  bench::work(state, "rows", double(rows));
}
BENCHMARK(BM_ServicesDownload200KB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
  // that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
