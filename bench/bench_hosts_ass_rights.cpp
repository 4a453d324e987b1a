// The hosts-file block, the tuning assistant and the user-rights manager:
// - a hosts file of 100,000 lines (4 MB): Add (with its first copy), Remove and Restore, and
//   in the same run `grep -c`, `cp` and `sync` of the same file as the yardstick (their CPU time
//   is the children's);
// - the privacy manager's Refresh with that file (a block at its end);
// - the tuning assistant's search with every question answered, the hidden privacy window
//   included;
// - the user-rights manager loading a copy of the real-prefix fixture's user.reg as another
//   account's hive, reading its restrictions and unloading it (skipped without wine).
// Run: build/bench/bench_hosts_ass_rights
#include "bench/BenchFigures.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"
#include "shell/TApplication.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/ass/FormASS.h"
#include "tweaks/ass/FormASS_Ask.h"
#include "tweaks/privacy/FormASWin10.h"
#include "tweaks/privacy/nogui_HostsBlock.h"
#include "tweaks/rights/nogui_Rights.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Measures three tools against a made-up Windows machine: the block in the hosts file, the
// assistant's search and the loading of another account's hive. Benchmarks build their fixture
// first, put the files back between bench::pause and bench::resume where an iteration changes
// them, and hand bench::work a figure that shows the work really happened. HostsMachine carries
// the machine and the big file for the hosts and privacy runs. main sets up the Qt platform and
// the user data before the application object, then runs everything.
const QString kHosts = u"C:\\Windows\\System32\\drivers\\etc\\hosts"_s;

// 100,000 lines of about 41 bytes each (4 MB).
QByteArray bigHosts() {
  QByteArray big;
  big.reserve(4'200'000);
  big += "# Copyright (c) 1993-2009 Microsoft Corp.\r\n#\r\n";
  for (int i = 0; i < 100000; ++i)
    big += "10.0." + QByteArray::number(i / 256 % 256) + "." + QByteArray::number(i % 256) + "\thost-" +
           QByteArray::number(1000000 + i) + ".office.example\r\n";
  return big;
}

// The member order matters: env comes first because host and copy are worked out through
// env.machine when the struct is built. Both are paths on the real file system, for QFile and the
// host tools, while put takes the Windows path.
struct HostsMachine {
  tweaktest::GuiEnvironment env;
  QByteArray original = bigHosts();
  QString host = env.machine->hostPath(kHosts);
  QString copy = env.machine->hostPath(HostsBlock::Get_HostsBackupPath());
  void put(const QByteArray& bytes) const { env.machine->writeFile(kHosts, bytes); }
  // With no copy there, remove just returns false, so this may run before the first Add as well.
  void dropCopy() const { QFile::remove(copy); }
};

// User plus system time of the children that have ended and been waited for; 1 s and 250000 µs
// give 1250 ms. The sum only grows over the life of the process, so callers take a difference,
// with the second reading after waitForFinished.
double childrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_Hosts_Add(benchmark::State& state) {
  HostsMachine m;
  int done = 0;
  for (auto _ : state) {
    // The file has to lose its block and the copy has to go, or later iterations would start from
    // what the previous Add left behind and not from a first Add.
    bench::pause(state);
    m.put(m.original);
    m.dropCopy();
    bench::resume(state);
    if (HostsBlock::Add() == HostsBlock::Result::Done)
      ++done;
    else
      state.SkipWithError("Add failed");
  }
  bench::work(state, "done", done);
  state.counters["MB"] = m.original.size() / 1e6;
}
BENCHMARK(BM_Hosts_Add)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Hosts_Remove(benchmark::State& state) {
  HostsMachine m;
  // Built once outside the loop: Remove changes the file on disk, not these bytes, so each
  // iteration can write them again.
  const QByteArray withBlock = HostsBlock::WithBlock(m.original);
  int done = 0;
  for (auto _ : state) {
    bench::pause(state);
    m.put(withBlock);
    bench::resume(state);
    if (HostsBlock::Remove() == HostsBlock::Result::Done)
      ++done;
    else
      state.SkipWithError("Remove failed");
  }
  bench::work(state, "done", done);
}
BENCHMARK(BM_Hosts_Remove)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Hosts_Restore(benchmark::State& state) {
  HostsMachine m;
  const QByteArray withBlock = HostsBlock::WithBlock(m.original);
  int done = 0;
  for (auto _ : state) {
    bench::pause(state);
    m.put(withBlock);
    // The copy is written directly and not by way of Add, so this run times Restore from known
    // contents whatever Add does.
    m.env.machine->writeFile(HostsBlock::Get_HostsBackupPath(), m.original);
    bench::resume(state);
    if (HostsBlock::Restore() == HostsBlock::Result::Done)
      ++done;
    else
      state.SkipWithError("Restore failed");
  }
  bench::work(state, "done", done);
}
BENCHMARK(BM_Hosts_Restore)->Unit(benchmark::kMillisecond)->Iterations(20);

