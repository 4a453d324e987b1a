// The context-menu manager: Read of the real-prefix fixture (a test machine when Wine is
// missing), its window created, read and painted, and a generated machine of 20,000 classes,
// 30,000 CLSIDs and 500 handlers over 50 libraries: Read, and Apply of 200 changes with backup.
#include "bench/BenchFigures.h"
#include "bench/TweakBenchMachine.h"
#include "foundation/VirtualTree.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_Backups.h"
#include "foundation/QuibThreadTimer.h"
#include "platform/Machine.h"
#include "platform/tests/TinyPe.h"
#include "shell/FormQX7.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/cm/FormCM.h"
#include "tweaks/cm/nogui_ContextMenuManager.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString clsidOf(int i) { return QStringLiteral("{C0000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0')); }

// Hive text in Wine's format (backslashes doubled) of the generated classes: 20,000 classes
// (every 100th a file extension), 30,000 CLSIDs with InProcServer32 over 50 libraries, and 500
// handlers: 350 keys named by CLSID (50 of them in the 32-bit view), 100 named keys with the
// CLSID as value, 50 shell folders (10 blocked).
QString generatedClasses() {
  QString s;
  s.reserve(12 << 20);
  const auto key = [&s](const QString& path) {
    s += QStringLiteral("[Software\\\\Classes\\\\") + path + QStringLiteral("] 1700000000\n");
  };
  for (int i = 0; i < 30000; ++i) {
    const QString id = clsidOf(i);
    key(QStringLiteral("CLSID\\\\") + id);
    s += QStringLiteral("@=\"Component %1\"\n\n").arg(i);
    key(QStringLiteral("CLSID\\\\") + id + QStringLiteral("\\\\InProcServer32"));
    s += QStringLiteral("@=\"C:\\\\Program Files\\\\Vendor%1\\\\lib%1.dll\"\n\"ThreadingModel\"=\"Apartment\"\n\n").arg(i % 50);
  }
  for (int i = 0; i < 20000; ++i) {
    const QString cls = i % 100 == 0 ? QStringLiteral(".ext%1").arg(i) : QStringLiteral("Class.Type.%1").arg(i);
    key(cls);
    s += QStringLiteral("@=\"Type %1\"\n\n").arg(i);
  }
  int clsid = 0;
  for (int h = 0; h < 350; ++h) {
    const bool wow = h < 50;
    const QString cls = h % 3 == 0 ? QStringLiteral("*") : QStringLiteral("Class.Type.%1").arg(1 + h * 37);
    key((wow ? QStringLiteral("WOW6432Node\\\\") : QString()) + cls +
        QStringLiteral("\\\\shellex\\\\ContextMenuHandlers\\\\") + clsidOf(clsid++));
    s += QLatin1Char('\n');
  }
  for (int h = 0; h < 100; ++h) {
    key(QStringLiteral("Directory\\\\shellex\\\\ContextMenuHandlers\\\\Menu%1").arg(h));
    s += QStringLiteral("@=\"%1\"\n\n").arg(clsidOf(clsid++));
  }
  QString blocked = QStringLiteral(
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Shell Extensions\\\\Blocked] 1700000000\n");
  for (int h = 0; h < 50; ++h) {
    const QString id = clsidOf(clsid++);
    key(QStringLiteral("CLSID\\\\") + id + QStringLiteral("\\\\ShellFolder"));
    s += QStringLiteral("\"Attributes\"=dword:a0000000\n\n");
    if (h % 5 == 0)
      blocked += QStringLiteral("\"%1\"=\"\"\n").arg(id);
  }
  return s + blocked + QLatin1Char('\n');
}

