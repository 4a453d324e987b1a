// The registry cleaner: every section searched on the default machine, on a large generated
// registry shaped like a used machine (one reference in ten missing) and on the large hive Wine
// made of installers' leftovers (time, load and memory), and the deletion of 10,000 ticked
// findings with their backup.
#include "bench/BenchFigures.h"
#include "bench/WineMadeHive.h"
#include "cleaners/registry/nogui_RC2.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace quib_REG;

namespace {

// Three benchmarks time one full search over these sections and report the findings; they differ
// in the registry below it: the default test machine, one filled by fillUsedMachine, or a prefix
// whose system.reg is replaced by a generated hive. In each, prepare() runs after the machine is
// opened and before the cleaner is made. The delete benchmark skips the search, puts findings into
// the tree itself and removes them between Open_Backup and Close_Backup. Set-up is done while the
// timing is paused.
const QList<qint32> kAll = {3, 4, 5, 6, 7, 1, 2, 10, 9, 11};

// These values are global and would otherwise still describe the machine of the benchmark before,
// so this has to be called again for each new machine.
void prepare() {
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  global::AbortRequested = false;
}

// The findings are read only after Wait_for_completion(), because Search() may return before the
// work is done. The counters are set anew in each pass, so search_ms shows the last pass and not a
// mean.
void searchAll(benchmark::State& state, TRegistryCleaner2& rc) {
  rc.Options.SearchFor = kAll;
  QElapsedTimer t;
  t.start();
  rc.Search();
  rc.Wait_for_completion();
  state.counters["search_ms"] = double(t.elapsed());
  bench::work(state, "findings", double(rc.Findings().size()));
}

void BM_SearchDefaultMachine(benchmark::State& state) {
  for (auto _ : state) {
    bench::pause(state);
    testkit::TestMachine machine;
    prepare();
    TRegistryCleaner2 rc;
    bench::resume(state);
    searchAll(state, rc);
  }
}
BENCHMARK(BM_SearchDefaultMachine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Writes a used machine: classes with servers, file types, uninstall entries, app paths, shared
// files and the MUI cache; every tenth reference points nowhere.
void fillUsedMachine(testkit::TestMachine& m, int scale) {
  // The number alone decides whether the target exists: 20 gives C:\Gone\f20.dll, which is never
  // written, and 21 gives C:\App\f21.dll.
  const auto path = [](int i, const char* ext) -> QString {
    return (i % 10 == 0 ? u"C:\\Gone\\f%1."_s : u"C:\\App\\f%1."_s).arg(i) + QLatin1String(ext);
  };
  // 200 pairs of files are enough for any scale, since the loop below folds its numbers back into
  // this range.
  for (int i = 0; i < 200; ++i) {
    m.writeFile(u"C:\\App\\f%1.dll"_s.arg(i), "MZ");
    m.writeFile(u"C:\\App\\f%1.exe"_s.arg(i), "MZ");
  }
  const QString cls = u"Software\\Classes\\"_s;
  const QString win = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"_s;
  for (int i = 0; i < scale; ++i) {
    // Folds i into 0 to 199 but keeps multiples of 200 as they are: 401 becomes 1 and finds its
    // file, 400 stays 400. That needs no file, as a multiple of ten goes to C:\Gone anyway. The
    // last digit never changes, so the share of missing targets is kept.
    const int f = i % 200 == 0 ? i : i % 200;
    // Eight hexadecimal digits padded with zeros make each class id unique: 255 gives
    // {000000ff-0000-...}.
    const QString guid = u"{%1-0000-0000-0000-000000000000}"_s.arg(i, 8, 16, QLatin1Char('0'));
    Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u"CLSID\\"_s + guid, QString(), u"Class %1"_s.arg(i));
    Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u"CLSID\\"_s + guid + u"\\InprocServer32"_s, QString(),
                    path(f, "dll"));
    Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u"CLSID\\"_s + guid + u"\\InprocServer32"_s, u"ThreadingModel"_s,
                    u"Both"_s);
    if (i % 4 == 0) {
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u".e%1"_s.arg(i), QString(), u"type%1"_s.arg(i));
      // The first %1 is filled with the number; the one at the end of the command stays as text,
      // because no arg() is applied to that part.
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u"type%1\\shell\\open\\command"_s.arg(i), QString(),
                      u"\""_s + path(f, "exe") + u"\" \"%1\""_s);
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, cls + u"type%1\\DefaultIcon"_s.arg(i), QString(), path(f, "dll") + u",1"_s);
    }
    if (i % 8 == 0) {
      const QString u = win + u"Uninstall\\App%1"_s.arg(i);
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, u, u"DisplayName"_s, u"App %1"_s.arg(i));
      // Only multiples of 8 come here, so i % 80 picks one in ten of them: 0, 80, 160.
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, u, u"InstallSource"_s, i % 80 == 0 ? u"C:\\Gone\\"_s : u"C:\\App\\"_s);
      Reg_WriteString(win::HKEY_LOCAL_MACHINE, win + u"App Paths\\app%1.exe"_s.arg(i), QString(), path(f, "exe"));
      Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, win + u"SharedDLLs"_s, path(f, "dll"), 1);
      QString mui = u"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"_s;
      // root and mui are made anew for each entry, since Redirect_CurrentUser may change both
      // before the write uses them.
      win::HKEY root = win::HKEY_CURRENT_USER;
      global::Redirect_CurrentUser(root, mui);
      Reg_WriteString(root, mui, path(f, "exe") + u".FriendlyAppName"_s, u"App %1"_s.arg(i));
    }
  }
}

