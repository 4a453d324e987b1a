// A one-click run on a fresh Wine prefix: the one-click page searching and deleting with the
// four cleaner pages, against the four pages searching and then deleting by themselves on an
// identical fresh copy. The difference of the two is the page's own work (status lines, layout,
// group icons); each round gets two new copies.
// The start page the same way on a small machine with findings in every area: Analyse and
// Optimise against the six module windows searching and deleting by themselves (the
// difference is the page's own share: header, tiles, tweaks, bin, backup); and the tiles laid
// out again with nothing changed.
// Run: build/bench/bench_oneclick (the one-click page needs Debian's wine)
#include "bench/BenchFigures.h"
#include "cleaners/CleanerPage.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/drive/nogui_DC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/oneclick/FormOCO.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/stripeskins.h"
#include "management/services/FormSM.h"
#include "platform/Machine.h"
#include "platform/ShellLink.h"
#include "platform/Trash.h"
#include "platform/WinPath.h"
#include "shell/FormOptions.h"
#include "shell/KinetraTypes.h"
#include "platform/LargePages.h"
#include "shell/startpage/Form_MainStartQX16.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/lnks/FormLNKs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

// Processor time of the whole process (all threads), in ms: on a loaded machine fairer than
// the wall time.
double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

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

double oneClickPage(qint64& deleted) {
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
  const double ms = double(t.nsecsElapsed()) / 1e6;
  deleted = page.Status.Deleted_Total;
  return ms;
}

