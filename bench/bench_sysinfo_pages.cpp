// The self-reading pages of the system information window: the font list over the host's
// fonts against `fc-scan` on the same files, 1,000 registered fonts (reading, memory, 40
// preview rows painted), printers of a private scheduler against one `lpstat -p -d -v`, and a
// report with 300 programs and 200 drivers. The host tools' CPU time is their children's.
#include "bench/BenchFigures.h"
#include "FixtureHost.h"
#include "foundation/VirtualTree.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_UninstallManager.h"
#include "platform/HostFonts.h"
#include "platform/Machine.h"
#include "platform/Printers.h"
#include "sysinfo/FormSI.h"
#include "sysinfo/nogui_FontManager.h"
#include "sysinfo/tests/PrivateScheduler.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <any>

#include <sys/resource.h>
#include <ctime>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Times the font, printer and report work of the system information window, and runs fc-scan and
// lpstat for comparison. The small structs set up a machine, a window or a print scheduler, and
// the cases create them before the timed loop, except the memory case, which measures that setup
// too. Where the first pass costs more than later ones, it is run ahead of the loop and reported
// as counters. hostTool sets its own iteration times, so its cases need UseManualTime.
double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Covers all threads of this process but not its children. Only the difference between two calls
// is used.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The second field of statm is the resident size in pages: 25,600 pages of 4,096 bytes give 100.
// Returns 0 when the file can't be read.
double residentMB() {
  QFile f(u"/proc/self/statm"_s);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Runs a host tool once per iteration: wall time as the iteration's time, its CPU as a counter.
void hostTool(benchmark::State& state, const QString& program, const QStringList& args) {
  // With a folder list given, only those two folders are searched and PATH is not used.
  const QString exe = QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/usr/bin"_s});
  if (exe.isEmpty()) return state.SkipWithError("tool is missing");
  double cpu = 0;
  qsizetype printed = 0;
  for (auto _ : state) {
    const double before = childCpuSeconds();
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      p.kill();
      p.waitForFinished();
      return state.SkipWithError("tool failed");
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    // The system adds a child's CPU time to this total only once the child has ended and been
    // waited for, so the second reading must come after waitForFinished.
    cpu += childCpuSeconds() - before;
    printed = p.readAllStandardOutput().size();
  }
  // kAvgIterations divides the sum by the number of iterations: 0.5 s over 10 runs is shown as 50
  // ms per run.
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
  bench::work(state, "bytes", double(printed));
}

QStringList hostFiles() {
  // Kept for the whole process, so the host's font files are looked up once however many machines
  // are built.
  static const QStringList files = platform::HostFonts::hostFontFiles();
  return files;
}

// A machine whose Fonts key holds `count` values (all host fonts once when count is 0). Past
// the host's own fonts each value names a file of its own: a link to one of them, so every row
// opens a different path as on a machine with that many font files.
struct FontMachine {
  testkit::TestMachine machine;
  // The registry values point at links in this folder, so it has to live as long as the machine is
  // being read.
  QTemporaryDir links;
  explicit FontMachine(int count) {
    quib_apptools2::Detect();
    const auto fonts = platform::HostFonts::registeredFonts(hostFiles());
    const int n = count > 0 ? count : int(fonts.size());
    // The emptiness test also protects the modulo below from dividing by zero on a host without
    // fonts.
    for (int i = 0; i < n && !fonts.isEmpty(); ++i) {
      const auto& f = fonts[i % fonts.size()];
      QString name = f.valueName, path = f.path;
      // With 300 host fonts and a count of 1000, values 0 to 299 are the fonts themselves, and
      // value 300 starts over at font 0 with a link named font300.ttf.
      if (i >= fonts.size()) {
        // The 11 characters cut off are the length of the ending (TrueType) with its leading
        // space. Arial (TrueType) becomes Arial 300 (TrueType); without the number, a repeated
        // name would overwrite the earlier value.
        name = f.valueName.chopped(11) + u" %1 (TrueType)"_s.arg(i);
        const QString link = links.filePath(u"font%1.ttf"_s.arg(i));
        QFile::link(f.path.mid(2).replace(u'\\', u'/'), link);
        path = platform::HostFonts::zPath(link);
      }
      quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, TFontManager::FontsKey, name, path);
    }
  }
};

