// Installed programs and Store apps speed: Read of 1,000 uninstall keys (250 per place, icons
// named in PE files), the start page's count-only read, TApps.Search of 300 packages with a
// warm size cache, and the folder-size walk against du -s on the same tree.
#include "bench/BenchFigures.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "management/uninstall/FolderSize.h"
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "management/uninstall/nogui_apps.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");

// Builds the hive text for four places of 250 keys. Places 0 and 1 go to the system hive, 2 and 3
// to the user's, and place % 2 picks the plain or the Wow6432Node path: place 3 is the user's
// Wow6432Node.
testkit::TestMachineOptions machineWith1000() {
  testkit::TestMachineOptions o;
  // Four backslashes in the source leave two in the text, which is how Wine's registry files write
  // one separator.
  const char* bases[] = {"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\",
                         "Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"};
  for (int place = 0; place < 4; ++place) {
    QString& hive = place < 2 ? o.systemReg : o.userReg;
    for (int i = 0; i < 250; ++i) {
      const QString n = QStringLiteral("P%1_%2").arg(place).arg(i);
      hive += u'[' + QLatin1String(bases[place % 2]) + n + QStringLiteral("] 1700000000\n");
      // For place 1 and i = 12 the name is "Program P1_12 3.1.1", the version 3.1 and the
      // publisher "Maker 1", since 12 % 9 is 3.
      hive += QStringLiteral("\"DisplayName\"=\"Program %1 %2.%3.1\"\n\"DisplayVersion\"=\"%2.%3\"\n\"Publisher\"=\"Maker %3\"\n")
                  .arg(n).arg(i % 9).arg(place);
      hive += QStringLiteral("\"DisplayIcon\"=\"C:\\\\Programs\\\\%1\\\\app.exe,0\"\n").arg(n);
      hive += QStringLiteral("\"UninstallString\"=\"\\\"C:\\\\Programs\\\\%1\\\\unins000.exe\\\" /S\"\n").arg(n);
      hive += QStringLiteral("\"InstallLocation\"=\"C:\\\\Programs\\\\%1\"\n\"InstallDate\"=\"20240115\"\n").arg(n);
      // Every third key has a size, 84 of 250 in each place, so the read meets programs with and
      // without one.
      if (i % 3 == 0)
        hive += QStringLiteral("\"EstimatedSize\"=dword:00001000\n");
    }
  }
  return o;
}

void BM_UninstallRead1000(benchmark::State& state) {
  testkit::TestMachine machine(machineWith1000());
  // The user is named before the read and cleared at the end, so the next benchmark doesn't
  // inherit the SID.
  global::InteractiveUserSID = Sid;
  quib_apptools2::Detect();
  quib_cmdline::CmdLine_LoadPathFolders();
  for (int place = 0; place < 4; ++place)
    for (int i = 0; i < 250; ++i) {
      // Creates the two files that the DisplayIcon and UninstallString values of this key name, in
      // a folder with the same P%1_%2 name.
      const QString folder = QStringLiteral("C:\\Programs\\P%1_%2\\").arg(place).arg(i);
      machine.writeFile(folder + QStringLiteral("app.exe"), QByteArray(2048, 'M'));
      machine.writeFile(folder + QStringLiteral("unins000.exe"), QByteArray(2048, 'M'));
    }
  TUninstallManager m(true, true);
  m.FLAG_DO_NOT_USE_DB = true;
  m.Read();  // warm
  for (auto _ : state) {
    m.Read();
    benchmark::DoNotOptimize(m.Items.data());
  }
  bench::work(state, "programs", double(m.Items.size()));
  global::InteractiveUserSID.clear();
}
BENCHMARK(BM_UninstallRead1000)->Unit(benchmark::kMillisecond);

void BM_UninstallCountOnly(benchmark::State& state) {
  testkit::TestMachine machine(machineWith1000());
  global::InteractiveUserSID = Sid;
  quib_apptools2::Detect();
  TUninstallManager m(false, false);
  // The flags leave out the database, the internal IDs and the icons, so no program files are
  // created for this machine. The result is read from TotalCount, not from Items.
  m.FLAG_DO_NOT_USE_DB = m.FLAG_DO_NOT_BUILD_INTERNAL_IDS = m.FLAG_DO_NOT_GET_ICONS = true;
  for (auto _ : state) {
    m.Read();
    benchmark::DoNotOptimize(m.TotalCount);
  }
  bench::work(state, "programs", m.TotalCount);
  global::InteractiveUserSID.clear();
}
BENCHMARK(BM_UninstallCountOnly)->Unit(benchmark::kMillisecond);