struct GeneratedMachine {
  testkit::TestMachine machine;
  static testkit::TestMachineOptions options() {
    testkit::TestMachineOptions o;
    o.systemReg = generatedClasses();
    return o;
  }
  GeneratedMachine() : machine(options()) {
    tweaktest::DetectMachine();
    for (int i = 0; i < 50; ++i)
      machine.writeFile(QStringLiteral("C:\\Program Files\\Vendor%1\\lib%1.dll").arg(i),
                        testhelpers::tinyPe(testhelpers::versionBlock(
                            0x409, 0x4B0,
                            {{QStringLiteral("CompanyName"), QStringLiteral("Vendor %1 Ltd.").arg(i)},
                             {QStringLiteral("FileDescription"), QStringLiteral("Shell extension %1").arg(i)}})));
  }
};

void BM_CM_ReadRealPrefix(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TVirtualTreeModel model;
  TContextMenuManager cm(&model);
  for (auto _ : state)
    cm.Read();
  bench::work(state, "entries", model.RootNodeCount());
}
BENCHMARK(BM_CM_ReadRealPrefix)->Unit(benchmark::kMillisecond);

// Created, read as the start timer reads it, laid out and painted once.
void BM_CM_WindowPaintedRealPrefix(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  int rows = 0;
  for (auto _ : state) {
    TForm_CM w;
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.resize(878, 640);
    w.QuibThreadTimer_StarterTimer();
    const QPixmap shot = w.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
    rows = w.VirtualDrawTree_CM_QX15->Model()->RootNodeCount();
  }
  bench::work(state, "entries", rows);
}
BENCHMARK(BM_CM_WindowPaintedRealPrefix)->Unit(benchmark::kMillisecond);

// Painting alone: the filled window drawn again.
void BM_CM_RepaintRealPrefix(benchmark::State& state) {
  TweakBenchMachine f;
  state.SetLabel(f.label);
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  TForm_CM w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.resize(878, 640);
  w.QuibThreadTimer_StarterTimer();
  for (auto _ : state) {
    const QPixmap shot = w.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
  bench::work(state, "entries", w.VirtualDrawTree_CM_QX15->Model()->RootNodeCount());
}
BENCHMARK(BM_CM_RepaintRealPrefix)->Unit(benchmark::kMillisecond);

void BM_CM_ReadGenerated(benchmark::State& state) {
  GeneratedMachine g;
  TVirtualTreeModel model;
  TContextMenuManager cm(&model);
  for (auto _ : state)
    cm.Read();
  if (model.RootNodeCount() != 500)
    state.SkipWithError(qPrintable(QStringLiteral("%1 entries, not 500").arg(model.RootNodeCount())));
  bench::work(state, "entries", model.RootNodeCount());
}
BENCHMARK(BM_CM_ReadGenerated)->Unit(benchmark::kMillisecond);

// 200 entries of all three kinds switched (off, then on again in the next round), each after
// its backup entry, into one new backup file.
void BM_CM_Apply200Generated(benchmark::State& state) {
  GeneratedMachine g;
  TVirtualTreeModel model;
  TContextMenuManager cm(&model);
  const QString folder = TBackups::BackupFolder();
  int done = 0;
  for (auto _ : state) {
    bench::pause(state);
    cm.Read();
    // 140 of kind 1, 40 of kind 2, 20 of kind 3.
    int perKind[4] = {};
    for (const auto& n : model.RootNode()->children) {
      const int kind = TContextMenuManager::Data(n.get())->Kind;
      if (kind < 1 || kind > 3 || perKind[kind] >= (kind == 1 ? 140 : kind == 2 ? 40 : 20))
        continue;
      ++perKind[kind];
      model.SetCheckState(n.get(), TContextMenuManager::IsActive(n.get()) ? TCheckState::csUncheckedNormal
                                                                          : TCheckState::csCheckedNormal);
    }
    if (cm.Count_Current_Changes() != 200)
      state.SkipWithError("not 200 changes");
    bench::resume(state);
    done = cm.Apply(folder).done;
  }
  bench::work(state, "done", done);
}
BENCHMARK(BM_CM_Apply200Generated)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