void BM_FontReadAllHostFonts(benchmark::State& state) {
  FontMachine m(0);
  TFontManager manager;
  TVirtualTreeModel tree;
  for (auto _ : state) manager.ReadAll(&tree);
  bench::work(state, "fonts", tree.RootNodeCount());
}

void BM_FcScanHostFonts(benchmark::State& state) {
  QStringList files;
  for (const auto& f : platform::HostFonts::registeredFonts(hostFiles())) {
    const QString host = f.path.mid(2).replace(u'\\', u'/');
    // A file registered under several values is passed to fc-scan once.
    if (!files.contains(host)) files << host;
  }
  hostTool(state, u"fc-scan"_s, files);
}

void BM_FontReadAll1000(benchmark::State& state) {
  FontMachine m(1000);
  TFontManager manager;
  TVirtualTreeModel tree;
  for (auto _ : state) manager.ReadAll(&tree);
  bench::work(state, "fonts", tree.RootNodeCount());
}

// The window's font page over 1,000 fonts, sized to show 40 rows.
struct FontWindow {
  // Members are destroyed in reverse order, so the window goes first, then the fonts' machine,
  // then the host. Keep this order when adding members.
  sysinfotest::FixtureHost host;
  std::unique_ptr<FontMachine> fonts;
  std::unique_ptr<TForm_SI> window;
  FontWindow() {
    host.buildDesktop();
    fonts = std::make_unique<FontMachine>(1000);
    fonts->machine.machine()->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    window = std::make_unique<TForm_SI>();
    window->Dashboard_SetStartWork(false);
  }
  void fill() { window->Refresh_Fonts(); }
  // Shows the font page tall enough for `rows` rows; the viewport's part that holds them.
  QRect showRows(int rows) {
    window->ZarnelMouseImage3State1Click(7);
    TVirtualTree* tree = window->VirtualDrawTree_Fonts;
    // An empty tree gives -1 as its row hint, so the height is held at 1 or more. Fill the list
    // before calling this, or the window is sized for rows of one pixel.
    const int rowHeight = std::max(tree->sizeHintForRow(0), 1);
    // The extra 700 pixels leave room for the window's other parts. Forty rows of 20 pixels ask
    // for a height of 1,500.
    window->resize(1100, rows * rowHeight + 700);
    window->show();
    // Lets the pending show and layout events run, so that the viewport has its new size when it
    // is measured below.
    QApplication::processEvents();
    // Never taller than the viewport, so a caller can tell from the height whether all the rows
    // fitted.
    return QRect(0, 0, tree->viewport()->width(), std::min(rows * rowHeight, tree->viewport()->height()));
  }
  QWidget* view() const { return window->VirtualDrawTree_Fonts->viewport(); }
  int rowHeight() const { return std::max(window->VirtualDrawTree_Fonts->sizeHintForRow(0), 1); }
};

void BM_FontsMemory1000(benchmark::State& state) {
  for (auto _ : state) {
    // Resident sizes of 60, 110 and 150 MB at the three readings give window_MB 50 and
    // fonts_added_MB 40. The second figure includes showing the page, the image and the painting,
    // not just the list.
    const double before = residentMB();
    FontWindow w;
    const double window = residentMB();
    w.fill();
    const QRect rows = w.showRows(40);
    QImage image(rows.size(), QImage::Format_ARGB32_Premultiplied);
    w.view()->render(&image, QPoint(), QRegion(rows));
    state.counters["window_MB"] = window - before;
    state.counters["fonts_added_MB"] = residentMB() - window;
    bench::work(state, "fonts", w.window->VirtualDrawTree_Fonts->Model()->RootNodeCount());
  }
}