void BM_OneClick_PageOwnWork(benchmark::State& state) {
  QString why;
  if (!testkit::WineAvailable(&why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  double alone = 0, oco = 0;
  int rounds = 0;
  qint64 deleted = 0;
  for (auto _ : state) {
    bench::pause(state);
    alone += pagesAlone();
    oco += oneClickPage(deleted);
    ++rounds;
    bench::resume(state);
  }
  state.counters["pages_ms"] = alone / rounds;
  state.counters["oneclick_ms"] = oco / rounds;
  state.counters["own_work_ms"] = (oco - alone) / rounds;
  bench::work(state, "deleted", double(deleted));
}
BENCHMARK(BM_OneClick_PageOwnWork)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the start page -------------------------------------------------------------------------

using namespace Qt::StringLiterals;

// A small machine with findings in every area of the start page: temporary files, registry
// entries of files that are gone, a broken and a good shortcut, a running unneeded service,
// the three settings the page changes and an item in the bin.
struct StartMachine {
  QTemporaryDir binFolder;
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  StartMachine() {
    testkit::TestMachineOptions o;
    o.systemReg = u"[System\\\\ControlSet001\\\\Services\\\\Fax] 1700000000\n\"DisplayName\"=\"Fax\"\n"
                  "\"Start\"=dword:00000002\n\"Type\"=dword:00000010\n\n"_s;
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    machine->machine()->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    global::AbortRequested = false;
    const QString data = quib_apptools2::AppFolder + u"\\data\\"_s;
    machine->writeFile(data + u"Services-fixed.ini"_s, "Schedule\r\nEventLog\r\n");
    machine->writeFile(data + u"services.dat"_s, "Fax;12;1.2\r\nGood;30;4.4\r\n");
    TForm_Options* o2 = FormOptions::Ensure(nullptr);
    o2->CheckBox_RC_Shared_QX8->setChecked(true);
    o2->CheckBox_Overview_AutoAnalyse->setChecked(false);
    for (QCheckBox* b : {o2->CheckBox_Overview_IC_QX16, o2->CheckBox_Overview_RC_QX16, o2->CheckBox_Overview_DC_QX16,
                         o2->CheckBox_Overview_PTC, o2->CheckBox_Overview_LNK_QX16, o2->CheckBox_Overview_SM_QX16,
                         o2->CheckBox_Overview_OptimizeTweaks_QX16, o2->CheckBox_Overview_RecycleBin})
      b->setChecked(true);
    const QString temp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
    for (int i = 0; i < 20; ++i)
      machine->writeFile(temp + u"f%1.tmp"_s.arg(i), QByteArray(100 * (i + 1), 'x'));
    for (int i = 0; i < 10; ++i)
      quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s,
                               u"C:\\Gone\\lib%1.dll"_s.arg(i), 1);
    machine->writeFile(u"C:\\Program Files\\Editor\\editor.exe"_s, "MZ");
    const QString menu = quib_apptools2::Get_SpecialFolder(nullptr, 11);
    QDir().mkpath(machine->hostPath(menu));
    for (const auto& [name, target] : {std::pair{u"Editor"_s, u"C:\\Program Files\\Editor\\editor.exe"_s},
                                       std::pair{u"Gone Tool"_s, u"C:\\Program Files\\Gone\\tool.exe"_s}}) {
      platform::ShellLink l;
      l.setPath(target);
      l.save(menu + u'\\' + name + u".lnk"_s);
    }
    const QString item = binFolder.path() + u"/old.txt"_s;
    QFile f(item);
    if (f.open(QIODevice::WriteOnly))
      f.write(QByteArray(300, 'x'));
    f.close();
    platform::Trash::moveToTrash(item);
  }
  ~StartMachine() {
    TSystemInfoDetectThread::WaitDone(30000);
    StartPageWindows::FreeAll();
    FormOptions::Free();
    MainStripe = nullptr;
    global::AbortRequested = false;
    global::CleaningInProgress = false;
    machine.reset();
    quib_apptools2::Detect();
  }
};

void startPageHooks() {
  TForm_Start_QX16::Arguments = [] { return QStringList(); };
  TForm_Start_QX16::ShowModal = [](QWidget*) {};
  TForm_Start_QX16::EndProgram = [](TForm_Start_QX16*) {};
  TForm_Start_QX16::ShowBackupError = [](QWidget*, const QString&) {};
  TForm_Start_QX16::GetServiceStatus = [](TKinetra3Status&) { return false; };
  TForm_Start_QX16::RunNoWait = [](const QString&) {};
  quib_services::Service_SetPollPause([](int) {});
}

std::unique_ptr<TForm_Start_QX16> startPage(int w, int h) {
  auto p = std::make_unique<TForm_Start_QX16>();
  p->resize(w, h);
  p->show();
  QCoreApplication::processEvents();
  TSystemInfoDetectThread::WaitDone(30000);
  QCoreApplication::processEvents();
  return p;
}

template <class Page> Page* hiddenPage() {
  auto* page = new Page(nullptr);
  page->hide();
  return page;
}

// What the six windows do in a start-page run, by themselves: the four cleaners search and
// delete, the shortcuts are read, marked and deleted, the services read and the unneeded ones
// set to manual start.
double startPagesAlone(double& cpuMs) {
  StartMachine m;
  const double cpu0 = processCpuMs();
  QElapsedTimer t;
  t.start();
  std::unique_ptr<TCleanerPage> cleaners[] = {std::unique_ptr<TCleanerPage>(hiddenPage<TForm_IC>()),
                                              std::unique_ptr<TCleanerPage>(hiddenPage<TForm_RC>()),
                                              std::unique_ptr<TCleanerPage>(hiddenPage<TForm_DC>()),
                                              std::unique_ptr<TCleanerPage>(hiddenPage<TForm_PTC>())};
  static_cast<TForm_DC*>(cleaners[2].get())->DC->FLAG_SKIP_RECYCLEBIN = true;
  for (auto& p : cleaners) {
    p->AutoStartSearch = false;
    p->QuibThreadTimer_AutoStartSearch->setEnabled(false);
    p->SearchClick();
  }
  std::unique_ptr<TForm_LNKs> lnks(hiddenPage<TForm_LNKs>());
  lnks->QuibThreadTimer_AutoStartSearch->setEnabled(false);
  lnks->MenuItem_LNKs_RefreshNow->trigger();
  lnks->AdvGlowButton_MarkInvalidClick();
  std::unique_ptr<TForm_SM> sm(hiddenPage<TForm_SM>());
  sm->QuibThreadTimer_Starter->setEnabled(false);
  sm->AdvToolBarButton_RefreshClick();
  for (auto& p : cleaners)
    p->DeleteClick();
  lnks->FLAG_DELETE_SILENT = true;
  lnks->AdvGlowButton_DeleteClick();
  StepOutcome servicesOutcome;
  sm->Deactivate_all_unneeded(QString(), servicesOutcome);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  cpuMs = processCpuMs() - cpu0;
  return ms;
}

double startPageRun(double& cpuMs, qint64& found) {
  StartMachine m;
  auto page = startPage(1024, 700);
  const double cpu0 = processCpuMs();
  QElapsedTimer t;
  t.start();
  page->QuibButton_AnalyseClick();
  qint64 bytes = 0;
  page->Sum_Checked(found, bytes);
  page->QuibButton_OptimizeClick();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  cpuMs = processCpuMs() - cpu0;
  return ms;
}

void BM_StartPage_OwnShareOfRun(benchmark::State& state) {
  startPageHooks();
  double alone = 0, run = 0, aloneCpu = 0, runCpu = 0;
  int rounds = 0;
  qint64 found = 0;
  for (auto _ : state) {
    bench::pause(state);
    double cpu = 0;
    alone += startPagesAlone(cpu);
    aloneCpu += cpu;
    run += startPageRun(cpu, found);
    runCpu += cpu;
    ++rounds;
    bench::resume(state);
  }
  state.counters["windows_ms"] = alone / rounds;
  state.counters["startpage_ms"] = run / rounds;
  state.counters["own_share_ms"] = (run - alone) / rounds;
  state.counters["windows_cpu_ms"] = aloneCpu / rounds;
  state.counters["startpage_cpu_ms"] = runCpu / rounds;
  state.counters["own_share_cpu_ms"] = (runCpu - aloneCpu) / rounds;
  bench::work(state, "found", double(found));
}
BENCHMARK(BM_StartPage_OwnShareOfRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// After an analysis, the tiles laid out again with nothing changed (as the page's update
// timer and a resize do); at 1024 px one tile per area, at 1280 px one per browser, at 1920 px
// one per file category too.
void BM_StartPage_UpdateTilesUnchanged(benchmark::State& state) {
  startPageHooks();
  StartMachine m;
  const int w = int(state.range(0));
  auto page = startPage(w, w * 3 / 4);
  page->QuibButton_AnalyseClick();
  page->Update_Tiles(false);
  for (auto _ : state)
    page->Update_Tiles(false);
  bench::work(state, "slots", page->Count_TileSlots());
}
BENCHMARK(BM_StartPage_UpdateTilesUnchanged)->Arg(1024)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

// The same with the options read again, as each step of a run does (a face is painted again
// only when what it shows changed).
void BM_StartPage_UpdateTilesRepaint(benchmark::State& state) {
  startPageHooks();
  StartMachine m;
  auto page = startPage(1024, 768);
  page->QuibButton_AnalyseClick();
  for (auto _ : state)
    page->Update_Tiles(true);
  bench::work(state, "slots", page->Count_TileSlots());
}
BENCHMARK(BM_StartPage_UpdateTilesRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  platform::LargePages::setUpHeap();  // as the program's start sets its memory up
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  MessageBoxes::clearAnswers();
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