void BM_SearchUsedMachine(benchmark::State& state) {
  for (auto _ : state) {
    bench::pause(state);
    testkit::TestMachine machine;
    prepare();
    fillUsedMachine(machine, int(state.range(0)));
    // The values must be on the disk before the size of system.reg is read in the next line.
    machine.machine()->flush();
    state.counters["hive_mb"] = (double(QFileInfo(machine.prefix() + u"/system.reg"_s).size()) / 1e6);
    TRegistryCleaner2 rc;
    bench::resume(state);
    searchAll(state, rc);
  }
}
BENCHMARK(BM_SearchUsedMachine)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A figure of /proc/self/status in MB (VmHWM: the peak resident memory, VmRSS: now), or -1.
double statusMb(const char* field) {
  QFile f(u"/proc/self/status"_s);
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}

// Starts the peak over from the memory resident now.
void resetPeak() {
  // Writing 5 here makes the kernel set VmHWM back to the present resident size. If the file
  // cannot be opened, the peak silently keeps the set-up's share.
  QFile f(u"/proc/self/clear_refs"_s);
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

// The search on the large hive Wine made of installers' leftovers (TRV_BENCH_HIVE_FACTOR): its
// time beside the load; the memory resident once the machine opened and the peak while it
// searched.
void BM_SearchLargeHive(benchmark::State& state) {
  const bench::WineMadeHive& hive = bench::wineMadeHive();
  if (!hive.ok()) {
    state.SkipWithError(hive.error.toStdString().c_str());
    return;
  }
  QList<double> searchMs, openMb, searchMb, load;
  double findings = 0;
  for (auto _ : state) {
    bench::pause(state);
    testkit::RealPrefix real(testkit::PrefixVersion::Default);
    // A Wine server still running would write its own registry over the file when it ends, so it
    // must be gone before the hive is replaced.
    real.waitServerEnd();
    {
      // The inner block closes the file, and so flushes it, before real.open() reads the prefix.
      QFile f(real.prefix() + u"/system.reg"_s);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(hive.wineText) != hive.wineText.size()) {
        state.SkipWithError("the hive was not written");
        break;
      }
    }
    auto machine = real.open();
    prepare();
    TRegistryCleaner2 rc;
    rc.Options.SearchFor = kAll;
    // Order matters: the resident size with the machine open is noted first, then the peak starts
    // over, so that the later VmHWM belongs to the search.
    openMb << statusMb("VmRSS:");
    resetPeak();
    double avg[1] = {0};
    // -1 marks a load that could not be read, so the list still has one entry per pass.
    load << (::getloadavg(avg, 1) == 1 ? avg[0] : -1);
    bench::resume(state);
    QElapsedTimer t;
    t.start();
    rc.Search();
    rc.Wait_for_completion();
    searchMs << double(t.elapsed());
    bench::pause(state);
    searchMb << statusMb("VmHWM:");
    findings = double(rc.Findings().size());
    bench::resume(state);
  }
  state.counters["hive_mb"] = double(hive.wineText.size()) / 1e6;
  bench::spread(state, "search_ms", searchMs);
  bench::spread(state, "rss_mb_open", openMb);
  bench::spread(state, "peak_mb_search", searchMb);
  bench::spread(state, "load1", load);
  bench::work(state, "findings", findings);
}
BENCHMARK(BM_SearchLargeHive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DeleteTenThousand(benchmark::State& state) {
  for (auto _ : state) {
    bench::pause(state);
    testkit::TestMachine machine;
    prepare();
    TVirtualTreeModel tree;
    TRegistryCleaner2 rc(&tree);
    const QString shared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"_s;
    // Odd numbers become single values under SharedDLLs, even ones whole keys with a subkey
    // inside, 5,000 of each, so both ways of deleting are measured.
    for (int i = 0; i < 10000; ++i) {
      TTreeData_RegCleaner d;
      d.GroupIndex = i % 2 ? 1 : 12;
      d.Delete_Root = win::HKEY_LOCAL_MACHINE;
      if (i % 2) {
        Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\%1.dll"_s.arg(i), 1);
        d.DeleteValue = true;
        d.Delete_Key = shared;
        d.Delete_Value = u"C:\\Gone\\%1.dll"_s.arg(i);
      } else {
        const QString k = u"Software\\Vendor%1"_s.arg(i);
        Reg_WriteString(win::HKEY_LOCAL_MACHINE, k + u"\\Sub"_s, u"v"_s, u"x"_s);
        d.DeleteKey = true;
        d.Delete_Key = k;
      }
      // The row must be ticked, as DeleteCheckedEntries is expected to remove all 10,000.
      tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
    }
    bench::resume(state);
    // The backup is opened first because the deletion writes to it by name, and closed last
    // because it takes the number removed. All three steps are timed.
    const QString backup = TRegistryCleaner2::Open_Backup();
    const qint32 removed = rc.DeleteCheckedEntries(backup);
    TRegistryCleaner2::Close_Backup(backup, removed);
    bench::pause(state);
    if (removed != 10000)
      state.SkipWithError("not all deleted");
    bench::work(state, "deleted", removed);
    bench::resume(state);
  }
}
BENCHMARK(BM_DeleteTenThousand)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