void BM_AppsSearch300(benchmark::State& state) {
  testkit::TestMachineOptions o;
  const QString model = QStringLiteral("Software\\\\Classes\\\\Local Settings\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\AppModel\\\\");
  for (int i = 0; i < 300; ++i) {
    const QString id = QStringLiteral("Maker.App%1_1.0.0.0_x64__abc").arg(i);
    o.userReg += u'[' + model + QStringLiteral("SystemAppData\\\\Fam%1\\\\Schemas] 1700000000\n\"PackageFullName\"=\"").arg(i) + id + QStringLiteral("\"\n");
    o.userReg += u'[' + model + QStringLiteral("Repository\\\\Packages\\\\") + id +
                 QStringLiteral("] 1700000000\n\"DisplayName\"=\"App %1\"\n\"PackageRootFolder\"=\"C:\\\\Program Files\\\\WindowsApps\\\\App%1\"\n").arg(i);
  }
  testkit::TestMachine machine(o);
  global::InteractiveUserSID = Sid;
  quib_apptools2::Detect();
  const QByteArray manifest =
      "<?xml version=\"1.0\"?><Package xmlns:uap=\"u\"><Identity Version=\"1.0.0.0\"/><Properties><PublisherDisplayName>Maker"
      "</PublisherDisplayName></Properties><Applications><Application><uap:VisualElements BackgroundColor=\"#102030\" "
      "Square44x44Logo=\"Assets\\Small.png\"/></Application></Applications></Package>";
  for (int i = 0; i < 300; ++i) {
    const QString root = QStringLiteral("C:\\Program Files\\WindowsApps\\App%1\\").arg(i);
    machine.writeFile(root + QStringLiteral("AppxManifest.xml"), manifest);
    machine.writeFile(root + QStringLiteral("Assets\\data.bin"), QByteArray(4096, 'x'));
  }
  TApps warm(true);
  warm.Search(false, true, false);  // fills the size cache
  qsizetype found = 0;
  for (auto _ : state) {
    // A new object for each pass builds its list from nothing, so what carries over from the warm
    // run is the cache and not the items.
    TApps apps(true);
    apps.Search(false, true, false);
    benchmark::DoNotOptimize(found = apps.Items.size());
  }
  bench::work(state, "apps", double(found));
  global::InteractiveUserSID.clear();
}
BENCHMARK(BM_AppsSearch300)->Unit(benchmark::kMillisecond);

// The walk of a 200,000-file tree; du -s on the same tree is reported beside it.
void BM_FolderSizeWalk200k(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  const QString root = machine.hostPath(QStringLiteral("C:\\Tree"));
  // 400 folders of 500 one-byte files make the 200,000. Each folder lies two levels down, for
  // example d10/e3, since 10 % 7 is 3.
  for (int d = 0; d < 400; ++d) {
    const QString dir = root + QStringLiteral("/d%1/e%2").arg(d).arg(d % 7);
    QDir().mkpath(dir);
    for (int f = 0; f < 500; ++f) {
      QFile file(dir + QStringLiteral("/f%1").arg(f));
      file.open(QIODevice::WriteOnly);
      file.write("x", 1);
    }
  }
  QElapsedTimer du;
  du.start();
  // Runs once before the loop, so du_ms is a single figure that includes starting the process,
  // while our walk is repeated.
  QProcess::execute(QStringLiteral("du"), {QStringLiteral("-s"), root});
  state.counters["du_ms"] = double(du.elapsed());
  for (auto _ : state) {
    const TFolderSize size = FolderSize_Sum(QStringLiteral("C:\\Tree\\"));
    benchmark::DoNotOptimize(size.Files);
    bench::work(state, "files", double(size.Files));
  }
}
BENCHMARK(BM_FolderSizeWalk200k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