// The yardstick: count the lines, copy the file, write the copy through.
void BM_Hosts_GrepCpSync(benchmark::State& state) {
  HostsMachine m;
  m.put(m.original);
  // A separate name beside the hosts file, distinct from m.copy, which is the block's own backup.
  const QString copy = m.host + u".copy"_s;
  double children = 0;
  for (auto _ : state) {
    const double before = childrenCpuMs();
    for (const auto& [program, args] : {std::pair{u"grep"_s, QStringList{u"-c"_s, u"host-"_s, m.host}},
                                        std::pair{u"cp"_s, QStringList{m.host, copy}},
                                        std::pair{u"sync"_s, QStringList{copy}}}) {
      QProcess p;
      p.start(program, args);
      if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        state.SkipWithError("a host tool failed");
    }
    children += childrenCpuMs() - before;
  }
  // kAvgIterations divides the sum by the iterations: 400 ms over 20 of them is shown as 20.
  state.counters["children_cpu_ms"] = benchmark::Counter(children, benchmark::Counter::kAvgIterations);
  // Size of the last copy; it would be 0 if cp had left no file.
  bench::work(state, "bytes", double(QFileInfo(copy).size()));
}
// The work happens in child processes, whose CPU time this process's own clock leaves out, so the
// wall clock is the basis.
BENCHMARK(BM_Hosts_GrepCpSync)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_PrivacyRefresh_BigHosts(benchmark::State& state) {
  HostsMachine m;
  // The block must be in the file before the refreshes, since the check after the loop expects
  // them to find it.
  m.put(HostsBlock::WithBlock(m.original));
  TForm_ASWin10 w;
  for (auto _ : state)
    w.AdvToolBarButton_RefreshClick();
  // The buttons tell what the last refresh saw: with a block present, Set is disabled and Remove
  // enabled.
  const bool found = !w.Button_Telemetry_Hostsfile_Set->isEnabled() && w.Button_Telemetry_Hostsfile_Remove->isEnabled();
  bench::work(state, "blocks_found", found ? 1 : 0);
}
BENCHMARK(BM_PrivacyRefresh_BigHosts)->Unit(benchmark::kMillisecond);

void BM_ASS_SearchEveryAnswer(benchmark::State& state) {
  tweaktest::GuiEnvironment env;
  TForm_ASS w;
  w.AutoStartSearch = false;
  // Exec is shared by all dialogs of this class, so the old one is kept and put back after the
  // loop; otherwise later code would get these canned answers too.
  const auto saved = TForm_ASS_Ask::Exec;
  // Stands in for showing the dialog, which would wait for a user. The indexes count from 0, so 2
  // picks the third entry, and the click on Ok passes the answers on through the dialog's own
  // button.
  TForm_ASS_Ask::Exec = [](TForm_ASS_Ask& d) {
    d.ComboBox_Network->setCurrentIndex(2);
    d.ComboBox_Remote->setCurrentIndex(2);
    d.ComboBox_DOS->setCurrentIndex(2);
    d.ComboBox_WindowsSearch->setCurrentIndex(2);
    d.ComboBox_Laptop->setCurrentIndex(1);
    d.CheckBox_SSD->setChecked(true);
    d.CheckBox_Privacy->setChecked(true);
    d.CheckBox_Other->setChecked(true);
    d.Button_Ok->click();
  };
  for (auto _ : state)
    w.Button_SearchClick();
  TForm_ASS_Ask::Exec = saved;
  bench::work(state, "proposals", w.Engine.Nodes.size());
}
BENCHMARK(BM_ASS_SearchEveryAnswer)->Unit(benchmark::kMillisecond);

// Another account whose hive file is a copy of the fixture prefix's user.reg.
void BM_Rights_LoadReadUnload(benchmark::State& state) {
  QString why;
  if (!testkit::WineAvailable(&why)) {
    state.SkipWithError(why.toUtf8().constData());
    return;
  }
  // Declared outside the block so that the bytes outlive the fixture prefix, which is gone before
  // the test machine is built. It stays empty if the file can't be opened, and the check before
  // the loop catches that.
  QByteArray userReg;
  {
    testkit::RealPrefix real(testkit::PrefixVersion::Win10);
    QFile f(real.prefix() + u"/user.reg"_s);
    if (f.open(QIODevice::ReadOnly))
      userReg = f.readAll();
  }
  const QString sid = u"S-1-5-21-1111111111-2222222222-3333333333-1002"_s;
  testkit::TestMachineOptions o;
  // Text in Wine's registry format, where a backslash is doubled, and doubled again for C++: four
  // here make one in the key name. The profile key and the SAM name together describe the account,
  // and str(2) marks an expandable string.
  o.systemReg = u"[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\"_s + sid +
                u"]\n\"ProfileImagePath\"=str(2):\"C:\\\\Users\\\\other\"\n\n"
                "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\other]\n\"FullName\"=\"Other\"\n"
                "\"Privilege\"=dword:00000001\n\n"_s;
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  // The hive goes into the folder that ProfileImagePath names, and before the user list is filled.
  m.writeFile(u"C:\\Users\\other\\NTUSER.DAT"_s, userReg);
  TRights r;
  r.Fill_UserList();
  int other = -1;
  for (int i = 0; i < r.Users.size(); ++i)
    if (r.Users[i].UserName == u"other"_s)
      other = i;
  if (other < 0 || userReg.isEmpty()) {
    state.SkipWithError("no account with the fixture's hive");
    return;
  }
  // Each successful Select is paired with an Unload, so the next iteration loads the hive afresh.
  // A failed load ends the loop at once, as there is nothing to read or unload.
  int loads = 0;
  for (auto _ : state) {
    if (!r.Select(other)) {
      state.SkipWithError("the hive did not load");
      break;
    }
    ++loads;
    r.READ_FOR_THIS_USER(false);
    r.Unload();
  }
  state.counters["hive_MB"] = userReg.size() / 1e6;
  bench::work(state, "loads", loads);
}
BENCHMARK(BM_Rights_LoadReadUnload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when the application object is built, so it must be set earlier. A
  // platform chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  testkit::IsolateUserData();
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const int result = bench::runAll();
  return result;
}
