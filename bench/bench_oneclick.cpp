// A one-click run on a fresh Wine prefix: the one-click page searching and deleting with the
// four cleaner pages, against the four pages searching and then deleting by themselves on an
// identical fresh copy. The difference of the two is the page's own work (status lines, layout,
// group icons); each round gets two new copies.
// Run: build/bench/bench_oneclick (needs Debian's wine)
#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/oneclick/FormOCO.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/MessageBoxes.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A fresh copy of the cached prefix, opened as the current machine with the program's files.
struct Fresh {
  testkit::RealPrefix prefix{testkit::PrefixVersion::Default};
  std::shared_ptr<platform::Machine> machine;
  TStripeSkinner stripe;
  Fresh() {
    machine = prefix.open();
    machine->installShippedFiles();
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    global::AbortRequested = false;
    TForm_Options* o = FormOptions::Ensure(nullptr);
    for (QCheckBox* b : {o->CheckBox_OCO_IC, o->CheckBox_OCO_DC, o->CheckBox_OCO_RC, o->CheckBox_OCO_PTC}) b->setChecked(true);
    o->RadioButton_OCO_Methode1_QX19->setChecked(true);  // delete right after the search
  }
  ~Fresh() {
    FormOptions::Free();
    MainStripe = nullptr;
  }
};

double pagesAlone() {
  Fresh f;
  std::unique_ptr<TCleanerPage> pages[] = {std::make_unique<TForm_IC>(nullptr), std::make_unique<TForm_DC>(nullptr),
                                           std::make_unique<TForm_RC>(nullptr), std::make_unique<TForm_PTC>(nullptr)};
  QElapsedTimer t;
  t.start();
  for (auto& p : pages) {
    p->AutoStartSearch = false;
    p->SearchClick();
  }
  for (auto& p : pages) p->DeleteClick();
  return double(t.nsecsElapsed()) / 1e6;
}

double oneClickPage() {
  Fresh f;
  TForm_OCO::Arguments = [] { return QStringList(); };
  TForm_OCO page;
  page.QuibThreadTimer1->stop();
  page.resize(1200, 760);
  page.show();
  QCoreApplication::processEvents();
  QElapsedTimer t;
  t.start();
  page.QuibButton_SearchClick();
  return double(t.nsecsElapsed()) / 1e6;
}

void BM_OneClick_PageOwnWork(benchmark::State& state) {
  QString why;
  if (!testkit::WineAvailable(&why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  double alone = 0, oco = 0;
  int rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    alone += pagesAlone();
    oco += oneClickPage();
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["pages_ms"] = alone / rounds;
  state.counters["oneclick_ms"] = oco / rounds;
  state.counters["own_work_ms"] = (oco - alone) / rounds;
}
BENCHMARK(BM_OneClick_PageOwnWork)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  MessageBoxes::clearAnswers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