void BM_FontPreview40Rows(benchmark::State& state) {
  FontWindow w;
  w.fill();
  const QRect rows = w.showRows(40);
  bench::work(state, "rows", double(rows.height()) / w.rowHeight());
  // At 20 pixels a row, a viewport of 600 pixels holds 30 rows, and the case stops here because
  // its time would not be for 40.
  if (rows.height() < 40 * w.rowHeight()) return state.SkipWithError("the page shows fewer than 40 rows");
  QImage image(rows.size(), QImage::Format_ARGB32_Premultiplied);
  QElapsedTimer first;
  first.start();
  const double cpuBefore = processCpuMs();
  w.view()->render(&image, QPoint(), QRegion(rows));  // the first paint registers the rows' font files
  state.counters["first_paint_cpu_ms"] = processCpuMs() - cpuBefore;
  state.counters["first_paint_ms"] = double(first.nsecsElapsed()) / 1e6;
  // These passes repaint rows whose fonts are already registered, so they measure drawing without
  // that first cost.
  for (auto _ : state) w.view()->render(&image, QPoint(), QRegion(rows));
}

struct Scheduler {
  sysinfotest::PrivateScheduler s;
  bool ok = false;
  QString why;
  Scheduler() {
    // On failure ok stays false and why holds the reason, so callers check ok before using the
    // scheduler.
    if (!s.start(&why)) return;
    int code = 0;
    s.tool(u"lpadmin"_s, {u"-p"_s, u"Office"_s, u"-E"_s, u"-v"_s, u"file:///dev/null"_s, u"-o"_s, u"printer-is-shared=true"_s}, &code);
    s.tool(u"lpadmin"_s, {u"-p"_s, u"Lab"_s, u"-E"_s, u"-v"_s, u"file:///dev/null"_s}, &code);
    s.tool(u"lpadmin"_s, {u"-d"_s, u"Lab"_s});
    ok = code == 0;
    // The CUPS library reads this variable to find its server, which sends the calls made in this
    // process to the private scheduler instead of the host's.
    qputenv("CUPS_SERVER", s.socket.toUtf8());
  }
  // Runs before the member s is destroyed, so the variable is gone by the time the scheduler is.
  ~Scheduler() { qunsetenv("CUPS_SERVER"); }
};

void BM_PrintersPrivateScheduler(benchmark::State& state) {
  Scheduler s;
  if (!s.ok) return state.SkipWithError(s.why.toUtf8().constData());
  testkit::TestMachine machine;
  QList<platform::Printers::PrinterInfo2> list;
  for (auto _ : state) {
    platform::Printers::EnumPrintersW(&list);
    // The default printer is asked for as well because the lpstat run it is compared with also
    // prints it, through -d.
    benchmark::DoNotOptimize(platform::Printers::defaultPrinter());
  }
  bench::work(state, "printers", double(list.size()));
}

void BM_LpstatPrivateScheduler(benchmark::State& state) {
  Scheduler s;
  if (!s.ok) return state.SkipWithError(s.why.toUtf8().constData());
  hostTool(state, u"lpstat"_s, {u"-h"_s, s.s.socket, u"-p"_s, u"-d"_s, u"-v"_s});
}

