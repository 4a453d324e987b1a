// The process list over 1,000 processes the benchmark starts: the first fill, a steady-state
// update, `ps` reading the same table as the yardstick, one window tick with 1,000 rows and
// one chart tick.
#include "bench/BenchFigures.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "management/processes/FormPM.h"
#include "management/processes/ProcessManager_Live.h"
#include "management/processes/nogui_ProcessManager.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Four of the five benchmarks measure the same live process table: each calls Sleepers::ensure()
// first, so the children start once and stay until the program ends. The list benchmarks bring
// that table into a tree model through TProcessManager or the page's own handlers, while the ps
// benchmark counts output lines. The chart benchmark needs no processes and draws into an image.
extern char** environ;

namespace {

constexpr int kProcesses = 1000;

// 1,000 sleeping children, ended and reaped when the program ends.
class Sleepers {
public:
  Sleepers() {
    char sleep[] = "sleep";
    // After 900 seconds, 15 minutes, the children end by themselves and remain as zombies until
    // the destructor reaps them.
    char seconds[] = "900";
    char* argv[] = {sleep, seconds, nullptr};
    for (int i = 0; i < kProcesses; ++i) {
      pid_t pid = 0;
      // Only pids of successful spawns are kept; a stray 0 would make the destructor's kill() hit
      // this program's own process group.
      if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
        m_pids.push_back(pid);
    }
  }
  ~Sleepers() {
    // All are signalled before the first wait, so they end side by side. None is reaped yet, so no
    // pid can have passed to another process.
    for (pid_t pid : m_pids)
      ::kill(pid, SIGKILL);
    for (pid_t pid : m_pids)
      ::waitpid(pid, nullptr, 0);
  }
  static void ensure() { static Sleepers s; }

private:
  std::vector<pid_t> m_pids;
};

double childCpuMs() {
  // Counts only children that have ended and been waited for, so the running sleepers add nothing
  // and a difference around one child gives that child's time.
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1000.0 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1000.0;
}

void BM_PM_FirstFill(benchmark::State& state) {
  Sleepers::ensure();
  qint64 rows = 0;
  for (auto _ : state) {
    // A new tree and manager in each pass, so Update never finds rows from an earlier one.
    TVirtualTreeModel tree;
    TProcessManager pm;
    pm.Update(&tree);
    rows = qint64(tree.AllNodes().size());
  }
  bench::work(state, "rows", double(rows));
}
BENCHMARK(BM_PM_FirstFill)->Unit(benchmark::kMillisecond);

void BM_PM_SteadyUpdate(benchmark::State& state) {
  Sleepers::ensure();
  TVirtualTreeModel tree;
  TProcessManager pm;
  // The first fill is paid here, outside the timing.
  pm.Update(&tree);
  for (auto _ : state)
    pm.Update(&tree);
  bench::work(state, "rows", double(tree.AllNodes().size()));
}
BENCHMARK(BM_PM_SteadyUpdate)->Unit(benchmark::kMillisecond);

// `ps -eo pid,ppid,comm,rss,nlwp,ni` on the same table: its own CPU time per run.
void BM_PM_PsYardstick(benchmark::State& state) {
  Sleepers::ensure();
  double cpu = 0;
  qsizetype rows = 0;
  for (auto _ : state) {
    const double before = childCpuMs();
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid,ppid,comm,rss,nlwp,ni")});
    // The wait also reaps ps, without which its CPU time would not show in childCpuMs().
    ps.waitForFinished(30000);
    rows = ps.readAllStandardOutput().count('\n') - 1;  // less the heading
    cpu += childCpuMs() - before;
  }
  bench::work(state, "rows", double(rows));
  state.counters["ps_cpu_ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_PM_PsYardstick)->Unit(benchmark::kMillisecond);

// One tick of the window's timer: update, filter and the repaint of the list.
void BM_PM_WindowTick(benchmark::State& state) {
  Sleepers::ensure();
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  machine.machine()->installShippedFiles();
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
  MainStripe = &stripe;
  TForm_PM page;
  // The page's own timer is off, so ticks come only from the loop below.
  page.QuibThreadTimer_Starter->setEnabled(false);
  page.resize(1000, 700);
  page.show();
  page.RefreshClick();
  for (auto _ : state) {
    page.QuibThreadTimer_PMTimer();
    // repaint() paints at once; update() would only queue an event that no event loop handles
    // here.
    page.VirtualDrawTree_PM_QX20->viewport()->repaint();
  }
  bench::work(state, "rows", double(page.VirtualDrawTree_PM_QX20->Model()->AllNodes().size()));
  // The stripe lives on this stack, so the global pointer must not outlast it.
  MainStripe = nullptr;
}
BENCHMARK(BM_PM_WindowTick)->Unit(benchmark::kMillisecond);

void BM_PM_ChartTick(benchmark::State& state) {
  QImage chart;
  ProcessManager_Live::InitLiveChart(chart, QSize(200, 100), true);
  const QImage empty = chart.copy();
  int last = 0, step = 0, value = 0;
  for (auto _ : state) {
    ProcessManager_Live::AddLiveChartValue(chart, value, last, step);
    // Runs 0, 7, ... 98, then 105 % 101 = 4, so the value stays within 0 to 100.
    value = (value + 7) % 101;
    step = (step + 4) % 20;
  }
  qint64 drawn = 0;
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < chart.width(); ++x)
      drawn += chart.pixel(x, y) != empty.pixel(x, y);
  bench::work(state, "pixels", double(drawn));
}
BENCHMARK(BM_PM_ChartTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the QApplication is made, so this must come before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
