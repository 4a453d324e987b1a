// Dashboard speed on the default machine with the source windows of the build: each page from
// creation to the end of its first load, a switch back to a kept page, and one layout with its
// contents.
#include "bench/BenchFigures.h"
#include "drivetools/smart/FormSMART.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/addons/FormZQ7Toolbars.h"
#include "management/services/FormSM.h"
#include "management/startup/FormBOOT.h"
#include "management/uninstall/FormUNINSTALL.h"
#include "platform/Machine.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviDashBoard2.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "foundation/ModulePages.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Times two dashboard pages through Google Benchmark. Each benchmark function builds a Fixture
// first, which fills process-wide state (the skin folder, MainStripe, the options form, the page
// registrations) that the pages are then run against. Pages are declared after it, so they are
// destroyed before that state is taken down. Each function ends by reporting a count of work done
// beside its time.
struct Fixture {
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  Fixture() {
    quib_apptools2::Detect();
    machine.machine()->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    FormOptions::Ensure(nullptr);
    TForm_SM::RegisterPage();
    TForm_BOOT::RegisterPage();
    TForm_ZQ7_Uninstall::RegisterPage();
    TForm_ZQ7Toolbars::RegisterPage();
    TForm_SMART::RegisterPage();
    TForm_MainNavi_DashBoard2::RegisterPage();
    TForm_MainNavi_DashBoard3::RegisterPage();
  }
  // The body runs before the members are destroyed, so MainStripe is already null when stripe
  // goes.
  ~Fixture() {
    FormOptions::Free();
    MainStripe = nullptr;
  }
};

template <class Page> void BM_PageToDoneAll(benchmark::State& state) {
  Fixture f;
  int done = 0;
  for (auto _ : state) {
    // Built and destroyed in every iteration, so its destruction falls inside the measured time
    // too.
    Page page;
    page.resize(1300, 850);
    // Called directly rather than left to a timer, since no event loop runs here; DONE_ALL then
    // tells whether the load had finished on return.
    page.QuibThreadTimer1Timer();
    done += page.DONE_ALL ? 1 : 0;
  }
  bench::work(state, "pages_done", done);
}
BENCHMARK(BM_PageToDoneAll<TForm_MainNavi_DashBoard2>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToDoneAll<TForm_MainNavi_DashBoard3>)->Unit(benchmark::kMillisecond);

template <class Page> void BM_ReArrangeAndRepaint(benchmark::State& state) {
  Fixture f;
  Page page;
  page.resize(1301, 924);
  // Loads the page once before the loop, so the iterations time only the layout.
  page.QuibThreadTimer1Timer();
  for (auto _ : state)
    page.ReArrange_All();  // the layout ends with the contents
  // Counted after the loop, outside the timing. isHidden() is asked because isVisible() is false
  // for every child of a page that is not shown.
  const auto children = page.template findChildren<QWidget*>();
  bench::work(state, "widgets", double(std::count_if(children.cbegin(), children.cend(), [](const QWidget* w) { return !w->isHidden(); })));
}
BENCHMARK(BM_ReArrangeAndRepaint<TForm_MainNavi_DashBoard2>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReArrangeAndRepaint<TForm_MainNavi_DashBoard3>)->Unit(benchmark::kMicrosecond);

// Back from a module opened from the box to the kept page.
void BM_SwitchBackToKeptPage(benchmark::State& state) {
  Fixture f;
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  main.ChangeModule_Real(ModulePages::Dashboard2, true);
  if (auto* page = qobject_cast<TForm_MainNavi_DashBoard2*>(main.CurrentModuleForm.data()))
    page->QuibThreadTimer1Timer();
  int switched = 0;
  for (auto _ : state) {
    // Leaving the dashboard is kept out of the time; only the way back is measured.
    bench::pause(state);
    main.ChangeModule_Real(QStringLiteral("TForm_SM"), false);
    bench::resume(state);
    main.ChangeModule_Real(ModulePages::Dashboard2, true);
    // Counts a switch only if the current form really is the dashboard afterwards.
    switched += qobject_cast<TForm_MainNavi_DashBoard2*>(main.CurrentModuleForm.data()) != nullptr;
  }
  bench::work(state, "switches", switched);
}
BENCHMARK(BM_SwitchBackToKeptPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks its platform plugin while being constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