void BM_Report300Programs200Drivers(benchmark::State& state) {
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  machine.machine()->installShippedFiles();
  nogui_skinSelector::Skin_ResolveFolder();
  TForm_SI w;
  w.Dashboard_SetStartWork(false);
  // The real reading comes first; the programs and drivers are put in by hand afterwards, so that
  // this call can't replace them.
  w.Dashboard_ReadQuick();
  std::vector<std::any> programs;
  for (int i = 0; i < 300; ++i) {
    nogui_UninstallManager::TTreeData_UninstallInfo p;
    p.DisplayName = u"Program & Tool %1"_s.arg(i);
    // Indexes that divide by 3 get no version, so 100 of the 300 programs go through the report
    // without one.
    p.Version = i % 3 ? u"1.%1.0"_s.arg(i) : QString();
    programs.emplace_back(std::move(p));
  }
  w.VirtualDrawTree_UNINSTALL->Model()->AddChildren(nullptr, std::move(programs));
  // Whatever drivers the list held are removed, so the report covers exactly the 200 added below.
  w.ListView_Treiber->clear();
  for (int i = 0; i < 200; ++i)
    w.ListView_Treiber->addTopLevelItem(new QTreeWidgetItem({u"driver%1.sys"_s.arg(i), u"Windows\\System32\\drivers"_s}));
  qsizetype length = 0;
  for (auto _ : state) benchmark::DoNotOptimize(length = w.CreateReport().size());
  bench::work(state, "chars", double(length));
}

// The window over a machine made from the shipped template, on this host.
struct DefaultMachineWindow {
  // Declared first and so destroyed last, after this struct has let go of the window and the
  // machine whose files lie in it.
  QTemporaryDir dir;
  std::shared_ptr<platform::Machine> previous, machine;
  std::unique_ptr<TForm_SI> window;
  QString why;
  DefaultMachineWindow() {
    const QString prefix = dir.filePath(u"machine"_s);
    // Each early return leaves window null and the reason in why; windowReading checks for that
    // before it reads.
    if (!platform::Machine::createFromTemplate(prefix, &why)) return;
    machine = platform::Machine::open(prefix, {}, &why);
    if (!machine) return;
    // Has to be fetched before setCurrent replaces it, so that the destructor can put it back.
    previous = platform::Machine::currentShared();
    platform::Machine::setCurrent(machine);
    quib_apptools2::Detect();
    machine->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    window = std::make_unique<TForm_SI>();
    window->Dashboard_SetStartWork(false);
  }
  ~DefaultMachineWindow() {
    // The window is destroyed while its own machine is still the current one.
    window.reset();
    platform::Machine::setCurrent(previous);
  }
};

// The 16 steps of the Refresh button (the first reading as counters: it fills the caches the
// later ones reuse), or the dashboard's reading without disks, printers and codecs.
void windowReading(benchmark::State& state, bool dashboard) {
  DefaultMachineWindow w;
  if (!w.window) return state.SkipWithError(w.why.toUtf8().constData());
  const auto read = [&] { dashboard ? w.window->Dashboard_ReadQuick() : w.window->AdvToolBarButton_RefreshClick(); };
  QElapsedTimer first;
  first.start();
  const double cpuBefore = processCpuMs();
  // Kept out of the loop, so the iterations measure repeated readings and the first one appears
  // only in the counters.
  read();
  state.counters["first_cpu_ms"] = processCpuMs() - cpuBefore;
  state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
  for (auto _ : state) read();
  bench::work(state, "fonts", w.window->VirtualDrawTree_Fonts->Model()->RootNodeCount());
}

void BM_WindowFullReadingDefaultMachine(benchmark::State& state) { windowReading(state, false); }
void BM_WindowDashboardReadingDefaultMachine(benchmark::State& state) { windowReading(state, true); }

} // namespace

// Memory first, before the other cases have grown the process.
BENCHMARK(BM_FontsMemory1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FontReadAllHostFonts)->Unit(benchmark::kMillisecond);
// The host tools run a fixed number of times, each starting a new process.
BENCHMARK(BM_FcScanHostFonts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FontReadAll1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontPreview40Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintersPrivateScheduler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LpstatPrivateScheduler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Report300Programs200Drivers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFullReadingDefaultMachine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDashboardReadingDefaultMachine)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Must come before QApplication, which loads the platform plugin as it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  // QApplication has already removed the options it knows from argc and argv, so the benchmark
  // library sees what is left.
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
